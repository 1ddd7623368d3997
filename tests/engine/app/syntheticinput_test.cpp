// Synthetic input and key state through the window layer's test backend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/SyntheticInput.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// The records of one SendInput call. Keeping calls apart lets a test tell a click sent as one call
// of two records from two calls of one record each.
struct Call {
    std::vector<INPUT> records;
};
// A global, because the recorder is a plain function and gets no pointer to the test. SetUp
// empties it.
std::vector<Call> g_calls;

// Copies the records, since the array belongs to the sender and need not outlive the call.
void Record(UINT count, const INPUT* inputs, void*) {
    g_calls.push_back({std::vector<INPUT>(inputs, inputs + count)});
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

struct Taken {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Taken&) const = default;
};

// Empties the queue and returns the messages in order. WM_PAINT is left out because it depends on
// the state of the window and not on the input. It still has to be dispatched: it keeps coming
// back until the window procedure has validated the window, so skipping it would keep the loop
// running.
std::vector<Taken> TakeAll() {
    std::vector<Taken> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message != WM_PAINT) out.push_back({m.message, m.wParam, m.lParam});
        DispatchMessageA(&m);
    }
    return out;
}

class SyntheticInputTest : public ::testing::Test {
  protected:
    // The recorder is set last, after the queue and the calls are emptied, so a test sees nothing
    // of the window's creation or of the cursor being placed.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running at the same time out of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("quorin_input_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::create_directories(root_);
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
        Plat_UseTestWindowBackend();
        Plat_SetTestScreenSize(800, 600);
        ASSERT_NE(TestWindow_RegisterClass(Proc), 0);
        // The corner (100, 50) is the client origin, so each client position expected below is the
        // screen position minus (100, 50).
        window_ = CreateWindowExA(0, "quorin", "game", WS_VISIBLE, 100, 50, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        // Key messages go to the window with the focus, so without it the key tests would find an
        // empty queue.
        ASSERT_EQ(GetFocus(), window_);
        SetCursorPos(150, 80); // client (50, 30)
        TakeAll();
        g_calls.clear();
        Plat_SetSendInputRecorder(Record, nullptr);
    }
    void TearDown() override {
        Plat_UseTestWindowBackend();
        // With an error code the removal does not throw, so a leftover file cannot fail the test.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    HWND window_ = nullptr;
    std::filesystem::path root_;
};

// Press and release go out in a single call, because SendInput lets no other input come between
// the records of one call.
TEST_F(SyntheticInputTest, ClickIsOneCallOfTwoRecordsAtTheCursor) {
    ASSERT_TRUE(Input_Click(VK_LBUTTON));
    ASSERT_EQ(g_calls.size(), 1u);
    ASSERT_EQ(g_calls[0].records.size(), 2u);
    const MOUSEINPUT& down = g_calls[0].records[0].mi;
    const MOUSEINPUT& up = g_calls[0].records[1].mi;
    EXPECT_EQ(g_calls[0].records[0].type, INPUT_MOUSE);
    EXPECT_EQ(down.dwFlags, MOUSEEVENTF_LEFTDOWN); // no movement flag
    EXPECT_EQ(up.dwFlags, MOUSEEVENTF_LEFTUP);
    // The position is filled in although no movement flag is set, so the cursor stays where it is.
    EXPECT_EQ(down.dx, 150);
    EXPECT_EQ(down.dy, 80);
    EXPECT_EQ(TakeAll(), (std::vector<Taken>{{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 30)},
                                             {WM_LBUTTONUP, 0, MAKELPARAM(50, 30)}}));
    EXPECT_FALSE(Key_IsDown(VK_LBUTTON));
}

// The caller names the user's button and the records name the physical one. With swapped buttons a
// click on VK_LBUTTON is sent as right down and up, which the system turns back into
// WM_LBUTTONDOWN and WM_LBUTTONUP.
TEST_F(SyntheticInputTest, SwappedButtonsSendTheOtherButtonForThePrimaryClick) {
    Plat_SetSwapButtons(true);
    ASSERT_TRUE(Input_Click(VK_LBUTTON));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].records[0].mi.dwFlags, MOUSEEVENTF_RIGHTDOWN);
    EXPECT_EQ(g_calls[0].records[1].mi.dwFlags, MOUSEEVENTF_RIGHTUP);
    // The physical right button is the user's primary one.
    EXPECT_EQ(TakeAll(), (std::vector<Taken>{{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 30)},
                                             {WM_LBUTTONUP, 0, MAKELPARAM(50, 30)}}));

    // The same the other way round: VK_RBUTTON presses the physical left button. Key_IsDown
    // reports the physical button and Key_IsDownMapped the user's one, and the flags follow the
    // user's, with 2 for the right button.
    ASSERT_TRUE(Input_ButtonDown(VK_RBUTTON));
    EXPECT_EQ(g_calls.back().records[0].mi.dwFlags, MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(Key_IsDown(VK_LBUTTON));
    EXPECT_FALSE(Key_IsDown(VK_RBUTTON));
    EXPECT_TRUE(Key_IsDownMapped(VK_RBUTTON));
    EXPECT_FALSE(Key_IsDownMapped(VK_LBUTTON));
    EXPECT_EQ(Key_MouseKeyFlags(), 2);
    ASSERT_TRUE(Input_ButtonUp(VK_RBUTTON));
    EXPECT_EQ(Key_MouseKeyFlags(), 0);
}

