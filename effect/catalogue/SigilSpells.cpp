/*
 * Runs five timed spell effects, each a controller that scatters short-lived billboards, tubes or
 * streaks around a point. A constructor fires the light flashes and sounds at once; Update then
 * spawns whatever is due in the current step and returns false once the controller's clock reaches
 * its end time. Particles are not tracked after they are spawned and play out on their own
 * lifetimes. Steady streams each keep their own carry, so leftover time from one step counts
 * towards the next. The adapters at the end turn a launch request into constructor arguments and
 * are bound to effect numbers by SigilSpells_Register.
 */
#include "effect/catalogue/SigilSpells.h"

#include <cmath>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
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
const D3DXVECTOR3 Up(0, 1, 0);

} // namespace

// ---- Spinning sigil ----------------------------------------------------------------

CSpinningSigil::CSpinningSigil(const D3DXVECTOR3& p, float scale, bool sounds, bool shrinks_, D3DCOLOR c1,
                               D3DCOLOR c2, D3DCOLOR c3)
    : CCatalogueController(p, 5 * scale, sounds), colour(c1), colour2(c2), colour3(c3),
      shrinks(shrinks_ ? 1 : 0) {
    // The shrinking form tints its flash with the caller's colour, the growing form uses a fixed
    // blue. The two also play different sounds.
    if (shrinks) {
        LightFlash(0.4f, 1.1f, 0.4f, position, LightFlash_Colour(colour), 2.7f * size);
        PlaySounds({"ef046z", "ef096z"});
    } else {
        LightFlash(0.4f, 1.1f, 0.4f, position, LightFlash_Colour(Kit_Argb(255, 100, 100, 200)), 2.7f * size);
        PlaySounds({"ef045z", "ef099z"});
    }
}

bool CSpinningSigil::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    // One flag mirrors the whole motion. With s = 5 the shrinking form goes from a = 5 to b = 1.5
    // and the growing form from 1.5 to 5, each making two full turns but in opposite directions.
    const EaseFn E = shrinks ? Ease_Root4 : Ease_Square;
    const float a = shrinks ? s : 0.3f * s, b = shrinks ? 0.3f * s : s;
    const float w = shrinks ? -4 * Pi : 4 * Pi;
    // Shared by the opening circles and both streams, so a, b, w and E apply to them all. Without
    // the depth test, scenery in front does not cut into the circles.
    auto circle = [&](const char* texture, D3DCOLOR c, float life, int32_t layer) {
        Kit_Screen(texture, Kit_Desc(P, a, 0, c), life, layer)
            .SizeTo(b, b, Ease_Linear)
            .Spin(w, E)
            .Envelope(0.2f, 0.8f)
            .DepthTest(false);
    };
    // True only in the step where the clock passes 0.01, so the opening set is spawned once
    // however the frames fall.
    if (CrossedThisFrame(0.01f, e, dt)) {
        circle("magic_01", colour, 1.7f, 2);
        circle("magic_01", colour, 1.7f, 2);
        // Six balls on spokes, converging on the centre or spreading out.
        for (int k = 0; k < 6; ++k) {
            // The balls sit 60 degrees apart (k = 2 gives 120) and move along their spokes by
            // pivot offset, not by position. With s = 5 the offset runs from 5 to 0 when shrinking
            // and from 0 to 5 when growing. Their spin has the opposite sign to the circles' w, so
            // they turn against them.
            const D3DXVECTOR2 from(0, shrinks ? a : 0);
            Kit_Screen("ball_05",
                       Kit_Desc(P, 0.25f * s, 0.25f * s, static_cast<float>(k) * Pi / 3, colour, from), 1.7f)
                .PivotTo(0, shrinks ? 0 : b, E)
                .Spin(shrinks ? 1.25f * Pi : -1.25f * Pi, E)
                .Envelope(0.3f, 0.7f)
                .DepthTest(false);
        }
    }
    // Each stream needs its own carry slot, because the intervals differ and a shared remainder
    // would upset both rates.
    for (uint32_t n = EmitCountWithCarry(0.19f, SPINNING_SIGIL_END, e, dt, &carry[0]); n > 0; --n)
        circle("magic_02", colour2, 1.3f, 3);
    for (uint32_t n = EmitCountWithCarry(0.07f, SPINNING_SIGIL_END, e, dt, &carry[1]); n > 0; --n)
        circle("magic_01", colour3, 1.3f, 2);
    // Ends only the spawning; a circle made in the last step still lives out its 1.3 seconds.
    return e < SPINNING_SIGIL_END;
}

