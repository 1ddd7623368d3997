/*
 * Six timed controllers build pillar, cone and beam effects from tubes, rings and facing sprites,
 * and a table at the end ties them to launch numbers. Each constructor fires a light flash; after
 * that Update emits shapes from elapsed time and returns false once its end time is reached.
 * Shapes are configured through chained calls and then left to run on their own lifetimes, so a
 * controller can finish before its last shapes do. Update also returns false as soon as a tube
 * cannot be made, which ends that controller early but does not take back what it has already
 * spawned. Streams with different intervals keep separate carries.
 */
#include "effect/catalogue/PillarColumns.h"

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// Serves both as an axis and as an offset: P + Up places a sprite one unit above the launch point.
const D3DXVECTOR3 Up(0, 1, 0);
constexpr D3DCOLOR White = Kit_Argb(255, 255, 255, 255);

// A stream that stops before its controller does: nothing is asked once a
// step has started past its end.
uint32_t Due(float interval, float end, float e, float dt, float* carry) {
    // Since e is the time at the end of the step, e - dt is its start. With an end of 0.43, a step
    // from 0.40 to 0.45 is still counted, while the next one returns 0 and leaves the carry alone.
    return e - dt < end ? EmitCountWithCarry(interval, end, e, dt, carry) : 0;
}

// A world billboard facing an axis that shrinks away.
void ShrinkingHalo(const D3DXVECTOR3& at, float half, D3DCOLOR colour, float life, const D3DXVECTOR3& axis,
                   EaseFn easing) {
    // Both target sizes are zero, so the sprite closes on its centre while the envelope fades it.
    Kit_Facing("circle_02", Kit_Desc(at, half, 0, colour), life, axis)
        .SizeTo(0, 0, easing)
        .Envelope(0.1f, 0.6f);
}

} // namespace

// ---- Swirl pillar ------------------------------------------------------------------

CSwirlPillar::CSwirlPillar(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.3f, 0.35f, position, Kit_Argb(200, 200, 100, 50), 0.8f * size);
}

// Works in three phases: the tubes, the rings one Update later, then the wind flares. The first
// two phases take one call each, however long the step is.
bool CSwirlPillar::Update(float dt) {
    const float s = size;
    const D3DXVECTOR3& P = position;
    if (phase == 0) {
        // Two tubes that differ in their spin direction and random start angle, so their textures
        // slide across each other.
        for (float rate : {0.3f * Pi, -0.3f * Pi}) {
            KitShape tube = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 10, 0), RandTo(TwoPi),
                                               Kit_Argb(80, 255, 230, 180), UVRect{0, 0.01f, 6, 1}),
                                     0.4f, 32, 1, 1.2f, 0.5f, "effect01");
            if (!tube) return false;
            // The column's final scale is fixed at 3 by 24; size affects the flash, the rings and
            // the flares, not this.
            tube.ScaleTo(D3DXVECTOR3(3, 24, 3), Ease_Sqrt)
                .Envelope(0.2f, 0.5f)
                .Spin(rate)
                .Gradient(Kit_Rgb(255, 100, 70), Kit_Rgb(200, 50, 50), Ease_Sqrt)
                .TopAlpha(0)
                .BottomAlpha(128);
        }
        // Set after both tubes exist. The return leaves the rings to the next call.
        phase = 1;
        return true;
    }
    if (phase == 1) {
        for (float rate : {0.3f * Pi, -0.3f * Pi}) {
            // The ring starts with no width and keeps its height of 0.15 * s, so it opens outwards
            // as a low band.
            KitShape ring = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 0.15f * s, 0), 0,
                                               Kit_Argb(200, 255, 100, 70), UVRect{0, 0.01f, 6, 1}),
                                     0.6f, 32, 1, 1.2f, 0.65f, "effect01");
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(1.4f * s, 0.15f * s, 1.4f * s), Ease_Linear)
                .Envelope(0, 0.35f)
                .Spin(rate)
                .TopAlpha(255)
                .BottomAlpha(50);
        }
        // The wind flares keep their own clock from here.
        elapsed = 0;
        phase = 2;
        return true;
    }
    const float e = elapsed;
    // An interval of 0.025 s means about 40 flares a second, whatever the frame rate.
    for (uint32_t n = EmitCountWithCarry(0.025f, SWIRL_PILLAR_END, e, dt, &carry); n > 0; --n) {
        // Declarators are evaluated from left to right, so the random numbers are drawn in a fixed
        // order, which call arguments would not guarantee.
        const float life = RandRange(0.35f, 0.5f), end = RandRange(0.8f, 1.7f) * s, turn = RandTo(TwoPi);
        const uint32_t alpha = RandUIntRange(100, 150);
        SpawnSwellingFlareWorld("wind_00", life, P + Up, 1.0f, end, turn, Kit_Alpha(White, alpha), 2, &Up);
    }
    return e < SWIRL_PILLAR_END;
}

