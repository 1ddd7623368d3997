// A bolt and a ribbon drawn by the OpenGL device over a dark background,
// read back: each lights a band of its own colour and width where it runs,
// and leaves the background elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/Lightning.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "tests/effect/EffectGlFrame.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 128, kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF202020;

// The particle layer's states: blended by alpha onto what is there.
const RenderStateValue LayerTwo[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};

std::vector<D3DCOLOR> DrawFrame(float dt) {
    return EffectGl_Frame(
        kWidth, kHeight, dt,
        [](IDirect3DDevice9* device) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        },
        [] {
            const RenderStateSetter pass(LayerTwo, 3);
            Effect_DrawLayer(2);
        });
}

int Channel(D3DCOLOR c, int shift) {
    return static_cast<int>(c >> shift & 0xFF);
}

TEST(LightningGlTest, ABoltAndARibbonShowOverTheBackground) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("lightning_gl");
    for (const char* name : {"thunder_00", "ball_03"}) {
        const std::vector<std::uint8_t> png = WritePngSolid(4, 4, 0xFFFFFFFF);
        folders.Put(std::string("bmp/effect/") + name + ".png", png);
    }
    HWND window = GlDevice_Window("lightninggl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    Effect_ClearAll();
    // From the front, 4 pixels a unit: pixel (64 + 4x, 48 - 4y).
    const D3DXVECTOR3 eye(0, 0, -50), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3DXMATRIX ortho, identity;
    D3DXMatrixOrthoLH(&ortho, 32, 24, 1, 100);
    D3DApp->SetTransform(D3DTS_PROJECTION, &ortho);
    D3DXMatrixIdentity(&identity);
    D3DApp->SetTransform(D3DTS_WORLD, &identity);
    D3DApp->Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DApp->Device->SetRenderState(D3DRS_FOGENABLE, FALSE);

    // A straight bolt along y = 5, half a unit either side (2 pixels).
    ASSERT_NE(JitterBolt_Launch(2, {-10, 5, 0}, {0, 5, 0}, {10, 5, 0}, 0.5f, false, 1e-5f, 8), nullptr);
    // A red ribbon along y = -5, a unit either side (4 pixels), fading in.
    auto* ribbon = new CTrailRibbon(0xFFFF0000, 1.0f, 2.0f, false);
    ribbon->LoadTexture("ball_03");
    for (int i = -10; i <= 10; i += 2)
        ribbon->AddPoint(D3DXVECTOR3(static_cast<float>(i), -5, 0));

    const std::vector<D3DCOLOR> p = DrawFrame(0);
    auto at_ = [&p](int x, int y) { return p[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; };
    // The bolt's colour (255, 160, 255) doubled by the layer's stage and
    // added at full alpha.
    const D3DCOLOR bolt = at_(64, 28);
    EXPECT_EQ(bolt & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(at_(64, 27) & 0xFFFFFF, 0xFFFFFFu) << "within its width";
    EXPECT_EQ(at_(64, 33) & 0xFFFFFF, kBackground & 0xFFFFFF) << "beyond its width";
    // The ribbon's red, full at its newest points.
    const D3DCOLOR red = at_(100, 68);
    EXPECT_EQ(Channel(red, 16), 255);
    EXPECT_NEAR(Channel(red, 8), 0x20, 2);
    EXPECT_EQ(at_(100, 74) & 0xFFFFFF, kBackground & 0xFFFFFF) << "beyond its width";
    EXPECT_EQ(at_(64, 48) & 0xFFFFFF, kBackground & 0xFFFFFF) << "between them";
    EXPECT_EQ(at_(120, 68) & 0xFFFFFF, kBackground & 0xFFFFFF) << "past its end";

    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
