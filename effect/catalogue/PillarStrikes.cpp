/*
 * Draws four brief ground strikes out of tubes, flat circles, screen sprites and wind flares. Each
 * constructor does what must happen at once: light flash, camera shake, sounds and, for two of
 * them, the first shapes. Update then adds shapes on a timetable read from the inherited elapsed,
 * with dimensions mostly multiples of the inherited size. Steady streams keep their remainder in
 * carry, staged columns count themselves in waves, and single events use CrossedThisFrame. Update
 * returns true until the strike's end time, or false early when a tube cannot be made.
 * PillarStrikes_Register ties the effect numbers to small adapters that lead to Controller_Launch.
 */
#include "effect/catalogue/PillarStrikes.h"

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
const D3DXVECTOR3 Up(0, 1, 0);
// Lifts flat circles a little above the target point; a circle lying exactly in the plane of the
// floor would flicker against it under a depth test.
const D3DXVECTOR3 Ground(0, 0.1f, 0);

} // namespace

// ---- Light pillar burst ------------------------------------------------------------

CLightPillarBurst::CLightPillarBurst(const D3DXVECTOR3& p, float scale)
    : CCatalogueController(p, 4 * scale, true) {
    // The base constructor has already run, so position and size are ready here: at scale 1 size
    // is 4 and the last argument comes to 24.
    LightFlash(0.5f, 0.2f, 0.3f, position, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 6 * size);
    ShakeBattleCamera(0.85, 0.4f);
    Catalogue_Sounds({"ef060", "ef931", "ef806", "ef933"});
}

// One single circle and three streams at intervals of 0.08, 0.1 and 0.11. Each stream passes its
// own carry slot; sharing one would mix their remainders and upset all three rhythms. A tube that
// fails returns false on the spot, so the streams after it are skipped in that frame too.
bool CLightPillarBurst::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    // Tests for the moment of crossing. A plain comparison with elapsed would stay true afterwards
    // and lay another circle every frame.
    if (CrossedThisFrame(0.06f, e, dt))
        Kit_Flat("circle_02", Kit_Desc(P + Ground, 1.3f * s, 0, Kit_Argb(200, 50, 200, 50)), 0.85f)
            .Envelope(0.35f, 0.7f);
    // Cylinders that narrow while they shoot up.
    for (uint32_t n = EmitCountWithCarry(0.08f, LIGHT_PILLAR_END, e, dt, &carry[0]); n > 0; --n) {
        // Starts with no height and full width, and trades one for the other: at scale 1 the width
        // factor goes from 4 to 0.4 while the height goes from 0 to 24. The random turn keeps
        // overlapping pillars from showing their texture in the same position.
        KitShape pillar = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi),
                                             Kit_Argb(50, 255, 255, 255), UVRect{0, 0, 3, 0.8f}),
                                   0.3f, 16, 1, 1.0f, 1.0f, "effect01");
        if (!pillar) return false;
        pillar.ScaleTo(D3DXVECTOR3(0.1f * s, 6 * s, 0.1f * s), Ease_Sqrt)
            .UVTo(UVRect{0, 0, 3, 1}, Ease_Sqrt)
            .Envelope(0.3f, 0.7f)
            .Gradient(Kit_Rgb(255, 255, 255), Kit_Rgb(50, 200, 50))
            .TopAlpha(30)
            .BottomAlpha(90);
    }
    for (uint32_t n = EmitCountWithCarry(0.1f, LIGHT_PILLAR_END, e, dt, &carry[1]); n > 0; --n) {
        KitShape glow = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi), Kit_Argb(150, 50, 200, 50), UVRect{0, 0, 2, 1}),
            0.28f, 16, 1, 1.8f, 1.0f, "effect09");
        if (!glow) return false;
        // The glow climbs to 2.8 sizes against the pillar's 6, so it stays round the lower half:
        // 11.2 against 24 at scale 1.
        glow.ScaleTo(D3DXVECTOR3(0.15f * s, 2.8f * s, 0.15f * s), Ease_Sqrt)
            .Envelope(0.1f, 0.35f)
            .TopAlpha(100)
            .BottomAlpha(150);
    }
    // Tall thin tubes that flatten into wide rings; a second emission of
    // the same step turns the other way.
    const uint32_t rings = EmitCountWithCarry(0.11f, LIGHT_PILLAR_END, e, dt, &carry[2]);
    // A step shorter than the interval normally yields one emission, so j is 0 and both tubes of
    // the pair spin the same way, differing only in their random start angle. Two emissions in a
    // long step give four tubes, the second pair reversed.
    for (uint32_t j = 0; j < rings; ++j) {
        for (int i = 0; i < 2; ++i) {
            // The starting height of 7 is absolute, so it does not grow with the scale; the final
            // width of 4 sizes does.
            KitShape ring = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 7, 0), RandTo(TwoPi),
                                               Kit_Argb(200, 100, 100, 200), UVRect{0, 0, 3, 1}),
                                     0.4f, 16, 1, 1.0f, 0.65f, "effect01");
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(4 * s, 0, 4 * s), Ease_Sqrt)
                .Envelope(0.2f, 0.6f)
                .Spin(j == 0 ? Pi / 2 : -Pi / 2)
                .TopAlpha(200)
                .BottomAlpha(0);
        }
        Kit_Flat("circle_18", Kit_Desc(P + Up, 0, 0, Kit_Argb(255, 200, 50, 50)), 0.4f)
            .SizeTo(4 * s, 4 * s, Ease_Sqrt)
            .Envelope(0.2f, 0.6f);
    }
    // The same constant bounds the three streams above, so changing it alters both how long the
    // controller runs and how many shapes it emits.
    return e < LIGHT_PILLAR_END;
}

