/*
 * Keeps the unit records of the rules layer from battle start to battle end, and stores the party
 * as a block of bytes. BtlThinkInitialize readies the shared tables, BtlThinkInitializeUnit then
 * makes or revives a record for each unit, and BtlThinkTerminate drops all but the lasting
 * records. The highest party level is gathered as units are set up, so units whose level derives
 * from it should come after the party. Saving, checking and loading walk the same block layout and
 * must change together.
 */
#include "battle/units/Party.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/Gems.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "battle/units/Turn.h"
#include "engine/app/App.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/PathKind.h"
#include "platform/d3dx9/bytes.h"
#include "sprite/BillboardTexture.h"
#include "sprite/UIWindow.h"

namespace {

// The pictures of the status windows, held from battle start to battle end.
const char* const kTextureNames[3] = {"btst00", "btst01", "bttex08"};
// These hold references taken at load; BtlThinkTerminate gives them back.
BillboardTexture* textures[3] = {nullptr, nullptr, nullptr};

void ReleaseTextures() {
    for (BillboardTexture*& texture : textures)
        ReleaseInterface{}.Dispose(texture);
}

void LoadTextures() {
    // Releasing first keeps a second battle start from leaking the earlier pictures.
    ReleaseTextures();
    for (int i = 0; i < 3; ++i) {
        const char* path = File_MakePath(PATH_BMP, kTextureNames[i]);
        if (*path)
            textures[i] =
                BillboardTextureManager::Instance().Acquire(path, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
    }
}

// The order matters: the base statistics come from the level, and the bonus is scaled from the
// base.
void FillFromSetup(UnitInfo& record, const UNITSETUP& setup, const RaceData& race, int32_t level) {
    record = UnitInfo{};
    record.number = setup.unitNumber;
    record.race = setup.race;
    record.flags = static_cast<UNITFLAGS>(setup.flags);
    record.experience = UnitInfo::ExperienceOf(level);
    BtlThinkComputeBaseStats(setup.race, record.base, level);
    if ((record.flags & UNITFLAG_ENEMY) && !(record.flags & UNITFLAG_BOSS)) {
        // A draw of 30 makes the factor 0.03 - 0.02 = 0.01: a base of 500 gains 5, while a base of
        // 50 would gain 0.5 and is lifted to 1. Draws below 20 make the factor negative and also
        // end at 1.
        for (int k = 0; k <= STAT_AGILITY; ++k)
            record.bonus[k] = std::max(1.0f, (Rand_Below(39) * 0.001f - 0.02f) * record.base[k]);
    }
    if (record.flags & UNITFLAG_PARTY) {
        for (int g = 0; g < GEMGROUP_COUNT; ++g) {
            const SkillData* equipment = BtlThinkGetSkill(race.extra[g]);
            if (equipment) record.gems[g].value = equipment->power;
        }
    }
}

int32_t NewLevel(const UNITSETUP& setup) {
    if (setup.level != 0) {
        // A given level stays, above 99 too, as far as the experience made
        // from it fits in 32 bits; below 1 the level formula's root has no
        // value.
        const int32_t level = std::clamp(setup.level, 1, UNITINFO_LEVEL_LIMIT);
        if (level != setup.level)
            Log_Printf("bUnit::BtlThinkInitializeUnit Warning: level %d out of range 1-%d, %d taken. Race:%d",
                       setup.level, UNITINFO_LEVEL_LIMIT, level, setup.race);
        return level;
    }
    const int32_t highest = BtlThinkHighestPartyLevel;
    if (!(setup.flags & UNITFLAG_ENEMY)) return highest;
    // The spread grows with the party: at level 25 the draw is bounded by 25 / 10 + 2 = 4, and a
    // draw of 2 gives level 23. At party level 0 the clamp yields 1.
    return std::clamp(highest - Rand_Below(highest / 10 + 2), 1, UNITINFO_LEVEL_CAP);
}

} // namespace

// ---- Battle start and end ---------------------------------------------------------

int BtlThinkInitialize(int mode) {
    // A mode of 0 or more needs a loaded map and fails before anything is changed. A negative mode
    // goes without one and numbers the records by race.
    if (mode >= 0) {
        BATTLESYSTEM* battle = Battle_Get();
        if (!battle || !battle->mapBounds.map) return 0;
        BtlThinkCells.width = battle->mapBounds.columns;
        BtlThinkCells.height = battle->mapBounds.rows;
    }
    for (auto& [key, record] : BtlThinkUnits) {
        // Records left from before wait with number 0 until BtlThinkInitializeUnit gives them
        // their number again.
        record.number = mode >= 0 ? 0 : record.race;
        record.flags &= UNITFLAG_KEPT_BITS;
        record.lastGain = 0;
        record.pendingHp = 0;
        record.pendingMp = 0;
    }
    LoadTextures();
    UI_DestroyAllWindows();
    // The windows are gone: the camp window list, the pop-up and the menu
    // flag with them.
    BtlThinkResetMenus();
    BtlThinkCombos.clear();
    // Must be cleared before the units are set up, since they raise it one by one.
    BtlThinkHighestPartyLevel = 0;
    return 1;
}

int BtlThinkTerminate(int mode) {
    if (mode == 0) return 1;
    for (auto it = BtlThinkUnits.begin(); it != BtlThinkUnits.end();) {
        UnitInfo& record = it->second;
        // A record stays when it carries both flags; the party flag alone is not enough.
        if ((record.flags & (UNITFLAG_PARTY | UNITFLAG_BOSS)) != (UNITFLAG_PARTY | UNITFLAG_BOSS)) {
            it = BtlThinkUnits.erase(it);
            continue;
        }
        BtlThinkDerive(record);
        // The lasting records leave the battle with full points in whole numbers: a statistic of
        // 120.7 gives 120. The derivation above has to come first, as it supplies these
        // statistics.
        record.hp = static_cast<float>(BtlThinkTrunc(record.stats[STAT_HP]));
        record.mp = static_cast<float>(BtlThinkTrunc(record.stats[STAT_MP]));
        record.charge = BtlThinkChargeRate(record);
        ++it;
    }
    BtlThinkCells.Clear();
    BtlThinkCells.width = BtlThinkCells.height = 0;
    BtlThinkBreakables.clear();
    BtlThinkCombos.clear();
    BtlThinkStatuses.clear();
    BtlThinkResetMenus();
    ReleaseTextures();
    BtlThinkClosePopup();
    BtlThinkReleaseMarks();
    SpeedFactor = 1.0f;
    return 1;
}

void BtlThinkClearParty() {
    BtlThinkUnits.clear();
    BtlThinkBreakables.clear();
    BtlThinkItems.clear();
    for (BTLTHINKGEM& gem : BtlThinkGems)
        gem = {};
}

void BtlThinkReset() {
    // The mode must not be 0, with which BtlThinkTerminate returns at once.
    BtlThinkTerminate(1);
    BtlThinkClearParty();
    BtlThinkCloseMenus();
    BtlThinkCloseBalloon();
    BtlThinkClearHelpRegions();
    BtlThinkClearTables(false);
}

// Null for an index outside 0 to 2 or a picture that did not load. The array keeps its reference
// until BtlThinkTerminate, so do not hold the pointer beyond that.
BillboardTexture* BtlThinkBattleTexture(int index) {
    return index >= 0 && index < 3 ? textures[index] : nullptr;
}

// ---- Units ------------------------------------------------------------------------

int BtlThinkInitializeUnit(const UNITSETUP* setup) {
    if (!setup) return 0;
    const RaceData* race = BtlThinkGetRace(setup->race);
    UnitInfo* record = nullptr;
    auto found = BtlThinkUnits.find(setup->unitNumber);
    // A party or boss unit already on record is taken up again with its experience and gems, even
    // if its race is not found. Any other unit gets a fresh record, which replaces one under the
    // same number and does need its race.
    if ((setup->flags & (UNITFLAG_PARTY | UNITFLAG_BOSS)) && found != BtlThinkUnits.end()) {
        record = &found->second;
        record->number = setup->unitNumber;
        BtlThinkHighestPartyLevel = std::max(BtlThinkHighestPartyLevel, record->Level());
    } else {
        if (!race) return 0;
        const int32_t level = NewLevel(*setup);
        if (setup->flags & UNITFLAG_PARTY)
            BtlThinkHighestPartyLevel = std::max(BtlThinkHighestPartyLevel, level);
        UnitInfo made;
        FillFromSetup(made, *setup, *race, level);
        record = &(BtlThinkUnits[setup->unitNumber] = made);
    }
    // What the last battle added is wiped before deriving, so that it does not enter the new
    // statistics; points and charge are then filled from the result.
    std::fill(std::begin(record->battle), std::end(record->battle), 0.0f);
    BtlThinkDerive(*record);
    record->mp = record->stats[STAT_MP];
    record->hp = record->stats[STAT_HP];
    record->charge = BtlThinkChargeRate(*record);
    // The order decides: a boss enemy starts with half its charge, but the no-charge flag comes
    // later and wins. An enemy with 80 magic points starts with 40.
    if (record->IsBossEnemy()) record->charge *= 0.5f;
    if (record->flags & UNITFLAG_NO_CHARGE) record->charge = 0;
    if (record->IsEnemy()) record->mp *= 0.5f;
    return 1;
}

// A party unit that is not transient keeps its record under its key and just loses its number;
// others are erased. Returns 0 for an unknown number.
int BtlThinkReleaseUnit(int32_t unitNumber) {
    auto it = BtlThinkUnits.find(unitNumber);
    if (it == BtlThinkUnits.end()) return 0;
    if (!it->second.IsParty() || (it->second.flags & UNITFLAG_TRANSIENT))
        BtlThinkUnits.erase(it);
    else
        it->second.number = 0;
    return 1;
}

// ---- The party block ----------------------------------------------------------------

void BtlThinkPartyCounts(int* units, int* entries) {
    if (units) *units = static_cast<int>(BtlThinkUnits.size());
    if (entries) *entries = static_cast<int>(BtlThinkItems.size());
}

// Appends to the data: a count byte and the raw unit records, a count byte and the item pairs,
// then the gem table. Ten items take 1 + 10 * 8 = 81 bytes. A refusal comes before the first byte
// is written. Since records go out as they lie in memory, a change to UnitInfo changes the block.
int BtlThinkSaveParty(std::vector<uint8_t>& data) {
    // One byte counts each: a larger party cannot be stored.
    if (BtlThinkUnits.size() > 255 || BtlThinkItems.size() > 255) return 0;
    const auto append = [&data](const void* bytes, size_t count) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + count);
    };
    data.push_back(static_cast<uint8_t>(BtlThinkUnits.size()));
    for (const auto& [key, record] : BtlThinkUnits)
        append(&record, sizeof record);
    data.push_back(static_cast<uint8_t>(BtlThinkItems.size()));
    for (const auto& [id, count] : BtlThinkItems) {
        const int32_t entry[2] = {id, count};
        append(entry, sizeof entry);
    }
    append(BtlThinkGems, sizeof BtlThinkGems);
    return 1;
}

