/*
 * Runs four larger light effects, each as a controller that mixes one-off cues with a steady
 * stream of particles. The constructors fire the light and the opening sounds; Update then
 * compares the clock with fixed cue times, and in three of the four it also emits streaks, drops
 * or rays until an end constant is reached. The triple ring ends instead once its third ring is
 * made. Shapes keep their own lifetimes and play on after the controller has returned false. The
 * launchers pass the last-target flag as the sound switch, so the later cues respect it too.
 */
#include "effect/catalogue/LightBursts.h"

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// Takes the top byte of the packed colour: 0x64C86432 gives 0x64 = 100.
constexpr uint32_t AlphaOf(D3DCOLOR c) {
    return c >> 24;
}
// Picks one of two textures at even odds, which keeps neighbouring streaks or rays from looking
// identical.
const char* Ball() {
    return RandBelow(2) != 0 ? "ball_03" : "ball_05";
}

} // namespace

// ---- Rising streaks ----------------------------------------------------------------

CRisingStreakBurst::CRisingStreakBurst(const D3DXVECTOR3& p, float scale_, bool sounds, D3DCOLOR a,
                                       D3DCOLOR b)
    : CCatalogueController(p, 4.3f * scale_, sounds), colourA(a), colourB(b), scale(scale_) {
    LightFlash(0.1f, 0.4f, 0.3f, position, LightFlash_Colour(colourA), 3 * size);
    PlaySounds({"ef808z", "ef090z"});
}

bool CRisingStreakBurst::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    // Each time is tested on its own, so a long step that passes both 0.1 and 0.3 makes both
    // rings. RISING_STREAK_END has to stay above the last cue, or the controller can end before
    // reaching it.
    for (float t : {0.1f, 0.3f}) {
        if (!CrossedThisFrame(t, e, dt)) continue;
        PlaySounds({"ef048"});
        KitShape ring = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(0.9f * s, 0, 0.9f * s), RandTo(TwoPi), colourA, UVRect{0, 0, 2, 0.5f}),
            0.8f, 16, 1, 1.0f, 0.5f, "effect06");
        // Leaves the whole controller, not just this ring: the glows and streaks still to come are
        // dropped too.
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(1.5f * s, 0, 1.5f * s), Ease_Sqrt)
            .Envelope(0.2f, 0.6f)
            .BottomAlpha(0)
            .Axis(Kit_ViewDirection())
            .DepthTest(false);
    }
    for (float t : {0.01f, 0.2f}) {
        if (!CrossedThisFrame(t, e, dt)) continue;
        // One glow opens from nothing to s while the other holds its size and only fades.
        Kit_Screen("circle_17", Kit_Desc(P, 0, 0, colourA), 0.7f)
            .SizeTo(s, s, Ease_Sqrt)
            .Envelope(0.1f, 0.9f)
            .DepthTest(false);
        Kit_Screen("circle_02", Kit_Desc(P, s, 0, colourB), 0.7f).Envelope(0, 0.9f).DepthTest(false);
    }
    // One streak per 0.008 s: a step of 1/60 s is worth 2.08, so two are made and the remainder
    // waits in carry for a later step.
    const uint32_t n = EmitCountWithCarry(0.008f, RISING_STREAK_END, e, dt, &carry);
    for (uint32_t i = 0; i < n; ++i) {
        const char* texture = Ball();
        // Gives 0.12 to 0.18 whatever the scale. The same width is used at start and end, so only
        // the length grows, up to 0.7 to 0.9 times s.
        const float w = RandRange(0.3f, 0.45f) * 0.4f;
        const D3DXVECTOR2 pivot(0, RandRange(1.1f, 1.65f));
        const float rotation = RandTo(TwoPi);
        const D3DCOLOR c = Kit_Alpha(colourB, RandUIntRange(200, 255));
        const float life = RandRange(0.3f, 0.5f);
        Kit_Screen(texture, Kit_Desc(P, w, 0, rotation, c, pivot), life)
            .SizeTo(w, RandRange(0.7f, 0.9f) * s, Ease_Sqrt)
            .Envelope(0, 0.6f)
            .DepthTest(false);
    }
    // Stops the emission only; the last streaks live up to half a second longer.
    return e < RISING_STREAK_END;
}

CRisingStreakBurst* RisingStreakBurst_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                             D3DCOLOR colourA, D3DCOLOR colourB) {
    return Controller_Launch<CRisingStreakBurst>(position, scale, playSounds, colourA, colourB);
}

// ---- Triple ring -------------------------------------------------------------------

CTripleRingFlash::CTripleRingFlash(const D3DXVECTOR3& p, float scale, bool sounds, D3DCOLOR c)
    : CCatalogueController(p, 3.15f * scale, sounds), colour(c) {
    LightFlash(0.25f, 0.7f, 0.2f, position, LightFlash_Colour(colour), 3 * size);
    PlaySounds({"ef801z", "ef100z"});
}

