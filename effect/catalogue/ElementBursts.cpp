/*
 * Plays one-off bursts of fire, ice, wind, light, smoke and thunder at a target. Most constructors
 * make the opening flash, sounds and camera shake, and Update then spawns particles until a time
 * or a count is reached and returns false. The number due comes from the interval, the elapsed
 * time and the step alone, so no remainder is stored; `elapsed` already includes the current step,
 * and elapsed - dt is where the step began. What is spawned lives on its own life time, so a burst
 * may end while its particles are still in flight. The launchers at the bottom fix the sizes for
 * each effect number.
 */
#include "effect/catalogue/ElementBursts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmallEffects.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/Lightning.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/Math3D.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr D3DCOLOR White = 0xFFFFFFFF;
constexpr D3DCOLOR Purple = 0xFF643296;

D3DXVECTOR2 Square(float half) {
    return D3DXVECTOR2(half, half);
}

// A ray shooting up and out from `at` leaning along the flat direction d:
// its height `heightScale` times its reach c, its distance lo-hi times c.
void RisingRay(const D3DXVECTOR3& at, const D3DXVECTOR3& d, float heightScale, D3DCOLOR rgb, float lo,
               float hi) {
    // For a unit d the added height of 5 to 10 leaves a lean of only about 6 to 11 degrees from
    // upright.
    D3DXVECTOR3 direction = d + D3DXVECTOR3(0, RandRange(5, 10), 0);
    D3DXVec3Normalize(&direction, &direction);
    const float life = RandRange(0.4f, 0.5f);
    const float c = RandRange(1.6f, 2.6f) * 1.6f;
    const float u = RandUnit();
    // Squaring u favours short rays: the factor runs from 0.45 to 0.75 but averages 0.55. Height,
    // width and distance all follow from c, so a taller ray also flies further.
    const float height = (0.45f + 0.3f * u * u) * c * heightScale;
    const float width = RandRange(0.01f, 0.1f) * height;
    const D3DCOLOR colour = Spawn_WithAlpha(rgb, static_cast<uint32_t>(RandIntRange(160, 240)));
    // With c between 2.56 and 4.16, the fire burst's 3 to 6 gives distances of about 7.7 to 25
    // units.
    SpawnDirectedSpark(at, direction, life, height, width, colour, RandRange(lo, hi) * c);
}

// The turn of the flat XZ plane onto the plane that faces the camera.
D3DXMATRIX FacingCamera() {
    const D3DXVECTOR3 up(0, 1, 0);
    // The view direction points away from the camera, so its opposite is the normal that the flat
    // plane's +Y has to be turned to.
    const D3DXVECTOR3 back = -EffectView().Direction();
    D3DXMATRIX turn;
    D3DXMatrixIdentity(&turn);
    // With a view direction of no length there is no rotation to find; the matrix stays the
    // identity and the shapes lie flat on XZ.
    if (D3DXVec3Length(&back) > 1e-6f) {
        D3DXQUATERNION q;
        Math_QuaternionRotationBetween(&q, &up, &back);
        D3DXMatrixRotationQuaternion(&turn, &q);
    }
    return turn;
}

} // namespace

// ---- Spiral charge -----------------------------------------------------------------

CSpiralCharge::CSpiralCharge(const D3DXVECTOR3& centre_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), isLast(isLast_ ? 1 : 0) {
    for (const char* name : {"thunder_00", "ball_02", "circle_02", "circle_11", "circle_17"})
        resources.AddTexture(name, EFFECT_DIVISOR_FIELD);
    Spawn_PlaySounds(isLast != 0, {"ef109", "ef933"});
}