CLightPillarBurst* LightPillarBurst_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CLightPillarBurst>(position, scale);
}

// ---- Flame columns -----------------------------------------------------------------

CFlameColumns::CFlameColumns(const D3DXVECTOR3& p, float scale)
    : CCatalogueController(p, 4.5f * scale, true) {
    LightFlash(0.05f, 0.25f, 0.5f, position, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 3.5f * size);
    ShakeBattleCamera(0.6, 0.55f);
    Catalogue_Sounds({"ef803", "ef101z"});
    const float s = size;
    // The closing tube; without it the columns go on.
    Kit_Tube(
        ShapeDesc(position, D3DXVECTOR3(s, 0, s), 0, Kit_Argb(200, 255, 255, 255), UVRect{0, 0, 1, 0.5f}),
        0.5f, 16, 1, 0.7f, 1.0f, "effect06")
        .ScaleTo(D3DXVECTOR3(0, 7 * s, 0), Ease_Sqrt)
        .Envelope(0.1f, 0.5f)
        .Gradient(Kit_Rgb(200, 100, 50), Kit_Rgb(200, 50, 50))
        .TopAlpha(0)
        .BottomAlpha(200);
}

// Two parts on separate clocks: three columns released by the waves counter, and a stream of
// closing cones that stops at 0.5, before the controller itself ends.
bool CFlameColumns::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    // The three tables are read with the same index, so they must keep equal lengths, matching the
    // 3 in the loop, and Times must ascend. Later columns are wider but lower.
    static constexpr float Times[3] = {0.01f, 0.125f, 0.25f};
    static constexpr float Radii[3] = {1.6f, 1.8f, 2.0f};
    static constexpr float Heights[3] = {6.5f, 5.3f, 4.0f};
    // A while loop, so that a long step catches up: if the first frame arrives with elapsed at
    // 0.13, waves 0 and 1 both start in it and wave 2 waits for 0.25.
    while (waves < 3 && e >= Times[waves]) {
        KitShape column = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi),
                                             Kit_Argb(200, 200, 100, 50), UVRect{0, 0, 2, 1}),
                                   0.5f, 16, 1, Radii[waves], 1.0f, "effect09");
        if (!column) return false;
        column.ScaleTo(D3DXVECTOR3(0.2f * s, Heights[waves] * s, 0.2f * s), Ease_Sqrt)
            .Envelope(0.1f, 0.35f)
            .Gradient(Kit_Rgb(80, 20, 20), Kit_Rgb(200, 100, 50))
            .TopAlpha(0)
            .BottomAlpha(150);
        // Counts the wave as done; without this step the loop would never leave the same entry.
        ++waves;
    }
    if (e < 0.5f) {
        for (uint32_t n = EmitCountWithCarry(0.09f, 0.5f, e, dt, &carry); n > 0; --n) {
            // The tube has no height at either end of its life and shrinks from 3 sizes to
            // nothing, while the circle launched with it opens from nothing to 3 sizes: one closes
            // in as the other spreads, over the same 0.3 seconds.
            KitShape cone = Kit_Tube(ShapeDesc(P + Ground, D3DXVECTOR3(3 * s, 0, 3 * s), RandTo(TwoPi),
                                               Kit_Argb(255, 200, 100, 50), UVRect{0, 0, 1, 1}),
                                     0.3f, 16, 1, 1.0f, 0, "effect06");
            if (!cone) return false;
            cone.ScaleTo(D3DXVECTOR3(0, 0, 0), Ease_Sqrt)
                .Envelope(0.25f, 0.55f)
                .TopAlpha(80)
                .BottomAlpha(120);
            Kit_Flat("circle_11", Kit_Desc(P + Ground, 0, 0, Kit_Argb(150, 100, 100, 200)), 0.3f)
                .SizeTo(3 * s, 3 * s, Ease_Sqrt)
                .Envelope(0.3f, 0.5f)
                .DepthTest(true);
        }
    }
    return e < FLAME_COLUMNS_END;
}

