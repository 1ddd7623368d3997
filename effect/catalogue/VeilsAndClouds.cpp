/*
 * Spawns timed bursts of billboards, discs and tubes round one target point. A launcher picked by
 * effect number builds a controller, whose constructor plays the opening sounds and, for some, a
 * flash or a shake. Each Update then compares elapsed with fixed moments for one-off pictures, and
 * feeds steady streams through a carry that holds over from frame to frame. Update returns false
 * when its time is up, while the pictures it spawned play out their own lives in their groups.
 * Distances mostly follow size, the launch scale times a factor set in each constructor.
 */
#include "effect/catalogue/VeilsAndClouds.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/ShapeEffect.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR White = 0xFFFFFFFF;

// The camera's right, of unit length; +x when the snapshot has none.
D3DXVECTOR3 CameraRight() {
    const D3DXVECTOR3& r = EffectView().Right();
    const float length = D3DXVec3Length(&r);
    // A zero or non-finite vector can't be normalised; dividing by its length would put NaN into
    // the position of every puff that drifts along it.
    return std::isfinite(length) && length > 1e-6f ? r / length : D3DXVECTOR3(1, 0, 0);
}

// A random RGB, all 24 bits, under the alpha.
D3DCOLOR RandomColour(uint32_t alpha) {
    return Kit_Alpha(RandBelow(16777215), alpha);
}

// One of the four flake cells of the second row of "kyper0".
UVRect FlakeCell() {
    const float k = static_cast<float>(RandBelow(4));
    // For k = 2 the cell spans u 0.5 to 0.75 and v 0.25 to 0.5.
    return {k / 4, 0.25f, (k + 1) / 4, 0.5f};
}

// Callers give the size of the turn, and a coin toss gives its sign, so neighbouring pictures
// don't all rotate the same way.
float Turn(float angle) {
    return RandBelow(2) == 0 ? -angle : angle;
}

// Shared by the falling and the rising flakes, which differ just in movement, turn and fades. The
// quad is square, s by s, and turn is a magnitude because Turn picks the direction.
void Flake(const D3DXVECTOR3& at, float s, float life, uint32_t alpha, const D3DXVECTOR3& velocity,
           float turn, float fadeIn, float fadeOut) {
    const BillboardDesc desc = Kit_Desc(at, s, s, 0, Kit_Alpha(White, alpha), D3DXVECTOR2(0, 0), FlakeCell());
    Kit_Screen("kyper0", desc, life)
        .MoveBy(velocity, Ease_Linear)
        .TurnTo(Turn(turn))
        .Envelope(fadeIn, fadeOut);
}

} // namespace

// ---- CSmokeVeil ----------------------------------------------------------------------

CSmokeVeil::CSmokeVeil(float x, float y, float z, float scale, D3DCOLOR colour, uint32_t alphaMax,
                       int32_t veilLayer, bool isLast)
    : CCatalogueController(D3DXVECTOR3(x, y, z), scale * 24, isLast), veilTime(veilLayer == 2 ? 0.01f : 0.3f),
      colour(colour), alphaMax(alphaMax), veilLayer(veilLayer) {
    // Layer 2 selects the sound as well as the early wash of veilTime, so moving a veil to another
    // layer changes how it sounds and when it darkens or lightens the view.
    PlaySounds({veilLayer == 2 ? "ef163z" : "ef077"});
    ShakeBattleCamera(2.55, 0.15f);
}

