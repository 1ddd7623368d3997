/*
 * Drops or raises meshes at a point on the ground and surrounds the impact with rings, sparks,
 * tubes, light and camera shake. A launcher builds the strike and then loads its mesh; Update
 * works out position, turn, scale and alpha from the elapsed time, and flags make each impact
 * stage run once. Draw copies that state into the mesh just before rendering. The break-up
 * animation has a clock of its own, held at 0 until the moment the object breaks, except for the
 * squash drop, which animates from the start. The rising stone is a separate, simpler effect that
 * is cut by a clip plane.
 */
#include "effect/catalogue/MeshStrikes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ScopedStates.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The alpha byte of these three is 0 so that each use can OR in its own, as in 0xC8000000 | Blue;
// a constant with alpha of its own would spoil those values.
constexpr D3DCOLOR Blue = 0x6464C8;   // (100, 100, 200)
constexpr D3DCOLOR Orange = 0xC86432; // (200, 100, 50)
constexpr D3DCOLOR Ember = 0xC85032;  // (200, 80, 50)

// 0..1 of the fall; a fall of no time is over at once.
float FallFraction(float e, float fallTime) {
    return fallTime > 0 ? std::min(1.0f, e / fallTime) : 1.0f;
}

// The k range multiplies the sideways speed and the up range is added to the upward speed, both
// before the whole velocity is scaled by the strike's width. The initialisers below are
// positional, so the order of the fields matters.
struct SparkSpec {
    int count;
    D3DCOLOR rgb;
    float lifeLo, lifeHi;
    float out; // started this much further out in a random horizontal direction
    float kLo, kHi;
    float upLo, upHi;
};

// "ball_02" sparks thrown up and out from the point.
void Sparks(const D3DXVECTOR3& centre, float sx, const SparkSpec& s) {
    for (int i = 0; i < s.count; ++i) {
        D3DXVECTOR3 at = centre + RandInDiscXZ(sx);
        if (s.out > 0) at += RandDirectionXZ() * s.out;
        const float half = RandRange(0.15f, 0.5f) * sx;
        // The upper bound is left out, so alpha lies between 140 and 253.
        const D3DCOLOR c = Spawn_WithAlpha(s.rgb, static_cast<uint32_t>(RandIntRange(140, 254)));
        const float life = RandRange(s.lifeLo, s.lifeHi);
        D3DXVECTOR3 v = RandInShell(0.4f, 1.8f);
        const float k = RandRange(s.kLo, s.kHi);
        v.x *= k;
        v.z *= k;
        // Added before the scaling by sx: an up range of 7 to 14 on a strike 2 wide adds 14 to 28
        // to the upward speed.
        v.y += RandRange(s.upLo, s.upHi);
        v *= sx;
        auto* spark = new (std::nothrow) CBillboard(Spawn_Desc(at, half, half, 0, c), life, 2);
        if (!spark) continue;
        // The downward pull of 30 is not scaled with sx, so the sparks of a wider strike, which
        // start faster, climb higher and stay up longer.
        spark->positionTrack.SetVec3Pair(v, D3DXVECTOR3(0, -30, 0), Ease_Linear, &Track_BallisticVec3);
        Spawn_Envelope(spark, 0.0f, 0.7f);
        Spawn_Add("ball_02", spark);
    }
}

// Three "effect09" tubes that widen and settle where the object struck.
void StrikeTubes(const D3DXVECTOR3& at, float sx, D3DCOLOR rgb) {
    for (int i = 0; i < 3; ++i) {
        const float yaw = RandAngleTo(TwoPi);
        // Each tube is lower than the one before: for sx = 2 the heights are 18, 14.4 and 10.8.
        const float h = static_cast<float>(5 - i) * 0.2f * 9 * sx;
        auto* tube = new (std::nothrow) CShapeEffect(
            ShapeDesc(at, D3DXVECTOR3(0, h, 0), yaw, Spawn_WithAlpha(rgb, 100), UVRect{0, 0, 4, 1}), 1.5f, 2);
        if (!tube) continue;
        tube->mesh.BuildTube(12, 1, 1.3f + static_cast<float>(i) / 15, 1.0f);
        // The tube starts with its full height and no width, and ends 3 * sx wide in scale at half
        // the height. The fourth root easing does most of this at the very start.
        tube->scaleTrack.SetVec3(D3DXVECTOR3(3 * sx, h / 2, 3 * sx), Ease_Root4, &Track_LerpVec3);
        // A slow turn of a twentieth of Pi, 9 degrees, over the whole life.
        tube->rotationTrack.SetFloat(yaw + 0.15707964f, Ease_Linear, &Track_LerpFloat);
        tube->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Square, &Track_EnvelopeFloat);
        tube->SetAlphaA(0);
        Spawn_ShapeTexture(tube, "effect09");
    }
}

