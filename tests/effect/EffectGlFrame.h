// One frame of effects drawn by the OpenGL device and read back, and the
// front view the framework's pixel tests look through.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "effect/framework/Effect.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/engine/GlDevice.h"

// `paint` lays the picture under the effects, which then step by `dt` and
// are drawn by `draw`; the back buffer's width x height pixels after it.
inline std::vector<D3DCOLOR> EffectGl_Frame(UINT width, UINT height, float dt,
                                            const std::function<void(IDirect3DDevice9*)>& paint,
                                            const std::function<void()>& draw) {
    IDirect3DDevice9* device = D3DApp->Device;
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    paint(device);
    Effect_BeginFrame();
    Effect_UpdateAll(dt);
    draw();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    Effect_EndFrame();
    std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(width, height);
    pixels.resize(static_cast<size_t>(width) * height);
    return pixels;
}

// Cleared to `background`, then one layer drawn.
inline std::vector<D3DCOLOR> EffectGl_Frame(UINT width, UINT height, float dt, D3DCOLOR background,
                                            int layer) {
    return EffectGl_Frame(
        width, height, dt,
        [background](IDirect3DDevice9* device) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        },
        [layer] { Effect_DrawLayer(layer); });
}

// From the front, an orthographic window of 32 x 24 units: on a 128 x 96
// target, 4 pixels a unit, world (x, y) at pixel (64 + 4x, 48 - 4y).
inline void EffectGl_LookFromFront() {
    const D3DXVECTOR3 eye(0, 0, -50), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, 32, 24, 1, 100);
    D3DApp->SetTransform(D3DTS_PROJECTION, &ortho);
}