bool CSpiralCharge::Update(float dt) {
    constexpr float Interval = 0.03f;
    const int32_t n = EmitCountThisFrame2(Interval, elapsed, dt);
    // Leaving here avoids building the camera turn in steps that emit nothing.
    if (n == 0) return true;
    const D3DXMATRIX turn = FacingCamera(); // the spiral faces the camera
    for (int32_t i = 0; i < n; ++i) {
        // The moment of this emission, not of the frame, scaled so that x reaches 1 at 0.8 s. Two
        // emissions in one long step therefore get different places on the spiral.
        const float x = (elapsed - dt + Interval * static_cast<float>(i)) * 1.25f;
        // The finale. Returning from inside the loop drops any emissions left in this step, so it
        // plays once, and it also keeps x below 1 for the square root further down.
        if (x >= 1) {
            SpawnGrowingBillboard("circle_02", 1.5f, centre, Square(14), White, 3);
            SpawnGrowingBillboard("circle_11", 1.5f, centre, Square(14), Purple, 2);
            SpawnGrowingBillboard("circle_17", 1.5f, centre, Square(19.04f), Purple, 2);
            LightningEmitter_Launch(1.5f, centre, 15, 1.0f, true);
            LightFlash(0.3f, 0.9f, 0.4f, centre, LightFlash_Colour(0xFF6464C8), 40, HalfFlickerEase);
            ShakeBattleCamera(1.7, 0.7f);
            Spawn_PlaySounds(isLast != 0, {"ef153", "ef931", "ef933"});
            return false;
        }
        // Two arms half a turn apart make one full turn while they close in. The radius is 8 at x
        // = 0, 4 at x = 0.75 and nears 0 at the finale, so the last part closes fastest.
        for (int k = 0; k < 2; ++k) {
            const float angle = 2 * Pi * x + static_cast<float>(k) * Pi;
            const D3DXVECTOR3 flat = Vec3FromAngleXZ(angle) * (std::sqrt(1 - x) * 8);
            D3DXVECTOR3 offset;
            // The offset is turned as a direction, before the centre is added, so the spiral
            // rotates about the target and not about the world's origin.
            D3DXVec3TransformNormal(&offset, &flat, &turn);
            SpawnGrowingBillboard("circle_02", 0.8f, centre + offset, Square(3), White, 3);
            SpawnGrowingBillboard("circle_17", 0.8f, centre + offset, Square(4.08f), Purple, 2);
            ++count;
        }
    }
    return true;
}

// ---- Wind spin ---------------------------------------------------------------------

CWindSpin::CWindSpin(const D3DXVECTOR3& centre_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), isLast(isLast_ ? 1 : 0) {}

bool CWindSpin::Update(float dt) {
    constexpr int32_t MaxWinds = 24;
    const int32_t n = EmitCountThisFrame2(0.015f, elapsed, dt);
    // Three limits apply together: the number due in this step, the cap of 24 over the whole
    // effect, and a step that began before windTime. At 0.015 s apart the cap is reached after
    // about 0.36 s.
    for (int32_t i = 0; i < n && winds < MaxWinds && elapsed - dt < windTime; ++i, ++winds)
        SpawnSpinningBillboard("wind_03", windTime, centre, RandRange(0.8f, 1.2f) * size, 0, 0xC86464C8, 2);
    if (CrossedThisFrame(windTime, elapsed, dt)) {
        LightFlash(0.5f, 0.1f, 0.3f, centre, LightFlash_Colour(0xFF6464C8), 24);
        ShakeBattleCamera(1.1, 0.5f);
    }
    // The rings at the multiples of 0.2 s after the wind.
    const float from = std::max(elapsed - dt, windTime);
    if (elapsed > windTime) {
        // Only the part of the step after windTime is counted. If windTime were 0.5 and a step ran
        // from 0.49 to 0.52, the count would cover 0.02 s and not 0.03.
        const int32_t ringsDue = EmitCountThisFrame2(0.2f, elapsed, elapsed - from);
        for (int32_t r = 0; r < ringsDue && rings < 2; ++r) {
            SpawnShockRing(0.6f, centre, 16, 0x7864C832, 0x966464C8, nullptr);
            SpawnGrowingBillboard("circle_11", 0.7f, centre, Square(9.6f), 0x966464C8, 2);
            Spawn_PlaySounds(isLast != 0, {"ef810", "ef061"});
            // The effect ends by count, on its second ring, and not at a set time.
            if (++rings == 2) return false;
        }
    }
    return true;
}

// ---- Smoke stream ------------------------------------------------------------------

CSmokeStream::CSmokeStream(const D3DXVECTOR3& source_, const D3DXVECTOR3& target_, float scale_,
                           float duration_, bool isLast_)
    : CEffect(6, 0.0f, true), source(source_), target(target_), scale(scale_),
      duration(std::max(duration_, 0.5f)), isLast(isLast_ ? 1 : 0) {
    // The duration was raised to at least 0.5 s above. Update relies on that: the flash comes at
    // 0.4 s, before the stream ends, and its length of duration - 0.25 stays positive.
    const D3DXVECTOR3 span = target - source;
    // At twice the span per second a puff would cover the distance in half a second. The drop of
    // 0.3 times the distance then aims it below the straight line: a span of 10 along x gives (20,
    // -3, 0).
    velocity = span * 2;
    velocity.y -= 0.3f * D3DXVec3Length(&span);
    resources.AddTexture("smoke_00", EFFECT_DIVISOR_FIELD);
    ShakeBattleCamera(duration + 1.5, 0.5f);
    Spawn_PlaySounds(isLast != 0, {"ef064", "ef077"});
}

