/*
 * Builds short-lived billboards and ring shapes whose motion, size and fade are set up at the
 * moment of launch. The recipes share one pattern: a helper creates the object with its picture, a
 * null result stops the setup, and the tracks then receive the end values to move toward.
 * CRayBurstEmitter differs: it is a timed effect whose Update keeps launching rays until its
 * duration has passed, with carry as the state between steps. Many recipes draw random values at
 * launch, so two calls with the same arguments can look different.
 */
#include "effect/catalogue/SecondSpawners.h"

#include <cmath>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/Math3D.h"

namespace {

constexpr float TwoPi = 6.2831855f;
constexpr float QuarterPi = 0.7853982f;
constexpr UVRect FullUV{0, 0, 1, 1};
const D3DXVECTOR3 Up(0, 1, 0);
const D3DXVECTOR2 Centre(0, 0);

BillboardDesc Desc(const D3DXVECTOR3& position, float w, float h, float rotation, D3DCOLOR colour,
                   const UVRect& uv = FullUV, const D3DXVECTOR2& pivot = Centre) {
    return BillboardDesc(position, D3DXVECTOR2(w, h), pivot, rotation, colour, uv);
}

// Made and added with its picture; null (nothing left) when either fails.
CBillboard* Screen(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    return Kit_Screen(texture, desc, lifetime, layer).get();
}

// Three combinations are used here: Flat passes axis mode 0 without facing the camera, Stretched
// passes mode 0 with its direction as the axis and facing on, and the flares given an axis by
// their caller pass mode 1 without facing.
CBillboard* World(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer,
                  uint8_t axisMode, const D3DXVECTOR3& axis, uint8_t faceCamera) {
    auto* billboard = new (std::nothrow) CBillboardWorld(desc, lifetime, layer, axisMode, axis, faceCamera);
    return billboard ? CBillboardGroup::AddWithTexture(texture, billboard) : nullptr;
}
CBillboard* Flat(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    return World(texture, desc, lifetime, layer, 0, Up, 0);
}
// Its long side along the direction, turned about it toward the camera.
CBillboard* Stretched(const char* texture, const BillboardDesc& desc, float lifetime,
                      const D3DXVECTOR3& direction) {
    return World(texture, desc, lifetime, 2, 0, direction, 1);
}

// The unit vector, or up for a zero or broken one.
D3DXVECTOR3 UnitOr(const D3DXVECTOR3& v, const D3DXVECTOR3& fallback) {
    const float length = D3DXVec3Length(&v);
    // The length is tested before the division, so a bolt whose start equals its end does not
    // divide by zero. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    return std::isfinite(length) && length > 1e-6f ? v / length : fallback;
}

// An alpha byte in [128, 255) over the RGB.
D3DCOLOR RandomAlpha(D3DCOLOR rgb) {
    return Spawn_WithAlpha(rgb, RandUIntRange(128, 255));
}

const char* BallTexture() {
    return RandBelow(2) == 0 ? "ball_03" : "ball_05";
}

// The alpha byte times a factor, truncated.
D3DCOLOR AlphaTimes(D3DCOLOR colour, float factor) {
    // An alpha of 101 times 0.4 is 40.4 and becomes 40. The factors used here are below 1, so the
    // product stays within a byte.
    return Spawn_WithAlpha(colour, static_cast<uint32_t>(static_cast<float>(colour >> 24) * factor));
}

// The cross's glow: a "circle_01" swelling from 0.2 to 0.3 of the size.
void FlareGlow(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour) {
    CBillboard* glow = Screen("circle_01", Desc(position, 0.2f * size, 0.2f * size, 0, colour), lifetime, 2);
    if (!glow) return;
    Spawn_SizeTo(glow, D3DXVECTOR2(0.3f * size, 0.3f * size), Ease_Sine);
    Spawn_Envelope(glow, 0.4f, 0.6f);
}

void FlareCross(float lifetime, const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR colour) {
    CBillboard* cross = Screen("cross_01", Desc(position, 0, 0, rotation, colour), lifetime, 2);
    if (!cross) return;
    Spawn_SizeTo(cross, D3DXVECTOR2(size, size), Ease_Sine);
    Spawn_Envelope(cross, 0.4f, 0.6f);
}

CShapeEffect* GroundRing(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                         const D3DXVECTOR3* axis, bool facing) {
    CShapeEffect* ring =
        Catalogue_Tube(ShapeDesc(position, D3DXVECTOR3(0, 0, 0), 0, colour, UVRect{0, 0, 8, 1}), lifetime, 2,
                       32, 1, 0.5f, 1.0f, "effect06");
    if (!ring) return nullptr;
    // The height scale ends at 0, which flattens the tube into a ring: its radii of 0.5 and 1
    // become the inner and outer edge. A size of 6 ends with edges at 3 and 6.
    ring->scaleTrack.SetVec3(D3DXVECTOR3(size, 0, size), Ease_Sqrt, &Track_LerpVec3);
    ring->alphaTrack.SetFloatPair(0.0f, 0.7f, Ease_Linear, &Track_EnvelopeFloat);
    if (axis) ring->SetAxis(axis);
    // A facing ring turns to the camera and skips the depth test, so scene geometry in front does
    // not hide it. The plain ring keeps the shape's own settings for both.
    if (facing) {
        ring->faceCamera = 1;
        ring->depthTest = 0;
    }
    return ring;
}

CBillboard* SparkRay(const D3DXVECTOR3& position, float lifetime, float width, float length, float rotation,
                     const UVRect& uv, const D3DXVECTOR2& pivot, D3DCOLOR colour) {
    CBillboard* ray =
        Screen("spark_ball", Desc(position, width, 4 * length, rotation, colour, uv, pivot), lifetime, 2);
    if (!ray) return nullptr;
    // The target equals the size the ray was made with, so the visible movement comes from the
    // pivot track that both callers add afterwards.
    Spawn_SizeTo(ray, D3DXVECTOR2(width, 4 * length), Ease_Sqrt);
    ray->depthTest = 0;
    return ray;
}

} // namespace

