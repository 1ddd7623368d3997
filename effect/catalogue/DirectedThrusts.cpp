/*
 * Runs two short controllers that send a blow from a target along a direction. Each constructor
 * plays the sounds, flash, camera shake and opening shapes at once; Update then turns the time of
 * each step into rings, tubes, streaks or sparks set out along the direction. Progress is measured
 * as u, the share of the wave that has passed, which gives both the distance from the target and
 * the size, length or life of what is spawned. Each stream keeps its remainder in its own carry
 * slot, and Update returns false when the wave is over. The adapters at the bottom tie effect
 * numbers to the controllers.
 */
#include "effect/catalogue/DirectedThrusts.h"

#include <cmath>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

} // namespace

// ---- Thrust wave -------------------------------------------------------------------

CThrustWave::CThrustWave(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float scale_)
    : CCatalogueController(p, 15 * scale_, true), direction(d), scale(scale_) {
    // R is the reach, 15 * scale, and s the plain scale. The opening glow starts 4.2 * s behind
    // the target and moves 1.4 * R forward, so at scale 1 it travels from -4.2 to 16.8, a little
    // past the reach of 15.
    const float R = size, s = scale;
    const D3DXVECTOR3& D = direction;
    LightFlash(0.05f, 0.15f, 0.4f, position, LightFlash_Colour(Kit_Argb(255, 100, 100, 200)), 1.5f * R);
    ShakeBattleCamera(0.6, 0.4f);
    for (const char* name : {"ef808z", "ef810", "ef931"})
        Catalogue_Sound(name);
    // A glow that shoots forward from behind the target.
    Kit_Band(ShapeDesc(position - D * 4.2f * s, D3DXVECTOR3(1.8f * s, 10.08f * s, 1.8f * s), 0,
                       Kit_Argb(255, 200, 150, 100), UVRect{0, 0.5f, 1, 1}),
             0.32f, 16, 16, 0, 0.6f * Pi, "effect06")
        .MoveBy(D * R * 1.4f, Ease_Sqrt)
        .Envelope(0.25f, 0.7f)
        .TopAlpha(255)
        .BottomAlpha(50)
        .Axis(D);
}

bool CThrustWave::Update(float dt) {
    const float e = elapsed, R = size, s = scale, L = THRUST_WAVE_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    // The streams run at different intervals, so each needs its own carry slot; sharing one would
    // let the remainder of one stream shift the timing of another. An interval of 0.073 s over 0.3
    // s gives about four rings.
    const uint32_t rings = EmitCountWithCarry(0.073f, L, e, dt, &carry[0]);
    for (uint32_t k = 0; k < rings; ++k) {
        // The square root keeps the rings wide for most of the wave and closes them quickly at the
        // end. At scale 1 and u = 0.75, w is 0.25, r is 7.5, half the full 15, and the ring sits
        // 0.85 * 0.75 * 15 = 9.6 units out. The root needs u to stay at or below 1.
        const float u = Catalogue_EmitMoment(e, dt, k, 0.073f, L) / L, w = 1 - u, r = std::sqrt(w) * R;
        KitShape ring = Kit_Tube(ShapeDesc(P + D * 0.85f * u * R,
                                           D3DXVECTOR3(0.25f * w * R, -0.2f * w * R, 0.25f * w * R), 0,
                                           Kit_Argb(100, 100, 100, 200), UVRect{0, 0, 8, 1}),
                                 0.25f, 16, 1, 1.0f, 0.5f, "effect06");
        // A ring that could not be made ends the whole wave early, with the same false that marks
        // its normal end.
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(r, -0.1f * r, r), Ease_Linear)
            .Envelope(0.2f, 0.8f)
            .TopAlpha(100)
            .BottomAlpha(200)
            .Axis(D);
    }
    const uint32_t tubes = EmitCountWithCarry(0.029f, L, e, dt, &carry[1]);
    for (uint32_t k = 0; k < tubes; ++k) {
        const float u = Catalogue_EmitMoment(e, dt, k, 0.073f, L) / L;
        // Two tubes share each place but draw their own starting angle, so their textures do not
        // line up.
        for (int i = 0; i < 2; ++i) {
            KitShape tube = Kit_Tube(ShapeDesc(P + D * 0.9f * u * R, D3DXVECTOR3(s, 0, s), RandTo(TwoPi),
                                               Kit_Argb(150, 200, 100, 150), UVRect{0, 0.01f, 1.5f, 1}),
                                     0.2f, 16, 1, 1.3f, 0.7f, "effect09");
            if (!tube) return false;
            // The tube starts with no length and stretches backwards along the direction. Unlike
            // the rings, later tubes end up longer: 4 * s at u = 0, growing to 11 * s at u = 1.
            tube.ScaleTo(D3DXVECTOR3(2 * s, (-4 - 7 * u) * s, 2 * s), Ease_Linear)
                .Envelope(0.1f, 0.7f)
                .Gradient(Kit_Rgb(200, 100, 150), Kit_Rgb(200, 50, 50))
                .TopAlpha(150)
                .BottomAlpha(0)
                .Axis(D);
        }
    }
    // Spindles stop at 0.26 s, before the wave itself does, and carry[2] is touched only inside
    // this block.
    if (e < 0.26f) {
        const uint32_t spindles = EmitCountWithCarry(0.015f, 0.26f, e, dt, &carry[2]);
        for (uint32_t k = 0; k < spindles; ++k) {
            const float u = Catalogue_EmitMoment(e, dt, k, 0.02f, L) / L, w = 1 - u;
            // The spindle's thickness stays at 0.04 * R while its length falls with the square
            // root of w, from 7.5 to nothing at scale 1. The extra 2 * s puts even the first one
            // ahead of the target.
            KitShape spindle = Kit_Band(ShapeDesc(P + D * (u * R + 2 * s),
                                                  D3DXVECTOR3(0.04f * R, 0.5f * std::sqrt(w) * R, 0.04f * R),
                                                  0, Kit_Argb(130, 200, 100, 50), UVRect{0, 0, 1, 1}),
                                        0.1f, 8, 8, 0, Pi, nullptr);
            if (!spindle) return false;
            spindle.Envelope(0.4f, 0.5f).TopAlpha(80).BottomAlpha(0).Axis(D);
        }
    }
    // Tested last, so the step that reaches the end still emits what was due in it.
    return e < L;
}

