/*
 * Produces pseudo-random numbers with a Mersenne Twister whose single state block is shared by
 * every caller. Draws take words from the block and rebuild it when it runs out, seeding from the
 * clock if nothing has seeded it. The scaled integer and real helpers first run a one-time time
 * seed, whereas Rand_Below draws from whatever state exists.
 */
#include "engine/core/Random.h"

#include <cmath>

#include "platform/win32/clock.h"

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

uint32_t g_state[N];
// Counts down before each draw, so 1 means the next draw rebuilds the block first.
int g_left = 1;
uint32_t* g_next = g_state;
bool g_initialised = false;
bool g_seedOnceArmed = true;

uint32_t MixBits(uint32_t u, uint32_t v) {
    return (u & UPPER_MASK) | (v & LOWER_MASK);
}
uint32_t Twist(uint32_t u, uint32_t v) {
    return (MixBits(u, v) >> 1) ^ ((v & 1u) ? MATRIX_A : 0u);
}

} // namespace

void MT_Seed(uint32_t seed) {
    g_state[0] = seed;
    for (int j = 1; j < N; ++j)
        g_state[j] = 1812433253u * (g_state[j - 1] ^ (g_state[j - 1] >> 30)) + static_cast<uint32_t>(j);
    g_left = 1;
    g_initialised = true;
}

void MT_NextState() {
    if (!g_initialised) MT_Seed(timeGetTime());
    uint32_t* p = g_state;
    // The pre-decrement gives 227 passes here and 396 in the next loop; the last word wraps to
    // g_state[0], making 624.
    for (int j = N - M + 1; --j; ++p)
        *p = p[M] ^ Twist(p[0], p[1]);
    for (int j = M; --j; ++p)
        *p = p[M - N] ^ Twist(p[0], p[1]);
    *p = p[M - N] ^ Twist(p[0], g_state[0]);
    g_left = N;
    g_next = g_state;
}

uint32_t MT_GenInt32() {
    if (--g_left == 0) MT_NextState();
    uint32_t y = *g_next++;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t MT_GenInt31() {
    return MT_GenInt32() >> 1;
}
uint32_t MT_GenInt32HighBit() {
    return MT_GenInt32() | 0x80000000u;
}
double MT_GenUInt32Real() {
    return static_cast<double>(MT_GenInt32());
}
double MT_GenReal1() {
    return MT_GenInt32() * (1.0 / 4294967295.0);
}
double MT_GenReal2() {
    return MT_GenInt32() * (1.0 / 4294967296.0);
}
double MT_GenReal3() {
    return (static_cast<double>(MT_GenInt32()) + 0.5) * (1.0 / 4294967296.0);
}

// Joins 27 high bits and 26 high bits into one integer below 2^53, which a double holds exactly.
// Uses up two draws.
double MT_GenRes53Raw() {
    uint32_t a = MT_GenInt32() >> 5;
    uint32_t b = MT_GenInt32() >> 6;
    return a * 67108864.0 + b;
}

double MT_GenRes53Closed() {
    return MT_GenRes53Raw() * (1.0 / 9007199254740991.0);
}
double MT_GenRes53() {
    return MT_GenRes53Raw() * (1.0 / 9007199254740992.0);
}
double MT_GenRes53Open() {
    return (MT_GenRes53Raw() + 0.5) * (1.0 / 9007199254740992.0);
}

int32_t Rand_Below(int32_t n) {
    if (n == 0) return 0;
    // The dividend is below 2^31, so the remainder is never negative.
    return static_cast<int32_t>(MT_GenInt31()) % n;
}

void Rand_SeedOnce() {
    if (!g_seedOnceArmed) return;
    g_seedOnceArmed = false;
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME ft{};
    SystemTimeToFileTime(&now, &ft);
    MT_Seed(ft.dwLowDateTime ^ ft.dwHighDateTime);
}

// Disarms the one-time seed, which would otherwise replace this seed at the next Rand_BelowScaled
// or Rand_RealBelow and break a repeatable sequence.
void Rand_SeedFixed(uint32_t seed) {
    g_seedOnceArmed = false;
    MT_Seed(seed);
}

int32_t Rand_BelowScaled(int32_t n) {
    if (n <= 0) return 0;
    Rand_SeedOnce();
    uint32_t r = MT_GenInt32();
    // With n = 10 and r = 2^31 the product is just above 5, so the result is 5.
    long double v = std::trunc(static_cast<long double>(r) * n * (1.0L / 4294967295.0L));
    // r = 2^32 - 1 would give n.
    if (v < 0) return 0;
    if (v > n - 1) return n - 1;
    return static_cast<int32_t>(v);
}

double Rand_RealBelow(double x) {
    // NaN counts as no range.
    if (!(x > 0.0)) return 0.0;
    Rand_SeedOnce();
    uint32_t r = MT_GenInt32();
    // Slightly above the largest draw, so the quotient stays below 1.
    static const double d = std::nextafter(4294967295.0, 4294967296.0);
    double v = r / d * x;
    // 0 times an infinite range is NaN.
    if (!(v >= 0.0)) v = 0.0;
    // Rounding can still reach x, which the result must stay below.
    if (v >= x) v = std::nextafter(x, 0.0);
    return v;
}

void Rand_ResetState() {
    g_left = 1;
    g_next = g_state;
    g_initialised = false;
    g_seedOnceArmed = true;
}
