// What the skill road shares while it lays one committed command: the
// command's aim, the points the current action's effects aim at, the rules
// layer's results for that action and the action's timing record.
#pragma once

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/SkillTiming.h"

class BATTLESYSTEM;

struct SEQUENCECONTEXT {
    BATTLESYSTEM* battle = nullptr;
    GRIDPOINT targetCell{-1, -1, 0};
    // Column, row, level; a NaN column: none.
    FloatTriple aimPoint{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    std::vector<EFFECTPOINT> hitTargets;
    ACTIONRESULTHOLDER results;
    SKILLTIMING timing;
    // Effect items laid on hit units; the numbers that pop up follow it.
    int32_t popupCount = 0;
    // The first hit time of every point struck by the command.
    std::vector<std::pair<EFFECTPOINT, double>> hitWindows;
};
