/*
 * Loads the four rules tables on demand and answers lookups by record id. A lookup in an empty
 * table loads its file and passes the bytes to BtlThinkReadTable, which picks the matching table
 * and lets it copy the records into its map. Lookups return pointers into those maps, so they stay
 * valid only until BtlThinkClearTables empties the table.
 */
#include "battle/units/RulesTables.h"

#include <bit>
#include <cstring>
#include <map>
#include <memory>

#include "battle/units/Gems.h"
#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/memory.h"

namespace {

// Frees the block File_Load returned once its records have been copied out; unique_ptr skips the
// call for a null block.
struct LocalBlock {
    void operator()(void* p) const { LocalFree(p); }
};

template <class T> struct Table {
    RULESTABLE id;
    const char* file;
    std::map<int32_t, T> records;

    // Each record type must be trivially copyable and begin with its 32-bit key. Copying with
    // memcpy lets the image have any alignment. With 12-byte records, 30 bytes yield the records
    // at 0 and 12, and the last 6 bytes are dropped.
    size_t Read(const void* data, size_t size) {
        if (!records.empty() || !data) return records.size();
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t at = 0; at + sizeof(T) <= size; at += sizeof(T)) {
            T record;
            std::memcpy(&record, bytes + at, sizeof(T));
            int32_t key;
            std::memcpy(&key, &record, sizeof key);
            records.emplace(key, record); // the first of equal keys stays
        }
        return records.size();
    }

    const T* Find(int32_t key) {
        if (records.empty()) {
            DWORD size = 0;
            std::unique_ptr<void, LocalBlock> block(File_Load(File_MakePath(PATH_DATA, file), &size, 0));
            if (!block) return nullptr;
            // Goes through the dispatcher instead of calling Read directly, so that a skill table
            // loaded on first use also gets the shared-bit check.
            BtlThinkReadTable(id, block.get(), size);
        }
        auto it = records.find(key);
        return it == records.end() ? nullptr : &it->second;
    }
};

Table<SkillData> Skills{RULESTABLE_SKILL, "skill.dat", {}};
Table<RaceData> Races{RULESTABLE_RACE, "race.dat", {}};
Table<GemData> Gems{RULESTABLE_GEM, "gem.dat", {}};
Table<GroundTypeData> GroundTypes{RULESTABLE_GROUNDTYPE, "BtGType.dat", {}};

// Learnable spells are the run of ids from 400; their learned bits wrap at
// 32, so two of them can share one bit of the saved word. Said once per read.
void WarnSharedSpellBits() {
    std::map<uint32_t, int32_t> owner;
    // Stops at the first missing id, so spells after a gap are not checked. It looks at the map
    // directly, because Find would try to load the file again if the table were still empty.
    for (int32_t id = 400; id <= 499 && Skills.records.count(id); ++id) {
        const uint32_t bit = BtlThinkSpellBit(id);
        if (!bit) continue;
        auto [first, fresh] = owner.emplace(bit, id);
        if (!fresh) {
            // The failed emplace leaves the earlier spell in place, so first->second is that
            // spell's id. The mask is printed as a bit number: 0x8 as 3.
            Log_Printf("BtlThink::LoadSkill Warning: spells %d and %d share learned bit %d.", first->second,
                       id, std::countr_zero(bit));
            return;
        }
    }
}

} // namespace

const SkillData* BtlThinkGetSkill(int32_t id) {
    return Skills.Find(id);
}

std::vector<int32_t> BtlThinkSkillIds() {
    Skills.Find(0); // reads the table when it is empty
    std::vector<int32_t> ids;
    ids.reserve(Skills.records.size());
    for (const auto& [id, skill] : Skills.records)
        ids.push_back(id);
    return ids;
}

const RaceData* BtlThinkGetRace(int32_t id) {
    return Races.Find(id);
}

const GemData* BtlThinkGetGem(int32_t kind) {
    return Gems.Find(kind);
}

const GroundTypeData* BtlThinkGetGroundType(int32_t id) {
    return GroundTypes.Find(id);
}

const char* BtlThinkTableFile(RULESTABLE table) {
    switch (table) {
    case RULESTABLE_SKILL:
        return Skills.file;
    case RULESTABLE_RACE:
        return Races.file;
    case RULESTABLE_GEM:
        return Gems.file;
    case RULESTABLE_GROUNDTYPE:
        return GroundTypes.file;
    default:
        return "";
    }
}

size_t BtlThinkReadTable(RULESTABLE table, const void* data, size_t size) {
    switch (table) {
    case RULESTABLE_SKILL: {
        // Must be taken before Read, which fills the map; otherwise the warning would not run
        // after a load.
        const bool fresh = Skills.records.empty();
        const size_t n = Skills.Read(data, size);
        if (fresh) WarnSharedSpellBits();
        return n;
    }
    case RULESTABLE_RACE:
        return Races.Read(data, size);
    case RULESTABLE_GEM:
        return Gems.Read(data, size);
    case RULESTABLE_GROUNDTYPE:
        return GroundTypes.Read(data, size);
    default:
        return 0;
    }
}

size_t BtlThinkTableSize(RULESTABLE table) {
    switch (table) {
    case RULESTABLE_SKILL:
        return Skills.records.size();
    case RULESTABLE_RACE:
        return Races.records.size();
    case RULESTABLE_GEM:
        return Gems.records.size();
    case RULESTABLE_GROUNDTYPE:
        return GroundTypes.records.size();
    default:
        return 0;
    }
}

// Any record pointer obtained earlier from a cleared table dangles afterwards, so callers must
// look their records up again.
void BtlThinkClearTables(bool groundTypes) {
    Skills.records.clear();
    Races.records.clear();
    Gems.records.clear();
    if (groundTypes) GroundTypes.records.clear();
}
