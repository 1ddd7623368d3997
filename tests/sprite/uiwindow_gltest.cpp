// A framed menu with a scroll bar and a balloon, drawn through the OpenGL
// device: each frame picture lands where the player should see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/BalloonHelp.h"
#include "sprite/UIWindow.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 480;
constexpr UINT kHeight = 360;

// RGBA pixels of a picture filled by a function of (x, y) giving 0xRRGGBB (opaque).
template <class Fill> std::string Picture(UINT w, UINT h, Fill fill) {
    std::vector<std::uint8_t> rgba;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const D3DCOLOR c = fill(x, y);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c), 0xFF});
        }
    const std::vector<std::uint8_t> png = WritePngRgba(w, h, rgba);
    return std::string(png.begin(), png.end());
}

constexpr D3DCOLOR kBackground = 0x000080;
constexpr D3DCOLOR kSide = 0xFF0000;
constexpr D3DCOLOR kTopBottom = 0x00FF00;
constexpr D3DCOLOR kCorner = 0xFFFF00;
constexpr D3DCOLOR kThumb = 0xFFFFFF;
constexpr D3DCOLOR kCap = 0x00FFFF;
constexpr D3DCOLOR kArrow = 0xFF00FF;
constexpr D3DCOLOR kBody = 0xF0F0F0;
constexpr D3DCOLOR kTail = 0xFF8000;

TEST(UIWindowGlTest, FramedMenuWithScrollBarAndBalloon) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("uiwindow_gl");
    folders.Put("bmp/frame0.png", Picture(16, 16, [](UINT, UINT) { return kBackground; }));
    folders.Put("bmp/frame1.png", Picture(16, 16, [](UINT, UINT) { return kSide; }));
    folders.Put("bmp/frame2.png", Picture(16, 16, [](UINT, UINT) { return kTopBottom; }));
    folders.Put("bmp/frame3.png", Picture(16, 16, [](UINT, UINT) { return kCorner; }));
    // Scroll-bar sheet 16 x 32: caps on the left of the top half, the thumb
    // body on its right, the two arrows in the bottom half.
    folders.Put("bmp/frame4.png", Picture(16, 32, [](UINT x, UINT y) {
                    return y >= 16 ? kArrow : x < 8 ? kCap : kThumb;
                }));
    folders.Put("bmp/baloon.png", Picture(64, 64, [](UINT x, UINT) { return x >= 48 ? kTail : kBody; }));

    HWND window = GlDevice_Window("uiwindow", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = static_cast<int>(kWidth);
    ScreenHeight = static_cast<int>(kHeight);
    IDirect3DDevice9* device = D3DApp->Device;

    UI_LoadDefaultFrameImages((folders.Prog() + "bmp\\frame.png").c_str());
    LOGFONTA font = MenuFont;
    font.lfHeight = 16;
    UI_SetDefaultFont(font);
    // The list: (40, 40) to (200, 120), eight rows of 20 scrolled to the top.
    UIWindow* menu = UI_CreateWindow(40, 40, 160, 80, 20, nullptr, 0, 0);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 8; ++i) {
        UIWindowItem item;
        item.Init(0, ("item " + std::to_string(i)).c_str());
        menu->AddItem(item);
    }
    UI_SetFocus(menu);
    BalloonHelp* balloon = UI_CreateBalloon(360, 300, nullptr, "help text", nullptr);
    ASSERT_NE(balloon, nullptr);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    UI_DrawAll();
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto at = [&](LONG x, LONG y) {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    };

    struct Spot {
        LONG x, y;
        D3DCOLOR colour;
        const char* what;
    } spots[] = {
        {34, 34, kCorner, "top-left corner"},
        {205, 125, kCorner, "bottom-right corner"},
        {35, 100, kSide, "left edge"},
        {150, 35, kTopBottom, "top edge"},
        {60, 125, kTopBottom, "bottom edge"},
        {180, 110, kBackground, "background under the last visible row"},
        {204, 60, kThumb, "thumb"},
        {204, 36, kCap, "thumb's top cap"},
        {204, 84, kCap, "thumb's bottom cap"},
        {120, 130, kArrow, "down arrow under the list"},
        {120, 34, kTopBottom, "no up arrow at the top"},
        {0, 0, 0x000000, "outside"},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(at(s.x, s.y), s.colour) << s.what << " at " << s.x << "," << s.y;

    // The selected row is lit additively in blue over the background.
    const D3DCOLOR lit = at(190, 50);
    EXPECT_EQ(lit & 0xFFFF00, 0u);
    EXPECT_GT(lit & 0xFF, kBackground & 0xFF);
    // Row texts in white ink inside the rows' left part.
    int ink = 0;
    for (LONG y = 60; y < 120; ++y)
        for (LONG x = 40; x < 120; ++x)
            if ((at(x, y) & 0xFF0000) > 0xA00000) ++ink;
    EXPECT_GT(ink, 40);

    // The balloon sits above its anchor; its tail reaches down to it.
    const RECT r = balloon->Rect;
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(at(r.left + 4, r.top + 4), kBody);
    EXPECT_EQ(at(360, 300 - 4), kTail);
    EXPECT_EQ(at(360, r.bottom - 16 - 8), kTail); // the tail's upper half over the body
    int black = 0;                                // the text's ink
    for (LONG y = r.top + 16; y < r.bottom - 16; ++y)
        for (LONG x = r.left + 16; x < r.right - 16; ++x)
            if (at(x, y) == 0) ++black;
    EXPECT_GT(black, 20);

    delete balloon;
    UI_DestroyAllWindows();
    UI_LoadDefaultFrameImages(nullptr);
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
