// Rain drawn by the OpenGL device: streaks of the rain colour fall through
// the picture, only over the ground a board has, and the picture is
// untouched once the weather stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/Weather.h"
#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/effect/EffectGlFrame.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldBoard.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 160, kHeight = 120;
constexpr D3DCOLOR kBackground = 0xFF101010;

std::vector<D3DCOLOR> DrawFrame(float dt, UINT width = kWidth, UINT height = kHeight) {
    return EffectGl_Frame(width, height, dt, kBackground, 2);
}

// Pixels that are not the background, and how many of them are bluish.
void Count(const std::vector<D3DCOLOR>& pixels, int* lit, int* blue) {
    *lit = *blue = 0;
    for (D3DCOLOR p : pixels) {
        if ((p & 0xFFFFFF) == (kBackground & 0xFFFFFF)) continue;
        ++*lit;
        if ((p & 0xFF) > ((p >> 16) & 0xFF)) ++*blue;
    }
}

// A window and OpenGL device of the size, looking from `eye` straight down
// +z with a quarter-turn field of view; null when there is none.
HWND OpenScene(const char* name, UINT width, UINT height, const D3DXVECTOR3& eye) {
    HWND window = GlDevice_Window(name, width, height);
    if (!window) return nullptr;
    if (!GlDevice_Create(window, width, height)) {
        DestroyWindow(window);
        return nullptr;
    }
    ScreenWidth = width;
    ScreenHeight = height;
    const D3DXVECTOR3 at = eye + D3DXVECTOR3(0, 0, 1), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 200.0f);
    Effect_ClearAll();
    // The streaks start where the generator puts them: the same in every run.
    Rand_SeedFixed(5489);
    return window;
}

void CloseScene(HWND window) {
    Weather_Params() = WeatherParams{};
    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

TEST(WeatherGlTest, RainStreaksFallThroughThePicture) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("weather_gl");
    folders.Put("bmp/effect/ball_02.png", WritePngSolid(2, 2, 0xFFFFFFFF));
    HWND window = OpenScene("weathergl", kWidth, kHeight, D3DXVECTOR3(0, 0, -20));
    ASSERT_NE(window, nullptr);

    Weather_SetParams(WEATHER_RAIN, 1.0f, 1.0f, 1.0f, nullptr);
    Weather_SetExtents(10, 10, 5);
    Weather_Start(1, 0, 1);
    ASSERT_NE(CWeatherEffect::GetCurrent(), nullptr);
    ASSERT_NE(CWeatherEffect::GetCurrent()->Texture(), nullptr);
    int lit = 0, blue = 0;
    Count(DrawFrame(0), &lit, &blue);
    EXPECT_GT(lit, 100);
    EXPECT_GT(blue, lit * 9 / 10);

    Weather_Stop();
    Count(DrawFrame(0.1f), &lit, &blue);
    EXPECT_EQ(lit, 0);

    CloseScene(window);
}

TEST(WeatherGlTest, RainFallsOnlyOverTheBoardsGround) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("weather_gl_board");
    folders.Put("bmp/effect/ball_02.png", WritePngSolid(2, 2, 0xFFFFFFFF));
    constexpr UINT W = 320, H = 240;
    HWND window = OpenScene("weatherglboard", W, H, D3DXVECTOR3(0, 20, -45));
    ASSERT_NE(window, nullptr);
    // A flat board from (-25, -20) to (25, 20) at height 2 whose left half
    // has no ground but for its nearest corner cell, (-25..-20, -20..-15).
    FieldGridSpec spec;
    spec.height = [](float, float) { return 2.0f; };
    spec.hole = [](int column, int row) { return column < 5 && !(column == 0 && row == 0); };
    std::unique_ptr<CBoardMesh> board = FieldMakeBoard(spec);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(CBoardMesh::GetCurrent(), board.get());

    // Wide streaks, so that each covers whole pixels.
    Weather_SetParams(WEATHER_RAIN, 1.0f, 4.0f, 1.0f, nullptr);
    Weather_Start(1, 0, 1);
    ASSERT_NE(CWeatherEffect::GetCurrent(), nullptr);
    // From the eye the right half (x 0..25, z -20..20) fills screen columns
    // 160-280 and the corner cell 40-80; between them the sky is empty.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<D3DCOLOR> pixels = DrawFrame(frame == 0 ? 0.0f : 0.1f, W, H);
        int lit = 0, blue = 0, right = 0, gap = 0;
        Count(pixels, &lit, &blue);
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) {
                if ((pixels[y * W + x] & 0xFFFFFF) == (kBackground & 0xFFFFFF)) continue;
                if (x >= 90 && x <= 150) ++gap;
                if (x >= 165 && x <= 275) ++right;
            }
        EXPECT_GT(right, 200);
        EXPECT_EQ(gap, 0);
        EXPECT_GT(blue, lit * 9 / 10);
    }

    Weather_Stop();
    board.reset();
    CloseScene(window);
}

} // namespace