// Lays one wash at veilTime and streams smoke until 1.5 s. The wash has a life of 2.7 s, longer
// than the controller, which works because the billboard group owns it once Add has taken it.
bool CSmokeVeil::Update(float dt) {
    if (CrossedThisFrame(veilTime, elapsed, dt)) {
        // The wash: untextured, larger than any screen.
        auto* wash = new (std::nothrow) CBillboard(Kit_Desc(position, 1024, 0, colour), 2.7f, veilLayer);
        // Add deletes the wash itself when it can't take it and returns null, so the raw pointer
        // must not be used after this call.
        KitBillboard(wash ? CBillboardGroup::Add(wash) : nullptr).Envelope(0.5f, 0.7f).DepthTest(false);
    }
    // One puff per 0.01 s over 1.5 s comes to about 150. The carry has to live in the controller,
    // since a frame rarely holds a whole number of intervals.
    const uint32_t n = EmitCountWithCarry(0.01f, 1.5f, elapsed, dt, &carry);
    for (uint32_t i = 0; i < n; ++i) {
        const float distance = EffectView().Distance();
        // Past 80 units the cloud grows in step with the camera's distance, so it doesn't shrink
        // on screen. The factor is 1/80, which makes the change seamless: 1 at 80, 2 at 160.
        // Radius, drift and puff size all take k and must keep doing so together.
        const float k = distance > 80.0f ? distance * 0.0125f : 1.0f;
        const float life = RandRange(1.1f, 1.4f);
        const float rotation = RandBelow(2) == 0 ? Pi / 2 : -Pi / 2;
        const float w = RandRange(0.8f, 1.4f) * 6.25f;
        // At k = 1 the width runs from 5 to 8.75 and the height from 2 to 3.5. SizeTo stretches
        // the height by 2.5, to between 5 and 8.75, so a flat streak ends about as high as it is
        // wide.
        const float h = RandRange(0.8f, 1.4f) * 2.5f;
        // The smoke takes the colour's RGB but its own alpha, from half of alphaMax up: 20 to 40
        // for the light veil, 40 to 80 for the dark. The alpha within colour itself counts for the
        // wash alone.
        const uint32_t alpha = RandUIntRange(alphaMax / 2, alphaMax);
        // Puffs start at a set distance from the target, not throughout the volume: 24 units at
        // scale 1 while k is 1.
        const D3DXVECTOR3 at = position + RandDirection() * (size * k);
        const D3DXVECTOR3 drift = CameraRight() * (RandRange(-5.0f, 5.0f) * k);
        Kit_Screen("smoke_00", Kit_Desc(at, w * k, h * k, rotation, Kit_Alpha(colour, alpha)), life,
                   veilLayer)
            .MoveBy(drift, Ease_Square)
            .SizeTo(w * k, 2.5f * h * k, Ease_Linear)
            .Envelope(0.4f, 0.6f)
            .DepthTest(false);
    }
    return elapsed < 1.5f;
}

// ---- CPrismBurst ---------------------------------------------------------------------

CPrismBurst::CPrismBurst(const D3DXVECTOR3& position, float scale, bool isLast)
    : CCatalogueController(position, scale * 12, isLast) {
    LightFlash(0.45f, 0.75f, 0.6f, position, LightFlash_Colour(Kit_Argb(200, 255, 255, 255)), size * 1.7f);
    PlaySounds({"ef808z", "ef048", "ef104"});
}