// ---- Blast column ------------------------------------------------------------------

CBlastColumn::CBlastColumn(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash_Argb(0.1f, 0.3f, 0.35f, position, Kit_Argb(200, 200, 100, 50), 0.8f * size);
}

// Raises two columns shortly after each other, then keeps sending out pairs of rings and halos
// along the direction.
bool CBlastColumn::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &P = position, &D = direction;
    // Each time is checked separately, so a long step that crosses both makes both columns at
    // once.
    for (float at : {0.01f, 0.1f}) {
        if (!CrossedThisFrame(at, e, dt)) continue;
        KitShape column = Kit_Tube(
            ShapeDesc(P, 1.0f, RandTo(TwoPi), Kit_Argb(100, 255, 255, 255), UVRect{0, 0.01f, 1, 0.4f}), 0.65f,
            20, 1, 1, 0.4f, "effect06");
        if (!column) return false;
        // Grows from a uniform scale of 1, so it mostly stretches: three times the width, 27 times
        // the length.
        column.ScaleTo(D3DXVECTOR3(3, 27, 3), Ease_Sqrt)
            .UVTo(UVRect{0, 0.01f, 1, 0.2f}, Ease_Linear)
            .Envelope(0.35f, 0.75f)
            .Gradient(Kit_Rgb(255, 100, 70), Kit_Rgb(200, 100, 50))
            .TopAlpha(100)
            .BottomAlpha(150)
            .Axis(D);
    }
    for (uint32_t n = EmitCountWithCarry(0.12f, BLAST_COLUMN_END, e, dt, &carry); n > 0; --n) {
        // Both rings start at angle 0 and turn by opposite amounts, which keeps the pair mirrored.
        for (float turn : {0.3f * Pi, -0.3f * Pi}) {
            KitShape ring = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0, 3, 0), 0, White, UVRect{0, 0.01f, 6, 1}),
                                     0.5f, 26, 1, 1, 0.5f, "effect01");
            if (!ring) return false;
            // The ring widens from nothing to s while its height drops from 3 to 1.
            ring.ScaleTo(D3DXVECTOR3(s, 1, s), Ease_Linear)
                .TurnTo(turn)
                .Envelope(0.25f, 0.6f)
                .Gradient(Kit_Rgb(255, 100, 70), Kit_Rgb(200, 50, 50))
                .TopAlpha(150)
                .BottomAlpha(0)
                .Axis(D);
        }
        const D3DCOLOR glow = Kit_Argb(100, 255, 230, 180);
        // This halo opens from nothing while the one below closes from 6 to nothing, in the same
        // colour and for the same 0.5 s.
        Kit_Facing("circle_19", Kit_Desc(P + Up, 0, 0, glow), 0.5f, D)
            .SizeTo(0.75f * s, 0.75f * s, Ease_Linear)
            .Envelope(0.3f, 0.7f);
        Kit_Facing("circle_02", Kit_Desc(P + Up, 6, 0, glow), 0.5f, D)
            .SizeTo(0, 0, Ease_Cube)
            .Envelope(0.1f, 0.65f);
    }
    return e < BLAST_COLUMN_END;
}

// ---- Lance cone --------------------------------------------------------------------

CLanceCone::CLanceCone(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash_Argb(0.15f, 0.25f, 0.25f, position, White, 1.5f * size);
}