CSpinningSigil* SpinningSigil_Launch(const D3DXVECTOR3& position, float scale, bool playSounds, bool shrinks,
                                     D3DCOLOR colour, D3DCOLOR colour2, D3DCOLOR colour3) {
    return Controller_Launch<CSpinningSigil>(position, scale, playSounds, shrinks, colour, colour2, colour3);
}

// ---- Chant glyph rain --------------------------------------------------------------

CChantGlyphRain::CChantGlyphRain(const D3DXVECTOR3& source_, const D3DXVECTOR3& target, float scale,
                                 bool sounds)
    : CCatalogueController(target, 3 * scale, sounds), source(source_) {
    // The base is given the target, so position is the target's end of the spell and source is
    // held separately. Each end gets its own flash.
    LightFlash(0.2f, 1.5f, 1.0f, source, LightFlash_Colour(Kit_Argb(255, 200, 100, 50)), 2 * size);
    LightFlash(0.2f, 1.5f, 1.0f, position, LightFlash_Colour(Kit_Argb(255, 200, 50, 50)), 2 * size);
    PlaySounds({"ef108", "ef048", "ef098", "ef081z"});
}

bool CChantGlyphRain::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &S = source, &T = position;
    if (CrossedThisFrame(0.25f, e, dt)) {
        // Both glows have a fixed size of 5 whatever the scale. The source's keeps its colour
        // while the target's shifts towards red.
        Kit_Screen("circle_02", Kit_Desc(S, 5, 0, Kit_Argb(255, 80, 40, 0)), 1.5f)
            .Envelope(0.3f, 0.7f)
            .DepthTest(false);
        Kit_Screen("circle_02", Kit_Desc(T, 5, 0, Kit_Argb(200, 80, 40, 0)), 1.5f)
            .ColourTo(Kit_Argb(200, 200, 50, 50), Ease_Linear)
            .Envelope(0.3f, 0.7f)
            .DepthTest(false);
    }
    // A pair of falling crosses for every emission due, however long the step.
    for (uint32_t n = EmitCountWithCarry(0.075f, GLYPH_RAIN_END, e, dt, &carry[0]); n > 0; --n) {
        for (int i = 0; i < 2; ++i) {
            D3DXVECTOR3 at = S + RandInDiscXZ(1.2f * s);
            // With s = 3 a cross starts 5.4 to 8.1 above the source and falls 6 to 8.1, so it ends
            // anywhere from 2.7 below the source's height to 2.1 above it.
            at.y = S.y + RandRange(1.8f * s, 2.7f * s);
            const float k = RandRange(1.4f, 1.8f);
            // The first of each pair is brown and opaque, the second white and fainter.
            const D3DCOLOR c = i == 0 ? Kit_Argb(255, 80, 40, 0) : Kit_Argb(100, 255, 255, 255);
            const float life = RandRange(0.8f, 1.2f);
            auto* trail = new (std::nothrow) CBillboardTrail(Kit_Desc(at, k, 0, c), life, 2);
            // A failed allocation costs only this cross; the rest of the loop goes on.
            if (!trail) continue;
            // The trail's copies last a quarter of the cross's own life, so a life of 1 second
            // gives copies of 0.25.
            trail->copyLifetime = 0.25f * life;
            Kit_Add("cross_01", trail)
                .MoveBy(D3DXVECTOR3(0, -RandRange(2 * s, 2.7f * s), 0), Ease_Linear)
                .Envelope(0.3f, 0.8f);
        }
    }
    // Glyphs appear only in the first 0.8 seconds, about 42 of them at one per 0.019 seconds,
    // while the crosses go on to the end of the effect.
    if (e < 0.8f) {
        for (uint32_t n = EmitCountWithCarry(0.019f, 0.8f, e, dt, &carry[1]); n > 0; --n) {
            D3DXVECTOR3 at = T + RandInBall(s);
            at.y += RandRange(3, 4);
            const float k = RandRange(3, 4);
            const D3DCOLOR c = Kit_Alpha(Kit_Rgb(80, 40, 0), RandUIntRange(150, 200));
            // Both choices show the same quarter of the sheet, u 0 to 0.5 and v 0.5 to 1. The
            // second lists the corners in reverse, which turns the picture by half a turn.
            const UVRect uv = RandBelow(2) != 0 ? UVRect{0, 0.5f, 0.5f, 1} : UVRect{0.5f, 1, 0, 0.5f};
            const float life = RandRange(1.5f, 1.8f);
            // Upright, turned to the camera about the vertical; it falls
            // faster and faster.
            Kit_Along("recite_1", Kit_Desc(at, k, k, 0, c, D3DXVECTOR2(0, 0), uv), life, Up)
                .MoveBy(D3DXVECTOR3(0, -RandRange(1.25f, 1.5f), 0), Ease_Cube)
                .ColourTo(Kit_Argb(255, 70, 0, 0), Ease_Sqrt)
                .Envelope(0.2f, 0.9f);
        }
    }
    return e < GLYPH_RAIN_END;
}