// Runs in two phases that meet at 0.45 s: motes stream inwards before it, swirls fly outwards
// after it until 1.3 s. A disc opens at 0.2 s beneath both.
bool CPrismBurst::Update(float dt) {
    if (CrossedThisFrame(0.2f, elapsed, dt)) {
        Kit_Screen("circle_02.png", Kit_Desc(position, 0.4f * size, 0, Kit_Argb(180, 255, 255, 255)), 1.3f)
            .SizeTo(size, size, Ease_Square)
            .Envelope(0.7f, 0.8f)
            .DepthTest(false);
    }
    if (elapsed < 0.45f) {
        // Motes of every colour pour in from a sphere round the target.
        const uint32_t motes = EmitCountWithCarry(0.008f, 0.45f, elapsed, dt, &carry[0]);
        // About 56 motes come in all, from 0.45 s at one per 0.008 s. They live at least 0.6 s, so
        // even the first are still in flight when the swirls begin.
        for (uint32_t i = 0; i < motes; ++i) {
            const float s = RandRange(1.2f, 1.5f);
            const float life = RandRange(0.6f, 0.8f);
            const uint32_t alpha = RandUIntRange(50, 150);
            const D3DCOLOR colour = RandomColour(alpha);
            Kit_Screen("ball_02", Kit_Desc(position + RandDirection() * size, s, 0, colour), life)
                .MoveTo(position, Ease_Linear)
                .SizeTo(0, 0, Ease_Cube)
                .Envelope(0.2f, 0.5f)
                .DepthTest(false);
        }
    }
    if (CrossedThisFrame(0.45f, elapsed, dt)) {
        PlaySounds({"ef040z", "ef081z", "ef084z", "ef074z", "ef048"});
        // Sound and shake mark the turn from gathering to bursting. They share the 0.45 s of the
        // two stream conditions, so the three have to be moved together.
        ShakeBattleCamera(1.0, 0.15f);
    }
    if (elapsed > 0.45f) {
        // The swirls have a carry of their own; sharing the motes' would let a remainder measured
        // in 0.008 s steps leak into a stream of 0.04 s steps.
        const uint32_t waves = EmitCountWithCarry(0.04f, 1.3f, elapsed, dt, &carry[1]);
        for (uint32_t i = 0; i < waves; ++i) {
            // Each emission gives one large swirl of 1.5 and two small ones of 0.8. With about 21
            // emissions between 0.45 and 1.3 s that makes some 63.
            for (int j = 0; j < 3; ++j) {
                const float life = RandRange(0.4f, 0.7f);
                const float s = j == 0 ? 1.5f : 0.8f;
                const float rotation = RandTo(TwoPi);
                const BillboardDesc desc = Kit_Desc(position, s, s, rotation, RandomColour(255),
                                                    D3DXVECTOR2(0, 0), UVRect{0.5f, 0.5f, 0.75f, 0.75f});
                const D3DXVECTOR3 out = RandDirection() * (size * 1.2f);
                Kit_Screen("wind_0", desc, life)
                    .MoveBy(out, Ease_Sqrt)
                    .Spin(Turn(Pi))
                    .Envelope(0.2f, 0.8f)
                    .DepthTest(false);
            }
        }
    }
    return elapsed < 1.3f;
}

// ---- CPoisonCloud --------------------------------------------------------------------

uint32_t PoisonCloud_PuffsAt(float elapsed) {
    // The last step may pass the end: three puffs stay the most.
    const float f = elapsed / 1.3f;
    // The count steps up at a third and two thirds of 1.3 s: 0.2 s gives 1, 0.5 s gives 2, 1.0 s
    // gives 3. At 1.3 s the sum would be 4, hence the cap. A negative f is raised to 0 first
    // because converting a negative float to unsigned is undefined.
    return std::min(1u + static_cast<uint32_t>(std::floor(3 * std::fmax(f, 0.0f))), 3u);
}

float PoisonCloud_Interval(float puffScale) {
    // Scale 1 gives 0.025 s and scale 2 gives 0.00625 s, four times as many puffs for the wider
    // patch. Below 1 the curve is not monotonic: the interval peaks near 0.036 s at a scale of
    // about 0.37 and falls back towards 0.025 as the scale nears 0. A negative fractional scale
    // would yield NaN.
    return 0.025f / std::pow(puffScale, puffScale);
}

CPoisonCloud::CPoisonCloud(const D3DXVECTOR3& position, float scale, bool isLast)
    : CCatalogueController(position, scale * 13, isLast), puffScale(scale) {
    // The raw scale is kept in puffScale beside size, which is already multiplied by 13, because
    // the emission interval is worked out from the unmultiplied value.
    LightFlash(0.5f, 1.5f, 0.3f, position, LightFlash_Colour(Kit_Argb(255, 50, 200, 50)), size * 1.4f);
    ShakeBattleCamera(2.25, 0.5f);
    PlaySounds({"ef048", "ef073", "ef148", "ef249z"});
}

