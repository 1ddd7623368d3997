/*
 * Makes the small building blocks of larger effects: puffs of smoke, sparks, rings, debris,
 * twinkles and flashes. A recipe allocates an object, sets the tracks that move, size, turn or
 * fade it over its life, and gives it its texture as the last step; after that it runs without
 * further calls from here. Variants that differ in a few values share one private function. A
 * recipe for one object returns null when it cannot be made, while a recipe for a burst carries on
 * with the rest. Effect numbers reach some of these through launchers registered at the end.
 */
#include "effect/catalogue/SpawnRecipes.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr UVRect FullUV{0, 0, 1, 1};
const D3DXVECTOR3 Up(0, 1, 0);

float RandAngle() {
    return RandAngleTo(TwoPi);
}

// Used as an easing, this starts and ends at 0: over a life it peaks three times, at 1/6, 1/2 and
// 5/6, so a twinkle goes out by itself.
float BlinkThree(float t) {
    return std::fabs(std::sin(3 * Pi * t));
}
float BlinkFour(float t) {
    return std::fabs(std::sin(4 * Pi * t));
}
float BlinkTwo(float t) {
    return std::fabs(std::sin(TwoPi * t));
}

CBillboardWorld* FlatQuad(const BillboardDesc& desc, float lifetime, int32_t layer) {
    return new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 0, Up, 0);
}

// The alpha byte as a number times a factor, kept in a byte.
uint32_t ScaledAlpha(D3DCOLOR c, float factor) {
    // An alpha of 200 times 1.3 gives 260, which would not fit the byte and is held at 255. A
    // product of 0 or below, or one that is not a number, becomes 0, because converting a negative
    // float to an unsigned integer can be undefined in C++.
    const float a = static_cast<float>(c >> 24) * factor;
    return a >= 255.0f ? 255u : a > 0 ? static_cast<uint32_t>(a) : 0u;
}

} // namespace

// ---- Helpers -------------------------------------------------------------

BillboardDesc Spawn_Desc(const D3DXVECTOR3& position, float halfWidth, float halfHeight, float rotation,
                         D3DCOLOR colour) {
    return BillboardDesc(position, D3DXVECTOR2(halfWidth, halfHeight), rotation, colour, FullUV);
}

// Lets a failed allocation pass through as null. The recipes set every track and flag before this
// call and do not touch the billboard after it.
CBillboard* Spawn_Add(const char* texture, CBillboard* billboard) {
    return billboard ? CBillboardGroup::AddWithTexture(texture, billboard) : nullptr;
}

void Spawn_PlaySounds(bool isLast, std::initializer_list<const char*> names) {
    // With the flag set on just one launch of a group, the sounds play once instead of once per
    // target.
    if (!isLast) return;
    for (const char* name : names)
        Effect_PlaySound(name);
}

void Spawn_Envelope(CBillboard* billboard, float a, float b, EaseFn easing) {
    billboard->alphaTrack.SetFloatPair(a, b, easing, &Track_EnvelopeFloat);
}

void Spawn_SizeTo(CBillboard* billboard, const D3DXVECTOR2& to, EaseFn easing) {
    billboard->sizeTrack.SetVec2(to, easing, &Track_LerpVec2);
}

CShapeEffect* Spawn_ShapeTexture(CShapeEffect* shape, const char* texture) {
    if (!shape) return nullptr;
    // A shape without its texture is deleted here, so the caller must go on with the returned
    // pointer and drop the one it passed in.
    if (!shape->LoadTexture(texture) || !shape->texture) {
        delete shape;
        return nullptr;
    }
    return shape;
}

float Spawn_EmitMoment(double interval, float elapsed, float dt, int32_t i) {
    if (interval == 0) return elapsed;
    // Counts the intervals completed before this step, then picks the i-th one after them. With an
    // interval of 0.1, elapsed 0.35 and dt 0.1, `before` is trunc(2.5) = 2, so i = 0 gives 0.3. i
    // = 1 would give 0.4, past the present, so the caller has to limit i. Multiplying a whole
    // count by the interval keeps rounding errors from adding up.
    const double before = std::trunc((static_cast<double>(elapsed) - dt) / interval);
    return static_cast<float>((before + 1 + i) * interval);
}

