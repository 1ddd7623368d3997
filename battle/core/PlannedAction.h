// Planned actions checked against their targets before the rules layer gets
// them: line areas and where a unit cuts them, the action test over the
// probes of target cells, the pulls of earlier line actions, and the plan
// executor that aims an action and tests it on a snapshot of the units.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "battle/core/BattleTypes.h"

class BATTLESYSTEM;
class BTLUNIT;
class TARGETSPEC;
class UNITCTRL;
struct PLANNEDACTION;

// A cell a planned action is tested against, and the unit on it (or null).
struct CELLPROBE {
    GRIDPOINT cell;
    BTLUNIT* unit;
};

using CELLPAIR = std::pair<int32_t, int32_t>;

struct ACTIONTEST {
    int32_t found = 0;
    int32_t wide = 0; // the action record's flag 0x800
    int32_t kind2 = 0;
    int32_t kind4 = 0;
    std::vector<CELLPAIR> flyers; // cells whose unit can fly
    std::vector<CELLPAIR> covered;

    void Clear() { *this = ACTIONTEST(); }
};

// The cells of a line area from `start` (emptied first when asked): the
// start and int(length) cells beyond it, away from the actor (or the area's
// origin without one), sorted by distance from the actor. A line whose start
// is the actor's own cell has no direction and holds the start cell alone.
void AreaLine(std::vector<GRIDPOINT>* out, const GRIDPOINT& start, const TARGETSPEC& area, BTLUNIT* actor,
              bool clear);
// Cuts the line before the first cell after its first that holds another
// unit than `unit`; nothing without a unit. True when cells remain.
bool AreaCutAtUnit(std::vector<GRIDPOINT>* line, BTLUNIT* unit);

// The action test over the probes; always true for a complete call.
bool Battle_TestProbes(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                       const std::vector<CELLPROBE>& probes, ACTIONTEST* result,
                       const std::vector<UNITCTRL*>* others, TARGETSPEC* outSpec, bool listedUnits,
                       std::vector<CELLPROBE>* collect, bool wholeList);
// The same with one probe at the target position.
bool Battle_TestAction(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action, const GRIDPOINT& target,
                       ACTIONTEST* result, const std::vector<UNITCTRL*>* others, TARGETSPEC* outSpec,
                       bool listedUnits, std::vector<CELLPROBE>* collect, bool wholeList);
// Replays the pulls of the other units' line actions; true when one moved a unit.
bool Battle_PreparePlans(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                         const GRIDPOINT& target, const std::vector<UNITCTRL*>* others);
// Aims a planned action (at the cell, when given), tests it over the other
// records and hands it to the target record; the units are left as found.
bool Battle_ExecutePlannedAction(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                                 const std::vector<UNITCTRL*>* others, const GRIDPOINT* cell);
