/*
 * Makes smoke and fire from short-lived billboards. Each controller works out how many puffs fall
 * due in a frame and places them by how far its own time has run, which draws rings that widen or
 * arms that close in. The effects chain: the fire vortex winds inward and, on reaching the centre,
 * launches the fire blast and ends. Only the smoke ring is registered under a number here; the
 * others are started through their launch functions.
 */
#include "effect/catalogue/SmokeRings.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "engine/graphics/Math3D.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The alpha byte is 0, so each use must add one, either by an OR or through Spawn_WithAlpha.
constexpr D3DCOLOR FireRGB = 0x00C85032; // (200, 80, 50)
constexpr float RingTime = 0.6f;

uint32_t RandAlpha(int32_t lo, int32_t hi) {
    return static_cast<uint32_t>(RandIntRange(lo, hi));
}

} // namespace

// ---- Smoke ring --------------------------------------------------------------

CSmokeRing::CSmokeRing(const D3DXVECTOR3& position_, float radius_, D3DCOLOR colour_, bool shortForm)
    : CEffect(6, shortForm ? 0.2f : 0.0f, true), position(position_), interval(shortForm ? 0.012f : 0.016f),
      radius(radius_), colour(colour_), alpha(static_cast<float>(colour_ >> 24)) {
    // The same picture that Update gives to each puff.
    resources.AddTexture("smoke_00", EFFECT_DIVISOR_FIELD);
}

// Sends puffs outward in random directions for 0.6 s. Speed, braking and lift come from the ring's
// age and are worked out once a frame, so puffs of one frame share them.
bool CSmokeRing::Update(float dt) {
    const int32_t n = EmitCountThisFrame(interval, elapsed, dt);
    if (n > 0) {
        // The last frame can run past 0.6. Without this limit d would exceed 1 and the square root
        // below would get a negative number.
        const float b = std::min(elapsed, RingTime);
        const float d = b / RingTime;
        const float r = startRadius + (radius - startRadius) * d;
        // Outward speed falls along a quarter circle, from radius at the start to 0.3 * radius at
        // the end. At d = 0.6 the root is 0.8, so v is 0.86 * radius.
        const float v = (std::sqrt(1 - d * d) * 0.7f + 0.3f) * radius;
        // Braking and lift both grow from 0 to a quarter of radius, the lift much later. At d =
        // 0.5 the braking is about 0.088 * radius and the lift 0.016 * radius.
        const float k = std::pow(d, 1.5f) * radius * 0.25f;
        const float u = d * d * d * d * radius * 0.25f;
        for (int32_t e = 0; e < n; ++e) {
            const D3DXVECTOR3 dir = Vec3FromAngleXZ(RandAngleTo(TwoPi));
            const float h =
                RandRange(0.2f, 0.3f) * RandRange(0.6f, 1.0f) * (1.2f * radius + r * 0.25f) * timeScale;
            const float rot = RandAngleTo(TwoPi);
            // Alpha varies by a fifth either way and must stay within a byte: 160 gives 128 to
            // 192, but 220 could reach 264 without the limit.
            const float a = std::min(255.0f, alpha * RandRange(0.8f, 1.2f));
            const D3DCOLOR c = Spawn_WithAlpha(colour, static_cast<uint32_t>(a));
            auto* puff = new (std::nothrow)
                CBillboard(Spawn_Desc(position + dir * r * 0.25f, h, h, rot, c), RandRange(0.6f, 0.9f), 1);
            if (!puff) continue;
            // The second vector is the acceleration: upward by u and back towards the centre by k,
            // so late puffs slow down and lift.
            puff->positionTrack.SetVec3Pair(dir * v, D3DXVECTOR3(0, u, 0) - dir * k, Ease_Linear,
                                            &Track_BallisticVec3);
            Spawn_SizeTo(puff, D3DXVECTOR2(2.4f * h, 2.4f * h), Ease_Linear);
            puff->rotationTrack.SetFloat(rot + RandRange(-Pi / 4, Pi / 4), Ease_Linear, &Track_LerpFloat);
            Spawn_Envelope(puff, 0.2f, 0.7f);
            // Each puff darkens to 50 to 80 percent of its own colour over its life. Alpha is left
            // out, so this changes only the shade.
            const float f = RandRange(0.5f, 0.8f);
            D3DXCOLOR dark = ColorFromARGB(c);
            dark.r *= f;
            dark.g *= f;
            dark.b *= f;
            puff->colorTrack.Set(dark, Ease_Square, &Track_LerpColor);
            Spawn_Add("smoke_00", puff);
        }
    }
    return elapsed < RingTime;
}

CSmokeRing* SmokeRing_Launch(const D3DXVECTOR3& position, float radius, D3DCOLOR colour, bool shortForm) {
    return new (std::nothrow) CSmokeRing(position, radius, colour, shortForm);
}

// ---- Fire ring ---------------------------------------------------------------

