/*
 * Checks the engine's random functions against std::mt19937, which stands as the reference. Most
 * tests give a fixed seed, make a call and then compare the next raw output with the reference
 * output at the expected position, which shows both the value and how many outputs the call used.
 * The range calls may first reseed from the system time, so their tests read that time before and
 * after the call and search the gap for the seed. The generator state outlives a single test, so
 * the fixture resets it on both sides.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "engine/core/Random.h"
#include "platform/win32/clock.h"

namespace {

class RandomTest : public ::testing::Test {
  protected:
    void SetUp() override { Rand_ResetState(); }
    // Runs even when an ASSERT ends a test early, so the fake clock can't stay on for the next
    // test.
    void TearDown() override {
        Plat_UseFakeClock(false);
        Rand_ResetState();
    }
};

// The n-th output (1-based) of the reference generator for a seed.
uint32_t ReferenceOutput(uint32_t seed, int n) {
    std::mt19937 reference(seed);
    // n must be at least 1: n = 1 skips nothing, while n = 0 would turn -1 into a huge unsigned
    // skip.
    reference.discard(static_cast<unsigned long long>(n - 1));
    return static_cast<uint32_t>(reference());
}

uint64_t SystemFileTime() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME ft{};
    SystemTimeToFileTime(&now, &ft);
    // FILETIME counts units of 100 ns, but SYSTEMTIME holds whole milliseconds, so the result is a
    // multiple of 10000.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The seed whose second output is `second`, among the system times between
// two readings (one step per millisecond); 0 with found clear when none.
uint32_t FindSystemTimeSeed(uint64_t before, uint64_t after, uint32_t second, bool* found) {
    *found = false;
    for (uint64_t t = before; t <= after; t += 10000) {
        // The candidate seed is the low half of the time XORed with the high half.
        uint32_t seed = static_cast<uint32_t>(t) ^ static_cast<uint32_t>(t >> 32);
        // The second output is compared because the range call under test has already used the
        // first.
        if (ReferenceOutput(seed, 2) == second) {
            *found = true;
            return seed;
        }
    }
    return 0;
}

TEST_F(RandomTest, ReferenceSequence) {
    MT_Seed(5489);
    EXPECT_EQ(MT_GenInt32(), 3499211612u);
    // Draws outputs 2 to 9999, so the next one is the 10000th, for which the C++ standard gives a
    // check value.
    for (int i = 2; i < 10000; ++i)
        MT_GenInt32();
    EXPECT_EQ(MT_GenInt32(), 4123659995u);
}

TEST_F(RandomTest, MatchesReferenceAcrossSeedsAndTwists) {
    for (uint32_t seed : {0u, 1u, 19650218u, 0xFFFFFFFFu}) {
        MT_Seed(seed);
        std::mt19937 reference(seed);
        // The state holds 624 words, so 1500 draws pass through its regeneration more than once
        // (after 624 and 1248 outputs).
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(MT_GenInt32(), reference()) << seed << " " << i;
    }
}

TEST_F(RandomTest, OutputVariants) {
    MT_Seed(5489);
    uint32_t a = ReferenceOutput(5489, 1), b = ReferenceOutput(5489, 2), c = ReferenceOutput(5489, 3);
    EXPECT_EQ(MT_GenInt31(), a >> 1);
    EXPECT_EQ(MT_GenInt32HighBit(), b | 0x80000000u);
    EXPECT_EQ(MT_GenUInt32Real(), static_cast<double>(c));

    MT_Seed(5489);
    // Dividing by 2^32 - 1 lets the result reach 1.0; the next line divides by 2^32 and stays
    // below it.
    EXPECT_EQ(MT_GenReal1(), a * (1.0 / 4294967295.0));
    EXPECT_EQ(MT_GenReal2(), b * (1.0 / 4294967296.0));
    EXPECT_EQ(MT_GenReal3(), (c + 0.5) * (1.0 / 4294967296.0));

    MT_Seed(5489);
    // The top 27 bits of one output and the top 26 of the next form a 53-bit integer; 67108864 is
    // 2^26.
    double raw = (a >> 5) * 67108864.0 + (b >> 6);
    EXPECT_EQ(MT_GenRes53Raw(), raw);
    uint32_t d = ReferenceOutput(5489, 4), e = ReferenceOutput(5489, 5);
    double raw2 = (c >> 5) * 67108864.0 + (d >> 6);
    EXPECT_EQ(MT_GenRes53Closed(), raw2 * (1.0 / 9007199254740991.0));
    EXPECT_EQ(MT_GenRes53Open(),
              ((e >> 5) * 67108864.0 + (ReferenceOutput(5489, 6) >> 6) + 0.5) / 9007199254740992.0);
}

TEST_F(RandomTest, TwoRes53DrawsConsumeFourOutputs) {
    MT_Seed(5489);
    double first = MT_GenRes53();
    double second = MT_GenRes53();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_GE(second, 0.0);
    EXPECT_LT(second, 1.0);
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 5));
}

TEST_F(RandomTest, DrawBeforeSeedingSeedsFromTheMillisecondClock) {
    Plat_UseFakeClock(true);
    Plat_AdvanceFakeClock(12.345);
    // Read before the draw, since this value is the expected seed; the clock must not move in
    // between.
    DWORD ms = timeGetTime();
    uint32_t first = MT_GenInt32();
    EXPECT_EQ(first, ReferenceOutput(ms, 1));
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(ms, 2));
}

TEST_F(RandomTest, RandBelow) {
    MT_Seed(5489);
    EXPECT_EQ(Rand_Below(0), 0);
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 1)) << "Rand_Below(0) drew";

    EXPECT_EQ(Rand_Below(1), 0);
    // Output 1 went to the check above and output 2 to Rand_Below(1), so the third is due.
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 3)) << "Rand_Below(1) drew more or less than one";

    MT_Seed(5489);
    EXPECT_EQ(Rand_Below(1000), static_cast<int32_t>((ReferenceOutput(5489, 1) >> 1) % 1000));
    // A negative bound counts by its magnitude, so -1000 gives the same range as 1000.
    EXPECT_EQ(Rand_Below(-1000), static_cast<int32_t>((ReferenceOutput(5489, 2) >> 1) % 1000));
    for (int i = 0; i < 1000; ++i) {
        int32_t v = Rand_Below(-7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST_F(RandomTest, RandBelowNeverSeedsFromTheSystemTime) {
    MT_Seed(5489);
    Rand_Below(10);
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 2));
}

TEST_F(RandomTest, BelowScaledRejectsEmptyRangesWithoutSeedingOrDrawing) {
    MT_Seed(5489);
    EXPECT_EQ(Rand_BelowScaled(-3), 0);
    EXPECT_EQ(Rand_BelowScaled(0), 0);
    EXPECT_EQ(Rand_RealBelow(0.0), 0.0);
    EXPECT_EQ(Rand_RealBelow(-1.5), 0.0);
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 1)) << "an empty range seeded or drew";
}

TEST_F(RandomTest, FirstRangeCallReseedsOnceFromTheSystemTime) {
    MT_Seed(5489);
    MT_GenInt32();
    uint64_t before = SystemFileTime();
    // A bound of 1 can only give 0, yet the call uses one output of the new stream, leaving the
    // second for the search.
    EXPECT_EQ(Rand_BelowScaled(1), 0);
    uint64_t after = SystemFileTime();
    bool found = false;
    uint32_t seed = FindSystemTimeSeed(before, after, MT_GenInt32(), &found);
    ASSERT_TRUE(found) << "the range call did not seed from the system time";

    // Later calls never reseed.
    EXPECT_EQ(Rand_BelowScaled(1), 0);
    // Outputs 1 and 3 went to the two range calls and output 2 to the search; a reseed would break
    // this sequence.
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(seed, 4));
}

TEST_F(RandomTest, RealBelowReseedsOnceAndStaysBelowItsBound) {
    MT_Seed(5489);
    uint64_t before = SystemFileTime();
    Rand_RealBelow(1.0);
    uint64_t after = SystemFileTime();
    bool found = false;
    FindSystemTimeSeed(before, after, MT_GenInt32(), &found);
    EXPECT_TRUE(found) << "the first real draw did not seed from the system time";

    MT_Seed(5489);
    Rand_RealBelow(1.0); // no second reseed
    EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 2));

    for (int i = 0; i < 100000; ++i) {
        double v = Rand_RealBelow(1.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
    // The smallest positive double: no double lies between it and 0, so 0 is the only result below
    // the bound.
    double tiny = 4.9406564584124654e-324;
    EXPECT_EQ(Rand_RealBelow(tiny), 0.0);
    double inf = Rand_RealBelow(std::numeric_limits<double>::infinity());
    EXPECT_GE(inf, 0.0);
    EXPECT_EQ(Rand_RealBelow(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

// Neither range call reseeds after a fixed seed, whether or not the one-time
// seeding was spent before; a reset arms it again.
TEST_F(RandomTest, AFixedSeedHoldsAgainstTheOneTimeSeeding) {
    const uint32_t r1 = ReferenceOutput(5489, 1);
    struct Case {
        const char* name;
        bool spentBefore;
        bool real;
    };
    for (const Case& c : {Case{"scaled, armed", false, false}, Case{"real, armed", false, true},
                          Case{"scaled, spent", true, false}, Case{"real, spent", true, true}}) {
        SCOPED_TRACE(c.name);
        Rand_ResetState();
        if (c.spentBefore) Rand_SeedOnce();
        Rand_SeedFixed(5489);
        // The first output, 3499211612, is about 0.8147 of the 32-bit range, so the real call
        // gives about 0.8147 and the scaled call 814. The product with 1000 needs 64 bits.
        if (c.real)
            EXPECT_NEAR(Rand_RealBelow(1.0), r1 / 4294967296.0, 1e-9);
        else
            EXPECT_EQ(Rand_BelowScaled(1000),
                      static_cast<int32_t>(static_cast<uint64_t>(r1) * 1000 / 4294967295u));
        EXPECT_EQ(MT_GenInt32(), ReferenceOutput(5489, 2)) << "the range call reseeded";
    }

    Rand_SeedFixed(5489);
    Rand_ResetState();
    // MT_Seed sets the stream but leaves the one-time seeding armed, so the range call below must
    // replace this seed.
    MT_Seed(5489);
    uint64_t before = SystemFileTime();
    Rand_BelowScaled(1);
    uint64_t after = SystemFileTime();
    bool found = false;
    FindSystemTimeSeed(before, after, MT_GenInt32(), &found);
    EXPECT_TRUE(found) << "a reset after a fixed seed left the one-time seeding spent";
}

TEST_F(RandomTest, BelowScaledCoversItsRange) {
    MT_Seed(5489);
    // Spends the one-time seeding up front; the loops below check ranges and coverage, not exact
    // values, so they don't depend on the seed.
    Rand_SeedOnce();
    bool seen[10] = {};
    for (int i = 0; i < 2000; ++i) {
        int32_t v = Rand_BelowScaled(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        seen[v] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Rand_BelowScaled(1), 0);
    for (int i = 0; i < 1000; ++i) {
        int32_t v = Rand_BelowScaled(INT32_MAX);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, INT32_MAX);
    }
}

} // namespace
