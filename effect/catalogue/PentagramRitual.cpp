/*
 * Runs a timed scene and supplies the three emitters it is built from. On every Update the ritual
 * compares its elapsed time with fixed cue times and starts sounds, ground discs, trails, plumes
 * and the fire cloud as the cues pass. A stroke launches a trail, the trail launches short plumes
 * as it moves, and each plume spawns billboards and optional sparks. Launched emitters run on
 * their own elapsed time, and the ritual keeps no pointer to them, so it cannot change them later.
 * Each stream counted by EmitCountWithCarry has its own carry, which must not be shared with
 * another stream.
 */
#include "effect/catalogue/PentagramRitual.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/EffectTrack.h"
#include "field/BoardMesh.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

// A random alpha between half the colour's and its own, over its RGB.
D3DCOLOR HalfToFullAlpha(D3DCOLOR colour) {
    // The alpha is the top byte, so an alpha of 200 gives a draw between 100 and 200, and the
    // shift puts it back above the untouched RGB.
    const uint32_t a = colour >> 24;
    return (colour & 0x00FFFFFFu) | RandUIntRange(a / 2, a) << 24;
}

// Gives out the plain pointer behind the kit's wrapper, so that callers can set tracks directly.
// It can be null, which is why they test it first.
CBillboard* Screen(const char* texture, const BillboardDesc& desc, float lifetime, uint8_t depthTest) {
    return Kit_Screen(texture, desc, lifetime).DepthTest(depthTest != 0).get();
}

CBillboard* Flat(const char* texture, const BillboardDesc& desc, float lifetime, uint8_t depthTest) {
    return Kit_Flat(texture, desc, lifetime).DepthTest(depthTest != 0).get();
}

// The points of the star, one stroke to the next 1.2 pi round.
constexpr float StarAngles[5] = {0, 1.2f * Pi, 0.4f * Pi, 1.6f * Pi, 0.8f * Pi};

} // namespace

// ---- Ritual ----------------------------------------------------------------------

CPentagramRitual::CPentagramRitual(const D3DXVECTOR3& centre_, float scale_, bool playSounds_)
    : CFinisher(6, 0.7f), centre(centre_), playSounds(playSounds_ ? 1 : 0), scale(scale_) {
    // These cues fire once at construction, before any Update, so they do not depend on the
    // elapsed time.
    ShakeBattleCamera(3.3, 0.5f);
    EffectCamera_PlayScript(75, centre, scale, 0, 0);
    Finisher_FieldLight(0.3f, 0.5f);
    Spawn_PlaySounds(playSounds != 0, {"ef073"});
}

// Draws one side of the star and raises the pillar at its starting point. It indexes StarAngles
// with strokes, so the caller must make sure that strokes is below 5.
void CPentagramRitual::Stroke() {
    const float s = scale, R = 40 * s;
    const uint32_t n = strokes;
    const D3DXVECTOR3 from = centre + Vec3FromAngleXZ(StarAngles[n]) * R;
    // The modulo closes the star: the fifth stroke runs from 0.8 pi back to point 0, which is
    // again 1.2 pi further round.
    const D3DXVECTOR3 to = centre + Vec3FromAngleXZ(StarAngles[(n + 1) % 5]) * R;
    // The trail takes 0.5 s, the same as the interval between strokes in Update, so one line is
    // finished about when the next begins.
    SmokeTrail_Launch(from, to, 0.5f, 0.03f, 4.5f * s, Kit_Argb(100, 200, 80, 50), 1, false, playSounds);
    // Counted up before the pillar is launched, because its duration uses the new value: 3.2 s for
    // the first stroke, 1.2 s for the fifth. The old value stays in n for the angles.
    ++strokes;
    // The later pillars are shorter, so that all five end together.
    SmokePlume_Launch(from, 3.7f - 0.5f * static_cast<float>(strokes), 0.12f, 8.5f * s,
                      Kit_Argb(200, 200, 80, 50), 0, false);
    Spawn_PlaySounds(playSounds != 0, {"ef101z", "ef105z"});
}

