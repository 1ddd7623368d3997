// A visible SDL window with the game's Direct3D application on the real
// OpenGL device, for tests that read back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include "engine/graphics/D3DApplication.h"
#include "tests/fixtures/GlWindow.h"

// Null when the window cannot be made.
inline HWND GlDevice_Window(const char* className, UINT width, UINT height) {
    Plat_UseNullDevice(false);
    return GlWindow_Create(className, width, height);
}

// The application and its device drawing into the window, back buffer the
// window's size.
inline ::testing::AssertionResult GlDevice_Create(HWND window, UINT width, UINT height) {
    if (!D3D_CreateApplication()) return ::testing::AssertionFailure() << "no Direct3D application";
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, width, height);
    const HRESULT hr = D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44);
    if (hr != D3D_OK) return ::testing::AssertionFailure() << "SetDevice: " << std::hex << hr;
    return ::testing::AssertionSuccess();
}
