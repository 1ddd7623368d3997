// A light flash: a real point light of the device around a point whose
// reach grows over a rise time, holds, and shrinks over a fall time, after
// which it ends. Two invisible controllers make it: the light, driven from an
// eased brightness, and a timer that starts the light's fall once rise and
// hold are over. The lit field and unit models show it; billboards and
// shapes draw unlit.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectHandle.h"
#include "effect/framework/EffectLight.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3dx9/math.h"

class CPointLight : public CEffect {
  public:
    CPointLight(float riseTime, const D3DXVECTOR3& position, const D3DXCOLOR& colour, float range,
                EaseFn easing);
    // Switches its device light off.
    ~CPointLight() override;

    bool Update(float dt) override;

    void SetPosition(const D3DXVECTOR3& position);
    // Diffuse, specular and ambient alike.
    void SetColour(const D3DXCOLOR& colour);
    // From the brightness it has now.
    void StartRise(float seconds);
    void StartFall(float seconds);
    // The fall, and the end once it is dark.
    void FallAndRemove(float seconds);

    EffectLight light;
    float range; // the level at full brightness
    float t = 0; // brightness 0..1
    float riseTime = 0;
    float fallTime = 0;
    uint8_t removeWhenDark = 0;
    EaseFn easing;
};

class CLightFlashTimer : public CEffect {
  public:
    CLightFlashTimer(float switchOffTime, float fallTime);

    bool Update(float dt) override;

    EffectHandle<CPointLight> light; // the light may be gone first
    float switchOffTime;             // rise + hold
    float fallTime;
};

// The flash's timer, or null when it cannot be made (nothing is left then).
// `colour` is the light's four floats; `range` is usually ten times the
// caller's scale.
CLightFlashTimer* LightFlash(float rise, float hold, float fall, const D3DXVECTOR3& position,
                             const D3DXCOLOR& colour, float range, EaseFn easing);
CLightFlashTimer* LightFlash(float rise, float hold, float fall, const D3DXVECTOR3& position,
                             const D3DXCOLOR& colour, float range);
// The colour of an ARGB word as flashes take it: alpha full.
D3DXCOLOR LightFlash_Colour(uint32_t argb);
// A linear flash in the colour of an ARGB word, taken so.
CLightFlashTimer* LightFlash_Argb(float rise, float hold, float fall, const D3DXVECTOR3& position,
                                  uint32_t argb, float range);
