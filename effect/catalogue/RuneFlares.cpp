/*
 * Draws flares around a point in the air: rune and ray sprites, sparks, glowing circles and rings
 * turned to the viewer. Helpers at the top build the recurring pieces, and the controllers combine
 * them in two ways. Some emit everything in their first Update and return false; the others spread
 * their work over a short time with CrossedThisFrame or a carried emission count, and return false
 * once elapsed reaches their end time. Several effects are built from others: three launch
 * functions start two controllers, and one controller launches another as it runs.
 * RuneFlares_Register makes the numbers available.
 */
#include "effect/catalogue/RuneFlares.h"

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR White = Kit_Argb(255, 255, 255, 255);
constexpr D3DCOLOR Red = Kit_Argb(255, 100, 100, 200);

// Sparks of the family's orange, without depth test; distance and spark
// size drawn from their ranges for each.
void Sparks(int count, const D3DXVECTOR3& at, float life0, float life1, float dist0, float dist1, float size0,
            float size1) {
    // Giving the same value for both ends of a range fixes it: callers that pass s twice send
    // every spark the same distance, while lives and sizes still vary.
    for (int i = 0; i < count; ++i) {
        const float life = RandRange(life0, life1), distance = RandRange(dist0, dist1),
                    size = RandRange(size0, size1);
        SpawnSparkBurst(life, at, distance, size, Kit_Rgb(200, 100, 50), 0);
    }
}

// Sixteen rune rays, two in each eighth of the circle.
void RuneRays(const D3DXVECTOR3& at, float widest, D3DCOLOR evenRgb, D3DCOLOR oddRgb, float width,
              float height, float fadeAt) {
    // The remainder by 8 selects the eighth, and the random turn stays inside it, so the circle is
    // evenly covered without looking regular. For k = 10 the eighth is 2, and the ray lies between
    // a half and three quarters of Pi. As k and k + 8 are both even or both odd, the two rays of
    // an eighth share a colour and neighbouring eighths alternate.
    for (int k = 0; k < 16; ++k) {
        const float eighth = static_cast<float>(k % 8) * Pi / 4;
        // Rays begin with no length and a random width up to widest, then all settle at the width
        // and height given, so only the start is uneven.
        const float half = RandUnit() * widest, pivot = RandRange(1.1f, 1.5f);
        const float rotation = RandRange(eighth, eighth + Pi / 4);
        const uint32_t alpha = RandUIntRange(100, 200);
        const float life = RandRange(0.5f, 0.6f);
        Kit_Screen("recite_1",
                   Kit_Desc(at, half, 0, rotation, Kit_Alpha(k % 2 == 0 ? evenRgb : oddRgb, alpha),
                            D3DXVECTOR2(0, pivot), UVRect{0, 0.5f, 0.5f, 1}),
                   life)
            .SizeTo(width, height, Ease_Sqrt)
            .Envelope(0.25f, fadeAt)
            .DepthTest(false);
    }
}

void RingGlow(const D3DXVECTOR3& at, float s) {
    Kit_Screen("circle_11", Kit_Desc(at, 0, 0, Kit_Argb(200, 100, 100, 200)), 0.6f)
        .SizeTo(s, s, Ease_Sqrt)
        .Envelope(0.2f, 0.8f)
        .DepthTest(false);
}

// The sparks and runes 97 adds to 89 (and 98 to 90).
void RuneSparks(const D3DXVECTOR3& at, float s) {
    // With s at 10 the sparks travel 10 to 12 and the runes grow to a length of 7. Only the
    // starting and final widths of the runes, and the spark sizes, are absolute.
    Sparks(20, at, 0.4f, 0.6f, s, 1.2f * s, 0.8f, 1.0f);
    RuneRays(at, 4, Kit_Rgb(255, 100, 70), Kit_Rgb(150, 150, 50), 2, 0.7f * s, 0.7f);
}

// What differs between the ray emitters of one RayBursts call; duration, interval and length are
// shared by the whole list.
struct Rays {
    float width;
    D3DCOLOR colour;
};

