// The program's one random number generator: MT19937 with the reference
// seeding, twist and tempering, its output variants, and the range helpers.
// A draw before any seeding seeds from the millisecond clock; the first call
// of Rand_BelowScaled or Rand_RealBelow reseeds once from the system time.
// Main thread only.
#pragma once

#include <cstdint>

void MT_Seed(uint32_t seed);
void MT_NextState();
uint32_t MT_GenInt32();
uint32_t MT_GenInt31();
uint32_t MT_GenInt32HighBit();
double MT_GenUInt32Real();  // [0, 2^32)
double MT_GenReal1();       // [0, 1]
double MT_GenReal2();       // [0, 1)
double MT_GenReal3();       // (0, 1)
double MT_GenRes53Raw();    // 53 bits from two outputs
double MT_GenRes53Closed(); // [0, 1]
double MT_GenRes53();       // [0, 1)
double MT_GenRes53Open();   // (0, 1)

// 0 to |n| - 1 (0 for n = 0); never seeds.
int32_t Rand_Below(int32_t n);
void Rand_SeedOnce();
// Seeds with `seed` and spends the one-time seeding first, so that the seed
// holds through the first Rand_BelowScaled or Rand_RealBelow. For tests and
// fuzzers that must draw the same numbers each run.
void Rand_SeedFixed(uint32_t seed);
// 0 to n - 1; 0 for n <= 0.
int32_t Rand_BelowScaled(int32_t n);
// [0, x); 0.0 for x <= 0.
double Rand_RealBelow(double x);

// Back to the program-start state: never seeded, one-time seeding armed. For
// tests.
void Rand_ResetState();
