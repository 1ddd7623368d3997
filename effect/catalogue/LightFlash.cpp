/*
 * Lights a point in the scene for a short time by driving one device light from an eased
 * brightness. Each frame the light turns its clock into a brightness from 0 to 1 and hands the
 * resulting reach to the device. A separate timer, joined to the light by a handle, waits out rise
 * and hold, then asks for the fall and ends, so the light outlives its timer by the fall time.
 */
#include "effect/catalogue/LightFlash.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/framework/EffectColor.h"

namespace {

// Effects of layer 6 draw nothing.
constexpr int32_t ControllerLayer = 6;

} // namespace

// ---- CPointLight -------------------------------------------------------------

CPointLight::CPointLight(float riseTime_, const D3DXVECTOR3& position, const D3DXCOLOR& colour, float range,
                         EaseFn easing)
    : CEffect(ControllerLayer, 0.0f, true), range(range), easing(easing ? easing : Ease_Linear) {
    light.Init();
    SetPosition(position);
    SetColour(colour);
    StartRise(riseTime_);
}

CPointLight::~CPointLight() {
    light.Release();
}

void CPointLight::SetPosition(const D3DXVECTOR3& position) {
    light.light.Position = {position.x, position.y, position.z};
}

void CPointLight::SetColour(const D3DXCOLOR& colour) {
    light.SetColour({colour.r, colour.g, colour.b, colour.a});
}

void CPointLight::StartRise(float seconds) {
    riseTime = seconds;
    fallTime = 0;
    // Puts the clock where a rise of this length would have passed the present brightness, so
    // nothing jumps: t = 0.5 and 2 seconds give 1.
    elapsed = seconds * t;
}

void CPointLight::StartFall(float seconds) {
    fallTime = seconds;
    // The fall runs the other way, so the clock starts at the part already lost: t = 0.75 over 0.4
    // seconds starts at 0.1.
    elapsed = (1 - t) * seconds;
}

void CPointLight::FallAndRemove(float seconds) {
    StartFall(seconds);
    removeWhenDark = 1;
}

bool CPointLight::Update(float) {
    t = 0;
    // A fall time of 0 marks a light that is rising or holding; past the rise the clamp keeps t at
    // 1.
    if (fallTime == 0) {
        if (riseTime == 0) return true;
        t = std::min(1.0f, elapsed / riseTime);
    } else {
        // Only a light told to remove itself ends here; another stays alive and can be told to
        // rise again.
        if (elapsed > fallTime) return !removeWhenDark;
        t = 1 - std::min(1.0f, elapsed / fallTime);
    }
    const float level = easing(t) * range;
    if (light.light.Type != D3DLIGHT_DIRECTIONAL) {
        // A level of 0 has no range and an attenuation of 2 pi / 0: the
        // light stays off until there is something to show.
        if (!(level > 0) || !std::isfinite(6.2831855f / (level * level))) {
            light.Release();
            return true;
        }
        light.SetRangeFromLevel(level, 1.0f);
    }
    light.Apply();
    return true;
}

// ---- CLightFlashTimer ------------------------------------------------------------

CLightFlashTimer::CLightFlashTimer(float switchOffTime, float fallTime)
    : CEffect(ControllerLayer, 0.0f, true), switchOffTime(switchOffTime), fallTime(fallTime) {}

bool CLightFlashTimer::Update(float) {
    if (elapsed < switchOffTime) return true;
    if (CPointLight* l = light.Get()) l->FallAndRemove(fallTime);
    return false;
}

// ---- LightFlash -------------------------------------------------------------------

CLightFlashTimer* LightFlash(float rise, float hold, float fall, const D3DXVECTOR3& position,
                             const D3DXCOLOR& colour, float range, EaseFn easing) {
    // Timer first: if the light then cannot be made, only the timer has to be undone, and no light
    // is left burning with nothing to end it.
    auto* timer = new (std::nothrow) CLightFlashTimer(rise + hold, fall);
    if (!timer) return nullptr;
    auto* light = new (std::nothrow) CPointLight(rise, position, colour, range, easing);
    if (!light) {
        delete timer;
        return nullptr;
    }
    timer->light = EffectHandle<CPointLight>(light);
    return timer;
}

CLightFlashTimer* LightFlash(float rise, float hold, float fall, const D3DXVECTOR3& position,
                             const D3DXCOLOR& colour, float range) {
    return LightFlash(rise, hold, fall, position, colour, range, Ease_Linear);
}

D3DXCOLOR LightFlash_Colour(uint32_t argb) {
    return ColorFromARGB(argb | 0xFF000000u);
}

CLightFlashTimer* LightFlash_Argb(float rise, float hold, float fall, const D3DXVECTOR3& position,
                                  uint32_t argb, float range) {
    return LightFlash(rise, hold, fall, position, LightFlash_Colour(argb), range);
}
