// Temporary device lights of effects (the point lights of flashes and
// strikes): a light record and the device index it holds while applied. An
// index is one the field left unused; when all are in use the light stays
// dark and tries again on its next apply.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct EffectLight {
    D3DLIGHT9 light;
    int32_t index; // -1 while it holds none

    // A point light of unlimited range and constant attenuation 1.
    void Init();
    void SetColour(const D3DCOLORVALUE& colour);
    // Range and falloff from a level; false (nothing changed) for a
    // directional light.
    bool SetRangeFromLevel(float level, float factor);
    // Acquires an index, or updates the one held; whether it holds one.
    bool Apply();
    void Release();
};

// The first free device light index (never set, or switched off) below the
// device's number of active lights, given the light and switched on;
// D3DERR_INVALIDCALL when none is free.
HRESULT Effect_AcquireLight(int32_t* index, const D3DLIGHT9* light);
// Null switches the index off; else the light is set and switched on.
HRESULT Effect_SetLight(int32_t index, const D3DLIGHT9* light);
