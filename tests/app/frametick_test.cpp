#include "app/FrameTick.h"
#include "app/AppWindow.h"
#include "tests/app/AppFixture.h"

#include "engine/core/Clock.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DPlane.h"
#include "script/ScriptBuiltins.h"
#include "script/TitleScreen.h"
#include "tests/fixtures/ScriptFiles.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace {

class FrameTickTest : public AppFixture {};

// The first tick of a run sets the clock and gives the shortest step; its
// 1 ms sleep counts in the next step.
TEST_F(FrameTickTest, StepIsTheTimeSinceThePreviousTick) {
    App_Tick(1);
    EXPECT_DOUBLE_EQ(FrameStep, FRAME_STEP_MIN);
    Plat_AdvanceFakeClock(0.020);
    App_Tick(1);
    EXPECT_NEAR(FrameStep, 0.021, 1e-9);
    EXPECT_EQ(FrameSpriteMilliseconds, 21);
}

TEST_F(FrameTickTest, ShortStepSleepsOneMillisecondAndBecomesTheMinimum) {
    App_Tick(1);
    Plat_AdvanceFakeClock(0.0005);
    const double before = Clock_GetSeconds();
    App_Tick(1);
    EXPECT_NEAR(Clock_GetSeconds() - before, 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(FrameStep, 0.002);
    EXPECT_EQ(FrameSpriteMilliseconds, 2);
}

TEST_F(FrameTickTest, NoSleepWhenTwoMillisecondsPassed) {
    App_Tick(1);
    Plat_AdvanceFakeClock(0.005);
    const double before = Clock_GetSeconds();
    App_Tick(1);
    EXPECT_DOUBLE_EQ(Clock_GetSeconds(), before);
}

TEST_F(FrameTickTest, LongDelayIsClampedToOneFifteenth) {
    App_Tick(1);
    Plat_AdvanceFakeClock(5.0);
    App_Tick(1);
    EXPECT_DOUBLE_EQ(FrameStep, 1.0 / 15.0);
}

TEST_F(FrameTickTest, PauseGivesZeroStepAndZeroSpriteMilliseconds) {
    App_Tick(1);
    UserPause = 1;
    Plat_AdvanceFakeClock(0.05);
    App_Tick(1);
    EXPECT_EQ(FrameStep, 0.0);
    EXPECT_EQ(FrameSpriteMilliseconds, 0);

    // The first step after a pause of any length is at most 1/15 s.
    Plat_AdvanceFakeClock(30.0);
    App_Tick(1);
    UserPause = 0;
    Plat_AdvanceFakeClock(0.5);
    App_Tick(1);
    EXPECT_DOUBLE_EQ(FrameStep, 1.0 / 15.0);
}

TEST_F(FrameTickTest, RepaintTickAndDialogModeDrawWithZeroStep) {
    App_Tick(1);
    Plat_AdvanceFakeClock(0.02);
    const UINT presents = Null()->PresentCount();
    App_Tick(0);
    EXPECT_EQ(FrameStep, 0.0);
    EXPECT_EQ(Null()->PresentCount(), presents + 1);

    App_SetDialogMode(1);
    EXPECT_EQ(UserPause, 1);
    Plat_AdvanceFakeClock(0.02);
    App_Tick(1);
    EXPECT_EQ(FrameStep, 0.0);
    App_SetDialogMode(0);
    EXPECT_EQ(DialogMode, 0);
    EXPECT_EQ(UserPause, 0);
}

TEST_F(FrameTickTest, SingleStepAdvancesOneTwentyFourthAndPausesAgain) {
    App_Tick(1);
    UserPause = 1;
    App_WndProc(nullptr, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(UserPause, 0);
    EXPECT_EQ(SingleStep, 1);
    Plat_AdvanceFakeClock(0.5);
    App_Tick(1);
    EXPECT_DOUBLE_EQ(FrameStep, 1.0 / 24.0);
    EXPECT_EQ(UserPause, 1);
    EXPECT_EQ(SingleStep, 0);
    // Paused again: nothing moves.
    Plat_AdvanceFakeClock(0.5);
    App_Tick(1);
    EXPECT_EQ(FrameStep, 0.0);
}

TEST_F(FrameTickTest, SpeedFactorScalesTheStep) {
    App_Tick(1);
    SpeedFactor = 0.25f;
    Plat_AdvanceFakeClock(1.0 / 60.0 - 0.001); // the first tick's sleep adds 1 ms
    App_Tick(1);
    EXPECT_NEAR(FrameStep, 0.25 / 60.0, 1e-7); // the fake clock counts whole nanoseconds
    EXPECT_EQ(FrameSpriteMilliseconds, 4);

    Plat_AdvanceFakeClock(3.0);
    App_Tick(1);
    EXPECT_NEAR(FrameStep, 0.25 / 15.0, 1e-9);
}

TEST_F(FrameTickTest, StepMillisecondsAreAtLeastOneUnlessZero) {
    EXPECT_EQ(App_StepMilliseconds(0.0), 0);
    EXPECT_EQ(App_StepMilliseconds(0.0004), 1);
    EXPECT_EQ(App_StepMilliseconds(0.0419), 41);
}

TEST_F(FrameTickTest, ModeTickFollowsTheModeAtEntry) {
    // A title screen opened over a scene ends and hands mode 1 back: the frame
    // it leaves becomes the scene's background.
    // The scene waits in its first step, as a scene's first line would.
    folders->Put("script/scene.scr", Fixture::ScriptBytes("builtin 1 0\nend\n"));
    ScriptBuiltins[1] = [](ScriptArgList, float) {
        Adv.waitMs = 60000;
        return false;
    };
    ASSERT_TRUE(StartScript(File_MakePath(PATH_SCRIPT, "scene"), nullptr));
    ASSERT_EQ(GameMode, GAMEMODE_ADVENTURE);
    TitleCtrl = new TitleController();
    TitleCtrl->endFlag = 1;
    GameMode = GAMEMODE_TITLE;
    const D3DPlane* before = Scene.background;
    App_Tick(1);
    EXPECT_EQ(TitleCtrl, nullptr);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    ASSERT_NE(Scene.background, nullptr);
    EXPECT_NE(Scene.background, before) << "the frame was captured";
    const D3DPlane* captured = Scene.background;

    // Already in mode 1: the adventure frame runs, and nothing is captured again.
    Adv.keepBackground = false;
    App_Tick(1);
    EXPECT_TRUE(Adv.keepBackground) << "the adventure frame ran";
    EXPECT_EQ(Scene.background, captured);

    GameMode = GAMEMODE_NONE;
    Adv.keepBackground = false;
    App_Tick(1);
    EXPECT_FALSE(Adv.keepBackground);
    ScriptBuiltins[1] = nullptr;
}

TEST_F(FrameTickTest, IdleScriptMachineClearsTheTargetBlack) {
    Null()->ClearRecords();
    App_Tick(1);
    ASSERT_EQ(Null()->Clears().size(), 1u);
    EXPECT_EQ(Null()->Clears()[0].flags, D3DCLEAR_TARGET);
    EXPECT_EQ(Null()->Clears()[0].color, 0xFF000000u);

    folders->Put("script/idle.scr", Fixture::ScriptBytes("end"));
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "idle"), nullptr));
    Null()->ClearRecords();
    App_Tick(1);
    // With a script the adventure scene clears, with depth, inside its own drawing.
    ASSERT_FALSE(Null()->Clears().empty());
    EXPECT_EQ(Null()->Clears()[0].flags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
}