// Launches count smoke columns, each over a randomly drawn cell. The same cell can be drawn more
// than once.
void CPentagramRitual::BoardSmoke(uint32_t count) {
    const CBoardMesh* board = CBoardMesh::GetCurrent();
    // Without a board, or with an empty one, there is no cell to draw, so nothing is launched.
    if (!board || board->Width <= 0 || board->Depth <= 0) return;
    static constexpr D3DCOLOR Colours[3] = {Kit_Argb(160, 200, 50, 50), Kit_Argb(170, 50, 50, 200),
                                            Kit_Argb(100, 200, 100, 50)};
    // The top of the range is at least 35, so on a low board the columns still start at varied
    // heights.
    const float low = board->BoundsMin.y, high = std::max(board->BoundsMax.y, 35.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const int column = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Width)));
        const int row = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Depth)));
        D3DXVECTOR3 point(0, 0, 0);
        board->GetCellCenter(&point, board->CellIndex(column, row));
        // Replaces the height of the cell's centre; its x and z are kept.
        point.y = RandRange(low, high);
        // Gives 1.44 to 2.16 s; the size below is 4.8 to 7.2 times the scale.
        const float duration = RandRange(0.8f, 1.2f) * 1.8f;
        const float size = RandRange(0.8f, 1.2f) * 6 * scale;
        SmokePlume_Launch(point, duration, 0.25f, size, Colours[RandBelow(3)], 2, true);
    }
}

bool CPentagramRitual::Update(float dt) {
    const float e = elapsed, s = scale;
    if (playSounds) {
        // The time window is tested first, so the carry is not touched before 3 s. The count is
        // only compared with zero: a long step that covers two beats plays the sounds once.
        if (e > 3 && e < 7.6f && EmitCountWithCarry(0.8f, 7.6f, e, dt, &carry[0]) != 0)
            Spawn_PlaySounds(true, {"ef106z", "ef148"});
        if (e > 4.5f && e < 9.6f && EmitCountWithCarry(0.1f, 9.6f, e, dt, &carry[1]) != 0)
            Spawn_PlaySounds(true, {"ef060"});
    }
    const D3DXVECTOR3 ground = centre + D3DXVECTOR3(0, 0.1f, 0);
    if (CrossedThisFrame(0.1f, e, dt)) {
        // This disc lasts from 0.1 s to 4.9 s and shifts from violet to red at a constant alpha of
        // 150. The envelope is what fades it.
        if (CBillboard* b =
                Flat("magic_00", Kit_Desc(ground, 42 * s, Pi / 2, Kit_Argb(150, 100, 50, 150)), 4.8f, 0)) {
            b->colorTrack.SetColor(D3DXCOLOR(Kit_Argb(150, 200, 50, 50)), Ease_Linear, &Track_LerpColor);
            Spawn_Envelope(b, 0.2f, 0.9f);
        }
    }
    // Only whether a stroke is due counts: a step past two of their times
    // draws one, and the next step the other.
    if (strokes < 5 && EmitCountThisFrame2(0.5f, e, dt) != 0) Stroke();
    if (CrossedThisFrame(3.0f, e, dt)) Spawn_PlaySounds(playSounds != 0, {"ef101z", "ef105z"});
    if (CrossedThisFrame(2.6f, e, dt)) {
        // A second, stronger red disc on the same spot and of the same size. It lasts from 2.6 s
        // to 4.8 s, so it lies within the first one's lifetime.
        if (CBillboard* b =
                Flat("magic_00", Kit_Desc(ground, 42 * s, Pi / 2, Kit_Argb(180, 200, 50, 50)), 2.2f, 0))
            Spawn_Envelope(b, 0.6f, 0.8f);
    }
    if (CrossedThisFrame(3.3f, e, dt)) {
        // The central pillar emits from 3.3 s to 8.7 s and is depth tested, unlike the five at the
        // star's points.
        SmokePlume_Launch(centre, 5.4f, 0.3f, 14 * s, Kit_Argb(200, 200, 80, 50), 0, true);
        ShakeBattleCamera(6.6, 2.0f);
    }
    // One column per 0.07 s over 3.3 s makes about 47 in all.
    if (e > 4 && e < 7.3f) BoardSmoke(EmitCountWithCarry(0.07f, 7.3f, e, dt, &carry[2]));
    // Emits until 9.3 s. The radius follows the scale, but the puff size of 7 and the rise of 12
    // do not.
    if (CrossedThisFrame(4.5f, e, dt)) FireCloud_Launch(centre, 4.8f, 0.035f, 7, 55 * s, 12, true);
    // The last stream above, the repeated sound, closes at 9.6 s, so nothing new is started here
    // in the final second.
    return e < PENTAGRAM_RITUAL_END;
}

// Returns null when the allocation fails; the constructor, with its shake and camera script, is
// then not run.
CPentagramRitual* PentagramRitual_Launch(const D3DXVECTOR3& centre, float scale, bool playSounds) {
    return new (std::nothrow) CPentagramRitual(centre, scale, playSounds);
}

// ---- Smoke plume -------------------------------------------------------------------

CSmokePlume::CSmokePlume(const D3DXVECTOR3& position_, float duration_, float interval_, float size_,
                         D3DCOLOR colour_, int32_t sparkCount_, bool depthTest_)
    : CEffect(6, 0.0f, true), position(position_), duration(duration_), interval(interval_), size(size_),
      colour(colour_), sparkCount(sparkCount_), depthTest(depthTest_ ? 1 : 0) {}

