// The part of an action's result that the battle core keeps beyond the
// action: what the hit marks show.
#pragma once

#include <cstdint>

// Result kinds that show hit marks.
constexpr int32_t ACTIONRESULT_AMOUNT = 1; // an amount, effect by display mode
constexpr int32_t ACTIONRESULT_MISS = 2;   // effect 80

struct ACTIONRESULTBASE {
    int32_t kind = 0;
    int32_t amount = 0;
    int32_t displayMode = 0;
};
static_assert(sizeof(ACTIONRESULTBASE) == 12);

// The BtEffect id of a hit mark: kind 1 by display mode (0, 1: 76; 2: 77;
// 3: 78; 4: 79), kind 2: 80; 0 when the result shows none.
int32_t ActionResult_HitMarkEffect(const ACTIONRESULTBASE& result);