// The last script ends inside the adventure tick and the main window is sent
// its destroy message: the frame still ends with its present, on the same
// device, and the loop's quit message waits.
TEST_F(FrameTickTest, TheScriptsRunningOutEndTheFrameThenTheLoop) {
    ASSERT_NE(App_CreateMainWindow(), nullptr);
    folders->Put("script/start.scr", Fixture::ScriptBytes(".label top\nend\n"));
    ASSERT_TRUE(StartScript(File_MakePath(PATH_SCRIPT, "start"), "top"));
    IDirect3DDevice9* device = D3DApp->Device;
    const UINT presents = Null()->PresentCount();
    App_Tick(1);
    EXPECT_TRUE(App_IsScriptIdle());
    EXPECT_EQ(D3DApp->Device, device);
    EXPECT_EQ(Null()->PresentCount(), presents + 1);
    // The window lives on and asks to be painted: only the quit is looked for.
    MSG msg{};
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    // A window destroyed for real in the mode tick (a dialog's nested loop
    // let the player close it) took the device: the frame stops there.
    folders->Put("script/close.scr", Fixture::ScriptBytes("builtin 1 0\nend\n"));
    ScriptBuiltins[1] = [](ScriptArgList, float) {
        DestroyWindow(MainWindow);
        return false;
    };
    ASSERT_TRUE(StartScript(File_MakePath(PATH_SCRIPT, "close"), nullptr));
    App_Tick(1);
    EXPECT_EQ(D3DApp->Device, nullptr);
    ScriptBuiltins[1] = nullptr;
    MainWindow = nullptr;
}

TEST_F(FrameTickTest, TwoDimensionalPassStateAndPresent) {
    const UINT presents = Null()->PresentCount();
    App_Tick(1);
    EXPECT_EQ(Null()->PresentCount(), presents + 1);
    EXPECT_FALSE(Null()->InScene());
    DWORD v = 0;
    D3DApp->Device->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, 0u);
    D3DApp->Device->GetRenderState(D3DRS_ZWRITEENABLE, &v);
    EXPECT_EQ(v, 0u);
    D3DApp->Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    D3DApp->Device->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    D3DApp->Device->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    D3DApp->Device->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
}

