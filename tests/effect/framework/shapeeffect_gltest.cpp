// A shape effect drawn by the OpenGL device: a tube whose texture window
// scrolls down over its life, cut in half by a clip plane, read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/effect/EffectGlFrame.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 128, kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF202020;

// Its top half red, its bottom half blue.
void PutBands(const ArchiveFolders& folders) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(y < 4 ? 255 : 0), 0,
                                     static_cast<std::uint8_t>(y < 4 ? 0 : 255), 255});
    const std::vector<std::uint8_t> png = WritePngRgba(8, 8, rgba);
    folders.Put("bmp/effect/bands.png", png);
}

std::vector<D3DCOLOR> DrawFrame(float dt) {
    return EffectGl_Frame(kWidth, kHeight, dt, kBackground, 5);
}

TEST(ShapeEffectGlTest, ATubesTextureScrollsAndAClipPlaneCutsIt) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("shapeeffect_gl");
    PutBands(folders);
    HWND window = GlDevice_Window("shapeeffectgl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    // From the front, 4 pixels a unit: pixel (64 + 4x, 48 - 4y).
    EffectGl_LookFromFront();
    Effect_ClearAll();

    // Radius 8 from y 4 down to -4; the window moves down by half the
    // texture each second.
    auto* tube = new CShapeEffect(ShapeDesc({0, -4, 0}, 8.0f, 0, 0xFFFFFFFF, {0, 0, 1, 1}), 2.0f, 5);
    ASSERT_TRUE(tube->mesh.BuildTube(24, 4, 1.0f, 1.0f));
    ASSERT_TRUE(tube->LoadTexture("bands"));
    tube->uvTrack.Set({0, 1, 1, 2}, Ease_Linear, Track_LerpUV);
    // Keeps x <= 0: the right half goes.
    tube->clipEnabled = 1;
    tube->clipPlane[0] = -1;

    auto world = [](const std::vector<D3DCOLOR>& p, float x, float y) {
        return p[static_cast<size_t>(48 - 4 * y) * kWidth + static_cast<size_t>(64 + 4 * x)] & 0xFFFFFF;
    };
    const std::vector<D3DCOLOR> first = DrawFrame(0);
    EXPECT_TRUE(GlDevice_Near(world(first, -4, 2), 0xFF0000)) << "upper half";
    EXPECT_TRUE(GlDevice_Near(world(first, -4, -2), 0x0000FF)) << "lower half";
    EXPECT_TRUE(GlDevice_Near(world(first, 4, 2), 0x202020)) << "clipped";
    EXPECT_TRUE(GlDevice_Near(world(first, 4, -2), 0x202020)) << "clipped";
    EXPECT_TRUE(GlDevice_Near(world(first, -12, 0), 0x202020)) << "beside the tube";

    // A second later the window has moved half the texture: the bands swap.
    const std::vector<D3DCOLOR> later = DrawFrame(1.0f);
    EXPECT_TRUE(GlDevice_Near(world(later, -4, 2), 0x0000FF));
    EXPECT_TRUE(GlDevice_Near(world(later, -4, -2), 0xFF0000));
    EXPECT_TRUE(GlDevice_Near(world(later, 4, 2), 0x202020));

    // The clip plane and the texture matrix are the effect's own.
    DWORD clipping = 1, flags = 1;
    D3DApp->Device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipping);
    D3DApp->Device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(clipping, 0u);
    EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_DISABLE));

    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