bool CSmokeStream::Update(float dt) {
    if (elapsed - dt < duration) {
        // Both the time and the step are cut off at the end of the stream. With a duration of 2 s,
        // a step from 1.97 to 2.02 counts only 0.03 s, so a long last frame emits no extra smoke.
        const int32_t n = EmitCountThisFrame2(0.01f, std::min(elapsed, duration),
                                              std::min(elapsed, duration) - (elapsed - dt));
        for (int32_t i = 0; i < n; ++i)
            SpawnRisingSmoke(source, scale, 0x80C85032, &velocity, 1);
    }
    if (CrossedThisFrame(0.4f, elapsed, dt))
        LightFlash(0.35f, duration - 0.25f, 0.5f, target, LightFlash_Colour(0xFFC85032), 5 * scale);
    return elapsed < duration;
}

// ---- Fire burst --------------------------------------------------------------------

void FireBurst_Sparks(const D3DXVECTOR3& centre, float size) {
    for (int i = 0; i < 24; ++i) {
        const D3DXVECTOR3 at = centre + RandInDiscXZ(0.5f * size);
        const float half = RandRange(0.15f, 0.5f) * size;
        const D3DCOLOR colour = Spawn_WithAlpha(0xC86432, static_cast<uint32_t>(RandIntRange(140, 256)));
        auto* spark =
            new (std::nothrow) CBillboard(Spawn_Desc(at, half, half, 0, colour), RandRange(0.6f, 1.0f), 2);
        // A spark that could not be made is skipped and the others still fly.
        if (!spark) continue;
        D3DXVECTOR3 v = RandInShell(0.4f, 1.8f);
        const float out = RandRange(4, 8);
        // The same factor on x and z widens the fan without changing a spark's heading.
        v.x *= out;
        v.z *= out;
        // The shell reaches at most 1.8 downwards and the lift is at least 5, so every spark
        // starts upwards, at 3.2 or more before size is applied.
        v.y += RandRange(5, 10);
        // The pair holds the starting velocity and the downward pull. Only the velocity grows with
        // size, so a larger burst also throws its sparks higher in proportion.
        spark->positionTrack.SetVec3Pair(v * size, D3DXVECTOR3(0, -30, 0), Ease_Linear, &Track_BallisticVec3);
        Spawn_Envelope(spark, 0.0f, 0.7f);
        Spawn_Add("ball_02", spark);
    }
}

CFireBurst::CFireBurst(const D3DXVECTOR3& centre_, float size_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), size(size_), isLast(isLast_ ? 1 : 0) {
    SpawnShockRingPlain(0.9f, centre, 13 * size, 0xA06464C8, 0xC8C85032, nullptr);
    // All measures of the fire ring derive from puff, so they keep their proportions. At the
    // launcher's size of 3, puff is 4.2 and the others are 3.36 and 9.24.
    const float puff = 1.4f * size;
    FireRing_Launch(1.0f, centre + D3DXVECTOR3(0, 0.7f * size, 0), puff, 0.8f * puff, 2.2f * puff, 0);
    FireBurst_Sparks(centre, size);
    LightFlash(0.05f, 1.2f, 0.4f, centre + D3DXVECTOR3(0, 1, 0), LightFlash_Colour(0xFFC86432), 10 * size);
    ShakeBattleCamera(1.4, 1.5f);
    Spawn_PlaySounds(isLast != 0, {"ef073", "ef060", "ef061", "ef803", "ef078b"});
}

bool CFireBurst::Update(float dt) {
    // The test uses the start of the step, so the step that passes 0.25 s still emits its full
    // count; that makes about 25 rays.
    if (elapsed - dt < 0.25f) {
        const int32_t n = EmitCountThisFrame2(0.01f, elapsed, dt);
        for (int32_t i = 0; i < n; ++i) {
            const D3DXVECTOR3 at = centre + RandDirectionXZ() * size;
            // The start point and the lean are drawn separately, so rays may cross the circle. The
            // light burst differs here: it uses one direction for both and its rays always lean
            // outwards.
            RisingRay(at, RandDirectionXZ(), 0.7f * size, 0xC84146, 3, 6);
        }
    }
    // The effect stays alive for twice as long as it emits, with nothing more spawned in the
    // second half.
    return elapsed < 0.5f;
}

// ---- Ice shard burst ---------------------------------------------------------------

CIceShardBurst::CIceShardBurst(const D3DXVECTOR3& centre_, float size_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), size(size_), isLast(isLast_ ? 1 : 0) {
    SpawnShockRing(0.6f, centre, 20 * size, 0x006464C8, 0xC86464C8, nullptr);
    SpawnGrowingBillboard("circle_04", 0.4f, centre, Square(40 * size), 0xC86464C8, 2);
    LightFlash(0.1f, 0.3f, 0.4f, centre, LightFlash_Colour(0xFF6464C8), 25 * size);
    Spawn_PlaySounds(isLast != 0, {"ef061", "ef093", "ef095"});
}