// A sphere of "effect06" that falls with the object, its rows fading from
// clear at the top to `alpha` at the bottom.
void FallingGlow(const D3DXVECTOR3& point, float height, float lifetime, const D3DXVECTOR3& size,
                 D3DCOLOR rgb, int32_t alpha) {
    // An object with no fall time is on the ground at once and gets no glow.
    if (!(lifetime > 0)) return;
    auto* glow = new (std::nothrow) CShapeEffect(
        ShapeDesc(point + D3DXVECTOR3(0, height, 0), size * 2, 0, rgb & 0x00FFFFFF, UVRect{0, 0, 3, 2}),
        lifetime, 2);
    if (!glow) return;
    glow->mesh.BuildSphereBand(8, 8, 0, Pi);
    glow->mesh.SetColour(rgb & 0x00FFFFFF);
    glow->mesh.SetAlphaGradient(0, alpha, Ease_Square);
    // base + t^2 (point - base): the height falls as 1 - t^2.
    glow->positionTrack.SetVec3(point, Ease_Square, &Track_LerpVec3);
    glow->uvTrack.Set(UVRect{0, 2.5f, 0, 2.5f}, Ease_Linear, &Track_Offset<UVRect>);
    Spawn_ShapeTexture(glow, "effect06");
}

// Clears the caller's pointer as well, so the destructor finds nothing left to release after
// Finished has already let the mesh go.
void ReleaseMesh(D3DObject*& mesh) {
    if (mesh) mesh->Release();
    mesh = nullptr;
}

} // namespace

// ---- Common ----------------------------------------------------------------------

CMeshStrike::CMeshStrike(int32_t layer_, const D3DXVECTOR3& ground_, float fallTime_, float height_,
                         const D3DXVECTOR3& size_, bool isLast_)
    : CEffect(layer_, 0.0f, true), fallTime(fallTime_), ground(ground_), height(height_), size(size_),
      isLast(isLast_ ? 1 : 0), meshScale(size_) {}

CMeshStrike::~CMeshStrike() {
    ReleaseMesh(mesh);
    // Gives back the hold taken in PlayCameraPath. The constructors set cameraPath together with
    // that call, and the two must stay paired.
    if (cameraPath) CEffectCamera::GetInstance().Release();
}

// Opaque until `from`, then clear within half a second: 0.25 seconds after it the alpha is 127.
// The strikes end 0.5 seconds after their fade begins, so a changed end time needs a changed start
// of the fade.
int32_t CMeshStrike::FadeAlpha(float e, float from) {
    if (e < from) return 255;
    const float a = 255 * (1 - 2 * (e - from));
    return a > 0 ? static_cast<int32_t>(std::min(a, 255.0f)) : 0;
}

void CMeshStrike::MoveFlash(const D3DXVECTOR3& p) {
    // Both handles are asked each time, since the timer ends when the fall of the light begins and
    // the light can go before it.
    if (CLightFlashTimer* timer = flash.Get())
        if (CPointLight* light = timer->light.Get()) light->SetPosition(p);
}

// Lets the mesh go as soon as the time is up; the caller must then return false from its Update
// without touching the mesh again.
bool CMeshStrike::Finished(float e, float end) {
    if (e < end) return false;
    ReleaseMesh(mesh);
    return true;
}

// Uses the fall time, ground, height and size set by the base constructor. The flash is kept by
// handle so that Fall can move it, while the glow gets the fall time as its life and comes down by
// the same square law without further help.
void CMeshStrike::StartFalling(D3DCOLOR rgb, float hold, int32_t glowAlpha) {
    startYaw = RandAngleTo(TwoPi);
    // Up to half a turn either way over the whole fall.
    spin = RandRange(-Pi, Pi);
    flash = EffectHandle<CLightFlashTimer>(
        LightFlash(0.1f, hold, 0.4f, ground, LightFlash_Colour(0xFF000000 | rgb), 6 * size.x));
    FallingGlow(ground + D3DXVECTOR3(0, 1.6f * size.y, 0), height, fallTime, size, rgb, glowAlpha);
}