// Runs two streams side by side: cones until 0.6 s and closing discs until 0.55 s. Each has its
// own carry because the intervals differ.
bool CLanceCone::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &P = position, &D = direction;
    if (phase == 0) {
        // Cones that stretch out along the direction and narrow.
        for (uint32_t n = EmitCountWithCarry(0.125f, 0.6f, e, dt, &carry[0]); n > 0; --n) {
            KitShape cone = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0.8f * s, s, 0.8f * s), RandTo(TwoPi),
                                               Kit_Argb(200, 255, 255, 255), UVRect{0, 0, 1, 0.5f}),
                                     0.5f, 32, 1, 0.7f, 1, "effect06");
            if (!cone) return false;
            // The width goes to zero while the length grows from s to 6.5 * s, so the cone ends as
            // a thin spike.
            cone.ScaleTo(D3DXVECTOR3(0, 6.5f * s, 0), Ease_Sqrt)
                .Envelope(0.1f, 0.35f)
                .Gradient(Kit_Rgb(200, 100, 50), Kit_Rgb(80, 20, 20))
                .TopAlpha(0)
                .BottomAlpha(200)
                .Axis(D);
        }
        // Changed after the loop, so the step that passes 0.6 s still emits the cones due before
        // it; later steps skip the stream.
        if (e >= 0.6f) phase = 1;
    }
    // The step that reaches 0.55 s emits no discs, whereas the cone stream above still serves its
    // last step.
    if (e < 0.55f) {
        for (uint32_t n = EmitCountWithCarry(0.09f, 0.55f, e, dt, &carry[1]); n > 0; --n) {
            // The height is zero from the start, so the tube is a flat disc across the direction
            // that shrinks to a point.
            KitShape disc = Kit_Tube(ShapeDesc(P + Up, D3DXVECTOR3(4.5f * s, 0, 4.5f * s), RandTo(TwoPi),
                                               Kit_Argb(255, 200, 100, 50), UVRect{0, 0, 1, 1}),
                                     0.36f, 32, 1, 0, 1, "effect06");
            if (!disc) return false;
            disc.ScaleTo(D3DXVECTOR3(0, 0, 0), Ease_Sqrt)
                .Envelope(0.3f, 0.8f)
                .TopAlpha(150)
                .BottomAlpha(100)
                .Axis(D);
            // Opens outwards while the disc closes. It is the one sprite in these controllers that
            // sets its depth test explicitly.
            Kit_Facing("circle_11", Kit_Desc(P + Up, 0, 0, Kit_Argb(150, 100, 100, 200)), 0.4f, D)
                .SizeTo(3 * s, 3 * s, Ease_Sqrt)
                .Envelope(0.3f, 0.4f)
                .DepthTest(true);
        }
    }
    return e < LANCE_CONE_END;
}

// ---- Piercing tube -----------------------------------------------------------------

CPiercingTube::CPiercingTube(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash_Argb(0.2f, 0.3f, 0.3f, position, Kit_Rgb(100, 100, 200), size);
}

// Shoots narrow tubes along the direction early on, and sends out flattening cones and halos for
// the whole duration.
bool CPiercingTube::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &P = position, &D = direction;
    // Due stops the tubes at 0.43 s while the controller goes on with the cones.
    for (uint32_t n = Due(0.09f, 0.43f, e, dt, &carry[0]); n > 0; --n) {
        KitShape tube = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(3, 0, 3), RandTo(TwoPi),
                                           Kit_Argb(255, 135, 205, 235), UVRect{0, 0.01f, 3, 0.8f}),
                                 0.45f, 16, 1, 1, 1, "effect01");
        if (!tube) return false;
        // Width stays at 3 and length goes from 0 to 22, whatever the size; the cones and halos do
        // follow the size.
        tube.ScaleTo(D3DXVECTOR3(0, 22, 0), Ease_Sqrt)
            .UVTo(UVRect{0, 0, 3, 1}, Ease_Sqrt)
            .Envelope(0.3f, 0.7f)
            .Gradient(Kit_Rgb(50, 200, 50), Kit_Rgb(255, 255, 255))
            .TopAlpha(50)
            .BottomAlpha(100)
            .Axis(D);
    }
    for (uint32_t n = EmitCountWithCarry(0.15f, PIERCING_TUBE_END, e, dt, &carry[1]); n > 0; --n) {
        // Equal and opposite spins from the same start angle of 0 make the two cones
        // counter-rotate.
        for (float rate : {Pi / 2, -Pi / 2}) {
            KitShape cone = Kit_Tube(
                ShapeDesc(P, D3DXVECTOR3(0, 7, 0), 0, Kit_Rgb(100, 100, 200), UVRect{0, 0.01f, 3, 1}), 0.5f,
                16, 1, 1, 0.65f, "effect01");
            if (!cone) return false;
            cone.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Sqrt)
                .Spin(rate)
                .Envelope(0.2f, 0.6f)
                .TopAlpha(200)
                .BottomAlpha(0)
                .Axis(D);
        }
        Kit_Facing("circle_11", Kit_Desc(P + Up, 0, 0, Kit_Argb(80, 100, 100, 200)), 0.5f, D)
            .SizeTo(0.75f * s, 0.75f * s, Ease_Sqrt)
            .Envelope(0.1f, 0.7f);
    }
    return e < PIERCING_TUBE_END;
}

