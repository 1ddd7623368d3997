#include "effect/catalogue/Finisher.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/CharacterCutIn.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/FieldLight.h"
#include "effect/framework/ScopedStates.h"
#include "engine/core/Options.h"
#include "engine/core/Rounding.h"
#include "engine/graphics/D3DApplication.h"
#include "field/XModel.h"

// ---- Shared conventions ---------------------------------------------------------

CFinisher::CFinisher(int32_t layer_, float restoreSeconds_)
    : CEffect(layer_, 0.0f, true), restoreSeconds(restoreSeconds_) {
    CEffectCamera::GetInstance().Hold();
}

CFinisher::~CFinisher() {
    CEffectCamera::GetInstance().Release();
    Finisher_FieldLight(1.0f, restoreSeconds);
}

void Finisher_FieldLight(float target, float seconds) {
    // A fade made while the battle's effects are cleared would be deleted
    // before its first step and leave the field dark.
    if (Effect_IsClearing()) {
        FieldLight_Set(target);
        return;
    }
    LightScaleFade_Launch(seconds, target);
}

void Finisher_DrawMesh(EffectModel& mesh, int32_t layer, const D3DXVECTOR3& at, float scale) {
    if (!mesh.model) return;
    // A mesh shared by two finishers is placed for each draw.
    D3DXMATRIX size, move, world;
    D3DXMatrixScaling(&size, scale, scale, scale);
    D3DXMatrixTranslation(&move, at.x, at.y, at.z);
    D3DXMatrixMultiply(&world, &size, &move);
    mesh.model->SetWorldMatrix(&world, -1);
    const ScopedTextureStageState modulate(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    mesh.model->DrawGroup(layer);
}

// ---- Music fade ----------------------------------------------------------------

CMusicVolumeFade::CMusicVolumeFade(float duration_, float from_, float to_)
    : CEffect(6, 0.0f, true), duration(duration_), from(from_), to(to_) {}

bool CMusicVolumeFade::Update(float) {
    // Without a duration the fade is over before it starts (0 / 0 would set
    // no volume at all).
    const float f = duration > 0 ? std::min(1.0f, elapsed / duration) : 1.0f;
    const float volume = (from + f * (to - from)) * static_cast<float>(MusicVolume);
    EffectServices.SetMusicVolume(SaturatedTrunc(volume));
    return elapsed < duration;
}

CMusicVolumeFade* MusicVolumeFade_Launch(float duration, float from, float to) {
    return new (std::nothrow) CMusicVolumeFade(duration, from, to);
}

void MusicVolumeFade_Back(float duration, float from) {
    // A fade made while the effects are cleared would never run.
    if (Effect_IsClearing())
        EffectServices.SetMusicVolume(MusicVolume);
    else
        MusicVolumeFade_Launch(duration, from, 1.0f);
}

// ---- Intro -----------------------------------------------------------------------

namespace {

constexpr int32_t IntroNumbers[6] = {50, 55, 60, 65, 70, 75};
FinisherFollowUp FollowUps[6] = {};

int32_t IntroSlot(int32_t number) {
    for (int32_t i = 0; i < 6; ++i)
        if (IntroNumbers[i] == number) return i;
    return -1;
}

} // namespace

void FinisherIntro_SetFollowUp(int32_t number, FinisherFollowUp followUp) {
    const int32_t slot = IntroSlot(number);
    if (slot >= 0) FollowUps[slot] = followUp;
}

int32_t FinisherIntro_CutInSlot(int32_t number) {
    return IntroSlot(number);
}

FinisherFollowUp FinisherIntro_GetFollowUp(int32_t number) {
    const int32_t slot = IntroSlot(number);
    return slot >= 0 ? FollowUps[slot] : nullptr;
}

CFinisherIntro::CFinisherIntro(int32_t cutIn_, const D3DXVECTOR3& centre_, FinisherFollowUp followUp_,
                               float delay_)
    : CEffect(6, 0.0f, true), cutIn(cutIn_), delay(delay_), centre(centre_), followUp(followUp_) {
    // What the finisher proper needs is loaded now, while the cut-in plays.
    switch (cutIn) {
    case 1:
        mesh.Load("eftest_tornad");
        break;
    case 2:
        mesh.Load("ice04");
        break;
    case 3:
        resources.AddMesh("UFO01", "UFO01");
        break;
    case 4:
        resources.AddMesh("space_stone01", "space_stone01");
        resources.AddMesh("space_stone02", "space_stone02");
        resources.AddTexture("explo_16", EFFECT_DIVISOR_FIELD);
        break;
    }

    CEffectCamera& camera = CEffectCamera::GetInstance();
    camera.Hold();
    CameraKey key = camera.StartAtDeviceCamera();
    const float yawBefore = key.yaw;
    key.SetLookAt(centre);
    key.TurnToFieldStartYaw();
    key.SetFieldStartPitch();
    key.SetFieldStartDistance();
    key.ClearRoll();
    // The camera always swings a little, even onto a yaw it already has.
    if (std::fabs(key.yaw - yawBefore) < FINISHER_INTRO_MIN_TURN) key.TurnYaw(FINISHER_INTRO_MIN_TURN);
    key.Sync();
    camera.AddKey(key, delay);
    camera.Play();

    Finisher_FieldLight(0.3f, 0.7f);
    if (cutIn >= 0 && cutIn < 6) {
        CharacterCutIn_Launch(cutIn);
        Effect_PlaySound("ef104");
    }
}

CFinisherIntro::~CFinisherIntro() {
    CEffectCamera::GetInstance().Release();
    // Cleared before its time, or with nothing to hand over to: no finisher
    // will bring the light back.
    if (!handedOver) Finisher_FieldLight(1.0f, 1.0f);
}

bool CFinisherIntro::Update(float dt) {
    if (CrossedThisFrame(0.3f, elapsed, dt)) Effect_PlaySound("ef720");
    if (elapsed < delay) return true;
    // The finisher holds the camera before this intro lets it go.
    if (followUp && followUp(centre)) handedOver = true;
    return false;
}

CFinisherIntro* FinisherIntro_Launch(int32_t number, const D3DXVECTOR3& centre) {
    const int32_t slot = IntroSlot(number);
    if (slot < 0) return nullptr;
    return new (std::nothrow) CFinisherIntro(slot, centre, FollowUps[slot], 1.0f);
}

namespace {

CEffect* LaunchIntro(const EffectLaunch& l) {
    return FinisherIntro_Launch(l.number, l.point);
}

} // namespace

void Finisher_Register() {
    for (int32_t number : IntroNumbers)
        Effect_RegisterLauncher(number, LaunchIntro);
}
