/*
 * Builds short hits out of self-running shapes. Three of the controllers fire their light, camera
 * shake and sounds in the constructor, and their Update then spawns rings, sparks and glows that
 * carry their own lifetimes, so a controller may end while its shapes still play. The impact burst
 * spends everything in one step; the shock ring and the cross burst walk a small table of times
 * with a wave counter. The cross burst hands its rings to separate pulse emitters, which run on
 * after it. The launchers at the end bind effect numbers to these controllers.
 */
#include "effect/catalogue/ImpactBursts.h"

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
// Shared by the impact burst and the shock ring, so the sparks keep this colour whatever colour
// the burst was launched with.
constexpr D3DCOLOR Sparks = Kit_Rgb(200, 100, 50);

} // namespace

// ---- Impact burst ------------------------------------------------------------------

CImpactBurst::CImpactBurst(const D3DXVECTOR3& p, float scale, D3DCOLOR c)
    : CCatalogueController(p, 7 * scale, true), colour(c) {
    // The light keeps its own colour whatever the burst's.
    LightFlash(0.05f, 0.2f, 0.3f, position, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 2.5f * size);
    ShakeBattleCamera(0.5, 0.5f);
    Catalogue_Sound("ef061");
}

// The step length is ignored because nothing here waits for a time; all the motion comes from the
// easing given to each shape.
bool CImpactBurst::Update(float) {
    const float s = size;
    const D3DXVECTOR3& P = position;
    const D3DCOLOR c = colour;
    for (int i = 0; i < 2; ++i) {
        // Two tubes with zero height scale open from 0.3 * s to s and spin in opposite directions,
        // each from its own random angle, so their textures slide across each other.
        KitShape ring = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(0.3f * s, 0, 0.3f * s), RandTo(TwoPi), c, UVRect{0, 0, 5, 0.75f}), 0.25f,
            16, 1, 1.0f, 0.3f, "effect06");
        // A tube that can't be made ends the burst here, without the glow, sparks and rays below.
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Sqrt)
            .Spin(i == 0 ? -Pi / 10 : Pi / 10)
            .Envelope(0.2f, 0.6f)
            .BottomAlpha(0)
            .Axis(Kit_ViewDirection())
            .DepthTest(false);
    }
    Kit_Screen("circle_18", Kit_Desc(P, 0, 0, c), 0.25f)
        .SizeTo(0.6f * s, 0.6f * s, Ease_Root4)
        .Envelope(0.2f, 0.65f)
        .DepthTest(false);
    for (int i = 0; i < 10; ++i) {
        // Drawn ahead of the call because C++ does not fix the order in which arguments are
        // evaluated; two draws inside one call could swap places in the random sequence.
        const float life = RandRange(0.4f, 0.5f);
        SpawnSparkBurst(life, P, s, RandRange(0.3f, 0.5f), Sparks, 0);
    }
    // Five rays growing outward from the centre.
    const float r0 = RandTo(TwoPi);
    // The rays sit 72 degrees apart from one shared random start, so the star is even but turned
    // differently each time. Width stays at 0.3 while the length grows from 0 to 1.1 * s.
    for (int k = 0; k < 5; ++k)
        Kit_Screen("ball_05",
                   Kit_Desc(P, 0.3f, 0, r0 + static_cast<float>(k) * TwoPi / 5, Kit_Alpha(c, 255),
                            D3DXVECTOR2(0, 0.8f)),
                   0.28f)
            .SizeTo(0.3f, 1.1f * s, Ease_Sqrt)
            .Envelope(0, 0.7f)
            .DepthTest(false);
    return false;
}

CImpactBurst* ImpactBurst_Launch(const D3DXVECTOR3& position, float scale, D3DCOLOR colour) {
    return Controller_Launch<CImpactBurst>(position, scale, colour);
}

// ---- Blue shock ring ---------------------------------------------------------------