// ---- Recipes ----------------------------------------------------------------

CBillboard* SpawnDirectedStreak(const D3DXVECTOR3& position, float lifetime, float width, float height,
                                float distance, D3DCOLOR colour, const D3DXVECTOR3& direction,
                                EaseFn easing) {
    CBillboard* streak = Stretched("ball_03", Desc(position, width, height, 0, colour), lifetime, direction);
    if (!streak) return nullptr;
    // The direction is used as given, so its length multiplies the distance: (0, 2, 0) with
    // distance 3 ends 6 above the start. Pass a unit vector to travel exactly the distance.
    streak->positionTrack.SetVec3(position + direction * distance, easing, &Track_LerpVec3);
    Spawn_SizeTo(streak, D3DXVECTOR2(width, height), Ease_Sqrt);
    return streak;
}

CBillboard* SpawnSparkRay(const D3DXVECTOR3& position, float lifetime, float width, float length,
                          float rotation, float pivotOffset, D3DCOLOR colour) {
    // The left quarter of the picture, upside down.
    CBillboard* ray = SparkRay(position, lifetime, width, length, rotation, UVRect{0, 1, 0.25f, 0},
                               D3DXVECTOR2(0, pivotOffset), colour);
    if (!ray) return nullptr;
    // pivotOffset is where the pivot starts; its end depends on the length alone, so a length of 2
    // ends at 0.6 whatever the offset was.
    ray->pivotTrack.SetVec2(D3DXVECTOR2(0, 0.3f * length), Ease_Square, &Track_LerpVec2);
    Spawn_Envelope(ray, 0.2f, 0.9f);
    return ray;
}

