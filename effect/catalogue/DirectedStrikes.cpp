/*
 * Runs timed strikes that spawn short-lived shapes and billboards, turned mostly onto a stored
 * direction. Each controller's constructor fixes the position, size and direction, and all but the
 * cone flash also set off a light there; Update then compares `elapsed` and dt with fixed moments
 * and intervals to decide what is due this frame. Nothing spawned is kept, as every piece gets its
 * own lifetime and tracks when it is made. Update returns false once its time is over or as soon
 * as a mesh shape cannot be made, while a missing billboard is ignored. The launchers at the end
 * tie four of the strikes to effect numbers.
 */
#include "effect/catalogue/DirectedStrikes.h"

#include <algorithm>
#include <cmath>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
const D3DXVECTOR3 Up(0, 1, 0);
constexpr D3DCOLOR White = Kit_Argb(255, 255, 255, 255);

// One of two opposite turns, drawn at random.
float EitherWay(float angle) {
    // RandBelow(2) yields 0 or 1, so both signs are equally likely.
    return RandBelow(2) != 0 ? angle : -angle;
}

// The cone both the blast and the cone flash open with.
KitShape BlastCone(const D3DXVECTOR3& at, const D3DXVECTOR3& direction, float size, float lifetime,
                   float turn) {
    // The cone starts with no width and opens to 3.5 times `size` while its height stays 3; size
    // 5.5 ends at a width scale of 19.25. If the making failed, the setters below do nothing and
    // the empty handle is returned, so callers have to test it.
    KitShape cone =
        Kit_Tube(ShapeDesc(at, D3DXVECTOR3(0, 3, 0), 0, Kit_Argb(255, 135, 205, 235), UVRect{0, 0.01f, 2, 1}),
                 lifetime, 16, 1, 0.1f, 1.4f, "effect06");
    cone.ScaleTo(D3DXVECTOR3(3.5f * size, 3, 3.5f * size), Ease_Sqrt)
        .TurnTo(turn)
        .Envelope(0.3f, 0.4f)
        .Gradient(Kit_Rgb(200, 50, 50), Kit_Rgb(255, 255, 255))
        .TopAlpha(100)
        .BottomAlpha(100)
        .Axis(direction);
    return cone;
}

} // namespace

// ---- Lance strike ------------------------------------------------------------------

CLanceStrike::CLanceStrike(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float length_, float reach_,
                           float duration_)
    : CCatalogueController(p, length_, false), direction(d), length(length_), reach(reach_),
      duration(duration_) {
    // `length` also went to the base as the size; here it sets the extent of the flash.
    LightFlash(0.1f, 0.25f, 0.25f, position, LightFlash_Colour(Kit_Argb(200, 100, 100, 200)), length);
}

