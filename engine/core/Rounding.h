// Rounding to the nearest integer with different rules for exact halves,
// float classification and unsigned three-way comparisons.
#pragma once

#include <cstdint>

double RoundHalfUp(double x);           // halves toward +infinity
double RoundHalfAwayFromZero(double x); // halves away from zero
double RoundHalfToEven(double x);       // halves to the even neighbour
double RoundHalfAlternate(double x);    // halves away from zero, then toward it, and so on
double RoundHalfRandom(double x);       // halves either way at random
// Restores the alternating rule's program-start state (next half goes away
// from zero); for tests.
void Round_ResetAlternate();

// Toward zero as a cast, but defined for every value: beyond the 32-bit
// range the result keeps to its ends and NaN gives 0. For floats that come
// from scripts and data files, which may hold anything.
inline int32_t SaturatedTrunc(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// A fraction 0-1 as a colour byte 0-255: scaled in float and cut toward zero
// as the drawing code always has, kept to the byte's ends, NaN gives 0. For
// alphas and colour parts from scripts and data files.
inline uint8_t SaturatedByte(float fraction) {
    const int32_t scaled = SaturatedTrunc(fraction * 255.0f);
    return static_cast<uint8_t>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

bool IsSignalingNaN(double x);
bool IsQuietNaN(double x);
bool IsNaN(double x);
bool IsPositiveInfinity(double x);
bool IsNegativeInfinity(double x);
bool IsInfinity(double x);

// -1, 0 or 1.
int CompareUnsigned(uint32_t a, uint32_t b);
int CompareUnsignedTo(uint32_t a, const uint32_t* b);