bool CPoisonCloud::Update(float dt) {
    constexpr D3DCOLOR Patch = Kit_Argb(200, 50, 200, 50);
    if (CrossedThisFrame(0.1f, elapsed, dt)) {
        // Two flat discs, one unit above the target point, form the patch. At scale 1 they open to
        // 22.75 and 16.9, both wider than the 13 units the puffs reach.
        const D3DXVECTOR3 base = position + D3DXVECTOR3(0, 1, 0);
        Kit_Flat("circle_18", Kit_Desc(base, 0.1f * size, 0, Patch), 2.0f, 1)
            .SizeTo(1.75f * size, 1.75f * size, Ease_Sqrt)
            .Envelope(0.2f, 0.7f);
        Kit_Flat("circle_02", Kit_Desc(base, 0, 0, Patch), 2.0f, 1)
            .SizeTo(1.3f * size, 1.3f * size, Ease_Sqrt)
            .Envelope(0.2f, 0.7f);
    }
    // At scale 1 this makes about 52 emissions, and with one, two, then three puffs each, roughly
    // 104 puffs.
    const uint32_t n = EmitCountWithCarry(PoisonCloud_Interval(puffScale), 1.3f, elapsed, dt, &carry);
    for (uint32_t i = 0; i < n; ++i) {
        // The patch spreads and thickens as the cloud ages.
        const float f = elapsed / 1.3f;
        const uint32_t m = PoisonCloud_PuffsAt(elapsed);
        for (uint32_t j = 0; j < m; ++j) {
            // The square root makes the covered area, not the radius, grow evenly with time: a
            // quarter of the way through, the radius is already half of size. The clamp holds it
            // at size when the last step runs past 1.3 s.
            const D3DXVECTOR3 at = position + RandInDiscXZ(std::sqrt(std::fmin(f, 1.0f)) * size);
            const float life = RandRange(1.1f, 1.7f);
            const float s = RandBelow(2) == 0 ? 2.0f : 1.5f;
            const float rotation = RandTo(TwoPi);
            // The same alpha goes into the start and end colours, so ColourTo shifts only the dark
            // green to the brighter one and the fading is left to Envelope.
            const uint32_t a = RandUIntRange(70, 100);
            KitBillboard puff =
                Kit_Screen("explo_00", Kit_Desc(at, s, rotation, Kit_Argb(a, 20, 80, 20)), life, 1);
            // The position track below is reached through the raw pointer, so a puff that could
            // not be made has to be skipped here. The rest of the emission carries on.
            if (!puff) continue;
            // It rises ever faster.
            puff.get()->positionTrack.SetVec3Pair(D3DXVECTOR3(0, RandRange(1.0f, 3.0f), 0),
                                                  D3DXVECTOR3(0, RandRange(1.0f, 2.0f), 0), Ease_Linear,
                                                  &Track_BallisticVec3);
            puff.SizeTo(2.2f * s, 2.2f * s, Ease_Linear)
                .Spin(RandRange(-0.3f * Pi, 0.3f * Pi))
                .ColourTo(Kit_Argb(a, 50, 200, 50), Ease_Sqrt)
                .Envelope(0.2f, 0.7f);
        }
    }
    return elapsed < 1.3f;
}

// ---- CFlakeShower --------------------------------------------------------------------

CFlakeShower::CFlakeShower(const D3DXVECTOR3& position, float scale, bool isLast)
    : CCatalogueController(position, scale * 3, isLast) {
    LightFlash(0.3f, 1.0f, 0.4f, position, LightFlash_Colour(White), size * 3);
    PlaySounds({"ef107"});
}