// ---- Recipes -------------------------------------------------------------

namespace {

// Three puffs 120 degrees apart from a random start angle; the lives are
// divided by `speed`.
void SmokePuffs(int32_t layer, const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                const D3DXVECTOR3* velocity, float startAge, uint8_t depthTest, float speed) {
    // One shared start angle keeps the puffs evenly spread while the whole ring is turned at
    // random.
    const float base = RandAngle();
    for (int i = 0; i < 3; ++i) {
        const float h = scale * RandRange(0.4f, 0.6f);
        const float r = RandAngle();
        auto* puff = new (std::nothrow)
            CBillboard(Spawn_Desc(position, h, h, r, colour), RandRange(0.8f, 1.2f) / speed, layer);
        if (!puff) continue;
        // 2.0943952 is a third of a turn in radians. Each puff draws its own speed, so the three
        // directions are even but the distances are not.
        D3DXVECTOR3 v =
            Vec3FromAngleXZ(base + static_cast<float>(i) * 2.0943952f) * RandRange(1.5f, 2.5f) * scale;
        if (velocity) v += *velocity;
        puff->positionTrack.SetVec3Pair(v, D3DXVECTOR3(0, scale * RandRange(0.0f, 3.0f), 0), Ease_Linear,
                                        &Track_BallisticVec3);
        Spawn_SizeTo(puff, D3DXVECTOR2(2.4f * h, 2.4f * h), Ease_Linear);
        puff->rotationTrack.SetFloat(r + RandRange(-Pi / 4, Pi / 4), Ease_Linear, &Track_LerpFloat);
        Spawn_Envelope(puff, 0.2f, 0.7f);
        // Only the shown colour loses its alpha, with red, green and blue kept, so the puff does
        // not flash at full strength before its alpha track first runs.
        puff->current.colour &= 0x00FFFFFF;
        // A puff can start part-way: with a life of 0.8 and a start age of 0.6, only 0.2 remains.
        puff->elapsed = startAge;
        puff->depthTest = depthTest;
        Spawn_Add("smoke_00", puff);
    }
}

} // namespace

bool SpawnSmokePuffRing(int32_t layer, const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                        const D3DXVECTOR3* velocity, float startAge, uint8_t depthTest) {
    SmokePuffs(layer, position, scale, colour, velocity, startAge, depthTest, 1.0f);
    return true;
}

void SpawnSmokeTriplet(const D3DXVECTOR3& centre, float size, D3DCOLOR colour, const D3DXVECTOR3& offset,
                       float speed) {
    // A speed of 0 or below would give the puffs no end.
    if (!(speed > 0)) return;
    // `offset` goes in as a velocity and does not move the start point. A speed of 2 halves the
    // lives to 0.4-0.6 and leaves the velocities as they are.
    SmokePuffs(1, centre, size, colour, &offset, 0.0f, 0, speed);
}

bool SpawnSmokePuffRingOnLayer(int32_t layer, const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                               const D3DXVECTOR3* velocity) {
    return SpawnSmokePuffRing(layer, position, scale, colour, velocity, 0.0f, 0);
}

