/*
 * Holds a set of short-lived controllers for sparks, swirls, explosions, ribbons and bolts, plus
 * one that fades the field light. Each Launch function creates a controller; its constructor sets
 * off the one-time parts, and Update spawns what is due each frame until it returns false.
 * Particles get their own lifetime and tracks, so they can outlast the controller that made them.
 * Some controllers build on others: the dark vortex launches galaxy swirls, and the blast cluster
 * launches explosion cores. Only the spark geyser is reached through an effect number here.
 */
#include "effect/catalogue/SparkGeysers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/ElementBursts.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/FieldLight.h"
#include "effect/framework/Lightning.h"
#include "effect/framework/ShapeEffect.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The three colours have a zero alpha byte, so they go through Spawn_WithAlpha before a particle
// uses them.
constexpr D3DCOLOR Violet = 0x00643296;   // (100, 50, 150)
constexpr D3DCOLOR Blue = 0x006464C8;     // (100, 100, 200)
constexpr D3DCOLOR BlastRed = 0x00C84146; // (200, 65, 70)

uint32_t RandAlpha(int32_t lo, int32_t hi) {
    return static_cast<uint32_t>(RandIntRange(lo, hi));
}

// Lets a caller draw a size from a range that excludes zero and then pick the direction, so a spin
// is never close to standing still.
float RandSign() {
    return RandBelow(2) ? 1.0f : -1.0f;
}

// Builds a square billboard but does not add it to the scene. The result is null when memory runs
// out, so callers check it, set its tracks and then hand it to Spawn_Add with a texture.
CBillboard* Plain(const D3DXVECTOR3& position, float half, float rotation, D3DCOLOR colour, float lifetime,
                  int32_t layer) {
    return new (std::nothrow) CBillboard(Spawn_Desc(position, half, half, rotation, colour), lifetime, layer);
}

// The counterpart of Plain for billboards fixed in the world, here given the up axis. The same
// null check and Spawn_Add apply.
CBillboardWorld* Flat(const D3DXVECTOR3& position, float half, float rotation, D3DCOLOR colour,
                      float lifetime, int32_t layer) {
    return new (std::nothrow) CBillboardWorld(Spawn_Desc(position, half, half, rotation, colour), lifetime,
                                              layer, 0, D3DXVECTOR3(0, 1, 0), 0);
}

} // namespace

// ---- Spark geyser (85) ----------------------------------------------------------

CSparkGeyser::CSparkGeyser(const D3DXVECTOR3& position_, float scale_, bool isLast)
    : CEffect(6, 0.0f, true), position(position_), scale(scale_) {
    LightFlash(0.3f, 0.4f, 0.4f, position, ColorFromARGB(0xFFFFFFFF), 2.5f * scale);
    if (isLast) Effect_PlaySound("ef364");
}

