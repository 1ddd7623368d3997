#include "battle/core/BattleTypes.h"

#include <cmath>

namespace {
// Halves go up; values outside the int range saturate, NaN gives 0.
int32_t RoundHalfUp(float v) {
    const double r = static_cast<double>(v) + 0.5;
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    // The floor without a library call: every sample of a trace rounds.
    int32_t i = static_cast<int32_t>(r);
    if (static_cast<double>(i) > r) --i;
    return i;
}
} // namespace

GRIDPOINT GRIDPOINT::FromFloats(const FloatTriple& p) {
    return FromFloats(p.x, p.z, p.level);
}

GRIDPOINT GRIDPOINT::FromFloats(float x, float z, float level) {
    return {RoundHalfUp(x), RoundHalfUp(z), level};
}

FloatTriple FloatTriple::FromIntTriple(const GRIDPOINT& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.z), p.level};
}

FloatTriple FloatTriple::FromIntPair(int32_t x, int32_t z) {
    return {static_cast<float>(x), static_cast<float>(z), 0.0f};
}