bool SpawnSparkBurst(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count,
                     SparkBurstShape shape, const D3DXVECTOR3& direction) {
    D3DXMATRIX turn;
    D3DXMatrixIdentity(&turn);
    if (shape == SparkBurstShape::Directed) {
        // A zero or broken direction leaves the fountain upright.
        const float length = D3DXVec3Length(&direction);
        if (std::isfinite(length) && length > 1e-6f) {
            D3DXVECTOR3 axis = direction / length;
            D3DXQUATERNION q;
            // The fountain is shaped around Up, so this is the rotation from Up to the wanted
            // direction: (0, 0, 2) has length 2, becomes (0, 0, 1), and the sparks fly along z.
            Math_QuaternionRotationBetween(&q, &Up, &axis);
            D3DXMatrixRotationQuaternion(&turn, &q);
        }
    }
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
        // Half sizes of 0.21 to 0.49 whatever the scale: `scale` widens the burst, not the sparks.
        const float h = RandRange(0.3f, 0.7f) * 0.7f;
        const float life = RandRange(0.3f, 0.5f);
        // Replaces the alpha of `colour`, so only its red, green and blue count.
        const uint32_t alpha = static_cast<uint32_t>(RandIntRange(128, 254));
        auto* spark = new (std::nothrow)
            CBillboard(Spawn_Desc(position, h, h, 0, Spawn_WithAlpha(colour, alpha)), life, 2);
        if (!spark) {
            all = false;
            continue;
        }
        D3DXVECTOR3 d = RandDirection() * RandRange(0.6f, 1.2f) * scale;
        switch (shape) {
        case SparkBurstShape::Ball:
            d *= 1.5f;
            break;
        case SparkBurstShape::Disc:
            d = D3DXVECTOR3(d.x * 3, d.y * 0.3f, d.z * 3);
            break;
        case SparkBurstShape::Fountain:
        case SparkBurstShape::Directed:
            // The absolute value folds the lower half up, so no spark heads downwards: (1, -1, 1)
            // becomes (0.6, 3, 0.6). A directed burst has to be folded first and turned
            // afterwards, or the fold would act on world height instead of on its own axis.
            d = D3DXVECTOR3(d.x * 0.6f, std::fabs(3 * d.y), d.z * 0.6f);
            if (shape == SparkBurstShape::Directed) {
                D3DXVECTOR3 turned;
                D3DXVec3TransformNormal(&turned, &d, &turn);
                d = turned;
            }
            break;
        }
        spark->positionTrack.SetVec3(position + d, Ease_Sqrt, &Track_LerpVec3);
        Spawn_Envelope(spark, 0.2f, 0.8f);
        spark->base.colour &= 0x00FFFFFF;
        spark->current.colour &= 0x00FFFFFF;
        spark->depthTest = 0;
        if (!Spawn_Add("ball_03", spark)) all = false;
    }
    // True only if every spark was made and added; a count of 0 also gives true.
    return all;
}

bool SpawnSparkSpray(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count) {
    // The direction is a filler here: only the Directed shape reads it.
    return SpawnSparkBurst(position, scale, colour, count, SparkBurstShape::Ball, D3DXVECTOR3(0, 1, 0));
}

CBillboard* SpawnGroundSwirl(float lifetime, const D3DXVECTOR3& position, float startHalf, float endHalf,
                             D3DCOLOR colour, int32_t layer) {
    CBillboardWorld* swirl =
        FlatQuad(Spawn_Desc(position, startHalf, startHalf, RandAngle(), colour), lifetime, layer);
    if (!swirl) return nullptr;
    Spawn_SizeTo(swirl, D3DXVECTOR2(endHalf, endHalf), Ease_Sqrt);
    // Half to one radian, with the sign tossed separately so swirls turn both ways. An offset
    // track adds it to the random start angle, so that angle need not be known here.
    const float rate = RandRange(0.5f, 1.0f) * (RandBelow(2) ? 1.0f : -1.0f);
    swirl->rotationTrack.SetFloat(rate, Ease_Linear, &Track_OffsetFloat);
    Spawn_Envelope(swirl, 0.2f, 0.6f);
    swirl->depthTest = 1;
    return Spawn_Add("wind_00", swirl);
}

CBillboard* SpawnStretchStreak(const char* texture, float lifetime, const D3DXVECTOR3& position, float size,
                               D3DCOLOR colour, int32_t layer, const D3DXVECTOR3* velocity) {
    const float w = RandRange(0.3f, 0.45f) * size, h = RandRange(0.8f, 1.2f) * size;
    auto* streak = new (std::nothrow) CBillboard(Spawn_Desc(position, w, h, 0, colour), lifetime, layer);
    if (!streak) return nullptr;
    if (velocity) streak->positionTrack.SetVec3(*velocity, Ease_Sqrt, &Track_OffsetVec3);
    // The width runs to 0 while the height grows two to three times, so the streak is drawn out
    // into a thin line.
    Spawn_SizeTo(streak, D3DXVECTOR2(0, RandRange(2.0f, 3.0f) * h), Ease_Sqrt);
    Spawn_Envelope(streak, 0.2f, 0.6f);
    streak->current.colour &= 0x00FFFFFF;
    return Spawn_Add(texture, streak);
}

