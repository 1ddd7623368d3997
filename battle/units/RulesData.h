// The rules layer's global tables and the lookups every rule uses: the unit
// records, the party's items and gems, the breakables, the per-battle maps
// (statuses, cells, hits, combos), the derivation of a unit's effective
// statistics from base values, bonuses and gems, and the base statistics of
// a race at a level. All arithmetic is single precision; whole numbers are
// truncated toward zero. Nothing here throws or logs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "battle/units/RulesTables.h"
#include "battle/units/UnitInfo.h"

// Unit number -> record; party characters stay between battles.
extern std::map<int32_t, UnitInfo> BtlThinkUnits;
// Item id (a skill.dat id) -> count 0-999.
extern std::map<int32_t, int32_t> BtlThinkItems;

// The gem inventory by gem kind (entry 0 belongs to no kind), saved as it stands.
struct BTLTHINKGEM {
    int32_t count; // gems of the counted form
    int32_t known; // the effect form is known (0 or 1)
};
constexpr int GEMKIND_COUNT = 22;
extern BTLTHINKGEM BtlThinkGems[GEMKIND_COUNT];
static_assert(sizeof(BtlThinkGems) == 176);

// Breakable id -> {id, kind, factor}, registered by the breakables.
extern std::map<int32_t, GroundTypeData> BtlThinkBreakables;

// Per battle: unit number -> (status id -> remaining turns).
extern std::map<int32_t, std::map<int32_t, int32_t>> BtlThinkStatuses;

// Per battle: one record per board cell, row-major (x + z * width).
struct BTLTHINKCELL {
    float height;
    int32_t terrainKind; // also the key of BtGType.dat
    uint32_t edges;      // bit d: the edge toward direction d does not meet the neighbour's
    uint32_t flags;      // the board cell's flags
    UnitInfo* unit;      // standing there, or null
    int32_t reached;     // the deciding unit can move through and end here
    int32_t stoppable;   // reached, free of other units and of flag 0x2
    int32_t inRange;     // marked for a skill's range display
    float stepCost;
    int32_t arrivalDir;
    float arrivalHeight;
    uint32_t nearestFriend; // grid distance; all ones when none
    uint32_t nearestFoe;
};
struct BTLTHINKCELLTABLE {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<BTLTHINKCELL> cells;

    // The cell, or null outside the table.
    BTLTHINKCELL* At(int32_t x, int32_t z) {
        if (x < 0 || z < 0 || x >= width || z >= height) return nullptr;
        const size_t i = static_cast<size_t>(x) + static_cast<size_t>(z) * static_cast<size_t>(width);
        return i < cells.size() ? &cells[i] : nullptr;
    }
    void Clear() { cells.clear(); }
};
extern BTLTHINKCELLTABLE BtlThinkCells;

// Per battle: the units hit by the last physical action, and the units that
// scored a combo since the last turn advance (unit number -> 1).
extern std::vector<int32_t> BtlThinkHitList;
extern std::map<int32_t, int32_t> BtlThinkCombos;

// The highest party level among the units set up since the battle started.
extern int32_t BtlThinkHighestPartyLevel;

// The stored record, or null.
UnitInfo* BtlThinkFindUnit(int32_t unitNumber);
// The first record in key order of that race, present or not; or null.
UnitInfo* BtlThinkFindUnitById(int32_t raceId);

// Re-derives the stored record in place and, when out is given, copies its
// 624 bytes there: 1, or 0 for an unknown unit.
int BtlThinkGetUnitInfo(int32_t unitNumber, UnitInfo* out);
// Derives D and R of the record from B, E1, E2, its gems and its statuses.
void BtlThinkDerive(UnitInfo& info);

// Strength of a gem kind in a group (0-2; 3 or more: all three): with n cast
// slots below the open count holding it, 2 - 1/n, else 0. found, when given,
// becomes 1 when the kind sits in any cast slot searched, open or not.
float BtlThinkGemEffect(const UnitInfo* info, int group, int kind, int* found);

// B0-B20 of a race at a level into out (a static block when null); null for
// an unknown race.
float* BtlThinkComputeBaseStats(int32_t raceId, float* out, int level);

// The unit is an enemy, frenzied or charmed (after deriving it); false for an
// unknown unit.
bool BtlThinkIsUncontrolled(int32_t unitNumber);

GroundTypeData* BtlThinkFindBreakable(int32_t id);
// Copies the breakable's entry: 1, 0 when absent; 1 at once without out.
int BtlThinkGetBreakable(int32_t id, GroundTypeData* out);

// How much a unit's charge rises per step: (B8 + E1(8)) / 30 + 6.
float BtlThinkChargeRate(const UnitInfo& info);
// The multiplier of gem kind i's effects: 0.1 + growth x 0.001112347 for
// kinds 1-15 (growth 899 gives about 1.1), 1 for the others.
float BtlThinkGrowthFactor(const UnitInfo& info, int kind);

// Toward zero, NaN as 0, outside the 32-bit range kept at its ends.
int32_t BtlThinkTrunc(float value);
// A chance p in 0-1 succeeds when a draw below 10000 is below trunc(p x 10000).
bool BtlThinkChance(float p);
