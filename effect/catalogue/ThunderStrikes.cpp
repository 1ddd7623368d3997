/*
 * Builds timed light effects at a target out of bolts, billboards, ground quads, tubes, ribbons
 * and light flashes. Constructors list the textures and, except for the ray burst, start a flash
 * and any opening pieces. Update then spawns more pieces at moments worked out from elapsed and
 * dt, and returns false once a time limit or a count is reached. The pieces go to launch and spawn
 * helpers with their own lifetimes and the classes keep no pointers to them, so the state carried
 * between frames is mainly counters such as strikeCount, outerCount and tubes.
 */
#include "effect/catalogue/ThunderStrikes.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/Lightning.h"
#include "effect/framework/ShapeEffect.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The named colours carry no alpha and are combined with one where they are used: 0xC8000000 |
// Blue gives 0xC86464C8. Used bare, they would have alpha zero.
constexpr D3DCOLOR Blue = 0x6464C8;     // (100, 100, 200)
constexpr D3DCOLOR Orange = 0xC86432;   // (200, 100, 50)
constexpr D3DCOLOR Violet = 0x643296;   // (100, 50, 150)
constexpr D3DCOLOR DeepBlue = 0x3232C8; // (50, 50, 200)
const D3DXVECTOR3 Up(0, 1, 0);

void Load(EffectResourceList& list, std::initializer_list<const char*> names) {
    for (const char* name : names)
        list.AddTexture(name, EFFECT_DIVISOR_FIELD);
}

float RandSign() {
    return RandBelow(2) ? 1.0f : -1.0f;
}

// Only builds the quad, lying flat by default. The caller has to check for null, set the tracks
// and texture, and pass it to Spawn_Add.
CBillboardWorld* Flat(const D3DXVECTOR3& at, float half, D3DCOLOR colour, float lifetime,
                      const D3DXVECTOR3& axis = Up, uint8_t axisMode = 0) {
    return new (std::nothrow)
        CBillboardWorld(Spawn_Desc(at, half, half, 0, colour), lifetime, 2, axisMode, axis, 0);
}

// A tube of "effect09" that widens or collapses, transparent at its top row.
void Tube(const D3DXVECTOR3& at, int32_t columns, float r0, float r1, const UVRect& uv, D3DCOLOR colour,
          const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    // The same random yaw is the starting rotation and the base of the target below, so each tube
    // turns by Pi / 20, or 9 degrees, from wherever it starts. Without the shared value the turn
    // would differ from tube to tube.
    const float yaw = RandAngleTo(TwoPi);
    auto* tube = new (std::nothrow) CShapeEffect(ShapeDesc(at, from, yaw, colour, uv), 0.7f, 2);
    if (!tube) return;
    tube->mesh.BuildTube(columns, 1, r0, r1);
    tube->scaleTrack.SetVec3(to, Ease_Linear, &Track_LerpVec3);
    tube->rotationTrack.SetFloat(yaw + Pi / 20, Ease_Linear, &Track_LerpFloat);
    tube->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Square, &Track_EnvelopeFloat);
    tube->SetAlphaA(0);
    Spawn_ShapeTexture(tube, "effect09");
}

} // namespace

// ---- Thunder strike (8, 49) --------------------------------------------------------

