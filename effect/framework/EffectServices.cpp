#include "effect/framework/EffectServices.h"

#include "engine/media/MusicPlayer.h"
#include "engine/media/SoundEffect.h"

namespace {

float NoFieldLight() {
    return 1.0f;
}
void NoFieldLightChange(float) {}
bool NoCameraHold() {
    return false;
}
bool NoCameraShake(double, float) {
    return false;
}
float NoShake() {
    return 0.0f;
}

constexpr EffectServiceTable kReal = {
    .PlaySound = Sound_PlaySE,
    .SetMusicVolume = Music_SetVolume,
    .GetFieldLight = NoFieldLight,
    .SetFieldLight = NoFieldLightChange,
    .HoldCamera = NoCameraHold,
    .ReleaseCamera = NoCameraHold,
    .ShakeCamera = NoCameraShake,
    .GetCameraShake = NoShake,
};

} // namespace

EffectServiceTable EffectServices = kReal;

void EffectServices_Reset() {
    EffectServices = kReal;
}

HRESULT Effect_PlaySound(const char* name, int32_t percent) {
    return EffectServices.PlaySound(name, percent);
}