namespace {

// Beyond 2^24 a float no longer counts in whole units: no statistic, point,
// gauge or count of a played game gets there.
constexpr int32_t kCountLimit = 1 << 24;

// Infinities fail here as well.
bool ValueHolds(float value) {
    return std::fabs(value) <= static_cast<float>(kCountLimit); // false for NaN
}

bool ValuesHold(const float* values, size_t count) {
    return std::all_of(values, values + count, ValueHolds);
}

// Tests a record read from raw bytes before the rules compute with it: its race must be known, and
// its counters, statistics and gem slots must lie in their ranges.
bool RecordHolds(const UnitInfo& record) {
    if (!BtlThinkGetRace(record.race)) return false;
    // Level 0 (experience -100) is what a party unit set up at party level 0
    // gets; from there up any experience gives a level the game can compute
    // with, the highest a field record gives among them.
    if (record.experience < -100) return false;
    if (record.comboCount < 0 || record.comboCount > kCountLimit) return false;
    for (int32_t exp : record.skillExp)
        if (exp < 0 || exp > UNITINFO_GROWTH_CAP) return false;
    for (int32_t growth : record.gemGrowth)
        if (growth < 0 || growth > UNITINFO_GROWTH_CAP) return false;
    if (!ValuesHold(record.base, STAT_BLOCK_COUNT) || !ValuesHold(record.bonus, STAT_BLOCK_COUNT) ||
        !ValuesHold(record.battle, STAT_BLOCK_COUNT) || !ValuesHold(record.stats, STAT_COUNT) ||
        !ValuesHold(record.resist, RESIST_COUNT))
        return false;
    const float gauges[] = {record.hp, record.mp, record.pendingHp, record.pendingMp, record.charge};
    if (!ValuesHold(gauges, std::size(gauges))) return false;
    for (const GEMGROUP& group : record.gems) {
        if (!ValueHolds(group.value)) return false;
        if (group.open < 0 || group.open > GEMGROUP_SLOTS || group.cast < 0 || group.cast > GEMGROUP_SLOTS)
            return false;
        for (const GEMSLOT& slot : group.slots)
            if (slot.kind < 0 || slot.kind >= GEMKIND_COUNT || slot.form < 0 || slot.form > 1) return false;
    }
    return true;
}

} // namespace

