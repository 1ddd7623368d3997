// The sample game's battle with damaged tables: the battle's own (BtText,
// BtConfig, BtMap, BtEffect, BtAction, BtRace, BtBreakable), the rules
// layer's (skill, race, gem, BtGType) and field 1's information file, each
// damaged record by record from the input, are put beside the pack as loose
// files, which the game reads in place of the packed ones. Then the story's
// battle starts from its scene and the computer plays both sides to the end
// (or for the input's number of frames). The pack's tables come back for the
// next input.
//
// The input: a seed of the generator, the frame budget (16 frames a step,
// at most 1500 frames; the play ends sooner after 300 of the computer's
// decisions), then damages to the end, each
//   table (byte), kind (byte), record (u16), offset in the record (u16),
// and what the kind takes:
//   0 four bytes put at the offset (rounded down to four)
//   1 a value out of a list of troublesome ones (byte) put there: 0, -1,
//     the extreme integers, NaN, the infinities, huge, tiny and negative floats
//   2 a count (byte) and as many bytes put at the offset, across records
//   3 the table cut after the record, plus the offset's bytes of the next
//   4 the record copied over the one the offset numbers
//   5 a copy of the record added at the end
//   6 a count (byte) and a byte that fills as many bytes from the offset
//   7 the file emptied
//   8 a signed step (byte) added to the integer at the offset
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/battle_fuzz_common.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/UnitRecords.h"
#include "battle/units/RulesTables.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

struct TableFile {
    const char* name;
    size_t recordSize;
    std::vector<uint8_t> pristine; // as packed
    size_t header = 0;             // 16 with the KDB header
};

TableFile g_tables[] = {
    {"BtText.dat", sizeof(Battle::BTLTEXT), {}},
    {"BtConfig.dat", sizeof(Battle::BTLCONFIG), {}},
    {"BtMap.dat", sizeof(Battle::BTMAP_RECORD), {}},
    {"BtEffect.dat", sizeof(Battle::BTEFFECT_RECORD), {}},
    {"BtAction.dat", sizeof(ActionInfo), {}},
    {"BtRace.dat", sizeof(RaceInfo), {}},
    {"BtBreakable.dat", sizeof(BreakableInfo), {}},
    {"skill.dat", sizeof(SkillData), {}},
    {"race.dat", sizeof(RaceData), {}},
    {"gem.dat", sizeof(GemData), {}},
    {"BtGType.dat", sizeof(GroundTypeData), {}},
    {"fi001.dat", sizeof(Battle::FieldInfo), {}},
};
constexpr size_t kTableCount = sizeof g_tables / sizeof g_tables[0];

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

const uint32_t kTroublesome[] = {
    0u,
    1u,
    0xFFFFFFFFu,
    0x7FFFFFFFu,
    0x80000000u,
    2u,
    1000000u,
    30000000u,
    Bits(std::numeric_limits<float>::quiet_NaN()),
    Bits(-std::numeric_limits<float>::quiet_NaN()),
    Bits(std::numeric_limits<float>::infinity()),
    Bits(-std::numeric_limits<float>::infinity()),
    Bits(1e20f),
    Bits(-1e20f),
    Bits(3.4e38f),
    Bits(-3.4e38f),
    Bits(1e-40f),
    Bits(-0.0f),
    Bits(0.5f),
    Bits(-1.0f),
    Bits(1e9f),
    Bits(2147483648.0f),
};

bool Prepare() {
    if (!BattleFuzz::Setup("battletables_fuzz")) return false;
    for (TableFile& t : g_tables) {
        DWORD size = 0;
        void* bytes = File_Load(File_MakePath(PATH_DATA, t.name), &size, 0);
        if (!bytes) {
            std::fprintf(stderr, "battletables_fuzz: the pack has no %s\n", t.name);
            return false;
        }
        t.pristine.assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
        LocalFree(bytes);
        t.header = size >= 4 && std::memcmp(t.pristine.data(), "KDB2", 4) == 0 ? Kessap::KDB_HEADER_SIZE : 0;
    }
    return true;
}

std::filesystem::path LoosePath(const TableFile& t) {
    return BattleFuzz::ProgramFolder() / "data" / t.name;
}

// A table as the input left it: written beside the pack when changed, as an
// empty file when emptied.
struct Damaged {
    std::vector<uint8_t> bytes;
    bool changed = false;
    bool emptied = false;
};

