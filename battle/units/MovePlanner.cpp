/*
 * Builds a unit's timed move plan from the cells of its route. PlanUnitMove finds the route and
 * hands it to Plan, which gives each cell a height and a kind of movement and may cut the walk
 * short at a piece that goes down. TimeSteps then chains the steps, each starting when the one
 * before it ends, and sets the plan's end. Kinds must be settled before timing, because the timing
 * of a step also looks at its neighbours.
 */
#include "battle/units/MovePlanner.h"

#include <cmath>
#include <limits>

#include "battle/core/BattleSystem.h"
#include "battle/units/Cells.h"
#include "battle/units/RouteSearch.h"

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The two kinds number their pieces by different getters; any other kind reports 0.
int32_t PieceNumber(const BTLOBJECT* piece) {
    switch (piece->GetKind()) {
    case BTLOBJECT_UNIT:
        return static_cast<const BTLUNIT*>(piece)->GetUnitNumber();
    case BTLOBJECT_BREAKABLE:
        return static_cast<const BREAKABLE*>(piece)->GetObjectNumber();
    default:
        return 0;
    }
}
} // namespace

void MOVEPLANNER::TimeSteps(ROUTESEARCH* search, MOVEPLAN* plan, const std::vector<MOVESTEP>& steps,
                            float startHeight, double time) {
    int32_t previousKind = MOVEKIND_NONE;
    float previousHeight = startHeight;
    double running = time;
    plan->steps.reserve(plan->steps.size() + steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const MOVESTEP& step = steps[i];
        // The first step has no kind before it and the last none after it, which the timing sees
        // as MOVEKIND_NONE.
        const int32_t nextKind = i + 1 < steps.size() ? steps[i + 1].kind : MOVEKIND_NONE;
        MOVEPLANSTEP out{};
        out.x = step.x;
        out.z = step.z;
        out.height = step.height;
        out.kind = step.kind;
        // The height passed is the climb from the step before, negative when going down. Without a
        // timing the step takes no time and the next starts at the same moment.
        if (!search->GetStepTiming(previousKind, step.kind, nextKind, running, out.t,
                                   step.height - previousHeight))
            out.t[0] = out.t[1] = out.t[2] = out.t[3] = running;
        out.extra = step.extra;
        out.playback[0] = out.playback[1] = out.playback[2] = out.playback[3] = kNaN;
        plan->steps.push_back(out);
        running = out.t[3];
        previousKind = step.kind;
        previousHeight = step.height;
    }
    // Steps ending at 2.0 with a lead of 0.25 and a tail of 0.5 give a last step end of 2.25 and
    // an end time of 2.75.
    plan->lastStepEnd = running + search->GetLeadTime();
    plan->endTime = plan->lastStepEnd + search->GetTailTime();
    if (!plan->steps.empty()) {
        const MOVEPLANSTEP& last = plan->steps.back();
        plan->end = {static_cast<float>(last.x), static_cast<float>(last.z), last.height};
    } else {
        plan->end = plan->start;
    }
}

bool MOVEPLANNER::Plan(UNITROUTESEARCH* search, MOVEPLAN* plan, const std::vector<GRIDPOINT>& route,
                       const GRIDPOINT& start, BTLOBJECT** found) {
    if (found) *found = nullptr;
    plan->Clear();
    plan->start = FloatTriple::FromIntTriple(start);
    plan->end = route.empty() ? plan->start : FloatTriple::FromIntTriple(route.back());
    plan->steps.reserve(route.size());
    plan->startTime = 0;

    BATTLESYSTEM* battle = search->GetBattle();
    const int32_t moveClass = search->GetMoveClass();
    BTLUNIT* unit = search->GetUnit();
    std::vector<MOVESTEP> steps;
    steps.reserve(route.size());
    GRIDPOINT previous = start;
    for (size_t i = 0; i < route.size(); ++i) {
        // Tested before the next cell is taken, so the step onto the fallen piece's cell is
        // already in the list and becomes the last.
        if (found && *found) break;
        const GRIDPOINT& cell = route[i];
        // A route may begin with the unit's own cell, which needs no step.
        if (i == 0 && cell.x == start.x && cell.z == start.z) continue;
        MOVESTEP step{cell.x, cell.z, 0};
        GRIDCELL* gridCell = battle ? battle->grid.GetCell(cell) : nullptr;
        if (gridCell) step.height = battle->grid.CellHeight(cell, true);
        const bool last = i + 1 == route.size();
        bool check = true;
        if (moveClass == ROUTECLASS_FLY || moveClass == ROUTECLASS_WARP) {
            step.kind = moveClass;
            // Flight and warp pass over the cells between, so the piece is looked at on the final
            // cell alone; a walk looks at every cell it enters.
            check = last;
        } else {
            const int edge = battle ? battle->grid.EdgeHeights(previous, cell, kNaN) : 0;
            step.kind = edge == 3 || edge == 5 ? MOVEKIND_JUMP : edge == 4 ? MOVEKIND_JUMP2 : MOVEKIND_WALK;
        }
        // A breakable stands among the objects that raise its cell, not
        // among the units, which no route step can break.
        BTLOBJECT* piece = nullptr;
        if (gridCell) {
            const std::vector<BTLOBJECT*>& list =
                gridCell->raising.empty() ? gridCell->units : gridCell->raising;
            if (!list.empty()) piece = list.front();
        }
        if (check && found && piece && piece->IsAlive()) {
            const PLANNEDSTEP record{unit ? unit->GetUnitNumber() : 0, PieceNumber(piece), cell.x, cell.z};
            // The rules layer is told first and IsDown asked afterwards, so a piece that gives way
            // during this call ends the walk here.
            BtlThinkUnmarkPlannedBreakable(&record);
            if (piece->IsDown()) *found = piece;
        }
        steps.push_back(step);
        previous = GRIDPOINT{step.x, step.z, step.height};
    }
    TimeSteps(search, plan, steps, start.level, 0.0);
    return true;
}

bool PlanUnitMove(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal, MOVEPLAN* plan) {
    std::vector<GRIDPOINT> route;
    if (!unit || !ComputeUnitRoute(battle, unit, goal, &route)) {
        plan->Clear();
        return false;
    }
    UNITROUTESEARCH search(battle, unit);
    // With null for the found piece, Plan skips the report to the rules layer and times the whole
    // route.
    return MOVEPLANNER::Plan(&search, plan, route, unit->GetCell(), nullptr);
}
