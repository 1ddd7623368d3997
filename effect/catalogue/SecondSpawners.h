// The particle recipes of the second catalogue family: free functions that
// each make one billboard (two or three for the flares, a shape for the
// ground rings) with a fixed set of tracks, add it to the group of its layer
// with its picture, and forget it. A recipe whose billboard cannot be made
// or added returns null and sets nothing on it. Also the ray emitter several
// of the family's effects start, and three four-float helpers.
//
// Screen billboards face the camera; world billboards lie flat, face an
// axis, or stretch along a direction while turning toward the camera. Every
// billboard is on layer 2 unless a layer is given; alpha envelopes multiply
// the colour's alpha; the random alpha bytes are drawn below 255.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CShapeEffect;

// ---- Recipes ----------------------------------------------------------------

CBillboard* SpawnDirectedStreak(const D3DXVECTOR3& position, float lifetime, float width, float height,
                                float distance, D3DCOLOR colour, const D3DXVECTOR3& direction, EaseFn easing);
CBillboard* SpawnSparkRay(const D3DXVECTOR3& position, float lifetime, float width, float length,
                          float rotation, float pivotOffset, D3DCOLOR colour);
CBillboard* SpawnSparkBolt(D3DXVECTOR3 start, D3DXVECTOR3 end, float lifetime, float width, float length,
                           D3DCOLOR colour, EaseFn easing);
CBillboard* SpawnSparkBurst(float lifetime, const D3DXVECTOR3& position, float distance, float size,
                            D3DCOLOR rgb, uint8_t depthTest);
CBillboard* SpawnSparkCone(const D3DXVECTOR3& position, float lifetime, float size, float distance,
                           D3DCOLOR rgb, const D3DXVECTOR3& axis);
CBillboard* SpawnBallisticParticle(const char* texture, const D3DXVECTOR3& position, float lifetime,
                                   float size, D3DCOLOR rgb, float spread);
CBillboard* SpawnGrowingFlare(const char* texture, const D3DXVECTOR3& position, float lifetime, float size,
                              D3DCOLOR colour, int32_t layer, EaseFn easing);
// Flat when `axis` is null.
CBillboard* SpawnSwellingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                    float startSize, float endSize, float rotation, D3DCOLOR colour,
                                    int32_t layer, const D3DXVECTOR3* axis);
CBillboard* SpawnTwinkleCross(const D3DXVECTOR3& position, float lifetime, float riseSpeed, float radius,
                              D3DCOLOR colour);
// A cross that swells and shrinks back, with a faint glow behind it.
void SpawnCrossFlare(float lifetime, const D3DXVECTOR3& position, float size, float rotation,
                     D3DCOLOR colour);
// Two crosses an eighth of a turn apart, with a brighter glow.
void SpawnStarFlare(float lifetime, const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR colour);

// The rest of the set, which the family's effects do not call today.
CBillboard* SpawnSparkRayRising(const D3DXVECTOR3& position, float lifetime, float width, float length,
                                float rotation, float pivotOffset, D3DCOLOR colour);
CBillboard* SpawnFadingFlare(const char* texture, const D3DXVECTOR3& position, float lifetime, float size,
                             D3DCOLOR colour, int32_t layer, EaseFn easing);
// A "effect06" ring that widens to `size`, turned to the camera without
// depth test; the Plain form lies in its plane (or on the axis) with it.
CShapeEffect* SpawnGroundRing(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* axis);
CShapeEffect* SpawnGroundRingPlain(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                                   const D3DXVECTOR3* axis);
CBillboard* SpawnGrowingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   float size, D3DCOLOR colour, int32_t layer, EaseFn easing);
CBillboard* SpawnFadingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                  float size, D3DCOLOR colour, int32_t layer);
CBillboard* SpawnSpinningFlare(const char* texture, float lifetime, const D3DXVECTOR3& position,
                               float startSize, float endSize, D3DCOLOR colour, int32_t layer);
CBillboard* SpawnSpinningFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                    float startSize, float endSize, D3DCOLOR colour, int32_t layer,
                                    const D3DXVECTOR3* axis);
CBillboard* SpawnSwellingFlare(const char* texture, float lifetime, const D3DXVECTOR3& position,
                               float startSize, float endSize, float rotation, D3DCOLOR colour,
                               int32_t layer);

// ---- Four floats --------------------------------------------------------------

// (x, y, x, y): an empty rectangle at a point.
UVRect Rect4FromPoint(float x, float y);
void Vec4SubAssign(UVRect* a, const UVRect& b);
UVRect Vec4Sub(const UVRect& a, const UVRect& b);

// ---- The ray emitter ------------------------------------------------------------

// Rays from one point, one every `interval` seconds of its own clock until
// `duration`: each a short-lived "ball_03"/"ball_05" quad turned to a random
// angle in [angleMin, angleMax], lying on one side of the point, shrinking
// inward or growing outward.
class CRayBurstEmitter : public CEffect {
  public:
    CRayBurstEmitter(float duration, float interval, const D3DXVECTOR3& position, float rayLength,
                     float rayWidth, D3DCOLOR colour, uint8_t shrink, float angleMin, float angleMax,
                     uint8_t depthTest);

    bool Update(float dt) override;

    float duration;
    float interval;
    D3DXVECTOR3 position;
    float rayLength;
    float rayWidth;
    D3DCOLOR colour; // only its RGB
    uint8_t shrink;
    float angleMin, angleMax;
    uint8_t depthTest;
    float carry = 0;
};

CRayBurstEmitter* RayBurstEmitter_Launch(float duration, float interval, const D3DXVECTOR3& position,
                                         float rayLength, float rayWidth, D3DCOLOR colour, uint8_t shrink,
                                         float angleMin, float angleMax, uint8_t depthTest);