// Emits from two independent clocks: pairs of rising sparks every 0.05 s, and a tube with a glow
// every 0.07 s.
bool CSparkGeyser::Update(float dt) {
    const int32_t e = EmitCountThisFrame(0.05, elapsed, dt);
    for (int32_t i = 0; i < 2 * e; ++i) {
        const float life = RandRange(0.6f, 0.8f);
        const float k = RandRange(1.6f, 2.6f);
        // The factor k goes into both the length and the travel, so longer sparks tend to fly
        // further. At scale 1 the length runs from 0.72 (0.45 * 1.6) to 1.95 (0.75 * 2.6), with
        // short ones favoured by the squared random number.
        const float h = (Ease_Square(RandUnit()) * 0.3f + 0.45f) * k * scale;
        const float w = RandRange(0.01f, 0.05f) * h;
        // The count is doubled above, so even and odd indices give equal numbers of violet and
        // blue sparks.
        const D3DCOLOR c = Spawn_WithAlpha(i % 2 == 0 ? Violet : Blue, RandAlpha(160, 239));
        const float travel = RandRange(1.0f, 2.0f) * k * scale;
        SpawnDirectedSpark(position + RandDirectionXZ() * 0.9f * scale, D3DXVECTOR3(0, 1, 0), life, h, w, c,
                           travel);
    }
    const int32_t f = EmitCountThisFrame(0.07, elapsed, dt);
    for (int32_t i = 0; i < f; ++i) {
        const float g = 1.6666666f * scale;
        const float yaw = RandAngleTo(TwoPi);
        auto* tube = new (std::nothrow) CShapeEffect(ShapeDesc(position, D3DXVECTOR3(g, 0.1f * g, g), yaw,
                                                               Spawn_WithAlpha(Blue, 80), UVRect{0, 0, 4, 1}),
                                                     0.6f, 2);
        if (tube) {
            tube->mesh.BuildTube(12, 1, 2.0f, 1.0f);
            // The target has zero width, so the tube narrows to a line while it shoots up. At
            // scale 1 its height scale goes from about 0.17 to 8.3.
            tube->scaleTrack.SetVec3(D3DXVECTOR3(0, 5 * g, 0), Ease_Sqrt, &Track_LerpVec3);
            tube->rotationTrack.SetFloat(yaw + Pi / 20, Ease_Linear, &Track_LerpFloat);
            tube->alphaTrack.SetFloatPair(0.2f, 1.0f, Ease_Linear, &Track_EnvelopeFloat);
            // Starts the tube transparent, so it does not show at full strength before its alpha
            // track first runs.
            tube->SetAlphaA(0);
            Spawn_ShapeTexture(tube, "effect09");
        }
        CBillboardWorld* glow = Flat(position, 5 * g, 0, Spawn_WithAlpha(Blue, 160), 0.6f, 2);
        if (glow) {
            // The glow shrinks to nothing over the same 0.6 s in which the tube closes in.
            Spawn_SizeTo(glow, D3DXVECTOR2(0, 0), Ease_Sqrt);
            Spawn_Envelope(glow, 0.2f, 1.0f);
            Spawn_Add("ball_02", glow);
        }
    }
    return elapsed < duration;
}

CSparkGeyser* SparkGeyser_Launch(const D3DXVECTOR3& position, float scale, bool isLast) {
    return new (std::nothrow) CSparkGeyser(position, scale, isLast);
}

// ---- Streak star ---------------------------------------------------------------

CStreakStar::CStreakStar(float timeScale_, const D3DXVECTOR3& position_, float size_, float aspect_,
                         D3DCOLOR colour_, int32_t countLimit_, bool spin_)
    : CEffect(6, 0.0f, true), timeScale(timeScale_), position(position_), size(size_), aspect(aspect_),
      colour(colour_), countLimit(countLimit_), spin(spin_ ? 1 : 0) {}

// Adds a streak every 0.01 s until countLimit is reached; there is no time limit, so a limit of
// 100 takes about a second.
bool CStreakStar::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.01, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        CBillboard* streak =
            Plain(position, 0, RandAngleTo(TwoPi), colour, RandRange(0.8f, 1.2f) * timeScale, 2);
        if (streak) {
            const float g = RandRange(1.4f, 2.8f) * size;
            const float k = RandRange(0.8f, 1.2f) * aspect;
            // Each streak grows from zero size. The aspect scales only the width, so a value well
            // below 1 gives a thin ray and 1 a nearly round spot.
            Spawn_SizeTo(streak, D3DXVECTOR2(g * k, g), Ease_Root4);
            Spawn_Envelope(streak, 0.0f, 0.6f);
            if (spin) streak->rotationTrack.SetFloat(RandRange(-0.2f, 0.2f), Ease_Linear, &Track_OffsetFloat);
            // Without the depth test the streak shows through the field instead of being cut off
            // by it.
            streak->depthTest = 0;
            Spawn_Add("circle_02", streak);
        }
        // Counts failed allocations too, so the controller still ends when memory is short. The
        // test follows the spawn, so a limit of zero still gives one streak.
        if (++count >= countLimit) return false;
    }
    return true;
}

