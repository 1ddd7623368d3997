// A battle on the OpenGL device in a window of its own, over a flat grey
// 50 x 40 field lit by white ambient light only, for the display tests that
// read back what the battle frame drew. The battle and the sprites go before
// the device and the window.
#pragma once

#include <gtest/gtest.h>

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

class BattleGlScene {
  public:
    // The program folder with the field; more files may go in before Open.
    BattleGlScene(const char* name, UINT width, UINT height) : folders(name), width(width), height(height) {
        folders.Put("mesh/map/field.x", SceneXText({FlatQuad(-25, -20, 25, 20, 0, "grey.png")}));
        folders.Put("mesh/map/grey.png", WritePngSolid(8, 8, 0xFF808080));
    }
    ~BattleGlScene() {
        if (!window) return;
        battle.reset();
        BillboardCore::Instance().Clear();
        BattleSeam_Reset();
        D3D_DestroyAll();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
    }
    BattleGlScene(const BattleGlScene&) = delete;
    BattleGlScene& operator=(const BattleGlScene&) = delete;

    // The window, the device and a battle over the field, its camera on the
    // field's middle at `tilt` and `distance`.
    ::testing::AssertionResult Open(const char* className, float tilt, float distance) {
        window = GlDevice_Window(className, width, height);
        if (!window) return ::testing::AssertionFailure() << "no window";
        ::testing::AssertionResult device = GlDevice_Create(window, width, height);
        if (!device) return device;
        ScreenWidth = static_cast<int>(width);
        ScreenHeight = static_cast<int>(height);

        battle = std::make_unique<BATTLESYSTEM>();
        CXModel* model = new CXModel();
        if (!model->Load((folders.Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr)) {
            model->Release();
            return ::testing::AssertionFailure() << "the field does not load";
        }
        model->SetDrawCallback(Battle_FieldDrawCallback, battle.get());
        battle->fieldModel = model;
        FieldEnv& env = battle->fieldEnv;
        env.Camera.Set(D3DXVECTOR3(0, 0, 0), 0, tilt, distance);
        env.Perspective[0] = D3DX_PI / 3;
        env.Perspective[1] = static_cast<float>(width) / static_cast<float>(height);
        env.Lighting = 1;
        env.Ambient = 0xFFFFFFFF;
        env.Light.Diffuse = D3DCOLORVALUE{0, 0, 0, 0};
        return ::testing::AssertionSuccess();
    }

    // One battle frame drawn on the device and read back; empty, with a
    // failure, when the scene does not open or close.
    std::vector<D3DCOLOR> DrawFrame() const {
        FRAMEMESSAGE message;
        message.drawEnabled = true;
        IDirect3DDevice9* device = D3DApp->Device;
        if (device->BeginScene() != D3D_OK) {
            ADD_FAILURE() << "the scene does not begin";
            return {};
        }
        EXPECT_TRUE(battle->Draw(&message, nullptr));
        if (device->EndScene() != D3D_OK) {
            ADD_FAILURE() << "the scene does not end";
            return {};
        }
        std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(width, height);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height);
        return pixels;
    }

    // The pixel of a read-back frame where the battle's view puts a world
    // point; a failure and 0xDEAD when it is off screen.
    D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, const D3DXVECTOR3& world) const {
        D3DXVECTOR3 screen;
        battle->view.Project(&screen, &world);
        if (!(screen.x >= 0 && screen.y >= 0 && screen.x < static_cast<float>(width) &&
              screen.y < static_cast<float>(height))) {
            ADD_FAILURE() << "off screen: " << world.x << "," << world.y << "," << world.z << " -> "
                          << screen.x << "," << screen.y;
            return D3DCOLOR{0xDEAD};
        }
        return pixels[static_cast<size_t>(screen.y) * width + static_cast<size_t>(screen.x)];
    }

    ArchiveFolders folders;
    std::unique_ptr<BATTLESYSTEM> battle;

  private:
    UINT width, height;
    HWND window = nullptr;
};
