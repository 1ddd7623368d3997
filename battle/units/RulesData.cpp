/*
 * Keeps the battle rules' shared tables and turns a unit's base, bonus and battle columns, its
 * gems and its status flags into the statistics the rules read. BtlThinkDerive is the centre: it
 * rewrites stats and resist, asking BtlThinkGemEffect for the strength behind each gem rule. A
 * changed input shows in those arrays only after another derivation, which BtlThinkGetUnitInfo and
 * BtlThinkIsUncontrolled run on the stored record.
 */
#include "battle/units/RulesData.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Rounding.h"

std::map<int32_t, UnitInfo> BtlThinkUnits;
std::map<int32_t, int32_t> BtlThinkItems;
BTLTHINKGEM BtlThinkGems[GEMKIND_COUNT];
std::map<int32_t, GroundTypeData> BtlThinkBreakables;
std::map<int32_t, std::map<int32_t, int32_t>> BtlThinkStatuses;
BTLTHINKCELLTABLE BtlThinkCells;
std::vector<int32_t> BtlThinkHitList;
std::map<int32_t, int32_t> BtlThinkCombos;
int32_t BtlThinkHighestPartyLevel = 0;

namespace {

// What a gem kind adds to the derived values, by group. Statistics are D
// indexes; a resistance target is marked by kResist + its R number.
constexpr int kNone = -1;
// Must stay above the statistic indexes, because BtlThinkDerive tells the two sorts of target
// apart by comparing with it. R numbers start at 1, so 106 lands in resist[5].
constexpr int kResist = 100;
struct GEMRULE {
    int kind;
    int target[GEMGROUP_COUNT];
    float scale[GEMGROUP_COUNT];
};
// The columns are gem groups 0, 1 and 2: kind 6 raises strength, defence or HP depending on the
// group that holds it. Kinds without a row change no derived value.
constexpr GEMRULE kGemRules[] = {
    {1, {kNone, kNone, kResist + 6}, {0, 0, 0.2f}},
    {2, {kNone, kNone, kResist + 7}, {0, 0, 0.2f}},
    {3, {kNone, kNone, kResist + 8}, {0, 0, 0.2f}},
    {4, {kNone, kNone, kResist + 9}, {0, 0, 0.2f}},
    {5, {kNone, kNone, kResist + 10}, {0, 0, 0.2f}},
    {6, {STAT_STRENGTH, STAT_DEFENCE, STAT_HP}, {20, 50, 20}},
    {8, {STAT_SPIRIT, STAT_SPELL_DEFENCE, STAT_MP}, {20, 50, 20}},
    {9, {STAT_HIT, STAT_EVASION, STAT_AGILITY}, {20, 20, 20}},
    {14, {kNone, kNone, STAT_JUMP}, {0, 0, 2}},
    {15, {kNone, kNone, STAT_MOVE}, {0, 0, 2}},
};

} // namespace

UnitInfo* BtlThinkFindUnit(int32_t unitNumber) {
    auto it = BtlThinkUnits.find(unitNumber);
    return it == BtlThinkUnits.end() ? nullptr : &it->second;
}

UnitInfo* BtlThinkFindUnitById(int32_t raceId) {
    for (auto& [number, info] : BtlThinkUnits)
        if (info.race == raceId) return &info;
    return nullptr;
}

float BtlThinkGrowthFactor(const UnitInfo& info, int kind) {
    if (kind >= 1 && kind <= 15) return 0.1f + static_cast<float>(info.Growth(kind)) * 0.001112347f;
    return 1.0f;
}

// Starts from the columns, not from the old results, so repeated calls do not pile up gem or
// status effects. Before gems, a statistic cannot drop under half its base: base 40 with bonus -30
// gives max(20, 10) = 20. Resistances have no such floor.
void BtlThinkDerive(UnitInfo& u) {
    for (int k = 0; k < STAT_COUNT; ++k)
        u.stats[k] = std::max(0.5f * u.base[k], u.base[k] + u.bonus[k] + u.battle[k]);
    for (int k = 1; k <= RESIST_COUNT; ++k)
        u.resist[k - 1] = u.base[10 + k] + u.bonus[10 + k] + u.battle[10 + k];
    for (const GEMRULE& rule : kGemRules) {
        const float j = BtlThinkGrowthFactor(u, rule.kind);
        for (int group = 0; group < GEMGROUP_COUNT; ++group) {
            const int target = rule.target[group];
            if (target == kNone) continue;
            const float g = BtlThinkGemEffect(&u, group, rule.kind, nullptr);
            float& value = target >= kResist ? u.resist[target - kResist - 1] : u.stats[target];
            // With growth 899 the factor j is about 1.1, so one open kind 6 gem in group 0 adds 20
            // x 1.1 x 1 = 22 strength, and two add 33.
            value += rule.scale[group] * j * g;
        }
    }
    // Runs after the gems, so blindness cuts their share too and a rooted unit stays at move 0
    // whatever kind 15 adds.
    if (u.flags & UNITFLAG_BLIND) {
        u.stats[STAT_HIT] *= 0.1f;
        u.stats[STAT_EVASION] *= 0.1f;
    }
    if (u.flags & UNITFLAG_ROOTED) u.stats[STAT_MOVE] = 0;
    if (u.flags & UNITFLAG_WEAK_LOOK) u.stats[STAT_EVASION] = 0;
}