CStreakStar* StreakStar_Launch(float timeScale, const D3DXVECTOR3& position, float size, float aspect,
                               D3DCOLOR colour, int32_t countLimit, bool spin) {
    return new (std::nothrow) CStreakStar(timeScale, position, size, aspect, colour, countLimit, spin);
}

// ---- Ground swirls ---------------------------------------------------------------

CGroundSwirls::CGroundSwirls(const D3DXVECTOR3& position_, float size_, D3DCOLOR colour_, int32_t layer_)
    : CEffect(6, 0.0f, true), position(position_), size(size_), colour(colour_), billboardLayer(layer_) {}

// Lays down eight swirls, one every 0.15 s, and so ends after about 1.2 s.
bool CGroundSwirls::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.15, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        CBillboardWorld* swirl =
            Flat(position, 0, RandAngleTo(TwoPi), colour, RandRange(1.6f, 2.0f), billboardLayer);
        if (swirl) {
            const float half = RandRange(0.8f, 1.2f) * size;
            Spawn_SizeTo(swirl, D3DXVECTOR2(half, half), Ease_Sqrt);
            // Each swirl turns by 0.5 to 1 radian either way, so neighbouring swirls can turn
            // against each other.
            swirl->rotationTrack.SetFloat(RandRange(0.5f, 1.0f) * RandSign(), Ease_Linear,
                                          &Track_OffsetFloat);
            Spawn_Envelope(swirl, 0.2f, 0.6f);
            Spawn_Add("wind_00", swirl);
        }
        if (++count >= 8) return false;
    }
    return true;
}

CGroundSwirls* GroundSwirls_Launch(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t layer) {
    return new (std::nothrow) CGroundSwirls(position, size, colour, layer);
}

// ---- Galaxy swirl ----------------------------------------------------------------

CGalaxySwirl::CGalaxySwirl(float duration_, float particleLifetime_, const D3DXVECTOR3& position_,
                           float startHalf_, float endHalf_, D3DCOLOR startColour_, D3DCOLOR endColour_)
    : CEffect(6, 0.0f, true), duration(duration_), particleLifetime(particleLifetime_), position(position_),
      startHalf(startHalf_), endHalf(endHalf_), startColour(startColour_), endColour(endColour_) {}

// Every 0.2 s adds a swirl that goes from the start size and colour to the end ones over its own
// life. A swirl born just before the end still lives its full particleLifetime.
bool CGalaxySwirl::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.2, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        CBillboard* swirl = Plain(position, startHalf, RandAngleTo(TwoPi), startColour, particleLifetime, 2);
        if (!swirl) continue;
        Spawn_SizeTo(swirl, D3DXVECTOR2(endHalf, endHalf), Ease_Linear);
        // The offset is divided by the lifetime, so short-lived swirls turn further: at 0.75 s it
        // is 2 Pi, one full turn.
        swirl->rotationTrack.SetFloat(1.5f * Pi / particleLifetime, Ease_Linear, &Track_OffsetFloat);
        swirl->colorTrack.Set(ColorFromARGB(endColour), Ease_Linear, &Track_LerpColor);
        Spawn_Envelope(swirl, 0.6f, 0.6f);
        swirl->depthTest = 0;
        Spawn_Add("galaxy01", swirl);
    }
    return elapsed < duration;
}

CGalaxySwirl* GalaxySwirl_Launch(float duration, float particleLifetime, const D3DXVECTOR3& position,
                                 float startHalf, float endHalf, D3DCOLOR startColour, D3DCOLOR endColour) {
    return new (std::nothrow)
        CGalaxySwirl(duration, particleLifetime, position, startHalf, endHalf, startColour, endColour);
}

// ---- Explosion core --------------------------------------------------------------