// Growing ray bursts all around the point, without depth test.
void RayBursts(const D3DXVECTOR3& at, float duration, float interval, float length,
               std::initializer_list<Rays> all) {
    // One emitter for each entry. The emitters go on by themselves for the given duration, so a
    // caller launches them once per beat and not every frame.
    for (const Rays& r : all)
        RayBurstEmitter_Launch(duration, interval, at, length, r.width, r.colour, 0, 0, TwoPi, 0);
}

// A "effect06" ring turned to the viewer, without depth test.
KitShape ViewRing(const D3DXVECTOR3& at, const D3DXVECTOR3& scale, D3DCOLOR colour, const UVRect& uv,
                  float life, int32_t columns, float r0, float r1) {
    KitShape ring =
        Kit_Tube(ShapeDesc(at, scale, RandTo(TwoPi), colour, uv), life, columns, 1, r0, r1, "effect06");
    // The view direction is read once, when the ring is made. Axis and DepthTest are applied
    // before the caller gets to test the ring, so callers check the returned handle before adding
    // anything more.
    ring.Axis(Kit_ViewDirection()).DepthTest(false);
    return ring;
}

} // namespace

// ---- Rune flare, rune sparks -------------------------------------------------------

CRuneFlareBurst::CRuneFlareBurst(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.3f, 0.3f, position, White, size);
}

// Emits the whole flare in one call and ignores the step length. It has to return false: nothing
// here looks at elapsed, so another call would launch the full set again.
bool CRuneFlareBurst::Update(float) {
    const float s = size;
    const D3DXVECTOR3& P = position;
    // Two copies of the same sprite turning at opposite rates, so the shine seems to shimmer
    // instead of rotating as a whole.
    for (float rate : {0.15f * Pi, -0.15f * Pi})
        Kit_Screen("shine_00", Kit_Desc(P, 0, 0, RandTo(TwoPi), Kit_Argb(200, 50, 50, 200)), 0.5f)
            .SizeTo(1.2f * s, 1.2f * s, Ease_Sqrt)
            .Spin(rate)
            .Envelope(0, 0.8f)
            .DepthTest(false);
    // The same colour is passed twice, which switches off the alternation between eighths.
    RuneRays(P, 7, Kit_Rgb(100, 100, 200), Kit_Rgb(100, 100, 200), 3.5f, 0.65f * s, 0.6f);
    Kit_Screen("circle_04", Kit_Desc(P, 0, 0, Kit_Argb(120, 100, 100, 200)), 0.625f)
        .SizeTo(s, s, Ease_Sqrt)
        .Envelope(0.25f, 0.75f)
        .DepthTest(false);
    Sparks(20, P, 0.4f, 0.6f, s, s, 0.5f, 0.7f);
    return false;
}

CRuneSparkBurst::CRuneSparkBurst(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {}

// A single call like the rune flare, but with no light flash of its own; effect 97 starts it next
// to a controller that has one.
bool CRuneSparkBurst::Update(float) {
    RuneSparks(position, size);
    return false;
}

// ---- Ring sparks, rune rays --------------------------------------------------------

CRingSparkBurst::CRingSparkBurst(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.3f, 0.3f, position, Red, size);
}

bool CRingSparkBurst::Update(float) {
    RingGlow(position, size);
    Sparks(20, position, 0.4f, 0.6f, size, size, 0.4f, 0.8f);
    return false;
}