D3DXVECTOR3 CMeshStrike::Fall(float e) {
    const float t = FallFraction(e, fallTime);
    // The height left is 1 - t * t of the drop: from 40, half the time still leaves 30.
    // FallFraction stops at 1, so after landing the object rests on the ground point.
    const D3DXVECTOR3 p = ground + D3DXVECTOR3(0, (1 - t * t) * height, 0);
    meshScale = size;
    meshYaw = startYaw + t * spin;
    // The light travels 2 above the object until it lands. From then on the strike's own impact
    // code decides what becomes of it.
    if (!landed && e < fallTime) MoveFlash(p + D3DXVECTOR3(0, 2, 0));
    return p;
}

// Turns the view up to the falling object, down a little, and back. With a fall of 1 second the
// three times are 0.5, 0.35 and 0.17, 1.02 together, so the view is back at about the moment of
// the impact.
void CMeshStrike::PlayCameraPath() {
    CEffectCamera& camera = CEffectCamera::GetInstance();
    camera.Hold();
    CameraKey key = camera.StartAtDeviceCamera();
    // The eye stays where it is: its angles follow from it and the new
    // look-at, whatever turn was asked of them first.
    key.SetLookAt(ground + D3DXVECTOR3(0, 0.5f * height, 0));
    key.SetEye(key.eye);
    key.Sync();
    camera.AddKey(key, fallTime * 0.5f);
    key.SetLookAt(ground + D3DXVECTOR3(0, 0.4f * height, 0));
    key.Sync();
    camera.AddKey(key, 0.35f);
    // The last key is taken from the device camera again, so the path ends on the view it started
    // from.
    key.FromDeviceCamera();
    camera.AddKey(key, 0.17f);
    camera.Play();
}

void CMeshStrike::Render() {
    mesh->Render(0);
}

bool CMeshStrike::Draw() {
    if (!mesh) return true;
    // Everything is set anew for each draw, because another strike may have left its own values in
    // a shared mesh.
    mesh->SetPosition(meshPosition);
    mesh->SetScale(meshScale.x, meshScale.y, meshScale.z);
    mesh->SetRotationY(meshYaw);
    if (mesh->HasAnimation()) {
        if (!animationSet) mesh->SetAnimation(0u, 0);
        animationSet = 1;
        // A mesh shared by several strikes is put to this one's clock.
        double step = postClock - mesh->AnimationTime;
        if (step < 0) {
            mesh->ResetTime();
            step = postClock;
        }
        mesh->Advance(step);
    } else {
        mesh->Advance(0);
    }
    mesh->SetAlpha(meshAlpha);
    Render();
    return true;
}

// ---- Ice rock (11) ------------------------------------------------------------------

CFallingIceRock::CFallingIceRock(const D3DXVECTOR3& position, float dropHeight, const D3DXVECTOR3& size_,
                                 bool isLast_)
    : CMeshStrike(2, position - D3DXVECTOR3(0, 1, 0), dropHeight * 0.025f, dropHeight, size_, isLast_) {
    // A drop of 30 falls for 0.75 seconds, so the hold is 2.35. The flash does not last that long:
    // the landing replaces it.
    StartFalling(Blue, fallTime + 1.6f, 200);
}

