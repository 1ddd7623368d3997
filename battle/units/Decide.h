// The computer's choice of move and action for every unit the player does
// not control. Each usable skill is weighed from every cell the unit can stop
// on against every target it can reach; the best candidate wins. A unit with
// nothing worth doing closes in on its foes, or steps away from them after
// acting from where it stands.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/units/Evaluate.h"

class UNITCTRL;

// One considered decision.
struct BTLTHINKCANDIDATE {
    int32_t unit = 0;
    int32_t skill = 0;
    int32_t fromX = 0, fromZ = 0;
    int32_t toX = 0, toZ = 0;
    int32_t facing = 0; // 0 none
    int32_t score = 0;
    int32_t tie = 0; // a draw below 100 at creation
    bool hostileSkill = false;
    std::vector<BTLTHINKEVAL> entries;
};

// Strict weak ordering, best first: higher score, more evaluation entries,
// (for a hostile skill) a from-cell farther from the nearest foe, a from-cell
// farther from the nearest friend, the smaller tie value, the lower unit.
bool BtlThinkCandidateBefore(const BTLTHINKCANDIDATE& a, const BTLTHINKCANDIDATE& b);

// Fills the unit's command (reset first): 1; 0 when the unit cannot be derived.
int BtlThinkDecide(int32_t unitNumber, UNITCTRL* command);
// Decides the command of the list's first unit: 1; 0 for an empty list.
int BtlThinkDecideCommand(std::vector<UNITCTRL*>* commands);
