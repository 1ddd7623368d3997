/*
 * Runs three timed finishing effects, numbers 181 to 183, and two helper effects that they spawn.
 * Constructors fire the opening camera, light, shake and sound cues or work out a schedule. Each
 * Update then spawns pieces for the step just taken and returns false once the effect is over.
 * Elapsed time already includes dt when Update runs, so a step covers elapsed - dt to elapsed, and
 * one-off cues fire when their moment falls within it. Pieces are handed their tracks at birth and
 * not steered afterwards, so effects meant to move together share only durations, end points and
 * easings.
 */
#include "effect/catalogue/StrikeFinishers.h"

#include <algorithm>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/ScreenFlash.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/catalogue/ThunderStrikes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/Lightning.h"
#include "field/BoardMesh.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR Blue = 0xFF6464C8;
// The RGB of Blue at alpha 200 of 255.
constexpr D3DCOLOR SoftBlue = 0xC86464C8;
constexpr D3DCOLOR White = 0xFFFFFFFF;

// Plus or minus a draw from [lo, hi], the sign at even chance.
float SignedRange(float lo, float hi) {
    // The sign is drawn apart from the size, so with lo above 0 the result keeps clear of zero:
    // (Pi / 2, Pi) gives a quarter to a half turn either way.
    const float sign = RandBelow(2) != 0 ? 1.0f : -1.0f;
    return sign * RandRange(lo, hi);
}

// The angles of an arc: from (yaw, pitch) turning by (yawTurn, pitchTurn).
struct Arc {
    // All four are radians, and the turns are signed offsets from the start rather than end
    // angles.
    float yaw, pitch, yawTurn, pitchTurn;
};

// A travelling bolt along an arc of the radius about the point, bent
// through the arc's middle direction.
void ArcBolt(const D3DXVECTOR3& about, float radius, const Arc& arc, float width, float jitter,
             bool depthTest) {
    const float lifetime = RandRange(0.2f, 0.35f);
    const float tail = RandRange(0.4f, 0.8f);
    const D3DXVECTOR3 start = about + Vec3FromAngles(arc.yaw, arc.pitch) * radius;
    // Half of each turn puts the bend on the same sphere as the two ends, so the bolt bows around
    // the point. A straight line between the ends would cut through the sphere, and through its
    // middle for a half turn.
    const D3DXVECTOR3 bend =
        about + Vec3FromAngles(arc.yaw + arc.yawTurn / 2, arc.pitch + arc.pitchTurn / 2) * radius;
    const D3DXVECTOR3 end = about + Vec3FromAngles(arc.yaw + arc.yawTurn, arc.pitch + arc.pitchTurn) * radius;
    // The launch can give null, so the bolt is touched only when made. The flag is only ever
    // cleared here; with depthTest true the bolt keeps the setting it was launched with.
    if (CTravellingBolt* bolt =
            TravellingBolt_Launch(lifetime, tail, start, bend, end, width, true, jitter, 15))
        if (!depthTest) bolt->depthTest = 0;
}

} // namespace

// ---- Gather blast ------------------------------------------------------------------

CGatherBlastFinisher::CGatherBlastFinisher(const D3DXVECTOR3& position, float scale_)
    : CFinisher(6), centre(position), scale(scale_) {
    EffectCamera_PlayScript(181, centre, scale, 0, 0);
    Finisher_FieldLight(0.4f, 1.0f);
    ShakeBattleCamera(1.0, 0.4f);
    Catalogue_Sounds({"ef075", "ef104"});
}

