/*
 * Widens integer board cells to float positions, exact for coordinates up to 16777216 either way.
 */
#include "battle/core/BattleTypes.h"

#include <cmath>

FloatTriple FloatTriple::FromIntTriple(const GRIDPOINT& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.z), p.level};
}

FloatTriple FloatTriple::FromIntPair(int32_t x, int32_t z) {
    return {static_cast<float>(x), static_cast<float>(z), 0.0f};
}
