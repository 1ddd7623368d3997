#include <gtest/gtest.h>

#include <cmath>

#include "battle/core/Direction.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TEST(Direction, AnglesAndFacingsMapBothWays) {
    // Each facing's own angle, and angles up to just short of the next diagonal.
    for (int32_t d = 0; d < 4; ++d) {
        const float a = Battle_DirAngle(d);
        EXPECT_EQ(Battle_AngleToDir(a), d);
        EXPECT_EQ(Battle_AngleToDir(a + 0.78f), d);
        EXPECT_EQ(Battle_AngleToDir(a - 0.78f), d);
        EXPECT_EQ(Battle_AngleToDir(a + 2 * kPi), d); // angles wrap
        EXPECT_EQ(Battle_AngleToDir(a - 4 * kPi), d);
    }
    EXPECT_FLOAT_EQ(Battle_DirAngle(0), kPi / 2);
    EXPECT_FLOAT_EQ(Battle_DirAngle(3), 0);
    EXPECT_TRUE(std::isnan(Battle_DirAngle(4)));
    EXPECT_TRUE(std::isnan(Battle_DirAngle(-1)));
    EXPECT_EQ(Battle_AngleToDir(NAN), -1);
    EXPECT_EQ(Battle_AngleToDir(INFINITY), -1);
    // The diagonal itself starts the next facing.
    EXPECT_EQ(Battle_AngleToDir(kPi / 4 + 1e-6f), 0);
    EXPECT_EQ(Battle_AngleToDir(kPi / 4 - 1e-6f), 3);
}

TEST(Direction, ScriptNumbersAndReversal) {
    const int32_t fromScript[][2] = {{0, -1}, {1, 0}, {4, 3}, {5, 4}, {6, -1}, {-3, -1}};
    for (const auto& c : fromScript)
        EXPECT_EQ(Battle_DirFromScript(c[0]), c[1]) << c[0];
    const int32_t toScript[][2] = {{-1, 0}, {0, 1}, {3, 4}, {4, 5}, {5, 0}};
    for (const auto& c : toScript)
        EXPECT_EQ(Battle_DirToScript(c[0]), c[1]) << c[0];
    EXPECT_EQ(Battle_DirReverse(0), 2);
    EXPECT_EQ(Battle_DirReverse(3), 1);
    EXPECT_EQ(Battle_DirReverse(4), -1);
    EXPECT_EQ(Battle_DirToGrid(2), 0);
    EXPECT_EQ(Battle_GridToDir(1), 3);
}

TEST(Direction, StepsAndCellDirectionsAgree) {
    // A facing's step leads to the cell whose direction is that facing.
    for (int32_t d = 0; d < 4; ++d) {
        int32_t dx = 9, dz = 9;
        ASSERT_TRUE(Battle_DirStep(d, &dx, &dz));
        EXPECT_EQ(GetCellDirection(5, 5, 5 + dx, 5 + dz), Battle_DirToScript(d)) << d;
        EXPECT_EQ(GetCellDirection(5, 5, 5 + 3 * dx, 5 + 3 * dz), Battle_DirToScript(d)) << d;
    }
    int32_t dx = 9, dz = 9;
    EXPECT_FALSE(Battle_DirStep(4, &dx, &dz));
    EXPECT_EQ(dx, 9);
    EXPECT_EQ(GetCellDirection(2, 2, 2, 2), 0);
    // Grid +z (facing 2) and the far side of a diagonal.
    EXPECT_EQ(GetCellDirection(0, 0, 0, 1), 3);
    EXPECT_EQ(GetCellDirection(0, 0, 3, 2), 4);
    EXPECT_EQ(GetCellDirection(INT32_MIN, 0, INT32_MAX, 0), 4);
}

} // namespace