bool CIceShardBurst::Update(float dt) {
    constexpr int32_t Total = 24;
    // Four shards per emission reach the total of 24 after six emissions, about 0.18 s.
    const int32_t n = EmitCountThisFrame2(0.03f, elapsed, dt);
    for (int32_t e = 0; e < n; ++e) {
        for (int s = 0; s < 4 && shards < Total; ++s, ++shards) {
            const char* texture = RandBelow(2) ? "ice_05" : "ice_04";
            const float half = RandRange(0.15f, 0.5f) * 2.5f * size;
            const D3DCOLOR colour = Spawn_WithAlpha(0x6464C8, static_cast<uint32_t>(RandIntRange(140, 255)));
            BillboardDesc desc =
                Spawn_Desc(centre + RandInDiscXZ(size), half, half, RandAngleTo(2 * Pi), colour);
            // Picks one of the four cells of a sheet divided two by two, so shards with the same
            // texture still differ.
            desc.uv = SpriteCellRect(2, static_cast<int32_t>(RandBelow(4)));
            auto* shard = new (std::nothrow) CBillboard(desc, RandRange(0.7f, 1.0f), 2);
            // A shard that could not be made still counts in `shards`, so the burst reaches its
            // total and ends even if allocations fail.
            if (shard) {
                shard->depthTest = 0;
                D3DXVECTOR3 v = RandInShell(5, 10);
                const float out = RandRange(1, 2);
                v.x *= out;
                v.z *= out;
                // The lift of at least 4 does not outweigh a shell of up to 10, so unlike the fire
                // sparks some shards start downwards.
                v.y += RandRange(4, 8);
                shard->positionTrack.SetVec3Pair(v * (2.5f * size), D3DXVECTOR3(0, -30, 0), Ease_Sqrt,
                                                 &Track_BallisticVec3);
                Spawn_Envelope(shard, 0.0f, 0.7f);
                Spawn_Add(texture, shard);
            }
            // One twinkle for every second shard, 12 over the whole burst. It stands outside the
            // allocation test, so it does not depend on the shard.
            if (shards % 2 == 0) {
                const float life = RandRange(0.7f, 1.1f);
                SpawnTrailTwinkle("cross_00", life, centre, RandRange(0.6f, 1.2f) * size,
                                  RandRange(0.7f, 1.3f) * 20 * size,
                                  Spawn_WithAlpha(0x6464C8, static_cast<uint32_t>(RandIntRange(160, 240))),
                                  FlickerEase, life / 3);
            }
        }
        // Tested after each emission, so the effect ends in the step that makes the last shard.
        if (shards >= Total) return false;
    }
    return true;
}

// ---- Light burst -------------------------------------------------------------------

CLightBurst::CLightBurst(const D3DXVECTOR3& centre_, float size_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), size(size_), isLast(isLast_ ? 1 : 0) {
    SpawnShockRingPlain(0.9f, centre, 45 * size, 0xFF6464C8, 0x006464C8, nullptr);
    LightFlash(0.1f, 0.25f, 0.4f, centre, LightFlash_Colour(0xFF6464C8), 30 * size);
    ShakeBattleCamera(0.85, 1.5f);
    Spawn_PlaySounds(isLast != 0, {"ef060", "ef061", "ef810", "ef933"});
}