TEST_F(SyntheticInputTest, ButtonAtAPointPressesThere) {
    // Move and press share one record, and the move takes effect first, so the press already
    // arrives at the new position.
    ASSERT_TRUE(Input_ButtonDownAt(VK_MBUTTON, POINT{300, 200}));
    const MOUSEINPUT& mi = g_calls.back().records[0].mi;
    EXPECT_EQ(mi.dwFlags, MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 300);
    EXPECT_EQ(cursor.y, 200);
    EXPECT_EQ(TakeAll(), (std::vector<Taken>{{WM_MOUSEMOVE, 0, MAKELPARAM(200, 150)},
                                             {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(200, 150)}}));
    ASSERT_TRUE(Input_ButtonUpAt(VK_MBUTTON, POINT{300, 200}));
    // The last pixel of the 800 x 600 screen checks that converting to absolute coordinates and
    // back loses no pixel at the edge. The point is outside the window, yet the message arrives,
    // with client coordinates beyond the window's size.
    ASSERT_TRUE(Input_ClickAt(VK_LBUTTON, POINT{799, 599}));
    EXPECT_EQ(TakeAll().back(), (Taken{WM_LBUTTONUP, 0, MAKELPARAM(699, 549)}));
}

TEST_F(SyntheticInputTest, OtherCodesAreKeyEventsWithKeyUpOnRelease) {
    ASSERT_TRUE(Input_ButtonDown('Z'));
    ASSERT_TRUE(Input_ButtonUp('Z'));
    ASSERT_TRUE(Input_Click(VK_RETURN));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].records[0].type, INPUT_KEYBOARD);
    EXPECT_EQ(g_calls[0].records[0].ki.wVk, 'Z');
    EXPECT_EQ(g_calls[0].records[0].ki.dwFlags, 0u);
    EXPECT_EQ(g_calls[1].records[0].ki.dwFlags, KEYEVENTF_KEYUP);
    EXPECT_EQ(g_calls[2].records.size(), 2u);
    // The cast through LONG extends the sign, as a release has the top bit set: 0xC02C0001 has to
    // become a negative LPARAM where that is 64 bits wide. The low word is the repeat count 1, the
    // byte above it the scan code, 0x2C for Z and 0x1C for Return.
    const auto lp = [](DWORD v) { return static_cast<LPARAM>(static_cast<LONG>(v)); };
    EXPECT_EQ(TakeAll(), (std::vector<Taken>{{WM_KEYDOWN, 'Z', lp(0x002C0001)},
                                             {WM_KEYUP, 'Z', lp(0xC02C0001)},
                                             {WM_KEYDOWN, VK_RETURN, lp(0x001C0001)},
                                             {WM_KEYUP, VK_RETURN, lp(0xC01C0001)}}));
}

// Key_Triggered compares the key with what it saw at its previous look, so its answer depends on
// earlier calls. The first look has nothing to compare with and just notes the state, so a key
// held since before the start does not fire.
TEST_F(SyntheticInputTest, TriggeredFiresOncePerPressAndNotForAKeyHeldAtTheStart) {
    Input_ButtonDown('K'); // already down at the first look
    EXPECT_FALSE(Key_Triggered('K'));
    EXPECT_FALSE(Key_Triggered('K'));
    Input_ButtonUp('K');
    EXPECT_FALSE(Key_Triggered('K'));
    Input_ButtonDown('K');
    EXPECT_TRUE(Key_Triggered('K'));
    EXPECT_FALSE(Key_Triggered('K')); // still held
    Input_ButtonUp('K');
    EXPECT_FALSE(Key_Triggered('K'));
    Input_ButtonDown('K');
    EXPECT_TRUE(Key_Triggered('K'));
    // Codes outside 0 to 255 are no virtual keys and count as not pressed.
    EXPECT_FALSE(Key_Triggered(-1));
    EXPECT_FALSE(Key_Triggered(256));
    EXPECT_FALSE(Key_IsDown(-1));
}

// The flags are the MK_ bits of mouse messages: left 1, right 2, shift 4, control 8, middle 16.
// Each key adds its own bit whatever the order of pressing, and releasing left and shift takes 1
// and 4 away, leaving 26.
TEST_F(SyntheticInputTest, MouseKeyFlags) {
    EXPECT_EQ(Key_MouseKeyFlags(), 0);
    Input_ButtonDown(VK_SHIFT);
    EXPECT_EQ(Key_MouseKeyFlags(), 4);
    Input_ButtonDown(VK_CONTROL);
    Input_ButtonDown(VK_MBUTTON);
    Input_ButtonDown(VK_LBUTTON);
    EXPECT_EQ(Key_MouseKeyFlags(), 1 | 4 | 8 | 16);
    Input_ButtonDown(VK_RBUTTON);
    EXPECT_EQ(Key_MouseKeyFlags(), 1 | 2 | 4 | 8 | 16);
    Input_ButtonUp(VK_LBUTTON);
    Input_ButtonUp(VK_SHIFT);
    EXPECT_EQ(Key_MouseKeyFlags(), 2 | 8 | 16);
}

} // namespace