// Runs for the first three seconds, with phase splitting the time: 0 until the 1 s mark, 1 from
// the step that crosses it.
void CGatherBlastFinisher::Gather(float dt) {
    const float s = scale;
    for (int32_t n = EmitCountThisFrame2(0.03f, elapsed, dt); n > 0; --n) {
        // Each spark starts 10 to 15 scaled units out in a random direction and moves to the
        // centre, which is what makes it a gathering. Sparks live at most 1 s, so the last are
        // gone by about 4 s, before the blast at 4.5 s.
        const D3DXVECTOR3 from = centre + RandDirection() * RandRange(10, 15) * s;
        const float half = RandRange(1.8f, 3.6f) * s;
        Kit_Screen("ball_02", Kit_Desc(from, half, 0, SoftBlue), RandRange(0.8f, 1.0f))
            .DepthTest(false)
            .MoveTo(centre, Ease_Square)
            .Envelope(0.2f, 0.9f);
    }
    // Two glows that start at no size and grow. Their 4.2 s life carries them from 0.5 s to about
    // 4.7 s, just past the blast.
    if (phase == 0 && CrossedThisFrame(0.5f, elapsed, dt))
        for (float grown : {5 * s, 10 * s})
            Kit_Screen("ball_03", Kit_Desc(centre, 0, 0, Blue), 4.2f)
                .DepthTest(false)
                .SizeTo(grown, grown, Ease_Sqrt)
                .Envelope(0.4f, 0.9f);
    if (phase == 0 && CrossedThisFrame(1.0f, elapsed, dt)) {
        // Set before the test below, so the blades begin in this same step.
        phase = 1;
        ShakeBattleCamera(3.0, 0.8f);
    }
    if (phase == 1) {
        // The blades lengthen as the gathering goes on.
        const float u = (s + (elapsed - 1) / 6) * 2.5f;
        // The growth is added to the scale, not multiplied by it, so it is the same at any scale.
        // At scale 1.3 the unit is 3.25 at 1 s and about 4.08 at 3 s.
        const D3DXVECTOR3 anchor = centre + D3DXVECTOR3(0, 2 * s, 0);
        for (int32_t n = EmitCountThisFrame2(0.3f, elapsed, dt); n > 0; --n)
            for (int i = 0; i < 2; ++i) {
                // Each emission makes a pair of blades that turn half a circle in opposite
                // directions, each with its own width and life.
                const float w = RandRange(0.9f, 1.1f) * u;
                Kit_Screen("ball_02", Kit_Desc(anchor, 0.5f * w, 0, 0, SoftBlue, {0, -1}),
                           RandRange(1.0f, 1.3f))
                    .DepthTest(false)
                    .SizeTo(1.25f * w, 5 * w, Ease_Linear)
                    .TurnTo(i % 2 == 0 ? -Pi : Pi, Ease_Sqrt)
                    .Envelope(0.4f, 0.9f);
            }
    }
    // Once for a step that passes both.
    if (CrossedThisFrame(1.0f, elapsed, dt) || CrossedThisFrame(2.0f, elapsed, dt)) Catalogue_Sound("ef104");
}

void CGatherBlastFinisher::Halo() {
    const float s = scale;
    // The ring starts 40 scaled units out and shrinks to nothing in half a second, so the last
    // one, made at 4.0 s, closes on the centre as the blast comes at 4.5 s.
    KitShape halo = Kit_Tube(ShapeDesc(centre, D3DXVECTOR3(40 * s, 0, 40 * s), 0, Blue, UVRect{0, 0, 8, 1}),
                             0.5f, 32, 1, 0.3f, 1.0f, "effect06");
    // Clear at the outer edge.
    halo.BottomAlpha(0)
        .FaceCamera()
        .DepthTest(false)
        .ScaleTo(D3DXVECTOR3(0, 0, 0), Ease_Square)
        .Envelope(0.3f, 1.0f);
    // The mesh is reached through the raw pointer, so a tube that could not be made has to be
    // ruled out first.
    if (halo) halo.get()->mesh.SetAlphaGradient(255, 0, Ease_Linear);
    Catalogue_Sound("ef082");
}

