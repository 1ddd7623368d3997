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

bool IsSignalingNaN(double x);
bool IsQuietNaN(double x);
bool IsNaN(double x);
bool IsPositiveInfinity(double x);
bool IsNegativeInfinity(double x);
bool IsInfinity(double x);

// -1, 0 or 1.
int CompareUnsigned(uint32_t a, uint32_t b);
int CompareUnsignedTo(uint32_t a, const uint32_t* b);
