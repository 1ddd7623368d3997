/*
 * Shows a character's picture sliding across the screen, followed by tinted, fading after-images
 * and set between two streak layers. The constructor takes the look from the slot, loads the
 * picture and builds the path and streaks; Update then moves the head along the path, ages the
 * streaks and passes old head positions down the trail, which Draw paints. Character names are
 * shared by all cut-ins and are read during construction, so they must be set before launching.
 */
#include "effect/catalogue/CharacterCutIn.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/ScreenFlash.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/ScopedStates.h"
#include "engine/core/Rounding.h"
#include "engine/graphics/D3DTexture.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float Sqrt2 = 1.4142135f;
constexpr float PathLength = 1500;
constexpr float PictureHalf = 512; // reference pixels

// The entry and exit are directions only, since BuildPath normalises them: {3, -9} acts as {1,
// -3}. Screen y grows downward, so {0, -1} moves up. Without an exit the picture leaves along its
// entry direction.
struct SlotLook {
    float scale;
    D3DXVECTOR2 offset;
    D3DCOLOR tint;
    D3DXVECTOR2 entry;
    bool hasExit;
    D3DXVECTOR2 exit;
    D3DCOLOR streak;
};

const SlotLook Slots[CUTIN_SLOT_COUNT] = {
    {0.94f, {10, 220}, 0xFF969632, {0, -1}, false, {}, 0xFF6464C8},
    {0.85f, {-20, 170}, 0xFF32C832, {7, 2}, false, {}, 0xFF64FA14},
    {0.85f, {10, 160}, 0xFF3232C8, {7, -2}, false, {}, 0xFF3232C8},
    {1.0f, {20, 205}, 0xFF643296, {3, -9}, false, {}, 0xFF643296},
    {1.0f, {40, 150}, 0xFFC86432, {-4, 3}, false, {}, 0xFFC86432},
    {0.87f, {20, 160}, 0xFFC83232, {5, -1}, true, {-1, 1}, 0xFFC83232},
};

std::string CharacterNames[CUTIN_SLOT_COUNT];

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < CUTIN_SLOT_COUNT;
}

// A zero vector comes back unchanged instead of being divided by its length.
D3DXVECTOR2 Normalised(const D3DXVECTOR2& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? v * (1.0f / length) : v;
}

// An envelope rising over the first quarter of its life and falling after
// three quarters.
void StreakEnvelope(CBillboard* streak) {
    streak->alphaTrack.SetFloatPair(0.25f, 0.75f, Ease_Linear, &Track_EnvelopeFloat);
}