bool CFallingIceRock::Update(float dt) {
    if (!mesh) return false;
    // The clock starts only with the second burst, so the rock lies whole for 0.8 seconds after
    // landing and then breaks.
    if (secondBurst) postClock += dt;
    const float e = elapsed;
    if (Finished(e, fallTime + 2.3f)) return false;
    const D3DXVECTOR3& S = size;
    meshPosition = Fall(e) - D3DXVECTOR3(0, S.y / 2, 0);
    // The base was given a ground 1 below the position asked for; this brings the flat rings and
    // sparks back up to it.
    const D3DXVECTOR3 lifted = ground + D3DXVECTOR3(0, 1, 0);
    if (!landed && e >= fallTime) {
        landed = 1;
        SpawnGrowingGroundQuad("circle_11", 0.7f, lifted, D3DXVECTOR2(8 * S.x, 8 * S.x), 0xC8000000 | Blue,
                               2);
        SmokeRing_Launch(ground + D3DXVECTOR3(0, S.y / 3, 0), 3 * S.x, 0xF0FFFFFF, true);
        // The light that followed the rock is removed at once, to be replaced by the wider one
        // below. The light goes first, because the timer's handle is the way to it; deleting a
        // null light does nothing.
        if (CLightFlashTimer* timer = flash.Get()) {
            delete timer->light.Get();
            delete timer;
        }
        flash.Reset();
        LightFlash(0.1f, 1.6f, 0.6f, ground + D3DXVECTOR3(0, 2, 0), LightFlash_Colour(0xFF000000 | Blue),
                   10 * S.x);
        ShakeBattleCamera(0.6, 0.2f * S.x);
        Spawn_PlaySounds(isLast, {"ef376"});
    }
    // For a fall of 0.75 seconds the rock breaks at 1.55, starts to fade at 2.55 and ends at 3.05.
    if (!secondBurst && e >= fallTime + 0.8f) {
        secondBurst = 1;
        SpawnGrowingBillboard("circle_11", 0.7f, lifted, D3DXVECTOR2(8 * S.x, 8 * S.x), 0xC8000000 | Blue, 2);
        Sparks(lifted, S.x, {12, Blue, 0.7f, 1.0f, 0, 2, 4, 7, 14});
        ShakeBattleCamera(1.0, 0.3f * S.x);
        Spawn_PlaySounds(isLast, {"ef093", "ef095", "ef376"});
    }
    meshAlpha = FadeAlpha(e, fallTime + 1.8f);
    return true;
}

// ---- Rock spike (5) ---------------------------------------------------------------

CRisingRockSpike::CRisingRockSpike(const D3DXVECTOR3& position, const D3DXVECTOR3& size_, bool isLast_)
    : CMeshStrike(0, position - D3DXVECTOR3(0, 1, 0), 0.15f, 2 * size_.y, size_, isLast_) {
    const D3DXVECTOR3 lifted = ground + D3DXVECTOR3(0, 1, 0);
    SpawnGrowingGroundQuad("circle_18", 1.5f, lifted, D3DXVECTOR2(5 * size.x, 5 * size.x),
                           0xF0000000 | Orange, 2);
    StrikeTubes(lifted, size.x, Orange);
    LightFlash(0.1f, 1.75f, 0.4f, ground, LightFlash_Colour(0xFF000000 | Orange), 10 * size.x);
    Spawn_PlaySounds(isLast_, {"ef073", "ef060"});
}

bool CRisingRockSpike::Update(float dt) {
    if (!mesh) return false;
    if (secondBurst) postClock += dt;
    const float e = elapsed;
    if (Finished(e, 2.45f)) return false;
    const D3DXVECTOR3& S = size;
    const float t = FallFraction(e, fallTime);
    // The spike comes up from twice its height below the ground: at size 4 it starts at -8, is at
    // -6 after half of the 0.15 seconds and reaches 0 at the end. Fall is not used, as the path
    // runs upwards and there is no spin and no light to carry along.
    const D3DXVECTOR3 p = ground + D3DXVECTOR3(0, (1 - t * t) * (-2 * S.y), 0);
    meshScale = S * 1.2f;
    meshPosition = p - D3DXVECTOR3(0, meshScale.y / 2, 0);
    meshYaw = 0;
    const D3DXVECTOR3 lifted = ground + D3DXVECTOR3(0, 1, 0);
    // The same 0.15 that the constructor gives as the fall time; change both together, or the
    // sparks will not match the end of the rise.
    if (!landed && e >= 0.15f) {
        landed = 1;
        // The fifth value starts the sparks 3.2 further out for a width of 2, around the spike and
        // not inside it.
        Sparks(lifted, S.x, {24, Orange, 0.8f, 1.2f, 1.6f * S.x, 1, 2, 6, 12});
        ShakeBattleCamera(0.6, 0.2f * S.x);
    }
    // From here postClock runs and the spike breaks up; it fades from 1.95 and is gone at 2.45.
    if (!secondBurst && e >= 0.95f) {
        secondBurst = 1;
        SpawnGrowingGroundQuad("circle_11", 0.7f, lifted, D3DXVECTOR2(8 * S.x, 8 * S.x), 0xC8000000 | Orange,
                               2);
        Sparks(lifted, S.x, {12, Orange, 0.8f, 1.2f, 1.6f * S.x, 1, 2, 8, 16});
        ShakeBattleCamera(1.0, 0.3f * S.x);
        Spawn_PlaySounds(isLast, {"ef060", "ef061"});
    }
    meshAlpha = FadeAlpha(e, 1.95f);
    return true;
}

