/*
 * Converts between heading angles, unit facings, script numbers, grid directions and cell steps.
 * The functions hold no state, and unmatched input yields a marker (-1, 0, NaN or false).
 * GetCellDirection chains the others: cell difference to angle, angle to facing, facing to script
 * number.
 */
#include "battle/core/Direction.h"

#include <cmath>
#include <limits>

#include "engine/core/WrapFloat.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
} // namespace

int32_t Battle_AngleToDir(float angle) {
    if (std::isnan(angle)) return -1;
    const float a = WrapFloat(angle - kPi / 4, 0.0f, kTwoPi);
    // A NaN fails all the comparisons below and would come out as facing 3.
    if (std::isnan(a)) return -1;
    if (a < kPi / 2) return 0;
    if (a < kPi) return 1;
    if (a < kPi * 1.5f) return 2;
    return 3;
}

float Battle_DirAngle(int32_t direction) {
    switch (direction) {
    case 0:
        return kPi / 2;
    case 1:
        return kPi;
    case 2:
        return kPi * 1.5f;
    case 3:
        return 0.0f;
    default:
        return std::numeric_limits<float>::quiet_NaN();
    }
}

int32_t Battle_DirFromScript(int32_t script) {
    return script >= 1 && script <= 5 ? script - 1 : -1;
}

int32_t Battle_DirToScript(int32_t direction) {
    return direction >= 0 && direction <= 4 ? direction + 1 : 0;
}

int32_t Battle_DirReverse(int32_t direction) {
    return direction >= 0 && direction <= 3 ? (direction + 2) & 3 : -1;
}

int32_t Battle_DirToGrid(int32_t direction) {
    return Battle_DirReverse(direction);
}

int32_t Battle_GridToDir(int32_t gridDirection) {
    return Battle_DirReverse(gridDirection);
}

bool Battle_DirStep(int32_t direction, int32_t* dx, int32_t* dz) {
    static const int32_t steps[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    if (direction < 0 || direction > 3) return false;
    *dx = steps[direction][0];
    *dz = steps[direction][1];
    return true;
}

int32_t GetCellDirection(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    if (x1 == x2 && z1 == z2) return 0;
    // Widening to 64 bits keeps the subtraction from overflowing for far-apart cells.
    const float dz = static_cast<float>(static_cast<int64_t>(z2) - z1);
    const float dx = static_cast<float>(static_cast<int64_t>(x2) - x1);
    // The minus turns grid z into world z, which grows the other way. From (0, 0) to (0, 1) the
    // angle is -pi/2, wrapped 5pi/4, so facing 2 and script 3.
    return Battle_DirToScript(Battle_AngleToDir(-std::atan2(dz, dx)));
}