// Wrapping is needed because the streaks' texture coordinates run past 1. The additive blend must
// end with this function, as the pictures drawn between the streaks use ordinary alpha blending. A
// null streak has expired or was never made.
void DrawStreak(CBillboard* streak) {
    if (!streak) return;
    const ScopedSamplerState wrapU(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    const ScopedSamplerState wrapV(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    const ScopedRenderState additive(D3DRS_DESTBLEND, D3DBLEND_ONE);
    streak->DrawSingle();
}

} // namespace

// A null name clears the slot, which then has no picture; an invalid slot is ignored.
void CharacterCutIn_SetCharacterName(int32_t slot, const char* name) {
    if (ValidSlot(slot)) CharacterNames[slot] = name ? name : "";
}

std::string CharacterCutIn_PictureName(int32_t slot) {
    if (!ValidSlot(slot) || CharacterNames[slot].empty()) return {};
    return "cut_" + CharacterNames[slot];
}

CCharacterCutIn::CCharacterCutIn(int32_t slot_, float opacity_, const D3DXVECTOR3& start,
                                 const D3DXVECTOR2& trailScale, uint32_t count)
    : CEffect(5, 0.0f, true), slot(slot_), trailCount(std::min(count, CUTIN_TRAIL_MAX)), opacity(opacity_) {
    for (uint32_t i = 0; i < CUTIN_TRAIL_MAX; ++i) {
        trailPoints[i] = D3DXVECTOR3(0, 0, 0);
        trailScales[i] = D3DXVECTOR2(1, 1);
    }
    if (ValidSlot(slot)) {
        const std::string name = CharacterCutIn_PictureName(slot);
        if (!name.empty()) {
            resources.AddTexture(name.c_str(), EFFECT_DIVISOR_FIELD);
            Effect_LoadTexture(&picture, name.c_str());
        }
        const SlotLook& look = Slots[slot];
        pictureScale = D3DXVECTOR2(look.scale, look.scale);
        pictureOffset = look.offset;
        tint = ColorFromARGB(look.tint);
        streakColour = look.streak;
        BuildPath(look.entry, PathLength, look.hasExit ? &look.exit : nullptr);
    }
    // Only an invalid slot gets here without a path, so start and trailScale have no effect for a
    // valid one. With no spans to run, the first Update ends the effect.
    if (keyPoints.empty())
        for (uint32_t i = 0; i < CUTIN_TRAIL_MAX; ++i) {
            trailPoints[i] = start;
            trailScales[i] = trailScale;
        }
}

// The coloured streak is not deleted here, because MakeStreaks handed it to Spawn_Add.
CCharacterCutIn::~CCharacterCutIn() {
    delete streakA;
    delete streakB;
    keyDurations.clear();
    keyPoints.clear();
    keyEasings.clear();
    if (picture) picture->Release();
    resources.Clear();
}

void CCharacterCutIn::BuildPath(const D3DXVECTOR2& entry, float travel, const D3DXVECTOR2* exit) {
    const D3DXVECTOR2 d = Normalised(entry);
    const D3DXVECTOR2 x = exit ? Normalised(*exit) : d;
    const float L = travel * Sqrt2;
    // The last span only lets the after-images catch up.
    keyDurations = {0.4f, 0.9f, 0.4f, trailInterval * static_cast<float>(trailCount)};
    // The points are offsets from the screen centre, which Update adds. The picture comes in from
    // about 2121 pixels out, drifts 80 pixels through the centre in 0.9 seconds, then leaves.
    keyPoints = {D3DXVECTOR3(-L * d.x, -L * d.y, 0), D3DXVECTOR3(-40 * d.x, -40 * d.y, 0),
                 D3DXVECTOR3(40 * d.x, 40 * d.y, 0), D3DXVECTOR3(L * x.x, L * x.y, 0)};
    // The null easing marks the final span, during which Update leaves the head where it is.
    keyEasings = {&Ease_Sqrt, &Ease_Linear, &Ease_Square, nullptr};
    for (uint32_t i = 0; i < CUTIN_TRAIL_MAX; ++i) {
        trailPoints[i] = keyPoints[0];
        trailScales[i] = D3DXVECTOR2(1, 1);
    }
    const float k = ScreenWidthScale();
    // On an 800 by 600 reference screen this is about 566, more than the half diagonal of 500, so
    // the square covers the screen at any angle.
    const float radius = Sqrt2 * std::max(400 * k, 300 * k);
    // The quarter turn lines the texture's v axis up with the travel: upward movement, (0, -1),
    // gives angle 0.
    const float angle = std::atan2(d.y, d.x) + Pi / 2;
    // The streaks live 1.7 seconds, leaving out the span in which the after-images catch up.
    MakeStreaks(angle, radius, keyDurations[0] + keyDurations[1] + keyDurations[2]);
}

void CCharacterCutIn::MakeStreaks(float angle, float radius, float lifetime) {
    const float k = ScreenWidthScale();
    const D3DXVECTOR3 centre(400 * k, 300 * k, 0);
    const D3DXVECTOR2 half(radius, radius);
    CBillboard** streaks[2] = {&streakA, &streakB};
    for (int i = 0; i < 2; ++i) {
        CBillboard*& streak = *streaks[i];
        // Any earlier streak goes first, and the pointer stays null if the allocation fails, which
        // Update and Draw both accept.
        delete streak;
        streak = nullptr;
        const auto f = static_cast<float>(i);
        auto* made = new (std::nothrow) CBillboardScreen(
            BillboardDesc(centre, half, angle, i == 0 ? 0xC8FFFFFF : 0x64FFFFFF, UVRect{0, 0, 2 - f, 1}),
            lifetime, 2, 0);
        if (!made) continue;
        StreakEnvelope(made);
        // The second layer scrolls ever faster; the first stands.
        made->uvTrack.Set(UVRect{0, f, 0, f}, Ease_Square, &Track_Offset<UVRect>);
        Effect_LoadTexture(&made->texture, "cutin");
        streak = made;
    }
    auto* coloured = new (std::nothrow)
        CBillboardScreen(BillboardDesc(centre, half, angle, Spawn_WithAlpha(streakColour, 0xC8),
                                       UVRect{0.1f, 0.6f, 0.4f, 1.4f}),
                         lifetime, 2, 0);
    if (!coloured) return;
    StreakEnvelope(coloured);
    Spawn_Add("effect06", coloured);
}

bool CCharacterCutIn::Update(float dt) {
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR3 centre(view.HalfWidth(), view.HalfHeight(), 0);
    float sum = 0;
    bool running = false;
    for (size_t i = 0; i < keyDurations.size(); ++i) {
        const float duration = keyDurations[i];
        // Finds the span holding the current time. At 1.0 second that is the second, 0.6 / 0.9 of
        // the way through, so the head is about 13 pixels past the centre. A span of zero length
        // is never chosen, so the division is sound.
        if (sum + duration > elapsed) {
            if (keyEasings[i] && i + 1 < keyPoints.size()) {
                const EaseFn ease = keyEasings[i];
                trailPoints[0] = keyPoints[i] +
                                 (keyPoints[i + 1] - keyPoints[i]) * ease((elapsed - sum) / duration) +
                                 centre;
            }
            running = true;
            break;
        }
        sum += duration;
    }
    if (!running) return false;

    // This object holds the two streaks itself, so it also advances their clocks and deletes them
    // when they expire.
    for (CBillboard** streak : {&streakA, &streakB}) {
        if (!*streak) continue;
        (*streak)->elapsed += dt;
        if (!(*streak)->Update(dt)) {
            delete *streak;
            *streak = nullptr;
        }
    }

    // The cap loses nothing: after that many shifts every after-image already holds the head's
    // position.
    const int32_t shifts =
        std::min<int32_t>(EmitCountThisFrame2(trailInterval, elapsed, dt), CUTIN_TRAIL_MAX);
    // Copying runs from the tail so that no point is overwritten before it has been passed on: a,
    // b, c becomes a, a, b. The test for zero keeps the unsigned index from wrapping.
    for (int32_t s = 0; s < shifts; ++s)
        for (uint32_t i = trailCount > 0 ? trailCount - 1 : 0; i > 0; --i) {
            trailPoints[i] = trailPoints[i - 1];
            trailScales[i] = trailScales[i - 1];
        }
    return true;
}

// For slot 0 at scale 1, a trail point of (400, 300) gives a centre of (410, 520) and a half size
// of 481.28, so x runs from -71.28 to 891.28 before truncation.
RECT CCharacterCutIn::PictureRect(uint32_t i) const {
    const float k = ScreenWidthScale();
    const D3DXVECTOR2& s = trailScales[i];
    const float halfWidth = k * s.x * pictureScale.x * PictureHalf;
    const float halfHeight = k * s.y * pictureScale.y * PictureHalf;
    const float cx = trailPoints[i].x + k * s.x * pictureOffset.x;
    const float cy = trailPoints[i].y + k * s.y * pictureOffset.y;
    // The screen size comes from the settings file, which may hold anything.
    return RECT{SaturatedTrunc(cx - halfWidth), SaturatedTrunc(cy - halfHeight),
                SaturatedTrunc(cx + halfWidth), SaturatedTrunc(cy + halfHeight)};
}

// The head is untinted at full opacity. With ten images the next has alpha 0.36 and the last 0.04,
// with nine tenths of the tint. Draw never asks for a colour when trailCount is 0, which would
// divide by zero.
D3DCOLOR CCharacterCutIn::TrailColour(uint32_t i) const {
    const float g = static_cast<float>(trailCount - i) / static_cast<float>(trailCount);
    D3DXCOLOR c = tint + (D3DXCOLOR(1, 1, 1, 1) - tint) * g;
    c.a = (i == 0 ? 1.0f : 0.4f) * g * opacity;
    return ColorToARGB(c);
}

bool CCharacterCutIn::Draw() {
    // Without a picture the streaks are not drawn either, but the effect carries on.
    if (opacity == 0 || !picture) return true;
    const ScopedTextureStageState op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const ScopedRenderState blend(D3DRS_ALPHABLENDENABLE, TRUE);
    const ScopedRenderState src(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    const ScopedRenderState dst(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const ScopedRenderState z(D3DRS_ZENABLE, FALSE);
    const ScopedRenderState zWrite(D3DRS_ZWRITEENABLE, FALSE);
    DrawStreak(streakA);
    // Oldest first, so the head ends on top; with depth testing off, drawing order alone decides
    // what covers what.
    for (uint32_t i = trailCount; i-- > 0;) {
        const RECT r = PictureRect(i);
        picture->DrawRectI(&r, nullptr, TrailColour(i));
    }
    DrawStreak(streakB);
    return true;
}

// Returns null if the allocation fails.
CCharacterCutIn* CharacterCutIn_Launch(int32_t slot) {
    return new (std::nothrow) CCharacterCutIn(slot, 1.0f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(1, 1), 10);
}