CBillboard* SpawnDirectedSpark(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float lifetime,
                               float height, float width, D3DCOLOR colour, float distance) {
    auto* spark = new (std::nothrow) CBillboardWorld(
        Spawn_Desc(position, 0.7f * width, 0.7f * height, 0, colour), lifetime, 2, 0, direction, 1);
    if (!spark) return nullptr;
    Spawn_SizeTo(spark, D3DXVECTOR2(width, height), Ease_Sqrt);
    // `direction` is used as it comes, so `distance` is the true path length only for a unit
    // vector. With a length of 2 and a distance of 3 the spark travels 6.
    spark->positionTrack.SetVec3(position + direction * distance, Ease_Sqrt, &Track_LerpVec3);
    Spawn_Envelope(spark, 0.1f, 0.8f);
    return Spawn_Add("ball_03", spark);
}

namespace {

CBillboard* SparkBallOf(float lifetime, const D3DXVECTOR3& position, float height, float width,
                        D3DCOLOR colour, float rotation, float pivotHeight, bool falling) {
    // Both kinds start at 0.7 of the given size and show the left quarter of the texture. The
    // falling one swaps the v edges, which turns the picture upside down, and starts with the
    // pivot that the other kind ends with.
    BillboardDesc desc(position, D3DXVECTOR2(0.7f * width, 0.7f * height),
                       D3DXVECTOR2(0, falling ? pivotHeight : 0), rotation, colour,
                       falling ? UVRect{0, 1, 0.25f, 0} : UVRect{0, 0, 0.25f, 1});
    auto* ball = new (std::nothrow) CBillboard(desc, lifetime, 2);
    if (!ball) return nullptr;
    if (falling) {
        Spawn_SizeTo(ball, D3DXVECTOR2(0.4f * width, 0.4f * height), Ease_Sqrt);
        ball->pivotTrack.SetVec2(D3DXVECTOR2(0, 0.4f), Ease_Square, &Track_LerpVec2);
        Spawn_Envelope(ball, 0.2f, 0.9f);
    } else {
        Spawn_SizeTo(ball, D3DXVECTOR2(width, height), Ease_Sqrt);
        ball->pivotTrack.SetVec2(D3DXVECTOR2(0, pivotHeight), Ease_Sqrt, &Track_LerpVec2);
        Spawn_Envelope(ball, 0.1f, 0.8f);
    }
    ball->depthTest = 0;
    return Spawn_Add("spark_ball", ball);
}

CBillboard* Growing(CBillboard* b, const char* texture, const D3DXVECTOR2& to, EaseFn easing, uint8_t depth) {
    // Accepts null, so the callers can pass a fresh allocation straight in. Ground quads come with
    // `depth` 1 and camera-facing ones with 0.
    if (!b) return nullptr;
    Spawn_SizeTo(b, to, easing);
    Spawn_Envelope(b, 0.0f, 0.7f);
    b->depthTest = depth;
    return Spawn_Add(texture, b);
}

} // namespace

CBillboard* SpawnSparkBall(float lifetime, const D3DXVECTOR3& position, float height, float width,
                           D3DCOLOR colour, float rotation, float pivotHeight) {
    return SparkBallOf(lifetime, position, height, width, colour, rotation, pivotHeight, false);
}

CBillboard* SpawnFallingSparkBall(float lifetime, const D3DXVECTOR3& position, float height, float width,
                                  D3DCOLOR colour, float rotation, float pivotHeight) {
    return SparkBallOf(lifetime, position, height, width, colour, rotation, pivotHeight, true);
}

CBillboard* SpawnGrowingBillboard(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                  const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer) {
    return Growing(new (std::nothrow) CBillboard(Spawn_Desc(position, 0, 0, 0, colour), lifetime, layer),
                   texture, half, Ease_Root4, 0);
}

