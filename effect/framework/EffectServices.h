// What effects do outside the effect system: one-off sounds, the music
// volume, the light of the battle's field and the battle camera (hold,
// release, shake, the shake amplitude now) and the field's environment. Effects go through this table
// rather than to the engine or the battle directly, so that one place sees
// all of it: tests put recorders in (tests/fixtures/EffectHarness.h).
//
// Each entry starts as the real call. Without a battle the battle's own
// entries (field light, camera) do nothing and answer light 1.0, shake 0.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class FieldEnv;

struct EffectServiceTable {
    // At a percentage of the player's sound-effect volume (Sound_PlaySE).
    HRESULT (*PlaySound)(const char* name, int32_t percent);
    // 0-10000 (Music_SetVolume).
    void (*SetMusicVolume)(int volume);
    float (*GetFieldLight)();
    void (*SetFieldLight)(float scale);
    // The battle camera waits (and the action with it) while held.
    bool (*HoldCamera)();
    bool (*ReleaseCamera)();
    bool (*ShakeCamera)(double seconds, float amplitude);
    float (*GetCameraShake)();
    // The battle's field environment (its starting camera), null without one.
    const FieldEnv* (*GetFieldEnvironment)();
};

extern EffectServiceTable EffectServices;

// Every entry back to its real call.
void EffectServices_Reset();

// A one-off effect sound, at 100 % unless said.
HRESULT Effect_PlaySound(const char* name, int32_t percent = 100);
