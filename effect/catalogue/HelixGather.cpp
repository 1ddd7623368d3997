/*
 * Builds a layered hit from up to four controllers that are launched together at one point and run
 * on separate clocks. The first winds two strands of particles down to the target, throws up a
 * fountain and ends in twinkles; the others add light columns, cross flares and an orb that drops
 * from above. Their timings are matched by constants only: the spiral closes, the columns appear
 * and the orb lands at about 0.9 s. The strength bound to an effect number decides how many of
 * them start, and a colour scheme supplies their colours.
 */
#include "effect/catalogue/HelixGather.h"

#include <cmath>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/ShapeEffect.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float GatherEnd = 0.9f;

void HelixCross(const D3DXVECTOR3& at, D3DCOLOR colour) {
    const float life = RandRange(0.5f, 0.7f);
    const float s = RandRange(0.4f, 1.0f);
    // Kept in a variable because the turn's target is an absolute angle: the cross ends half a
    // turn to a full turn away from this start, in either direction.
    const float r = RandTo(TwoPi);
    const float sign = RandBelow(2) == 0 ? 1.0f : -1.0f;
    Kit_Screen("cross_00", Kit_Desc(at, s, r, colour), life)
        .TurnTo(r + sign * RandRange(Pi, TwoPi))
        .MoveBy(D3DXVECTOR3(0, -RandRange(1.2f, 1.7f), 0), Ease_Square)
        .Flicker(ByteFraction(RandUIntRange(100, 200)))
        .DepthTest(true);
}

void HelixSpark(const D3DXVECTOR3& at, D3DCOLOR colour) {
    Kit_Screen("ball_03", Kit_Desc(at, 0.65f, 0, colour), 0.3f)
        .SizeTo(0, 0, Ease_Square)
        .Envelope(0.0f, 0.3f)
        .DepthTest(true);
}

} // namespace

// u is the time in seconds from 0 to GatherEnd. The axis point and the offset are returned apart
// so that the caller can add and subtract the offset and get two opposite strands. At u 0.45 the
// axis point is 2.5 up, the angle is 1.5 Pi and the radius is 0.71 of size.
void HelixGather_Point(const D3DXVECTOR3& position, float size, float u, D3DXVECTOR3* centre,
                       D3DXVECTOR3* radial) {
    // One and a half turns down from 5 units up, the radius shrinking to 0.
    const float f = u / GatherEnd;
    const float g = 1 - f;
    *centre = position + D3DXVECTOR3(0, 5 * g, 0);
    *radial = Vec3FromAngleXZ(3 * Pi * f) * (size * std::sqrt(std::fmax(g, 0.0f)));
}

// ---- CHelixGatherBurst ----------------------------------------------------------

CHelixGatherBurst::CHelixGatherBurst(const D3DXVECTOR3& position, float scale, bool isLast,
                                     D3DCOLOR crossColour, D3DCOLOR sparkColour, bool lightFlash)
    : CCatalogueController(position, scale * 3.5f, isLast), crossColour(crossColour),
      sparkColour(sparkColour) {
    if (lightFlash) LightFlash(1.0f, 1.6f, 0.6f, position, LightFlash_Colour(0xFFFFFFFF), size * 1.3f);
    PlaySounds({"ef071z"});
}

bool CHelixGatherBurst::Update(float dt) {
    // The phases run 0, 1, 2 and each restarts elapsed at zero, so the times tested in a phase
    // count from its own start. Only the last one can end the controller, after roughly 0.9 + 0.25
    // + 0.8 s.
    switch (phase) {
    case 0:
        return Gather(dt);
    case 1:
        return Burst(dt);
    default:
        return Twinkle(dt);
    }
}