bool CLanceStrike::Update(float dt) {
    const float e = elapsed, T = duration;
    const D3DXVECTOR3 &P = position, &D = direction;
    // `phase` makes the head a one-off, made on the first Update whatever dt is. It moves on only
    // after the head exists.
    if (phase == 0) {
        // The head, flying out about eleven units in its life.
        KitShape head = Kit_Band(
            ShapeDesc(P, D3DXVECTOR3(2, 10, 2), 0, Kit_Argb(0, 200, 150, 100), UVRect{0, 0.5f, 1, 1}), T, 16,
            16, 0, 0.6f * Pi, "effect06");
        if (!head) return false;
        // MoveBy scales by the easing of seconds lived: with reach 20, a life of 0.3 s and a unit
        // direction, the head travels 20 * sqrt(0.3), about 10.95 units, not 20.
        head.MoveBy(D * reach, Ease_Sqrt).Envelope(0.3f, 0.5f).TopAlpha(255).BottomAlpha(50).Axis(D);
        phase = 1;
    }
    // Trail pieces, thinner the further along the path they are laid.
    const uint32_t trail = EmitCountWithCarry(0.029f, T, e, dt, &carry[0]);
    // Several pieces can fall due in one long frame; k gives each its own moment, so they are
    // spread along the path instead of piling up at one point.
    for (uint32_t k = 0; k < trail; ++k) {
        // f is the piece's moment as a fraction of the duration, or 1 when the duration is zero,
        // which avoids the division. The clamp keeps g from going negative, since its square root
        // is taken below.
        const float f = T > 0 ? Catalogue_EmitMoment(e, dt, k, 0.03f, T) / T : 1.0f,
                    g = std::max(0.0f, 1 - f);
        // A piece laid halfway has f = 0.5, so it sits 8 units out and starts 8 * sqrt(0.5), about
        // 5.7, high.
        KitShape piece = Kit_Band(ShapeDesc(P + D * 16 * f, D3DXVECTOR3(0.6f, 8 * std::sqrt(g), 0.6f), 0,
                                            Kit_Argb(0, 255, 255, 255), UVRect{0, 0, 1, 1}),
                                  0.1f, 8, 8, 0, Pi, "effect06");
        if (!piece) return false;
        // The width shrinks to nothing while the height heads for 7, so each piece thins into a
        // line within its 0.1 s.
        piece.ScaleTo(D3DXVECTOR3(0, 7, 0), Ease_Linear)
            .Envelope(0.3f, 0.4f)
            .TopAlpha(80)
            .BottomAlpha(0)
            .Axis(D);
    }
    // Rings keep their own remainder in carry[1]; sharing carry[0] would mix the two intervals and
    // upset both rates.
    const uint32_t rings = EmitCountWithCarry(0.059f, T, e, dt, &carry[1]);
    for (uint32_t k = 0; k < rings; ++k) {
        // Here f comes from the frame's time, not from each ring's moment, so rings due in the
        // same frame share a place. Capping it at 1 keeps g at or above 0 for the square root.
        const float f = T > 0 ? std::min(e / T, 1.0f) : 1.0f, g = 1 - f, L = length;
        KitShape ring = Kit_Tube(ShapeDesc(P + D * 15.5f * f, D3DXVECTOR3(0, 0.4f * g * L, 0), 0,
                                           Kit_Argb(0, 100, 100, 200), UVRect{0, 0, 8, 1}),
                                 0.35f, 32, 1, 0.5f, 1.0f, "effect06");
        if (!ring) return false;
        // Later rings stay smaller: halfway through with length 15, a ring starts 3 high and opens
        // towards 25.5 * sqrt(0.5), about 18 wide and 1.1 high.
        ring.ScaleTo(D3DXVECTOR3(1.7f * L, 0.1f * L, 1.7f * L) * std::sqrt(g), Ease_Linear)
            .Envelope(0, 0.5f)
            .TopAlpha(200)
            .BottomAlpha(100)
            .Axis(D);
    }
    // Rings live 0.35 s, longer than the 0.3 s the launcher gives the lance, so the last ones are
    // made to outlast this controller.
    return e < T;
}

CLanceStrike* LanceStrike_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float length,
                                 float reach, float duration) {
    return Controller_Launch<CLanceStrike>(position, direction, length, reach, duration);
}

// ---- Cone blast --------------------------------------------------------------------

CConeBlast::CConeBlast(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash(0.1f, 0.25f, 0.25f, position, LightFlash_Colour(Kit_Argb(200, 135, 205, 235)), 3 * size);
}

