#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/WrapFloat.h"

namespace {

TEST(WrapFloat, BringsValuesIntoTheHalfOpenRange) {
    struct Case {
        float x, lo, hi, expected;
    };
    const Case cases[] = {
        {0.5f, 0, 1, 0.5f},      {1.0f, 0, 1, 0.0f},       {0.0f, 0, 1, 0.0f},   {-0.25f, 0, 1, 0.75f},
        {2.25f, 0, 1, 0.25f},    {-3.0f, 0, 1, 0.0f},      {7.0f, -1, 1, -1.0f}, {-1.0f, -1, 1, -1.0f},
        {0.5f, 1, 0, 0.5f},      {1.5f, 1, 0, 0.5f}, // bounds given the wrong way round
        {370.0f, 0, 360, 10.0f}, {-10.0f, 0, 360, 350.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapFloat(c.x, c.lo, c.hi), c.expected)
            << c.x << " in [" << c.lo << ", " << c.hi << ")";
}

TEST(WrapFloat, NeverHangsAndStaysBelowTheTop) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(WrapFloat(nan, 0, 1)));
    EXPECT_TRUE(std::isnan(WrapFloat(inf, 0, 1)));
    EXPECT_TRUE(std::isnan(WrapFloat(-inf, 0, 1)));
    EXPECT_EQ(WrapFloat(5.0f, 2.0f, 2.0f), 2.0f); // empty range
    const float far = WrapFloat(1e30f, 0, 6.2831855f);
    EXPECT_GE(far, 0.0f);
    EXPECT_LT(far, 6.2831855f);
    // Lifting -1e-9 by 360 rounds onto 360 itself.
    EXPECT_EQ(WrapFloat(-1e-9f, 0, 360), 0.0f);
    EXPECT_EQ(WrapFloat(-1e-9f, 0, 1), 0.0f);
}

} // namespace