CBillboard* SpawnGrowingGroundQuad(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer) {
    return Growing(FlatQuad(Spawn_Desc(position, 0, 0, 0, colour), lifetime, layer), texture, half,
                   Ease_Root4, 1);
}

CBillboard* SpawnGrowingBillboardSqrt(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                      const D3DXVECTOR2& half, D3DCOLOR colour, int32_t layer) {
    return Growing(new (std::nothrow) CBillboard(Spawn_Desc(position, 0, 0, 0, colour), lifetime, layer),
                   texture, half, Ease_Sqrt, 0);
}

CBillboard* SpawnGrowingGroundQuadEased(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                        const D3DXVECTOR2& startHalf, const D3DXVECTOR2& endHalf,
                                        D3DCOLOR colour, int32_t layer, EaseFn easing) {
    // Start and end are both given, so this one can also shrink; the other growing recipes begin
    // at size 0.
    return Growing(FlatQuad(Spawn_Desc(position, startHalf.x, startHalf.y, 0, colour), lifetime, layer),
                   texture, endHalf, easing, 1);
}

namespace {

CShapeEffect* ShockRing(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                        D3DCOLOR outer, const D3DXVECTOR3* axis, float vRepeat, bool facing) {
    auto* ring = new (std::nothrow) CShapeEffect(
        ShapeDesc(position, D3DXVECTOR3(0, 0, 0), 0, inner, UVRect{0, 0, 8, vRepeat}), lifetime, 2);
    if (!ring) return nullptr;
    ring->mesh.BuildTube(32, 1, 0.5f, 1.0f);
    ring->mesh.SetColourGradient(ColorFromARGB(inner), ColorFromARGB(outer), Ease_Linear);
    // The height stays 0 throughout, which presses the tube flat into a ring; for a radius of 4
    // the scale ends at (4, 0, 4).
    ring->scaleTrack.SetVec3(D3DXVECTOR3(radius, 0, radius), Ease_Sqrt, &Track_LerpVec3);
    ring->alphaTrack.SetFloatPair(0.0f, 0.7f, Ease_Linear, &Track_EnvelopeFloat);
    if (axis) ring->SetAxis(axis);
    if (facing) {
        // Turned to the camera, a ring near the ground would cut through it and lose its lower
        // part, so the depth test goes off together with the turn.
        ring->faceCamera = 1;
        ring->depthTest = 0;
    }
    return Spawn_ShapeTexture(ring, "effect06");
}

} // namespace

CShapeEffect* SpawnShockRing(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                             D3DCOLOR outer, const D3DXVECTOR3* axis) {
    return ShockRing(lifetime, position, radius, inner, outer, axis, 1.0f, true);
}

// The plain variants do not turn to the camera and leave the depth test as the shape was built.
CShapeEffect* SpawnShockRingPlain(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                                  D3DCOLOR outer, const D3DXVECTOR3* axis) {
    return ShockRing(lifetime, position, radius, inner, outer, axis, 1.0f, false);
}

CShapeEffect* SpawnShockRingTiled(float lifetime, const D3DXVECTOR3& position, float radius, D3DCOLOR inner,
                                  D3DCOLOR outer, const D3DXVECTOR3* axis, float vRepeat) {
    return ShockRing(lifetime, position, radius, inner, outer, axis, vRepeat, true);
}

CShapeEffect* SpawnShockRingTiledPlain(float lifetime, const D3DXVECTOR3& position, float radius,
                                       D3DCOLOR inner, D3DCOLOR outer, const D3DXVECTOR3* axis,
                                       float vRepeat) {
    return ShockRing(lifetime, position, radius, inner, outer, axis, vRepeat, false);
}