CBillboard* SpawnSparkRayRising(const D3DXVECTOR3& position, float lifetime, float width, float length,
                                float rotation, float pivotOffset, D3DCOLOR colour) {
    CBillboard* ray =
        SparkRay(position, lifetime, width, length, rotation, UVRect{0, 0, 0.25f, 1}, Centre, colour);
    if (!ray) return nullptr;
    // The reverse of SpawnSparkRay: the pivot starts at the centre and moves out to pivotOffset,
    // which here is the end value.
    ray->pivotTrack.SetVec2(D3DXVECTOR2(0, pivotOffset), Ease_Sqrt, &Track_LerpVec2);
    Spawn_Envelope(ray, 0.1f, 0.8f);
    return ray;
}

CBillboard* SpawnSparkBolt(D3DXVECTOR3 start, D3DXVECTOR3 end, float lifetime, float width, float length,
                           D3DCOLOR colour, EaseFn easing) {
    // The bolt is turned along its path once, at launch. When start and end coincide there is no
    // direction to take, so it points up and stays in place.
    CBillboard* bolt =
        Stretched("spark_ball", Desc(start, width, 4 * length, 0, colour, UVRect{0, 0, 0.25f, 1}), lifetime,
                  UnitOr(end - start, Up));
    if (!bolt) return nullptr;
    bolt->positionTrack.SetVec3(end, easing, &Track_LerpVec3);
    Spawn_Envelope(bolt, 0.2f, 0.8f);
    return bolt;
}

CBillboard* SpawnSparkBurst(float lifetime, const D3DXVECTOR3& position, float distance, float size,
                            D3DCOLOR rgb, uint8_t depthTest) {
    // BallTexture and RandomAlpha both draw random numbers. Picking the texture in its own
    // statement fixes which draws first; as arguments of one call their order would be
    // unspecified.
    const char* texture = BallTexture();
    CBillboard* spark = Screen(texture, Desc(position, size, size, 0, RandomAlpha(rgb)), lifetime, 2);
    if (!spark) return nullptr;
    const D3DXVECTOR3 offset = RandDirection() * RandRange(0.8f, 1.2f) * distance;
    spark->positionTrack.SetVec3(position + offset, Ease_Sqrt, &Track_LerpVec3);
    Spawn_Envelope(spark, 0.4f, 0.65f);
    spark->depthTest = depthTest;
    return spark;
}

CBillboard* SpawnSparkCone(const D3DXVECTOR3& position, float lifetime, float size, float distance,
                           D3DCOLOR rgb, const D3DXVECTOR3& axis) {
    CBillboard* spark = Screen("ball_03", Desc(position, size, size, 0, RandomAlpha(rgb)), lifetime, 2);
    if (!spark) return nullptr;
    D3DXVECTOR3 d = RandDirection() * RandRange(0.7f, 1.2f) * distance;
    // Narrows the spread sideways, triples the height and folds the lower half upward, which
    // leaves a cone around up: (1, -1, 1) becomes (0.6, 3, 0.6). This must come before the turn,
    // while up is still the cone's axis.
    d = D3DXVECTOR3(d.x * 0.6f, std::fabs(3 * d.y), d.z * 0.6f);
    const D3DXVECTOR3 to = UnitOr(axis, Up);
    D3DXQUATERNION q;
    // Turns up onto the wanted axis and carries the offset along. A zero axis has already been
    // replaced by up, so the rotation gets two usable unit vectors.
    Math_QuaternionRotationBetween(&q, &Up, &to);
    D3DXMATRIX turn;
    D3DXMatrixRotationQuaternion(&turn, &q);
    D3DXVECTOR3 offset;
    D3DXVec3TransformNormal(&offset, &d, &turn);
    spark->positionTrack.SetVec3(position + offset, Ease_Sqrt, &Track_LerpVec3);
    Spawn_Envelope(spark, 0.2f, 0.8f);
    spark->depthTest = 0;
    return spark;
}