CThunderStrike::CThunderStrike(const D3DXVECTOR3& position_, int32_t variant_, D3DCOLOR colour_, bool isLast)
    : CEffect(6, 0.0f, true), position(position_), variant(variant_), colour(colour_) {
    // The variant picks the bolt texture by number, so 4 gives "thunder_04". Variant 0 gives
    // "thunder_00", and the bolts then keep the texture they were launched with, because
    // LoadTexture is called only for other variants.
    std::snprintf(boltTexture, sizeof boltTexture, "thunder_%02d", variant);
    Load(resources, {boltTexture, "thunder_00", "circle_02", "circle_11", "ball_02"});
    // Two bolts of different width run to the same point together, a thin one with a thick one.
    // Bolt pairs its widths 0.8 and 0.4 in the same way when called from Update.
    for (float width : {1.3f, 0.7f}) {
        CJitterBolt* bolt = JitterBolt_LaunchBent(0.7f, position, 40, width, true, false);
        if (bolt && variant != 0) bolt->LoadTexture(boltTexture);
    }
    SpawnGrowingBillboard("circle_11", 0.7f, position, D3DXVECTOR2(8, 8), colour, 2);
    const D3DCOLOR star = 0xFF000000 | Blue;
    StreakStar_Launch(1.0f, position, 2, 0.05f, star, 4, false);
    StreakStar_Launch(1.0f, position, 4, 0.03f, star, 3, false);
    StreakStar_Launch(1.0f, position, 6, 0.01f, star, 2, false);
    ExplosionCore_Launch(0.8f, position, 5, 0xC8000000 | Blue, 5);
    LightFlash(0.2f, 0.5f, 0.4f, position, LightFlash_Colour(0xFF000000 | Blue), 20, HalfFlickerEase);
    ShakeBattleCamera(1.3, 0.3f);
    Spawn_PlaySounds(isLast, {"ef061", "ef931"});
}

void CThunderStrike::Bolt(const D3DXVECTOR3& start, float width) {
    // The middle point is exactly halfway between start and target, so the bolt's guide points lie
    // on a straight line, unlike the bent pair from the constructor.
    CJitterBolt* bolt =
        JitterBolt_Launch(0.7f, start, (start + position) * 0.5f, position, width, true, 0, 0);
    if (bolt && variant != 0) bolt->LoadTexture(boltTexture);
}

bool CThunderStrike::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.1, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        // The first strike comes from the left of the current view and the second from the right,
        // both from 40 above the target. The side is read from the camera at the moment of the
        // strike.
        const float side = strikeCount == 0 ? -12.0f : 12.0f;
        const D3DXVECTOR3 start = position + D3DXVECTOR3(0, 40, 0) + EffectView().Right() * side;
        Bolt(start, 0.8f);
        Bolt(start, 0.4f);
        SpawnGrowingBillboard("circle_11", 0.7f, position, D3DXVECTOR2(8, 8), colour, 2);
        // The second strike ends the effect at once, even if n is larger. The twinkles below are
        // therefore made only in frames before it.
        if (++strikeCount >= 2) return false;
    }
    const int32_t m = EmitCountThisFrame(0.01, elapsed, dt);
    for (int32_t i = 0; i < m; ++i) {
        const float life = RandRange(0.5f, 0.8f);
        const float half = RandRange(0.6f, 1.2f);
        const float distance = RandRange(5.0f, 9.0f);
        SpawnTwinkle("ball_02", life, position, half, distance, 0xFF000000 | Blue, nullptr);
    }
    return true;
}

// ---- Ray pulse (83) ---------------------------------------------------------------

CRayPulse::CRayPulse(const D3DXVECTOR3& position_, float scale, bool isLast)
    : CEffect(6, 0.0f, true), position(position_), size(scale * 0.75f) {
    // The flash is sized from the raw scale, while the rings and rays in Update use size, which is
    // 0.75 of it. A change to one does not carry over to the other.
    Load(resources, {"circle_17", "spark_ball"});
    LightFlash(0.5f, 0.5f, 0.4f, position, LightFlash_Colour(0xFFFFFFFF), 3.5f * scale);
    Spawn_PlaySounds(isLast, {"ef805"});
}

