// Number 1 (the red gather burst) on a field model drawn by the OpenGL
// device, 0.3 s in: its sparks and flash paint the target's region red while
// the far ground keeps the field's own grey.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effect/catalogue/Catalogue.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 250, kHeight = 200;

const RenderStateValue LayerTwo[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};

struct Rgb {
    int r, g, b;
};

TEST(GatherBurstsGlTest, NumberOnePaintsTheTargetRed) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("gatherbursts_gl");
    for (const char* name : {"ball_02", "cross_00", "circle_02", "circle_17", "cross_01"})
        folders.Put(std::string("bmp/effect/") + name + ".png", WritePngSolid(4, 4, 0xFFFFFFFF));
    folders.Put("mesh/map/white.png", WritePngSolid(8, 8, 0xFFFFFFFF));
    SceneQuad ground = FlatQuad(-25, -20, 25, 20, 0, "white.png");
    ground.steps = 20;
    folders.Put("mesh/map/field.x", SceneXText({ground}));
    folders.Put("mesh/map/field.txt", "");

    HWND window = GlDevice_Window("gatherburstsgl", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    Effect_ClearAll();
    auto* model = new CXModel();
    ASSERT_TRUE(model->Load((folders.Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr));
    FieldEnv env;

    // From straight above, 5 pixels a unit: pixel (125 + 5x, 100 - 5z).
    GlDevice_LookDown();
    GlDevice_LightFromAbove(0, 0.3f);

    Effect_RegisterCatalogue();
    MT_Seed(5489);
    EffectLaunch launch;
    launch.number = 1;
    launch.form = Effect_FormOf(1);
    launch.index = 0;
    launch.point = D3DXVECTOR3(0, 0, 0);
    launch.flag = 1;
    ASSERT_NE(Effect_GetLauncher(1)(launch), nullptr);

    IDirect3DDevice9* device = D3DApp->Device;
    std::vector<D3DCOLOR> pixels;
    for (int frame = 0; frame <= 18; ++frame) { // 0.3 s at 1/60 s
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Effect_BeginFrame();
        Effect_UpdateAll(frame == 0 ? 0.0f : 1.0f / 60.0f);
        model->Draw(nullptr, &env, nullptr);
        {
            const RenderStateSetter pass(LayerTwo, 3);
            Effect_DrawLayer(2);
        }
        EXPECT_EQ(device->EndScene(), D3D_OK);
        Effect_EndFrame();
        pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    }
    // The mean colour of a square of the ground around (x, z).
    auto mean = [&pixels](float x, float z, int half) {
        Rgb sum{0, 0, 0};
        int n = 0;
        const int cx = static_cast<int>(125 + x * 5), cy = static_cast<int>(100 - z * 5);
        for (int y = cy - half; y <= cy + half; ++y)
            for (int px = cx - half; px <= cx + half; ++px, ++n) {
                const D3DCOLOR c = pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(px)];
                sum.r += c >> 16 & 0xFF;
                sum.g += c >> 8 & 0xFF;
                sum.b += c & 0xFF;
            }
        return Rgb{sum.r / n, sum.g / n, sum.b / n};
    };
    const Rgb target = mean(0, 0, 10);
    const Rgb far = mean(22, 17, 3);
    EXPECT_GT(target.r, far.r + 40) << target.r << " " << target.g << " " << target.b;
    EXPECT_GT(target.r, target.g + 40);
    EXPECT_GT(target.r, target.b + 20);
    // The far corner keeps the sun's grey.
    EXPECT_NEAR(far.r, far.g, 6);
    EXPECT_NEAR(far.g, far.b, 6);

    Effect_ClearAll();
    Effect_ClearLaunchers();
    model->Release();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