CBillboard* SpawnBallisticParticle(const char* texture, const D3DXVECTOR3& position, float lifetime,
                                   float size, D3DCOLOR rgb, float spread) {
    CBillboard* particle = Screen(texture, Desc(position, size, size, 0, RandomAlpha(rgb)), lifetime, 2);
    if (!particle) return nullptr;
    D3DXVECTOR3 v = RandInShell(0.6f, 1.2f);
    const float wide = RandRange(2.0f, 3.5f);
    v.x *= wide;
    v.z *= wide;
    v.y += RandRange(9.0f, 12.0f);
    // The pair is a starting velocity and a downward pull, not a goal. Both are multiplied by
    // spread, so the path changes size but keeps its shape and timing. A draw of (1, -1, 0),
    // widened by 3 and lifted by 10, is (3, 9, 0); spread 0.5 makes it (1.5, 4.5, 0) with a pull
    // of -20.
    particle->positionTrack.SetVec3Pair(v * spread, D3DXVECTOR3(0, -40 * spread, 0), Ease_Linear,
                                        &Track_BallisticVec3);
    Spawn_Envelope(particle, 0.0f, 0.7f);
    particle->depthTest = 1;
    return particle;
}

// Grows from nothing to the size, where SpawnFadingFlare shrinks from the size to nothing. Both
// leave layer and easing to the caller and skip the depth test.
CBillboard* SpawnGrowingFlare(const char* texture, const D3DXVECTOR3& position, float lifetime, float size,
                              D3DCOLOR colour, int32_t layer, EaseFn easing) {
    CBillboard* flare = Screen(texture, Desc(position, 0, 0, 0, colour), lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(size, size), easing);
    Spawn_Envelope(flare, 0.0f, 0.7f);
    flare->depthTest = 0;
    return flare;
}

CBillboard* SpawnFadingFlare(const char* texture, const D3DXVECTOR3& position, float lifetime, float size,
                             D3DCOLOR colour, int32_t layer, EaseFn easing) {
    CBillboard* flare = Screen(texture, Desc(position, size, size, 0, colour), lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(0, 0), easing);
    Spawn_Envelope(flare, 0.3f, 1.0f);
    flare->depthTest = 0;
    return flare;
}

CBillboard* SpawnSwellingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                    float startSize, float endSize, float rotation, D3DCOLOR colour,
                                    int32_t layer, const D3DXVECTOR3* axis) {
    const BillboardDesc desc = Desc(position, startSize, startSize, rotation, colour);
    // A null axis is allowed and gives the flat billboard with up as its axis.
    CBillboard* flare =
        axis ? World(texture, desc, lifetime, layer, 1, *axis, 0) : Flat(texture, desc, lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(endSize, endSize), Ease_Square);
    Spawn_Envelope(flare, 0.3f, 0.7f);
    flare->depthTest = 1;
    return flare;
}

CBillboard* SpawnGrowingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                   float size, D3DCOLOR colour, int32_t layer, EaseFn easing) {
    CBillboard* flare = Flat(texture, Desc(position, 0, 0, 0, colour), lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(size, size), easing);
    Spawn_Envelope(flare, 0.0f, 0.7f);
    return flare;
}

// Unlike SpawnFadingFlare it sets no depth test, so the world billboard's own default applies, and
// its easing is fixed to linear.
CBillboard* SpawnFadingFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                  float size, D3DCOLOR colour, int32_t layer) {
    CBillboard* flare = Flat(texture, Desc(position, size, size, 0, colour), lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(0, 0), Ease_Linear);
    Spawn_Envelope(flare, 0.3f, 1.0f);
    return flare;
}

CBillboard* SpawnSpinningFlare(const char* texture, float lifetime, const D3DXVECTOR3& position,
                               float startSize, float endSize, D3DCOLOR colour, int32_t layer) {
    const float start = RandAngleTo(TwoPi);
    CBillboard* flare =
        SpawnSwellingFlare(texture, lifetime, position, startSize, endSize, start, colour, layer);
    // The end angle grows with the lifetime, which keeps the spin at one turn a second: a lifetime
    // of 0.5 turns half a circle, 2 turns two. Size and fade were already set by
    // SpawnSwellingFlare.
    if (flare) flare->rotationTrack.SetFloat(start + TwoPi * lifetime, Ease_Linear, &Track_LerpFloat);
    return flare;
}