CRuneRayBurst::CRuneRayBurst(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {}

// Two beats: the runes and sparks at the start, then the ring and rays at the very end.
bool CRuneRayBurst::Update(float dt) {
    const float e = elapsed, s = size;
    if (CrossedThisFrame(0.01f, e, dt)) RuneSparks(position, s);
    // The second beat falls on the end time itself, so it is launched in the last frame and must
    // come before the return. An event set later than RUNE_RAY_END would show only if the final
    // step happened to reach past it.
    if (CrossedThisFrame(RUNE_RAY_END, e, dt)) {
        RingGlow(position, s);
        // Duration over interval sets the number of bursts: about ten for the first two calls,
        // 0.03 / 0.003 and 0.04 / 0.004, and six or seven for the third. They need separate calls
        // because RayBursts shares its timing among its entries.
        RayBursts(position, 0.03f, 0.003f, 0.8f * s, {{0.25f, Kit_Argb(100, 200, 50, 50)}});
        RayBursts(position, 0.04f, 0.004f, 0.8f * s, {{0.31f, Kit_Argb(100, 200, 100, 50)}});
        RayBursts(position, 0.02f, 0.003f, 0.8f * s, {{0.22f, Kit_Argb(200, 95, 190, 255)}});
    }
    return e < RUNE_RAY_END;
}

// ---- Ring spin burst, double ring rays -----------------------------------------------

CRingSpinBurst::CRingSpinBurst(const D3DXVECTOR3& p, float size_, bool flash)
    : CCatalogueController(p, size_, false) {
    // The flag lets another controller reuse the burst without a second flash; CDoubleRingRays
    // passes false because it makes its own.
    if (flash) LightFlash_Argb(0.1f, 0.2f, 0.4f, position, Red, 1.4f * size);
}

bool CRingSpinBurst::Update(float) {
    const float s = size;
    const D3DXVECTOR3& P = position;
    Kit_Screen("circle_18", Kit_Desc(P, 0, 0, Kit_Argb(150, 100, 100, 200)), 0.4f)
        .SizeTo(0.6f * s, 0.6f * s, Ease_Root4)
        .Envelope(0.2f, 0.65f)
        .DepthTest(false);
    // The sparks belong to the loop, so each of the two opposed rings brings 16 and the burst has
    // 32. If a ring fails, its sparks are not launched either.
    for (float rate : {0.1f * Pi, -0.1f * Pi}) {
        KitShape ring = ViewRing(P, D3DXVECTOR3(0.3f * s, 0, 0.3f * s), Red, UVRect{0, 0.01f, 5, 0.75f}, 0.4f,
                                 20, 1, 0.3f);
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Sqrt)
            .Spin(rate)
            .Envelope(0.2f, 0.6f)
            .Gradient(Kit_Rgb(100, 100, 200), Kit_Rgb(50, 50, 200))
            .TopAlpha(200)
            .BottomAlpha(0);
        Sparks(16, P, 0.4f, 0.6f, s, s, 0.5f, 0.7f);
    }
    return false;
}

CRingSpinBurst* RingSpinBurst_Launch(const D3DXVECTOR3& position, float size, bool flash) {
    return Controller_Launch<CRingSpinBurst>(position, size, flash);
}

CDoubleRingRays::CDoubleRingRays(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.2f, 0.4f, position, Red, size);
}

bool CDoubleRingRays::Update(float dt) {
    const float e = elapsed, s = size;
    // The pairs hold a time and a fraction of the size: at size 10 a ring burst of 5 comes first
    // and one of 10 on the last frame, while the rays keep a length of 6 both times. Both pairs
    // must have the same type for the list to compile, so DOUBLE_RING_END has to stay a float.
    for (auto [at, part] : {std::pair{0.01f, 0.5f}, std::pair{DOUBLE_RING_END, 1.0f}}) {
        if (!CrossedThisFrame(at, e, dt)) continue;
        // The ring burst runs as a controller of its own, so it does not depend on this one, which
        // is finished right after the second launch.
        RingSpinBurst_Launch(position, part * s, false);
        RayBursts(position, 0.02f, 0.003f, 0.6f * s,
                  {{0.19f, Kit_Argb(100, 200, 100, 50)},
                   {0.15f, Kit_Argb(60, 200, 50, 50)},
                   {0.17f, Kit_Argb(200, 100, 100, 200)}});
    }
    return e < DOUBLE_RING_END;
}

// ---- Ring pulse, halo rays, ring volley ------------------------------------------------

CRingPulse::CRingPulse(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.3f, 0.3f, position, White, 1.5f * size);
}