bool CLightBurst::Update(float dt) {
    // A second ring with the same settings as the constructor's, following it 0.1 s later.
    if (CrossedThisFrame(0.1f, elapsed, dt))
        SpawnShockRingPlain(0.9f, centre, 45 * size, 0xFF6464C8, 0x006464C8, nullptr);
    const int32_t n = EmitCountThisFrame2(0.005f, elapsed, dt);
    // j picks the colour. It restarts with every step, but each emission makes exactly two rays,
    // so there is always one orange and one blue.
    int32_t j = 0;
    for (int32_t e = 0; e < n; ++e)
        for (int k = 0; k < 2; ++k, ++j) {
            const D3DXVECTOR3 d = RandDirectionXZ();
            RisingRay(centre + d * (2.1f * size), d, 3 * size, j % 2 == 0 ? 0xC85032 : 0x6464C8, 5 * size,
                      10 * size);
        }
    const int32_t spikes = EmitCountThisFrame2(0.07f, elapsed, dt);
    for (int32_t i = 0; i < spikes; ++i) {
        const float yaw = RandAngleTo(2 * Pi);
        auto* spike =
            new (std::nothrow) CShapeEffect(ShapeDesc(centre, D3DXVECTOR3(5 * size, 0.5f * size, 5 * size),
                                                      yaw, 0x506464C8, UVRect{0, 0, 4, 1}),
                                            0.4f, 2);
        if (spike) {
            spike->mesh.BuildTube(12, 1, 2.4f, 1.0f);
            spike->SetAlphaA(0);
            // The track holds the final angle, so yaw is added to the turn of 9 degrees; without
            // it the spikes would all swing to the same angle.
            spike->rotationTrack.SetFloat(yaw + Pi / 20, Ease_Linear, &Track_LerpFloat);
            spike->scaleTrack.SetVec3(D3DXVECTOR3(0, 50 * size, 0), Ease_Sqrt, &Track_LerpVec3);
            spike->alphaTrack.SetFloatPair(0.2f, 1.0f, Ease_Linear, &Track_EnvelopeFloat);
            Spawn_ShapeTexture(spike, "effect09");
        }
        // The glow is made whether or not the spike was. It lies flat, facing up, and shrinks from
        // this half size to nothing.
        const float half = 25 * size;
        auto* glow = new (std::nothrow) CBillboardWorld(Spawn_Desc(centre, half, half, 0, 0xC86464C8), 0.4f,
                                                        2, 0, D3DXVECTOR3(0, 1, 0), 0);
        if (!glow) continue;
        Spawn_SizeTo(glow, D3DXVECTOR2(0, 0), Ease_Sqrt);
        Spawn_Envelope(glow, 0.2f, 1.0f);
        Spawn_Add("ball_02", glow);
    }
    return elapsed < duration;
}

// ---- Whirlwind column --------------------------------------------------------------

CWhirlwindColumn::CWhirlwindColumn(const D3DXVECTOR3& target_, float radius_, float height_, bool isLast_)
    : CEffect(6, 0.0f, true), target(target_), middle(target_ + D3DXVECTOR3(0, height_ / 2, 0)),
      radius(radius_), height(height_), total(static_cast<int32_t>(std::trunc(height_ * 6))),
      isLast(isLast_ ? 1 : 0) {
    // The arc total is six per unit of height, with any fraction cut off: the launcher's height of
    // 30 gives 180 arcs.
    resources.AddTexture("wind_00", EFFECT_DIVISOR_FIELD);
    resources.AddTexture("wind_03", EFFECT_DIVISOR_FIELD);
    // The flash's second time follows the number of arcs, so a taller column is lit longer: 180
    // arcs give 1.8 s.
    LightFlash(0.5f, static_cast<float>(total) * 0.01f, 0.5f, target, LightFlash_Colour(White), 20);
    ShakeBattleCamera(3.0, 0.7f);
    Spawn_PlaySounds(isLast != 0, {"ef077", "ef121"});
}

bool CWhirlwindColumn::Update(float dt) {
    const int32_t n = EmitCountThisFrame2(0.02f, elapsed, dt);
    for (int32_t e = 0; e < n; ++e)
        for (int i = 0; i < 5 && arcs < total; ++i, ++arcs) {
            // The share of the column already built, used for height, width and turn alike. The
            // division is reached only while arcs < total, so a total of zero never gets here.
            const float c = static_cast<float>(arcs) / static_cast<float>(total);
            const float s = Ease_Sine(c);
            // As s eases from 0 to 1 the arcs narrow from the full radius to half of it, so the
            // column is widest at the foot. With a radius of 9 that is about 9 down to 4.5, give
            // or take ten percent.
            const float a = RandRange(0.9f, 1.1f) * (2 - s) * radius / 2;
            // Each arc sits a little higher and further round than the one before, making two full
            // turns from bottom to top.
            SpawnWindArc(RandRange(2.0f, 2.4f), target + D3DXVECTOR3(0, c * height, 0), a, a / 2, 0xA0FFFFFF,
                         s * radius * 0.2f, c * 4 * Pi);
        }
    const int32_t winds = EmitCountThisFrame2(0.2f, elapsed, dt);
    for (int32_t i = 0; i < winds; ++i)
        SpawnSpinningBillboard("wind_03", RandRange(1.6f, 2.0f), middle, 3 * radius, 0, 0x64FFFFFF, 1);
    // At 250 arcs a second, 180 are done after about 0.72 s. The time test keeps the effect alive
    // to 1 s, so the broad winds in the middle go on until then.
    return arcs < total || elapsed <= 1.0f;
}

// ---- Dome blast --------------------------------------------------------------------