// Returns the number of bytes the party takes up, or 0 when refused. Bytes after the gem table are
// allowed, so a caller can read on from the returned offset.
size_t BtlThinkCheckParty(const uint8_t* block, size_t size) {
    if (!block) return 0;
    const Plat_ByteReader r(block, size);
    size_t at = 0;
    uint8_t units = 0;
    // The room for all records is tested against the count byte first; the copies in the loop rely
    // on it.
    if (!r.U8(at, units) || !r.Has(at + 1, units * PARTYBLOCK_UNIT_SIZE)) return 0;
    ++at;
    for (uint8_t i = 0; i < units; ++i, at += PARTYBLOCK_UNIT_SIZE) {
        UnitInfo record;
        std::memcpy(&record, block + at, sizeof record);
        if (!RecordHolds(record)) return 0;
    }
    uint8_t entries = 0;
    if (!r.U8(at, entries) || !r.Has(at + 1, entries * PARTYBLOCK_ENTRY_SIZE)) return 0;
    ++at;
    for (uint8_t i = 0; i < entries; ++i, at += PARTYBLOCK_ENTRY_SIZE) {
        int32_t count = 0;
        if (!r.I32(at + 4, count) || count < 0 || count > 999) return 0;
    }
    if (!r.Has(at, PARTYBLOCK_GEM_SIZE)) return 0;
    for (int kind = 0; kind < GEMKIND_COUNT; ++kind) {
        int32_t count = 0, known = 0;
        // Each gem kind takes eight bytes: its count, then its known flag four bytes on. Kind 3 is
        // read at 24 and 28.
        if (!r.I32(at + 8 * kind, count) || !r.I32(at + 8 * kind + 4, known)) return 0;
        if (count < 0 || count > GEM_LIMIT || known < 0 || known > 1) return 0;
    }
    return at + PARTYBLOCK_GEM_SIZE;
}