bool CHelixGatherBurst::Gather(float dt) {
    // Denser while the spiral is high, then sparser until its end.
    const bool early = elapsed < 0.55f;
    const float end = early ? 0.55f : GatherEnd;
    D3DXVECTOR3 centre, radial;
    const float crossInterval = early ? 0.03f : 0.0525f;
    // The carry keeps what is left of an interval for the next frame, so the rate does not depend
    // on the frame time. Each stream has its own slot: 0 crosses, 1 sparks, 2 twinkles, 3 glows.
    // Sharing a slot would disturb both rates.
    const uint32_t crosses = EmitCountWithCarry(crossInterval, end, elapsed, dt, &carry[0]);
    for (uint32_t k = 0; k < crosses; ++k) {
        // Each pair is placed at its own moment within the frame. With the frame's time alone, a
        // long frame would stack all its pairs on one point and leave gaps in the spiral.
        HelixGather_Point(position, size, Catalogue_EmitMoment(elapsed, dt, k, crossInterval, GatherEnd),
                          &centre, &radial);
        HelixCross(centre - radial, crossColour);
        HelixCross(centre + radial, crossColour);
    }
    const float sparkInterval = early ? 0.02f : 0.036f;
    const uint32_t sparks = EmitCountWithCarry(sparkInterval, end, elapsed, dt, &carry[1]);
    for (uint32_t k = 0; k < sparks; ++k) {
        HelixGather_Point(position, size, Catalogue_EmitMoment(elapsed, dt, k, sparkInterval, GatherEnd),
                          &centre, &radial);
        HelixSpark(centre - radial, sparkColour);
        HelixSpark(centre + radial, sparkColour);
    }
    if (elapsed >= GatherEnd) {
        Kit_Flat("circle_17", Kit_Desc(position + D3DXVECTOR3(0, 0.1f, 0), 0, 0, crossColour), 1.0f)
            .SizeTo(1.23f * size, 1.23f * size, Ease_Linear)
            .Envelope(0.3f, 0.7f);
        // Without this reset Burst would find its 0.01 s mark already passed and make no fountain.
        elapsed = 0;
        phase = 1;
        PlaySounds({"ef107"});
    }
    return true;
}

bool CHelixGatherBurst::Burst(float dt) {
    // True only in the frame in which the clock passes 0.01 s, so the fountain is thrown once
    // although this phase runs for many frames.
    if (CrossedThisFrame(0.01f, elapsed, dt)) {
        // A fountain of crosses that falls back.
        const int32_t n = static_cast<int32_t>(size * 9);
        for (int32_t i = 0; i < n; ++i) {
            const float life = RandRange(1.1f, 1.6f);
            const float s = RandRange(0.7f, 1.3f);
            const float r = RandTo(TwoPi);
            KitBillboard cross = Kit_Screen("cross_00", Kit_Desc(position, s, r, crossColour), life);
            // The track is reached through the raw pointer below, so a failed spawn must be
            // skipped first.
            if (!cross) continue;
            D3DXVECTOR3 v = RandInDiscXZ(0.9f * size);
            v.y = std::sqrt(RandRange(10.0f, 15.0f) * size);
            // The pull is tied to the upward speed, so the time to the top, speed over pull, stays
            // between 0.71 and 0.91 in the track's units whatever the size. At size 3.5 the upward
            // speed is about 5.9 to 7.2.
            const D3DXVECTOR3 a(0, -RandRange(1.1f, 1.4f) * v.y, 0);
            cross.get()->positionTrack.SetVec3Pair(v, a, Ease_Linear, &Track_BallisticVec3);
            cross.Flicker(ByteFraction(RandUIntRange(70, 100)));
        }
    }
    if (elapsed >= 0.25f) {
        PlaySounds({"ef108"});
        elapsed = 0;
        phase = 2;
    }
    return true;
}

bool CHelixGatherBurst::Twinkle(float dt) {
    const uint32_t twinkles = EmitCountWithCarry(0.035f, 0.8f, elapsed, dt, &carry[2]);
    for (uint32_t k = 0; k < twinkles; ++k) {
        const float life = RandRange(0.8f, 1.2f);
        D3DCOLOR colour;
        // One in four takes each of the two blues; the remaining half are white.
        switch (RandBelow(4)) {
        case 0:
            colour = Kit_Argb(RandUIntRange(200, 255), 50, 50, 200);
            break;
        case 1:
            colour = Kit_Argb(RandUIntRange(150, 200), 30, 145, 255);
            break;
        default:
            colour = Kit_Argb(RandUIntRange(200, 255), 255, 255, 255);
            break;
        }
        SpawnTwinkleCross(position, life, 6.0f, 0.8f * size, colour);
    }
    if (elapsed < 0.3f) {
        // A larger size shortens the interval and so gives more glows to fill the wider disc: at
        // size 3.5 it is about 0.14 s, which makes two intervals in the 0.3 s, with two glows
        // each.
        const uint32_t glows = EmitCountWithCarry(0.5f / size, 0.3f, elapsed, dt, &carry[3]);
        for (uint32_t k = 0; k < 2 * glows; ++k) {
            const float life = RandRange(1.1f, 1.4f);
            const D3DXVECTOR3 at = position + RandInDiscXZ(0.75f * size) + D3DXVECTOR3(0, 1, 0);
            const D3DCOLOR colour = Kit_Argb(RandUIntRange(50, 75), 255, 255, 255);
            const float s = RandRange(2.0f, 3.0f);
            Kit_Flat("ball_03", Kit_Desc(at, 0, 0, colour), life)
                .SizeTo(s, s, Ease_Linear)
                .Envelope(0.3f, 0.7f);
        }
    }
    return elapsed < 0.8f;
}