CBlueShockRing::CBlueShockRing(const D3DXVECTOR3& p, float scale) : CCatalogueController(p, 4 * scale, true) {
    LightFlash(0.05f, 0.2f, 0.4f, position, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 4 * size);
    ShakeBattleCamera(0.5, 0.5f);
    for (const char* name : {"ef060", "ef064", "ef073"})
        Catalogue_Sound(name);
}

bool CBlueShockRing::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    static constexpr float Times[2] = {0.11f, 0.25f};
    // A loop over a counter, not a crossing test, so a long step still makes every ring that is
    // due: if the first step ends at 0.3, both are made at once. The counter moves on only after
    // its ring exists.
    while (waves < 2 && e >= Times[waves]) {
        KitShape ring = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi), Kit_Argb(0, 255, 255, 255), UVRect{0, 0, 6, 1}),
            0.3f, 16, 1, 1.0f, 0.2f, "effect06");
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(2 * s, 0, 2 * s), Ease_Linear)
            .Envelope(0.2f, 0.7f)
            .Gradient(Kit_Rgb(50, 50, 200), Kit_Rgb(100, 100, 200))
            .TopAlpha(150)
            .BottomAlpha(50)
            .Axis(Kit_ViewDirection())
            .DepthTest(false);
        for (int i = 0; i < 10; ++i) {
            const float life = RandRange(0.35f, 0.5f);
            SpawnSparkBurst(life, P, 2 * s, RandRange(0.5f, 0.6f), Sparks, 0);
        }
        ++waves;
    }
    // Wind flares, each one full turn over its life.
    for (uint32_t n = EmitCountWithCarry(0.035f, BLUE_SHOCK_END, e, dt, &carry); n > 0; --n) {
        // At one flare per 0.035 s up to 0.25 s about seven are made in all; carry keeps the
        // remainder between steps, so the number hardly depends on the frame rate.
        const float r = RandTo(TwoPi);
        const D3DCOLOR c = Kit_Alpha(0xFFFFFF, RandUIntRange(100, 150));
        const float life = RandRange(0.2f, 0.3f);
        // The final size lies between 7 * 0.1 = 0.7 and 11 * 0.15 = 1.65 times s.
        const float k = RandRange(7, 11) * RandRange(0.1f, 0.15f);
        Kit_Screen("wind_00", Kit_Desc(P, 0, r, c), life)
            .SizeTo(k * s, k * s, Ease_Sqrt)
            .TurnTo(r + TwoPi * life)
            .Envelope(0.2f, 0.6f)
            .DepthTest(false);
    }
    // The second ring is due at 0.25, the same moment as BLUE_SHOCK_END, so the controller
    // finishes as the flares stop. Moving one of the two times means moving the other, or flares
    // are cut short.
    return waves < 2;
}

CBlueShockRing* BlueShockRing_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CBlueShockRing>(position, scale);
}

// ---- Cross burst -------------------------------------------------------------------

CCrossBurst::CCrossBurst(const D3DXVECTOR3& p, float scale) : CCatalogueController(p, 5 * scale, true) {
    LightFlash(0.05f, 0.25f, 0.45f, position, LightFlash_Colour(0xFFFFFFFF), 3 * size);
    ShakeBattleCamera(0.6, 0.4f);
    for (const char* name : {"ef025z", "ef048", "ef44z"})
        Catalogue_Sound(name);
}