// Makes one long-lived glow, then a stream of puffs that drift up, shrink and turn, each with
// sparkCount sparks.
bool CSmokePlume::Update(float dt) {
    const float e = elapsed;
    if (CrossedThisFrame(0.01f, e, dt)) {
        // The glow outlives the emission by 1.2 s, the shortest life of a puff, so the last puffs
        // are not left without it at once.
        if (CBillboard* glow = Screen("ball_05", Kit_Desc(position, 1.7f * size, RandTo(TwoPi), colour),
                                      duration + 1.2f, depthTest))
            Spawn_Envelope(glow, 0.2f, 0.6f);
    }
    const uint32_t n = EmitCountWithCarry(interval, duration, e, dt, &carry);
    // The puffs rise slower as the plume ages (and not at all past its end).
    const float rise = std::sqrt(std::max(0.0f, 1 - e / duration)) * size * 2.1f;
    // At half the duration the rise is about 0.71 of its first value. The clamp matters in the
    // step that passes the end, where the root would otherwise be taken of a negative number.
    for (uint32_t i = 0; i < n; ++i) {
        const float r = RandTo(TwoPi);
        const D3DCOLOR c = HalfToFullAlpha(colour);
        if (CBillboard* puff =
                Screen("smoke", Kit_Desc(position, size, r, c), RandRange(1.2f, 1.6f), depthTest)) {
            puff->positionTrack.SetVec3(D3DXVECTOR3(0, rise, 0), Ease_Linear, &Track_OffsetVec3);
            // The puff shrinks to 40% of its width and 48% of its height, so it ends slightly
            // tall.
            puff->sizeTrack.SetVec2(D3DXVECTOR2(0.4f * size, 0.48f * size), Ease_Square, &Track_LerpVec2);
            // The lerp goes to an absolute angle, so the starting angle r is added; without it the
            // puff would swing round towards zero.
            puff->rotationTrack.SetFloat(r + RandRange(-Pi / 10, Pi / 10), Ease_Linear, &Track_LerpFloat);
            Spawn_Envelope(puff, 0.3f, 0.6f);
        }
        // Runs even when the puff could not be made. A count of zero or less gives no sparks.
        for (int32_t k = 0; k < sparkCount; ++k) {
            const char* texture = RandBelow(2) != 0 ? "ball_02" : "ball_05";
            const float life = RandRange(0.8f, 1.1f) * 0.8f;
            const float half = RandRange(0.2f, 0.27f) * size;
            // The alpha is stripped, so the sparks get the plume's RGB alone.
            SpawnBallisticParticle(texture, position, life, half, colour & 0x00FFFFFFu, 1.7f * size);
        }
    }
    return e < duration;
}

CSmokePlume* SmokePlume_Launch(const D3DXVECTOR3& position, float duration, float interval, float size,
                               D3DCOLOR colour, int32_t sparkCount, bool depthTest) {
    return new (std::nothrow) CSmokePlume(position, duration, interval, size, colour, sparkCount, depthTest);
}

// ---- Smoke trail -------------------------------------------------------------------

CSmokeTrail::CSmokeTrail(const D3DXVECTOR3& from_, const D3DXVECTOR3& to_, float duration_, float interval_,
                         float size_, D3DCOLOR colour_, int32_t sparkCount_, bool depthTest_, uint8_t unused_)
    : CEffect(6, 0.0f, true), from(from_), to(to_), duration(duration_), interval(interval_), size(size_),
      colour(colour_), sparkCount(sparkCount_), depthTest(depthTest_ ? 1 : 0), unused(unused_) {}

// Moves a point from one end of the line to the other and drops plumes where it stands. All plumes
// of one step start at the same point.
bool CSmokeTrail::Update(float dt) {
    const float e = elapsed;
    const uint32_t n = EmitCountWithCarry(interval, duration, e, dt, &carry);
    // The step that passes the end emits only for its part before the end:
    // its plumes stay on the line.
    const float u = duration > 0 ? std::min(1.0f, e / duration) : 1.0f;
    const D3DXVECTOR3 p = from + (to - from) * u;
    for (uint32_t i = 0; i < n; ++i) {
        const float k = RandRange(0.8f, 1.2f);
        // The alpha is drawn here and again for each puff in the plume, so a trail alpha of 100
        // can come down to about 25.
        SmokePlume_Launch(p, 0.2f, 0.05f, k * size, HalfToFullAlpha(colour), sparkCount, depthTest != 0);
    }
    return e < duration;
}

