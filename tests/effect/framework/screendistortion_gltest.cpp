// A twist drawn by the OpenGL device over a picture of two halves: at its
// start the screen is the captured picture, half way the middle of the disc
// has turned half a turn and the halves have swapped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/ScreenDistortion.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/effect/EffectGlFrame.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

constexpr UINT kWidth = 128, kHeight = 96;

// The left half red and the right half blue, then the layer of distortions.
std::vector<D3DCOLOR> DrawFrame() {
    return EffectGl_Frame(
        kWidth, kHeight, 0,
        [](IDirect3DDevice9* device) {
            const D3DRECT left{0, 0, static_cast<LONG>(kWidth / 2), static_cast<LONG>(kHeight)};
            const D3DRECT right{static_cast<LONG>(kWidth / 2), 0, static_cast<LONG>(kWidth),
                                static_cast<LONG>(kHeight)};
            device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
            device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        },
        [] { Effect_DrawLayer(4); });
}

TEST(ScreenDistortionGlTest, ATwistTurnsTheCapturedPicture) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("screendistortion_gl");
    HWND window = GlDevice_Window("screendistortiongl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    // From the front, 4 pixels a unit: pixel (64 + 4x, 48 - 4y).
    EffectGl_LookFromFront();
    Effect_ClearAll();

    CTwist* twist = Effect_LaunchTwist(1.0f, {0, 0, 0}, 8.0f, 255, 1);
    ASSERT_NE(twist, nullptr);
    auto world = [](const std::vector<D3DCOLOR>& p, float x, float y) {
        return p[static_cast<size_t>(48 - 4 * y) * kWidth + static_cast<size_t>(64 + 4 * x)] & 0xFFFFFF;
    };
    const std::vector<D3DCOLOR> start = DrawFrame();
    for (float x : {-6.0f, -4.0f, -2.0f, 2.0f, 4.0f, 6.0f})
        EXPECT_TRUE(GlDevice_Near(world(start, x, 1), x < 0 ? 0xFF0000 : 0x0000FF)) << x;

    // Half way the ring at half the radius has turned by pi.
    twist->elapsed = 0.5f;
    const std::vector<D3DCOLOR> half = DrawFrame();
    EXPECT_TRUE(GlDevice_Near(world(half, -4, 0.5f), 0x0000FF));
    EXPECT_TRUE(GlDevice_Near(world(half, 4, -0.5f), 0xFF0000));
    // Outside the disc nothing moves.
    EXPECT_TRUE(GlDevice_Near(world(half, -12, 0), 0xFF0000));
    EXPECT_TRUE(GlDevice_Near(world(half, 12, 0), 0x0000FF));

    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