CExplosionCore::CExplosionCore(float lifetime_, const D3DXVECTOR3& position_, float size_, D3DCOLOR colour_,
                               float sparkRadius_)
    : CEffect(6, 0.0f, true), lifetime(lifetime_), position(position_), size(size_), colour(colour_),
      sparkRadius(sparkRadius_) {
    // Two cores at full and 0.7 size give the explosion a denser middle. Each doubles as it opens:
    // for size 2 they go from 1 to 2 and from 0.7 to 1.4.
    for (float f : {1.0f, 0.7f}) {
        CBillboard* core = Plain(position, f * size / 2, RandAngleTo(TwoPi), colour, lifetime, 2);
        if (!core) continue;
        Spawn_SizeTo(core, D3DXVECTOR2(f * size, f * size), Ease_Sqrt);
        Spawn_Envelope(core, 0.2f, 0.7f);
        core->depthTest = 0;
        Spawn_Add("explo_00", core);
    }
}

// The constructor has already spawned the cores, so this waits until 60% of the lifetime and then
// throws sparks until 90%. For a lifetime of 0.4 s that is 0.24 to 0.36 s, with 20 sparks every
// 0.06 s.
bool CExplosionCore::Update(float dt) {
    if (elapsed >= 0.6f * lifetime) {
        const int32_t n = EmitCountThisFrame(0.15 * lifetime, elapsed, dt);
        for (int32_t i = 0; i < 20 * n; ++i) {
            const D3DXVECTOR3 dir = RandDirection();
            // The square root favours large distances. The spark then moves from 0.5 to 0.9 of m,
            // so it stays inside sparkRadius: with radius 2 and a draw of 0.25, m is 1 and it goes
            // from 0.5 to 0.9.
            const float m = std::sqrt(RandUnit()) * sparkRadius;
            const float half = RandRange(0.05f, 0.4f) * size;
            CBillboard* spark = Plain(position + dir * 0.5f * m, half / 2, 0, colour, 0.6f * lifetime, 2);
            if (!spark) continue;
            Spawn_SizeTo(spark, D3DXVECTOR2(half, half), Ease_Sqrt);
            spark->positionTrack.SetVec3(position + dir * 0.9f * m, Ease_Linear, &Track_LerpVec3);
            Spawn_Envelope(spark, 0.1f, 0.7f);
            spark->depthTest = 0;
            Spawn_Add("ball_02", spark);
        }
    }
    return elapsed < 0.9f * lifetime;
}

CExplosionCore* ExplosionCore_Launch(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                                     float sparkRadius) {
    return new (std::nothrow) CExplosionCore(lifetime, position, size, colour, sparkRadius);
}

// ---- Ribbon spiral ---------------------------------------------------------------

CRibbonSpiral::CRibbonSpiral(const char* texture, float duration_, const D3DXVECTOR3& centre_, float height_,
                             float radius_, float startAngle_, float turnRate_, float ribbonWidth,
                             D3DCOLOR headColour, D3DCOLOR tailColour)
    : CEffect(6, 0.0f, true), duration(duration_), centre(centre_), height(height_), radius(radius_),
      startAngle(startAngle_), turnRate(turnRate_) {
    // If the ribbon cannot be made the handle stays empty; Step then does nothing and the first
    // Update ends the controller.
    auto* made = new (std::nothrow) CGradientRibbon(headColour, tailColour, ribbonWidth, 0.7f, true);
    if (made) {
        made->LoadTexture(texture);
        ribbon = EffectHandle<CGradientRibbon>(made);
    }
    // Puts the first point at the starting angle and full radius, which needs the ribbon handle
    // and the members above to be set.
    Step(0);
}