void CRisingRockSpike::Render() {
    // An opaque spike is drawn with the states as they are; only the fade needs the blending
    // below.
    if (meshAlpha >= 255) {
        mesh->Render(0);
        return;
    }
    const ScopedRenderState blend(D3DRS_ALPHABLENDENABLE, TRUE);
    const ScopedRenderState src(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    const ScopedRenderState dst(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With the alpha test left on, pixels could be thrown away as the alpha sinks, and the spike
    // would vanish in one step or in patches.
    const ScopedRenderState test(D3DRS_ALPHATESTENABLE, FALSE);
    // A half-clear spike must not fill the depth buffer, or things drawn behind it later would be
    // missing where they should show through.
    const ScopedRenderState zWrite(D3DRS_ZWRITEENABLE, FALSE);
    mesh->Render(0);
}

// ---- Meteor (6) -------------------------------------------------------------------

CFallingMeteor::CFallingMeteor(const D3DXVECTOR3& position, float dropHeight, const D3DXVECTOR3& size_,
                               bool cameraPath_, bool isLast_)
    : CMeshStrike(0, position - D3DXVECTOR3(0, 1, 0), dropHeight * 0.025f, dropHeight, size_, isLast_) {
    // A drop of 40 takes 1 second, which makes the hold 1.8: the light begins its fall 1.9 seconds
    // after the launch, 0.9 after the impact.
    StartFalling(Orange, fallTime + 0.8f, 255);
    if (cameraPath_) {
        cameraPath = 1;
        PlayCameraPath();
    }
}

bool CFallingMeteor::Update(float dt) {
    if (!mesh) return false;
    // The meteor breaks on landing, with no pause as the ice rock has, so its clock runs from
    // `landed`.
    if (landed) postClock += dt;
    const float e = elapsed;
    if (Finished(e, fallTime + 1.5f)) return false;
    const D3DXVECTOR3& S = size;
    meshPosition = Fall(e);
    if (!landed && e >= fallTime) {
        // There is only one stage here, so both flags are set together.
        landed = secondBurst = 1;
        flash.Reset(); // left to run out where it is
        const D3DXVECTOR3 lifted = ground + D3DXVECTOR3(0, 1, 0);
        SpawnGrowingGroundQuad("circle_11", 0.7f, lifted, D3DXVECTOR2(8 * S.x, 8 * S.x), 0xC8000000 | Orange,
                               2);
        SpawnGrowingGroundQuad("circle_18", 1.5f, lifted, D3DXVECTOR2(5 * S.x, 5 * S.x), 0xF0000000 | Orange,
                               2);
        StrikeTubes(lifted, S.x, Ember);
        Sparks(lifted, S.x, {12, Orange, 0.8f, 1.2f, 1.6f * S.x, 1, 2, 7, 14});
        LightFlash(0.1f, 0.8f, 0.6f, ground + D3DXVECTOR3(0, 2, 0), LightFlash_Colour(0xFF000000 | Orange),
                   10 * S.x);
        ShakeBattleCamera(1.7, 0.3f * S.x);
        Spawn_PlaySounds(isLast, {"ef073", "ef060", "ef061", "ef803"});
    }
    meshAlpha = FadeAlpha(e, fallTime + 1.0f);
    return true;
}

// ---- Squash drop (152) ---------------------------------------------------------------

CSquashDrop::CSquashDrop(const D3DXVECTOR3& ground_, float fallTime_, float dropHeight,
                         const D3DXVECTOR3& size_, float startYaw_, float spin_, bool cameraPath_,
                         bool isLast_)
    : CMeshStrike(0, ground_, fallTime_, dropHeight, size_, isLast_) {
    startYaw = startYaw_;
    spin = spin_;
    if (cameraPath_) {
        cameraPath = 1;
        PlayCameraPath();
    }
}

D3DXVECTOR3 CSquashDrop::SquashFactor(float c) {
    // c is the time since landing. The body is pressed flat first: at 0.1 the factors are 1.5,
    // 0.75, 1.5 and at 0.2 they are 2, 0.5, 2.
    if (c < 0.2f) return D3DXVECTOR3(1 + 5 * c, 1 - 2.5f * c, 1 + 5 * c);
    if (c < 0.5f) {
        // l goes from 0 to 1.5 while the body springs up past its own shape: 1, 1.5, 1 at 0.4 and
        // 0.5, 2, 0.5 at 0.5.
        const float l = (c - 0.2f) * 5;
        return D3DXVECTOR3(2 - l, 0.5f + l, 2 - l);
    }
    // Starts from the stretched 0.5, 2, 0.5 and is back at 1, 1, 1 at 0.7, where the clamp keeps
    // it. Each part begins with the values the one before ends on, so a change to one needs a
    // change to its neighbour.
    const float m = std::min(1.0f, (c - 0.5f) * 5);
    return D3DXVECTOR3((1 + m) / 2, 2 - m, (1 + m) / 2);
}

bool CSquashDrop::Update(float dt) {
    if (!mesh) return false;
    // This mesh plays its animation from the launch on, through the fall as well as after it.
    animationClock += dt;
    postClock = animationClock;
    // Counted before the landing test below, so the landing frame itself still uses 0, which
    // leaves the shape unchanged.
    if (landed) squashClock += dt;
    const float e = elapsed;
    if (Finished(e, fallTime + 1.5f)) return false;
    const D3DXVECTOR3& S = size;
    const float t = FallFraction(e, fallTime);
    meshPosition = ground + D3DXVECTOR3(0, (1 - t * t) * height, 0);
    // Follows the view each frame, a further 45 degrees round, so the body shows the same side
    // wherever the camera goes.
    meshYaw = EffectView().Yaw() + Pi / 4;
    meshScale = S * 0.66f;
    if (!landed && e >= fallTime) {
        landed = 1;
        SmokeRing_Launch(ground + D3DXVECTOR3(0, S.y, 0), 4 * S.x, 0xA0C8C8C8, true);
        SpawnGrowingGroundQuad("circle_11", 0.7f, ground + D3DXVECTOR3(0, 1, 0),
                               D3DXVECTOR2(8 * S.x, 8 * S.x), 0xC8000000 | Blue, 2);
        LightFlash(0.1f, 0.5f, 0.3f, ground, ColorFromARGB(0x64FFFFFF), 6 * S.x);
        ShakeBattleCamera(1.5, 1.5f);
        Spawn_PlaySounds(isLast, {"ef073", "ef060", "ef061", "ef803", "ef084"});
    }
    if (landed) {
        const D3DXVECTOR3 f = SquashFactor(squashClock);
        meshScale = D3DXVECTOR3(meshScale.x * f.x, meshScale.y * f.y, meshScale.z * f.z);
    }
    meshAlpha = FadeAlpha(e, fallTime + 1.0f);
    return true;
}

void CSquashDrop::Render() {
    if (meshAlpha >= 255) {
        mesh->Render(0);
        return;
    }
    // Leaves out the faces turned away while the body is half clear; otherwise its far side would
    // show through the near one.
    const ScopedRenderState cull(D3DRS_CULLMODE, D3DCULL_CCW);
    mesh->Render(0);
}

// ---- Rising stone --------------------------------------------------------------------

CRisingStone::CRisingStone(const char* meshName, float duration_, const D3DXVECTOR3& scale_,
                           const D3DXVECTOR3& start_, float riseHeight_, float spin_, const float plane_[4])
    : CEffect(0, 0.0f, true), duration(duration_), start(start_), current(start_), scale(scale_),
      riseHeight(riseHeight_), startYaw(RandAngleTo(TwoPi)), yaw(startYaw), spin(spin_) {
    // Copied, so the caller's array need not outlive the call.
    std::copy(plane_, plane_ + 4, plane);
    if (meshName) Effect_LoadMesh(&mesh, meshName, meshName);
}

CRisingStone::~CRisingStone() {
    ReleaseMesh(mesh);
}

bool CRisingStone::Update(float) {
    if (!mesh) return false;
    // A duration of 0 or less counts as already over, and the stone ends in its first Update
    // without a division by zero.
    const float t = duration > 0 ? elapsed / duration : 1.0f;
    if (!(t < 1)) return false;
    // The rise gathers speed while the turn below is even: halfway through, the stone has a
    // quarter of its height and half of its spin.
    current = start + D3DXVECTOR3(0, Ease_Square(t) * riseHeight, 0);
    yaw = startYaw + t * spin;
    return true;
}

bool CRisingStone::Draw() {
    if (!mesh || !D3DApp || !D3DApp->Device) return true;
    IDirect3DDevice9* device = D3DApp->Device;
    mesh->SetPosition(current);
    mesh->SetRotationY(yaw);
    mesh->SetScale(scale.x, scale.y, scale.z);
    mesh->Advance(0);
    float saved[4] = {0, 0, 0, 0};
    // Clip plane 0 belongs to the whole device, so its old value is put back after the draw. If
    // the device will not report it, there is nothing to restore.
    const bool haveSaved = SUCCEEDED(device->GetClipPlane(0, saved));
    // Direct3D keeps the side where the plane's equation is not negative, so the part of the stone
    // beyond the plane stays hidden until it has risen through it.
    device->SetClipPlane(0, plane);
    {
        // The inner block ends the enabling of the plane before the old plane is written back.
        const ScopedRenderState clip(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
        mesh->Render(0);
    }
    if (haveSaved) device->SetClipPlane(0, saved);
    return true;
}

// ---- Launchers ---------------------------------------------------------------------------

namespace {

template <class T> CEffect* WithMesh(T* strike, const char* name) {
    // The mesh is loaded after construction, so the constructors must not use it. If the load
    // leaves none, the first Update ends the strike.
    if (strike) Effect_LoadMesh(&strike->mesh, name, name);
    return strike;
}

CEffect* MakeSquashDrop(const ModelBurstDesc& d, D3DObject*** mesh) {
    auto* drop = new (std::nothrow)
        CSquashDrop(d.ground, d.fallTime, d.dropHeight, d.size, d.startYaw, d.spin, d.cameraPath, d.isLast);
    // Hands out the address of the drop's own mesh pointer for the caller to fill. It holds only
    // as long as the drop lives, and the drop releases what is put there. When no drop could be
    // made, the caller's variable is left as it was.
    if (drop && mesh) *mesh = &drop->mesh;
    return drop;
}

CEffect* Launch5(const EffectLaunch& l) {
    // IsLast decides which strike of a launch plays the impact sounds, so several targets do not
    // sound them all at once.
    return RisingRockSpike_Launch(l.point, l.IsLast());
}
CEffect* Launch6(const EffectLaunch& l) {
    return FallingMeteor_Launch(l.point, l.IsLast());
}
CEffect* Launch11(const EffectLaunch& l) {
    return FallingIceRock_Launch(l.point, l.IsLast());
}

} // namespace

CEffect* RisingRockSpike_Launch(const D3DXVECTOR3& position, bool isLast) {
    return WithMesh(new (std::nothrow) CRisingRockSpike(position, D3DXVECTOR3(2, 4, 2), isLast),
                    "crush_break");
}

CEffect* FallingMeteor_Launch(const D3DXVECTOR3& position, bool isLast) {
    return WithMesh(new (std::nothrow)
                        CFallingMeteor(position, 40, D3DXVECTOR3(3.3f, 6.6f, 3.3f), false, isLast),
                    "meteo_break");
}

CEffect* FallingIceRock_Launch(const D3DXVECTOR3& position, bool isLast) {
    return WithMesh(new (std::nothrow) CFallingIceRock(position, 30, D3DXVECTOR3(2, 4, 2), isLast),
                    "ice_rock01_baek");
}

void MeshStrikes_Register() {
    Effect_RegisterLauncher(5, Launch5);
    Effect_RegisterLauncher(6, Launch6);
    Effect_RegisterLauncher(11, Launch11);
    // These must stay the same names that the launch functions above give to WithMesh.
    for (const char* name : {"crush_break", "meteo_break", "ice_rock01_baek"})
        Effect_RegisterBattleMesh(name);
    // The squash drop has no launcher by number here: it needs the fuller description that a model
    // burst supplies, so it is handed over as a maker.
    Effect_SetModelBurstMaker(MakeSquashDrop);
}