void CGatherBlastFinisher::Blast() {
    const float s = scale;
    // Two long, thin bars across the centre, one four times as high as the other: at scale 1.3
    // they are 156 by 1.3 and 156 by 5.2.
    Kit_Screen("ball_02", Kit_Desc(centre, 120 * s, s, 0, Blue), 2.0f).DepthTest(false);
    Kit_Screen("ball_02", Kit_Desc(centre, 120 * s, 4 * s, 0, Blue), 2.0f).DepthTest(false);
    Kit_Screen("ball_03", Kit_Desc(centre, 15 * s, 0, Blue), 2.0f).DepthTest(false).Envelope(0, 0.2f);
    Kit_Screen("ball_03", Kit_Desc(centre, 30 * s, 0, Blue), 2.0f)
        .DepthTest(false)
        .SizeTo(36 * s, 0, Ease_Linear);
    SpawnGrowingBillboard("circle_17", 0.6f, centre, D3DXVECTOR2(60 * s, 60 * s), SoftBlue, 2);
    SpawnGrowingBillboard("ring00", 2.0f, centre, D3DXVECTOR2(50 * s, 50 * s), 0x64FFFFFF, 2);
    FireRing_LaunchColour(3.0f, centre + D3DXVECTOR3(0, 5 * s, 0), 10 * s, 0, 40 * s, 0, Blue);
    ShakeBattleCamera(3.0, 3.5f);
    Catalogue_Sounds({"ef929", "ef078", "ef079"});
}

bool CGatherBlastFinisher::Update(float dt) {
    // Tests the start of the step, so the step that crosses 3 s still gathers, and the cues below
    // wait for the next one.
    if (elapsed - dt < 3) {
        Gather(dt);
        return true;
    }
    // One cue a step, the first that matches.
    if (CrossedThisFrame(3.8f, elapsed, dt) || CrossedThisFrame(3.9f, elapsed, dt) ||
        CrossedThisFrame(4.0f, elapsed, dt))
        Halo();
    else if (CrossedThisFrame(4.5f, elapsed, dt))
        Blast();
    else if (CrossedThisFrame(5.5f, elapsed, dt))
        ScreenFlash_Launch(4.0f, 0.5f, 1.0f, White, 2);
    else
        return elapsed < GATHER_BLAST_END;
    // A step that fires a cue keeps the effect alive whatever the time. The end is tested only on
    // a step without one.
    return true;
}

// Gives null when there is no memory for the effect, as do the other two launchers.
CEffect* GatherBlastFinisher_Launch(const D3DXVECTOR3& position, float scale) {
    return new (std::nothrow) CGatherBlastFinisher(position, scale);
}

// ---- Thunder column ------------------------------------------------------------------