bool CConeBlast::Update(float dt) {
    const float e = elapsed, s = size, L = CONE_BLAST_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    if (CrossedThisFrame(0.01f, e, dt)) {
        // Drawn once before the loop, so the two cones twist by equal and opposite angles. Both
        // start 2.25 units behind the position along the direction.
        const float turn = RandTo(Pi / 4);
        for (float t : {turn, -turn})
            if (!BlastCone(P - D * 2.25f, D, s, 0.6f, t)) return false;
    }
    const uint32_t cones = EmitCountWithCarry(0.09f, L, e, dt, &carry[0]);
    for (uint32_t k = 0; k < cones; ++k) {
        // Each later cone starts further out and opens less. With size 4 at 0.175 s, f is 0.5: it
        // starts 2 units out and opens to 14 * sqrt(0.5), about 9.9. The cap on f keeps the square
        // root's argument from going negative in a frame past the end.
        const float f = std::min(e / L, 1.0f), w = 3.5f * s * std::sqrt(1 - f);
        KitShape cone = Kit_Tube(ShapeDesc(P + D * s * f, D3DXVECTOR3(0, 2, 0), RandTo(TwoPi),
                                           Kit_Argb(0, 100, 100, 200), UVRect{0, 0.01f, 6, 1}),
                                 0.45f, 20, 1, 0.4f, 1.0f, "effect06");
        if (!cone) return false;
        cone.ScaleTo(D3DXVECTOR3(w, 2, w), Ease_Sqrt)
            .Envelope(0.35f, 0.4f)
            .Gradient(Kit_Rgb(30, 145, 255), Kit_Rgb(255, 255, 255))
            .TopAlpha(150)
            .BottomAlpha(100)
            .Axis(D);
    }
    const uint32_t due = EmitCountWithCarry(0.07f, L, e, dt, &carry[1]);
    // `tubes` counts across frames and stops the emission at four, although 0.35 s holds five
    // intervals of 0.07 s. It rises only after a tube has been made.
    for (uint32_t k = 0; k < due && tubes < 4; ++k, ++tubes) {
        KitShape tube = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(s, 0, s), 0, Kit_Argb(255, 135, 205, 235), UVRect{0, 0.01f, 3, 0.8f}),
            0.4f, 16, 1, 1, 1, "effect01");
        if (!tube) return false;
        // The tube begins as a flat ring of width s and is drawn out to 6 times s while its width
        // closes to nothing, so it ends as a spike along the direction.
        tube.ScaleTo(D3DXVECTOR3(0, 6 * s, 0), Ease_Sqrt)
            .UVTo(UVRect{0, 0, 1, 1}, Ease_Sqrt)
            .Envelope(0.3f, 0.6f)
            .Gradient(Kit_Rgb(200, 80, 50), Kit_Rgb(135, 205, 235))
            .TopAlpha(50)
            .BottomAlpha(100)
            .Axis(D);
        // The disc grows from nothing, facing along the direction. Its handle is not tested, so
        // the blast goes on without it.
        Kit_Facing("Circle_11", Kit_Desc(P, 0, 0, Kit_Argb(100, 200, 150, 100)), 0.4f, D)
            .SizeTo(1.3f * s, 1.3f * s, Ease_Sqrt)
            .Envelope(0.2f, 0.3f);
    }
    return e < L;
}

CConeBlast* ConeBlast_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size) {
    return Controller_Launch<CConeBlast>(position, direction, size);
}

// ---- Flame cone --------------------------------------------------------------------

CFlameCone::CFlameCone(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash(0.1f, 0.3f, 0.2f, position, LightFlash_Colour(Kit_Argb(255, 200, 80, 50)), 1.5f * size);
    // Played from the constructor, so it sounds once per flame cone and does not wait for the
    // first Update.
    Catalogue_Sound("ef44z");
}

bool CFlameCone::Update(float dt) {
    const float e = elapsed, s = size, L = FLAME_CONE_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    if (CrossedThisFrame(0.01f, e, dt)) {
        KitShape cone = Kit_Tube(
            ShapeDesc(P, D3DXVECTOR3(0, 4, 0), 0, Kit_Argb(255, 255, 100, 70), UVRect{0, 0.01f, 3, 1}), 0.5f,
            32, 1, 1.2f, 0.6f, "effect01");
        if (!cone) return false;
        // Only the width opens, from 0 to s; the height stays 4. The twist is an eighth of a turn
        // either way.
        cone.ScaleTo(D3DXVECTOR3(s, 4, s), Ease_Sqrt)
            .TurnTo(EitherWay(Pi / 4))
            .Envelope(0.2f, 0.5f)
            .Gradient(Kit_Rgb(255, 230, 180), Kit_Rgb(200, 50, 50))
            .TopAlpha(150)
            .BottomAlpha(0)
            .Axis(D);
    }
    for (uint32_t n = EmitCountWithCarry(0.09f, L, e, dt, &carry); n > 0; --n) {
        // The kit has no builder for planes, so the catalogue's result is wrapped directly and the
        // layer, 2, is given here. The plane is centred one unit above the position in world
        // space, however the direction points.
        KitShape plane(
            Catalogue_Plane(ShapeDesc(P + Up, 0, 0, Kit_Argb(150, 160, 80, 45), UVRect{0, 0, 1, 1}), 0.4f, 2,
                            1, 1, "circle_19"));
        if (!plane) return false;
        plane.ScaleTo(D3DXVECTOR3(0.9f * s, 0, 0.9f * s), Ease_Sqrt).Axis(D);
        // KitShape::Envelope allows only linear easing, so the track is set by hand for the
        // square-root curve. get() cannot be null here because the handle was tested above.
        plane.get()->alphaTrack.SetFloatPair(0.3f, 0.6f, Ease_Sqrt, &Track_EnvelopeFloat);
    }
    return e < L;
}