CFireRing::CFireRing(float duration_, const D3DXVECTOR3& position_, float puffSize_, float startRadius_,
                     float endRadius_, int32_t mode_, D3DCOLOR colour_)
    : CEffect(6, 0.0f, true), duration(duration_), position(position_), puffSize(puffSize_),
      startRadius(startRadius_), endRadius(endRadius_), mode(mode_), colour(colour_) {
    resources.AddTexture("explo_00", EFFECT_DIVISOR_FIELD);
}

// Makes four puffs per emission, every 0.1 s, or every 0.05 s in mode 1. The ring widens with time
// until duration is over.
bool CFireRing::Update(float dt) {
    const double interval = mode == 1 ? 0.05 : 0.1;
    const int32_t n = EmitCountThisFrame(interval, elapsed, dt);
    for (int32_t e = 0; e < n; ++e) {
        // Uses the moment each emission was due, not the frame's time, so a long frame still
        // spaces its puffs along the widening ring.
        const float te = Spawn_EmitMoment(interval, elapsed, dt, e);
        // With duration 1, radii 13 and 30 and te = 0.5 the ring is at 21.5. A duration of 0 would
        // divide by zero, so it goes straight to the end radius.
        const float ring =
            duration > 0 ? startRadius + (te / duration) * (endRadius - startRadius) : endRadius;
        for (int k = 0; k < 4; ++k) {
            // Mode 1 scatters puffs in all directions, any other mode only level with the ground.
            // The 0.8 to 1.2 is a factor on the ring: at 21.5 the puffs lie 17.2 to 25.8 out.
            const D3DXVECTOR3 o = mode == 1 ? RandInShell(0.8f, 1.2f) : RandInRingXZ(0.8f, 1.2f);
            const float rot = RandAngleTo(TwoPi);
            const D3DCOLOR c = Spawn_WithAlpha(colour, RandAlpha(100, 199));
            auto* puff = new (std::nothrow)
                CBillboard(Spawn_Desc(position + o * ring, 0, 0, rot, c), RandRange(0.6f, 0.9f), 2);
            if (!puff) continue;
            const float size = RandRange(0.7f, 1.4f) * puffSize;
            Spawn_SizeTo(puff, D3DXVECTOR2(size, size), Ease_Root4);
            puff->positionTrack.SetVec3(D3DXVECTOR3(0, RandRange(0.0f, 0.4f * puffSize), 0), Ease_Linear,
                                        &Track_OffsetVec3);
            Spawn_Envelope(puff, 0.0f, 0.6f);
            // Starts the puff with zero alpha and keeps its red, green and blue.
            puff->current.colour &= 0x00FFFFFF;
            // Read for each puff as it is made, so changing the ring's setting affects only later
            // puffs.
            puff->depthTest = puffDepthTest;
            Spawn_Add("explo_00", puff);
        }
    }
    return elapsed < duration;
}

CFireRing* FireRing_LaunchColour(float duration, const D3DXVECTOR3& position, float puffSize,
                                 float startRadius, float endRadius, int32_t mode, D3DCOLOR colour) {
    return new (std::nothrow) CFireRing(duration, position, puffSize, startRadius, endRadius, mode, colour);
}

// The usual fire colour. Its full alpha does not show, as Update draws a new alpha for each puff.
CFireRing* FireRing_Launch(float duration, const D3DXVECTOR3& position, float puffSize, float startRadius,
                           float endRadius, int32_t mode) {
    return FireRing_LaunchColour(duration, position, puffSize, startRadius, endRadius, mode,
                                 0xFF000000 | FireRGB);
}

// ---- Fire blast ----------------------------------------------------------------

CFireBlast::CFireBlast(const D3DXVECTOR3& position_, bool isLast)
    : CEffect(6, 0.0f, true), position(position_) {
    for (const char* name : {"smoke_00", "circle_02", "circle_11", "wind_00"})
        resources.AddTexture(name, EFFECT_DIVISOR_FIELD);
    // A glow facing straight up, so it lies on the ground. It lives 2 s and outlasts the blast,
    // which ends at 1.5.
    auto* glow = new (std::nothrow)
        CBillboardWorld(Spawn_Desc(position, 0, 0, 0, 0xA0FFFFFF), 2.0f, 3, 0, D3DXVECTOR3(0, 1, 0), 0);
    if (glow) {
        Spawn_SizeTo(glow, D3DXVECTOR2(10, 10), Ease_Sqrt);
        Spawn_Envelope(glow, 0.0f, 0.7f);
        Spawn_Add("circle_02", glow);
    }
    LightFlash(0.5f, 1.1f, 0.5f, position, ColorFromARGB(0xFF000000 | FireRGB), 20.0f);
    ShakeBattleCamera(2.0, 0.5f);
    if (isLast) {
        Effect_PlaySound("ef072");
        Effect_PlaySound("ef063");
        Effect_PlaySound("ef064");
    }
}