// Adds the point for progress u, from 0 to 1. The height follows u squared, so the spiral climbs
// slowly at first: at u = 0.5 it has reached a quarter of the height.
void CRibbonSpiral::Step(float u) {
    CGradientRibbon* r = ribbon.Get();
    if (!r) return;
    const float y = u * u * height;
    float c, w;
    // The spiral closes from the full radius to 0.3 of it at u = 0.3, then widens again to 0.51 at
    // the end. Both branches give 0.3 at the join, so the ribbon has no jump there.
    if (u < 0.3f) {
        c = 1 - u / 0.3f;
        w = radius * (0.7f * c + 0.3f);
    } else {
        c = 1 - (1 - u) / 0.7f;
        w = radius * (0.21f * c + 0.3f);
    }
    // turnRate is the total angle over the whole run, not an angle per second.
    const float angle = u * turnRate + startAngle;
    r->AddPoint(centre + Vec3FromAngleXZ(angle) * w + D3DXVECTOR3(0, y, 0), 0);
    // Fades the whole ribbon over the last 30%: at u = 0.85 the factor is about 0.71. The last
    // frame can overshoot u = 1, so the value is held at zero to keep the root valid.
    if (u > 0.7f) r->alphaFactor = std::sqrt(std::max(0.0f, (1 - u) * 3.3333333f));
}

bool CRibbonSpiral::Update(float dt) {
    if (!ribbon) return false;
    // Adds at most one point a frame, however many are due, because all of them would land on the
    // same spot. A zero duration goes straight to the end.
    if (EmitCountThisFrame(0.0166667, elapsed, dt) > 0) Step(duration > 0 ? elapsed / duration : 1.0f);
    return elapsed < duration;
}

CRibbonSpiral* RibbonSpiral_Launch(const char* texture, float duration, const D3DXVECTOR3& centre,
                                   float height, float radius, float startAngle, float turnRate,
                                   float ribbonWidth, D3DCOLOR headColour, D3DCOLOR tailColour) {
    return new (std::nothrow) CRibbonSpiral(texture, duration, centre, height, radius, startAngle, turnRate,
                                            ribbonWidth, headColour, tailColour);
}

// ---- Light scale fade ------------------------------------------------------------

CLightScaleFade::CLightScaleFade(float duration_, float target_)
    : CEffect(6, 0.0f, true), duration(duration_), start(FieldLight_Get()), target(target_) {}

// Moves from the light level read at construction towards the target: from 1 to 0.4 over 2 s, it
// stands at 0.85 after half a second. Setting comes before the end test and f is capped at 1, so
// the last frame lands on the target, where the light then stays.
bool CLightScaleFade::Update(float) {
    const float f = duration > 0 ? std::min(1.0f, elapsed / duration) : 1.0f;
    FieldLight_Set(start + f * (target - start));
    return elapsed < duration;
}

// A zero duration sets the light at once and needs no controller, so a null result does not have
// to mean failure.
CLightScaleFade* LightScaleFade_Launch(float duration, float target) {
    if (duration == 0) {
        FieldLight_Set(target);
        return nullptr;
    }
    return new (std::nothrow) CLightScaleFade(duration, target);
}

// ---- Dark vortex -----------------------------------------------------------------

CDarkVortex::CDarkVortex(float duration_, const D3DXVECTOR3& position_, float size_)
    : CEffect(6, 0.0f, true), duration(duration_), position(position_), size(size_) {
    CBillboard* glow = Plain(position, 0.65f * size, 0, 0xDCFFFFFF, duration, 3);
    if (glow) {
        Spawn_Envelope(glow, 0.5f, 0.8f);
        glow->depthTest = 0;
        Spawn_Add("circle_02", glow);
    }
}