CFlameColumns* FlameColumns_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CFlameColumns>(position, scale);
}

// ---- Red eruption ------------------------------------------------------------------

CRedEruption::CRedEruption(const D3DXVECTOR3& p, float scale_)
    : CCatalogueController(p, 16 * scale_, true), scale(scale_) {
    LightFlash(0.4f, 0.05f, 0.3f, position, LightFlash_Colour(Kit_Argb(255, 200, 50, 50)), 1.4f * size);
    ShakeBattleCamera(0.6, 0.4f);
    Catalogue_Sounds({"ef810", "ef061", "ef074z"});
    const float s = size;
    // The balls are all thrown from the constructor, so they appear once however many times Update
    // runs.
    for (int i = 0; i < 20; ++i) {
        const D3DXVECTOR3 o = RandInDiscXZ(0.23f * s);
        const char* texture = RandBelow(2) != 0 ? "ball_02" : "ball_05";
        // Uses scale, not size: size already holds a factor of 16, so 0.65 of it would be 10.4 at
        // scale 1 instead of 0.65.
        const float half = scale * RandRange(0.5f, 0.65f);
        const float life = RandRange(0.3f, 0.45f);
        // The sideways movement is a multiple of the ball's own offset, so balls spread away from
        // the centre: an offset of 2 moves on by 2.3 to 2.8. The rise is drawn separately, 4.8 to
        // 21.6 at scale 1, and a ball near the centre goes almost straight up.
        const D3DXVECTOR3 v(o.x * RandRange(1.15f, 1.4f), RandRange(0.3f * s, 1.35f * s),
                            o.z * RandRange(1.15f, 1.4f));
        Kit_Screen(texture, Kit_Desc(position + o, half, 0, Kit_Argb(255, 200, 50, 50)), life)
            .MoveBy(v, Ease_Sqrt)
            .Envelope(0.2f, 0.5f);
    }
}

