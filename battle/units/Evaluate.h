// What one skill used by one unit from one cell at one target cell would do
// to every unit it reaches: hit and critical chances, the amount of damage
// (positive) or healing (negative), the statuses it may give, and a score
// for the computer. Beside it the rules that come before: the skill as its
// user's gems and experience adjust it, whether a unit may use a skill now,
// whether a cell or unit is a valid target, and distances and directions on
// the board. Directions are 1 toward lower z, 2 toward lower x, 3 toward
// higher z, 4 toward higher x (the unit facings 0-3 plus one).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/units/RulesData.h"

// A status an evaluated skill may give: its chance, the gem kind that gave it
// (0 for the skill's own effect) and its duration in turns.
struct BTLTHINKSTATUSREC {
    int32_t status;
    float chance;
    int32_t gemKind;
    int32_t duration;
};

// One unit an evaluated skill reaches.
struct BTLTHINKEVAL {
    int32_t target = 0;
    float hit = 0;
    float critical = 0;
    std::vector<BTLTHINKSTATUSREC> statuses;
    int32_t amount = 0; // damage when positive, healing when negative
    int32_t score = 0;
};

// A cell of the battle core's dry run of an action's path.
struct BTLTHINKPATHCELL {
    int32_t x;
    int32_t z;
    bool endPoint; // the path may end here
    bool blocked;  // the path stops short of here
};
// The battle core's dry run of an action from the first cell toward the
// second: false when its path cannot be laid out, else the cells crossed.
using BtlThinkActionPathFn =
    std::function<bool(int32_t unitNumber, int32_t skillId, int32_t fromX, int32_t fromZ, int32_t toX,
                       int32_t toZ, std::vector<BTLTHINKPATHCELL>* cells)>;
// Set by the program; unset, every path can be laid out and crosses no cell.
extern BtlThinkActionPathFn BtlThinkActionPath;

// The divisions of the rules go through this one: a zero divisor gives the
// largest float of the dividend's sign (0 for 0 / 0), and an overflow stays
// at the largest float, so no score or amount is ever infinite or NaN.
float BtlThinkDivide(float dividend, float divisor);

// Where a unit stands on the board and which way it faces (1-4, 0 when it
// is not on the board): false for a unit that is not on the board.
bool BtlThinkUnitCell(int32_t unitNumber, int32_t* x, int32_t* z);
int32_t BtlThinkUnitFacing(int32_t unitNumber);

// |x1 - x2| + |z1 - z2|, -1 when a cell lies outside the cell table; dh,
// when given, gets height(second) - height(first) (0 without cells).
int32_t BtlThinkCellDistance(int32_t x1, int32_t z1, int32_t x2, int32_t z2, float* dh = nullptr);
int32_t BtlThinkUnitCellDistance(int32_t unitNumber, int32_t x, int32_t z, float* dh = nullptr);
int32_t BtlThinkCellUnitDistance(int32_t x, int32_t z, int32_t unitNumber, float* dh = nullptr);
int32_t BtlThinkUnitDistance(int32_t unitA, int32_t unitB, float* dh = nullptr);
// 0 for the same cell; along the longer axis (z on a tie) otherwise.
int32_t BtlThinkDirection(int32_t x1, int32_t z1, int32_t x2, int32_t z2);
// From the first unit toward the second; 0 when either is not on the board.
int32_t BtlThinkUnitDirection(int32_t unitA, int32_t unitB);
// ((d + 1) mod 4) + 1.
int32_t BtlThinkOppositeDirection(int32_t direction);
// The neighbour in a direction: 1 when it lies on the board.
int BtlThinkNeighbourCell(int32_t x, int32_t z, int32_t direction, int32_t* outX, int32_t* outZ);

// The skill as the unit uses it (into out, or a static block): gems 16 and
// 17 widen spells, skill-type experience lowers the action-point cost. Null
// for an unknown unit or skill.
const SkillData* BtlThinkGetUnitSkill(SkillData* out, int32_t unitNumber, int32_t skillId);
// 1 when the unit may use the skill now.
int BtlThinkCanUseSkill(int32_t unitNumber, int32_t skillId);
// 1 when the adjusted skill used from the first cell can be aimed at the
// second and, with a target, reaches it.
int BtlThinkCheckTarget(int32_t actor, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ,
                        const SkillData* skill, const UnitInfo* target = nullptr);
int BtlThinkCheckSkillTarget(int32_t actor, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ,
                             int32_t skillId, const UnitInfo* target = nullptr);

// The chance that a status of base chance r lands: by the spirit of the
// actor against the spell defence of the target.
float BtlThinkStatusChance(const UnitInfo& actor, const UnitInfo& target, float r);

// Appends one entry per unit the skill reaches: 1.
int BtlThinkEvaluateAction(const UnitInfo& actor, const SkillData& skill, int32_t fromX, int32_t fromZ,
                           int32_t toX, int32_t toZ, std::vector<BTLTHINKEVAL>* out);
