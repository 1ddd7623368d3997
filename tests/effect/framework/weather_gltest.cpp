// Rain drawn by the OpenGL device: streaks of the rain colour fall through
// the picture, and the picture is untouched once the weather stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/Weather.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/effect/EffectGlFrame.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 160, kHeight = 120;
constexpr D3DCOLOR kBackground = 0xFF101010;

std::vector<D3DCOLOR> DrawFrame(float dt) {
    return EffectGl_Frame(kWidth, kHeight, dt, kBackground, 2);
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

TEST(WeatherGlTest, RainStreaksFallThroughThePicture) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("weather_gl");
    folders.Put("bmp/effect/ball_02.png", WritePngSolid(2, 2, 0xFFFFFFFF));
    HWND window = GlDevice_Window("weathergl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    const D3DXVECTOR3 eye(0, 0, -20), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    Effect_ClearAll();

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

    Weather_Params() = WeatherParams{};
    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
