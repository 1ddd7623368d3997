/*
 * Runs two kinds of coloured hit on a target, one whose particles are drawn inwards before a
 * closing burst and one whose particles fall. Both controllers start their light flash, and for
 * the last target their sounds, in the constructor, then emit billboards each frame until their
 * clock times speed reaches the duration. The billboards carry their own tracks and lifetimes and
 * outlast the controller. A single table links effect numbers to colour and kind; registration
 * walks it, and the shared launcher looks the number up in it again.
 */
#include "effect/catalogue/GatherBursts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The alpha is zero, so each use has to supply one: random for the crosses, full for the closing
// flare. Neither takes the element's colour.
constexpr D3DCOLOR Blue = 0x006464C8; // (100, 100, 200)

// Channels clamped to 0..1, then to bytes rounded to nearest.
D3DCOLOR PackRounded(const D3DXCOLOR& c) {
    // Half of ELEMENT_RED, 0xFFC83232, packs to 0x80641919: the alpha of 127.5 rounds up to 128.
    auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

CBillboard* Particle(const D3DXVECTOR3& at, float halfWidth, float halfHeight, D3DCOLOR colour, float life,
                     int32_t layer) {
    return new (std::nothrow) CBillboard(Spawn_Desc(at, halfWidth, halfHeight, 0, colour), life, layer);
}

// The vectors are not points: they hold two angles and then a radius, so equal angles give a
// straight path and differing ones a spiral.
void Spherical(CBillboard* b, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    b->positionTrack.SetVec3Pair(from, to, Ease_Square, &Track_LerpSpherical);
}

} // namespace

// ---- Gather burst ----------------------------------------------------------------

CGatherBurst::CGatherBurst(float duration_, const D3DXVECTOR3& position_, float scale_, D3DCOLOR colour_,
                           bool isLast)
    : CEffect(6, 0.0f, true), duration(duration_), position(position_), scale(scale_), colour(colour_) {
    // Times are divided by speed, whose default is already set when this body runs. At 1.7 a
    // duration of 1 lasts about 0.59 s; changing speed later would not alter this flash.
    LightFlash(1 / speed, 1.5f / speed, 0.7f / speed, position, LightFlash_Colour(colour), scale * 10,
               Ease_Linear);
    if (isLast) {
        Effect_PlaySound("ef075", 100);
        Effect_PlaySound("ef104", 100);
    }
}