bool CRayPulse::Update(float dt) {
    const float s = size;
    // One ring starts at each of these times and grows from nothing for 0.6 s. The second is
    // launched at 0.6 s, so its lifetime reaches past the 0.8 s at which this effect ends.
    for (float t : {0.4f, 0.6f}) {
        if (!CrossedThisFrame(t, elapsed, dt)) continue;
        auto* ring = new (std::nothrow) CBillboard(Spawn_Desc(position, 0, 0, 0, 0xFF000000 | Blue), 0.6f, 2);
        if (!ring) continue;
        Spawn_SizeTo(ring, D3DXVECTOR2(2.4f * s, 2.4f * s), Ease_Square);
        Spawn_Envelope(ring, 0.0f, 0.7f);
        Spawn_Add("circle_17", ring);
    }
    const int32_t n = EmitCountThisFrame(0.03, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        // Each emission makes one long needle and two shorter, thicker rays. All three widths are
        // fractions of the needle's length h, not of each ray's own height. With s = 0.75 and h =
        // 3, the needle is 0.015 to 0.03 wide and the others 0.15 to 0.3.
        const float h = RandRange(3.0f, 4.0f) * s;
        for (int k = 0; k < 3; ++k) {
            const float height = k == 0 ? h : RandRange(1.6f, 2.6f) * s;
            const float width = k == 0 ? RandRange(0.005f, 0.01f) * h : RandRange(0.05f, 0.1f) * h;
            const D3DCOLOR rgb = k == 0 ? Blue : k == 1 ? DeepBlue : Violet;
            const D3DCOLOR c = Spawn_WithAlpha(rgb, static_cast<uint32_t>(RandIntRange(160, 254)));
            const float life = RandRange(0.5f, 0.6f);
            const float rotation = RandAngleTo(TwoPi);
            SpawnFallingSparkBall(life, position, height, width, c, rotation, RandRange(1.8f, 2.4f));
        }
    }
    return elapsed < 0.8f;
}

// ---- Ground wave rings (81) ----------------------------------------------------------

CGroundWaveRings::CGroundWaveRings(const D3DXVECTOR3& position_, float scale_, bool isLast)
    : CEffect(6, 0.0f, true), position(position_), scale(scale_) {
    Load(resources, {"circle_18", "effect09", "effect06"});
    LightFlash(0.4f, 0.6f, 0.5f, position, LightFlash_Colour(0xFF000000 | Orange), 4 * scale);
    Spawn_PlaySounds(isLast, {"ef082"});
}

bool CGroundWaveRings::Update(float dt) {
    const float s = scale;
    // The pieces are raised by 0.1 so that the flat quads do not lie in the very plane of the
    // given position.
    const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 0.1f, 0);
    for (float t : {0.3f, 0.45f})
        if (CrossedThisFrame(t, elapsed, dt))
            SpawnShockRingPlain(0.7f, at, 10 * s, 0x4B000000 | Blue, 0x5A000000 | Orange, nullptr);
    const int32_t n = EmitCountThisFrame(0.2, elapsed, dt);
    // An outer wave comes every 0.2 s and the first two bring an inner wave along, so four
    // emissions give four outer and two inner waves. The test on outerCount keeps a long frame
    // from going past four.
    for (int32_t i = 0; i < n && outerCount < 4; ++i) {
        SpawnGrowingGroundQuad("circle_18", 0.7f, at, D3DXVECTOR2(1.6f * s, 1.6f * s), 0x78000000 | Orange,
                               2);
        // The outer tube starts tall and narrow and sinks to zero height while it widens from 0.7
        // * s to s, like a splash falling back.
        Tube(at, 12, 1.5f, 1.0f, UVRect{0, 0, 3, 1}, 0x64000000 | Orange,
             D3DXVECTOR3(0.7f * s, 4 * s, 0.7f * s), D3DXVECTOR3(s, 0, s));
        ++outerCount;
        if (innerCount < 2) {
            // The quad stays matched to the inner tube below. Its half size is 1.6 times the
            // tube's sideways scale at both ends (1.248 / 0.78 and 4.16 / 2.6), and both run
            // linearly over 0.7 s. Changing one size, easing or lifetime alone would pull the ring
            // away from the tube's foot.
            SpawnGrowingGroundQuadEased("circle_18", 0.7f, at, D3DXVECTOR2(1.248f * s, 1.248f * s),
                                        D3DXVECTOR2(4.16f * s, 4.16f * s), 0xA0000000 | Blue, 2, Ease_Linear);
            Tube(at, 24, 1.5f, 1.0f, UVRect{0, 0, 4, 1}, 0x64000000 | Blue,
                 D3DXVECTOR3(0.78f * s, 2 * s, 0.78f * s), D3DXVECTOR3(2.6f * s, 0.5f * s, 2.6f * s));
            ++innerCount;
        }
    }
    return outerCount < 4;
}