CThunderColumn::CThunderColumn(float duration_, const D3DXVECTOR3& top_, const D3DXVECTOR3& bottom_,
                               EaseFn easing_, float size_)
    : CEffect(6, 0.0f, true), duration(duration_), top(top_), bottom(bottom_),
      easing(easing_ ? easing_ : Ease_Linear), size(size_) {
    // The bright disc, the black ball behind it and the rings below all go from top to bottom over
    // the same duration and easing, and Point() repeats that path for the bolts. Change one and
    // the others drift apart from it. The member easing is used, not the parameter, because only
    // the member has the fallback for null.
    Kit_Screen("circle_02", Kit_Desc(top, 0.8f * size, 0, White), duration, 3)
        .DepthTest(false)
        .MoveTo(bottom, easing);
    Kit_Screen("ball_03", Kit_Desc(top, 1.2f * size, 0, 0xFF000000), duration, 1)
        .DepthTest(true)
        .MoveTo(bottom, easing);

    struct Ring {
        // k is the x and z size of the tube, whose y size is 0, so each ring is flat. v is the
        // last number of its texture rectangle, and du and dv feed the track that slides the
        // texture.
        float rotation, inner, outer, v, k;
        int32_t layer;
        D3DCOLOR colour;
        float du, dv;
    };
    // The two dark discs fade outwards; the coloured bands are clear at
    // both edges.
    const float k = size, wide = 1.01f * size;
    const Ring rings[6] = {
        {0, 0, 1.2f, 0.8f, k, 1, 0xFF141414, 0.1f, 0.2f},
        {0.3f * Pi, 0, 1.2f, 0.8f, k, 1, 0xFF3C3C3C, -0.1f, 0.2f},
        {0.6f * Pi, 0.7f, 1.0f, 0.3f, wide, 2, 0xA03232C8, 0.05f, -0.2f},
        {0.9f * Pi, 0.7f, 1.0f, 0.3f, wide, 2, 0xA0643296, -0.05f, -0.2f},
        {0.9f * Pi, 0.5f, 1.15f, 0.3f, wide, 2, 0x8C3232C8, -0.05f, -0.2f},
        {0.6f * Pi, 0.5f, 1.15f, 0.3f, wide, 2, 0x8C643296, 0.05f, -0.2f},
    };
    // Position in the table matters: the first two entries are the discs, and the gradient choice
    // below goes by index. A ring that cannot be made is skipped and the rest still appear.
    for (int i = 0; i < 6; ++i) {
        const Ring& r = rings[i];
        CShapeEffect* ring = Catalogue_Tube(
            ShapeDesc(top, D3DXVECTOR3(r.k, 0, r.k), r.rotation, r.colour, UVRect{0, 0, 1, r.v}), duration,
            r.layer, 16, 16, r.inner, r.outer, "wave00");
        if (!ring) continue;
        ring->faceCamera = 1;
        ring->depthTest = 0;
        ring->positionTrack.SetVec3(bottom, easing, &Track_LerpVec3);
        ring->uvTrack.Set(UVRect{r.du, r.dv, r.du, r.dv}, Ease_Linear, &Track_Offset<UVRect>);
        // The gradient takes its own alpha values, so the peak is read from the colour's top byte:
        // 0xA03232C8 gives 160 and 0x8C3232C8 gives 140.
        const int32_t alpha = static_cast<int32_t>(r.colour >> 24);
        if (i < 2)
            ring->mesh.SetAlphaGradient(alpha, 0, Ease_Linear);
        else
            ring->mesh.SetAlphaGradient(0, alpha, Ease_Triangle);
    }
}

D3DXVECTOR3 CThunderColumn::Point() const {
    // A duration of 0 counts as finished, which avoids the division and puts the point at the
    // bottom. With top at y 108, bottom at y 48 and an eased value of 0.5, the point is at y 78.
    const float x = duration > 0 ? elapsed / duration : 1.0f;
    return top + (bottom - top) * easing(x);
}

bool CThunderColumn::Update(float dt) {
    const D3DXVECTOR3 c = Point();
    for (int32_t n = EmitCountThisFrame2(0.03f, elapsed, dt); n > 0; --n) {
        // Half of the emissions are dropped at random, so bolts come unevenly, about 17 a second
        // instead of 33.
        if (RandBelow(2) == 0) continue;
        const float r = RandRange(0.9f, 1.1f) * size;
        Arc arc;
        // Yaw and pitch are both free, so arcs start anywhere around the moving point. The
        // finisher's own bolts keep near the horizontal instead.
        arc.yaw = RandAngleTo(TwoPi);
        arc.pitch = RandAngleTo(TwoPi);
        arc.yawTurn = SignedRange(Pi / 2, Pi);
        arc.pitchTurn = SignedRange(Pi / 2, Pi);
        ArcBolt(c, r, arc, RandRange(0.1f, 0.2f) * size * 0.4f, 0.1f * size, true);
    }
    return elapsed < duration;
}

CThunderColumnFinisher::CThunderColumnFinisher(const D3DXVECTOR3& centre_, float scale_)
    : CFinisher(6), centre(centre_), scale(scale_), height(60 * scale_) {
    (void)new (std::nothrow) CThunderColumn(duration, centre + D3DXVECTOR3(0, 1.8f * height, 0),
                                            centre + D3DXVECTOR3(0, 0.8f * height, 0), Ease_Sqrt, height);
    // From here on the finisher and the column run side by side. The column's pointer is not kept,
    // and they agree only through the duration and height given to it.
    EffectCamera_PlayScript(182, centre, height, 0, duration);
    Finisher_FieldLight(0.3f, 1.0f);
    ShakeBattleCamera(0.4 * duration, 0.5f);
    Catalogue_Sound("ef077b");
}