CThrustWave* ThrustWave_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale) {
    return Controller_Launch<CThrustWave>(position, direction, scale);
}

// ---- Lance thrust ------------------------------------------------------------------

CLanceThrust::CLanceThrust(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float scale_)
    : CCatalogueController(p, 12 * scale_, true), direction(d), scale(scale_) {
    const float R = size, s = scale;
    const D3DXVECTOR3& D = direction;
    LightFlash(0.2f, 0.1f, 0.4f, position, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 1.3f * R);
    ShakeBattleCamera(0.8, 0.4f);
    for (const char* name : {"ef933", "ef083z", "ef249z"})
        Catalogue_Sound(name);
    // Two cones opening forward, turned a little either way.
    for (int i = 0; i < 2; ++i) {
        // The signs are opposite, so the cones always turn against each other, but the two angles
        // are drawn separately, each up to 45 degrees, and need not match.
        const float turn = i == 0 ? RandTo(Pi / 4) : -RandTo(Pi / 4);
        // The cone opens from zero width to R while its Y scale stays at -2, which is not
        // multiplied by the scale.
        Kit_Tube(ShapeDesc(position + D * 0.8f * s, D3DXVECTOR3(0, -2, 0), 0, Kit_Argb(100, 200, 50, 50),
                           UVRect{0, 0, 4, 1}),
                 0.42f, 16, 1, 1.4f, 0.1f, "effect06")
            .ScaleTo(D3DXVECTOR3(R, -2, R), Ease_Sqrt)
            .TurnTo(turn)
            .Envelope(0.3f, 0.4f)
            .Gradient(Kit_Rgb(200, 50, 50), Kit_Rgb(255, 255, 255))
            .TopAlpha(100)
            .BottomAlpha(50)
            .Axis(D);
    }
}

