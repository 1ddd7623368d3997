// A textured plane drawn through the OpenGL device lands exactly on pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DPlane.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

// One size serves the window, the device and the read-back, and it is also the row stride in the
// pixel lookup below, so the three cannot drift apart.
constexpr UINT kSize = 64;

TEST(D3DPlaneGlTest, TexturedPlaneMapsTexelsOntoPixels) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, and the skip comes before any folder, window or device has
    // been made, so there is nothing to undo.
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("d3dplane_gl");
    HWND window = GlDevice_Window("d3dplane", kSize, kSize);
    ASSERT_NE(window, nullptr);

    // 4 x 2 texels: red, green, blue, white over four greys.
    const std::vector<std::uint8_t> png =
        WritePngRgba(4, 2, {255, 0,  0,  255, 0,  255, 0,  255, 0,   0,   255, 255, 255, 255, 255, 255,
                            10,  10, 10, 255, 60, 60,  60, 255, 110, 110, 110, 255, 160, 160, 160, 255});
    folders.Put("bmp/quad.png", png);

    ASSERT_TRUE(GlDevice_Create(window, kSize, kSize));
    IDirect3DDevice9* device = D3DApp->Device;

    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_LoadPlane((folders.Prog() + "bmp/quad.png").c_str(), &plane, 1, 0, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED),
              D3D_OK);
    // Point sampling keeps each texel a flat 4 x 4 block. A blending filter would mix neighbours
    // near the block edges, and the exact comparisons would fail.
    plane->SetFilter(D3DTEXF_POINT);
    plane->SetScale(4.0f);
    plane->SetPosition(8, 4);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kSize, kSize);
    ASSERT_EQ(pixels.size(), kSize * kSize);
    auto at = [&](int x, int y) { return pixels[y * kSize + x]; };
    // The -0.5 shift and the scale about the origin put texel (i, j) on pixels
    // 8 + 4i - 2 .. 8 + 4i + 1 (the quad corner sits at -0.5 x 4 = -2).
    EXPECT_EQ(at(6, 2), 0xFF0000u);
    // Pixels read back with a zero top byte, so opaque red compares as 0xFF0000 and the cleared
    // background as 0.
    EXPECT_EQ(at(9, 5), 0xFF0000u);
    EXPECT_EQ(at(10, 5), 0x00FF00u);
    // Texel column 3 covers 8 + 12 - 2 = 18 to 21, so 21 is the last covered pixel and 22 is
    // already background.
    EXPECT_EQ(at(21, 5), 0xFFFFFFu);
    EXPECT_EQ(at(6, 6), 0x0A0A0Au);
    EXPECT_EQ(at(21, 9), 0xA0A0A0u);
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(22, 5), 0u);
    EXPECT_EQ(at(10, 10), 0u);

    // The plane goes before the device that holds its texture, and the window last because the
    // device draws into it.
    plane->Release();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
