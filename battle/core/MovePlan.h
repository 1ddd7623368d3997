// A unit's planned move: the timed steps the route search and the move
// planner make of a route, which the battle plays back on its timeline. The
// rules layer fills it; the core reads it (the core's callers know it as the
// route result).
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"

// Move kinds of a step.
enum MOVEKIND : int32_t {
    MOVEKIND_NONE = -1,
    MOVEKIND_WALK = 0,
    MOVEKIND_JUMP = 1, // both jump forms take the jump timing
    MOVEKIND_JUMP2 = 2,
    MOVEKIND_FLY = 3,
    MOVEKIND_WARP = 4,
};

// One timed step. Times are seconds on the plan's clock: t[0] the step
// begins, t[1] the take-off ends, t[2] the travel ends, t[3] the landing ends.
struct MOVEPLANSTEP {
    int32_t x;
    int32_t z;
    float height;
    int32_t kind;
    double t[4];
    float extra; // the third value of the path's cost
    // Filled by the playback; NaN until then.
    float playback[4];
};

struct MOVEPLAN {
    FloatTriple start{0, 0, 0}; // grid x, grid z, level
    FloatTriple end{0, 0, 0};
    std::vector<MOVEPLANSTEP> steps;
    double startTime = 0;
    double lastStepEnd = 0;
    double endTime = 0;

    // Positions (0, 0, 0), no steps, times 0.
    void Clear() {
        start = end = {0, 0, 0};
        steps.clear();
        startTime = lastStepEnd = endTime = 0;
    }
};

using ROUTERESULT = MOVEPLAN;