CSmokeTrail* SmokeTrail_Launch(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float duration, float interval,
                               float size, D3DCOLOR colour, int32_t sparkCount, bool depthTest,
                               uint8_t unused) {
    return new (std::nothrow)
        CSmokeTrail(from, to, duration, interval, size, colour, sparkCount, depthTest, unused);
}

// ---- Fire cloud --------------------------------------------------------------------

CFireCloud::CFireCloud(const D3DXVECTOR3& position_, float duration_, float interval_, float size_,
                       float radius_, float riseSpeed_, bool depthTest_)
    : CEffect(6, 0.0f, true), position(position_), duration(duration_), interval(interval_), size(size_),
      radius(radius_), riseSpeed(riseSpeed_), depthTest(depthTest_ ? 1 : 0) {}

// Scatters rising flame puffs over a growing disc, with flat wind swirls at its centre.
bool CFireCloud::Update(float dt) {
    const float e = elapsed;
    const float u = duration > 0 ? std::min(1.0f, e / duration) : 1.0f;
    // The square root makes the disc's area, not its radius, grow evenly: a quarter of the way
    // through, the radius is already half.
    const float spread = std::sqrt(u);
    const uint32_t n = EmitCountWithCarry(interval, duration, e, dt, &carry[0]);
    for (uint32_t i = 0; i < n; ++i) {
        // The second half doubles the puffs, when the disc they have to fill is larger.
        const int puffs = u < 0.5f ? 1 : 2;
        for (int j = 0; j < puffs; ++j) {
            const float k = RandRange(0.8f, 1.2f) * size;
            // Drawn once and used for both ends of the colour track, so the track changes the hue
            // and leaves the alpha alone.
            const uint32_t a = RandUIntRange(60, 80);
            const D3DXVECTOR3 at = position + RandInDiscXZ(spread * radius);
            CBillboard* puff = Screen("explo_00", Kit_Desc(at, k, RandTo(TwoPi), Kit_Argb(a, 255, 10, 0)),
                                      RandRange(1.2f, 1.6f), depthTest);
            if (!puff) continue;
            puff->positionTrack.SetVec3(D3DXVECTOR3(0, RandRange(0.8f, 1.2f) * riseSpeed, 0), Ease_Linear,
                                        &Track_OffsetVec3);
            puff->sizeTrack.SetVec2(D3DXVECTOR2(2.4f * k, 2.4f * k), Ease_Linear, &Track_LerpVec2);
            // An offset track, so the turn is given without the starting angle, unlike in the
            // smoke plume.
            puff->rotationTrack.SetFloat(RandBelow(2) != 0 ? -Pi / 10 : Pi / 10, Ease_Linear,
                                         &Track_OffsetFloat);
            puff->colorTrack.SetColor(D3DXCOLOR(Kit_Argb(a, 255, 50, 0)), Ease_Square, &Track_LerpColor);
            Spawn_Envelope(puff, 0.5f, 0.7f);
        }
    }
    // The wind swirls keep their own remainder, whatever the puffs' interval.
    const uint32_t swirls = EmitCountWithCarry(0.05f, duration, e, dt, &carry[1]);
    for (uint32_t i = 0; i < swirls; ++i) {
        const float w = RandRange(0.5f, 0.8f) * size;
        // One draw darkens red and green by the same amount. It stays below 50, so 80 - f cannot
        // wrap below zero.
        const uint32_t f = RandBelow(50);
        CBillboard* swirl = Flat(
            "wind_00",
            Kit_Desc(position + D3DXVECTOR3(0, 3, 0), w, RandTo(TwoPi), Kit_Argb(70, 160 - f, 80 - f, 0)),
            RandRange(1.0f, 1.2f), depthTest);
        if (!swirl) continue;
        // The target grows with the cloud and with the swirl's own width: at the end, with radius
        // 55 and w = 4, it is 77.
        const float to = spread * radius * w * 0.35f;
        swirl->sizeTrack.SetVec2(D3DXVECTOR2(to, to), Ease_Square, &Track_LerpVec2);
        Spawn_Envelope(swirl, 0.3f, 0.7f);
    }
    return e < duration;
}

CFireCloud* FireCloud_Launch(const D3DXVECTOR3& position, float duration, float interval, float size,
                             float radius, float riseSpeed, bool depthTest) {
    return new (std::nothrow) CFireCloud(position, duration, interval, size, radius, riseSpeed, depthTest);
}

namespace {

// Fits the launch to the signature the intro's follow-up expects, with the scale and sound fixed.
CEffect* RitualFollowUp(const D3DXVECTOR3& centre) {
    return PentagramRitual_Launch(centre, 1.0f, true);
}

} // namespace

void PentagramRitual_Register() {
    FinisherIntro_SetFollowUp(75, RitualFollowUp);
}