// ---- CRisingLightColumns --------------------------------------------------------

// Silent: the flag is kept and never read.
CRisingLightColumns::CRisingLightColumns(const D3DXVECTOR3& position, float scale, bool isLast,
                                         D3DCOLOR colour)
    : CCatalogueController(position, scale * 3.5f, isLast), colour(colour) {}

bool CRisingLightColumns::Update(float) {
    // Waits for the same constant that ends the spiral, so the columns rise as the strands meet.
    // After that a single update makes all three and the controller ends.
    if (elapsed <= GatherEnd) return true;
    constexpr float Heights[3] = {3.2f, 2.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        const ShapeDesc desc(position, D3DXVECTOR3(0.7f * size, 0, 0.7f * size), RandTo(TwoPi), colour,
                             UVRect{0, 0, 10, 0.95f});
        CShapeEffect* column = Catalogue_Tube(desc, 2.0f, 2, 16, 1, 1.4f, 1.0f, "effect09");
        // A failed tube also gives up the columns after it; those already made stay.
        if (!column) return false;
        column->SetAlphaA(0);
        column->scaleTrack.SetVec3(D3DXVECTOR3(0.8f * size, Heights[i] * size, 0.8f * size), Ease_Linear,
                                   &Track_LerpVec3);
        // The middle column turns 9 degrees one way and the outer two 9 degrees the other way. All
        // widen equally and differ in height.
        column->rotationTrack.SetFloat(i == 1 ? Pi / 20 : -Pi / 20, Ease_Linear, &Track_OffsetFloat);
        column->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Square, &Track_EnvelopeFloat);
    }
    return false;
}

// ---- CCrossFlareSwarm -----------------------------------------------------------

CCrossFlareSwarm::CCrossFlareSwarm(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour)
    : CCatalogueController(position, scale * 3.5f, isLast), colour(colour) {
    PlaySounds({"ef112z"});
}

bool CCrossFlareSwarm::Update(float dt) {
    const uint32_t n = EmitCountWithCarry(0.12f, 0.95f, elapsed, dt, &carry);
    for (uint32_t k = 0; k < n; ++k) {
        // Each emission makes a large and a small flare, and each draws its own random place, so
        // the two are not concentric.
        for (float flareSize : {4.5f, 2.0f}) {
            const D3DXVECTOR3 at =
                position + RandInRingXZ(0.3f * size, 0.8f * size) + D3DXVECTOR3(0, RandRange(1.2f, 6.0f), 0);
            SpawnCrossFlare(RandRange(0.8f, 1.2f), at, flareSize, Pi / 4, colour);
        }
    }
    return elapsed < 0.95f;
}

// ---- CDescendingOrb ----------------------------------------------------------------

// Silent: the flag is kept and never read.
CDescendingOrb::CDescendingOrb(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, bool isLast)
    : CCatalogueController(position, scale * 5.5f, isLast), colour(colour) {}