bool CDarkVortex::Update(float dt) {
    const float z = size;
    const D3DXVECTOR3& P = position;
    // Thickens the falling bolts over the run, from 1 to 1.7 times.
    const float g = 1 + 0.7f * elapsed / duration;
    // (1) up to five swirls, one at the start and one a third of a second.
    if (swirls < 5 && (elapsed == 0 ? swirls == 0 : EmitCountThisFrame(1.0 / 3.0, elapsed, dt) > 0)) {
        // Each swirl source runs a third of a second shorter than the one before, so they all stop
        // close together: for 3 s in all, the third gets about 2.33 s.
        GalaxySwirl_Launch(duration - static_cast<float>(swirls) / 3, 0.75f, P, z, 0, 0xA03232C8, 0xA0643296);
        ++swirls;
    }
    // (2) bolts falling into the centre.
    const int32_t falls = EmitCountThisFrame(0.05, elapsed, dt);
    for (int32_t i = 0; i < falls; ++i) {
        // Dropping about half of the bolts at random breaks the even 0.05 s beat and leaves around
        // ten a second.
        if (RandBelow(2) == 0) continue;
        const float k = RandRange(0.8f, 1.2f);
        const float R = RandRange(0.9f, 1.1f) * z * k * 0.5f;
        const D3DXVECTOR3 start = P + RandDirection() * 5 * R;
        // The middle point is the halfway point pushed aside by R, a fifth of the distance to the
        // start, so the bolt bends on its way in.
        const D3DXVECTOR3 bend = (start + P) * 0.5f + RandDirection() * R;
        TravellingBolt_Launch(RandRange(0.2f, 0.35f), 0.4f, start, bend, P,
                              RandRange(0.1f, 0.2f) * z * k * g * 0.2f, true, 0.1f * z, 20);
    }
    // The count of swirls acts as the stage of the effect: specks and arcs wait for the second
    // one.
    if (swirls >= 2) {
        // (3) specks drawn into the centre while more than a second is left.
        if (elapsed - dt < duration - 1) {
            const int32_t n = EmitCountThisFrame(0.02, elapsed, dt);
            for (int32_t i = 0; i < n; ++i) {
                // Estimates when each speck was due within the frame, so those made together still
                // get slightly different distances. The factor v grows from 0.4 at the start to 1
                // after about 1.67 s, widening the area they come from.
                const float te = elapsed - dt + 0.02f * static_cast<float>(i);
                const float v = std::min(1.0f, 0.36f * te + 0.4f);
                const D3DXVECTOR3 at = P + RandDirection() * RandRange(0.8f, 1.2f) * z * v * 0.9f;
                CBillboard* speck =
                    Plain(at, RandRange(0.4f, 1.0f) * 0.1f * z, 0, Spawn_WithAlpha(Blue, RandAlpha(120, 179)),
                          RandRange(0.4f, 0.6f), 2);
                if (!speck) continue;
                speck->positionTrack.SetVec3(P, Ease_Linear, &Track_LerpVec3);
                Spawn_Envelope(speck, 0.2f, 0.8f);
                speck->depthTest = 0;
                Spawn_Add("ball_02", speck);
            }
        }
        // (4) arcs about the centre, more with every swirl.
        const int32_t arcs = EmitCountThisFrame(0.1, elapsed, dt) * (swirls - 1);
        for (int32_t i = 0; i < arcs; ++i) {
            const float v = std::min(1.0f, 0.36f * (elapsed - dt + 0.1f * static_cast<float>(i)) + 0.4f);
            const float R = RandRange(0.9f, 1.1f) * z * v * 0.5f;
            const float a = RandAngleTo(TwoPi), b = RandAngleTo(TwoPi);
            const float da = RandRange(Pi / 2, Pi) * RandSign();
            const float db = RandRange(Pi / 2, Pi) * RandSign();
            // The three points share the radius R and differ only in angle, with the middle one at
            // half the turn, so the arc curves around the centre instead of cutting through it.
            TravellingBolt_Launch(RandRange(0.2f, 0.35f), RandRange(0.4f, 0.8f), P + Vec3FromAngles(a, b) * R,
                                  P + Vec3FromAngles(a + da / 2, b + db / 2) * R,
                                  P + Vec3FromAngles(a + da, b + db) * R,
                                  RandRange(0.1f, 0.2f) * z * v * 0.2f, true, 0.1f * z, 15);
        }
    }
    return elapsed < duration;
}