TEST_F(FrameTickTest, MovieStopsTheFrameBeforeAnyDrawing) {
    static bool movie;
    movie = true;
    SeamTest.moviePlaying = [] { return movie; };
    int steps = 0;
    SpriteAnime* anime = MakeSpriteAnime(&steps);
    ASSERT_NE(anime, nullptr);
    const UINT presents = Null()->PresentCount();
    App_Tick(1);
    EXPECT_EQ(Null()->PresentCount(), presents);
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(anime->Drawn);
    // Without the movie the frame steps and draws the sprite players.
    movie = false;
    App_Tick(1);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(anime->Drawn);
}

bool g_movieStarted = false;

TEST_F(FrameTickTest, MovieStartedInTheModeTickSkipsThe2DPassAndPresent) {
    g_movieStarted = false;
    SeamTest.moviePlaying = [] { return g_movieStarted; };
    // A battle without a field runs its frame; the rules layer's per-frame
    // hook starts the movie.
    ASSERT_NE(Battle_Instance(BATTLE_INSTANCE_CREATE), nullptr);
    BattleSeam.BtlThinkUpdate = [](double) { g_movieStarted = true; };
    static int draws = 0;
    draws = 0;
    UI_CreateWindow(
        UI_AUTO, UI_AUTO, 100, 40, 20,
        [](UIWindow*, int message, intptr_t, uintptr_t) -> int32_t {
            if (message == UIMSG_DRAW) ++draws;
            return 0;
        },
        0, 0);
    GameMode = GAMEMODE_BATTLE;
    const UINT presents = Null()->PresentCount();
    App_Tick(1);
    EXPECT_EQ(Null()->PresentCount(), presents);
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(Null()->InScene());
    EXPECT_EQ(DialogMode, 0);
}

TEST_F(FrameTickTest, LostDeviceWaitsThenResets) {
    App_Tick(1);
    Null()->SimulateDeviceLoss();
    const UINT presents = Null()->PresentCount();
    App_Tick(1);
    EXPECT_EQ(Null()->PresentCount(), presents);
    Null()->EndDeviceLoss();
    App_Tick(1);
    EXPECT_EQ(D3DApp->Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(Null()->PresentCount(), presents + 1);
}

TEST_F(FrameTickTest, ForcedResetClearsTheRequest) {
    ForceDeviceReset = 1;
    App_Tick(1);
    EXPECT_EQ(ForceDeviceReset, 0);
}

TEST_F(FrameTickTest, DriverInternalErrorOnPresentResetsTheDevice) {
    Null()->FailNextPresent(D3DERR_DRIVERINTERNALERROR);
    App_Tick(1);
    // A reset puts the render states back to their defaults.
    DWORD v = 1;
    D3DApp->Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
}

TEST_F(FrameTickTest, FrameRateCountsFramesPerWindowOfOverOneSecond) {
    App_Tick(1);
    for (int i = 0; i < 9; ++i) {
        Plat_AdvanceFakeClock(0.1);
        App_Tick(1);
    }
    // 0.901 s after the window opened (the first tick's sleep): not over 1 s yet.
    EXPECT_EQ(FpsLastFrames, 1);
    Plat_AdvanceFakeClock(0.2);
    App_Tick(1);
    EXPECT_EQ(FpsLastFrames, 11);
    EXPECT_NEAR(FpsLastSeconds, 1.101, 1e-9);
    EXPECT_EQ(FpsFrameCount, 1);
}

// Paced frames sleep the rest of the display's period on the game's clock
// (the fake one here, which moves instead of sleeping); a frame that took
// longer than the period starts the turns afresh and sleeps nothing.
TEST_F(FrameTickTest, PacingSleepsTheRestOfTheRefreshPeriod) {
    const double period = App_FramePeriod();
    EXPECT_NEAR(period, 1.0 / 60, 1e-9); // the test device's display says 60 Hz or nothing
    App_PaceFrame();                     // the first turn is now
    const double start = Clock_GetSeconds();
    Plat_AdvanceFakeClock(0.005);
    App_PaceFrame();
    // Slept in whole milliseconds, up to the turn.
    EXPECT_NEAR(Clock_GetSeconds() - start, 0.016, 1e-9);
    // The next turn is a period after the last, not after the wake-up.
    App_PaceFrame();
    EXPECT_NEAR(Clock_GetSeconds() - start, 0.033, 1e-9);
    Plat_AdvanceFakeClock(0.050);
    const double late = Clock_GetSeconds();
    App_PaceFrame();
    EXPECT_DOUBLE_EQ(Clock_GetSeconds(), late);
    // The ticks' steps still follow the clock.
    App_Tick(1);
    Plat_AdvanceFakeClock(0.004);
    App_PaceFrame();
    App_Tick(1);
    EXPECT_NEAR(FrameStep, period, 0.001);
}

TEST_F(FrameTickTest, NoDeviceNoFrame) {
    D3D_DestroyAll();
    App_Tick(1); // must not touch a device
    EXPECT_EQ(D3DApp, nullptr);
}

} // namespace