CShapeEffect* SpawnDomeFlash(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                             int32_t layer) {
    auto* dome = new (std::nothrow) CShapeEffect(
        ShapeDesc(position, D3DXVECTOR3(0, 0, 0), 0, colour, UVRect{0, 0, 1, 3}), lifetime, layer);
    if (!dome) return nullptr;
    dome->mesh.BuildSphereBand(16, 16, 0.0f, 1.885f);
    // Has to come before the gradient, which reads colourB back from the shape. With it the dome
    // fades out across its mesh, from the alpha of `colour` to 0.
    dome->SetAlphaB(0);
    dome->mesh.SetColourGradient(ColorFromARGB(dome->base.colourA), ColorFromARGB(dome->base.colourB),
                                 Ease_Linear);
    dome->scaleTrack.SetVec3(D3DXVECTOR3(size, size, size), Ease_Sqrt, &Track_LerpVec3);
    // Both v edges move by 1 and both u edges by 0.1, so the texture slides over the dome without
    // being stretched.
    dome->uvTrack.Set(UVRect{0.1f, 1, 0.1f, 1}, Ease_Linear, &Track_Offset<UVRect>);
    dome->alphaTrack.SetFloatPair(0.0f, 0.6f, Ease_Linear, &Track_EnvelopeFloat);
    return Spawn_ShapeTexture(dome, "effect06");
}

namespace {

CBillboard* RisingSmokePuff(const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                            const D3DXVECTOR3* velocity, int32_t layer) {
    const float h = scale * RandRange(0.4f, 0.6f);
    auto* puff = new (std::nothrow)
        CBillboard(Spawn_Desc(position, h, h, RandAngle(), colour), RandRange(0.8f, 1.2f), layer);
    if (!puff) return nullptr;
    const D3DXVECTOR3 d = RandDirectionXZ() * RandRange(0.0f, 5.0f) * scale;
    D3DXVECTOR3 v = d + D3DXVECTOR3(0, scale, 0);
    // The sideways acceleration is the drift times -1.6 to -1.3, so it brakes the outward motion,
    // while a lift of 5 to 8 times the scale takes over. A drift of 2 with a factor of -1.5 gives
    // -3.
    D3DXVECTOR3 a = d * RandRange(-1.6f, -1.3f) + D3DXVECTOR3(0, RandRange(5.0f, 8.0f) * scale, 0);
    if (velocity) {
        v += *velocity;
        // A given velocity also adds 0.7 of itself as acceleration, so unlike the drift it keeps
        // building up.
        a += *velocity * 0.7f;
    }
    puff->positionTrack.SetVec3Pair(v, a, Ease_Linear, &Track_BallisticVec3);
    Spawn_SizeTo(puff, D3DXVECTOR2(2.4f * h, 2.4f * h), Ease_Linear);
    return puff;
}

} // namespace

CBillboard* SpawnRisingSmoke(const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                             const D3DXVECTOR3* velocity, uint8_t depthTest) {
    CBillboard* puff = RisingSmokePuff(position, scale, colour, velocity, 2);
    if (!puff) return nullptr;
    Spawn_Envelope(puff, 0.2f, 0.6f);
    puff->depthTest = depthTest;
    return Spawn_Add("smoke_00", puff);
}

CBillboard* SpawnRisingSmokeTinted(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, D3DCOLOR tint,
                                   const D3DXVECTOR3* velocity) {
    CBillboard* puff = RisingSmokePuff(position, scale, colour, velocity, 1);
    if (!puff) return nullptr;
    puff->colorTrack.Set(ColorFromARGB(tint), Ease_Linear, &Track_LerpColor);
    Spawn_Envelope(puff, 0.6f, 0.6f);
    return Spawn_Add("smoke_00", puff);
}