CBillboard* SpawnSpinningFlareWorld(const char* texture, float lifetime, const D3DXVECTOR3& position,
                                    float startSize, float endSize, D3DCOLOR colour, int32_t layer,
                                    const D3DXVECTOR3* axis) {
    const float start = RandAngleTo(TwoPi);
    const BillboardDesc desc = Desc(position, startSize, startSize, start, colour);
    CBillboard* flare =
        axis ? World(texture, desc, lifetime, layer, 1, *axis, 0) : Flat(texture, desc, lifetime, layer);
    if (!flare) return nullptr;
    flare->rotationTrack.SetFloat(start + TwoPi * lifetime, Ease_Linear, &Track_LerpFloat);
    // Size and fade are set here and not through SpawnSwellingFlareWorld, because this flare
    // swells fast at first (square root) where that one starts slowly (square).
    Spawn_SizeTo(flare, D3DXVECTOR2(endSize, endSize), Ease_Sqrt);
    Spawn_Envelope(flare, 0.2f, 0.65f);
    return flare;
}

CBillboard* SpawnSwellingFlare(const char* texture, float lifetime, const D3DXVECTOR3& position,
                               float startSize, float endSize, float rotation, D3DCOLOR colour,
                               int32_t layer) {
    CBillboard* flare =
        Screen(texture, Desc(position, startSize, startSize, rotation, colour), lifetime, layer);
    if (!flare) return nullptr;
    Spawn_SizeTo(flare, D3DXVECTOR2(endSize, endSize), Ease_Square);
    Spawn_Envelope(flare, 0.3f, 0.7f);
    return flare;
}

CBillboard* SpawnTwinkleCross(const D3DXVECTOR3& position, float lifetime, float riseSpeed, float radius,
                              D3DCOLOR colour) {
    const float s = RandRange(1.2f, 1.6f);
    const D3DXVECTOR3 start = position + Vec3FromAngleXZ(RandTo(TwoPi)) * RandTo(radius);
    CBillboard* cross = Screen("cross_01", Desc(start, s, s, 0, colour), lifetime, 2);
    if (!cross) return nullptr;
    // Sideways the cross drifts at most half the radius in a random direction of its own,
    // unrelated to where it started. The height is then overwritten, so riseSpeed alone scales the
    // climb.
    D3DXVECTOR3 drift = Vec3FromAngleXZ(RandTo(TwoPi)) * RandTo(radius / 2);
    drift.y = RandRange(0.8f, 1.1f) * riseSpeed;
    // Offset by the squared seconds: the drift speeds up.
    KitBillboard(cross).MoveBy(drift, Ease_Square).Flicker(ByteFraction(RandUIntRange(80, 130)));
    return cross;
}

// Cross and glow are separate billboards, so one can fail and the other still show. Nothing is
// returned, so the caller cannot adjust them later. With an alpha of 200 the glow gets 80.
void SpawnCrossFlare(float lifetime, const D3DXVECTOR3& position, float size, float rotation,
                     D3DCOLOR colour) {
    FlareCross(lifetime, position, size, rotation, colour);
    FlareGlow(lifetime, position, size, AlphaTimes(colour, 0.4f));
}

void SpawnStarFlare(float lifetime, const D3DXVECTOR3& position, float size, float rotation,
                    D3DCOLOR colour) {
    FlareCross(lifetime, position, size, rotation, colour);
    // The second cross is an eighth of a turn from the first, which puts its arms between the
    // first one's.
    FlareCross(lifetime, position, size, rotation + QuarterPi, colour);
    FlareGlow(lifetime, position, size, AlphaTimes(colour, 0.7f));
}

