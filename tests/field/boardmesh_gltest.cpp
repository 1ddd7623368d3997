// A 10 x 8 board seen from straight above through the OpenGL device: a range
// panel lights its cells, the cells around stay dark, and a cursor panel's
// ring wave blends over the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldMeshes.h"

namespace {

// 5 pixels a unit: the board's 50 x 40 units fill the window.
constexpr UINT kWidth = 250, kHeight = 200;

TEST(BoardMeshGlTest, RangePanelsLightTheirCells) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("boardmesh_gl");
    HWND window = GlDevice_Window("boardmesh", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    IDirect3DDevice9* device = D3DApp->Device;

    const std::vector<std::uint8_t> text = FieldXText(FieldGrid(FieldGridSpec{}));
    folders.Put("mesh/map/board.x", text);
    CBoardMesh board;
    const D3DXVECTOR3 step(5, 2.5f, 5);
    ASSERT_EQ(board.Load((folders.Prog() + "mesh/map/board.x").c_str(), &step, 100), S_OK);

    // Straight down, x to the right and z up the screen.
    GlDevice_LookDown();

    // A diamond of range cells around (4, 3) and a cursor on (7, 5).
    CBoardPanel range;
    range.Color = 0xFF00C000;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c)
            if (std::abs(c - 4) + std::abs(r - 3) <= 2) range.Cells.PushBack(board.CellIndex(c, r));
    CBoardPanel cursor;
    cursor.Color = 0xFFFF0000;
    cursor.CenterCell = board.CellIndex(7, 5);
    cursor.Cells.PushBack(cursor.CenterCell);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(board.DrawPanel(&range, 0.1f), 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(board.DrawPanel(&cursor, 0.2f), 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto at_ = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    // Cell (c, r) covers pixels 25c .. 25c + 24 across and 25r .. 25r + 24 down.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) {
            if (c == 7 && r == 5) continue;
            const bool lit = std::abs(c - 4) + std::abs(r - 3) <= 2;
            for (const auto& [dx, dy] : {std::pair{12, 12}, std::pair{3, 3}, std::pair{21, 20}})
                EXPECT_EQ(at_(25 * c + dx, 25 * r + dy), lit ? 0x00C000u : 0u) << c << ", " << r;
        }
    // The ring's alpha at the cursor cell's corners: (cos(2.5 sqrt 2 / 2.5) + 1.5) x 255 x 0.4, the same at
    // each corner, blended over black.
    const int alpha = static_cast<int>((std::cos(std::sqrt(2.0f) * 2.5f / 2.5f) + 1.5) * 255 * 0.4);
    const D3DCOLOR ring = at_(25 * 7 + 12, 25 * 5 + 12);
    EXPECT_NEAR(static_cast<int>(ring >> 16), alpha, 3);
    EXPECT_EQ(ring & 0xFFFF, 0u);

    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
