#include "engine/core/WrapFloat.h"

#include <cmath>
#include <limits>
#include <utility>

float WrapFloat(float x, float lo, float hi) {
    if (std::isnan(x)) return x;
    if (lo > hi) std::swap(lo, hi);
    const float span = hi - lo;
    if (!(span > 0)) return lo;
    if (std::isinf(x)) return std::numeric_limits<float>::quiet_NaN();
    // Far away, a step would be lost in rounding: come near first.
    if (std::fabs(x - lo) > 64.0f * span) x = lo + std::fmod(x - lo, span);
    while (x >= hi)
        x -= span;
    while (x < lo)
        x += span;
    // A value just below lo can round up onto hi when lifted; hi is lo again.
    return x < hi ? x : lo;
}
