// A visible SDL window with the game's Direct3D application on the real
// OpenGL device, for tests that read back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <vector>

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

// The back buffer's pixels as 0xRRGGBB, row by row from the top; empty when
// it cannot be read.
inline std::vector<D3DCOLOR> GlDevice_BackBufferPixels(UINT width, UINT height) {
    IDirect3DDevice9* device = D3DApp->Device;
    std::vector<D3DCOLOR> pixels;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* plain = nullptr;
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &plain, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, plain)) &&
        SUCCEEDED(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        pixels.reserve(static_cast<size_t>(width) * height);
        for (UINT y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < width; ++x)
                pixels.push_back(row[x] & 0xFFFFFF);
        }
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    if (back) back->Release();
    return pixels;
}

// Straight down on the fixture fields from 100 units up, x to the right and
// z up the screen, an orthographic window of 50 x 40 units, the world
// transform cleared: on a 250 x 200 target world (x, z) is pixel
// (125 + 5x, 100 - 5z).
inline void GlDevice_LookDown() {
    const D3DXVECTOR3 eye(0, 100, 0), at(0, 0, 0), up(0, 0, 1);
    D3D_SetCamera(&eye, &at, &up);
    D3DXMATRIX ortho, identity;
    D3DXMatrixOrthoLH(&ortho, 50, 40, 1, 200);
    D3DApp->SetTransform(D3DTS_PROJECTION, &ortho);
    D3DXMatrixIdentity(&identity);
    D3DApp->SetTransform(D3DTS_WORLD, &identity);
}

// Lighting on, no fog, the ambient colour, and a grey sun straight down in
// slot 0 when `sun` is above 0.
inline void GlDevice_LightFromAbove(D3DCOLOR ambient, float sun = 0) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, ambient);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    if (sun <= 0) return;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {sun, sun, sun, 1};
    light.Direction = {0, -1, 0};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
}

// The channels of a 0xRRGGBB pixel.
inline int RedOf(D3DCOLOR c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
inline int GreenOf(D3DCOLOR c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline int BlueOf(D3DCOLOR c) {
    return static_cast<int>(c & 0xFF);
}

// Whether two 0xRRGGBB pixels differ by at most `tolerance` in each channel.
inline ::testing::AssertionResult GlDevice_Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>(actual >> shift & 0xFF),
                  e = static_cast<int>(expected >> shift & 0xFF);
        if (a - e > tolerance || e - a > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << (actual & 0xFFFFFF) << " is not near 0x" << (expected & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}
