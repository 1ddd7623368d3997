// The GTK message box on a real display: buttons, default, closing, and the
// window layer's messages and timers flowing while it is up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"

namespace {

bool g_posted = false;
std::vector<WPARAM> g_activations; // WM_ACTIVATEAPP's flags, in order
bool g_needPosted = false;
int g_action = 0;
std::string g_title;
int g_depth = -1;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) g_posted = true;
    if (message == WM_ACTIVATEAPP) g_activations.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window timer plays the user: it fires only if the box's loop runs the
// window layer's timers, and acts once the box shows.
void Press(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    if (g_needPosted && !g_posted) return;
    g_title = Plat_OpenMessageBoxTitle();
    if (g_title.empty()) return;
    g_depth = Plat_ModalDepth();
    Plat_DriveOpenMessageBox(g_action);
    KillTimer(hwnd, id);
}

class MsgBoxGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(InitCommonControlsEx());
        Plat_UseTestWindowBackend();
        Plat_SetMessageBoxAnswerer(nullptr);
        g_posted = g_needPosted = false;
        g_title.clear();
        g_depth = -1;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BoxOwner";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "BoxOwner", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { Plat_UseTestWindowBackend(); }
    int Show(int action, const char* text, const char* caption, UINT type) {
        g_action = action;
        SetTimer(window_, 5, 20, Press);
        return MessageBoxA(window_, text, caption, type);
    }
    HWND window_ = nullptr;
};

TEST_F(MsgBoxGlTest, PostedMessagesAndTimersRunWhileTheBoxIsUp) {
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 1, 0, 0));
    g_needPosted = true;
    // "提示" in code page 936: the title reaches GTK as UTF-8.
    EXPECT_EQ(Show(IDOK, "hello", "\xcc\xe1\xca\xbe", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(g_posted);
    EXPECT_EQ(g_title, "\xe6\x8f\x90\xe7\xa4\xba");
    EXPECT_EQ(g_depth, 1);
    EXPECT_EQ(Plat_ModalDepth(), 0);
    EXPECT_TRUE(Plat_OpenMessageBoxTitle().empty());
}

TEST_F(MsgBoxGlTest, EnterTakesTheDefaultButton) {
    EXPECT_EQ(Show(PLAT_BOX_ENTER, "save?", "q", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(Show(PLAT_BOX_ENTER, "save?", "q", MB_OKCANCEL), IDOK);
}

TEST_F(MsgBoxGlTest, ButtonsGiveTheirResults) {
    EXPECT_EQ(Show(IDCANCEL, "save?", "q", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(Show(IDNO, "save?", "q", MB_YESNO), IDNO);
}

TEST_F(MsgBoxGlTest, ClosingIsCancelWhereThereIsCancel) {
    EXPECT_EQ(Show(PLAT_BOX_CLOSE, "quit?", "q", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(Show(PLAT_BOX_CLOSE, "note", "q", MB_OK), IDOK);
}

TEST_F(MsgBoxGlTest, AYesNoBoxIgnoresClosing) {
    // The close is ignored, then Yes is pressed: the answer is Yes.
    SetTimer(window_, 5, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        g_title = Plat_OpenMessageBoxTitle();
        if (g_title.empty()) return;
        Plat_DriveOpenMessageBox(PLAT_BOX_CLOSE);
        Plat_DriveOpenMessageBox(IDYES);
        KillTimer(hwnd, id);
    });
    EXPECT_EQ(MessageBoxA(window_, "really?", "q", MB_YESNO | MB_ICONWARNING), IDYES);
}

// The box takes the focus from the game window, and the window layer may
// hear of it only once the box has gone (the display reports focus changes
// late). As on Windows, the owner is activated again: without that the game
// stayed inactive, a windowed one paused, where no window manager gave the
// focus back. The pointer, moved over the box where the window layer does
// not see it, is where the display has it: the owner, active again, would
// otherwise put it back where it was before the box.
TEST_F(MsgBoxGlTest, TheOwnerIsActiveAgainAfterTheBoxWithThePointerWhereItIs) {
    const auto pump = [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    };
    SetCursorPos(10, 10);
    SetForegroundWindow(window_);
    pump();
    ASSERT_EQ(GetActiveWindow(), window_);
    g_activations.clear();
    SetTimer(window_, 5, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        if (Plat_OpenMessageBoxTitle().empty()) return;
        Plat_Event lost;
        lost.type = Plat_EventType::FocusLost;
        lost.window = Plat_NativeWindowId(hwnd);
        Plat_PushTestEvent(lost);
        Plat_SetTestPointer(123, 45);
        Plat_DriveOpenMessageBox(IDOK);
        KillTimer(hwnd, id);
    });
    EXPECT_EQ(MessageBoxA(window_, "scene", "q", MB_OK), IDOK);
    pump();
    EXPECT_EQ(GetActiveWindow(), window_);
    EXPECT_EQ(g_activations, (std::vector<WPARAM>{FALSE, TRUE}));
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 123);
    EXPECT_EQ(pointer.y, 45);
}

} // namespace
