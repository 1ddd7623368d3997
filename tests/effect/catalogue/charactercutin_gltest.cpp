// The character cut-in's picture on the OpenGL device at two screen sizes:
// the same picture covers the same share of the screen's width.
#include "effect/catalogue/CharacterCutIn.h"

#include <cstdlib>
#include <vector>

#include "effect/framework/EffectBillboard.h"
#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

struct ScreenCase {
    UINT width, height;
};

// The colour is read as 0xAARRGGBB and alpha is ignored. The bounds leave room for small blending
// and filtering differences, while the black of the clear still fails on red.
bool IsRed(D3DCOLOR c) {
    return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 40 && (c & 0xFF) < 40;
}

TEST(CharacterCutInGlTest, ThePictureScalesWithTheScreenWidth) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("charactercutin_gl");
    folders.Put("bmp/effect/cut_hero.png", WritePngSolid(4, 4, 0xFFFF0000));
    CharacterCutIn_SetCharacterName(1, "hero");
    for (const ScreenCase& s : {ScreenCase{800, 600}, ScreenCase{1920, 1080}}) {
        SCOPED_TRACE(s.width);
        HWND window = GlDevice_Window("cutingl", s.width, s.height);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, s.width, s.height));
        // The cut-in's sizes scale by these globals, so they must match the window before the
        // launch.
        ScreenWidth = static_cast<int>(s.width);
        ScreenHeight = static_cast<int>(s.height);
        const float k = static_cast<float>(s.width) / 800;
        Effect_ClearAll();

        // The picture alone, held still with its centre on the screen's.
        CCharacterCutIn* cut = CharacterCutIn_Launch(1);
        ASSERT_NE(cut, nullptr);
        ASSERT_NE(cut->picture, nullptr);
        // The pointers are set to null as well, so the cut-in holds no freed streak when it
        // updates and draws.
        delete cut->streakA;
        delete cut->streakB;
        cut->streakA = cut->streakB = nullptr;
        cut->keyDurations = {5};
        cut->keyPoints = {D3DXVECTOR3(0, 0, 0)};
        cut->keyEasings = {nullptr};
        cut->trailCount = 1;
        cut->trailScales[0] = D3DXVECTOR2(0.5f, 0.5f);
        const float cx = static_cast<float>(s.width) / 2, cy = static_cast<float>(s.height) / 2;
        // The point is set back by the picture's offset at scale 0.5. At 800 x 600 it is (410,
        // 215) for a picture centred on (400, 300), and at 1920 x 1080 it is (984, 336) for (960,
        // 540).
        cut->trailPoints[0] = D3DXVECTOR3(cx + 0.5f * 20 * k, cy - 0.5f * 170 * k, 0);

        IDirect3DDevice9* device = D3DApp->Device;
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Clearing to black makes every pixel outside the picture fail IsRed. The zero time step
        // below places things without moving the clock, and only layer 5 is drawn.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Effect_BeginFrame();
        Effect_UpdateAll(0);
        Effect_DrawLayer(5);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        Effect_EndFrame();
        const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(s.width, s.height);
        // Coordinates are cut to whole pixels and not bounds checked, so callers must stay on the
        // screen.
        auto at = [&](float x, float y) {
            return pixels[static_cast<size_t>(y) * s.width + static_cast<size_t>(x)];
        };
        // Half width 0.5 x 0.85 x 512 reference pixels, scaled by k.
        const float half = 0.5f * 0.85f * 512 * k;
        // The samples lie 4 pixels either side of each edge, to allow for rounding. Half is 217.6
        // at 800 and 522.24 at 1920, where the highest sample is still on screen, in row 13.
        EXPECT_TRUE(IsRed(at(cx, cy)));
        EXPECT_TRUE(IsRed(at(cx - half + 4, cy)));
        EXPECT_TRUE(IsRed(at(cx + half - 4, cy)));
        EXPECT_TRUE(IsRed(at(cx, cy - half + 4)));
        EXPECT_FALSE(IsRed(at(cx - half - 4, cy)));
        EXPECT_FALSE(IsRed(at(cx + half + 4, cy)));
        EXPECT_FALSE(IsRed(at(cx, cy - half - 4)));

        // Effects go first, while the device they drew on still exists, and the window goes after
        // the device.
        Effect_ClearAll();
        D3D_DestroyAll();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
    }
    CharacterCutIn_SetCharacterName(1, nullptr);
}

} // namespace
