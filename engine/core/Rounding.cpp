/*
 * Rounds doubles to whole numbers under several rules for exact halves, and classifies NaNs and
 * infinities. The rounding functions share RoundWith and differ in the rule they pass. The
 * alternating one keeps a program-wide flag, so its result for a half depends on earlier calls.
 */
#include "engine/core/Rounding.h"

#include <bit>
#include <cmath>

#include "engine/core/Random.h"

namespace {

bool g_alternateTowardZero = false;

enum class Half { Up, AwayFromZero, TowardZero, ToEven };

// Nearest integer, with the given rule for exact halves. Working on the
// magnitude from its floor keeps the fraction exact, where adding 0.5 first
// would round values near 2^52 or just below a half the wrong way.
double RoundWith(double x, Half rule) {
    // For an infinity the subtraction below would give NaN, which fails both comparisons and would
    // be taken for a half.
    if (!std::isfinite(x)) return x;
    double a = std::fabs(x);
    double f = std::floor(a);
    double d = a - f;
    double r;
    if (d < 0.5) {
        r = f;
    } else if (d > 0.5) {
        r = f + 1.0;
    } else {
        switch (rule) {
        case Half::Up:
            // The magnitude grows only for positive x: 2.5 becomes 3, while -2.5 keeps 2 and ends
            // as -2.
            r = x > 0.0 ? f + 1.0 : f;
            break;
        case Half::AwayFromZero:
            r = f + 1.0;
            break;
        case Half::TowardZero:
            r = f;
            break;
        default:
            // 2.5 has the even floor 2 and stays there; 3.5 has the odd floor 3 and goes to 4.
            r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
            break;
        }
    }
    // Truncation toward zero keeps the sign of a zero result; the floor of
    // x + 0.5 gives +0.
    if (rule == Half::Up && r == 0.0) return 0.0;
    return std::copysign(r, x);
}

bool IsHalf(double x) {
    double a = std::fabs(x);
    return std::isfinite(a) && a - std::floor(a) == 0.5;
}

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kQuietBit = 0x0008000000000000ull;

} // namespace

double RoundHalfUp(double x) {
    return RoundWith(x, Half::Up);
}
double RoundHalfAwayFromZero(double x) {
    return RoundWith(x, Half::AwayFromZero);
}
double RoundHalfToEven(double x) {
    return RoundWith(x, Half::ToEven);
}

double RoundHalfAlternate(double x) {
    // Other values round alike under each rule, so they leave the flag as it is.
    if (!IsHalf(x)) return RoundWith(x, Half::AwayFromZero);
    Half rule = g_alternateTowardZero ? Half::TowardZero : Half::AwayFromZero;
    g_alternateTowardZero = !g_alternateTowardZero;
    return RoundWith(x, rule);
}

double RoundHalfRandom(double x) {
    if (!IsHalf(x)) return RoundWith(x, Half::AwayFromZero);
    // Five of the ten values 0 to 9 are odd, so both directions are equally likely. Only an exact
    // half spends a draw.
    return RoundWith(x, (Rand_BelowScaled(10) & 1) ? Half::TowardZero : Half::AwayFromZero);
}

void Round_ResetAlternate() {
    g_alternateTowardZero = false;
}

bool IsSignalingNaN(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x);
    // An all-ones exponent with an empty mantissa is an infinity, so some mantissa bit must be
    // set, but not the quiet bit.
    return (bits & kExponentMask) == kExponentMask && (bits & kMantissaMask) != 0 && !(bits & kQuietBit);
}

bool IsQuietNaN(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x);
    // The quiet bit is part of the mantissa, so it alone rules out an infinity.
    return (bits & kExponentMask) == kExponentMask && (bits & kQuietBit);
}

bool IsNaN(double x) {
    return IsSignalingNaN(x) || IsQuietNaN(x);
}
bool IsPositiveInfinity(double x) {
    return std::isinf(x) && x > 0.0;
}
bool IsNegativeInfinity(double x) {
    return std::isinf(x) && x < 0.0;
}
bool IsInfinity(double x) {
    return IsPositiveInfinity(x) || IsNegativeInfinity(x);
}

int CompareUnsigned(uint32_t a, uint32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
int CompareUnsignedTo(uint32_t a, const uint32_t* b) {
    return CompareUnsigned(a, *b);
}