bool CRedEruption::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    static constexpr float Times[3] = {0.01f, 0.08f, 0.16f};
    static constexpr float Radii[3] = {2.6f, 3.0f, 3.4f};
    static constexpr float Heights[3] = {1.63f, 1.44f, 1.25f};
    // Each wave is a pair of spikes turning against each other. The counter moves on only after
    // both exist, and as in the flame columns a long step may release several waves.
    while (waves < 3 && e >= Times[waves]) {
        for (int i = 0; i < 2; ++i) {
            KitShape spike = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0.16f * s, 0, 0.16f * s), RandTo(TwoPi),
                                                Kit_Argb(255, 200, 50, 50), UVRect{0, 0, 5, 1}),
                                      0.3f, 16, 1, Radii[waves], 1.2f, "effect01");
            if (!spike) return false;
            spike.Spin(i == 0 ? 0.3f * Pi : -0.3f * Pi)
                .ScaleTo(D3DXVECTOR3(0.06f * s, Heights[waves] * s, 0.06f * s), Ease_Sqrt)
                .Envelope(0.2f, 0.55f)
                .Gradient(Kit_Rgb(200, 50, 50), Kit_Rgb(200, 100, 150), Ease_Sqrt)
                .TopAlpha(30)
                .BottomAlpha(90);
        }
        ++waves;
    }
    // Only the width grows here, from 0 to one size; the height stays at 0.2 sizes throughout, so
    // the pair reads as a spreading band.
    if (CrossedThisFrame(0.1f, e, dt)) {
        for (int i = 0; i < 2; ++i) {
            KitShape ring = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 0.2f * s, 0), 0,
                                               Kit_Argb(255, 200, 100, 150), UVRect{0, 0.01f, 6, 1}),
                                     0.5f, 16, 1, 1.2f, 0.65f, "effect01");
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(s, 0.2f * s, s), Ease_Linear)
                .Envelope(0, 0.5f)
                .Spin(i == 0 ? 0.3f * Pi : -0.3f * Pi)
                .BottomAlpha(50);
        }
    }
    // Holds the wind flares back until the first two waves are due; carry stays at 0 until then.
    if (e > 0.12f) {
        for (uint32_t n = EmitCountWithCarry(0.025f, RED_ERUPTION_END, e, dt, &carry); n > 0; --n) {
            // Drawing into locals fixes the order of the random draws. Written inside the call,
            // C++ would leave the order of the arguments open.
            const float life = RandRange(0.25f, 0.4f);
            const float to = s * RandRange(1.0f, 1.2f);
            const float rotation = RandTo(TwoPi);
            const D3DCOLOR c = Kit_Alpha(0xFFFFFF, RandUIntRange(100, 150));
            SpawnSwellingFlareWorld("wind_00", life, P + Up, 1.0f, to, rotation, c, 2, &Up);
        }
    }
    return e < RED_ERUPTION_END;
}

CRedEruption* RedEruption_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CRedEruption>(position, scale);
}

// ---- Rising pillar storm -----------------------------------------------------------

CRisingPillarStorm::CRisingPillarStorm(const D3DXVECTOR3& p, float scale)
    : CCatalogueController(p, 3 * scale, true) {
    LightFlash(0.5f, 0.2f, 0.3f, position + D3DXVECTOR3(0, 2.3f, 0),
               LightFlash_Colour(Kit_Argb(255, 200, 100, 150)), 7 * size);
    ShakeBattleCamera(0.85, 0.4f);
    Catalogue_Sounds({"ef931", "ef060", "ef048", "ef70z"});
}

