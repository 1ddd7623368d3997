// Random numbers, directions and points for effects, all drawn from the
// program's one MT19937 generator, and the vectors of angles they build on
// (radians; sine and cosine in single precision).
#pragma once

#include <cstdint>

#include "platform/d3dx9/math.h"

float RandUnit();                  // [0, 1]
float RandTo(float x);             // [0, 1] x x
float RandRange(float a, float b); // a + [0, 1] x (b - a), either order
float RandAngleTo(float x);        // [0, 1) x x
uint32_t RandBelow(uint32_t n);    // 0 when n is 0
// The smaller end plus a draw below the span; a when the ends are equal.
int32_t RandIntRange(int32_t a, int32_t b);
uint32_t RandUIntRange(uint32_t a, uint32_t b);

D3DXVECTOR3 Vec3FromAngles(float yaw, float pitch); // (cos p cos y, sin p, cos p sin y)
D3DXVECTOR3 Vec3FromAngleXZ(float a);               // (cos a, 0, sin a)
D3DXVECTOR3 Vec3FromAngleXY(float a);               // (sin a, cos a, 0)
D3DXVECTOR3 Vec3FromAngleYZ(float a);               // (0, sin a, cos a)

// Two independent angles: not uniform over the sphere.
D3DXVECTOR3 RandDirection();
D3DXVECTOR3 RandInBall(float r);
D3DXVECTOR3 RandInShell(float r1, float r2);
D3DXVECTOR3 RandDirectionXZ();
D3DXVECTOR3 RandInDiscXZ(float r);
D3DXVECTOR3 RandInRingXZ(float r1, float r2);
D3DXVECTOR3 RandDirectionXY();
D3DXVECTOR3 RandInDiscXY(float r);
D3DXVECTOR3 RandInRingXY(float r1, float r2);
D3DXVECTOR3 RandDirectionYZ();
D3DXVECTOR3 RandInDiscYZ(float r);
D3DXVECTOR3 RandInRingYZ(float r1, float r2);

// Easings that flicker: 0 (or half of t) at random half the time, else t.
float FlickerEase(float t);
float HalfFlickerEase(float t);