CDomeBlast::CDomeBlast(const D3DXVECTOR3& centre_, float scale_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), scale(scale_), isLast(isLast_ ? 1 : 0) {
    for (const char* name : {"ball_02", "explo_00", "circle_11", "effect06", "effect09"})
        resources.AddTexture(name, EFFECT_DIVISOR_FIELD);
    LightFlash(0.6f, 0.6f, 1.5f, centre, LightFlash_Colour(0xFFC86432), 8 * scale);
    Spawn_PlaySounds(isLast != 0, {"ef075"});
}

void CDomeBlast::Gather(float dt) {
    const int32_t n = EmitCountThisFrame2(0.015f, elapsed, dt);
    if (n == 0) return;
    const D3DXMATRIX turn = FacingCamera();
    for (int32_t i = 0; i < n; ++i) {
        // At the launcher's scale of 1.4 the balls start 6.7 to 16.8 units from the centre, on a
        // plane that faces the camera, so the gathering looks round from any view.
        const D3DXVECTOR3 flat = Vec3FromAngleXZ(RandAngleTo(2 * Pi)) * (RandRange(0.6f, 1.5f) * 8 * scale);
        D3DXVECTOR3 offset;
        D3DXVec3TransformNormal(&offset, &flat, &turn);
        const float half = RandRange(0.3f, 1.5f) * scale;
        const D3DCOLOR colour = Spawn_WithAlpha(0xC86432, static_cast<uint32_t>(RandIntRange(128, 255)));
        // The life of 0.6 s equals the waiting phase. Balls made at the very end of the gathering
        // therefore reach the centre just as the blast goes off; a change to one of these times
        // needs a change to the other.
        auto* ball = new (std::nothrow)
            CBillboard(Spawn_Desc(centre + offset, half, half, RandAngleTo(2 * Pi), colour), 0.6f, 2);
        if (!ball) continue;
        ball->depthTest = 0;
        ball->current.colour &= 0x00FFFFFF; // unseen until its first update
        ball->positionTrack.SetVec3(centre, Ease_Pow12, &Track_LerpVec3);
        Spawn_Envelope(ball, 0.3f, 0.9f);
        Spawn_Add("ball_02", ball);
    }
}

void CDomeBlast::Blast() {
    const float s = scale;
    struct Dome {
        D3DCOLOR colour;
        int32_t layer;
        float v;
    };
    // The black domes lie on layer 1 and the coloured ones on layer 2. The same offset is added to
    // both corners of the texture window, so it slides without stretching, and the opposite signs
    // make the black domes scroll against the coloured ones.
    for (const Dome& d : {Dome{0x7D000000, 1, -0.4f}, Dome{0x64000000, 1, -0.8f}, Dome{0x64643296, 2, 1.0f},
                          Dome{0xC8C86432, 2, 1.2f}, Dome{0xFAC85032, 2, 1.4f}, Dome{0x7DC83232, 2, 1.6f}})
        if (CShapeEffect* dome = SpawnDomeFlash(1.5f, centre, 12 * s, d.colour, d.layer))
            dome->uvTrack.Set(UVRect{0.1f, d.v, 0.1f, d.v}, Ease_Linear, &Track_Offset<UVRect>);
    if (CBillboard* ring = SpawnGrowingGroundQuadEased("circle_18", 1.5f, centre, D3DXVECTOR2(0, 0),
                                                       Square(19.2f * s), 0xC8C86432, 2, Ease_Sqrt))
        Spawn_Envelope(ring, 0.0f, 0.7f);
    for (int k = 0; k < 3; ++k) {
        const float yaw = RandAngleTo(2 * Pi);
        // The heights step down by a fifth: 12, 9.6 and 7.2 times s for k = 0, 1 and 2.
        const float h = static_cast<float>(5 - k) * 0.2f * 12 * s;
        auto* tube = new (std::nothrow) CShapeEffect(
            ShapeDesc(centre, D3DXVECTOR3(0, h, 0), yaw, 0x78C85032, UVRect{0, 0, 4, 1}), 1.5f, 2);
        if (!tube) continue;
        tube->mesh.BuildTube(12, 1, 1.3f + static_cast<float>(k) / 15, 1.0f);
        tube->SetAlphaA(0);
        // The middle tube keeps its angle while the other two turn 18 degrees, one each way.
        tube->rotationTrack.SetFloat(yaw + static_cast<float>(k - 1) * Pi / 10, Ease_Linear,
                                     &Track_LerpFloat);
        // Each tube opens from zero width to 12 * s while it sinks to half its starting height.
        tube->scaleTrack.SetVec3(D3DXVECTOR3(12 * s, h / 2, 12 * s), Ease_Sqrt, &Track_LerpVec3);
        tube->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Linear, &Track_EnvelopeFloat);
        Spawn_ShapeTexture(tube, "effect09");
    }
    SpawnGrowingBillboardSqrt("circle_11", 1.05f, centre, Square(20 * s), 0xFFC86432, 2);
    SpawnShockRing(0.9f, centre, 40 * s, 0xFFC86432, 0x3C6464C8, nullptr);
    LightFlash(0.6f, 0.6f, 0.6f, centre, LightFlash_Colour(0xFFC86432), 36 * s);
    ShakeBattleCamera(2.0, 0.7f * s);
    Spawn_PlaySounds(isLast != 0, {"ef929b", "ef078b", "ef079"});
}