bool SpawnDebrisBurst(const char* texture, const D3DXVECTOR3& position, float radius, float height,
                      float size, D3DCOLOR colour, int32_t layer, int32_t count) {
    static constexpr UVRect Quadrants[4] = {
        {0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
        const UVRect uv = Quadrants[RandBelow(4)];
        const D3DXVECTOR3 o = RandInShell(0.2f * radius, radius);
        const float h = RandRange(0.3f, 1.5f) * size;
        const D3DCOLOR c = Spawn_WithAlpha(colour, ScaledAlpha(colour, RandRange(0.7f, 1.3f)));
        auto* piece = new (std::nothrow) CBillboard(
            BillboardDesc(position + o, D3DXVECTOR2(h, h), RandAngle(), c, uv), RandRange(0.8f, 1.2f), layer);
        if (!piece) {
            all = false;
            continue;
        }
        const float k = RandRange(1.0f, 2.0f), j = RandRange(1.0f, 2.0f);
        // Pieces fly away from the centre at one to two times their start offset, and the pull of
        // -2 x height brings them down. With height 3, j = 1.5 and o.y = 0.5, a piece leaves at 5
        // upwards and is pulled by -6.
        piece->positionTrack.SetVec3Pair(D3DXVECTOR3(k * o.x, o.y + j * height, k * o.z),
                                         D3DXVECTOR3(0, -2 * height, 0), Ease_Linear, &Track_BallisticVec3);
        Spawn_Envelope(piece, 0.0f, 0.7f);
        if (!Spawn_Add(texture, piece)) all = false;
    }
    return all;
}

bool SpawnSheetExplosion(float lifetime, const D3DXVECTOR3& position, float half, uint8_t depthTest) {
    bool all = true;
    for (int k = 0; k < 2; ++k) {
        const SpriteSheetDesc sheet(lifetime, 4, 4, Ease_Linear, 16, 0);
        auto* blast = new (std::nothrow)
            CBillboardSheet(sheet, Spawn_Desc(position, half, half, 0, 0xFFFFFFFF), lifetime, k == 0 ? 1 : 2);
        if (!blast) {
            all = false;
            continue;
        }
        if (k == 0)
            Spawn_Envelope(blast, 0.2f, 0.7f);
        else
            Spawn_Envelope(blast, 0.0f, 0.5f);
        blast->depthTest = depthTest;
        if (!Spawn_Add("explo_16", blast)) all = false;
    }
    return all;
}

namespace {

CBillboard* Twinkle(CBillboard* b, const char* texture, const D3DXVECTOR3& position, float distance,
                    D3DCOLOR colour, EaseFn easing) {
    if (!b) return nullptr;
    b->positionTrack.SetVec3(position + RandDirection() * distance, Ease_Sqrt, &Track_LerpVec3);
    // Without an easing from the caller, half the twinkles blink three times, a quarter four times
    // and a quarter twice.
    if (!easing) {
        if (RandBelow(2))
            easing = BlinkThree;
        else if (RandBelow(2))
            easing = BlinkFour;
        else
            easing = BlinkTwo;
    }
    // From 0 to the colour's alpha: the base alpha is the start.
    b->alpha0 = 0;
    // An alpha byte of 200 gives about 0.78. Since the blink easings end at 0, such a twinkle
    // rises to this value several times and ends dark.
    b->alphaTrack.SetFloat(static_cast<float>(colour >> 24) / 255.0f, easing, &Track_LerpFloat);
    b->current.colour &= 0x00FFFFFF;
    return Spawn_Add(texture, b);
}

} // namespace

CBillboard* SpawnTwinkle(const char* texture, float lifetime, const D3DXVECTOR3& position, float half,
                         float distance, D3DCOLOR colour, EaseFn easing) {
    return Twinkle(new (std::nothrow) CBillboard(Spawn_Desc(position, half, half, 0, colour), lifetime, 2),
                   texture, position, distance, colour, easing);
}

CBillboard* SpawnTrailTwinkle(const char* texture, float lifetime, const D3DXVECTOR3& position, float half,
                              float distance, D3DCOLOR colour, EaseFn easing, float copyInterval) {
    auto* b = new (std::nothrow) CBillboardTrail(Spawn_Desc(position, half, half, 0, colour), lifetime, 2);
    if (b) {
        b->depthTest = 0;
        b->spawnInterval = copyInterval;
    }
    return Twinkle(b, texture, position, distance, colour, easing);
}

CBillboard* SpawnWindArc(float lifetime, const D3DXVECTOR3& position, float startHalf, float endHalf,
                         D3DCOLOR colour, float radius, float yaw) {
    const bool flipU = RandBelow(2) != 0, flipV = RandBelow(2) != 0;
    const UVRect uv{flipU ? 1.0f : 0.0f, flipV ? 1.0f : 0.0f, flipU ? 0.0f : 1.0f, flipV ? 0.0f : 1.0f};
    const float turn = RandAngle();
    auto* arc = new (std::nothrow) CBillboardWorld(
        BillboardDesc(position, D3DXVECTOR2(startHalf, startHalf), turn, colour, uv), lifetime, 1, 0, Up, 0);
    if (!arc) return nullptr;
    // The arc circles `position` at `radius`. The angle grows by pi x lifetime, half a turn per
    // unit of time, so the speed does not depend on the life: 0.5 gives a quarter turn. The
    // picture's own rotation below runs twice as fast.
    arc->positionTrack.SetVec3Pair(D3DXVECTOR3(yaw, 0, radius), D3DXVECTOR3(yaw + Pi * lifetime, 0, radius),
                                   Ease_Linear, &Track_LerpSpherical);
    Spawn_SizeTo(arc, D3DXVECTOR2(endHalf, endHalf), Ease_Square);
    arc->rotationTrack.SetFloat(turn + TwoPi * lifetime, Ease_Linear, &Track_LerpFloat);
    Spawn_Envelope(arc, 0.2f, 0.8f);
    arc->current.colour &= 0x00FFFFFF;
    return Spawn_Add("wind_00", arc);
}

CBillboard* SpawnSpinningBillboard(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   float startHalf, float endHalf, D3DCOLOR colour, int32_t layer) {
    const float turn = RandAngle();
    auto* b = new (std::nothrow)
        CBillboard(Spawn_Desc(position, startHalf, startHalf, turn, colour), lifetime, layer);
    if (!b) return nullptr;
    b->rotationTrack.SetFloat(turn + TwoPi * lifetime, Ease_Linear, &Track_LerpFloat);
    // Growth starts fast and shrinking starts slowly, so either way the billboard stays near its
    // larger size for longer.
    Spawn_SizeTo(b, D3DXVECTOR2(endHalf, endHalf), endHalf >= startHalf ? Ease_Sqrt : Ease_Square);
    Spawn_Envelope(b, 0.3f, 0.7f);
    b->depthTest = 0;
    return Spawn_Add(texture, b);
}

// ---- Effect numbers --------------------------------------------------------

CLightFlashTimer* SparkBurst_Launch(int32_t number, const D3DXVECTOR3& position, float scale,
                                    const D3DXVECTOR3& direction) {
    // Ball is the answer for 96 and for numbers not listed, so a new number registered below needs
    // its own line here to get another shape.
    SparkBurstShape shape = SparkBurstShape::Ball;
    if (number == 128) shape = SparkBurstShape::Disc;
    if (number == 120) shape = SparkBurstShape::Fountain;
    if (number == 112) shape = SparkBurstShape::Directed;
    constexpr D3DCOLOR Colour = 0xC8C86432; // alpha 200 over (200, 100, 50)
    SpawnSparkBurst(position, scale, Colour, 24, shape, direction);
    // The flash comes even if some sparks failed, and it is the only object handed back; the
    // sparks run and end by themselves.
    return LightFlash(0.05f, 0.3f, 0.2f, position, ColorFromARGB(Colour), 3 * scale, Ease_Linear);
}

namespace {

CEffect* LaunchSparkBurst(const EffectLaunch& launch) {
    return SparkBurst_Launch(launch.number, launch.point, launch.scale, launch.direction);
}

CEffect* LaunchSmokePuffRing(const EffectLaunch& launch) {
    // `variant` carries the packed colour, and `direction` is used as a velocity, so its length
    // counts.
    SpawnSmokePuffRing(1, launch.point, launch.scale, static_cast<D3DCOLOR>(launch.variant),
                       &launch.direction, 0.0f, 1);
    // Null is not a failure here: the puffs run on their own and there is no controller to return.
    return nullptr;
}

} // namespace

void SpawnRecipes_Register() {
    for (int32_t number : {96, 112, 120, 128})
        Effect_RegisterLauncher(number, LaunchSparkBurst);
    Effect_RegisterLauncher(179, LaunchSmokePuffRing);
}