// Two circles and two rings on separate times. The circles open from nothing to one size and the
// rings carry on from one size to two, where the sparks are also sent.
bool CRingPulse::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    for (float at : {0.01f, 0.15f})
        if (CrossedThisFrame(at, e, dt))
            Kit_Screen("circle_11", Kit_Desc(P, 0, 0, Kit_Argb(200, 100, 100, 200)), 0.5f)
                .SizeTo(s, s, Ease_Root4)
                .Envelope(0.2f, 0.5f)
                .DepthTest(false);
    // The last ring is timed at the end itself, so it appears in the same frame in which Update
    // returns false.
    for (float at : {0.11f, RING_PULSE_END}) {
        if (!CrossedThisFrame(at, e, dt)) continue;
        KitShape ring = ViewRing(P, D3DXVECTOR3(s, 0, s), White, UVRect{0, 0.01f, 6, 1}, 0.5f, 20, 1, 0.3f);
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(2 * s, 0, 2 * s), Ease_Linear)
            .Envelope(0.2f, 0.5f)
            .Gradient(Kit_Rgb(100, 100, 200), Kit_Rgb(200, 100, 50))
            .TopAlpha(150)
            .BottomAlpha(50);
        Sparks(10, P, 0.45f, 0.6f, 2 * s, 2 * s, 0.5f, 0.7f);
    }
    return e < RING_PULSE_END;
}

CHaloRays::CHaloRays(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {
    LightFlash_Argb(0.1f, 0.2f, 0.5f, position, Red, 1.4f * size);
}

bool CHaloRays::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    for (float at : {0.01f, 0.155f})
        if (CrossedThisFrame(at, e, dt))
            Kit_Facing("circle_10", Kit_Desc(P, 0, 0, Red), 0.5f, Kit_ViewDirection())
                .SizeTo(s, s, Ease_Root4)
                .Envelope(0.4f, 0.6f)
                .DepthTest(false);
    // Every emission is a complete fan of ten sprites: five directions a fifth of a turn apart,
    // each with two rays. A new random base turns each fan, so that successive fans fill each
    // other's gaps.
    for (uint32_t n = EmitCountWithCarry(0.024f, HALO_RAYS_END, e, dt, &carry); n > 0; --n) {
        const float base = RandTo(TwoPi);
        for (int d = 0; d < 5; ++d) {
            // The step is 72 degrees. The second ray of each direction is set off by 0.4 radians,
            // about 23 degrees, so it falls between this direction and the next.
            const float angle = base + static_cast<float>(d) * TwoPi / 5;
            {
                const float half = RandUnit() * 0.2f, pivot = RandRange(1.7f, 2.0f);
                const uint32_t alpha = RandUIntRange(200, 255);
                const float length = RandRange(0.5f, 0.7f) * s;
                // Odd directions are 1 and 3, so a fan has two rays of the first colour and three
                // of the second.
                const D3DCOLOR rgb = d % 2 == 1 ? Kit_Rgb(200, 50, 50) : Kit_Rgb(30, 145, 255);
                Kit_Screen("ball_03",
                           Kit_Desc(P, half, 0, angle, Kit_Alpha(rgb, alpha), D3DXVECTOR2(0, pivot)), 0.5f)
                    .SizeTo(0.2f, length, Ease_Sqrt)
                    .Envelope(0.4f, 0.6f)
                    .DepthTest(false);
            }
            // The block above has closed, so half, pivot and length are fresh draws here, and the
            // two rays of a direction vary independently.
            const float half = RandUnit() * 0.3f, pivot = RandRange(1.1f, 1.6f);
            const float length = RandRange(0.4f, 0.5f) * s;
            Kit_Screen("ball_05",
                       Kit_Desc(P, half, 0, angle + 0.4f, Kit_Argb(255, 255, 100, 70), D3DXVECTOR2(0, pivot)),
                       0.5f)
                .SizeTo(0.22f, length, Ease_Linear)
                .Envelope(0.4f, 0.6f)
                .DepthTest(false);
        }
    }
    return e < HALO_RAYS_END;
}

