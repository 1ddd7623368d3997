// Particles of the additive and darkening layers drawn by the OpenGL device
// over a background, under the blending the battle's third and fourth passes
// set; and the effect render target captures exactly the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/Effect.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/RenderStateGuards.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

// Draws one billboard in each of two layers on an OpenGL device and checks single pixels against
// the blend arithmetic. Put supplies the texture file, and the test then sets up window, device
// and camera and runs one scene: begin the effect frame, update, draw layer 2, draw layer 3,
// capture. TargetPixels reads the captured texture back so that it can be compared with the back
// buffer. These dimensions serve the window, the device and the read-back alike, so they have to
// stay in step.
constexpr UINT kWidth = 128, kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF404040;

// A solid image gives the same colour wherever it is sampled, so filtering cannot disturb the
// expected pixels.
void Put(ArchiveFolders& folders, const char* name, D3DCOLOR colour) {
    const std::vector<std::uint8_t> png = WritePngSolid(2, 2, colour);
    folders.Put(std::string("bmp/effect/") + name + ".png", png);
}

// The target's pixels as 0xRRGGBB, row by row.
std::vector<D3DCOLOR> TargetPixels(D3DTexture* target) {
    IDirect3DDevice9* device = D3DApp->Device;
    std::vector<D3DCOLOR> pixels;
    // Both start as null because the chain below stops at the first failure; the clean-up then
    // releases only what was made, and the caller gets an empty list.
    IDirect3DSurface9 *surface = nullptr, *plain = nullptr;
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(target->Texture->GetSurfaceLevel(0, &surface)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &plain, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, plain)) &&
        SUCCEEDED(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < kHeight; ++y) {
            // Pitch is in bytes and may exceed the width times four, so the row offset is added
            // before the cast to pixels.
            const auto* row =
                reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < kWidth; ++x)
                pixels.push_back(row[x] & 0xFFFFFF);
        }
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    if (surface) surface->Release();
    return pixels;
}

TEST(EffectGlTest, AdditiveAndDarkeningParticlesOverABackground) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("effect_gl");
    Put(folders, "white", 0xFFFFFFFF);
    HWND window = GlDevice_Window("effectgl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    IDirect3DDevice9* device = D3DApp->Device;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    // The aspect matches 128 by 96. Half the height, 48 pixels, covers 10 units at distance 10,
    // hence 4.8 pixels a unit, and x = -5 lands at 64 - 24 = 40.
    D3D_SetProjection(D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    Effect_ClearAll();

    // 4.8 pixels a unit at distance 10: the first about (40, 48), the second
    // about (88, 48), each some ten pixels wide.
    const UVRect whole{0, 0, 1, 1};
    CBillboardGroup::AddWithTexture(
        "white", new CBillboard(BillboardDesc({-5, 0, 0}, {1, 1}, 0.0f, 0xFF402000, whole), 10, 2));
    CBillboardGroup::AddWithTexture(
        "white", new CBillboard(BillboardDesc({5, 0, 0}, {1, 1}, 0.0f, 0x80FF0000, whole), 10, 3));

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Effect_BeginFrame();
    // A step of zero still matters: effects are drawn only once they have had their first update.
    Effect_UpdateAll(0);
    {
        // Source times its alpha is added to what is there. Per channel, 2 * 0x40 + 0x40 = 0xC0, 2
        // * 0x20 + 0x40 = 0x80, and 0 + 0x40 = 0x40.
        const RenderStateValue additive[] = {{D3DRS_ALPHAREF, 32},
                                             {D3DRS_ALPHATESTENABLE, TRUE},
                                             {D3DRS_ALPHABLENDENABLE, TRUE},
                                             {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                             {D3DRS_DESTBLEND, D3DBLEND_ONE}};
        // The count has to match the array above.
        const RenderStateSetter pass(additive, 5);
        Effect_DrawLayer(2);
    }
    {
        // The result is the background times the source colour. Red gives 0x40 * 0x80 / 255, about
        // 0x20, while green and blue are multiplied by zero.
        const RenderStateValue darkening[] = {{D3DRS_ALPHABLENDENABLE, TRUE},
                                              {D3DRS_SRCBLEND, D3DBLEND_ZERO},
                                              {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR}};
        const RenderStateSetter pass(darkening, 3);
        Effect_DrawLayer(3);
    }
    // The first distortion of the frame captures what is drawn so far.
    D3DTexture* target = EffectView().GetTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    Effect_EndFrame();

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    // Has to hold before at_ indexes into the list.
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    auto at_ = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    // Layer 2 doubles its colour (0x40, 0x20, 0) and adds it to the grey.
    EXPECT_TRUE(GlDevice_Near(at_(40, 48), 0xC08040));
    // Layer 3 premultiplies (0x80 alpha: red 0x80) and darkens by it.
    EXPECT_TRUE(GlDevice_Near(at_(88, 48), 0x200000));
    // Points away from both particles, among them the middle of the gap between them, must still
    // show the plain background.
    for (auto [x, y] : {std::pair{5, 5}, {64, 48}, {40, 70}, {120, 90}})
        EXPECT_TRUE(GlDevice_Near(at_(x, y), 0x404040));

    // No tolerance here, unlike the blend checks: the capture has to be an exact copy, and a
    // failed read-back gives an empty list that cannot match.
    EXPECT_EQ(TargetPixels(target), pixels);

    // The target and the effects are given up while the device still exists, and the device goes
    // before its window.
    EffectView().ReleaseTargetRef(target);
    Effect_ClearAll();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