CChantGlyphRain* ChantGlyphRain_Launch(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale,
                                       bool playSounds) {
    return Controller_Launch<CChantGlyphRain>(source, target, scale, playSounds);
}

// ---- Rising blue fountain ----------------------------------------------------------

CRisingBlueFountain::CRisingBlueFountain(const D3DXVECTOR3& p, bool sounds)
    : CCatalogueController(p, 4.5f, sounds) {
    // This effect takes no scale, and its Update uses literal sizes built on 4.5: the flash is 2.1
    // times that, the rings widen to 1.3 times and the streaks start within 0.9 times. Changing
    // only the value given to the base would not resize them.
    LightFlash(0.25f, 0.75f, 0.85f, position, LightFlash_Colour(Kit_Argb(255, 30, 145, 255)), 9.45f);
    PlaySounds({"ef075", "ef048", "ef248z", "ef44z"});
}

bool CRisingBlueFountain::Update(float dt) {
    const float e = elapsed;
    const D3DXVECTOR3& P = position;
    // A ring lives 0.85 seconds and a new one comes every 0.18, so four or five are climbing at
    // any moment once the stream is running.
    for (uint32_t n = EmitCountWithCarry(0.18f, BLUE_FOUNTAIN_END, e, dt, &carry[0]); n > 0; --n)
        Kit_Flat("circle_19", Kit_Desc(P, 4.5f, 0, Kit_Argb(150, 135, 205, 235)), 0.85f)
            .MoveBy(D3DXVECTOR3(0, 10, 0), Ease_Linear)
            .SizeTo(5.85f, 5.85f, Ease_Linear)
            .ColourTo(Kit_Argb(150, 30, 145, 255), Ease_Square)
            .Envelope(0.2f, 0.7f);
    for (uint32_t n = EmitCountWithCarry(0.038f, BLUE_FOUNTAIN_END, e, dt, &carry[1]); n > 0; --n) {
        // One of the four cells of the sheet's second row.
        const float u0 = 0.25f * static_cast<float>(RandBelow(4));
        const UVRect cell{u0, 0.25f, u0 + 0.25f, 0.5f};
        const D3DXVECTOR3 at = P + RandInDiscXZ(4.5f);
        const float half = RandRange(1, 1.3f);
        const D3DCOLOR c = Kit_Alpha(0xFFFFFF, RandUIntRange(100, 150));
        const float life = RandRange(1, 1.2f);
        const D3DXVECTOR3 ring = RandInRingXZ(-4.5f, 4.5f);
        // This is the whole displacement handed to MoveBy, not a speed: 10 to 12.5 upwards, with a
        // sideways drift in a random direction.
        const D3DXVECTOR3 v(ring.x * 1.25f, RandRange(0.8f, 1.0f) * 12.5f, ring.z * 1.25f);
        // A turn of 72 degrees, either way with equal chance.
        const float turn = RandBelow(2) == 0 ? -0.4f * Pi : 0.4f * Pi;
        Kit_Screen("kyper0", Kit_Desc(at, half, half, 0, c, D3DXVECTOR2(0, 0), cell), life)
            .MoveBy(v, Ease_Linear)
            .TurnTo(turn)
            .Envelope(0.5f, 0.8f);
    }
    for (uint32_t n = EmitCountWithCarry(0.019f, BLUE_FOUNTAIN_END, e, dt, &carry[2]); n > 0; --n) {
        D3DXVECTOR3 at = P + RandInDiscXZ(4.05f);
        at.y += RandRange(1.1f, 2.8f);
        const float life = RandRange(0.4f, 0.75f);
        const float width = RandRange(0.05f, 0.1f), height = RandRange(3.5f, 4.5f);
        const float distance = RandRange(9, 12);
        const uint32_t alpha = RandUIntRange(150, 200);
        const D3DCOLOR rgb = RandBelow(2) != 0 ? Kit_Rgb(50, 50, 200) : Kit_Rgb(95, 190, 255);
        // The colour is drawn without alpha and joined with the random alpha here. The returned
        // pointer is not needed, so a streak that could not be made is simply absent.
        SpawnDirectedStreak(at, life, width, height, distance, Kit_Alpha(rgb, alpha), Up, Ease_Linear);
    }
    return e < BLUE_FOUNTAIN_END;
}