bool CGatherBurst::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.03f / speed, elapsed, dt);
    for (int32_t e = 0; e < n; ++e) {
        const float life = RandRange(1.0f, 1.3f) / speed;
        float s = RandRange(0.6f, 1.2f) * scale;
        if (CBillboard* ball = Particle(position, s, s, colour, life, 2)) {
            const float a = RandAngleTo(TwoPi), b = RandAngleTo(TwoPi);
            // Both ends share their angles, so the ball runs straight in from 5 * scale to the
            // centre.
            Spherical(ball, D3DXVECTOR3(a, b, 5 * scale), D3DXVECTOR3(a, b, 0));
            Spawn_Envelope(ball, 0.2f, 0.9f);
            Spawn_Add("ball_02", ball);
        }
        s *= RandRange(1.2f, 1.6f);
        const D3DCOLOR crossColour = Spawn_WithAlpha(Blue, static_cast<uint32_t>(RandIntRange(160, 219)));
        if (CBillboard* cross = Particle(position, s, s, crossColour, life, 2)) {
            const float a = RandAngleTo(TwoPi), b = RandAngleTo(TwoPi);
            // Between 1.25 and 1.75 turns, in either direction, while the radius shrinks to zero.
            const float turn = RandRange(2.5f, 3.5f) * Pi * (RandBelow(2) ? 1.0f : -1.0f);
            Spherical(cross, D3DXVECTOR3(a, b, 5 * scale), D3DXVECTOR3(a + turn, b, 0));
            Spawn_Envelope(cross, 0.2f, 1.0f, FlickerEase);
            Spawn_Add("cross_00", cross);
        }
    }
    // The frame that reaches the duration still emits its sparks above, then falls through to the
    // burst.
    if (speed * elapsed < duration) return true;

    // The closing burst, once: the controller ends with it.
    const float L = 1.6f / speed;
    const float g = 4 * scale;
    const D3DCOLOR flare = 0xFF000000 | Blue;
    // All three rings grow to the same half size g, from g / 2 or g / 3, so they start apart and
    // close up on each other.
    auto ring = [&](const char* texture, float half, D3DCOLOR c) {
        if (CBillboard* r = Particle(position, half, half, c, L, 2)) {
            Spawn_SizeTo(r, D3DXVECTOR2(g, g), Ease_Square);
            Spawn_Envelope(r, 0.3f, 0.7f);
            Spawn_Add(texture, r);
        }
    };
    ring("circle_02", g / 2, colour);
    ring("circle_02", g / 3, colour);
    ring("circle_17", g / 2, flare);
    // Each bar starts with no height or no width and opens along that axis: at scale 1 one grows
    // to 4 by 16, the other to 24 by 4.
    auto bar = [&](float w, float h, float life, const D3DXVECTOR2& to) {
        if (CBillboard* c = Particle(position, w, h, flare, life, 2)) {
            Spawn_SizeTo(c, to, Ease_Quart);
            Spawn_Envelope(c, 0.8f, 0.8f);
            Spawn_Add("cross_01", c);
        }
    };
    bar(g, 0, 1.2f * L, D3DXVECTOR2(g, 4 * g));
    bar(0, g, 1.3f * L, D3DXVECTOR2(6 * g, g));
    return false;
}

CGatherBurst* GatherBurst_Launch(const D3DXVECTOR3& position, D3DCOLOR colour, bool isLast) {
    return new (std::nothrow) CGatherBurst(1.0f, position, 1.0f, colour, isLast);
}

// ---- Falling shower --------------------------------------------------------------

CFallingShower::CFallingShower(float duration_, const D3DXVECTOR3& position_, float scale_, D3DCOLOR colour,
                               bool isLast)
    : CEffect(6, 0.0f, true), duration(duration_), position(position_), scale(scale_) {
    const D3DXCOLOR c = ColorFromARGB(colour);
    dimColour = PackRounded(c * 0.5f);
    D3DXCOLOR plume = c;
    plume.a *= 0.7f;
    plumeColour = PackRounded(plume);
    LightFlash(1 / speed, 1 / speed, 0.7f / speed, position, LightFlash_Colour(colour), scale * 10,
               Ease_Linear);
    ShakeBattleCamera(2.0 / speed, 0.2f * scale);
    if (isLast) {
        Effect_PlaySound("ef098", 100);
        Effect_PlaySound("ef359", 100);
    }
}