bool CTripleRingFlash::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    const D3DCOLOR c = colour;
    if (CrossedThisFrame(0.01f, e, dt)) {
        Kit_Screen("circle_04", Kit_Desc(P, s, 0, Kit_Alpha(c, 128)), 0.3f)
            .SizeTo(0.2f * s, 0.2f * s, Ease_Sqrt)
            .Envelope(0.2f, 0.8f)
            .DepthTest(false);
        // Two crosses 45 degrees apart read as one eight-pointed star, shrinking to a fifth of its
        // size together with the circle.
        for (float r : {Pi / 4, 0.0f})
            Kit_Screen("cross_00", Kit_Desc(P, s, r, Kit_Alpha(c, 200)), 0.3f)
                .SizeTo(0.2f * s, 0.2f * s, Ease_Sqrt)
                .Envelope(0.2f, 0.8f)
                .DepthTest(false);
    }
    // Closes to a point over 0.45 s, so it is still shrinking when the burst at 0.23 opens over
    // it.
    if (CrossedThisFrame(0.21f, e, dt))
        Kit_Screen("circle_02", Kit_Desc(P, 0.9f * s, 0, 0xFFFFFFFF), 0.45f)
            .SizeTo(0, 0, Ease_Sqrt)
            .Envelope(0.2f, 0.6f)
            .DepthTest(false);
    if (CrossedThisFrame(0.23f, e, dt)) {
        PlaySounds({"ef025z"});
        // The same texture twice, half a turn apart, so that its unevenness balances out. Both
        // start white and are then drawn toward the effect's colour.
        for (float r : {Pi, 0.0f})
            Kit_Screen("circle_21", Kit_Desc(P, s, r, Kit_Argb(100, 255, 255, 255)), 0.8f)
                .Envelope(0.4f, 0.8f)
                .ColourTo(Kit_Alpha(c, 255), Ease_AbsSine4)
                .DepthTest(false);
        Kit_Screen("circle_01", Kit_Desc(P, s, 0, Kit_Alpha(c, 255)), 0.8f)
            .Envelope(0.4f, 0.8f)
            .DepthTest(false);
    }
    // Each ring shorter-lived and narrower than the one before.
    static constexpr float Times[3] = {0.26f, 0.46f, 0.66f};
    // Later rings live shorter so that all three fade out close together: 0.26 + 0.7 = 0.96, 0.46
    // + 0.55 = 1.01 and 0.66 + 0.4 = 1.06 s. The three tables share one index and must keep the
    // same length.
    static constexpr float Lives[3] = {0.7f, 0.55f, 0.4f};
    static constexpr float Spreads[3] = {2.8f, 2.3f, 2.0f};
    // Catches up after a long step by making every ring that is due, in order.
    while (rings < 3 && e >= Times[rings]) {
        // The rings start at 0.35 * s and end at 0.98, 0.805 and 0.7 times s.
        const float to = 0.35f * s * Spreads[rings];
        KitShape ring =
            Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0.35f * s, 0, 0.35f * s), RandTo(TwoPi), c, UVRect{0, 0, 6, 1}),
                     Lives[rings], 16, 1, 2.8f, 1.0f, "effect06");
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(to, 0, to), Ease_Sqrt)
            .Envelope(0.2f, 0.6f)
            .TopAlpha(AlphaOf(c))
            .BottomAlpha(0)
            .Axis(Kit_ViewDirection())
            .DepthTest(false);
        ++rings;
    }
    // Turns false in the step that makes the third ring, at 0.66 s or just after.
    return rings < 3;
}

CTripleRingFlash* TripleRingFlash_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                         D3DCOLOR colour) {
    return Controller_Launch<CTripleRingFlash>(position, scale, playSounds, colour);
}

// ---- Falling shower ----------------------------------------------------------------

CFallingLightShower::CFallingLightShower(const D3DXVECTOR3& p, float scale, bool sounds, D3DCOLOR c)
    : CCatalogueController(p, 4.5f * scale, sounds), colour(c) {
    LightFlash(0.4f, 1.0f, 0.6f, position + D3DXVECTOR3(0, 2.3f, 0), LightFlash_Colour(colour), 3.5f * size);
    ShakeBattleCamera(1.8, 0.3f);
    PlaySounds({"ef072", "ef077", "ef098"});
}