// ---- Ray burst ------------------------------------------------------------------------

CRayBurst::CRayBurst(float duration_, float interval_, const D3DXVECTOR3& position_, float length_,
                     float width_, D3DCOLOR colour_, int32_t mode_)
    : CEffect(6, 0.0f, true), duration(duration_), interval(interval_), position(position_), length(length_),
      width(width_), colour(colour_), mode(mode_) {
    Load(resources, {"ball_03", "ball_05"});
}

bool CRayBurst::Update(float dt) {
    const int32_t n = EmitCountThisFrame(interval, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        const char* texture = RandBelow(2) ? "ball_05" : "ball_03";
        const float life = RandRange(0.5f, 0.9f);
        const float rotation = RandAngleTo(TwoPi);
        const float pivot = RandRange(1.1f, 1.8f);
        // The random factor only dims the colour's own alpha. With alpha 120 and a factor of 200
        // the result is 120 * 200 / 255 = 94 in whole numbers. The product is formed before the
        // division, since dividing first would round to zero.
        const uint32_t a = (colour >> 24) * static_cast<uint32_t>(RandIntRange(200, 254)) / 255;
        const float w = RandRange(0.5f, 1.0f) * width;
        const float reach = RandRange(0.5f, 1.0f) * length;
        const bool growing = mode == 0;
        // Mode 0 shoots rays out from zero length to their full reach. Any other mode runs it
        // backwards: rays start at full length and shrink to nothing, as if drawn into the centre,
        // and are also shown without a depth test.
        const D3DXVECTOR2 from = growing ? D3DXVECTOR2(RandUnit() * w, 0) : D3DXVECTOR2(w, reach);
        const D3DXVECTOR2 to = growing ? D3DXVECTOR2(w, reach) : D3DXVECTOR2(w * RandUnit(), 0);
        auto* ray =
            new (std::nothrow) CBillboard(BillboardDesc(position, from, D3DXVECTOR2(0, pivot), rotation,
                                                        Spawn_WithAlpha(colour, a), UVRect{0, 0, 1, 1}),
                                          life, 2);
        if (!ray) continue;
        Spawn_SizeTo(ray, to, growing ? Ease_Sqrt : Ease_Cube);
        if (growing) {
            Spawn_Envelope(ray, 0.0f, 0.6f);
        } else {
            Spawn_Envelope(ray, 0.4f, 1.0f);
            ray->depthTest = 0;
        }
        Spawn_Add(texture, ray);
    }
    return elapsed < duration;
}

// Returns null when the allocation fails. The result may be ignored, as CReciteCircle does.
CRayBurst* RayBurst_Launch(float duration, float interval, const D3DXVECTOR3& position, float length,
                           float width, D3DCOLOR colour, int32_t mode) {
    return new (std::nothrow) CRayBurst(duration, interval, position, length, width, colour, mode);
}

// ---- Recite circle (104) ---------------------------------------------------------------

D3DXVECTOR3 ReciteCircle_Axis(float roll, float tilt) {
    // Tips the up vector relative to the camera, so that a circle with this axis looks alike from
    // different camera angles. The order matters: roll about Z comes first, then the view's yaw,
    // then tilt plus pitch about the view's right vector. With roll 0 the yaw has no effect, as up
    // lies on its axis, and only tilt and pitch move the result. The axis is worked out once per
    // call and does not follow later camera moves.
    const CD3DXInfo& view = EffectView();
    D3DXMATRIX z, y, r, zy, all;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationY(&y, view.Yaw());
    D3DXMatrixRotationAxis(&r, &view.Right(), tilt + view.Pitch());
    D3DXMatrixMultiply(&zy, &z, &y);
    D3DXMatrixMultiply(&all, &zy, &r);
    D3DXVECTOR3 axis;
    D3DXVec3TransformNormal(&axis, &Up, &all);
    return axis;
}