bool CDomeBlast::Update(float dt) {
    // Each phase sets elapsed back to 0 when it hands over, so every time below counts from the
    // start of its own phase. The whole effect takes about 0.6 + 0.6 + 0.75 = 1.95 s.
    switch (phase) {
    case Gathering:
        Gather(dt);
        if (elapsed >= 0.6f) {
            phase = Waiting;
            elapsed = 0;
        }
        return true;
    // Nothing is spawned while waiting; the balls already in flight finish their way to the
    // centre.
    case Waiting:
        if (elapsed >= 0.6f) {
            Blast();
            phase = Swirling;
            elapsed = 0;
        }
        return true;
    // This is the Swirling phase. Having it as the default means that every path through the
    // switch returns a value.
    default: {
        const int32_t n = EmitCountThisFrame2(0.1f, elapsed, dt);
        for (int32_t i = 0; i < n; ++i) {
            const float w = RandRange(0.9f, 1.2f) * 18 * scale;
            const float life = RandRange(1.4f, 1.8f);
            // Both swirls share one life and starting width; the second spreads a fifth wider on
            // the layer below, so it shows as a rim round the first.
            SpawnGroundSwirl(life, centre, 0.2f * w, w, 0x64C85032, 2);
            SpawnGroundSwirl(life, centre, 0.2f * w, 1.2f * w, 0x64C89664, 1);
        }
        return elapsed < 0.75f;
    }
    }
}

// ---- Thunder burst -----------------------------------------------------------------

CThunderBurst::CThunderBurst(const D3DXVECTOR3& centre_, float size_, bool isLast_)
    : CEffect(2, 0.0f, true), centre(centre_), size(size_), isLast(isLast_ ? 1 : 0) {
    SpawnShockRing(0.8f, centre, 20 * size, 0x006464C8, 0xFF643296, nullptr);
    LightFlash(0.1f, 0.7f, 0.4f, centre, LightFlash_Colour(0xFF6464C8), 10 * size, FlickerEase);
    ShakeBattleCamera(1.1, 1.5f);
    Spawn_PlaySounds(isLast != 0, {"ef153", "ef931", "ef933", "ef060", "ef073"});
}

bool CThunderBurst::Update(float dt) {
    // A turn of 90 to 180 degrees, either way.
    auto turn = [] { return (RandBelow(2) ? 1.0f : -1.0f) * RandRange(Pi / 2, Pi); };
    const int32_t arcs = EmitCountThisFrame2(0.02f, elapsed, dt);
    for (int32_t i = 0; i < arcs; ++i) {
        // An arc about the target, growing to its full reach over the burst.
        const float m = Spawn_EmitMoment(0.02, elapsed, dt, i);
        // The reach grows from 0.4 to 1 as the burst runs: halfway through, k is 0.7, which at
        // size 3 puts the arc about 10.5 units out. The limit of 1 guards against a moment past
        // the end.
        const float k = std::min(1.0f, 0.4f + 0.6f * m / duration);
        const float r = RandRange(0.9f, 1.1f) * 5 * size * k;
        const float a = RandAngleTo(2 * Pi), b = RandAngleTo(2 * Pi);
        const float da = turn(), db = turn();
        // The start, middle and end points lie at the same distance r, with the middle at half of
        // each turn, so the bolt curves round the target and does not cut across it. Depth testing
        // is switched off so that scenery cannot hide it.
        if (CTravellingBolt* bolt = TravellingBolt_Launch(
                RandRange(0.2f, 0.35f), RandRange(0.4f, 0.8f), centre + Vec3FromAngles(a, b) * r,
                centre + Vec3FromAngles(a + da / 2, b + db / 2) * r,
                centre + Vec3FromAngles(a + da, b + db) * r, RandRange(0.1f, 0.2f) * 2 * size * k, true, size,
                15))
            bolt->depthTest = 0;
    }
    const int32_t outward = EmitCountThisFrame2(0.01f, elapsed, dt);
    for (int32_t i = 0; i < outward; ++i) {
        // A coin toss drops about half of these, which makes the outward bolts irregular and
        // leaves around one every 0.02 s.
        if (RandBelow(2) == 0) continue;
        // One factor drives both reach and thickness, so longer bolts are also thicker.
        const float q = RandRange(0.8f, 1.2f);
        const float r = RandRange(0.9f, 1.1f) * 5 * size * q;
        const D3DXVECTOR3 end = centre + RandDirection() * (5 * r);
        // The middle point is pushed off the straight line by r, a fifth of the bolt's length of 5
        // * r, which gives a clear but shallow bend.
        const D3DXVECTOR3 bend = (centre + end) * 0.5f + RandDirection() * r;
        if (CTravellingBolt* bolt =
                TravellingBolt_Launch(RandRange(0.2f, 0.35f), 0.4f, centre, bend, end,
                                      RandRange(0.1f, 0.2f) * 3 * size * q, true, size, 20))
            bolt->depthTest = 0;
    }
    const int32_t twinkles = EmitCountThisFrame2(0.005f, elapsed, dt);
    for (int32_t i = 0; i < twinkles; ++i) {
        // Every second twinkle of a step is drawn at half size. The index starts again each step,
        // so the first two of each step are the purple ones.
        const float half = RandRange(1, 2) * size * (i % 2 == 0 ? 0.5f : 1.0f);
        if (CBillboard* twinkle =
                SpawnTwinkle("ball_02", RandRange(0.5f, 0.8f), centre, half, RandRange(4, 7) * size,
                             i < 2 ? 0xFF643296 : 0xFF6464C8, FlickerEase))
            twinkle->depthTest = 0;
    }
    return elapsed < duration;
}