bool CFallingLightShower::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    const D3DCOLOR c = colour;
    if (CrossedThisFrame(0.01f, e, dt)) {
        // The glow is centred in the band where the drops start, 2.2 to 2.6 times s above the
        // target, so they seem to fall out of it.
        const D3DXVECTOR3 Q = P + D3DXVECTOR3(0, 2.4f * s, 0);
        for (int i = 0; i < 3; ++i)
            Kit_Screen("ball_03", Kit_Desc(Q, 1.25f * s, 0, c), 1.5f).Envelope(0.1f, 0.7f);
        Kit_Screen("ball_05", Kit_Desc(Q, 1.25f * s, 0, c), 1.5f).Envelope(0.1f, 0.6f);
    }
    const uint32_t n = EmitCountWithCarry(0.013f, FALLING_SHOWER_END, e, dt, &carry);
    for (uint32_t i = 0; i < n; ++i) {
        // Starts spread over a disc of radius 0.8 * s, which stays inside the glow's 1.25 * s.
        D3DXVECTOR3 at = P + RandInDiscXZ(0.8f * s);
        at.y += RandRange(2.2f * s, 2.6f * s);
        const float l = RandRange(1.5f, 1.7f);
        const float life = RandRange(0.8f, 1.0f);
        // Less than the starting height in every case: a drop's centre stops between 2.2 - 1.9 =
        // 0.3 and 2.6 - 1.7 = 0.9 times s above the target.
        const float fall = RandRange(1.7f, 1.9f) * s;
        // It stretches into a streak as it falls.
        Kit_Screen("ball_05", Kit_Desc(at, l, 0, c), life)
            .MoveBy(D3DXVECTOR3(0, -fall, 0), Ease_Linear)
            .SizeTo(0.5f * l, 7 * l, Ease_Square)
            .Envelope(0.1f, 0.3f);
    }
    // Comes before the first drops have finished, as they live at least 0.8 s. FALLING_SHOWER_END
    // has to lie beyond 0.6, or the controller can end without these rings and their sound.
    if (CrossedThisFrame(0.6f, e, dt)) {
        // Depth testing is not switched off for these rings, so the lift of 0.1 keeps them clear
        // of a surface at the target's own height.
        for (int i = 0; i < 2; ++i)
            Kit_Flat("circle_02", Kit_Desc(P + D3DXVECTOR3(0, 0.1f, 0), s, 0, c), 1.3f)
                .SizeTo(2.5f * s, 2.5f * s, Ease_Linear)
                .Envelope(0.3f, 0.7f);
        PlaySounds({"ef060"});
    }
    return e < FALLING_SHOWER_END;
}

CFallingLightShower* FallingLightShower_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                               D3DCOLOR colour) {
    return Controller_Launch<CFallingLightShower>(position, scale, playSounds, colour);
}

// ---- Prism rays --------------------------------------------------------------------

CPrismRayBurst::CPrismRayBurst(const D3DXVECTOR3& p, float scale, bool sounds)
    : CCatalogueController(p, 5 * scale, sounds) {
    LightFlash(0.4f, 0.4f, 0.25f, position, LightFlash_Colour(0xFFFFFFFF), 3.5f * size);
    PlaySounds({"ef047z"});
}