bool CCrossBurst::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    if (CrossedThisFrame(0.01f, e, dt)) {
        Kit_Screen("cross_01", Kit_Desc(P, 0.25f * s, 0, 0xFFFFFFFF), 0.5f)
            .SizeTo(0.9f * s, 0.9f * s, Ease_Root4)
            .Envelope(0.1f, 0.7f)
            .DepthTest(false);
        // Runs against the cross above it: this circle starts at full size and closes to nothing
        // while the cross grows.
        Kit_Screen("circle_02", Kit_Desc(P, s, 0, Kit_Argb(80, 255, 255, 255)), 0.45f)
            .SizeTo(0, 0, Ease_Cube)
            .Envelope(0.1f, 0.6f)
            .DepthTest(false);
        // A star of crosses thrown out, slowing down.
        for (int i = 0; i < 16; ++i) {
            // The size is not multiplied by s, so a larger burst throws its crosses farther
            // without enlarging them. At scale 1 they travel 4.5 to 5.5 units.
            const float half = RandRange(0.7f, 0.9f);
            const float life = RandRange(0.3f, 0.4f);
            const D3DXVECTOR3 v = RandDirection() * s * RandRange(0.9f, 1.1f);
            Kit_Screen("cross_01", Kit_Desc(P, half, 0, 0xFFFFFFFF), life)
                .MoveBy(v, Ease_Sqrt)
                .Envelope(0.4f, 0.6f)
                .DepthTest(false);
        }
    }
    static constexpr float Times[2] = {0.01f, 0.15f};
    while (waves < 2 && e >= Times[waves]) {
        // s already includes the factor 5, and the emitter takes its size as given, so nothing is
        // multiplied twice. With 0.25 s at one pulse per 0.06 s, each emitter makes about four
        // pulses.
        RingPulseEmitter_Launch(P, s, 0.25f, 0.06f);
        ++waves;
    }
    return waves < 2;
}

CCrossBurst* CrossBurst_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CCrossBurst>(position, scale);
}

// ---- Ring pulses -------------------------------------------------------------------

CRingPulseEmitter::CRingPulseEmitter(const D3DXVECTOR3& p, float size_, float duration_, float interval_)
    : CCatalogueController(p, size_, false), duration(duration_), interval(interval_) {}

bool CRingPulseEmitter::Update(float dt) {
    const float e = elapsed, z = size;
    for (uint32_t n = EmitCountWithCarry(interval, duration, e, dt, &carry); n > 0; --n) {
        // Each pulse is two tubes that differ only in their random start angle.
        for (int i = 0; i < 2; ++i) {
            KitShape ring = Kit_Tube(ShapeDesc(position, D3DXVECTOR3(0.3f * z, 0, 0.3f * z), RandTo(TwoPi),
                                               Kit_Argb(150, 100, 100, 200), UVRect{0, 0.05f, 2, 0.5f}),
                                     0.3f, 16, 1, 2.0f, 1.0f, "effect06");
            // Gives up the remaining pulses as well, since returning false ends the emitter.
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(z, 0, z), Ease_Linear)
                .Envelope(0.2f, 0.6f)
                .Gradient(Kit_Rgb(100, 100, 200), Kit_Rgb(50, 50, 200))
                .BottomAlpha(0)
                .Axis(Kit_ViewDirection())
                .DepthTest(false);
        }
    }
    return e < duration;
}

CRingPulseEmitter* RingPulseEmitter_Launch(const D3DXVECTOR3& position, float size, float duration,
                                           float interval) {
    return Controller_Launch<CRingPulseEmitter>(position, size, duration, interval);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// The colour is a template argument so that each number gets a plain function of the launcher's
// type, with no data to carry along; it therefore has to be a compile-time constant.
template <D3DCOLOR C> CEffect* LaunchImpact(const EffectLaunch& l) {
    return ImpactBurst_Launch(l.point, l.scale, C);
}
CEffect* LaunchShockRing(const EffectLaunch& l) {
    return BlueShockRing_Launch(l.point, l.scale);
}
CEffect* LaunchCrossBurst(const EffectLaunch& l) {
    return CrossBurst_Launch(l.point, l.scale);
}

} // namespace

void ImpactBursts_Register() {
    Effect_RegisterLauncher(137, LaunchImpact<Kit_Argb(170, 20, 80, 20)>);
    Effect_RegisterLauncher(141, LaunchImpact<Kit_Argb(200, 60, 60, 20)>);
    Effect_RegisterLauncher(146, LaunchImpact<Kit_Argb(180, 200, 50, 50)>);
    Effect_RegisterLauncher(153, LaunchImpact<Kit_Argb(150, 200, 100, 50)>);
    Effect_RegisterLauncher(157, LaunchImpact<Kit_Argb(200, 50, 50, 200)>);
    Effect_RegisterLauncher(138, LaunchShockRing);
    Effect_RegisterLauncher(142, LaunchCrossBurst);
}
