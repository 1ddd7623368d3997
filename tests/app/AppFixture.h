// The shell's state on the test window backend, the null device and the
// fake clock, in a throw-away program folder with its own settings file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "app/FrameTick.h"
#include "app/Seams.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "platform/d3d9/null_device.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/keys.h"
#include "platform/win32/registry.h"
#include "script/CScript.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/SaveSlots.h"
#include "script/ScriptSeams.h"
#include "sprite/SpriteAnime.h"
#include "sprite/UIWindow.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KgaWriter.h"

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("app_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Plat_RegistryUseFile(folders->User() + "settings.reg");
        Plat_UseTestWindowBackend();
        Plat_SetTestScreenSize(1920, 1080);
        Plat_UseNullDevice(true);
        Plat_UseFakeClock(true);
        Plat_AdvanceFakeClock(10.0); // the frame clock treats 0 as "no tick yet"
        ResetGlobals();
        ASSERT_TRUE(D3D_CreateApplication());
        // ResetGlobals leaves PresentParameters alone, so a test that changes it, such as
        // Windowed, has to put it back.
        D3DPRESENT_PARAMETERS pp = PresentParameters;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        PresentParameters = pp;
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(SUCCEEDED(D3DApp->SetDevice(nullptr, &PresentParameters, 0, D3DDEVTYPE_HAL, 0x44)));
    }
    void TearDown() override {
        // A battle a test made goes before the device does.
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        BattleSeam_Reset();
        ScriptBattle_Reset();
        UI_DestroyAllWindows();
        FreeScene(true);
        SpriteAnime_DeleteAll();
        D3D_DestroyAll();
        SeamTest = {};
        ResetGlobals();
        Plat_UseFakeClock(false);
        Plat_UseTestWindowBackend();
        Plat_RegistryUseFile("");
        // Last, because the settings file used until now lies in its user folder.
        folders.reset();
    }
    // Runs before and after each test, so nothing set here passes from one test to the next in
    // either direction.
    static void ResetGlobals() {
        SeamTest = {};
        ScriptSeamTest = {};
        SaveSeamTest = {};
        ScriptMachine.Clear();
        SaveSlots_Reset();
        Adventure_ModeStack().clear();
        Adv = AdventureState{};
        // Only forgets the handle; a test that made a window destroys it before this.
        MainWindow = nullptr;
        UserPause = SingleStep = DialogMode = ForceDeviceReset = SwallowActivationClick = 0;
        AppActive = 1;
        SpeedFactor = 1.0f;
        GameMode = GAMEMODE_NONE;
        ScreenWidth = 800;
        ScreenHeight = 600;
        TypedKeys[0] = '\0';
        App_ResetFrameClock();
    }
    // Needs a live device: destroying the main window sets D3DApp->Device to null.
    Plat_NullDevice* Null() const { return Plat_NullDevice::From(D3DApp->Device); }

    // A visible, running sprite animation of one page (64 x 64 picture),
    // whose step callback counts into `steps`.
    SpriteAnime* MakeSpriteAnime(int* steps) const {
        const std::vector<std::uint8_t> png =
            WritePngRgba(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0xFF));
        folders->Put("sprite/a.png", png);
        const std::vector<BYTE> kga = Fixture::KgaWriter::Minimal("KGA4", "p0").Build();
        // Both files must be in place before the animation is created by its name, "tick".
        folders->Put("sprite/tick.kga", kga);
        SpriteAnime* anime = SpriteAnime_Create("tick");
        if (!anime || !anime->Play("idle", SPRITEANIME_PLAY, 0)) return nullptr;
        // The lambda captures nothing, so the counter's address travels as the user value; the int
        // must outlive the animation's last step.
        anime->SetStepCallback(
            [](SpriteAnime*, int32_t, uintptr_t user) -> int32_t {
                ++*reinterpret_cast<int*>(user);
                return 1;
            },
            reinterpret_cast<uintptr_t>(steps));
        // The caller does not delete it; TearDown's SpriteAnime_DeleteAll does.
        return anime;
    }

    std::unique_ptr<ArchiveFolders> folders;
};