// Only the ground rings follow size; the drop height, the orb and the field of rising crosses are
// fixed. The orb needs 0.9 s to fall 6.6 units, and the later steps are timed to that landing.
bool CDescendingOrb::Update(float dt) {
    if (CrossedThisFrame(0.01f, elapsed, dt)) {
        const D3DXVECTOR3 start = position + D3DXVECTOR3(0, 6.6f, 0);
        Kit_Screen("ball_02", Kit_Desc(start, 4, 0, colour), 0.9f)
            .MoveTo(position, Ease_Linear)
            .Envelope(0.2f, 0.8f);
        Kit_Screen("shine_00", Kit_Desc(start, 4, 0, colour), 0.9f)
            .MoveTo(position, Ease_Linear)
            .SizeTo(5.2f, 5.2f, Ease_Linear)
            .Spin(Pi)
            .Envelope(0.2f, 0.8f);
    }
    // One ring at the landing and one 0.15 s later. Each time is tested separately, so a long
    // frame that passes both still makes both rings.
    for (float at : {0.9f, 1.05f}) {
        if (!CrossedThisFrame(at, elapsed, dt)) continue;
        Kit_Flat("circle_04", Kit_Desc(position + D3DXVECTOR3(0, 0.1f, 0), 0, 0, colour), 0.9f)
            .SizeTo(size, size, Ease_Sqrt)
            .Envelope(0.2f, 0.8f);
    }
    if (elapsed > 0.9f) {
        const uint32_t n = EmitCountWithCarry(0.07f, 2.0f, elapsed, dt, &carry);
        for (uint32_t k = 0; k < n; ++k) {
            const float s = RandRange(1.2f, 1.6f);
            const float life = RandRange(1.0f, 1.3f);
            const D3DXVECTOR3 at = position + RandInDiscXZ(4.4f);
            const D3DXVECTOR3 rise(0, RandRange(0.8f, 1.2f) * 6, 0);
            Kit_Screen("cross_01", Kit_Desc(at, s, 0, colour), life)
                .MoveBy(rise, Ease_Linear)
                .Flicker(ByteFraction(RandUIntRange(80, 130)));
        }
    }
    return elapsed < 2.0f;
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// One colour for each part; sparks and crosses both belong to the helix burst.
struct Scheme {
    D3DCOLOR crosses, sparks, columns, swarm, orb;
};
constexpr Scheme Blue{Kit_Argb(120, 100, 100, 200), Kit_Argb(150, 50, 50, 200), Kit_Argb(75, 100, 100, 200),
                      Kit_Argb(180, 255, 255, 255), Kit_Argb(120, 100, 100, 200)};
constexpr Scheme Purple{Kit_Argb(120, 100, 50, 150), Kit_Argb(150, 100, 50, 150), Kit_Argb(100, 100, 50, 150),
                        Kit_Argb(180, 255, 255, 255), Kit_Argb(200, 100, 50, 150)};

// The controllers of a strength, weakest first; the last one made.
CEffect* LaunchStrength(const EffectLaunch& launch, const Scheme& scheme, int strength) {
    const D3DXVECTOR3& p = launch.point;
    const bool last = launch.IsLast();
    CEffect* made =
        Controller_Launch<CHelixGatherBurst>(p, launch.scale, last, scheme.crosses, scheme.sparks, true);
    if (strength >= 2) made = Controller_Launch<CRisingLightColumns>(p, launch.scale, last, scheme.columns);
    if (strength >= 3) made = Controller_Launch<CCrossFlareSwarm>(p, launch.scale, last, scheme.swarm);
    // The orb takes its colour before the flag, unlike the columns and the swarm. Colour and bool
    // convert into each other silently, so a swapped pair would still compile.
    if (strength >= 4) made = Controller_Launch<CDescendingOrb>(p, launch.scale, scheme.orb, last);
    return made;
}

template <int Strength> CEffect* LaunchBlue(const EffectLaunch& launch) {
    return LaunchStrength(launch, Blue, Strength);
}
template <int Strength> CEffect* LaunchPurple(const EffectLaunch& launch) {
    return LaunchStrength(launch, Purple, Strength);
}

} // namespace

void HelixGather_Register() {
    // The template argument is the strength. Blue has several numbers for strengths 1 to 3; purple
    // has one number for each strength.
    for (int32_t n : {19, 161})
        Effect_RegisterLauncher(n, LaunchBlue<1>);
    for (int32_t n : {20, 68, 162})
        Effect_RegisterLauncher(n, LaunchBlue<2>);
    for (int32_t n : {21, 163})
        Effect_RegisterLauncher(n, LaunchBlue<3>);
    Effect_RegisterLauncher(164, LaunchBlue<4>);
    Effect_RegisterLauncher(165, LaunchPurple<1>);
    Effect_RegisterLauncher(166, LaunchPurple<2>);
    Effect_RegisterLauncher(167, LaunchPurple<3>);
    Effect_RegisterLauncher(168, LaunchPurple<4>);
}