// Combines one opening circle, two timed pillars, a stream of rings and a stream of wind flares;
// the two streams keep separate carry slots.
bool CRisingPillarStorm::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    if (CrossedThisFrame(0.01f, e, dt))
        Kit_Flat("circle_02", Kit_Desc(P + Ground, 0, 0, Kit_Argb(120, 255, 255, 255)), 0.75f)
            .SizeTo(2.2f * s, 2.2f * s, Ease_Sqrt)
            .Envelope(0.1f, 0.65f);
    // Each time is tested on its own, so a step that spans both 0.01 and 0.1 still makes both
    // pillars.
    for (float t : {0.01f, 0.1f}) {
        if (!CrossedThisFrame(t, e, dt)) continue;
        KitShape pillar = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 0, 0), RandTo(TwoPi),
                                             Kit_Argb(100, 200, 100, 50), UVRect{0, 0, 1, 0.4f}),
                                   0.65f, 16, 1, 1.0f, 1.0f, "effect06");
        if (!pillar) return false;
        // Opens from nothing to one size in width but to a fixed height of 15, so a larger scale
        // gives thicker pillars, not taller ones.
        pillar.ScaleTo(D3DXVECTOR3(s, 15, s), Ease_Sqrt)
            .Spin(0.3f * Pi)
            .UVTo(UVRect{0, 0.01f, 1, 0.2f}, Ease_Linear)
            .Envelope(0.35f, 0.75f)
            .Gradient(Kit_Rgb(100, 100, 200), Kit_Rgb(200, 100, 150))
            .TopAlpha(70)
            .BottomAlpha(120);
    }
    // n passes of n rings each: one ring per emission in the usual step.
    const uint32_t n = EmitCountWithCarry(0.12f, PILLAR_STORM_END, e, dt, &carry[0]);
    // The count is used twice, so rings go up with its square: one emission makes one ring and one
    // circle, two in a long step make four rings and two circles. Within a pass the first ring
    // turns one way and any others the opposite way.
    for (uint32_t pass = 0; pass < n; ++pass) {
        for (uint32_t j = 0; j < n; ++j) {
            KitShape ring = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 3, 0), 0, 0xFFFFFFFF, UVRect{0, 0, 6, 1}),
                                     0.5f, 16, 1, 1.0f, 0.5f, "effect01");
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(7 * s, 1, 7 * s), Ease_Linear)
                .TurnTo(j == 0 ? -0.3f * Pi : 0.3f * Pi)
                .Envelope(0.25f, 0.6f)
                .Gradient(Kit_Rgb(100, 50, 150), Kit_Rgb(255, 100, 70))
                .TopAlpha(200)
                .BottomAlpha(30);
        }
        // Runs against the rings: it starts at their final 7 sizes and draws in to 5.25, at scale
        // 1 from 21 to 15.75.
        Kit_Flat("circle_19", Kit_Desc(P + Ground, 7 * s, 0, Kit_Argb(100, 255, 255, 255)), 0.5f)
            .SizeTo(5.25f * s, 5.25f * s, Ease_Linear)
            .Envelope(0.3f, 0.7f);
    }
    for (uint32_t k = EmitCountWithCarry(0.09f, PILLAR_STORM_END, e, dt, &carry[1]); k > 0; --k) {
        // Each emission makes one flare per colour, each with its own draws, so the two differ in
        // height, size and turn as well.
        for (D3DCOLOR rgb : {Kit_Rgb(30, 45, 130), Kit_Rgb(150, 150, 50)}) {
            const float life = RandRange(0.3f, 0.4f);
            const D3DXVECTOR3 at = P + D3DXVECTOR3(0, RandRange(1, 3.5f), 0);
            const float to = RandRange(3.5f, 4) * s;
            const float rotation = RandTo(TwoPi);
            const D3DCOLOR c = Kit_Alpha(rgb, RandUIntRange(200, 255));
            SpawnSwellingFlareWorld("wind_00", life, at, s, to, rotation, c, 2, &Up);
        }
    }
    return e < PILLAR_STORM_END;
}

CRisingPillarStorm* RisingPillarStorm_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CRisingPillarStorm>(position, scale);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// The adapters give the four launch functions the one signature the dispatcher accepts; of the
// request they use only the point and the scale.
CEffect* LaunchLightPillar(const EffectLaunch& l) {
    return LightPillarBurst_Launch(l.point, l.scale);
}
CEffect* LaunchFlameColumns(const EffectLaunch& l) {
    return FlameColumns_Launch(l.point, l.scale);
}
CEffect* LaunchRedEruption(const EffectLaunch& l) {
    return RedEruption_Launch(l.point, l.scale);
}
CEffect* LaunchPillarStorm(const EffectLaunch& l) {
    return RisingPillarStorm_Launch(l.point, l.scale);
}

} // namespace

// Has to run before any of these numbers is requested, since this is where they become known to
// the dispatcher.
void PillarStrikes_Register() {
    Effect_RegisterLauncher(139, LaunchLightPillar);
    Effect_RegisterLauncher(147, LaunchFlameColumns);
    Effect_RegisterLauncher(154, LaunchRedEruption);
    Effect_RegisterLauncher(155, LaunchPillarStorm);
}
