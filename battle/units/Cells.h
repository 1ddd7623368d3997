// The rules layer's mirror of the board (BtlThinkCells): per cell its height,
// terrain, edges, flags and the unit standing there, and for one deciding
// unit its distances to friends and foes and its movement range, filled by a
// breadth-first flood from its cell that honours jump limits, flight, warps
// and zones of control. The computer decisions weigh cells with it; the
// command input shows and checks the movement range and skill ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/units/RulesData.h"

constexpr uint32_t CELLFLAG_IMPASSABLE = 0x1;
constexpr uint32_t CELLFLAG_FLYERS_ONLY = 0x2; // passable only flying or warping
constexpr uint32_t CELLFLAG_TERRAIN_TARGET = 0x4;
constexpr uint32_t CELLFLAG_NO_CHANGE = 0x10; // no pick-ups, no terrain change; lifts 0x2
constexpr uint32_t CELL_NO_DISTANCE = 0xFFFFFFFFu;

// Refills the table from the current battle's board: 1.
int BtlThinkBuildCells();
int BtlThinkRebuildCells();
// Builds the table, the distances and the flood for the unit: 1; 0 when it
// has no record or no board position.
int BtlThinkPrepareUnitCells(int32_t unitNumber);
// The flood alone, over a table that holds the board and the distances:
// the movement range of the unit. 1; 0 as above.
int BtlThinkFloodCells(int32_t unitNumber);
// The largest squared nearest-foe distance over the cells the prepared unit
// can reach (0 when it has no foe).
int32_t BtlThinkReachFoeSquare();

// Marks in range every cell the skill can be aimed at from (x, z): 1.
int BtlThinkMarkSkillRange(int32_t unitNumber, int32_t fromX, int32_t fromZ, int32_t skillId);
// Every enterable cell within the skill's area around (x, z) and its height
// limits: 1; nothing for an area of 0 or less.
int BtlThinkCollectAreaCells(int32_t unitNumber, int32_t skillId, std::vector<GRIDPOINT>* out, int32_t x,
                             int32_t z);
// Kind 3 lists the area cells and gives their colour; other kinds 0.
uint32_t BtlThinkAreaCellsHook(std::vector<GRIDPOINT>* out, int kind, int32_t x, int32_t z,
                               int32_t unitNumber, const SkillData* skill, int flag);

// The route from the start to a stoppable target in walking order (the start
// itself left out): 1; 0 when the target is no place to stop or the unit is
// unknown. done, when given, is cleared.
int BtlThinkTraceRoute(int32_t startX, int32_t startZ, int32_t toX, int32_t toZ, int32_t unitNumber,
                       std::vector<GRIDPOINT>* out, int* done);
// The cells of the route toward (x, z) the unit could stop on, in walking
// order, ending with (x, z) itself.
void BtlThinkRouteFrom(int32_t x, int32_t z, std::vector<GRIDPOINT>* out);
// The hostile unit nearest to the cell (first in key order on ties); 0 none.
int32_t BtlThinkNearestHostile(int32_t unitNumber, int32_t x, int32_t z);

// What the move planner tells of a living piece on a walked cell.
struct PLANNEDSTEP;
// A breakable of factor exactly 1 on a cell without flag 0x2 that a walking
// (not flying) unit enters is broken (factor 0), so the walk ends on it: 1;
// 0 for a missing record or an unknown unit.
int BtlThinkUnmarkPlannedBreakable(const PLANNEDSTEP* step);
