#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/core/Random.h"
#include "engine/core/Rounding.h"

namespace {

struct RoundCase {
    double x;
    double up, awayFromZero, toEven;
};

const RoundCase kCases[] = {
    {2.5, 3, 3, 2},
    {-2.5, -2, -3, -2},
    {3.5, 4, 4, 4},
    {-3.5, -3, -4, -4},
    {0.5, 1, 1, 0},
    {-0.5, 0, -1, 0},
    {1.4, 1, 1, 1},
    {1.6, 2, 2, 2},
    {-1.4, -1, -1, -1},
    {-1.6, -2, -2, -2},
    {7.0, 7, 7, 7},
    {0.0, 0, 0, 0},
    // Just below a half: adding 0.5 first would round up.
    {0.49999999999999994, 0, 0, 0},
    {-0.49999999999999994, 0, 0, 0},
    // Odd values above 2^52: adding 0.5 first would round to the even one.
    {4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
    {-4503599627370497.0, -4503599627370497.0, -4503599627370497.0, -4503599627370497.0},
    {1e300, 1e300, 1e300, 1e300},
};

TEST(Rounding, HalfRulesTable) {
    for (const RoundCase& c : kCases) {
        EXPECT_EQ(RoundHalfUp(c.x), c.up) << c.x;
        EXPECT_EQ(RoundHalfAwayFromZero(c.x), c.awayFromZero) << c.x;
        EXPECT_EQ(RoundHalfToEven(c.x), c.toEven) << c.x;
    }
}

TEST(Rounding, NonFiniteValuesPassThrough) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double (*f)(double) :
         {RoundHalfUp, RoundHalfAwayFromZero, RoundHalfToEven, RoundHalfAlternate, RoundHalfRandom}) {
        EXPECT_EQ(f(inf), inf);
        EXPECT_EQ(f(-inf), -inf);
        EXPECT_TRUE(std::isnan(f(std::numeric_limits<double>::quiet_NaN())));
    }
}

TEST(Rounding, SaturatedTruncIsDefinedForEveryFloat) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x;
        int32_t want;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483647.5, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e20, INT32_MAX},
        {static_cast<double>(-3.37e36f), INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatedTrunc(c.x), c.want) << c.x;
}

// Alphas from damaged tables or scripts may be anything; the byte keeps to
// its ends and fractions are cut, as the drawing code has always cut them.
TEST(Rounding, SaturatedByteKeepsAFractionToAColourByte) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fraction;
        int want;
    } cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {1.0f, 255},
        {0.5f, 127},
        {0.999f, 254},
        {0.2f, 51},
        {-0.5f, 0},
        {-1e30f, 0},
        {1.5f, 255},
        {1e30f, 255},
        {std::numeric_limits<float>::max(), 255},
        {inf, 255},
        {-inf, 0},
        {nan, 0},
        {-nan, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatedByte(c.fraction), c.want) << c.fraction;
}

TEST(Rounding, AlternateTogglesOnHalvesOnly) {
    Round_ResetAlternate();
    EXPECT_EQ(RoundHalfAlternate(0.5), 1.0);
    EXPECT_EQ(RoundHalfAlternate(0.5), 0.0);
    EXPECT_EQ(RoundHalfAlternate(1.2), 1.0);
    EXPECT_EQ(RoundHalfAlternate(0.5), 1.0);
    EXPECT_EQ(RoundHalfAlternate(-2.5), -2.0);
    EXPECT_EQ(RoundHalfAlternate(-2.5), -3.0);
    Round_ResetAlternate();
}

TEST(Rounding, RandomHalvesFollowTheDraw) {
    Rand_ResetState();
    Rand_SeedOnce();
    MT_Seed(5489);
    // Predict the draws: Rand_BelowScaled(10) from the same outputs.
    for (int i = 0; i < 200; ++i) {
        MT_Seed(5489 + i);
        int32_t digit = Rand_BelowScaled(10);
        MT_Seed(5489 + i);
        double expected = (digit & 1) ? 2.0 : 3.0;
        EXPECT_EQ(RoundHalfRandom(2.5), expected);
        MT_Seed(5489 + i);
        EXPECT_EQ(RoundHalfRandom(-2.5), -expected);
    }
    EXPECT_EQ(RoundHalfRandom(2.4), 2.0);
    EXPECT_EQ(RoundHalfRandom(-2.6), -3.0);
    Rand_ResetState();
}

TEST(FloatClass, Classes) {
    const double snan = std::bit_cast<double>(0x7FF0000000000001ull);
    const double qnan = std::bit_cast<double>(0x7FF8000000000000ull);
    const double negQnan = std::bit_cast<double>(0xFFF8000000000000ull);
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double x;
        bool signaling, quiet, positiveInf, negativeInf;
    } table[] = {
        {snan, true, false, false, false},    {qnan, false, true, false, false},
        {negQnan, false, true, false, false}, {inf, false, false, true, false},
        {-inf, false, false, false, true},    {0.0, false, false, false, false},
        {-1e308, false, false, false, false}, {4.9e-324, false, false, false, false},
    };
    for (auto& row : table) {
        EXPECT_EQ(IsSignalingNaN(row.x), row.signaling);
        EXPECT_EQ(IsQuietNaN(row.x), row.quiet);
        EXPECT_EQ(IsNaN(row.x), row.signaling || row.quiet);
        EXPECT_EQ(IsPositiveInfinity(row.x), row.positiveInf);
        EXPECT_EQ(IsNegativeInfinity(row.x), row.negativeInf);
        EXPECT_EQ(IsInfinity(row.x), row.positiveInf || row.negativeInf);
    }
}

TEST(CompareUnsigned, TreatsHighBitAsLarge) {
    EXPECT_EQ(CompareUnsigned(1, 2), -1);
    EXPECT_EQ(CompareUnsigned(2, 2), 0);
    EXPECT_EQ(CompareUnsigned(0x80000000u, 1), 1);
    EXPECT_EQ(CompareUnsigned(0, 0xFFFFFFFFu), -1);
    uint32_t b = 0x80000000u;
    EXPECT_EQ(CompareUnsignedTo(0x7FFFFFFFu, &b), -1);
    EXPECT_EQ(CompareUnsignedTo(0x80000000u, &b), 0);
    EXPECT_EQ(CompareUnsignedTo(0xFFFFFFFFu, &b), 1);
}

} // namespace
