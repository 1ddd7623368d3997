// The particle recipes the catalogue builds its looks from: each makes one
// billboard (or a small fixed group, or one shape), gives it its tracks and
// hands it to its group, then forgets it. Also the spark bursts and the
// smoke puff ring that are effect numbers of their own (96, 112, 120, 128,
// 179), and the small helpers every catalogue effect spawns with.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CShapeEffect;
class CLightFlashTimer;

// ---- Helpers -------------------------------------------------------------

// a over the RGB of c.
constexpr D3DCOLOR Spawn_WithAlpha(D3DCOLOR c, uint32_t a) {
    return (c & 0x00FFFFFFu) | (a & 0xFFu) << 24;
}
// Pivot (0, 0), the whole texture.
BillboardDesc Spawn_Desc(const D3DXVECTOR3& position, float halfWidth, float halfHeight, float rotation,
                         D3DCOLOR colour);
// Into its group with the named picture of the effect folder, untextured
// when the picture cannot be loaded; null, with the billboard deleted, when
// no group could be had.
CBillboard* Spawn_Add(const char* texture, CBillboard* billboard);
// The alpha envelope (fade in over a, out after b) on the colour's alpha.
void Spawn_Envelope(CBillboard* billboard, float a, float b, EaseFn easing = Ease_Linear);
// Half size to `to` from the base.
void Spawn_SizeTo(CBillboard* billboard, const D3DXVECTOR2& to, EaseFn easing);
// The shape's picture loaded; the shape deleted (null) when it cannot be.
CShapeEffect* Spawn_ShapeTexture(CShapeEffect* shape, const char* texture);

// The named sounds in order, when the launch was the dispatcher's last.
void Spawn_PlaySounds(bool isLast, std::initializer_list<const char*> names);

// The moment of the i-th emission (from 0) a step passed: the i-th multiple
// of the interval after the step's start.
float Spawn_EmitMoment(double interval, float elapsed, float dt, int32_t i);

// ---- Recipes -------------------------------------------------------------

// Three puffs 120 degrees apart that drift out and rise: effect 179.
bool SpawnSmokePuffRing(int32_t layer, const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                        const D3DXVECTOR3* velocity, float startAge, uint8_t depthTest);
// The same at age 0 without depth test.
bool SpawnSmokePuffRingOnLayer(int32_t layer, const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                               const D3DXVECTOR3* velocity);
// The puffs of the bubble bursts: layer 1, no depth test, the offset added
// to each puff's velocity and the lives divided by `speed` (none for a
// speed of 0 or below).
void SpawnSmokeTriplet(const D3DXVECTOR3& centre, float size, D3DCOLOR colour, const D3DXVECTOR3& offset,
                       float speed);

// How a spark burst shapes its sparks' reach.
enum class SparkBurstShape { Ball, Disc, Fountain, Directed };
// `count` sparks of "ball_03" from the point, shaped; true when the call
// made them all (count 0 makes none and is true).
bool SpawnSparkBurst(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count,
                     SparkBurstShape shape, const D3DXVECTOR3& direction);
// The burst of effect 96 without its light flash.
bool SpawnSparkSpray(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count);

CBillboard* SpawnGroundSwirl(float lifetime, const D3DXVECTOR3& position, float startHalf, float endHalf,
                             D3DCOLOR colour, int32_t layer);
CBillboard* SpawnStretchStreak(const char* texture, float lifetime, const D3DXVECTOR3& position, float size,
                               D3DCOLOR colour, int32_t layer, const D3DXVECTOR3* velocity);
CBillboard* SpawnDirectedSpark(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float lifetime,
                               float height, float width, D3DCOLOR colour, float distance);
CBillboard* SpawnSparkBall(float lifetime, const D3DXVECTOR3& position, float height, float width,
                           D3DCOLOR colour, float rotation, float pivotHeight);
CBillboard* SpawnFallingSparkBall(float lifetime, const D3DXVECTOR3& position, float height, float width,
                                  D3DCOLOR colour, float rotation, float pivotHeight);
CBillboard* SpawnGrowingBillboard(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                  const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer);
CBillboard* SpawnGrowingGroundQuad(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer);
CBillboard* SpawnGrowingBillboardSqrt(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                      const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer);
CBillboard* SpawnGrowingGroundQuadEased(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                        const D3DXVECTOR2& startHalf, const D3DXVECTOR2& endHalf,
                                        D3DCOLOR colour, int32_t layer, EaseFn easing);
// A flat ring that widens, turned toward the camera and drawn without depth
// test; the Plain forms lie in the ground plane (or on the axis) with depth
// test; the Tiled forms repeat the texture vRepeat times down the ring.
CShapeEffect* SpawnShockRing(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                             D3DCOLOR outer, const D3DXVECTOR3* axis);
CShapeEffect* SpawnShockRingPlain(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                                  D3DCOLOR outer, const D3DXVECTOR3* axis);
CShapeEffect* SpawnShockRingTiled(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                                  D3DCOLOR outer, const D3DXVECTOR3* axis, float vRepeat);
CShapeEffect* SpawnShockRingTiledPlain(float lifetime, const D3DXVECTOR3& position, float radius,
                                       D3DCOLOR inner, D3DCOLOR outer, const D3DXVECTOR3* axis,
                                       float vRepeat);
CShapeEffect* SpawnDomeFlash(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                             int32_t layer);
CBillboard* SpawnRisingSmoke(const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                             const D3DXVECTOR3* velocity, uint8_t depthTest);
CBillboard* SpawnRisingSmokeTinted(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, D3DCOLOR tint,
                                   const D3DXVECTOR3* velocity);
// True when every piece was made.
bool SpawnDebrisBurst(const char* texture, const D3DXVECTOR3& position, float radius, float height,
                      float size, D3DCOLOR colour, int32_t layer, int32_t count);
bool SpawnSheetExplosion(float lifetime, const D3DXVECTOR3& position, float half, uint8_t depthTest);
// Without an easing it blinks at one of three rates.
CBillboard* SpawnTwinkle(const char* texture, float lifetime, const D3DXVECTOR3& position, float half,
                         float distance, D3DCOLOR colour, EaseFn easing);
// The same, leaving a still copy of itself every `copyInterval` seconds.
CBillboard* SpawnTrailTwinkle(const char* texture, float lifetime, const D3DXVECTOR3& position, float half,
                              float distance, D3DCOLOR colour, EaseFn easing, float copyInterval);
CBillboard* SpawnWindArc(float lifetime, const D3DXVECTOR3& position, float startHalf, float endHalf,
                         D3DCOLOR colour, float radius, float yaw);
CBillboard* SpawnSpinningBillboard(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   float startHalf, float endHalf, D3DCOLOR colour, int32_t layer);

// ---- Effect numbers --------------------------------------------------------

// 96, 128, 120 and 112: 24 sparks and a light flash; the flash's timer.
CLightFlashTimer* SparkBurst_Launch(int32_t number, const D3DXVECTOR3& position, float scale,
                                    const D3DXVECTOR3& direction);
void SpawnRecipes_Register();