CFlameCone* FlameCone_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size) {
    return Controller_Launch<CFlameCone>(position, direction, size);
}

// ---- Shock ring --------------------------------------------------------------------

CShockRing::CShockRing(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size_)
    : CCatalogueController(p, size_, false), direction(d) {
    LightFlash(0.2f, 0.3f, 0.25f, position, LightFlash_Colour(White), 2 * size);
    Catalogue_Sound("ef70z");
}

bool CShockRing::Update(float dt) {
    const float e = elapsed, s = size, L = SHOCK_RING_END;
    const D3DXVECTOR3 &P = position, &D = direction;
    // The count is taken once, before the first pass, so `carry` advances once per frame however
    // many rings are due.
    for (uint32_t n = EmitCountWithCarry(0.09f, L, e, dt, &carry); n > 0; --n) {
        KitShape ring =
            Kit_Tube(ShapeDesc(P, D3DXVECTOR3(2, 0.35f * s, 2), 0, White, UVRect{0, 0.05f, 2, 0.5f}), 0.5f,
                     16, 1, 2, 1, "effect06");
        if (!ring) return false;
        // The ring flattens as it spreads: with size 10 its scale goes from (2, 3.5, 2) to (10, 0,
        // 10).
        ring.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Linear)
            .TurnTo(EitherWay(Pi / 2))
            .Envelope(0.2f, 0.6f)
            .Gradient(Kit_Rgb(255, 230, 180), Kit_Rgb(200, 100, 50))
            .TopAlpha(80)
            .BottomAlpha(0)
            .Axis(D);
        // The disc closes in from half size 6 to nothing while the ring changes towards `size`. It
        // lies on layer 1, unlike the rings on layer 2, and its lift of 0.1 is along world Y, not
        // along the direction.
        Kit_Facing("circle_02", Kit_Desc(P + D3DXVECTOR3(0, 0.1f, 0), 6, 0, Kit_Argb(50, 255, 230, 180)),
                   0.6f, D, 1)
            .SizeTo(0, 0, Ease_Quart)
            .Envelope(0.1f, 0.6f);
    }
    return e < L;
}

CShockRing* ShockRing_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size) {
    return Controller_Launch<CShockRing>(position, direction, size);
}

// ---- Halo beam and cone flash ------------------------------------------------------

CHaloBeam::CHaloBeam(const D3DXVECTOR3& p, const D3DXVECTOR3& target_, const D3DXVECTOR3& up_, float scale)
    : CCatalogueController(p, 3.5f * scale, false), target(target_), direction(Kit_UnitOrUp(target_ - p)),
      up(up_) {
    // The light is set at the target, not at the position the beam leaves from. At scale 1 the
    // size is 3.5 and this last argument 9.625.
    LightFlash(0.1f, 0.3f, 0.1f, target, LightFlash_Colour(Kit_Argb(255, 95, 190, 255)), 2.75f * size);
}