bool CLanceThrust::Update(float dt) {
    const float e = elapsed, R = size, s = scale, L = LANCE_THRUST_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    const uint32_t rings = EmitCountWithCarry(0.08f, L, e, dt, &carry[0]);
    for (uint32_t k = 0; k < rings; ++k) {
        // Here r is a plain fraction, not a length as in the thrust wave, so it has to be
        // multiplied by R or s wherever it is used.
        const float u = Catalogue_EmitMoment(e, dt, k, 0.08f, L) / L, r = std::sqrt(1 - u);
        const D3DXVECTOR3 q = P + D * 0.9f * u * R;
        KitShape ring = Kit_Tube(ShapeDesc(q, D3DXVECTOR3(0, -1, 0), RandTo(TwoPi),
                                           Kit_Argb(100, 30, 145, 255), UVRect{0, 0, 6, 1}),
                                 0.37f, 16, 1, 1.0f, 0.4f, "effect06");
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(r * R, -1, r * R), Ease_Sqrt)
            .Envelope(0.35f, 0.4f)
            .Gradient(Kit_Rgb(30, 145, 255), Kit_Rgb(255, 255, 255))
            .TopAlpha(100)
            .BottomAlpha(150)
            .Axis(D);
        // The glow shares q with its ring but sits 0.2 * s behind it. Its final size, 7.2 * s * r,
        // is 0.6 of the ring's 12 * s * r, so the two shrink together along the row.
        Kit_Facing("circle_11", Kit_Desc(q - D * 0.2f * s, 0, 0, Kit_Argb(200, 50, 50, 200)), 0.37f, D)
            .SizeTo(r * s * 7.2f, r * s * 7.2f, Ease_Sqrt)
            .Envelope(0.35f, 0.4f);
    }
    const uint32_t streaks = EmitCountWithCarry(0.015f, L, e, dt, &carry[1]);
    for (uint32_t k = 0; k < streaks; ++k) {
        const float u = Catalogue_EmitMoment(e, dt, k, 0.01f, L) / L;
        const float rotation = RandTo(TwoPi);
        const D3DCOLOR c = Kit_Alpha(Kit_Rgb(200, 50, 50), RandUIntRange(100, 150));
        // Late streaks also die sooner: at u = 0.75 the root is 0.5 and the life falls between
        // 0.15 and 0.5 s.
        const float life = std::sqrt(1 - u) * RandRange(0.3f, 1.0f);
        Kit_Facing("wind_00", Kit_Desc(P + D * 0.9f * u * R, 0, rotation, c), life, D)
            .SizeTo(0.75f * R, 0.75f * R, Ease_Sqrt)
            .Envelope(0.2f, 0.45f);
    }
    if (e < 0.3f) {
        // The columns all stand at the target, so the moment of each emission is not needed and
        // the count can simply run down.
        for (uint32_t n = EmitCountWithCarry(0.08f, 0.3f, e, dt, &carry[2]); n > 0; --n) {
            KitShape column = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0.35f * R, 0, 0.35f * R), RandTo(TwoPi),
                                                 Kit_Argb(50, 135, 205, 235), UVRect{0, 0, 3, 0.8f}),
                                       0.29f, 16, 1, 1.0f, 1.0f, "effect01");
            if (!column) return false;
            // The column narrows to a line as it shoots out to twice the reach, 24 units at scale
            // 1.
            column.ScaleTo(D3DXVECTOR3(0, 2 * R, 0), Ease_Sqrt)
                .UVTo(UVRect{0, 0, 1, 1}, Ease_Sqrt)
                .Envelope(0.3f, 0.6f)
                .Gradient(Kit_Rgb(135, 205, 235), Kit_Rgb(200, 80, 50))
                .TopAlpha(50)
                .BottomAlpha(100)
                .Axis(D);
            // The same picture as the rings' glows: names are looked up
            // without regard to case.
            Kit_Facing("Circle_11", Kit_Desc(P, 0, 0, Kit_Argb(100, 200, 150, 100)), 0.29f, D)
                .SizeTo(0.4f * R, 0.4f * R, Ease_Sqrt)
                .Envelope(0.2f, 0.3f);
        }
    }
    const uint32_t sparks = EmitCountWithCarry(0.045f, L, e, dt, &carry[3]);
    for (uint32_t k = 0; k < sparks; ++k) {
        const float u = Catalogue_EmitMoment(e, dt, k, 0.08f, L) / L;
        // Eight separate bursts per emission, each drawing its own life and size, so they do not
        // fade in step.
        for (int i = 0; i < 8; ++i) {
            const float life = RandRange(0.2f, 0.35f);
            SpawnSparkBurst(life, P + D * 0.9f * u * R, 0.5f * R, RandRange(0.25f, 0.35f),
                            Kit_Rgb(200, 100, 50), 1);
        }
    }
    return e < L;
}

CLanceThrust* LanceThrust_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale) {
    return Controller_Launch<CLanceThrust>(position, direction, scale);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// The request's last-target flag is not passed on, because these controllers sound for every
// target.
CEffect* LaunchThrustWave(const EffectLaunch& l) {
    return ThrustWave_Launch(l.point, l.direction, l.scale);
}
CEffect* LaunchLanceThrust(const EffectLaunch& l) {
    return LanceThrust_Launch(l.point, l.direction, l.scale);
}

} // namespace

void DirectedThrusts_Register() {
    Effect_RegisterLauncher(143, LaunchThrustWave);
    Effect_RegisterLauncher(159, LaunchLanceThrust);
}
