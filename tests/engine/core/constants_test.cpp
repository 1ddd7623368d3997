#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/core/Constants.h"

namespace {

TEST(Constants, MarkerBitPatterns) {
    EXPECT_EQ(std::bit_cast<uint32_t>(NOT_GIVEN_FLOAT), 0xFFC00000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(NOT_GIVEN_DOUBLE), 0xFFF8000000000000ull);
    EXPECT_EQ(std::bit_cast<uint32_t>(SPRITE_NOT_GIVEN_FLOAT), 0x7FC00000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(SPRITE_NOT_GIVEN_DOUBLE), 0x7FF8000000000000ull);
    EXPECT_TRUE(std::isinf(FLOAT_INFINITY) && FLOAT_INFINITY > 0);
    EXPECT_TRUE(std::isinf(FLOAT_NEG_INFINITY) && FLOAT_NEG_INFINITY < 0);
    EXPECT_TRUE(std::isinf(DOUBLE_INFINITY) && DOUBLE_INFINITY > 0);
    EXPECT_TRUE(std::isinf(DOUBLE_NEG_INFINITY) && DOUBLE_NEG_INFINITY < 0);
}

TEST(Constants, NotGivenIsANaNTest) {
    volatile float field = NOT_GIVEN_FLOAT;
    EXPECT_FALSE(field == field);
    EXPECT_TRUE(IsNotGiven(static_cast<float>(field)));
    EXPECT_TRUE(IsNotGiven(SPRITE_NOT_GIVEN_FLOAT));
    EXPECT_TRUE(IsNotGiven(NOT_GIVEN_DOUBLE));
    EXPECT_TRUE(IsNotGiven(SPRITE_NOT_GIVEN_DOUBLE));
    EXPECT_FALSE(IsNotGiven(0.0f));
    EXPECT_FALSE(IsNotGiven(FLOAT_INFINITY));
    EXPECT_FALSE(IsNotGiven(DOUBLE_NEG_INFINITY));
    EXPECT_FALSE(IsNotGiven(1e9f));
}

} // namespace