CRisingBlueFountain* RisingBlueFountain_Launch(const D3DXVECTOR3& position, bool playSounds) {
    return Controller_Launch<CRisingBlueFountain>(position, playSounds);
}

// ---- Green sigil -------------------------------------------------------------------

CGreenSigil::CGreenSigil(const D3DXVECTOR3& p, float scale, bool sounds)
    : CCatalogueController(p, 6.5f * scale, sounds) {
    LightFlash(0.3f, 0.5f, 1.2f, position, LightFlash_Colour(Kit_Argb(255, 20, 80, 20)), 2.5f * size);
    // Flash and shake do not depend on the sounds flag, so a silent sigil still has both.
    ShakeBattleCamera(2.0, 0.2f);
    PlaySounds({"ef045z", "ef046z"});
}

bool CGreenSigil::Update(float dt) {
    const float e = elapsed, s = size;
    // Lifts the flat circles and the tubes half a unit above the point, by the same amount at
    // every scale.
    const D3DXVECTOR3 Q = position + D3DXVECTOR3(0, 0.5f, 0);
    // The last argument is the end size as a fraction of s. With s = 6.5, 0.3 ends at 1.95 and
    // 0.24 at 1.56, so every circle here closes inward while turning twice.
    auto circle = [&](const char* texture, D3DCOLOR c, float life, int32_t layer, float to) {
        Kit_Flat(texture, Kit_Desc(Q, s, 0, c), life, layer)
            .SizeTo(to * s, to * s, Ease_Linear)
            .Spin(-4 * Pi, Ease_Root4)
            .Envelope(0.2f, 0.8f);
    };
    if (CrossedThisFrame(0.01f, e, dt)) {
        circle("magic_01", Kit_Argb(150, 20, 80, 20), 1.7f, 2, 0.3f);
        circle("magic_01", Kit_Argb(150, 20, 80, 20), 1.7f, 2, 0.3f);
    }
    for (uint32_t n = EmitCountWithCarry(0.19f, GREEN_SIGIL_END, e, dt, &carry[0]); n > 0; --n) {
        circle("magic_02", Kit_Argb(120, 255, 255, 255), 1.3f, 3, 0.24f);
        // Each tube comes with a white circle and narrows to the same 0.24 of s, while its height
        // sinks from 1.5 to 0. The u range of 0 to 4 repeats the picture four times around it.
        KitShape tube = Kit_Tube(ShapeDesc(Q, D3DXVECTOR3(s, 1.5f, s), RandTo(TwoPi),
                                           Kit_Argb(80, 50, 200, 50), UVRect{0, 0, 4, 1}),
                                 1.4f, 16, 1, 0.5f, 1.0f, "effect24");
        // A tube that cannot be made ends the whole sigil at once, unlike the glyph rain, which
        // only skips the failed particle. Circles already spawned still play out.
        if (!tube) return false;
        tube.ScaleTo(D3DXVECTOR3(0.24f * s, 0, 0.24f * s), Ease_Linear).Spin(1.5f * Pi).Envelope(0.2f, 0.8f);
    }
    for (uint32_t n = EmitCountWithCarry(0.07f, GREEN_SIGIL_END, e, dt, &carry[1]); n > 0; --n)
        circle("magic_01", Kit_Argb(50, 0, 200, 0), 1.3f, 1, 0.24f);
    return e < GREEN_SIGIL_END;
}

CGreenSigil* GreenSigil_Launch(const D3DXVECTOR3& position, float scale, bool playSounds) {
    return Controller_Launch<CGreenSigil>(position, scale, playSounds);
}

// ---- Wind vortex -------------------------------------------------------------------

CWindVortex::CWindVortex(const D3DXVECTOR3& p, float scale, bool sounds)
    : CCatalogueController(p, 8 * scale, sounds) {
    // The flash sits 2.3 above the point, a height that does not follow the scale.
    LightFlash(0.6f, 0.6f, 0.8f, position + D3DXVECTOR3(0, 2.3f, 0),
               LightFlash_Colour(Kit_Argb(255, 100, 100, 200)), 3 * size);
    PlaySounds({"ef075", "ef109", "ef048", "ef090z"});
}