bool CPrismRayBurst::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    const D3DCOLOR violet = Kit_Argb(255, 100, 100, 200);
    if (CrossedThisFrame(0.01f, e, dt)) {
        Kit_Screen("circle_11", Kit_Desc(P, s, 0, Kit_Argb(200, 100, 100, 200)), 0.7f)
            .Envelope(0.2f, 0.6f)
            .DepthTest(false);
        Kit_Screen("circle_01", Kit_Desc(P, s, 0, violet), 0.7f).Envelope(0.2f, 0.6f);
        // Three copies a third of a turn apart, each keeping its width while its height collapses
        // to 0, so the circles flatten into three crossing lines.
        for (int k = 0; k < 3; ++k)
            Kit_Screen("circle_04", Kit_Desc(P, s, static_cast<float>(k) * TwoPi / 3, violet), 0.7f)
                .SizeTo(s, 0, Ease_Linear)
                .Envelope(0.2f, 0.6f)
                .DepthTest(false);
    }
    // A step of 1/60 s is worth 2.78 rays here, so steps give two or three, with the remainder
    // carried over.
    const uint32_t n = EmitCountWithCarry(0.006f, PRISM_RAY_END, e, dt, &carry);
    for (uint32_t i = 0; i < n; ++i) {
        const char* texture = Ball();
        const float w = RandRange(0.5f, 1) * 0.2f;
        // Rays start at 0.6 to 1.2 times s and pull back to nothing, the reverse of the rising
        // streaks, which start at no length and grow.
        const float h = RandRange(0.5f, 1) * 1.2f * s;
        const D3DXVECTOR2 pivot(0, RandRange(1.1f, 1.8f));
        const float rotation = RandTo(TwoPi);
        // The random number fills the red, green and blue bytes at once, so each ray gets an
        // unrelated hue; Kit_Alpha then supplies an alpha of its own, high enough to keep dark
        // hues visible.
        const D3DCOLOR c = Kit_Alpha(RandBelow(16777215), RandUIntRange(200, 255));
        const float life = RandRange(0.2f, 0.35f);
        Kit_Screen(texture, Kit_Desc(P, w, h, rotation, c, pivot), life)
            .SizeTo(RandUnit() * w, 0, Ease_Cube)
            .Envelope(0.4f, 1.0f)
            .DepthTest(false);
    }
    // The second half of the effect, fired once while rays may still be streaming. PRISM_RAY_END
    // must lie beyond 0.4, or the controller can end before it.
    if (CrossedThisFrame(0.4f, e, dt)) {
        for (float r : {Pi / 4, 0.0f})
            Kit_Screen("cross_01", Kit_Desc(P, 0, r, violet), 0.5f)
                .SizeTo(1.6f * s, 1.6f * s, Ease_Sqrt)
                .Envelope(0.2f, 0.7f)
                .DepthTest(false);
        Kit_Flat("circle_04", Kit_Desc(P, 0.8f * s, 0, Kit_Argb(255, 50, 50, 200)), 0.5f)
            .SizeTo(4 * s, 4 * s, Ease_Sqrt)
            .Envelope(0.2f, 0.7f)
            .DepthTest(false);
        for (int k = 0; k < 16; ++k) {
            // Sixteen flat rays, 22.5 degrees apart, close the full circle, with long red ones
            // between shorter blue ones. For k = 3 at scale 1 the angle is 67.5 degrees, the width
            // 0.2 and the final length 4.4 * 5 = 22.
            const bool odd = (k & 1) != 0;
            const float w = odd ? 0.2f : 0.14f, h = odd ? 4.4f * s : 3.6f * s;
            const D3DCOLOR c = odd ? Kit_Argb(255, 200, 50, 50) : Kit_Argb(255, 95, 190, 255);
            Kit_Flat(odd ? "ball_03" : "ball_02",
                     Kit_Desc(P, w, 0, static_cast<float>(k) * Pi / 8, c, D3DXVECTOR2(0, 1.1f)), 0.65f)
                .SizeTo(w, h, Ease_Sqrt)
                .Envelope(0, 0.7f)
                .DepthTest(false);
        }
    }
    return e < PRISM_RAY_END;
}

CPrismRayBurst* PrismRayBurst_Launch(const D3DXVECTOR3& position, float scale, bool playSounds) {
    return Controller_Launch<CPrismRayBurst>(position, scale, playSounds);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// Both colours are part of the function's type, so each pair yields a separate launcher that can
// be registered without extra data.
template <D3DCOLOR A, D3DCOLOR B> CEffect* LaunchStreaks(const EffectLaunch& l) {
    return RisingStreakBurst_Launch(l.point, l.scale, l.IsLast(), A, B);
}
template <D3DCOLOR C> CEffect* LaunchTripleRing(const EffectLaunch& l) {
    return TripleRingFlash_Launch(l.point, l.scale, l.IsLast(), C);
}
CEffect* LaunchShower(const EffectLaunch& l) {
    return FallingLightShower_Launch(l.point, l.scale, l.IsLast(), Kit_Argb(200, 200, 60, 30));
}

// Orange and Amber share their red, green and blue and differ only in alpha, 170 against 100; so
// do Violet and Purple, 240 against 200. That alpha reaches the triple ring's tubes directly,
// while its glows replace it with values of their own.
constexpr D3DCOLOR Orange = Kit_Argb(170, 200, 100, 50), Red = Kit_Argb(150, 200, 50, 50);
constexpr D3DCOLOR Violet = Kit_Argb(240, 100, 50, 150), Dusk = Kit_Argb(180, 80, 40, 60);
constexpr D3DCOLOR Amber = Kit_Argb(100, 200, 100, 50), Purple = Kit_Argb(200, 100, 50, 150);

} // namespace

// Several numbers share a launcher and look the same: 16 and 73, 17 and 69, 23 and 48. Changing a
// named colour changes every number that uses it.
void LightBursts_Register() {
    Effect_RegisterLauncher(16, LaunchStreaks<Orange, Red>);
    Effect_RegisterLauncher(73, LaunchStreaks<Orange, Red>);
    Effect_RegisterLauncher(22, LaunchStreaks<Violet, Dusk>);
    Effect_RegisterLauncher(17, LaunchTripleRing<Amber>);
    Effect_RegisterLauncher(69, LaunchTripleRing<Amber>);
    Effect_RegisterLauncher(23, LaunchTripleRing<Purple>);
    Effect_RegisterLauncher(48, LaunchTripleRing<Purple>);
    Effect_RegisterLauncher(74, LaunchShower);
}