// Flakes fall until 1.2 s, and from 1.1 s to 1.7 s flakes and crosses fly out, so the two overlap
// briefly. The second flash at 1.0 s leads the burst and its sounds by a tenth of a second.
bool CFlakeShower::Update(float dt) {
    if (CrossedThisFrame(0.01f, elapsed, dt)) {
        Kit_Flat("circle_02", Kit_Desc(position + D3DXVECTOR3(0, 1, 0), 5, 0, Kit_Argb(100, 255, 255, 255)),
                 2.2f)
            .Envelope(0.5f, 0.9f);
    }
    if (elapsed < 1.2f) {
        const uint32_t n = EmitCountWithCarry(0.04f, 1.2f, elapsed, dt, &carry[0]);
        for (uint32_t i = 0; i < n; ++i) {
            D3DXVECTOR3 at = position + RandInDiscXZ(size);
            // Start height is 9.35 to 10.2 above the target and the downward movement 6.8 to 8.5.
            // Neither follows the scale; only the horizontal spread does.
            at.y = position.y + RandRange(1.1f, 1.2f) * 8.5f;
            const float s = RandRange(1.0f, 1.3f);
            const float life = RandRange(1.0f, 1.2f);
            const uint32_t alpha = RandUIntRange(100, 150);
            D3DXVECTOR3 v = RandInRingXZ(-0.65f * size, 0.65f * size);
            v.y = -RandRange(0.8f, 1.0f) * 8.5f;
            Flake(at, s, life, alpha, v, 0.4f * Pi, 0.5f, 0.8f);
        }
    }
    if (CrossedThisFrame(1.0f, elapsed, dt))
        LightFlash(0.5f, 0.7f, 0.4f, position, LightFlash_Colour(White), size * 4.5f);
    if (CrossedThisFrame(1.1f, elapsed, dt)) PlaySounds({"ef103", "ef103", "ef112z"});
    if (elapsed > 1.1f) {
        // Flakes and crosses fly up and out from a ring round the target.
        const uint32_t flakes = EmitCountWithCarry(0.035f, 1.7f, elapsed, dt, &carry[1]);
        // Two flakes per emission, about 34 over the 0.6 s. The crosses below come one by one at a
        // shorter interval, about 40, and need a separate carry for it.
        for (uint32_t i = 0; i < 2 * flakes; ++i) {
            // The offset serves both as starting place and as heading, so each flake moves
            // straight away from the centre. With o.x = 3 and k = 1.4 it starts 3 units out and
            // its x movement is 4.2; those further out move faster.
            const D3DXVECTOR3 o = RandInRingXZ(0.8f * size, 1.3f * size);
            const float s = RandRange(0.8f, 1.0f);
            const float life = RandRange(1.0f, 1.2f);
            const uint32_t alpha = RandUIntRange(80, 130);
            const float k = RandRange(1.4f, 1.5f);
            Flake(position + o, s, life, alpha, D3DXVECTOR3(o.x * k, RandRange(1.5f, 2.5f), o.z * k),
                  0.3f * Pi, 0.0f, 0.7f);
        }
        const uint32_t crosses = EmitCountWithCarry(0.015f, 1.7f, elapsed, dt, &carry[2]);
        for (uint32_t i = 0; i < crosses; ++i) {
            const D3DXVECTOR3 o = RandInRingXZ(0.6f * size, 1.1f * size);
            const float life = RandRange(0.7f, 0.8f);
            const float s = RandRange(1.4f, 1.8f);
            const float k = RandRange(1.4f, 1.5f);
            // Same outward scheme as the flakes, but the climb of 3.5 to 5.5 against their 1.5 to
            // 2.5 lifts the crosses above them.
            const D3DXVECTOR3 v(o.x * k, RandRange(3.5f, 5.5f), o.z * k);
            Kit_Screen("cross_01", Kit_Desc(position + o, s, 0, White), life)
                .MoveBy(v, Ease_Linear)
                .Flicker(ByteFraction(RandUIntRange(70, 120)));
        }
    }
    return elapsed < 1.7f;
}

// ---- CStarColumn ---------------------------------------------------------------------

CStarColumn::CStarColumn(const D3DXVECTOR3& position, float scale, bool isLast)
    : CCatalogueController(position, scale * 3, isLast) {
    PlaySounds({"ef112z"});
}

// Star flares appear until 1.45 s and rings from 1.1 s to 1.7 s, each stream with its own carry.
bool CStarColumn::Update(float dt) {
    if (elapsed < 1.45f) {
        const uint32_t n = EmitCountWithCarry(0.1f, 1.45f, elapsed, dt, &carry[0]);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            D3DXVECTOR3 at = position + RandInDiscXZ(1.3f * size);
            // The height is drawn apart from the disc, 1 to 8.5 units up whatever the scale, which
            // turns the flat scatter into a column.
            at.y = position.y + RandRange(1.0f, 8.5f);
            const float life = RandRange(0.8f, 1.2f);
            const float flareSize = RandBelow(2) == 0 ? 4.0f : 2.0f;
            SpawnStarFlare(life, at, flareSize, Pi / 4, Kit_Argb(RandUIntRange(130, 160), 100, 100, 200));
        }
    }
    if (elapsed > 1.1f) {
        // Tubes that flatten into widening rings.
        const uint32_t n = EmitCountWithCarry(0.15f, 1.7f, elapsed, dt, &carry[1]);
        for (uint32_t i = 0; i < n; ++i) {
            // At scale 1 the tube starts 2.1 across and 4 high and ends 7.5 across with no height.
            // The u range of 0 to 2 lays the picture twice round it.
            const ShapeDesc desc(position, D3DXVECTOR3(0.7f * size, 4, 0.7f * size), 0,
                                 Kit_Argb(255, 100, 100, 200), UVRect{0, 0, 2, 1});
            KitShape ring = Kit_Tube(desc, 1.1f, 20, 1, 1.5f, 1.0f, "effect01");
            // A ring that can't be made ends the whole controller, unlike the poison cloud, which
            // skips the one puff.
            if (!ring) return false;
            ring.ScaleTo(D3DXVECTOR3(2.5f * size, 0, 2.5f * size), Ease_Linear)
                .Spin(Turn(0.65f * Pi))
                .Envelope(0.2f, 0.6f)
                .Gradient(Kit_Rgb(50, 50, 200), Kit_Rgb(100, 100, 200))
                .TopAlpha(0)
                .BottomAlpha(100);
        }
    }
    return elapsed < 1.7f;
}