void CThunderColumnFinisher::Swirl(float dt) {
    const float D = duration, H = height;
    // Runs from 0 at 0.3 D to 0.7 at D, and Update does not call this earlier, so it is not
    // negative. With H at 60, a swirl grows from 12 to 24 at first and from 54 to 66 at the end.
    const float f = (elapsed - 0.3f * D) / (0.7f * D) * 0.7f;
    for (int32_t n = EmitCountThisFrame2(0.1f, elapsed, dt); n > 0; --n) {
        const float rotation = RandAngleTo(TwoPi);
        const D3DCOLOR colour = RandBelow(2) == 0 ? SoftBlue : 0xC8643296;
        const float lifetime = RandRange(0.4f, 0.6f);
        Kit_Flat("wind_00", Kit_Desc(centre, (f + 0.2f) * H, rotation, colour), lifetime, 1)
            .DepthTest(false)
            .SizeTo((f + 0.4f) * H, (f + 0.4f) * H, Ease_Sqrt)
            .Spin(SignedRange(0.5f, 1.0f))
            .Envelope(0.2f, 0.6f);
    }
}

void CThunderColumnFinisher::Lightning(float dt) {
    const float D = duration, H = height;
    // The radius of the lightning, from 0.4 H at 0.4 D to 1.1 H at D: 24 to 66 for an H of 60.
    // Bolt width and jitter are taken from it, so they grow in step.
    const float g = ((elapsed - 0.4f * D) / (0.6f * D) * 0.7f + 0.4f) * H;
    for (int32_t n = EmitCountThisFrame2(0.03f, elapsed, dt); n > 0; --n) {
        if (RandBelow(2) == 0) continue;
        const float r = RandRange(0.9f, 1.1f) * g;
        Arc arc;
        arc.yaw = RandAngleTo(TwoPi);
        // Within 18 degrees of level, and the turn below adds 18 to 36 degrees either way, so no
        // arc ends more than 54 degrees from level.
        arc.pitch = RandRange(-0.314159f, 0.314159f);
        arc.yawTurn = SignedRange(Pi / 2, Pi);
        arc.pitchTurn = SignedRange(0.314159f, 0.628319f);
        ArcBolt(centre, r, arc, RandRange(0.1f, 0.2f) * g * 0.3f, 0.1f * g, false);
    }
}

bool CThunderColumnFinisher::Update(float dt) {
    const float D = duration, H = height;
    // The sound cues form one chain, so a step plays at most the first that matches. The spawns,
    // shakes and flash below are separate tests and can share a step with a sound.
    if (CrossedThisFrame(0.05f * D, elapsed, dt))
        Catalogue_Sound("ef374");
    else if (CrossedThisFrame(0.2f * D, elapsed, dt))
        Catalogue_Sounds({"ef434", "ef437", "ef077b"});
    else if (CrossedThisFrame(0.45f * D, elapsed, dt))
        Catalogue_Sounds({"ef363", "ef077b"});
    else if (CrossedThisFrame(0.6f * D, elapsed, dt))
        Catalogue_Sound("ef363");
    if (elapsed >= 0.3f * D) Swirl(dt);
    if (elapsed >= 0.4f * D) Lightning(dt);
    if (CrossedThisFrame(0.4f * D, elapsed, dt)) ShakeBattleCamera(0.3 * D, 0.8f);
    if (CrossedThisFrame(0.7f * D, elapsed, dt)) {
        // Two rings of different tint on the same path, each lasting 0.2 D, so they end at about
        // 0.9 D, when the flash is launched.
        for (D3DCOLOR colour : {0xA06464C8u, 0xA0643296u})
            if (CFireRing* ring =
                    FireRing_LaunchColour(0.2f * D, centre, 20 * scale, 0.3f * H, 1.5f * H, 0, colour))
                ring->puffDepthTest = 0;
        ShakeBattleCamera(0.3 * D, 1.5f);
        Catalogue_Sounds({"ef929b", "ef078", "ef079"});
    }
    if (CrossedThisFrame(0.9f * D, elapsed, dt)) {
        // The time left to the finisher. The flash is asked for one second more than that, and b /
        // (b + 1) is the share of it that falls before the end: for a D of 10, b is 1 and the
        // share is 0.5 of 2 s.
        const float b = 0.1f * D;
        ScreenFlash_Launch(b + 1, b / (b + 1), b / (b + 1), White, 2);
    }
    return elapsed < D;
}