CRingVolley::CRingVolley(const D3DXVECTOR3& p, float size_, bool flash)
    : CCatalogueController(p, size_, false) {
    if (flash) LightFlash_Argb(0.1f, 0.3f, 0.3f, position, Red, 2 * size);
}

// A stream of ring pairs, each with a shrinking circle, and one set of sparks near the start. A
// ring that fails ends the volley before the sparks are reached.
bool CRingVolley::Update(float dt) {
    const float e = elapsed, s = size;
    const D3DXVECTOR3& P = position;
    for (uint32_t n = EmitCountWithCarry(0.049f, RING_VOLLEY_END, e, dt, &carry); n > 0; --n) {
        for (int i = 0; i < 2; ++i) {
            // Begins as a narrow tube along the line of sight, 1.5 wide at any size and 0.35 sizes
            // deep, and flattens into a ring one size wide. The pair differs only in the random
            // turn given by ViewRing.
            KitShape ring = ViewRing(P, D3DXVECTOR3(1.5f, 0.35f * s, 1.5f), Red, UVRect{0, 0.05f, 2, 0.5f},
                                     0.35f, 16, 2, 1);
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(s, 0, s), Ease_Linear)
                .Envelope(0.2f, 0.6f)
                .Gradient(Kit_Rgb(50, 50, 200), Kit_Rgb(100, 100, 200))
                .TopAlpha(150)
                .BottomAlpha(0);
        }
        // Goes the other way from the rings, from a fixed 5 down to nothing, so each emission also
        // draws light in towards the centre.
        Kit_Facing("circle_02", Kit_Desc(P, 5, 0, Kit_Argb(30, 255, 230, 180)), 0.45f, Kit_ViewDirection())
            .SizeTo(0, 0, Ease_Cube)
            .Envelope(0.1f, 0.6f)
            .DepthTest(false);
    }
    if (CrossedThisFrame(0.01f, e, dt)) Sparks(20, P, 0.45f, 0.6f, 1.8f * s, 1.8f * s, 0.5f, 0.7f);
    return e < RING_VOLLEY_END;
}

// ---- Star rays, ray bursts -------------------------------------------------------------

CStarRays::CStarRays(const D3DXVECTOR3& p, float size_, D3DCOLOR colour_, float angle_, bool flash)
    : CCatalogueController(p, size_, false), colour(colour_), angle(angle_) {
    // Given in terms of size, while Update works with four times that; 5.2 sizes are 1.3 of the S
    // used there.
    if (flash) LightFlash_Argb(0.1f, 0.3f, 0.3f, position, Red, 5.2f * size);
}

// All in one call, so the result is false at once. The shared angle turns streaks and rays
// together and keeps the star's shape at any orientation.
bool CStarRays::Update(float) {
    const float S = 4 * size;
    const D3DXVECTOR3& P = position;
    // Three streaks are enough for six arms, since each passes through the centre and they are 60
    // degrees apart. At size 1 each starts at 2 by 0.3 and contracts to a 0.6 square.
    for (int d = 0; d < 3; ++d)
        Kit_Screen("circle_04",
                   Kit_Desc(P, 0.5f * S, 0.075f * S, angle + static_cast<float>(d) * Pi / 3, colour), 0.6f)
            .SizeTo(0.15f * S, 0.15f * S, Ease_Sqrt)
            .Envelope(0.3f, 0.7f)
            .DepthTest(false);
    // Here e counts the six rays and is not the elapsed time it stands for in other methods. The
    // rays grow outward, to 2.6 at size 1, while the streaks draw in.
    for (int e = 0; e < 6; ++e) {
        const uint32_t alpha = RandUIntRange(170, 200);
        Kit_Screen("ball_03",
                   Kit_Desc(P, 0, 0, angle + static_cast<float>(e) * Pi / 3, Kit_Alpha(colour, alpha),
                            D3DXVECTOR2(0, 0.75f)),
                   0.5f)
            .SizeTo(0.15f, 0.65f * S, Ease_Sqrt)
            .Envelope(0.3f, 0.75f)
            .DepthTest(false);
    }
    Sparks(16, P, 0.4f, 0.6f, 1.1f * S, 1.1f * S, 0.5f, 0.6f);
    return false;
}