CReciteCircle::CReciteCircle(const D3DXVECTOR3& position_, float scale_, D3DCOLOR colour_)
    : CEffect(6, 0.0f, true), position(position_), scale(scale_), colour(colour_) {
    Load(resources, {"recite_0", "circle_01", "ball_03", "ball_05"});
    // One ray every 0.005 s for 0.15 s makes about 30 rays. Mode 0 sends them outward, and they
    // cover the time up to the second circle.
    RayBurst_Launch(0.15f, 0.005f, position, 40 * scale, 0.2f, 0x78000000 | Blue, 0);
    LightFlash(0.1f, 0.3f, 0.4f, position, LightFlash_Colour(0xFF000000 | Blue), 25 * scale);
}

void CReciteCircle::Glows() {
    struct Glow {
        UVRect uv;
        D3DCOLOR colour;
        float lifetime;
        int32_t layer;
    };
    // Two tinted quads from different quarters of the texture fade over different times, and a
    // faint white copy of the first, alpha 60, lies over them on the next layer.
    static constexpr Glow glows[3] = {{{0.5f, 0.5f, 1, 1}, 0xA0000000 | Blue, 0.4f, 2},
                                      {{0, 0.5f, 0.5f, 1}, 0xA0000000 | Blue, 0.28f, 2},
                                      {{0.5f, 0.5f, 1, 1}, 0x3CFFFFFF, 0.4f, 3}};
    for (const Glow& g : glows) {
        auto* b = new (std::nothrow)
            CBillboard(BillboardDesc(position, D3DXVECTOR2(0, 0), 0, g.colour, g.uv), g.lifetime, g.layer);
        if (!b) continue;
        Spawn_SizeTo(b, D3DXVECTOR2(7.5f * scale, 7.5f * scale), Ease_Sqrt);
        Spawn_Envelope(b, 0.0f, 0.7f);
        Spawn_Add("recite_0", b);
    }
}

void CReciteCircle::Circle(int32_t which) {
    // The angles are in radians. The first circle is tilted by -25 degrees and rolled 45 degrees
    // to a random side; the second is tilted by -15 degrees with no roll. Random play of 5 degrees
    // on the tilt and 15 on the roll keeps repeats from looking the same.
    const float tilt = (which == 0 ? -0.436332f : -0.261799f) + RandRange(-1.0f, 1.0f) * 0.08726647f;
    const float roll = (which == 0 ? RandSign() * 0.7853982f : 0.0f) + RandRange(-1.0f, 1.0f) * 0.2617994f;
    const D3DXVECTOR3 axis = ReciteCircle_Axis(roll, tilt);
    // The second circle is 1.2 times larger. At scale 1 the first has a half size of 40.5 to 49.5
    // and the second 48.6 to 59.4.
    const float half = 45 * scale * RandRange(0.9f, 1.1f) * (which == 1 ? 1.2f : 1.0f);
    const struct {
        const char* texture;
        float half;
        UVRect uv;
    } quads[2] = {{"recite_0", half, {0.6f, 0.1f, 0.9f, 0.4f}}, {"circle_01", 0.87f * half, {0, 0, 1, 1}}};
    for (const auto& q : quads) {
        auto* b = new (std::nothrow)
            CBillboardWorld(BillboardDesc(position, D3DXVECTOR2(0, 0), 0, colour, q.uv), 0.5f, 2, 1, axis, 0);
        if (!b) continue;
        b->depthTest = 0;
        Spawn_Envelope(b, 0.0f, 0.7f);
        Spawn_SizeTo(b, D3DXVECTOR2(q.half, q.half), Ease_Root4);
        Spawn_Add(q.texture, b);
    }
    Glows();
    SpawnSparkSpray(position, 8 * scale, 0xFF000000 | Orange, 24);
}

