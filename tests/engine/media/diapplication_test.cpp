/*
 * Drives DIApplication and the DI_ start-up functions against a scripted DirectInput, where key
 * presses, unplugged pads, lost focus and failing calls happen exactly when a test asks for them.
 * A script call changes only the simulated hardware; the key, button and pad queries show it after
 * the next Poll. The fixture collects the debug output, so the tests check the returned HRESULT
 * and the log lines together, including the failures that must stay silent. The scripted backend,
 * mouse and keyboard settings, log flags, folders and registry file are process-wide, so each test
 * sets them anew.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/media/DIApplication.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "platform/dinput/script.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/registry.h"
#include "platform/win32/sysparams.h"

namespace fs = std::filesystem;

namespace {

// A made-up handle, since no window is created here. Focus is simulated with
// Plat_DInputScriptForeground instead.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
// Mouse and keyboard are shared with other programs, but can be acquired only while the window is
// in the foreground. The tests that take the focus away depend on the second flag.
constexpr DWORD kShared = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND; // 6
constexpr DWORD kPadFlags = DISCL_EXCLUSIVE | DISCL_FOREGROUND;  // 5

// Only the first field varies, so equal numbers give equal GUIDs: a test can store PadGuid(2) and
// later attach Pad(2, ...) as the same device.
GUID PadGuid(DWORD n) {
    return {0xAB000000 + n, 0x0102, 0x0304, {5, 6, 7, 8, 9, 10, 11, 12}};
}

// Pad n has instance GUID n and product GUID 0x100 + n, so the two differ and mixing them up
// shows. The joystick id is separate from n and decides which pad the search picks; -1 stands for
// a pad without an id.
Plat_DInputPadDesc Pad(DWORD n, int joystickId, const char* name = "Pad") {
    Plat_DInputPadDesc d{};
    d.instance = PadGuid(n);
    d.product = PadGuid(0x100 + n);
    d.instanceName = name;
    d.productName = "Test Pad";
    // The type is in the low byte and the subtype in the next one: 0x15 | (0x02 << 8) is 0x0215,
    // which SetUpLogsThePad expects as "0x15, sub:0x02".
    d.devType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    d.joystickId = joystickId;
    d.axes = 2;
    d.buttons = 12;
    d.povs = 1;
    return d;
}

class DIApplicationTest : public ::testing::Test {
  protected:
    // The process id and the test name keep the folders of tests running in parallel apart. The
    // registry goes to a file in there, so a pad GUID stored by one test is not found by the next
    // and the user's own settings stay untouched.
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = fs::temp_directory_path() / ("quorin_di_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        fs::create_directories(root / "cfg");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        Plat_RegistryUseFile((root / "cfg" / "settings.reg").string());
        Plat_SetDebugOutputSink(Capture, &captured);
        LogEnabled = 1;
        LogFirstWrite = 1;
        Plat_DInputUseScripted();
        Plat_SetSwapButtons(false);
        // -1 leaves the choice to the defaults, which KeyRepeatComesFromTheSystemSettings shows to
        // be delay 1 and speed 31.
        Plat_SetKeyboardRepeat(-1, -1);
    }
    void TearDown() override {
        // The instance goes first, while the backend that made its devices and the log sink are
        // still in place. The sink must be removed before the fixture dies, because it holds a
        // pointer to captured.
        DI_Destroy();
        Plat_DInputUseScripted();
        Plat_SetSwapButtons(false);
        Plat_SetKeyboardRepeat(-1, -1);
        Plat_SetDebugOutputSink(nullptr, nullptr);
        Plat_RegistryUseFile("");
        fs::remove_all(root);
    }

    // Static, so that it converts to the plain function pointer the sink takes; the string to
    // append to comes back through user.
    static void Capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }
    // Splits the captured text at LF and drops a CR before it. Text after the last LF is not
    // returned: "a\r\nb" gives just "a". An empty line counts as a line, so comparisons with a
    // whole vector notice it.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::string cur;
        for (char c : captured) {
            if (c == '\n') {
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                out.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return out;
    }
    // The whole line must match, not a part of it, so a test that expects a line to be absent has
    // to spell it exactly.
    bool Logged(const std::string& line) const {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }

    // The start-up's order: DirectInput, mouse, keyboard, then the pad.
    void StartUp(bool pad = false) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then runs
        // on with the devices made so far.
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        ASSERT_EQ(DIApplication::SetMouseDevice(kWindow, kShared), DI_OK);
        ASSERT_EQ(DIApplication::SetKeyboardDevice(kWindow, kShared), DI_OK);
        if (pad) {
            ASSERT_EQ(DI_OpenStoredPad(kWindow), DI_OK);
        }
    }

    fs::path root;
    std::string captured;
};

// Alt+Enter is the window's full-screen switch: its Enter is no key of the
// game's, however the two are let go, also within one frame; an Enter of
// its own still is.
TEST_F(DIApplicationTest, EnterPressedWithAltReadsUpUntilReleased) {
    StartUp();
    // One call stands for one frame of the game. The triggered state compares with the poll
    // before, so each extra poll() in this test would change what the checks after it see.
    const auto poll = [] { ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK); };
    for (const BYTE alt : {DIK_LMENU, DIK_RMENU})
        for (const BYTE enter : {DIK_RETURN, DIK_NUMPADENTER})
            for (const bool altFirstUp : {true, false}) {
                // Names the combination in a failure message, as the eight runs share the same
                // lines.
                SCOPED_TRACE(testing::Message() << int(alt) << " " << int(enter) << " " << altFirstUp);
                Plat_DInputScriptKey(alt, true);
                poll();
                Plat_DInputScriptKey(enter, true);
                poll();
                EXPECT_EQ(DIApplication::IsKeyDown(enter), 0);
                EXPECT_EQ(DIApplication::IsKeyTriggered(enter), 0);
                EXPECT_EQ(DIApplication::IsKeyDown(alt), 0x80);
                // Lets go of one of the two keys, and of the other one below. With Alt up first,
                // Enter is still physically down and alone for one poll, and must not be reported
                // as a fresh press.
                Plat_DInputScriptKey(altFirstUp ? alt : enter, false);
                poll();
                EXPECT_EQ(DIApplication::IsKeyTriggered(enter), 0);
                Plat_DInputScriptKey(altFirstUp ? enter : alt, false);
                poll();
                EXPECT_EQ(DIApplication::IsKeyDown(enter), 0);
                // Pressed again alone, it is the game's.
                Plat_DInputScriptKey(enter, true);
                poll();
                EXPECT_EQ(DIApplication::IsKeyTriggered(enter), 0x80);
                // Leaves all keys up and polled, so that the next combination starts from a clean
                // state.
                Plat_DInputScriptKey(enter, false);
                poll();
            }
    // The chord pressed and let go within one frame (between two polls),
    // its Alt pressed in that frame or held from before, is the switch's
    // too; a lone Enter tap within a frame is the game's, for one poll.
    for (const BYTE alt : {DIK_LMENU, DIK_RMENU})
        for (const BYTE enter : {DIK_RETURN, DIK_NUMPADENTER})
            for (const bool altHeldBefore : {true, false})
                for (const bool altFirstUp : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "within a frame: " << int(alt) << " " << int(enter)
                                                    << " " << altHeldBefore << " " << altFirstUp);
                    Plat_DInputScriptKey(alt, true);
                    // Without this poll Alt goes down in the same frame as Enter, and no poll ever
                    // sees it held. Both cases must hide the Enter.
                    if (altHeldBefore) poll();
                    Plat_DInputScriptKey(enter, true);
                    Plat_DInputScriptKey(altFirstUp ? alt : enter, false);
                    Plat_DInputScriptKey(altFirstUp ? enter : alt, false);
                    poll();
                    EXPECT_EQ(DIApplication::IsKeyDown(enter), 0);
                    EXPECT_EQ(DIApplication::IsKeyTriggered(enter), 0);
                    // A second poll without new input, to show that the hidden Enter is not merely
                    // reported one frame late.
                    poll();
                    EXPECT_EQ(DIApplication::IsKeyDown(enter), 0);
                    EXPECT_EQ(DIApplication::IsKeyDown(alt), 0);
                    // Down and up again before the poll: at the poll the key is already up, so its
                    // state alone would lose the tap. It must still be triggered once, and be up
                    // at the poll after that.
                    Plat_DInputScriptKey(enter, true);
                    Plat_DInputScriptKey(enter, false);
                    poll();
                    EXPECT_EQ(DIApplication::IsKeyTriggered(enter), 0x80);
                    poll();
                    EXPECT_EQ(DIApplication::IsKeyDown(enter), 0);
                }
    // An Enter held before Alt goes down stays held.
    Plat_DInputScriptKey(DIK_RETURN, true);
    poll();
    Plat_DInputScriptKey(DIK_LMENU, true);
    poll();
    // Alt hides an Enter only when Enter goes down while Alt is held; a later Alt must not cut off
    // a press the game has already seen.
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_RETURN), 0x80);
}

// The down state lasts as long as the key is held, while the triggered state is set only in the
// poll where up turns to down. Codes outside 0 to 255 read as up instead of reaching past the
// state table.
TEST_F(DIApplicationTest, HeldKeyIsTriggeredInTheFirstPollOnly) {
    StartUp();
    Plat_DInputScriptKey(DIK_Z, true);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_Z), 0x80);
    EXPECT_EQ(DIApplication::IsKeyTriggered(DIK_Z), 0x80);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_Z), 0x80);
    EXPECT_EQ(DIApplication::IsKeyTriggered(DIK_Z), 0);
    Plat_DInputScriptKey(DIK_Z, false);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_Z), 0);
    EXPECT_EQ(DIApplication::IsKeyTriggered(DIK_Z), 0);
    EXPECT_EQ(DIApplication::IsKeyDown(-1), 0);
    EXPECT_EQ(DIApplication::IsKeyDown(256), 0);
}

// The swap is set before StartUp, so it is in place when the mouse device is made. Physical button
// 1 must then arrive as logical button 0, in both the down and the triggered state.
TEST_F(DIApplicationTest, SwappedButtonsReportThePrimaryAsZero) {
    Plat_SetSwapButtons(true);
    StartUp();
    Plat_DInputScriptMouseButton(1, true); // the physical right button
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsMouseButtonDown(0), 0x80);
    EXPECT_EQ(DIApplication::IsMouseButtonDown(1), 0);
    EXPECT_EQ(DIApplication::IsMouseButtonTriggered(0), 0x80);
}

// One wheel notch is 120, so 240 is two notches. The wheel arrives in lZ as the raw amount, not
// divided by the granularity, and motion keeps its sign.
TEST_F(DIApplicationTest, MouseMotionWheelAndGranularity) {
    StartUp();
    EXPECT_EQ(DIApplication::GetWheelGranularity(), 120u);
    Plat_DInputScriptMouseMove(4, -2);
    Plat_DInputScriptMouseWheel(240);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    DIMOUSESTATE2 m{};
    DIApplication::CopyMouseState(&m);
    EXPECT_EQ(m.lX, 4);
    EXPECT_EQ(m.lY, -2);
    EXPECT_EQ(m.lZ, 240);
}

// The delay is (setting + 1) * 0.25 s: 1 gives 0.5 and 3 gives 1.0. The interval falls by 0.0125 s
// per speed step from 0.4 s at speed 0, so speed 31 gives 0.0125 s. New settings are checked after
// the keyboard is set up again.
TEST_F(DIApplicationTest, KeyRepeatComesFromTheSystemSettings) {
    StartUp();
    EXPECT_DOUBLE_EQ(DIApplication::GetRepeatDelay(), 0.5); // delay 1
    EXPECT_DOUBLE_EQ(DIApplication::GetRepeatInterval(), 0.4 - 31 * 0.0125);
    Plat_SetKeyboardRepeat(3, 0);
    ASSERT_EQ(DIApplication::SetKeyboardDevice(kWindow, kShared), DI_OK);
    EXPECT_DOUBLE_EQ(DIApplication::GetRepeatDelay(), 1.0);
    EXPECT_DOUBLE_EQ(DIApplication::GetRepeatInterval(), 0.4);
}

// The pad with id 1 is attached between the others, so picking the first or the last one found
// would fail. Pressing a button on that pad proves that the opened device, and not only the logged
// name, is the right one.
TEST_F(DIApplicationTest, SmallestJoystickIdIsChosen) {
    Plat_DInputScriptAddPad(Pad(1, 3, "three"));
    const int one = Plat_DInputScriptAddPad(Pad(2, 1, "one"));
    Plat_DInputScriptAddPad(Pad(3, 2, "two"));
    StartUp(true);
    EXPECT_TRUE(Logged("Device Name: Test Pad(one)"));
    Plat_DInputScriptPadButton(one, 4, true);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsPadButtonDown(4), 0x80);
    EXPECT_EQ(DIApplication::IsPadButtonTriggered(4), 0x80);
}

// No id can be smaller than 0, so the search may stop there. The second pad has another device
// type so that the scripted failure below can hit only that pad.
TEST_F(DIApplicationTest, PadWithIdZeroEndsTheSearch) {
    Plat_DInputScriptAddPad(Pad(1, 0, "zero"));
    Plat_DInputPadDesc later = Pad(2, 5, "later");
    later.devType = DI8DEVTYPE_JOYSTICK;
    Plat_DInputScriptAddPad(later);
    // Were the later pad looked at, its creation would take this failure.
    Plat_DInputScriptFail(Plat_DInputCall::CreateDevice, DI8DEVTYPE_JOYSTICK, DIERR_GENERIC, 1);
    StartUp(true);
    EXPECT_TRUE(Logged("Device Name: Test Pad(zero)"));
    // The failure works once. That it is still there for this direct call proves that the search
    // never tried to create the second pad.
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(DIApp->directInput->CreateDevice(PadGuid(2), &device, nullptr), DIERR_GENERIC);
}

// The first pad has id 0 and would end the search if it opened, but its creation fails; the second
// has no id. Neither may stop the search from reaching the third.
TEST_F(DIApplicationTest, PadsThatCannotBeOpenedAreSkipped) {
    Plat_DInputScriptAddPad(Pad(1, 0, "broken"));
    Plat_DInputScriptAddPad(Pad(2, -1, "no id"));
    Plat_DInputScriptAddPad(Pad(3, 7, "seven"));
    Plat_DInputScriptFail(Plat_DInputCall::CreateDevice, DI8DEVTYPE_GAMEPAD, DIERR_GENERIC, 1);
    StartUp(true);
    EXPECT_TRUE(Logged("Device Name: Test Pad(seven)"));
}

TEST_F(DIApplicationTest, SetUpLogsThePad) {
    Plat_DInputScriptAddPad(Pad(1, 0, "Pad #1"));
    StartUp(true);
    const std::vector<std::string> expected = {
        "Device Name: Test Pad(Pad #1)",
        "Device Type: game pad (0x15, sub:0x02)",
        "Axes: 2",
        "Buttons: 12",
        "POVs: 1",
        "Firmware Revision: 0",
        "Hardware Revision: 0",
        "Driver Version: 0",
    };
    // Compares the whole log, so an added, missing or reordered line fails here as well.
    EXPECT_EQ(Lines(), expected);
    LONG min = 0, max = 0;
    DIApplication::GetPadRangeBounds(&min, &max);
    EXPECT_EQ(min, -1000);
    EXPECT_EQ(max, 1000);
    EXPECT_EQ(DIApplication::GetPadRange(), 1000);
}

// Having no pad is normal: opening succeeds, Poll accepts DI_ALL, and GetPadState gives a zeroed
// state rather than null. Only a call that needs the device itself, such as SetPadRange, fails.
TEST_F(DIApplicationTest, NoPadIsASuccessWithoutPad) {
    StartUp(true);
    EXPECT_EQ(Lines(), std::vector<std::string>{"no devices."});
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsPadButtonDown(0), 0);
    EXPECT_EQ(DIApplication::GetPadState()->lX, 0);
    EXPECT_EQ(DIApplication::SetPadRange(-1000, 1000), E_FAIL);
}

// GUID 9 belongs to no attached pad, as when the stored pad has been taken away. The failed
// opening is logged and the normal search runs after it.
TEST_F(DIApplicationTest, StoredPadMissingFallsBackToTheFirstPad) {
    ASSERT_EQ(Opt_WritePadGuid(PadGuid(9)), 1);
    Plat_DInputScriptAddPad(Pad(1, 0, "first"));
    StartUp(true);
    EXPECT_TRUE(Logged("DIApplication::SetPadDevice: DIERR_DEVICENOTREG"));
    EXPECT_TRUE(Logged("Device Name: Test Pad(first)"));
}

// The search alone would take the pad with id 0. Opening the one with id 1 shows that the stored
// GUID comes first.
TEST_F(DIApplicationTest, StoredPadIsOpenedByItsGuid) {
    Plat_DInputScriptAddPad(Pad(1, 0, "first"));
    Plat_DInputScriptAddPad(Pad(2, 1, "stored"));
    ASSERT_EQ(Opt_WritePadGuid(PadGuid(2)), 1);
    StartUp(true);
    EXPECT_TRUE(Logged("Device Name: Test Pad(stored)"));
    EXPECT_FALSE(Logged("Device Name: Test Pad(first)"));
}

TEST_F(DIApplicationTest, AccessDeniedDoesNotFallBack) {
    Plat_DInputScriptAddPad(Pad(1, 0, "first"));
    Plat_DInputScriptAddPad(Pad(2, 1, "stored"));
    ASSERT_EQ(Opt_WritePadGuid(PadGuid(2)), 1);
    // StartUp is not used here, because it asserts that the pad opens with DI_OK. The focus has to
    // be gone before the opening, so that the pad is set up but cannot be acquired.
    ASSERT_EQ(DI_Create(nullptr), DI_OK);
    Plat_DInputScriptForeground(false); // another window has the focus
    EXPECT_EQ(DI_OpenStoredPad(kWindow), E_ACCESSDENIED);
    EXPECT_TRUE(Logged("Device Name: Test Pad(stored)"));
    EXPECT_FALSE(Logged("Device Name: Test Pad(first)"));
    EXPECT_FALSE(Logged("DIApplication::SetAcquire: E_ACCESSDENIED"));
    // The pad was kept and reads once the focus is back.
    Plat_DInputScriptForeground(true);
    EXPECT_EQ(DIApplication::Poll(DI_PAD), DI_OK);
    EXPECT_TRUE(DIApp->deviceBits & DI_PAD);
}

// Lost focus is an everyday event, so it gives E_ACCESSDENIED but no log line. All states are
// zeroed, or a key held while switching away would stay down in the game.
TEST_F(DIApplicationTest, DeactivationZeroesStatesWithoutLogLines) {
    const int pad = Plat_DInputScriptAddPad(Pad(1, 0));
    StartUp(true);
    Plat_DInputScriptKey(DIK_A, true);
    Plat_DInputScriptMouseButton(0, true);
    Plat_DInputScriptPadButton(pad, 2, true);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    ASSERT_EQ(DIApplication::IsPadButtonDown(2), 0x80);
    captured.clear();

    Plat_DInputScriptForeground(false);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), E_ACCESSDENIED);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_A), 0);
    EXPECT_EQ(DIApplication::IsMouseButtonDown(0), 0);
    EXPECT_EQ(DIApplication::IsPadButtonDown(2), 0);
    EXPECT_EQ(DIApplication::SetAcquire(DI_ALL, 1), E_ACCESSDENIED);
    EXPECT_TRUE(captured.empty()) << captured;

    // Every poll tries again; with the focus back the devices read again.
    Plat_DInputScriptForeground(true);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    // The key was never let go in the script. As its state was zeroed meanwhile, it counts as
    // newly pressed and is triggered a second time.
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_A), 0x80);
    EXPECT_EQ(DIApplication::IsKeyTriggered(DIK_A), 0x80);
    EXPECT_EQ(DIApplication::IsPadButtonDown(2), 0x80);
    EXPECT_TRUE(captured.empty()) << captured;
}

TEST_F(DIApplicationTest, KeyboardFailureLeavesTheOtherStatesAndIsLogged) {
    const int pad = Plat_DInputScriptAddPad(Pad(1, 0));
    StartUp(true);
    Plat_DInputScriptMouseButton(0, true);
    Plat_DInputScriptPadButton(pad, 1, true);
    Plat_DInputScriptKey(DIK_Q, true);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    captured.clear();

    Plat_DInputScriptMouseButton(0, false);
    Plat_DInputScriptPadButton(pad, 1, false);
    // Two failures are needed: the first makes the poll fail, the second makes the attempt to
    // acquire the keyboard again fail. With the first alone, the retry could hide the error.
    Plat_DInputScriptFail(Plat_DInputCall::Poll, DI8DEVTYPE_KEYBOARD, DIERR_GENERIC, 1);
    Plat_DInputScriptFail(Plat_DInputCall::Acquire, DI8DEVTYPE_KEYBOARD, DIERR_GENERIC, 1);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), DIERR_GENERIC);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_Q), 0);
    EXPECT_EQ(DIApplication::IsMouseButtonDown(0), 0x80); // the previous poll's
    EXPECT_EQ(DIApplication::IsPadButtonDown(1), 0x80);
    // DIERR_GENERIC and E_FAIL are the same HRESULT value, and the log uses the second name.
    EXPECT_EQ(Lines(), std::vector<std::string>{"DIApplication::Poll: E_FAIL"});
}

// An unplugged pad fails every poll, so a log line for it would repeat each frame. The error is
// still returned and the pad's state zeroed; once plugged in again, the pad reads without being
// opened anew.
TEST_F(DIApplicationTest, UnpluggedPadIsQuiet) {
    const int pad = Plat_DInputScriptAddPad(Pad(1, 0));
    StartUp(true);
    Plat_DInputScriptPadButton(pad, 0, true);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    captured.clear();
    Plat_DInputScriptPlugPad(pad, false);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), DIERR_UNPLUGGED);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), DIERR_UNPLUGGED);
    EXPECT_EQ(DIApplication::IsPadButtonDown(0), 0);
    EXPECT_TRUE(captured.empty()) << captured;
    Plat_DInputScriptPlugPad(pad, true);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::IsPadButtonDown(0), 0x80);
}

TEST_F(DIApplicationTest, AcquireIsRetriedWhileInputIsLost) {
    StartUp();
    // Released first, so that the next call really has to acquire the keyboard and runs into the
    // scripted failures. Two failures are followed by success in the same call.
    DIApplication::SetAcquire(DI_ALL, 0);
    Plat_DInputScriptFail(Plat_DInputCall::Acquire, DI8DEVTYPE_KEYBOARD, DIERR_INPUTLOST, 2);
    EXPECT_EQ(DIApplication::SetAcquire(DI_ALL, 1), DI_OK);
    EXPECT_TRUE(captured.empty()) << captured;
    // A device that never stops answering so does not hang the call.
    DIApplication::SetAcquire(DI_ALL, 0);
    Plat_DInputScriptFail(Plat_DInputCall::Acquire, DI8DEVTYPE_KEYBOARD, DIERR_INPUTLOST, 1000);
    EXPECT_EQ(DIApplication::SetAcquire(DI_ALL, 1), DIERR_INPUTLOST);
    EXPECT_TRUE(Logged("DIApplication::SetAcquire: DIERR_INPUTLOST"));
}

// After a refused change, the reported bounds must still match what the device delivers: full
// deflection of 32767 reads as 1000 under the old range. The second change succeeds, as the
// scripted failure is used up, and the same deflection reads as 100.
TEST_F(DIApplicationTest, PadRangeRefusedKeepsTheOldRange) {
    const int pad = Plat_DInputScriptAddPad(Pad(1, 0));
    StartUp(true);
    captured.clear();
    Plat_DInputScriptFail(Plat_DInputCall::SetProperty, DI8DEVTYPE_GAMEPAD, DIERR_UNSUPPORTED, 1);
    EXPECT_EQ(DIApplication::SetPadRange(-50, 50), DIERR_UNSUPPORTED);
    EXPECT_EQ(Lines(), std::vector<std::string>{"DIApplication::SetPadRange: E_NOTIMPL"});
    LONG min = 0, max = 0;
    DIApplication::GetPadRangeBounds(&min, &max);
    EXPECT_EQ(min, -1000);
    EXPECT_EQ(max, 1000);
    Plat_DInputScriptPadAxis(pad, 1, 32767);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::GetPadState()->lY, 1000);
    EXPECT_EQ(DIApplication::GetPadState()->lX, 0);

    EXPECT_EQ(DIApplication::SetPadRange(-100, 100), DI_OK);
    ASSERT_EQ(DIApplication::Poll(DI_ALL), DI_OK);
    EXPECT_EQ(DIApplication::GetPadState()->lY, 100);
    EXPECT_EQ(DIApplication::GetPadRange(), 100);
}

TEST_F(DIApplicationTest, BufferedInput) {
    StartUp();
    ASSERT_EQ(DIApplication::SetBufferSize(DI_KEYBOARD, 8), DI_OK);
    // The device was released for the change; the count query acquires it again.
    DWORD count = 99;
    // The error is returned, but the device is acquired again on the way. Without this call the
    // key events below would not be recorded.
    EXPECT_EQ(DIApplication::GetBufferedCount(DI_KEYBOARD, &count), DIERR_NOTACQUIRED);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(captured.empty()) << captured;
    DWORD size = 0;
    EXPECT_EQ(DIApplication::GetBufferSize(DI_KEYBOARD, &size), DI_OK);
    EXPECT_EQ(size, 8u);

    Plat_DInputScriptKey(DIK_X, true);
    Plat_DInputScriptKey(DIK_X, false);
    Plat_DInputScriptKey(DIK_C, true);
    // Three events: X down, X up, C down. Peeking leaves them all; reading two leaves C, which
    // ClearBuffer then removes.
    ASSERT_EQ(DIApplication::GetBufferedCount(DI_KEYBOARD, &count), DI_OK);
    EXPECT_EQ(count, 3u);
    DIDEVICEOBJECTDATA one{};
    EXPECT_EQ(DIApplication::GetBufferedData(DI_KEYBOARD, &one, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(one.dwOfs, DIK_X);
    DIDEVICEOBJECTDATA records[4]{};
    // Going in, count is the room in records; coming out, it is the number of events read. It must
    // be set before each call.
    count = 2;
    ASSERT_EQ(DIApplication::GetBufferedDatas(DI_KEYBOARD, records, &count, 0), DI_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records[0].dwData, 0x80u);
    EXPECT_EQ(records[1].dwData, 0u);
    EXPECT_EQ(DIApplication::ClearBuffer(DI_KEYBOARD), DI_OK);
    ASSERT_EQ(DIApplication::GetBufferedCount(DI_KEYBOARD, &count), DI_OK);
    EXPECT_EQ(count, 0u);

    // No such device: E_FAIL and nothing logged.
    count = 5;
    // The count is set to 0 on failure too, so a caller that ignores the result loops over
    // nothing.
    EXPECT_EQ(DIApplication::GetBufferedCount(DI_PAD, &count), E_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DIApplication::SetBufferSize(DI_PAD, 8), E_FAIL);
    EXPECT_EQ(DIApplication::ClearBuffer(DI_PAD), E_FAIL);
    count = 5;
    EXPECT_EQ(DIApplication::GetBufferedDatas(DI_KEYBOARD, nullptr, &count, 0), E_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Logged("DIApplication::GetBufferedDatas: E_FAIL"));
}

// Without SetBufferSize the keyboard keeps no events. Asking for their count is a mistake by the
// caller, so unlike a lost device it is logged.
TEST_F(DIApplicationTest, UnbufferedCountIsLogged) {
    StartUp();
    DWORD count = 7;
    EXPECT_EQ(DIApplication::GetBufferedCount(DI_KEYBOARD, &count), DIERR_NOTBUFFERED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"DIApplication::GetBufferedCount: DIERR_NOTBUFFERED"});
}

// After a failed creation DIApp is null, yet the static calls must stay usable: actions return
// E_FAIL, and queries read as nothing pressed. GetPadState still gives a pointer that can be read.
TEST_F(DIApplicationTest, FailedInitialisationLeavesNoInstance) {
    Plat_DInputScriptFail(Plat_DInputCall::DirectInput8Create, 0, DIERR_OUTOFMEMORY, 1);
    EXPECT_EQ(DI_Create(nullptr), DIERR_OUTOFMEMORY);
    EXPECT_EQ(DIApp, nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{"DIApplication::Initialize: E_OUTOFMEMORY"});
    // The program runs on without input.
    EXPECT_EQ(DIApplication::SetKeyboardDevice(kWindow, kShared), E_FAIL);
    EXPECT_EQ(DIApplication::Poll(DI_ALL), E_FAIL);
    EXPECT_EQ(DIApplication::SetAcquire(DI_ALL, 1), E_FAIL);
    EXPECT_EQ(DIApplication::IsKeyDown(DIK_A), 0);
    EXPECT_EQ(DIApplication::GetPadState()->lX, 0);
}

// The device exists when SetCooperativeLevel fails, so it has to be released again. Neither the
// pointer nor its bit in deviceBits may remain, or later polls would take the half-made keyboard
// for a working one.
TEST_F(DIApplicationTest, FailedDeviceSetUpIsReleasedAndLogged) {
    ASSERT_EQ(DI_Create(nullptr), DI_OK);
    Plat_DInputScriptFail(Plat_DInputCall::SetCooperativeLevel, DI8DEVTYPE_KEYBOARD, DIERR_INVALIDPARAM, 1);
    EXPECT_EQ(DIApplication::SetKeyboardDevice(kWindow, kShared), DIERR_INVALIDPARAM);
    EXPECT_EQ(DIApp->keyboard, nullptr);
    EXPECT_EQ(DIApp->deviceBits, 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"DIApplication::SetKeyboardDevice: E_INVALIDARG"});
}

} // namespace
