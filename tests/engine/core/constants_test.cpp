/*
 * Pins down the values of the shared constants: the bit patterns of the NaN markers, the signs of
 * the infinities, and the zero, one, up and identity values. IsNotGiven is tested against the
 * markers and against ordinary and infinite numbers, which it must refuse. The vector and matrix
 * constants are also passed to D3DX functions.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/core/Constants.h"
#include "engine/core/VectorConstants.h"

namespace {

// The markers are NaNs, so EXPECT_EQ on the floats themselves would fail; their bits are compared
// instead. Within each width the two markers differ just in the sign bit.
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
    // The volatile reads keep the compiler from settling the self-comparison from the constant.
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

// Known at compile time, so other modules' static objects can use them
// whatever the order of construction.
static_assert(VEC3_UP.x == 0.0f && VEC3_UP.y == 1.0f && VEC3_UP.z == 0.0f);
static_assert(MATRIX_IDENTITY._11 == 1.0f && MATRIX_IDENTITY._44 == 1.0f && MATRIX_IDENTITY._41 == 0.0f);

TEST(Constants, VectorsAndIdentity) {
    EXPECT_EQ(VEC2_ZERO, D3DXVECTOR2(0, 0));
    EXPECT_EQ(VEC2_ONE, D3DXVECTOR2(1, 1));
    EXPECT_EQ(VEC3_ZERO, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(VEC3_ONE, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(VEC3_UP, D3DXVECTOR3(0, 1, 0));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&MATRIX_IDENTITY));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(MATRIX_IDENTITY, identity);
    // Usable where the math functions take their operands.
    D3DXMATRIX turned, product;
    D3DXMatrixRotationY(&turned, 0.5f);
    D3DXMatrixMultiply(&product, &turned, &MATRIX_IDENTITY);
    // Exact equality holds because multiplying by 1 and adding zeros causes no rounding.
    EXPECT_EQ(product, turned);
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &VEC3_UP, &VEC3_ONE);
    // (0,1,0) x (1,1,1) = (1*1 - 0*1, 0*1 - 0*1, 0*1 - 1*1).
    EXPECT_EQ(cross, D3DXVECTOR3(1, 0, -1));
}

} // namespace