// ---- Wave pillar -------------------------------------------------------------------

CWavePillar::CWavePillar(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash_Argb(0.1f, 0.25f, 0.25f, position, White, 5 * size);
}

// Makes two rising tubes once, then rings and closing halos until the end. Unlike in the swirl
// pillar, the first phase does not return, so rings can already start in the same call.
bool CWavePillar::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &P = position, &D = direction;
    if (phase == 0) {
        // The texture runs along the tubes as they rise.
        for (int i = 0; i < 2; ++i) {
            KitShape tube = Kit_Tube(
                ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi), Kit_Rgb(255, 100, 70), UVRect{0, 0, 1, 0}),
                0.8f, 16, 1, 1.5f, 1, "wave00");
            if (!tube) return false;
            // The width stays at s and the height rises from 0. The UV rectangle keeps its zero
            // height and moves from 0 to 1, so the texture is slid along, not stretched.
            tube.ScaleTo(D3DXVECTOR3(s, 23.5f, s), Ease_Root4)
                .UVTo(UVRect{0, 1, 1, 1}, Ease_Root8)
                .Envelope(0.3f, 0.7f)
                .TopAlpha(0)
                .BottomAlpha(200)
                .Axis(D);
        }
        phase = 1;
    }
    for (uint32_t n = EmitCountWithCarry(0.09f, WAVE_PILLAR_END, e, dt, &carry); n > 0; --n) {
        for (float turn : {Pi / 2, -Pi / 2}) {
            KitShape ring =
                Kit_Tube(ShapeDesc(P, D3DXVECTOR3(s, 6.5f, s), 0, White, UVRect{0, 0.01f, 2, 0.5f}), 0.6f, 16,
                         1, 2, 1, "effect06");
            if (!ring) return false;
            // Starts 6.5 * s high and flattens to nothing as it widens sevenfold.
            ring.ScaleTo(D3DXVECTOR3(7 * s, 0, 7 * s), Ease_Linear)
                .TurnTo(turn)
                .Envelope(0.2f, 0.6f)
                .TopAlpha(80)
                .BottomAlpha(0)
                .Axis(D);
        }
        // Closes from 7 * s, the same scale the rings open to, so the two motions cross.
        ShrinkingHalo(P + Up, 7 * s, Kit_Argb(80, 255, 230, 180), 0.7f, D, Ease_Cube);
    }
    return e < WAVE_PILLAR_END;
}

// ---- Sky pillar --------------------------------------------------------------------

CSkyPillar::CSkyPillar(const D3DXVECTOR3& p, const D3DXVECTOR3& axis, float scale_)
    : CCatalogueController(p, 2.5f * scale_, false), direction(axis), scale(scale_) {
    // The base gets 2.5 * scale as its size, so the flash comes to 15 * scale.
    LightFlash_Argb(0.1f, 0.1f, 0.3f, position, Kit_Argb(255, 50, 50, 200), 6 * size);
    Catalogue_Sound("ef59z");
}

