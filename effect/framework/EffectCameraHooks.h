// What the effect frame needs of the effect camera: its step and apply at the
// start of each update, its reset when the effects are cleared. The camera
// fills these when it is there; until then they do nothing.
#pragma once

struct EffectCameraHooks {
    void (*Step)(float dt);
    void (*Apply)();
    void (*Reset)();
};

extern EffectCameraHooks EffectCamera_Hooks;

// Every hook back to doing nothing.
void EffectCamera_ResetHooks();
