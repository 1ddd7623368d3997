// The quiet 800 x 600 null-device scene with a fixed camera that the effect
// fuzzers launch into.
#pragma once

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/fixtures/NullDevice.h"

inline bool FuzzEffect_PrepareScene() {
    LogEnabled = 0;
    ScreenWidth = 800;
    ScreenHeight = 600;
    if (!Fixture_CreateNullDevice(800, 600)) return false;
    const D3DXVECTOR3 eye(0, 50, -100), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    return true;
}
