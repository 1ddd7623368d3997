// The facing arrows on the OpenGL device, read back: with the direction
// choice on, four arrows in the panel's colour lie 2.0 from the point in the
// four board directions, and nothing is drawn at the point itself; with it
// off, none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "engine/app/App.h"
#include "field/XModel.h"
#include "sprite/BillboardCore.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

TEST(BattlePanelGlTest, TheFacingArrowsLieAroundTheUnitOnlyWhileTheChoiceIsOn) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("battlepanel_gl");
    folders.Put("mesh/map/field.x", SceneXText({FlatQuad(-25, -20, 25, 20, 0, "grey.png")}));
    folders.Put("mesh/map/grey.png", WritePngSolid(8, 8, 0xFF808080));

    HWND window = GlDevice_Window("battlepanel", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    BillboardCore& core = BillboardCore::Instance();
    std::unique_ptr<BATTLESYSTEM> battle;
    struct Cleanup {
        BillboardCore& core;
        std::unique_ptr<BATTLESYSTEM>& battle;
        HWND window;
        ~Cleanup() {
            battle.reset();
            core.Clear();
            BattleSeam_Reset();
            D3D_DestroyAll();
            DestroyWindow(window);
            Plat_UseTestWindowBackend();
        }
    } cleanup{core, battle, window};
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = static_cast<int>(kWidth);
    ScreenHeight = static_cast<int>(kHeight);

    battle = std::make_unique<BATTLESYSTEM>();
    CXModel* model = new CXModel();
    ASSERT_TRUE(model->Load((folders.Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr));
    model->SetDrawCallback(Battle_FieldDrawCallback, battle.get());
    battle->fieldModel = model;
    FieldEnv& env = battle->fieldEnv;
    env.Camera.Set(D3DXVECTOR3(0, 0, 0), 0, 1.2f, 20);
    env.Perspective[0] = D3DX_PI / 3;
    env.Perspective[1] = static_cast<float>(kWidth) / kHeight;
    env.Lighting = 1;
    env.Ambient = 0xFFFFFFFF;
    env.Light.Diffuse = D3DCOLORVALUE{0, 0, 0, 0};
    battle->panel.Attach(&battle->dispatcher);

    auto frame = [&] {
        FRAMEMESSAGE message;
        message.drawEnabled = true;
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_TRUE(battle->Draw(&message, nullptr));
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return GlDevice_BackBufferPixels(kWidth, kHeight);
    };
    auto at = [&](const std::vector<D3DCOLOR>& pixels, const D3DXVECTOR3& world) {
        D3DXVECTOR3 screen;
        battle->view.Project(&screen, &world);
        if (!(screen.x >= 0 && screen.y >= 0 && screen.x < kWidth && screen.y < kHeight)) {
            ADD_FAILURE() << "off screen: " << world.x << "," << world.z;
            return D3DCOLOR{0xDEAD};
        }
        return pixels[static_cast<size_t>(screen.y) * kWidth + static_cast<size_t>(screen.x)];
    };
    const D3DXVECTOR3 arrows[4] = {{0, 0.1f, 2}, {-2, 0.1f, 0}, {0, 0.1f, -2}, {2, 0.1f, 0}};

    battle->panel.SetArrowPosition(D3DXVECTOR3(0, 0.1f, 0));
    battle->panel.EnableDirectionChoice(true);
    std::vector<D3DCOLOR> pixels = frame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GlDevice_Near(at(pixels, arrows[i]), 0x80FFFF, 8)) << "arrow " << i;
    EXPECT_TRUE(GlDevice_Near(at(pixels, D3DXVECTOR3(0, 0, 0)), 0x808080, 6)) << "the ground at the unit";

    battle->panel.EnableDirectionChoice(false);
    pixels = frame();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GlDevice_Near(at(pixels, arrows[i]), 0x808080, 6)) << "no arrow " << i;
}

} // namespace
