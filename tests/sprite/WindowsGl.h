// The 2D windows drawn once through the OpenGL device, for the tests that
// read what the windows show.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "sprite/UIWindow.h"
#include "tests/engine/GlDevice.h"

// Every window drawn once over black, and the frame's pixels.
inline std::vector<D3DCOLOR> WindowsGl_Draw(UINT width, UINT height) {
    IDirect3DDevice9* device = D3DApp->Device;
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    UI_DrawAll();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    return GlDevice_BackBufferPixels(width, height);
}
