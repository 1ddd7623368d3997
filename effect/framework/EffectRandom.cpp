/*
 * Shapes raw draws of the shared generator into ranged numbers, unit vectors and points. The point
 * helpers draw a direction first, then scale it by a random length. Because the generator is
 * shared, adding, dropping or reordering a draw changes the values that later callers get.
 */
#include "effect/framework/EffectRandom.h"

#include <cmath>

#include "engine/core/Random.h"

namespace {

constexpr float TwoPi = 6.2831855f;

} // namespace

float RandUnit() {
    return static_cast<float>(MT_GenReal1());
}

float RandTo(float x) {
    return RandUnit() * x;
}

float RandRange(float a, float b) {
    return a + RandUnit() * (b - a);
}

float RandAngleTo(float x) {
    return static_cast<float>(MT_GenReal2()) * x;
}

uint32_t RandBelow(uint32_t n) {
    // For n 0 the generator is not advanced, and the modulo by zero is avoided.
    return n == 0 ? 0 : MT_GenInt32() % n;
}

int32_t RandIntRange(int32_t a, int32_t b) {
    // Equal ends use up no draw and would make the span below zero, which the modulo cannot take.
    if (a == b) return a;
    const int64_t low = a < b ? a : b;
    // Taken in 64 bits because the distance between two int32 values can exceed INT32_MAX. The
    // larger end is excluded: (3, 7) and (7, 3) both give 3..6.
    const int64_t span = a < b ? int64_t{b} - a : int64_t{a} - b;
    return static_cast<int32_t>(low + static_cast<int64_t>(MT_GenInt31()) % span);
}

uint32_t RandUIntRange(uint32_t a, uint32_t b) {
    if (a == b) return a;
    const uint32_t low = a < b ? a : b;
    const uint32_t span = a < b ? b - a : a - b;
    return low + MT_GenInt32() % span;
}

D3DXVECTOR3 Vec3FromAngles(float yaw, float pitch) {
    const float cp = std::cos(pitch);
    return {cp * std::cos(yaw), std::sin(pitch), cp * std::sin(yaw)};
}

D3DXVECTOR3 Vec3FromAngleXZ(float a) {
    return {std::cos(a), 0, std::sin(a)};
}

D3DXVECTOR3 Vec3FromAngleXY(float a) {
    return {std::sin(a), std::cos(a), 0};
}

D3DXVECTOR3 Vec3FromAngleYZ(float a) {
    return {0, std::sin(a), std::cos(a)};
}

D3DXVECTOR3 RandDirection() {
    // Separate statements fix yaw as the first draw; as two arguments of one call their order
    // would be unspecified.
    const float yaw = RandAngleTo(TwoPi);
    const float pitch = RandAngleTo(TwoPi);
    return Vec3FromAngles(yaw, pitch);
}

D3DXVECTOR3 RandDirectionXZ() {
    return Vec3FromAngleXZ(RandAngleTo(TwoPi));
}
D3DXVECTOR3 RandDirectionXY() {
    return Vec3FromAngleXY(RandAngleTo(TwoPi));
}
D3DXVECTOR3 RandDirectionYZ() {
    return Vec3FromAngleYZ(RandAngleTo(TwoPi));
}

namespace {

// The direction is drawn before the length: the argument is evaluated first.
D3DXVECTOR3 WithinRadius(const D3DXVECTOR3& direction, float r) {
    return direction * RandTo(r);
}
D3DXVECTOR3 WithinBand(const D3DXVECTOR3& direction, float r1, float r2) {
    // The ends go in swapped, so a draw of 0 gives r2 and 1 gives r1: for r1 2, r2 5 and a draw of
    // 0.25 the length is 4.25.
    return direction * RandRange(r2, r1);
}

} // namespace

D3DXVECTOR3 RandInBall(float r) {
    return WithinRadius(RandDirection(), r);
}
D3DXVECTOR3 RandInShell(float r1, float r2) {
    return WithinBand(RandDirection(), r1, r2);
}
D3DXVECTOR3 RandInDiscXZ(float r) {
    return WithinRadius(RandDirectionXZ(), r);
}
D3DXVECTOR3 RandInRingXZ(float r1, float r2) {
    return WithinBand(RandDirectionXZ(), r1, r2);
}
D3DXVECTOR3 RandInDiscXY(float r) {
    return WithinRadius(RandDirectionXY(), r);
}
D3DXVECTOR3 RandInRingXY(float r1, float r2) {
    return WithinBand(RandDirectionXY(), r1, r2);
}
D3DXVECTOR3 RandInDiscYZ(float r) {
    return WithinRadius(RandDirectionYZ(), r);
}
D3DXVECTOR3 RandInRingYZ(float r1, float r2) {
    return WithinBand(RandDirectionYZ(), r1, r2);
}

float FlickerEase(float t) {
    // Each call draws anew, so the same t can give different results within one frame.
    return RandBelow(2) == 1 ? 0.0f : t;
}

float HalfFlickerEase(float t) {
    return RandBelow(2) == 1 ? 0.5f * t : t;
}