bool CReciteCircle::Update(float dt) {
    // Each time is crossed once, and circleCount tells Circle which of the two to build. A frame
    // long enough to cross both makes them in order, then ends the effect after the second.
    for (float t : {0.01f, 0.15f}) {
        if (!CrossedThisFrame(t, elapsed, dt)) continue;
        Circle(circleCount);
        if (++circleCount >= 2) return false;
    }
    return true;
}

// ---- Spiral magic circle (84) -----------------------------------------------------------

CSpiralMagicCircle::CSpiralMagicCircle(const D3DXVECTOR3& position_, float scale_, bool isLast)
    : CEffect(6, 0.0f, true), position(position_), scale(scale_) {
    Load(resources, {"effect09", "ball_03", "ball_05"});
    CBillboardWorld* circle = Flat(position, 2.5f * scale, 0xA0000000 | Blue, 2.2f);
    if (circle) {
        Spawn_Envelope(circle, 0.3f, 0.7f);
        Spawn_Add("magic_00", circle);
    }
    LightFlash(1.1f, 1.1f, 0.5f, position, LightFlash_Colour(0xFFFFFFFF), 2.5f * scale);
    Spawn_PlaySounds(isLast, {"ef805"});
}

bool CSpiralMagicCircle::Update(float dt) {
    const float s = scale;
    // The test uses the time at the start of the frame, so the frame that passes one second still
    // emits its spirals.
    if (elapsed - dt < 1) {
        const int32_t n = EmitCountThisFrame(0.15, elapsed, dt);
        for (int32_t i = 0; i < n; ++i, ++spirals) {
            const float duration = RandRange(1.3f, 1.7f);
            const float height = RandRange(4.0f, 6.0f) * s;
            const float radius = RandRange(2.4f, 3.0f) * s;
            const float start = RandAngleTo(TwoPi);
            // The ribbon winds one and a half to two full turns, in a random direction.
            const float turn = RandRange(3 * Pi, 4 * Pi) * RandSign();
            const float width = RandRange(0.1f, 0.2f) * s;
            const uint32_t a = static_cast<uint32_t>(RandIntRange(200, 254));
            // spirals keeps counting across frames, so the two colour pairs alternate: green to
            // blue, then purple to blue. Both ends of a ribbon share one alpha, so only the hue
            // changes along it.
            const bool even = spirals % 2 == 0;
            RibbonSpiral_Launch("ball_03", duration, position, height, radius, start, turn, width,
                                Spawn_WithAlpha(even ? 0x14FF00 : 0x963296, a),
                                Spawn_WithAlpha(even ? 0x1400FF : 0x0014FF, a));
        }
    }
    // The second stage begins at 0.8 s and overlaps the last spirals. Six tubes at 0.2 s apart
    // then take about one more second, and the sixth ends the effect.
    if (elapsed < 0.8f) return true;
    const int32_t m = EmitCountThisFrame(0.2, elapsed, dt);
    for (int32_t i = 0; i < m && tubes < 6; ++i, ++tubes) {
        // The tube rises from zero height to 5 * s while it narrows, the reverse of the falling
        // outer waves in CGroundWaveRings. The ground glow under it shrinks from 8 * s to nothing,
        // so light seems to be pulled in and sent up.
        Tube(position, 16, 0.9f, 1.0f, UVRect{0, 0, 3, 1}, 0x80000000 | DeepBlue, D3DXVECTOR3(s, 0, s),
             D3DXVECTOR3(0.7f * s, 5 * s, 0.7f * s));
        CBillboardWorld* glow = Flat(position, 8 * s, 0x8C000000 | Blue, 0.7f);
        // Skipping a failed glow still counts the tube, because tubes is advanced in the loop
        // header. The effect therefore ends on time even when memory is short.
        if (!glow) continue;
        Spawn_SizeTo(glow, D3DXVECTOR2(0, 0), Ease_Sqrt);
        Spawn_Envelope(glow, 0.2f, 1.0f);
        Spawn_Add("ball_02", glow);
    }
    const int32_t k = EmitCountThisFrame(0.1, elapsed, dt);
    for (int32_t i = 0; i < k; ++i) {
        // Both textures give one violet streak per emission, close in at 1.0 to 1.2 * s. The
        // single spark after them picks its texture at random and starts further out, at 1.2 to
        // 1.6 * s.
        for (const char* texture : {"ball_05", "ball_03"}) {
            const D3DXVECTOR3 at =
                position + RandInRingXZ(1.0f, 1.2f) * s + D3DXVECTOR3(0, RandRange(0.25f, 0.75f) * s, 0);
            const float life = RandRange(0.6f, 1.0f);
            const float size = RandRange(0.3f, 0.6f) * s;
            const D3DXVECTOR3 v(0, RandRange(0.6f, 1.2f) * 1.8f * s, 0);
            SpawnStretchStreak(texture, life, at, size, 0xA0000000 | Violet, 2, &v);
        }
        const char* texture = RandBelow(2) ? "ball_05" : "ball_03";
        const D3DXVECTOR3 at =
            position + RandInRingXZ(1.2f, 1.6f) * s + D3DXVECTOR3(0, RandRange(0.25f, 0.75f) * s, 0);
        const float c = RandRange(0.1f, 0.3f) * s;
        const float life = RandRange(0.8f, 1.2f);
        const float rise = RandRange(0.6f, 1.2f) * 2.4f * s;
        const uint32_t b = static_cast<uint32_t>(RandIntRange(160, 219));
        auto* spark =
            new (std::nothrow) CBillboard(Spawn_Desc(at, c, c, 0, Spawn_WithAlpha(0x14FF00, b)), life, 2);
        if (!spark) continue;
        spark->positionTrack.SetVec3(D3DXVECTOR3(0, rise, 0), Ease_Square, &Track_OffsetVec3);
        Spawn_Envelope(spark, 0.1f, 0.7f);
        // The spark turns from green to blue as it climbs. It keeps the alpha drawn above, so the
        // colour track does not brighten or dim it by itself.
        spark->colorTrack.Set(ColorFromARGB(Spawn_WithAlpha(0x1400FF, b)), Ease_Sqrt, &Track_LerpColor);
        Spawn_Add(texture, spark);
    }
    return tubes < 6;
}

