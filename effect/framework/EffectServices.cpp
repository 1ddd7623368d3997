/*
 * Connects effects to sound, music, and the battle's light and camera through one replaceable
 * table. The field helpers look the battle up on every call, so the table needs no update when a
 * battle starts or ends. Effect_PlaySound uses the entry currently in the table, not the real
 * function.
 */
#include "effect/framework/EffectServices.h"

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "engine/media/MusicPlayer.h"
#include "engine/media/SoundEffect.h"

namespace {

float FieldLight() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? *battle->fieldEnv.LightScale() : 1.0f;
}

void SetFieldLight(float scale) {
    if (BATTLESYSTEM* battle = Battle_Get()) battle->fieldEnv.SetLightScale(scale);
}

const FieldEnv* FieldEnvironment() {
    const BATTLESYSTEM* battle = Battle_Get();
    return battle ? &battle->fieldEnv : nullptr;
}

constexpr EffectServiceTable kReal = {
    .PlaySound = Sound_PlaySE,
    .SetMusicVolume = Music_SetVolume,
    .GetFieldLight = FieldLight,
    .SetFieldLight = SetFieldLight,
    .HoldCamera = Battle_HoldCamera,
    .ReleaseCamera = Battle_ReleaseCamera,
    .ShakeCamera = Battle_ShakeCamera,
    .GetCameraShake = Battle_GetCameraShake,
    .GetFieldEnvironment = FieldEnvironment,
};

} // namespace

// Copied from a constant, so it is filled before any dynamic initializer runs.
EffectServiceTable EffectServices = kReal;

void EffectServices_Reset() {
    EffectServices = kReal;
}

HRESULT Effect_PlaySound(const char* name, int32_t percent) {
    return EffectServices.PlaySound(name, percent);
}