// Widths follow s and heights follow scale: at a scale of 1 the column is 2.5 wide and grows to 28
// high. Rings, halos and streaks then run on two carries until the end.
bool CSkyPillar::Update(float dt) {
    const float e = elapsed, s = size, L = SKY_PILLAR_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    // Crossing 0.01 s happens once, so the column and its ground disc are made a single time
    // without a phase counter.
    if (CrossedThisFrame(0.01f, e, dt)) {
        KitShape column = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(s, 0, s), RandTo(TwoPi), Kit_Rgb(100, 100, 200), UVRect{0, 0, 3, 0.85f}),
            0.5f, 16, 1, 1, 1, "effect09");
        if (!column) return false;
        column.ScaleTo(D3DXVECTOR3(s, 28 * scale, s), Ease_Sqrt)
            .Spin(Pi / 4)
            .Envelope(0.3f, 0.7f)
            .Gradient(Kit_Rgb(100, 100, 200), Kit_Rgb(95, 190, 255))
            .TopAlpha(50)
            .BottomAlpha(80)
            .Axis(D);
        // Lies flat just above the point and takes no axis, so it would not tilt with a slanted
        // column.
        Kit_Flat("circle_17",
                 Kit_Desc(P + D3DXVECTOR3(0, 0.1f, 0), 1.35f * s, 0, Kit_Argb(150, 100, 100, 200)), 0.5f)
            .Envelope(0.2f, 0.8f);
    }
    for (uint32_t n = EmitCountWithCarry(0.07f, L, e, dt, &carry[0]); n > 0; --n) {
        for (int i = 0; i < 2; ++i) {
            // Thin rings that open flat round the column's foot.
            KitShape ring = Kit_Tube(
                ShapeDesc(P, D3DXVECTOR3(s, 0.35f * s, s), RandTo(TwoPi), White, UVRect{0, 0.05f, 2, 0.5f}),
                0.35f, 16, 1, 2, 1, "effect06");
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(3 * s, 0, 3 * s), Ease_Linear)
                .Envelope(0.2f, 0.6f)
                .Gradient(Kit_Rgb(50, 50, 200), Kit_Rgb(135, 205, 235))
                .TopAlpha(80)
                .BottomAlpha(0)
                .Axis(D);
        }
        // The halo's size is fixed at 6 and does not follow the scale.
        ShrinkingHalo(P, 6, Kit_Argb(50, 50, 50, 200), 0.2f, D, Ease_Quart);
    }
    // Streaks come faster the larger the pillar.
    const float interval = s > 0 ? 0.022f / s : 0;
    for (uint32_t n = EmitCountWithCarry(interval, L, e, dt, &carry[1]); n > 0; --n) {
        for (D3DCOLOR rgb : {Kit_Rgb(200, 50, 50), Kit_Rgb(150, 150, 50)}) {
            // Starts inside 0.95 of the column's width and, with the next line, within the lowest
            // tenth of its full height.
            D3DXVECTOR3 start = P + RandInDiscXZ(0.95f * s);
            start.y += RandTo(2.8f * scale);
            const float life = RandRange(0.15f, 0.4f), width = RandRange(0.05f, 0.1f),
                        height = RandRange(2.0f, 3.0f), reach = RandRange(4.2f * scale, 21 * scale);
            const uint32_t alpha = RandUIntRange(150, 200);
            // Streaks run along Up, not along D; the two agree for SkyPillar_Launch, which passes
            // a vertical axis.
            SpawnDirectedStreak(start, life, width, height, reach, Kit_Alpha(rgb, alpha), Up, Ease_Linear);
        }
    }
    return e < L;
}

// Always stands the pillar upright; a caller chooses just the place and the scale.
CSkyPillar* SkyPillar_Launch(const D3DXVECTOR3& position, float scale) {
    return Controller_Launch<CSkyPillar>(position, D3DXVECTOR3(0, 1, 0), scale);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// Takes the point alone: the launch's direction and scale are ignored in favour of the fixed size.
CEffect* Launch121(const EffectLaunch& l) {
    return Controller_Launch<CSwirlPillar>(l.point, SWIRL_PILLAR_SIZE);
}
CEffect* Launch122(const EffectLaunch& l) {
    return Controller_Launch<CBlastColumn>(l.point, l.direction, l.scale);
}
// Uses the launch's direction but not its scale; the size is a constant.
CEffect* Launch113(const EffectLaunch& l) {
    return Controller_Launch<CLanceCone>(l.point, l.direction, LANCE_CONE_SIZE);
}
CEffect* Launch114(const EffectLaunch& l) {
    return Controller_Launch<CPiercingTube>(l.point, l.direction, l.scale);
}
CEffect* Launch115(const EffectLaunch& l) {
    return Controller_Launch<CWavePillar>(l.point, l.direction, l.scale);
}
// Passes no direction on, so this number gives a vertical pillar however it is launched.
CEffect* Launch116(const EffectLaunch& l) {
    return SkyPillar_Launch(l.point, l.scale);
}

} // namespace

// Must run before any of these six numbers is launched, since this is where they are tied to their
// functions.
void PillarColumns_Register() {
    Effect_RegisterLauncher(113, Launch113);
    Effect_RegisterLauncher(114, Launch114);
    Effect_RegisterLauncher(115, Launch115);
    Effect_RegisterLauncher(116, Launch116);
    Effect_RegisterLauncher(121, Launch121);
    Effect_RegisterLauncher(122, Launch122);
}
