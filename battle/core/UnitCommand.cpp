/*
 * Puts the command, target and route records back to their empty state, each Reset clearing the
 * parts it holds. The aim and ground points use NaN and most cells use -1 for "none", so 0 stays a
 * usable coordinate.
 */
#include "battle/core/UnitCommand.h"

#include <limits>

#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

void TARGETSPEC::Clear() {
    kind = 0;
    x = z = 0;
    weight = 0;
    unitNumber = 0;
    length = 0;
    origin = {-1, -1, 0};
    inUse = false;
}

int32_t TARGETSPEC::GetDirectionTo(int32_t toX, int32_t toZ) const {
    return GetCellDirection(x, z, toX, toZ);
}

void TARGETHOLDER::Reset() {
    skill = nullptr;
    value = 0;
    spec.Clear();
}

void UNITROUTEPART::Reset() {
    moveSet = 0;
    value = 0;
    cells.clear();
    cost = 0;
    facing = 0;
    lastCell = {-1, -1, 0};
}

void UNITACTIONPART::Reset() {
    targetX = targetZ = -1;
    aim[0] = aim[1] = aim[2] = kNaN;
    ground[0] = ground[1] = ground[2] = kNaN;
    targets.clear();
    actions.clear();
}

void UNITCTRL::Reset() {
    route.Reset();
    action.Reset();
    moveWanted = 1;
}

UNITACTIONCTRL::UNITACTIONCTRL(BATTLESYSTEM* battle, BTLUNIT* unit, int32_t unitNumber,
                               const GRIDPOINT& startCell)
    : battle(battle), unit(unit), startCell(startCell), beforeMove(battle), beforeFacing(battle) {
    this->unitNumber = unitNumber;
}

// The unit, its number, the start cell and both saved board stacks keep their contents; only the
// orders and the choice in progress are dropped.
void UNITACTIONCTRL::Reset() {
    UNITCTRL::Reset();
    target.Reset();
    moved = false;
    choosingParameter = nullptr;
    choosingAction = nullptr;
}
