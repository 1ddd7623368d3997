// After a reset the OpenGL device still draws over the whole back buffer
// when it is wider than the depth buffer used to be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// Wider than 1024 on purpose, so that a depth buffer of that width would leave the right-hand part
// of the picture uncovered.
constexpr UINT kWidth = 1280;
constexpr UINT kHeight = 720;

TEST(D3DApplicationGlTest, AResetAbove1024DrawsAcrossTheWholeBackBuffer) {
    const char* display = std::getenv("DISPLAY");
    // A real window is needed, so a machine without an X display skips the test instead of failing
    // it.
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("d3dapplication_gl");
    HWND window = GlDevice_Window("d3dapplication", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
    ASSERT_EQ(D3DApp->Reset(&pp), D3D_OK); // as after Alt+Enter
    IDirect3DDevice9* device = D3DApp->Device;

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Depth testing is on so that the fill depends on the depth buffer. With the clear to 1.0 and
    // LESSEQUAL, a fill at depth 0 passes wherever the buffer reaches.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The stage passes on the vertex colour alone, so no texture can alter the red being checked.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(D3D_ColorFill(nullptr, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    auto at = [&](UINT x, UINT y) { return pixels[y * kWidth + x]; };
    // The pixels are compared without an alpha byte, hence 0xFF0000 for a fill of 0xFFFF0000.
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(1000, 700), 0xFF0000u);
    EXPECT_EQ(at(1100, 360), 0xFF0000u); // right of x = 1024
    EXPECT_EQ(at(kWidth - 1, kHeight - 1), 0xFF0000u);

    // The device is destroyed before the window it draws to.
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