CEffect* ThunderColumnFinisher_Launch(const D3DXVECTOR3& centre, float scale) {
    return new (std::nothrow) CThunderColumnFinisher(centre, scale);
}

// ---- Chain strike ------------------------------------------------------------------------

CTrailTube::CTrailTube(const D3DXVECTOR3& point_, float size_, D3DCOLOR colour_, int32_t kind_)
    : CEffect(6, 0.0f, true), point(point_), size(size_), colour(colour_), kind(kind_) {
    // The first spike is made at once, without waiting for the first interval to pass.
    Spike();
}

void CTrailTube::Spike() {
    // For a size of 2 this is about 3.33: the tube starts 3.33 wide and 0.33 high and ends with no
    // width and about 16.7 high.
    const float h = size * 1.6666666f;
    // The kind is also the layer of both pieces. Here it picks the textures and how much of the
    // tube's texture is used, with every kind but 3 sharing one look.
    const bool light = kind == 3;
    // Kept because the turn below has to end 9 degrees on from this same start.
    const float turn = RandAngleTo(TwoPi);
    CShapeEffect* made = Catalogue_Tube(
        ShapeDesc(point, D3DXVECTOR3(h, 0.1f * h, h), turn, colour, UVRect{0, 0, 4, light ? 0.5f : 1.0f}),
        0.4f, kind, 12, 1, 2.0f, 1.0f, light ? "effect01" : "effect09");
    if (made) made->addressMode = D3DTADDRESS_CLAMP;
    // Clear at the top: it fades upwards as it narrows into a needle.
    KitShape(made)
        .TopAlpha(0)
        .ScaleTo(D3DXVECTOR3(0, 5 * h, 0), Ease_Sqrt)
        .TurnTo(turn + Pi / 20)
        .Envelope(0.2f, 1.0f);
    // Twice the tube's alpha, capped so that it still fits a byte: 0x50, or 80, gives 160, while
    // 200 would give 400 and becomes 255.
    const uint32_t alpha = std::min<uint32_t>(255, 2 * (colour >> 24));
    Kit_Flat(light ? "ball_03" : "ball_02", Kit_Desc(point, 5 * h, 0, Kit_Alpha(colour, alpha)), 0.4f, kind)
        .SizeTo(0, 0, Ease_Sqrt)
        .Envelope(0.2f, 1.0f);
}

bool CTrailTube::Update(float dt) {
    // A spike lives 0.4 s and a new one comes every 0.05 s, so up to about eight of one tube
    // overlap.
    for (int32_t n = EmitCountThisFrame(0.05, elapsed, dt); n > 0; --n)
        Spike();
    return elapsed < lifetime;
}

CChainStrike::CChainStrike(float time, const D3DXVECTOR3& source_, const D3DXVECTOR3* targets, int32_t count,
                           float unused_)
    : CEffect(6, 0.0f, true), source(source_), unused(unused_), sweepEnd(source_), sweepTime(time) {
    // The targets are copied, so the caller's array need not outlive this call. With a null list
    // or a count of 0 or less there are no points, the sweep end stays at the source and nothing
    // is struck.
    if (targets && count > 0) points.assign(targets, targets + count);
    // The sweep runs to the farthest target, whichever place it has in the
    // list, so that every target lies on its way.
    float farthest = 0;
    for (const D3DXVECTOR3& p : points) {
        const D3DXVECTOR3 d = p - source;
        const float distance = D3DXVec3Length(&d);
        if (distance > farthest) {
            farthest = distance;
            sweepEnd = p;
        }
    }
    // One time per point in the same order, since Update pairs them by index. Each is in
    // proportion to distance: with a time of 2 and targets 5 and 10 away, they are struck at 1.0
    // and 2.0 s.
    for (const D3DXVECTOR3& p : points) {
        const D3DXVECTOR3 d = p - source;
        // Every target stands at the source: all are struck at the time.
        strikeTimes.push_back(farthest > 0 ? static_cast<double>(D3DXVec3Length(&d)) / farthest * time
                                           : static_cast<double>(time));
    }
    Catalogue_Sounds({"ef031", "ef044", "ef933"});
}