// ---- Registration ------------------------------------------------------------------

namespace {

CEffect* LaunchFireVortex(const EffectLaunch& l) {
    return FireVortex_Launch(l.point, l.IsLast());
}
CEffect* LaunchSpiralCharge(const EffectLaunch& l) {
    return new (std::nothrow) CSpiralCharge(l.point, l.IsLast());
}
CEffect* LaunchWindSpin(const EffectLaunch& l) {
    return new (std::nothrow) CWindSpin(l.point, l.IsLast());
}
// The only launcher here that uses the request's source and scale; the others work from the target
// point with sizes fixed in this block, so a scale in their requests has no effect.
CEffect* LaunchSmokeStream(const EffectLaunch& l) {
    return new (std::nothrow) CSmokeStream(l.source, l.point, l.scale, 2.0f, l.IsLast());
}
CEffect* LaunchThunderBurst(const EffectLaunch& l) {
    return new (std::nothrow) CThunderBurst(l.point, 3.0f, l.IsLast());
}
CEffect* LaunchFireBurst(const EffectLaunch& l) {
    return new (std::nothrow) CFireBurst(l.point, 3.0f, l.IsLast());
}
CEffect* LaunchDomeBlast(const EffectLaunch& l) {
    return new (std::nothrow) CDomeBlast(l.point, 1.4f, l.IsLast());
}
// A radius of 9 and a height of 30, from which the constructor works out the number of arcs.
CEffect* LaunchWhirlwindColumn(const EffectLaunch& l) {
    return new (std::nothrow) CWhirlwindColumn(l.point, 9, 30, l.IsLast());
}
CEffect* LaunchLightBurst(const EffectLaunch& l) {
    return new (std::nothrow) CLightBurst(l.point, 1.0f, l.IsLast());
}
CEffect* LaunchIceShardBurst(const EffectLaunch& l) {
    return new (std::nothrow) CIceShardBurst(l.point, 1.0f, l.IsLast());
}
CEffect* LaunchBlastCluster(const EffectLaunch& l) {
    return BlastCluster_Launch(l.point, 4.0f, l.IsLast());
}

} // namespace

// The numbers are the keys by which requests find these launchers, so changing one changes which
// effect a request plays.
void ElementBursts_Register() {
    Effect_RegisterLauncher(2, LaunchFireVortex);
    Effect_RegisterLauncher(3, LaunchDomeBlast);
    Effect_RegisterLauncher(9, LaunchSpiralCharge);
    Effect_RegisterLauncher(14, LaunchWindSpin);
    Effect_RegisterLauncher(15, LaunchWhirlwindColumn);
    Effect_RegisterLauncher(178, LaunchSmokeStream);
    Effect_RegisterLauncher(140, LaunchLightBurst);
    Effect_RegisterLauncher(144, LaunchIceShardBurst);
    Effect_RegisterLauncher(148, LaunchThunderBurst);
    Effect_RegisterLauncher(156, LaunchFireBurst);
    Effect_RegisterLauncher(160, LaunchBlastCluster);
}
