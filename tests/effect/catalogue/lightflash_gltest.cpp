// A light flash lighting a field model drawn by the OpenGL device: the
// ground around the flash brightens while it is lit, its far corners stay
// under the field's own dim light, and all of it goes back once the flash
// has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effect/catalogue/LightFlash.h"
#include "effect/framework/Effect.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 250, kHeight = 200;

int Grey(D3DCOLOR c) {
    return static_cast<int>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
}

class LightFlashGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        folders = std::make_unique<ArchiveFolders>("lightflash_gl");
        window = GlDevice_Window("lightflashgl", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        Effect_ClearAll();
    }
    void TearDown() override {
        Effect_ClearAll();
        if (model) model->Release();
        if (window) {
            D3D_DestroyAll();
            DestroyWindow(window);
            Plat_UseTestWindowBackend();
        }
        folders.reset();
    }

    // One effect frame over the field; the pixels.
    std::vector<D3DCOLOR> Frame(float dt) {
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Effect_BeginFrame();
        Effect_UpdateAll(dt);
        model->Draw(nullptr, &env, nullptr);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        Effect_EndFrame();
        std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
        pixels.resize(static_cast<size_t>(kWidth) * kHeight);
        return pixels;
    }
    // From straight above, 5 pixels a unit.
    static int At(const std::vector<D3DCOLOR>& p, float x, float z) {
        return Grey(p[static_cast<size_t>(100 - z * 5) * kWidth + static_cast<size_t>(125 + x * 5)]);
    }

    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    CXModel* model = nullptr;
    FieldEnv env;
};

TEST_F(LightFlashGlTest, AFlashLightsTheGroundAroundItUntilItEnds) {
    // White ground, cut finely enough for lighting by vertex.
    folders->Put("mesh/map/white.png", WritePngSolid(8, 8, 0xFFFFFFFF));
    SceneQuad ground = FlatQuad(-25, -20, 25, 20, 0, "white.png");
    ground.steps = 20;
    folders->Put("mesh/map/field.x", SceneXText({ground}));
    folders->Put("mesh/map/field.txt", "");
    model = new CXModel();
    ASSERT_TRUE(model->Load((folders->Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr));

    GlDevice_LookDown();
    // The field's own light: a dim sun in slot 0, no ambient.
    GlDevice_LightFromAbove(0, 0.1f);

    const std::vector<D3DCOLOR> before = Frame(0);
    const int dim = At(before, 0, 0);
    EXPECT_NEAR(dim, 26, 4);
    EXPECT_NEAR(At(before, 20, 15), dim, 3);

    // Rise 0.1 s, hold 1 s, fall 0.1 s, 3 units above the middle.
    ASSERT_NE(LightFlash(0.1f, 1.0f, 0.1f, {0, 3, 0}, LightFlash_Colour(0xFFFFFF), 20.0f), nullptr);
    Frame(0);
    const std::vector<D3DCOLOR> lit = Frame(0.2f);
    BOOL on = FALSE;
    D3DApp->Device->GetLightEnable(1, &on);
    EXPECT_TRUE(on) << "the flash takes the first slot the field left free";
    EXPECT_GT(At(lit, 0, 0), 240) << "under the flash";
    EXPECT_GT(At(lit, 5, 0), At(lit, 15, 0)) << "fading with distance";
    // Some 31 units away only a little of the light's ambient part is left.
    EXPECT_LT(At(lit, 24, 19), dim + 32) << "the far corner";

    // The timer fires at 1.1 s; the fall is over 0.1 s later.
    for (int i = 0; i < 12; ++i)
        Frame(0.1f);
    EXPECT_TRUE(Effect_Manager().effects.IsEmpty());
    D3DApp->Device->GetLightEnable(1, &on);
    EXPECT_FALSE(on);
    const std::vector<D3DCOLOR> after = Frame(0.1f);
    EXPECT_NEAR(At(after, 0, 0), dim, 3);
}

} // namespace