bool CFallingShower::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.03f / speed, elapsed, dt);
    // Two plumes per interval. Only the first of a frame is dim, so the share depends on the frame
    // time: one in two when a single interval has passed, one in six when three have.
    for (int32_t i = 0; i < 2 * n; ++i) {
        const float life = RandRange(1.0f, 1.3f) / speed;
        const D3DXVECTOR3 offset = RandDirection() * RandAngleTo(4 * scale);
        const D3DXVECTOR3 start = position + D3DXVECTOR3(0, RandRange(2.0f, 6.0f) * scale, 0) + offset;
        const float s = RandRange(0.6f, 1.2f) * scale;
        if (CBillboard* p = Particle(start, s, 1.5f * s, i == 0 ? dimColour : plumeColour, life, 1)) {
            // The fall starts 2 to 6 units up and covers 4 to 6, times scale, so a plume may end
            // above or below the target's height. It stretches from 1.5 to 6 times s on the way.
            p->positionTrack.SetVec3(start - D3DXVECTOR3(0, RandRange(4.0f, 6.0f) * scale, 0), Ease_Square,
                                     &Track_LerpVec3);
            Spawn_SizeTo(p, D3DXVECTOR2(s, 6 * s), Ease_Linear);
            Spawn_Envelope(p, 0.2f, 0.8f);
            Spawn_Add("smoke_00", p);
        }
    }
    const int32_t m = EmitCountThisFrame(0.05f / speed, elapsed, dt);
    for (int32_t i = 0; i < m; ++i) {
        const float life = RandRange(0.9f, 1.1f) / speed;
        // The square root moves the sparkles outwards, where the plumes above, with a plain random
        // distance, crowd towards the middle.
        const D3DXVECTOR3 offset = RandDirection() * (std::sqrt(RandAngleTo(1.0f)) * 4 * scale);
        const D3DXVECTOR3 start = position + D3DXVECTOR3(0, RandRange(2.0f, 6.0f) * scale, 0) + offset;
        const float s = RandRange(0.3f, 0.6f) * scale;
        auto* sparkle = new (std::nothrow) CBillboardTrail(Spawn_Desc(start, s, s, 0, plumeColour), life, 2);
        if (!sparkle) continue;
        sparkle->positionTrack.SetVec3(start - D3DXVECTOR3(0, RandRange(4.0f, 6.0f) * scale, 0), Ease_Square,
                                       &Track_LerpVec3);
        Spawn_SizeTo(sparkle, D3DXVECTOR2(0, 0), Ease_Linear);
        Spawn_Envelope(sparkle, 0.1f, 1.0f);
        Spawn_Add("ball_03", sparkle);
    }
    return speed * elapsed < duration;
}

CFallingShower* FallingShower_Launch(const D3DXVECTOR3& position, D3DCOLOR colour, bool isLast) {
    return new (std::nothrow) CFallingShower(1.0f, position, 1.0f, colour, isLast);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

struct ElementNumber {
    int32_t number;
    D3DCOLOR colour;
    bool shower;
};

// Each row is one colour, with two numbers for the gather burst and one for the shower. Numbers
// must be unique, because the lookup stops at the first match.
constexpr ElementNumber ElementNumbers[] = {
    {1, ELEMENT_RED, false},    {71, ELEMENT_RED, false},    {72, ELEMENT_RED, true},
    {4, ELEMENT_ORANGE, false}, {66, ELEMENT_ORANGE, false}, {67, ELEMENT_ORANGE, true},
    {7, ELEMENT_OLIVE, false},  {46, ELEMENT_OLIVE, false},  {47, ELEMENT_OLIVE, true},
    {10, ELEMENT_BLUE, false},  {56, ELEMENT_BLUE, false},   {57, ELEMENT_BLUE, true},
    {13, ELEMENT_GREEN, false}, {51, ELEMENT_GREEN, false},  {52, ELEMENT_GREEN, true},
};

CEffect* LaunchElement(const EffectLaunch& launch) {
    bool shower = false;
    const D3DCOLOR colour = GatherBurst_ColourOf(launch.number, &shower);
    // Zero can stand for "not found" because the element colours all have full alpha and so are
    // never zero.
    if (!colour) return nullptr;
    if (shower) return FallingShower_Launch(launch.point, colour, launch.IsLast());
    return GatherBurst_Launch(launch.point, colour, launch.IsLast());
}

} // namespace

D3DCOLOR GatherBurst_ColourOf(int32_t number, bool* shower) {
    for (const ElementNumber& e : ElementNumbers)
        if (e.number == number) {
            // The flag is written only on a match, so callers must initialise it themselves; null
            // is accepted.
            if (shower) *shower = e.shower;
            return e.colour;
        }
    return 0;
}

void GatherBursts_Register() {
    for (const ElementNumber& e : ElementNumbers)
        Effect_RegisterLauncher(e.number, LaunchElement);
}