// ---- Registration ------------------------------------------------------------------------

namespace {

// The plain strike: the default bolt texture with rings in opaque violet. Number 49 uses the same
// class with "thunder_04" bolts and orange rings at alpha 200.
CEffect* Launch8(const EffectLaunch& l) {
    return new (std::nothrow) CThunderStrike(l.point, 0, 0xFF643296, l.IsLast());
}
CEffect* Launch49(const EffectLaunch& l) {
    return new (std::nothrow) CThunderStrike(l.point, 4, 0xC8C86432, l.IsLast());
}
CEffect* Launch81(const EffectLaunch& l) {
    return new (std::nothrow) CGroundWaveRings(l.point, l.scale, l.IsLast());
}
CEffect* Launch83(const EffectLaunch& l) {
    return new (std::nothrow) CRayPulse(l.point, l.scale, l.IsLast());
}
CEffect* Launch84(const EffectLaunch& l) {
    return new (std::nothrow) CSpiralMagicCircle(l.point, l.scale, l.IsLast());
}
// Only the target point is passed on. The launch scale is not used here, and the circle is built
// at scale 1.
CEffect* Launch104(const EffectLaunch& l) {
    return ReciteCircle_Launch(l.point);
}

} // namespace

CReciteCircle* ReciteCircle_Launch(const D3DXVECTOR3& position) {
    return new (std::nothrow) CReciteCircle(position, 1.0f, 0x7864B4DC);
}

// Ties each effect number to its launcher. The ray burst has no number here and is reached through
// RayBurst_Launch.
void ThunderStrikes_Register() {
    Effect_RegisterLauncher(8, Launch8);
    Effect_RegisterLauncher(49, Launch49);
    Effect_RegisterLauncher(81, Launch81);
    Effect_RegisterLauncher(83, Launch83);
    Effect_RegisterLauncher(84, Launch84);
    Effect_RegisterLauncher(104, Launch104);
}