int BtlThinkGetUnitInfo(int32_t unitNumber, UnitInfo* out) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info) return 0;
    BtlThinkDerive(*info);
    if (out) *out = *info;
    return 1;
}

float BtlThinkGemEffect(const UnitInfo* info, int group, int kind, int* found) {
    if (found) *found = 0;
    if (!info || kind == 0 || group < 0) return 0;
    const int first = group >= GEMGROUP_ALL ? 0 : group;
    const int last = group >= GEMGROUP_ALL ? GEMGROUP_COUNT - 1 : group;
    // Counted over all searched groups together: three open copies give about 1.67 wherever they
    // sit. Each further copy adds less, and the strength stays below 2.
    int n = 0;
    for (int g = first; g <= last; ++g) {
        const GEMGROUP& gems = info->gems[g];
        const int open = gems.OpenCount();
        for (int slot = 0; slot < gems.CastCount(); ++slot) {
            if (gems.slots[slot].kind != kind) continue;
            if (found) *found = 1;
            if (slot < open) ++n;
        }
    }
    return n ? 2.0f - 1.0f / static_cast<float>(n) : 0.0f;
}

float UnitInfo::GemEffect(int group, int kind, int* found) const {
    return BtlThinkGemEffect(this, group, kind, found);
}

bool UnitInfo::IsPlayerControlled() const {
    constexpr uint32_t away = UNITFLAG_ENEMY | UNITFLAG_WEAK_LOOK | UNITFLAG_FRENZY | UNITFLAG_CHARMED;
    return (flags & UNITFLAG_PARTY) && !(flags & away);
}

bool UnitInfo::IsHostile(const UnitInfo* other) const {
    if (!other || !other->IsPresent() || other->number == number) return false;
    if (flags & UNITFLAG_FRENZY) return true;
    uint32_t sides = flags & (UNITFLAG_PARTY | UNITFLAG_ENEMY);
    // Charm swaps this unit's own side. The test below needs both side bits between the two units,
    // so a charmed party unit is hostile to plain party units and not to enemies.
    if (flags & UNITFLAG_CHARMED) sides ^= UNITFLAG_PARTY | UNITFLAG_ENEMY;
    return (sides | (other->flags & (UNITFLAG_PARTY | UNITFLAG_ENEMY))) == (UNITFLAG_PARTY | UNITFLAG_ENEMY);
}

bool UnitInfo::CanFly() const {
    if (GemEffect(GEMGROUP_ACCESSORY, 20) > 0 || (flags & UNITFLAG_FLYING)) return true;
    const RaceData* data = BtlThinkGetRace(race);
    return data && (data->flags & RACE_FLIES);
}

float* BtlThinkComputeBaseStats(int32_t raceId, float* out, int level) {
    // Shared by the calls without out: the next such call overwrites values an earlier caller may
    // still point to.
    static float block[STAT_BLOCK_COUNT];
    const RaceData* race = BtlThinkGetRace(raceId);
    if (!race) return nullptr;
    float* b = out ? out : block;
    // Growth 30 at level 25 gives 5 x 30 x 0.1 = 15. Move, jump and resistances are copied without
    // regard to level.
    const float root = std::sqrt(static_cast<float>(level));
    for (int k = 0; k <= STAT_AGILITY; ++k)
        b[k] = root * race->growth[k] * 0.1f;
    b[STAT_MOVE] = race->move;
    b[STAT_JUMP] = race->jump;
    for (int k = 0; k < RESIST_COUNT; ++k)
        b[STAT_RESIST_FIRST + k] = race->resist[k];
    return b;
}

bool BtlThinkIsUncontrolled(int32_t unitNumber) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info) return false;
    BtlThinkDerive(*info);
    return (info->flags & (UNITFLAG_ENEMY | UNITFLAG_FRENZY | UNITFLAG_CHARMED)) != 0;
}

GroundTypeData* BtlThinkFindBreakable(int32_t id) {
    auto it = BtlThinkBreakables.find(id);
    return it == BtlThinkBreakables.end() ? nullptr : &it->second;
}

int BtlThinkGetBreakable(int32_t id, GroundTypeData* out) {
    if (!out) return 1;
    const GroundTypeData* entry = BtlThinkFindBreakable(id);
    if (!entry) return 0;
    *out = *entry;
    return 1;
}

// Reads only the base and bonus columns, so battle changes and gems do not alter the rate. Agility
// 30 in total gives 7 per step.
float BtlThinkChargeRate(const UnitInfo& info) {
    return (info.base[STAT_AGILITY] + info.bonus[STAT_AGILITY]) * 0.033333335f + 6.0f;
}

int32_t BtlThinkTrunc(float value) {
    return SaturatedTrunc(value);
}

bool BtlThinkChance(float p) {
    return Rand_Below(10000) < BtlThinkTrunc(p * 10000.0f);
}
