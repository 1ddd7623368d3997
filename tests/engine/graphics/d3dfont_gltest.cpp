// Text drawn through the OpenGL device lands inside the box its extent gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

constexpr UINT kWidth = 256;
constexpr UINT kHeight = 96;

struct Line {
    const char* text;
    int x, y;
    // Kept without alpha so that its complement masks the forbidden channels: for 0xFF0000, ~color
    // & 0xFFFFFF is 0x00FFFF, and a pixel with green or blue in it fails.
    D3DCOLOR color; // the ink's colour, from a colour code
};

TEST(D3DFontGlTest, AsciiAndDoubleByteInkStaysInsideTheExtents) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("d3dfont_gl");
    HWND window = GlDevice_Window("d3dfont", kWidth, kHeight);
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    IDirect3DDevice9* device = D3DApp->Device;

    LOGFONTA lf{};
    lf.lfHeight = 20;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strcpy(lf.lfFaceName, "\xBA\xDA\xCC\xE5");
    D3DFont* font = nullptr;
    ASSERT_EQ(D3D_CreateFont(&font, &lf, 256), D3D_OK);

    const Line lines[] = {
        {"[FF0000]Hello, gj|W!", 8, 8, 0xFF0000},
        {"[00FF00]\xC4\xE3\xBA\xC3", 40, 50, 0x00FF00},
    };
    RECT boxes[2]{};
    for (int i = 0; i < 2; ++i) {
        SIZE size{};
        font->GetExtent(&size, lines[i].text);
        ASSERT_GT(size.cx, 0);
        ASSERT_GT(size.cy, 0);
        boxes[i] = RECT{lines[i].x, lines[i].y, lines[i].x + size.cx, lines[i].y + size.cy};
    }
    // Two double-byte characters advance one full cell each, and the colour code in front of them
    // must add no width.
    EXPECT_EQ(boxes[1].right - boxes[1].left, 2 * font->CellWidth);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Black matters here: the scan below takes a pixel of 0 for background, and blending over
    // black leaves each channel at the text colour times its coverage.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Point sampling keeps texels of a neighbouring glyph in the texture from bleeding into a
    // quad's edge.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    for (const Line& line : lines)
        ASSERT_EQ(font->Draw(line.x, line.y, line.text, nullptr), D3D_OK) << line.text;
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto at = [&](LONG x, LONG y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    // Right and bottom are exclusive, so a box from 8 to 108 covers columns 8 to 107.
    auto inside = [](const RECT& r, LONG x, LONG y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };

    int ink[2] = {0, 0};
    int halves[2] = {0, 0}; // ink in each double-byte cell
    std::string strays;
    for (LONG y = 0; y < static_cast<LONG>(kHeight); ++y)
        for (LONG x = 0; x < static_cast<LONG>(kWidth); ++x) {
            const D3DCOLOR c = at(x, y);
            if (c == 0) continue;
            bool placed = false;
            for (int i = 0; i < 2; ++i) {
                if (!inside(boxes[i], x, y)) continue;
                placed = true;
                ++ink[i];
                // Only the line's own colour, scaled by coverage.
                EXPECT_EQ(c & ~lines[i].color & 0xFFFFFF, 0u) << x << "," << y;
                // The second box starts at x 40, so with a 20-pixel cell columns 40 to 59 count
                // for the first character and 60 to 79 for the second. Counting them apart shows
                // that neither glyph is blank.
                if (i == 1) ++halves[x < boxes[1].left + font->CellWidth ? 0 : 1];
            }
            // The length cap keeps a failure message readable when a whole glyph lands outside its
            // box.
            if (!placed && strays.size() < 200) strays += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    EXPECT_TRUE(strays.empty()) << "ink outside the extents at " << strays;
    EXPECT_GT(ink[0], 100);
    EXPECT_GT(halves[0], 30);
    EXPECT_GT(halves[1], 30);

    font->Release();
    // The window outlives the device that draws into it, so it is destroyed only after this call.
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