// ---- Launchers -----------------------------------------------------------------------

CSmokeVeil* SmokeVeil_Launch(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, uint32_t alphaMax,
                             int32_t veilLayer, bool isLast) {
    // Like the other launchers here, this returns null when memory runs out, so callers must check
    // before using the result.
    return new (std::nothrow)
        CSmokeVeil(position.x, position.y, position.z, scale, colour, alphaMax, veilLayer, isLast);
}

CPrismBurst* PrismBurst_Launch(const D3DXVECTOR3& position, float scale, bool isLast) {
    return new (std::nothrow) CPrismBurst(position, scale, isLast);
}

CPrismBurst* PrismBurst_LaunchAt(const D3DXVECTOR3& position) {
    return PrismBurst_Launch(position, 1.0f, true);
}

CPoisonCloud* PoisonCloud_Launch(const D3DXVECTOR3& position, float scale, bool isLast) {
    return new (std::nothrow) CPoisonCloud(position, scale, isLast);
}

CFlakeShower* FlakeShower_Launch(const D3DXVECTOR3& position, float scale, bool isLast) {
    return new (std::nothrow) CFlakeShower(position, scale, isLast);
}

CStarColumn* StarColumn_Launch(const D3DXVECTOR3& position, float scale, bool isLast) {
    return new (std::nothrow) CStarColumn(position, scale, isLast);
}

namespace {

CEffect* LaunchLightVeil(const EffectLaunch& launch) {
    // Layer 2 brings the wash at 0.01 s; the dark form below, on layer 1, waits until 0.3 s.
    return SmokeVeil_Launch(launch.point, launch.scale, Kit_Argb(60, 255, 255, 255), 40, 2, launch.IsLast());
}
CEffect* LaunchDarkVeil(const EffectLaunch& launch) {
    return SmokeVeil_Launch(launch.point, launch.scale, Kit_Argb(100, 0, 0, 0), 80, 1, launch.IsLast());
}
CEffect* LaunchPrism(const EffectLaunch& launch) {
    return PrismBurst_Launch(launch.point, launch.scale, launch.IsLast());
}
CEffect* LaunchPoison(const EffectLaunch& launch) {
    return PoisonCloud_Launch(launch.point, launch.scale, launch.IsLast());
}
CEffect* LaunchFlakes(const EffectLaunch& launch) {
    return FlakeShower_Launch(launch.point, launch.scale, launch.IsLast());
}
CEffect* LaunchFlakesAndStars(const EffectLaunch& launch) {
    // The shower's pointer is dropped and only the column is returned, so whoever launches this
    // can't reach the shower through the result.
    LaunchFlakes(launch);
    return StarColumn_Launch(launch.point, launch.scale, launch.IsLast());
}

} // namespace

// Numbers 30 and 59 share one launcher, so a change to it shows in both.
void VeilsAndClouds_Register() {
    Effect_RegisterLauncher(36, LaunchLightVeil);
    Effect_RegisterLauncher(39, LaunchDarkVeil);
    Effect_RegisterLauncher(42, LaunchPrism);
    Effect_RegisterLauncher(45, LaunchPoison);
    Effect_RegisterLauncher(29, LaunchFlakes);
    Effect_RegisterLauncher(30, LaunchFlakesAndStars);
    Effect_RegisterLauncher(59, LaunchFlakesAndStars);
}
