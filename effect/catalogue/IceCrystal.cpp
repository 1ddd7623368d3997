/*
 * Plays one crystal as a script of timed cues. The constructor loads the mesh and lays a
 * horizontal plane through the centre; Update then fires rings, flashes, shakes and sounds as the
 * clock passes each cue, places, fades and animates the mesh, and returns false at the end. Draw
 * clips the mesh with that plane. Update and Draw both work out their time from elapsed and
 * ClockRate, so their scaling must stay the same.
 */
#include "effect/catalogue/IceCrystal.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DApplication.h"
#include "field/XModel.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float ClockRate = 1.2f;
constexpr float End = 3.85f;
constexpr D3DCOLOR Ice = 0xFF6464C8;

} // namespace

CIceCrystal::CIceCrystal(const D3DXVECTOR3& centre_, bool isLast_)
    : CEffect(2, 0.0f, true), centre(centre_), isLast(isLast_ ? 1 : 0) {
    mesh.Load("ice02");
    mesh.SetAlpha(1.0f);
    // Without a model both sizes stay 0 and the first Update returns false. The radius is half the
    // diagonal of the scaled footprint: a 3 by 4 mesh gives 0.5 * 1.3 * 5 = 3.25.
    if (mesh.model) {
        const D3DXVECTOR3 d = mesh.boundsMax - mesh.boundsMin;
        radius = 0.5f * scale * std::sqrt(d.x * d.x + d.z * d.z);
        height = scale * d.y;
    }
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXPlaneFromPointNormal(&groundPlane, &centre, &up);
}

// Puts two quads on opposite sides of the centre, 3 * 1.3 = 3.9 away. The angles 0, 90, 45 and 135
// degrees of a wave together fill eight points 45 degrees apart.
void CIceCrystal::RingPair(float a) {
    const D3DXVECTOR3 side = D3DXVECTOR3(std::cos(a), 0, std::sin(a)) * (3 * scale);
    for (const D3DXVECTOR3& at : {centre + side, centre - side})
        SpawnGrowingGroundQuad("circle_11", 0.4f, at, D3DXVECTOR2(7 * scale, 7 * scale), Ice, 2);
}

bool CIceCrystal::Update(float dt) {
    // Clock and step are scaled together so that the crossing tests see matching values; the cue
    // at 1.76 falls at 1.76 / 1.2 = 1.47 s of elapsed time.
    const float T = elapsed * ClockRate, dT = dt * ClockRate;
    if (!mesh.model || T >= End) return false;
    if (T < 0) return true;
    auto play = [this](std::initializer_list<const char*> names) { Spawn_PlaySounds(isLast != 0, names); };
    const float s = scale;
    // The first cue this step crossed, only that one.
    if (CrossedThisFrame(0.001f, T, dT)) {
        RingPair(0);
        SpawnGrowingBillboard("circle_11", 0.7f, centre, D3DXVECTOR2(20 * s, 20 * s), Ice, 2);
        ShakeBattleCamera(0.7, 0.5f);
        play({"ef051", "ef376"});
    } else if (CrossedThisFrame(0.08f, T, dT)) {
        RingPair(Pi / 2);
        play({"ef051"});
    } else if (CrossedThisFrame(0.19f, T, dT)) {
        RingPair(Pi / 4);
        play({"ef051"});
    } else if (CrossedThisFrame(0.29f, T, dT)) {
        RingPair(3 * Pi / 4);
        play({"ef051"});
    } else if (CrossedThisFrame(1.76f, T, dT)) {
        RingPair(0);
        LightFlash(0.1f, 1.5f, 0.1f, centre, LightFlash_Colour(Ice), 20);
        ShakeBattleCamera(0.7, 0.5f);
        play({"ef003", "ef376"});
    } else if (CrossedThisFrame(1.84f, T, dT)) {
        RingPair(Pi / 2);
        play({"ef003"});
    } else if (CrossedThisFrame(1.95f, T, dT)) {
        RingPair(Pi / 4);
        play({"ef003"});
    } else if (CrossedThisFrame(2.05f, T, dT)) {
        RingPair(3 * Pi / 4);
        play({"ef003"});
    } else if (CrossedThisFrame(2.3f, T, dT)) {
        SpawnGrowingGroundQuad("circle_11", 0.7f, centre, D3DXVECTOR2(20 * s, 20 * s), Ice, 2);
        SpawnGrowingBillboard("circle_11", 0.7f, centre, D3DXVECTOR2(20 * s, 20 * s), Ice, 2);
        SmokeRing_Launch(centre + D3DXVECTOR3(0, s, 0), 6 * s, 0xF0FFFFFF, true);
        GroundSwirls_Launch(centre, 14 * s, 0x786464C8, 2);
        LightFlash(0.3f, 1.0f, 0.3f, centre, LightFlash_Colour(Ice), 30);
        ShakeBattleCamera(0.6, 0.7f);
        play({"ef051", "ef093", "ef095", "ef806"});
    } else if (CrossedThisFrame(3.2f, T, dT)) {
        SpawnGrowingBillboard("circle_11", 0.9f, centre, D3DXVECTOR2(25 * s, 25 * s), Ice, 2);
        for (int i = 0; i < 48; ++i) {
            const float life = RandRange(0.7f, 1.1f);
            const float half = RandRange(0.6f, 1.2f);
            const float travel = RandRange(14.0f, 26.0f);
            const D3DCOLOR c = Spawn_WithAlpha(Ice, static_cast<uint32_t>(RandIntRange(160, 239)));
            SpawnTrailTwinkle("cross_00", life, centre, half, travel, c, FlickerEase, life / 3);
        }
        ShakeBattleCamera(0.9, 0.7f);
        play({"ef093", "ef095", "ef376"});
    }
    D3DXMATRIX size, move, world;
    D3DXMatrixScaling(&size, s, s, s);
    D3DXMatrixTranslation(&move, centre.x, centre.y, centre.z);
    // Scale first, then move: the other order would scale the translation too and put the crystal
    // at 1.3 times its centre.
    D3DXMatrixMultiply(&world, &size, &move);
    mesh.model->SetWorldMatrix(&world, -1);
    // Falls from 1 at 3.55 to 0 at End without a jump: at 3.7 it is 0.15 * 3.33 = 0.5.
    mesh.SetAlpha(T < 3.55f ? 1.0f : (End - T) * 3.3333333f);
    mesh.model->AdvanceTime(dT);
    return true;
}

bool CIceCrystal::Draw() {
    if (!mesh.model || !D3DApp || !D3DApp->Device || elapsed * ClockRate < 0) return true;
    IDirect3DDevice9* device = D3DApp->Device;
    float saved[4] = {0, 0, 0, 0};
    // Clip plane 0 is device state shared with other drawing, so it is put back afterwards, but
    // only if the old one could be read.
    const bool haveSaved = SUCCEEDED(device->GetClipPlane(0, saved));
    device->SetClipPlane(0, groundPlane);
    {
        // The inner block ends this object's life before the old plane is put back.
        const ScopedRenderState clip(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
        mesh.model->DrawGroup(2);
    }
    if (haveSaved) device->SetClipPlane(0, saved);
    return true;
}

namespace {

CEffect* Launch12(const EffectLaunch& l) {
    return new (std::nothrow) CIceCrystal(l.point, l.IsLast());
}

} // namespace

void IceCrystal_Register() {
    Effect_RegisterLauncher(12, Launch12);
}
