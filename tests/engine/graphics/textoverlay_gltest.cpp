// What the battle's text overlay looks like on the OpenGL device: a drop
// shadow falls only below and right of the ink, an outline surrounds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/TextOverlay.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

constexpr UINT kWidth = 160;
constexpr UINT kHeight = 96;
constexpr int kSplitY = 48; // shadowed line above, outlined line below

// Starts inside out, so the first Add sets all four edges. Pixel coordinates are not negative,
// which makes right < 0 a reliable sign that nothing was added.
struct Box {
    LONG left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // inclusive
    void Add(LONG x, LONG y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    bool Empty() const { return right < 0; }
};

// Tests red, green and blue and ignores alpha. Together with Dark it leaves a wide gap, so
// half-blended edge pixels and the grey background fall into neither group.
bool Ink(D3DCOLOR c) { // the text's yellow
    return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 60;
}
bool Dark(D3DCOLOR c) {
    return ((c >> 16) & 0xFF) < 40 && ((c >> 8) & 0xFF) < 40 && (c & 0xFF) < 40;
}

TEST(TextOverlayGlTest, ShadowFallsBelowRightAndOutlineSurrounds) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("textoverlay_gl");
    HWND window = GlDevice_Window("textoverlay", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    IDirect3DDevice9* device = D3DApp->Device;

    {
        // The overlays live in an inner block so that they are destroyed before D3D_DestroyAll
        // takes the device down.
        TextOverlay shadowed, outlined;
        for (TextOverlay* o : {&shadowed, &outlined}) {
            o->SetFontSize(24);
            o->SetTextColor(0xFFFFFF00);
        }
        outlined.SetOutline(true);
        // Each command starts with byte 0xFF and its number ends at a zero byte. That byte is
        // streamed as a one-character std::string because a literal would be cut off at it. The
        // hex escape stops before h and H, as neither is a hex digit. The number after H, 8
        // against 56, puts the lines in different halves.
        shadowed << "\xFFh10" << std::string(1, '\0') << "\xFFH8" << std::string(1, '\0') << "HIT"
                 << std::flush;
        outlined << "\xFFh10" << std::string(1, '\0') << "\xFFH56" << std::string(1, '\0') << "HIT"
                 << std::flush;

        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Grey has 0x80, or 128, in each channel, above Dark's limit of 40 and below Ink's 200.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Point sampling avoids mixing neighbouring texels, which would blur the colours that the
        // thresholds depend on.
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        EXPECT_TRUE(shadowed.Draw());
        EXPECT_TRUE(outlined.Draw());
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    Box ink[2], dark[2];
    for (LONG y = 0; y < static_cast<LONG>(kHeight); ++y)
        for (LONG x = 0; x < static_cast<LONG>(kWidth); ++x) {
            const D3DCOLOR c = pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
            const int half = y < kSplitY ? 0 : 1;
            if (Ink(c)) ink[half].Add(x, y);
            if (Dark(c)) dark[half].Add(x, y);
        }
    for (int i = 0; i < 2; ++i) {
        // An empty box must stop the test here: its left and top of 1 << 20 would satisfy the
        // shadow's first two checks without any dark pixel.
        ASSERT_FALSE(ink[i].Empty()) << i;
        ASSERT_FALSE(dark[i].Empty()) << i;
    }
    // The shadow: never left of or above the ink, but below and right of it.
    EXPECT_GE(dark[0].left, ink[0].left);
    EXPECT_GE(dark[0].top, ink[0].top);
    EXPECT_GT(dark[0].bottom, ink[0].bottom);
    EXPECT_GT(dark[0].right, ink[0].right);
    // The outline: beyond the ink on every side.
    EXPECT_LT(dark[1].left, ink[1].left);
    EXPECT_LT(dark[1].top, ink[1].top);
    EXPECT_GT(dark[1].bottom, ink[1].bottom);
    EXPECT_GT(dark[1].right, ink[1].right);

    // The device goes before the window it was created on, and then the test window backend is
    // selected again.
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