bool CWindVortex::Update(float dt) {
    const float e = elapsed, s = size;
    uint32_t n = EmitCountWithCarry(0.02f, WIND_VORTEX_END, e, dt, &carry);
    // Doubles the count after the carry has been settled, so the rate goes from 50 to 100 swirls a
    // second without disturbing the leftover time.
    if (e > 0.7f) n *= 2;
    // The swirls climb higher, grow larger and spin faster as it ages.
    const float u = e / WIND_VORTEX_END;
    for (; n > 0; --n) {
        const float d = RandRange(0.09f, 0.125f) * s;
        // With s = 8, a quarter of the way through (u = 0.25) swirls start up to 1.6 above the
        // point; at the end the limit is 6.4.
        const D3DXVECTOR3 at = position + D3DXVECTOR3(0, RandTo(0.8f * u * s), 0);
        const float rotation = RandTo(TwoPi);
        const uint32_t alpha = RandUIntRange(100, 150);
        const D3DCOLOR rgb = RandBelow(2) != 0 ? Kit_Rgb(10, 80, 10) : Kit_Rgb(50, 50, 200);
        const float life = RandRange(0.4f, 0.6f);
        const float to = std::sqrt(u) * d * s;
        Kit_Flat("wind_00", Kit_Desc(at, d, rotation, Kit_Alpha(rgb, alpha)), life)
            .SizeTo(to, to, Ease_Sqrt)
            .Spin(RandRange(4.5f, 5.5f) * u * Pi + Pi / 2, Ease_Linear)
            .Envelope(0.2f, 0.7f);
    }
    return e < WIND_VORTEX_END;
}

CWindVortex* WindVortex_Launch(const D3DXVECTOR3& position, float scale, bool playSounds) {
    return Controller_Launch<CWindVortex>(position, scale, playSounds);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// Sounds are tied to IsLast() in all these adapters, so a launch for which it is false stays
// silent.
CEffect* LaunchShrinkingSigil(const EffectLaunch& l) {
    return SpinningSigil_Launch(l.point, l.scale, l.IsLast(), true, Kit_Argb(170, 200, 100, 50),
                                Kit_Argb(120, 255, 255, 255), Kit_Argb(50, 200, 0, 0));
}
// The same controller as the shrinking sigil, with the flag reversed and blue tones in place of
// the warm ones.
CEffect* LaunchGrowingSigil(const EffectLaunch& l) {
    return SpinningSigil_Launch(l.point, l.scale, l.IsLast(), false, Kit_Argb(255, 50, 50, 200),
                                Kit_Argb(80, 255, 255, 255), Kit_Argb(50, 0, 0, 200));
}
CEffect* LaunchGlyphRain(const EffectLaunch& l) {
    // The source comes first and the struck point second; swapping them would put the falling
    // crosses over the target.
    return ChantGlyphRain_Launch(l.source, l.point, l.scale, l.IsLast());
}
// The launch's scale is not passed on, as the fountain has one fixed size.
CEffect* LaunchFountain(const EffectLaunch& l) {
    return RisingBlueFountain_Launch(l.point, l.IsLast());
}
// A small silent sigil inside the large one.
CEffect* LaunchGreenSigils(const EffectLaunch& l) {
    // At scale 1 the two are built with sizes 3.25 and 9.75. Only the large one is returned, so
    // the caller gets no pointer to the small one, which runs on its own clock. Both flash and
    // shake the camera.
    GreenSigil_Launch(l.point, 0.5f * l.scale, false);
    return GreenSigil_Launch(l.point, 1.5f * l.scale, l.IsLast());
}
CEffect* LaunchVortex(const EffectLaunch& l) {
    return WindVortex_Launch(l.point, l.scale, l.IsLast());
}

} // namespace

// Ties each effect number to its adapter. Numbers 25 and 26 lead to the same controller class,
// shrinking and growing. Changing a number here changes which spell a request for it starts.
void SigilSpells_Register() {
    Effect_RegisterLauncher(18, LaunchGlyphRain);
    Effect_RegisterLauncher(25, LaunchShrinkingSigil);
    Effect_RegisterLauncher(26, LaunchGrowingSigil);
    Effect_RegisterLauncher(27, LaunchFountain);
    Effect_RegisterLauncher(53, LaunchGreenSigils);
    Effect_RegisterLauncher(54, LaunchVortex);
}
