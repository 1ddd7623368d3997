/*
 * Lends free device light slots to effects. Init must come first, since it sets the index to -1;
 * Apply then claims a slot or updates the one held, and Release switches it off. Nothing releases
 * a slot by itself, so a light dropped without Release stays on in the device.
 */
#include "effect/framework/EffectLight.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/graphics/D3DApplication.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

} // namespace

void EffectLight::Init() {
    index = -1;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_POINT;
    // The largest range Direct3D 9 accepts; its square still fits a float.
    light.Range = std::sqrt(FLT_MAX);
    light.Falloff = 1.0f;
    light.Attenuation0 = 1.0f;
}

void EffectLight::SetColour(const D3DCOLORVALUE& colour) {
    light.Diffuse = light.Specular = light.Ambient = colour;
}

// Level must not be 0, as it is divided by. Level 2 with factor 0.5 gives range 19.74,
// Attenuation1 1.571 and Attenuation2 0.785.
bool EffectLight::SetRangeFromLevel(float level, float factor) {
    if (light.Type == D3DLIGHT_DIRECTIONAL) return false;
    light.Attenuation0 = 0;
    light.Range = level * 9.869605f;
    light.Attenuation1 = 6.2831855f / (level * level);
    light.Attenuation2 = light.Attenuation1 * factor;
    return true;
}

bool EffectLight::Apply() {
    const HRESULT hr = index == -1 ? Effect_AcquireLight(&index, &light) : Effect_SetLight(index, &light);
    // A failed update also gives up the index, so the next Apply searches for a slot again.
    if (FAILED(hr)) index = -1;
    return index != -1;
}

void EffectLight::Release() {
    if (index == -1) return;
    Effect_SetLight(index, nullptr);
    index = -1;
}

HRESULT Effect_AcquireLight(int32_t* index, const D3DLIGHT9* light) {
    IDirect3DDevice9* device = Device();
    if (!device || !index) return D3DERR_INVALIDCALL;
    const DWORD count = D3DApp->Caps.MaxActiveLights;
    for (DWORD i = 0; i < count; ++i) {
        BOOL on = FALSE;
        const HRESULT hr = device->GetLightEnable(i, &on);
        // The device answers D3DERR_INVALIDCALL for an index that was never set, which here means
        // free.
        if (hr == D3DERR_INVALIDCALL || (SUCCEEDED(hr) && !on)) {
            *index = static_cast<int32_t>(i);
            return Effect_SetLight(*index, light);
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Effect_SetLight(int32_t index, const D3DLIGHT9* light) {
    IDirect3DDevice9* device = Device();
    if (!device || index < 0) return D3DERR_INVALIDCALL;
    const DWORD i = static_cast<DWORD>(index);
    if (!light) return device->LightEnable(i, FALSE);
    const HRESULT hr = device->SetLight(i, light);
    if (FAILED(hr)) return hr;
    return device->LightEnable(i, TRUE);
}