void Damage(FuzzInput& in, Damaged* images) {
    const size_t index = in.Take<uint8_t>() % kTableCount;
    const TableFile& t = g_tables[index];
    Damaged& d = images[index];
    if (!d.changed) d.bytes = t.pristine;
    d.changed = true;
    const uint8_t kind = in.Take<uint8_t>() % 9;
    const uint16_t recordArg = in.Take<uint16_t>();
    const uint16_t offsetArg = in.Take<uint16_t>();
    std::vector<uint8_t>& b = d.bytes;
    const size_t records = b.size() > t.header ? (b.size() - t.header) / t.recordSize : 0;
    // Past the last record lies one more, which a write adds.
    const size_t record = recordArg % (records + 1);
    const size_t offset = offsetArg % t.recordSize;
    const size_t at = t.header + record * t.recordSize + offset;
    auto put = [&b](size_t where, const void* what, size_t n) {
        if (n == 0) return;
        if (b.size() < where + n) b.resize(where + n);
        std::memcpy(b.data() + where, what, n);
    };
    switch (kind) {
    case 0: {
        const uint32_t v = in.Take<uint32_t>();
        put(at & ~size_t{3}, &v, 4);
        break;
    }
    case 1: {
        const uint32_t v = kTroublesome[in.Take<uint8_t>() % (sizeof kTroublesome / sizeof kTroublesome[0])];
        put(at & ~size_t{3}, &v, 4);
        break;
    }
    case 2: {
        const size_t n = in.Take<uint8_t>() % 65;
        std::vector<uint8_t> bytes(n);
        for (uint8_t& c : bytes)
            c = in.Take<uint8_t>();
        put(at, bytes.data(), n);
        break;
    }
    case 3:
        b.resize(std::min(b.size(), at));
        break;
    case 4: {
        const size_t to = t.header + (offsetArg % (records + 1)) * t.recordSize;
        if (record < records) {
            const std::vector<uint8_t> copy(
                b.begin() + static_cast<std::ptrdiff_t>(t.header + record * t.recordSize),
                b.begin() + static_cast<std::ptrdiff_t>(t.header + (record + 1) * t.recordSize));
            put(to, copy.data(), copy.size());
        }
        break;
    }
    case 5:
        if (record < records) {
            const std::vector<uint8_t> copy(
                b.begin() + static_cast<std::ptrdiff_t>(t.header + record * t.recordSize),
                b.begin() + static_cast<std::ptrdiff_t>(t.header + (record + 1) * t.recordSize));
            b.resize(t.header + records * t.recordSize);
            b.insert(b.end(), copy.begin(), copy.end());
        }
        break;
    case 6: {
        const size_t n = in.Take<uint8_t>() % 65;
        const std::vector<uint8_t> fill(n, in.Take<uint8_t>());
        put(at, fill.data(), n);
        break;
    }
    case 7:
        d.emptied = true;
        break;
    default: {
        int32_t v = 0;
        const size_t where = at & ~size_t{3};
        if (where + 4 <= b.size()) std::memcpy(&v, b.data() + where, 4);
        v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(in.Take<int8_t>()));
        put(where, &v, 4);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Prepare();
    if (!ready) __builtin_trap();
    FuzzInput in(data, size);
    const BattleFuzz::Head head = BattleFuzz::TakeHead(in);

    Damaged images[kTableCount];
    for (int n = 0; n < 64 && !in.Empty(); ++n)
        Damage(in, images);
    for (size_t i = 0; i < kTableCount; ++i) {
        if (!images[i].changed) continue;
        std::ofstream f(LoosePath(g_tables[i]), std::ios::binary | std::ios::trunc);
        if (!images[i].emptied)
            f.write(reinterpret_cast<const char*>(images[i].bytes.data()),
                    static_cast<std::streamsize>(images[i].bytes.size()));
    }
    Fixture::ReloadRulesTables();

    if (BattleFuzz::Start(head.seed)) BattleFuzz::PlayOn(head.frames);
    BattleFuzz::Finish();

    for (size_t i = 0; i < kTableCount; ++i) {
        std::error_code ec;
        if (images[i].changed) std::filesystem::remove(LoosePath(g_tables[i]), ec);
    }
    return 0;
}