bool CHaloBeam::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3 &P = position, &D = direction;
    // Two halos are meant, at 0.01 s and 0.1 s, but a frame long enough to cross both moments
    // makes one. The envelope has no fade-in, so each starts at full strength.
    if (CrossedThisFrame(0.01f, e, dt) || CrossedThisFrame(0.1f, e, dt))
        Kit_Screen("circle_17", Kit_Desc(P, s, 0, Kit_Argb(200, 135, 205, 235)), 0.6f).Envelope(0, 0.7f);
    // The beam, its sparks and the impact at the target all belong to this one moment. A failed
    // beam returns before the ring and the disc, a failed ring before the disc.
    if (CrossedThisFrame(0.2f, e, dt)) {
        const D3DXVECTOR3 span = target - P;
        // When both points coincide this is 0 and the direction is +Y, so the beam is made but
        // gains no length.
        const float reach = D3DXVec3Length(&span);
        for (int i = 0; i < 8; ++i) {
            // Angle and life are drawn anew for each of the eight rays, so they neither line up
            // nor vanish together.
            const float angle = RandTo(TwoPi), life = RandRange(0.3f, 0.4f);
            SpawnSparkRay(P, life, 0.2f, s, angle, 1.2f, Kit_Argb(200, 95, 190, 255));
        }
        KitShape beam = Kit_Tube(ShapeDesc(P, D3DXVECTOR3(0.3f * s, 0, 0.3f * s), 0,
                                           Kit_Argb(255, 95, 190, 255), UVRect{0, 0, 2, 1}),
                                 0.4f, 16, 1, 0.7f, 0.4f, "effect09");
        if (!beam) return false;
        // The beam keeps its width and grows in height from 0 to the distance, so with the axis on
        // the direction it shoots out towards the target.
        beam.ScaleTo(D3DXVECTOR3(0.3f * s, reach, 0.3f * s), Ease_Sqrt)
            .Envelope(0.2f, 0.6f)
            .TopAlpha(200)
            .BottomAlpha(50)
            .Axis(D);
        KitShape ring =
            Kit_Tube(ShapeDesc(target, D3DXVECTOR3(2, 0.35f * s, 2), 0, White, UVRect{0, 0.05f, 2, 0.5f}),
                     0.4f, 16, 1, 2, 1, "effect06");
        if (!ring) return false;
        // The ring is turned onto `up` rather than the beam's direction, so it lies on the surface
        // at the target and not across the beam.
        ring.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Linear)
            .Envelope(0.2f, 0.6f)
            .TopAlpha(80)
            .BottomAlpha(0)
            .Axis(up);
        // Kit_Flat fixes the normal at +Y, so this disc stays level even when `up` is something
        // else.
        Kit_Flat("circle_02", Kit_Desc(target + D3DXVECTOR3(0, 0.1f, 0), 6, 0, Kit_Argb(50, 255, 230, 180)),
                 0.4f)
            .SizeTo(0, 0, Ease_Quart)
            .Envelope(0.1f, 0.6f);
    }
    // The beam and ring start at 0.2 s and live 0.4 s, so the controller's 0.6 s covers them apart
    // from the delay of the frame that made them.
    return e < HALO_BEAM_END;
}

CConeFlash::CConeFlash(const D3DXVECTOR3& p, const D3DXVECTOR3& target, float scale)
    : CCatalogueController(p, 5.5f * scale, false), direction(Kit_UnitOrUp(target - p)) {}

bool CConeFlash::Update(float dt) {
    // The && skips BlastCone except in the frame that crosses 0.01 s, so exactly that frame can
    // make the cone or end the controller early. The cone is single, without the blast's mirrored
    // twin.
    if (CrossedThisFrame(0.01f, elapsed, dt) &&
        !BlastCone(position - direction * 2.25f, direction, size, 0.5f, RandTo(Pi / 4)))
        return false;
    return elapsed < CONE_FLASH_END;
}

CHaloBeam* HaloBeam_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale) {
    // The target's surface is taken as level: the impact ring gets +Y here, and another tilt needs
    // the class itself.
    return Controller_Launch<CHaloBeam>(position, target, D3DXVECTOR3(0, 1, 0), scale);
}
CConeFlash* ConeFlash_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale) {
    return Controller_Launch<CConeFlash>(position, target, scale);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

CEffect* Launch105(const EffectLaunch& l) {
    // The request's scale is not used: the lance takes its length, reach and duration from the
    // header's constants, while the other three launchers pass the scale on as the size.
    return LanceStrike_Launch(l.point, l.direction, LANCE_LENGTH, LANCE_REACH, LANCE_DURATION);
}
CEffect* Launch106(const EffectLaunch& l) {
    return ConeBlast_Launch(l.point, l.direction, l.scale);
}
CEffect* Launch129(const EffectLaunch& l) {
    return FlameCone_Launch(l.point, l.direction, l.scale);
}
CEffect* Launch130(const EffectLaunch& l) {
    return ShockRing_Launch(l.point, l.direction, l.scale);
}

} // namespace

// These bindings are what lets a request by number reach the strikes, so this has to run before
// the first such request. The halo beam and cone flash have no number and are reached through
// their launch functions.
void DirectedStrikes_Register() {
    Effect_RegisterLauncher(105, Launch105);
    Effect_RegisterLauncher(106, Launch106);
    Effect_RegisterLauncher(129, Launch129);
    Effect_RegisterLauncher(130, Launch130);
}
