// Turns a route (cells from the route search) into a move plan of timed
// steps: walk, the two jump forms by the edge between cells, flight and
// warp, timed by the unit's race (walk, jump and flight times) and by the
// lengths of its take-off and landing animes. While planning a walk the rules
// layer may let a piece on an entered cell give way; the walk then ends on
// the piece that went down.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleObjects.h"
#include "battle/core/MovePlan.h"

class BATTLESYSTEM;
class ROUTESEARCH;
class UNITROUTESEARCH;

// What the planner tells the rules layer of a living piece on a walked cell.
struct PLANNEDSTEP {
    int32_t unitNumber;  // the moving unit
    int32_t pieceNumber; // the piece standing on the cell
    int32_t x;
    int32_t z;
};
// A step before timing: its cell, height and kind (-1 until chosen).
struct MOVESTEP {
    int32_t x;
    int32_t z;
    float height;
    int32_t kind = MOVEKIND_NONE;
    float extra = 0;
};

class MOVEPLANNER {
  public:
    // Plans the route from the start cell. `found`, when given, receives the
    // piece that went down on the walk (else null). Always true.
    static bool Plan(UNITROUTESEARCH* search, MOVEPLAN* plan, const std::vector<GRIDPOINT>& route,
                     const GRIDPOINT& start, BTLOBJECT** found);
    // Times the steps from `time` on (the plan's step list is appended to),
    // then sets the end of the last step and the end time.
    static void TimeSteps(ROUTESEARCH* search, MOVEPLAN* plan, const std::vector<MOVESTEP>& steps,
                          float startHeight, double time);
};

// The unit's route to the goal planned from its cell; false, the plan
// cleared, without a unit or a route.
bool PlanUnitMove(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal, MOVEPLAN* plan);