CShapeEffect* SpawnGroundRing(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* axis) {
    return GroundRing(lifetime, position, size, colour, axis, true);
}

CShapeEffect* SpawnGroundRingPlain(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                                   const D3DXVECTOR3* axis) {
    return GroundRing(lifetime, position, size, colour, axis, false);
}

// ---- Four floats --------------------------------------------------------------

UVRect Rect4FromPoint(float x, float y) {
    // Repeating the point in both corners lets a subtraction shift a whole rectangle without
    // resizing it: {0, 0, 1, 1} minus the point (0.25, 0) is {-0.25, 0, 0.75, 1}.
    return {x, y, x, y};
}

void Vec4SubAssign(UVRect* a, const UVRect& b) {
    *a = *a - b;
}

UVRect Vec4Sub(const UVRect& a, const UVRect& b) {
    return a - b;
}

// ---- The ray emitter ------------------------------------------------------------

CRayBurstEmitter::CRayBurstEmitter(float duration, float interval, const D3DXVECTOR3& position,
                                   float rayLength, float rayWidth, D3DCOLOR colour, uint8_t shrink,
                                   float angleMin, float angleMax, uint8_t depthTest)
    : CEffect(6, 0.0f, true), duration(duration), interval(interval), position(position),
      rayLength(rayLength), rayWidth(rayWidth), colour(colour), shrink(shrink), angleMin(angleMin),
      angleMax(angleMax), depthTest(depthTest) {}

bool CRayBurstEmitter::Update(float dt) {
    // carry keeps what one step leaves of an interval for the next, so the number of rays does not
    // depend on how the time is cut into steps.
    const uint32_t rays = EmitCountWithCarry(interval, duration, elapsed, dt, &carry);
    for (uint32_t i = 0; i < rays; ++i) {
        const float lifetime = RandRange(0.5f, 0.3f);
        const float angle = RandRange(angleMin, angleMax);
        // The alpha given in colour is replaced by a random one, so a caller's alpha has no effect
        // on the rays.
        const D3DCOLOR c = Spawn_WithAlpha(colour, RandUIntRange(200, 255));
        const D3DXVECTOR2 pivot(0, RandRange(1.1f, 1.8f));
        const float w = RandRange(0.5f, 1.0f) * rayWidth;
        const float h = RandRange(0.5f, 1.0f) * rayLength;
        const char* texture = BallTexture();
        // w and h are the ray's full size. A shrinking ray starts there and collapses to zero
        // length; a growing one starts with zero length and a random part of the width, and
        // reaches the full size later.
        const BillboardDesc desc = shrink ? Desc(position, w, h, angle, c, FullUV, pivot)
                                          : Desc(position, RandUnit() * w, 0, angle, c, FullUV, pivot);
        CBillboard* ray = Screen(texture, desc, lifetime, 2);
        // A ray that could not be made is skipped and the remaining ones are still tried.
        if (!ray) continue;
        ray->depthTest = depthTest;
        if (shrink) {
            Spawn_SizeTo(ray, D3DXVECTOR2(RandUnit() * w, 0), Ease_Cube);
            Spawn_Envelope(ray, 0.4f, 1.0f);
        } else {
            Spawn_SizeTo(ray, D3DXVECTOR2(w, h), Ease_Sqrt);
            Spawn_Envelope(ray, 0.0f, 0.6f);
        }
    }
    // Tested after the loop, so the step that passes the end still launches its rays.
    return elapsed < duration;
}

CRayBurstEmitter* RayBurstEmitter_Launch(float duration, float interval, const D3DXVECTOR3& position,
                                         float rayLength, float rayWidth, D3DCOLOR colour, uint8_t shrink,
                                         float angleMin, float angleMax, uint8_t depthTest) {
    // A duration of 0 makes the first Update return false, since elapsed is then not below it.
    return Controller_Launch<CRayBurstEmitter>(duration, interval, position, rayLength, rayWidth, colour,
                                               shrink, angleMin, angleMax, depthTest);
}