int BtlThinkLoadParty(const uint8_t* block, size_t size) {
    // The whole block is checked before the present party is cleared, so a refused block leaves it
    // untouched. The reads below have no bounds tests of their own because of this.
    if (!BtlThinkCheckParty(block, size)) return 0;
    BtlThinkClearParty();
    size_t at = 0;
    const uint8_t units = block[at++];
    for (uint8_t i = 0; i < units; ++i, at += PARTYBLOCK_UNIT_SIZE) {
        UnitInfo record;
        std::memcpy(&record, block + at, sizeof record);
        // The stored base statistics are replaced by those of the race at this level, so they
        // follow the present race data.
        BtlThinkComputeBaseStats(record.race, record.base, record.Level());
        std::fill(std::begin(record.battle), std::end(record.battle), 0.0f);
        // Records are keyed by race here, whatever key they were saved under. Of two with the same
        // race the first stays, while for a repeated item the last count wins.
        BtlThinkUnits.emplace(record.race, record);
    }
    const uint8_t entries = block[at++];
    for (uint8_t i = 0; i < entries; ++i, at += PARTYBLOCK_ENTRY_SIZE) {
        int32_t entry[2];
        std::memcpy(entry, block + at, sizeof entry);
        BtlThinkItems[entry[0]] = entry[1];
    }
    std::memcpy(BtlThinkGems, block + at, sizeof BtlThinkGems);
    return 1;
}

// ---- Queries ------------------------------------------------------------------------

int BtlThinkGetLevelById(int32_t raceId) {
    const UnitInfo* record = BtlThinkFindUnitById(raceId);
    return record ? record->Level() : 0;
}

int BtlThinkGetSkillLevel(int32_t raceId, int32_t type) {
    const UnitInfo* record = BtlThinkFindUnitById(raceId);
    if (!record || type < 1 || type > 5) return 0;
    // Every 100 points make a level, starting from 1: 99 points give level 1 and 250 give level 3.
    // Types run from 1 to 5, the array from 0.
    return record->skillExp[type - 1] / 100 + 1;
}

// Enemies with the boss flag are left out, so 0 does not mean that no enemy stands. Any remainder
// above 0 counts as living, even half a point.
int BtlThinkCountLivingEnemies() {
    int count = 0;
    for (const auto& [key, record] : BtlThinkUnits)
        if (record.IsPresent() && record.IsEnemy() && !(record.flags & UNITFLAG_BOSS) && record.hp > 0)
            ++count;
    return count;
}