void CChainStrike::Sweep(float dt) {
    const CBoardMesh* board = Kit_Board();
    for (int32_t n = EmitCountThisFrame(0.05, elapsed, dt); n > 0; --n) {
        // The place comes from the count of emissions, not from the elapsed time, so tubes are
        // evenly spaced even when a long step makes several. With a sweep of 2 s and emitted at
        // 10, the tube stands a quarter of the way along. No sweep time puts it at the end and
        // avoids the division.
        const double along = sweepTime > 0 ? emitted * 0.05 / sweepTime : 1.0;
        D3DXVECTOR3 at = source + (sweepEnd - source) * static_cast<float>(along);
        if (board) at = Kit_OnBoard(*board, at) + D3DXVECTOR3(0, 0.1f, 0);
        (void)new (std::nothrow) CTrailTube(at, 2.0f, 0x50FFFFFF, 3);
        (void)new (std::nothrow) CTrailTube(at, 2.0f, 0x50643296, 2);
        // Once per place, not per tube: the white and the purple tube above share one.
        ++emitted;
    }
}

void CChainStrike::Strike(const D3DXVECTOR3& target) {
    ReciteCircle_Launch(target);
    LightningEmitter_Launch(0.2f, target, 13, 0.7f, true);
    ShakeBattleCamera(0.7, 0.7f);
    Catalogue_Sounds({"ef020", "ef153", "ef060", "ef061"});
}

bool CChainStrike::Update(float dt) {
    Sweep(dt);
    // A strike due at the start (a target at the source, or no time at all)
    // is made at the first update, which no step leads up to.
    const bool first = !started;
    started = true;
    // Every target is tested in every step, so one step can strike several.
    for (size_t i = 0; i < points.size(); ++i) {
        const double t = strikeTimes[i];
        if (CrossedThisFrame(t, static_cast<double>(elapsed), static_cast<double>(dt)) ||
            (first && t <= elapsed))
            Strike(points[i]);
    }
    // Tested after the loop, because the farthest target is due at sweepTime itself and has to be
    // struck in the step that ends the effect.
    return elapsed < sweepTime;
}

CEffect* ChainStrike_Launch(float time, const D3DXVECTOR3& source, const D3DXVECTOR3* targets,
                            int32_t count) {
    return new (std::nothrow) CChainStrike(time, source, targets, count, 1.0f);
}

// ---- Launchers -------------------------------------------------------------------------

namespace {

// The fixed scale stretches every distance of the blast: sparks start 13 to 19.5 units out.
CEffect* Launch181(const EffectLaunch& l) {
    return GatherBlastFinisher_Launch(l.point, 1.3f);
}

CEffect* Launch182(const EffectLaunch& l) {
    return ThunderColumnFinisher_Launch(l.point, 1.0f);
}

CEffect* Launch183(const EffectLaunch& l) {
    // The only one of the three that takes its timing and a list of targets from the launch.
    return ChainStrike_Launch(l.timeValue, l.source, l.targets, l.count);
}

} // namespace

void StrikeFinishers_Register() {
    // 181 and 182 are also the numbers of the camera scripts that these finishers play in their
    // constructors.
    Effect_RegisterLauncher(181, Launch181);
    Effect_RegisterLauncher(182, Launch182);
    Effect_RegisterLauncher(183, Launch183);
}
