/*
 * Runs whole adventure frames against small scripts written as text and checks what the player
 * would see. Scripted mouse and keyboard input is polled first; then the frame runs its timers,
 * ends a wait if it can and lets the script go on to the next one. The results are read from the
 * backlog and the shared Adv state. Two built-ins put in by the fixture start the click wait and
 * the timed wait, and a derived fixture adds the debug window.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/listdialog.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/DebugVariables.h"
#include "tests/script/ScriptFixture.h"

namespace {

// A made-up handle: the scripted input and the window procedure are only handed it, so no real
// window is created.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
constexpr DWORD kShared = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

using Lines = std::vector<std::string>;

// The click wait and the timed wait as the script's built-ins set them up.
bool WaitClickBuiltin(ScriptArgList, float) {
    // Returning false stops the script at this call, so the lines after it run only once a frame
    // has ended the wait.
    Adv.waitingClick = true;
    Adv.windowShown = true;
    Backlog_Instance().ClearPendingVoice();
    return false;
}
bool WaitBuiltin(ScriptArgList args, float) {
    // "push int 300" and "builtin 2 1" arrive here as one argument, giving 300 ms. A wait of 0
    // still holds the script until the next frame.
    Adv.waitMs = args.empty() ? 0 : args[0].ToInt32();
    return false;
}

class AdventureFrameTest : public ScriptFixture {
  protected:
    // The base class goes first because it empties every built-in slot and would wipe slots 1 and
    // 2. The scripted input is chosen before DI_Create so that the devices come from it.
    void SetUp() override {
        ScriptFixture::SetUp();
        Plat_DInputUseScripted();
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        ASSERT_EQ(DIApplication::SetMouseDevice(kWindow, kShared), DI_OK);
        ASSERT_EQ(DIApplication::SetKeyboardDevice(kWindow, kShared), DI_OK);
        ScriptBuiltins[1] = WaitClickBuiltin;
        ScriptBuiltins[2] = WaitBuiltin;
        AdvEffectEnable = 1;
        MsgAutoInterval = 1000;
        ScreenWidth = 800;
        ScreenHeight = 600;
        GameMode = GAMEMODE_NONE;
    }
    // The base class goes last: it resets Adv and lets go of the archive folders, so the devices,
    // windows and scene are released before that.
    void TearDown() override {
        DI_Destroy();
        Plat_DInputUseScripted();
        UI_DestroyAllWindows();
        FreeScene(true);
        ScriptFixture::TearDown();
    }
    // Puts the script on the machine without running a line of it; the first Frame does that.
    void Start(const std::string& source) {
        Write("main", source);
        ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    }
    // One frame: the input is polled, then the adventure frame runs.
    void Frame(double dt = 0.016) {
        DIApplication::Poll(DI_ALL);
        Adventure_Update(dt);
    }
    void Click() {
        Plat_DInputScriptMouseButton(0, true);
        Frame();
        Plat_DInputScriptMouseButton(0, false);
        // This poll takes in the release without running a frame, so the next Click is seen as a
        // new press.
        DIApplication::Poll(DI_ALL);
    }
    static Lines Shown() {
        Lines out;
        // Entries come newest first, so each goes in at the front and the result reads oldest
        // first.
        for (const BacklogEntry& e : Backlog_Instance().Entries())
            out.insert(out.begin(), e.text);
        return out;
    }
};

TEST_F(AdventureFrameTest, AClickEndsTheWaitAndTheScriptRunsOn) {
    Start("msg \"a\"\nbuiltin 1 0\nmsg \"b\"\nbuiltin 1 0\nend\n");
    Frame();
    EXPECT_EQ(Shown(), Lines{"a"});
    EXPECT_TRUE(Adv.waitingClick);
    Frame();
    Frame();
    EXPECT_EQ(Shown(), Lines{"a"});
    // The press ends the wait, and the same frame runs on through "b" to the second wait.
    Click();
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
    EXPECT_TRUE(Adv.waitingClick); // the second wait
    // Return works like the click: it ends the second wait, and the script reaches its end in that
    // frame.
    Plat_DInputScriptKey(DIK_RETURN, true);
    Frame();
    Plat_DInputScriptKey(DIK_RETURN, false);
    EXPECT_FALSE(ScriptMachine.HasFrames());
}

TEST_F(AdventureFrameTest, HoldingControlSkipsWithoutSwitchingSkipModeOn) {
    Start("msg \"a\"\nbuiltin 1 0\nmsg \"b\"\nbuiltin 1 0\nmsg \"c\"\nbuiltin 1 0\nend\n");
    Frame();
    Plat_DInputScriptKey(DIK_LCONTROL, true);
    Frame(); // one wait ends in each frame
    // Holding the key sets only skipActive, which falls again once the key is up; skipMode is the
    // lasting switch that ToggleSkipMode turns.
    EXPECT_TRUE(Adv.skipActive);
    EXPECT_FALSE(Adv.skipMode);
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
    Frame();
    EXPECT_EQ(Shown(), (Lines{"a", "b", "c"}));
    Plat_DInputScriptKey(DIK_LCONTROL, false);
    Frame();
    EXPECT_FALSE(Adv.skipActive);

    // The script may forbid skipping.
    Adv.skipForbidden = true;
    // With skipping forbidden, neither the toggle nor the held key gets through.
    ToggleSkipMode();
    Plat_DInputScriptKey(DIK_RCONTROL, true);
    Frame();
    EXPECT_FALSE(Adv.skipActive);
    EXPECT_FALSE(Adv.skipMode);
}

TEST_F(AdventureFrameTest, ACancelHidesTheWindowAndTheNextClickOnlyShowsIt) {
    Start("msg \"a\"\nbuiltin 1 0\nmsg \"b\"\nend\n");
    Frame();
    // Space cancels here: it hides the window but leaves the click wait standing.
    Plat_DInputScriptKey(DIK_SPACE, true);
    Frame();
    Plat_DInputScriptKey(DIK_SPACE, false);
    EXPECT_FALSE(Adv.windowShown);
    EXPECT_FLOAT_EQ(Adv.windowFade, 0.2f);
    // This click is spent on showing the window again; the one after it ends the wait and lets "b"
    // through.
    Click();
    EXPECT_TRUE(Adv.windowShown);
    EXPECT_TRUE(Adv.waitingClick);
    EXPECT_EQ(Shown(), Lines{"a"});
    Click();
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
}

TEST_F(AdventureFrameTest, ATimedWaitEndsInsideTheFrameThatOutlastsIt) {
    Start("push int 300\nbuiltin 2 1\nmsg \"a\"\npush int 300\nbuiltin 2 1\nmsg \"b\"\nend\n");
    Frame(0.001);
    EXPECT_EQ(Adv.waitMs, 300);
    EXPECT_TRUE(Shown().empty());
    Frame(0.5); // the wait ends inside this frame and the script runs on
    EXPECT_EQ(Shown(), Lines{"a"});
    // The 200 ms by which the 500 ms frame outlasts the first wait are not taken from the second,
    // which starts at its full 300.
    EXPECT_EQ(Adv.waitMs, 300);
    // 299 of the 300 ms pass, so the wait must hold for one more millisecond.
    Frame(0.299);
    EXPECT_EQ(Shown(), Lines{"a"});
    Frame(0.001);
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
}

TEST_F(AdventureFrameTest, AutoModeEndsAClickWaitAfterTheAutoInterval) {
    Start("msg \"a\"\nbuiltin 1 0\nmsg \"b\"\nend\n");
    Frame();
    ToggleAutoMode();
    EXPECT_TRUE(Adv.autoMode);
    // Auto mode turns the click wait into a timed one of MsgAutoInterval, 1000 ms. The next 500 ms
    // leave it standing; 600 more make 1100 and end it.
    Frame();
    EXPECT_FALSE(Adv.waitingClick);
    EXPECT_EQ(Adv.waitMs, 1000);
    Frame(0.5);
    EXPECT_EQ(Shown(), Lines{"a"});
    Frame(0.6);
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
    // A click leaves auto mode.
    Click();
    EXPECT_FALSE(Adv.autoMode);
}

TEST_F(AdventureFrameTest, CurtainsAndOpenWindowsHoldTheScriptButAFadeDoesNot) {
    // The wait of 0 ms keeps "b" for a later frame, so the curtain can be tested on "a" and the
    // open window on "b".
    Start("msg \"a\"\npush int 0\nbuiltin 2 1\nmsg \"b\"\nend\n");
    Adv.curtain.timeLeft = 1.0;
    Frame(0.5);
    EXPECT_TRUE(Shown().empty());
    Frame(0.5); // the curtain ends in this frame's timers, before the script runs
    EXPECT_EQ(Shown(), Lines{"a"});
    Adv.windowFade = 0.2f;
    UIWindow* choice = UI_CreateWindow(
        10, 10, 100, 100, 24, [](UIWindow*, int, intptr_t, uintptr_t) { return 0; }, 0, 0);
    ASSERT_NE(choice, nullptr);
    Frame();
    EXPECT_EQ(Shown(), Lines{"a"});
    // Both toggles do nothing while a window is open.
    ToggleSkipMode();
    ToggleAutoMode();
    EXPECT_FALSE(Adv.skipMode);
    EXPECT_FALSE(Adv.autoMode);
    delete choice;
    Frame();
    EXPECT_EQ(Shown(), (Lines{"a", "b"}));
}

TEST_F(AdventureFrameTest, TheWheelPagesTheBacklogOnlyDuringAClickWait) {
    Start("msg \"a\"\nbuiltin 1 0\nmsg \"b\"\nbuiltin 1 0\nend\n");
    Frame();
    Click();
    // The wheel's signed travel is in the high word of wParam: 120 is a notch up, and 0xFF88 is
    // 65416 - 65536 = -120, a notch down. The procedure returns 0 when it takes the message and 1
    // when it leaves it.
    EXPECT_EQ(Adventure_WindowProc(kWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 0);
    EXPECT_TRUE(Backlog_Instance().IsViewing());
    EXPECT_EQ(Backlog_Instance().Current()->text, "a");
    EXPECT_EQ(Adventure_WindowProc(kWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF88) << 16, 0), 0);
    Frame(); // the wait shows the newest entry and viewing ends
    EXPECT_FALSE(Backlog_Instance().IsViewing());
    Adv.waitingClick = false;
    EXPECT_EQ(Adventure_WindowProc(kWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 1);
}

// A name finds its row by its first letters, whatever their case, and one that fits no row, such
// as "Zz001", counts as off. Row 0 is the one behind "Ka", so its switch decides, unless
// VoiceVolume is 0, which silences it as well.
TEST(VoiceSwitches, NamesArePairedWithTheirRowsByPrefix) {
    VoiceVolume = 10000;
    VoiceRow* table = Adventure_VoiceTable();
    for (int i = 0; i < VOICE_ROW_COUNT; ++i)
        table[i].enabled = true, table[i].existed = true;
    EXPECT_TRUE(IsVoiceEnabled("KA001"));
    EXPECT_TRUE(IsVoiceEnabled("ka001"));
    EXPECT_FALSE(IsVoiceEnabled("*a001"));
    EXPECT_FALSE(IsVoiceEnabled("Zz001"));
    SetVoiceEnabled(table[0].controlId, 0);
    EXPECT_FALSE(IsVoiceEnabled("Ka001"));
    SetVoiceEnabled(table[0].controlId, 1);
    VoiceVolume = 0;
    EXPECT_FALSE(IsVoiceEnabled("Ka001"));
    VoiceVolume = 10000;
    EXPECT_EQ(GetPadButton(3), 3);
}

} // namespace

namespace {

class AdventureDebugWindowTest : public AdventureFrameTest {
  protected:
    // The base class must run first, since it makes the folders that variable.txt is put into.
    // Windowed is a program-wide setting, so its old value is kept for TearDown.
    void SetUp() override {
        AdventureFrameTest::SetUp();
        Plat_UseListDialogStandIn(true);
        TypedKeys[0] = '\0';
        windowed = PresentParameters.Windowed;
        folders->Put("script/variable.txt", "var\nresult\nflag\nend\n");
    }
    // The window is closed before the base class resets Adv, which holds its handle.
    void TearDown() override {
        DebugWindow_Close();
        Plat_UseListDialogStandIn(false);
        PresentParameters.Windowed = windowed;
        TypedKeys[0] = '\0';
        AdventureFrameTest::TearDown();
    }
    // Column 2 holds the value as text. With no list shown, or too few rows, the "?" fails the
    // comparison instead of reading outside the rows.
    static std::string Shown(size_t row) {
        Plat_ListLayout layout;
        if (!Plat_ShownListDialog(DebugWindow_List(), &layout) || row >= layout.rows.size()) return "?";
        return layout.rows[row][2];
    }
    BOOL windowed = TRUE;
};

TEST_F(AdventureDebugWindowTest, TheTypedWordOpensItInTheWindowOnly) {
    Start("builtin 1 0\nbuiltin 1 0\nend\n");
    std::strcpy(TypedKeys, "plodwink");
    PresentParameters.Windowed = FALSE;
    Frame();
    // In a build without the debug window the word must stay untouched even in windowed mode, and
    // the remaining checks do not apply.
    if (!DebugWindow_Built()) {
        PresentParameters.Windowed = TRUE;
        Frame();
        EXPECT_EQ(Adv.debugWindow, nullptr) << "a build without the window never opens it";
        EXPECT_STREQ(TypedKeys, "plodwink");
        return;
    }
    EXPECT_EQ(Adv.debugWindow, nullptr) << "never over the full screen";
    EXPECT_STREQ(TypedKeys, "plodwink") << "the word stays for the window";

    PresentParameters.Windowed = TRUE;
    Frame();
    HWND window = Adv.debugWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(TypedKeys, "");
    // While it is open the word is not taken again.
    std::strcpy(TypedKeys, "plodwink");
    Frame();
    EXPECT_EQ(Adv.debugWindow, window);
    EXPECT_STREQ(TypedKeys, "plodwink");

    // The rows are rewritten before each step the script runs, not while it waits.
    ScriptMachine.SetVar(1, 9);
    // The script is still waiting, so row 1 keeps its 0 although the variable is already 9; the
    // click below lets the script step and the row catches up.
    Frame();
    EXPECT_EQ(Shown(1), "0");
    Click();
    EXPECT_EQ(Shown(1), "9");
}

} // namespace