CRayBursts::CRayBursts(const D3DXVECTOR3& p, float size_) : CCatalogueController(p, size_, false) {}

// Fires the same three emitters twice, at the start and on the last frame. Each runs for 0.03 at
// an interval of 0.003, about ten bursts, so a full run gives around sixty.
bool CRayBursts::Update(float dt) {
    const float e = elapsed;
    for (float at : {0.001f, RAY_BURSTS_END})
        if (CrossedThisFrame(at, e, dt))
            RayBursts(position, 0.03f, 0.003f, 2.8f * size,
                      {{0.15f, Kit_Argb(100, 30, 145, 255)},
                       {0.15f, Kit_Argb(150, 200, 50, 50)},
                       {0.15f, Kit_Argb(100, 200, 100, 50)}});
    return e < RAY_BURSTS_END;
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

CEffect* Launch89(const EffectLaunch& l) {
    return Controller_Launch<CRuneFlareBurst>(l.point, l.scale);
}
// Starts two controllers but returns only the second. If the first fails the second is not tried;
// if only the second fails, the result is null although the first is already running.
CEffect* Launch97(const EffectLaunch& l) {
    if (!Launch89(l)) return nullptr;
    return Controller_Launch<CRuneSparkBurst>(l.point, l.scale);
}
CEffect* Launch90(const EffectLaunch& l) {
    return Controller_Launch<CRingSparkBurst>(l.point, l.scale);
}
// Adds the rune rays to the ring sparks in the same way, so the caller again receives only the
// later controller.
CEffect* Launch98(const EffectLaunch& l) {
    if (!Launch90(l)) return nullptr;
    return Controller_Launch<CRuneRayBurst>(l.point, l.scale);
}
CEffect* Launch91(const EffectLaunch& l) {
    return RingSpinBurst_Launch(l.point, l.scale, true);
}
CEffect* Launch99(const EffectLaunch& l) {
    return Controller_Launch<CDoubleRingRays>(l.point, l.scale);
}
CEffect* Launch92(const EffectLaunch& l) {
    return Controller_Launch<CRingPulse>(l.point, l.scale);
}
CEffect* Launch93(const EffectLaunch& l) {
    return Controller_Launch<CHaloRays>(l.point, l.scale);
}
CEffect* Launch94(const EffectLaunch& l) {
    return Controller_Launch<CRingVolley>(l.point, l.scale, true);
}
// Draws the angle once per launch and hands it over, so each star is turned differently but stays
// consistent within itself.
CEffect* Launch95(const EffectLaunch& l) {
    const float angle = RandTo(TwoPi);
    return Controller_Launch<CStarRays>(l.point, l.scale, Kit_Argb(200, 100, 100, 200), angle, true);
}
// The star goes first and supplies the only light flash of the pair; the ray bursts have none.
CEffect* Launch103(const EffectLaunch& l) {
    if (!Launch95(l)) return nullptr;
    return Controller_Launch<CRayBursts>(l.point, l.scale);
}

} // namespace

// Binds each number to its own function. The combined effects call their base function directly,
// so they do not depend on the order of these lines.
void RuneFlares_Register() {
    Effect_RegisterLauncher(89, Launch89);
    Effect_RegisterLauncher(90, Launch90);
    Effect_RegisterLauncher(91, Launch91);
    Effect_RegisterLauncher(92, Launch92);
    Effect_RegisterLauncher(93, Launch93);
    Effect_RegisterLauncher(94, Launch94);
    Effect_RegisterLauncher(95, Launch95);
    Effect_RegisterLauncher(97, Launch97);
    Effect_RegisterLauncher(98, Launch98);
    Effect_RegisterLauncher(99, Launch99);
    Effect_RegisterLauncher(103, Launch103);
}