CDarkVortex* DarkVortex_Launch(float duration, const D3DXVECTOR3& position, float size) {
    return new (std::nothrow) CDarkVortex(duration, position, size);
}

// ---- Blast cluster ---------------------------------------------------------------

CBlastCluster::CBlastCluster(const D3DXVECTOR3& position_, float size_, bool isLast_)
    : CEffect(6, 0.0f, true), position(position_), size(size_), isLast(isLast_ ? 1 : 0) {
    SpawnGrowingBillboard("circle_11", 0.7f, position, D3DXVECTOR2(10 * size, 10 * size), 0xC8C86432, 2);
    SmokeRing_Launch(position + D3DXVECTOR3(0, size / 2, 0), 3 * size, 0xA0C8C8C8, true);
    FireBurst_Sparks(position, size);
    LightFlash(0.05f, 0.5f, 0.4f, position + D3DXVECTOR3(0, 1, 0), ColorFromARGB(0xFFC86432), 7.5f * size);
    ShakeBattleCamera(1.2, 1.5f);
    if (isLast) {
        Effect_PlaySound("ef073");
        Effect_PlaySound("ef060");
        Effect_PlaySound("ef061");
    }
}

bool CBlastCluster::Update(float dt) {
    const float z = size;
    // Rays are thrown only in the first quarter of a second, judged by the time at which the frame
    // began.
    if (elapsed - dt < 0.25f) {
        const int32_t rays = EmitCountThisFrame(0.01, elapsed, dt);
        for (int32_t i = 0; i < rays; ++i) {
            const float life = RandRange(0.4f, 0.5f);
            const float e = Ease_Square(RandUnit());
            // The same e shortens the ray and sets its angle, so the longest rays have the
            // smallest angle. At size 1 the length is 1.79 to 2.91 for e = 0, and 60% of that for
            // e = 1, where the angle is 0.63 radians.
            const float h = RandRange(1.6f, 2.6f) * 1.6f * (1 - 0.4f * e) * 0.7f * z;
            const float w = RandRange(0.002f, 0.02f) * h;
            const D3DCOLOR c = Spawn_WithAlpha(BlastRed, RandAlpha(160, 239));
            SpawnSparkBall(life, position, h, w, c, 0.6283185f * e * RandSign(), RandRange(2.7f, 3.2f));
        }
    }
    const int32_t n = EmitCountThisFrame(0.05, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        // Runs from 0 to 1 over half a second, using the moment of each emission so that several
        // in one slow frame stay spaced along the column.
        const float u = 2 * Spawn_EmitMoment(0.05, elapsed, dt, i);
        ++emissions;
        // Cores shrink from 1.5 to 0.7 sizes while they climb to 3 sizes. At 0.25 s, u is 0.5,
        // which gives a core of 1.1 sizes at a height of 1.5.
        const float core = (1.5f + (0.7f - 1.5f) * u) * z;
        ExplosionCore_Launch(0.4f, position + D3DXVECTOR3(0, 3 * u * z, 0), core,
                             Spawn_WithAlpha(BlastRed, 128), 1.1f * core);
        // Tested after the launch, so the topmost core still appears before the controller ends.
        if (u >= 1) return false;
    }
    return true;
}

CBlastCluster* BlastCluster_Launch(const D3DXVECTOR3& position, float size, bool isLast) {
    return new (std::nothrow) CBlastCluster(position, size, isLast);
}

// ---- Registration ----------------------------------------------------------------

namespace {

CEffect* LaunchSparkGeyser(const EffectLaunch& launch) {
    return SparkGeyser_Launch(launch.point, launch.scale, launch.IsLast());
}

} // namespace

void SparkGeysers_Register() {
    Effect_RegisterLauncher(85, LaunchSparkGeyser);
}