// Three streams overlap: swirls at the start, rising smoke during the first second, and from 0.5 s
// a higher smoke that darkens. Between 0.5 and 1 both smokes run.
bool CFireBlast::Update(float dt) {
    const int32_t swirlsNow = EmitCountThisFrame(0.1, elapsed, dt);
    // swirls lasts across updates and stops the stream at four; the interval alone would give
    // about fifteen in 1.5 s.
    for (int32_t i = 0; i < swirlsNow && swirls < 4; ++i, ++swirls) {
        const float x = RandRange(0.8f, 1.2f) * 10;
        SpawnGroundSwirl(RandRange(1.4f, 1.8f), position, 0.2f * x, x, 0x64000000 | FireRGB, 2);
    }
    if (elapsed < 1) {
        const int32_t n = EmitCountThisFrame(0.015, elapsed, dt);
        for (int32_t i = 0; i < n; ++i)
            SpawnRisingSmoke(position - D3DXVECTOR3(0, 1, 0), 2.0f,
                             Spawn_WithAlpha(FireRGB, RandAlpha(100, 159)), nullptr, 1);
    }
    if (elapsed > 0.5f) {
        const int32_t n = EmitCountThisFrame(0.03, elapsed, dt);
        for (int32_t i = 0; i < n; ++i) {
            // Drawn once for both colours, so the smoke goes from fire to black with the same
            // alpha at each end.
            const uint32_t a = RandAlpha(100, 159);
            SpawnRisingSmokeTinted(position + D3DXVECTOR3(0, 4, 0), 2.5f, Spawn_WithAlpha(FireRGB, a),
                                   Spawn_WithAlpha(0, a), nullptr);
        }
    }
    return elapsed < 1.5f;
}

CFireBlast* FireBlast_Launch(const D3DXVECTOR3& position, bool isLast) {
    return new (std::nothrow) CFireBlast(position, isLast);
}

// ---- Fire vortex ---------------------------------------------------------------

CFireVortex::CFireVortex(const D3DXVECTOR3& position_, bool isLast_)
    : CEffect(6, 0.0f, true), position(position_), isLast(isLast_) {
    // No sound is played here; isLast is only kept for the blast, which plays its own.
    resources.AddTexture("smoke_00", EFFECT_DIVISOR_FIELD);
    LightFlash(0.4f, 1.6f, 0.5f, position, ColorFromARGB(0xFF000000 | FireRGB), 16.0f);
    ShakeBattleCamera(1.0, 0.2f);
}

// Two opposite arms of smoke wind in to the centre within 0.4 s. The turn is worked out anew each
// update, so the arms follow a moving camera.
bool CFireVortex::Update(float dt) {
    // The arms sweep in the plane that faces the camera.
    const D3DXVECTOR3 up(0, 1, 0);
    const D3DXVECTOR3 view = EffectView().Direction();
    D3DXMATRIX turn;
    D3DXMatrixIdentity(&turn);
    // A view direction of no length has no rotation to it. The identity then stays, and the arms
    // sweep level with the ground.
    if (D3DXVec3Length(&view) > 1e-6f) {
        D3DXQUATERNION q;
        Math_QuaternionRotationBetween(&q, &up, &view);
        D3DXMatrixRotationQuaternion(&turn, &q);
    }
    const int32_t n = EmitCountThisFrame(0.03, elapsed, dt);
    const D3DXVECTOR3 down(0, -5, 0);
    for (int32_t i = 0; i < n; ++i) {
        // u runs from 0 to 1 in 0.4 s.
        const float u = Spawn_EmitMoment(0.03, elapsed, dt, i) * 2.5f;
        // The end is found at an emission, not from elapsed. Returning at once drops the frame's
        // remaining emissions, so the blast is launched just once.
        if (u >= 1) {
            FireBlast_Launch(position, isLast);
            return false;
        }
        // The radius shrinks from 5 to 0 while the angle covers half a turn. At u = 0.5 the arm is
        // 3.75 out, at 90 degrees.
        const float w = (1 - u * u) * 5;
        const D3DXVECTOR3 flat = Vec3FromAngleXZ(u * Pi) * w;
        D3DXVECTOR3 o;
        D3DXVec3TransformNormal(&o, &flat, &turn);
        const D3DXVECTOR3 centre = position + D3DXVECTOR3(0, 1, 0);
        // One puff at the offset and one opposite it make the two arms; each draws its own alpha.
        SpawnRisingSmoke(centre + o, 1.5f, Spawn_WithAlpha(FireRGB, RandAlpha(100, 159)), &down, 0);
        SpawnRisingSmoke(centre - o, 1.5f, Spawn_WithAlpha(FireRGB, RandAlpha(100, 159)), &down, 0);
    }
    return true;
}

CFireVortex* FireVortex_Launch(const D3DXVECTOR3& position, bool isLast) {
    return new (std::nothrow) CFireVortex(position, isLast);
}

// ---- Registration --------------------------------------------------------------

namespace {

// The launch scale is the ring's radius and variant its ARGB colour. It always uses the short
// form, with its denser emission of one puff per 0.012 s.
CEffect* LaunchSmokeRing180(const EffectLaunch& launch) {
    return SmokeRing_Launch(launch.point, launch.scale, static_cast<D3DCOLOR>(launch.variant), true);
}

} // namespace

void SmokeRings_Register() {
    Effect_RegisterLauncher(180, LaunchSmokeRing180);
}
