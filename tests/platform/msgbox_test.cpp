// Message box button sets, the test answerer, the display-less fallback and
// the nested modal loop, all without a display.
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

// Filled by Proc and read by the tests, in order of arrival. SetUp empties it after the creation
// messages are drained, so a test can compare the whole vector with exactly what it caused.
std::vector<UINT> g_seen;
// The modal depth at the last recorded message. The value -1 means that nothing was recorded,
// which 0 could not say, as 0 is the depth outside a modal loop.
int g_depthSeen = -1;
// Polled by the conditions given to Plat_RunModal. It has to be false before a loop starts, or the
// loop could end without dispatching anything.
bool g_done = false;

// Records just private messages, timers and closes, so that the traffic of creating or showing a
// window does not upset the exact comparisons in the tests.
LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER || message == WM_TIMER || message == WM_CLOSE) {
        g_seen.push_back(message);
        g_depthSeen = Plat_ModalDepth();
    }
    if (message == WM_USER + 1) g_done = true;
    if (message == WM_TIMER) {
        // A window timer repeats until it is killed. Killing it on the first WM_TIMER, whose
        // wParam is the timer's id, keeps a second one out of g_seen.
        KillTimer(hwnd, wParam);
        g_done = true;
    }
    if (message == WM_CLOSE) {
        g_done = true;
        // DefWindowProcA answers WM_CLOSE by destroying the window, so the message stops here and
        // window_ stays valid.
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MsgBoxTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // This program never shows a box: the fallback path is what runs.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void SetUp() override {
        // The test backend is chosen before the window is created, so that window_ belongs to it.
        Plat_UseTestWindowBackend();
        Plat_SetMessageBoxAnswerer(nullptr);
        g_seen.clear();
        g_depthSeen = -1;
        g_done = false;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ModalWnd";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "ModalWnd", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        MSG m;
        // Creating a visible window can queue messages of its own. They are dispatched now, and
        // whatever Proc recorded of them is cleared below.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        g_seen.clear();
    }
    void TearDown() override {
        // The answerers capture locals of the test body by reference, so none may stay installed
        // once the body has returned.
        Plat_SetMessageBoxAnswerer(nullptr);
        Plat_UseTestWindowBackend();
    }
    HWND window_ = nullptr;
};

// One b serves all the calls, so each successful layout has to replace the ids, the default and
// the close answer of the one before.
TEST_F(MsgBoxTest, ButtonSetsAndDefaults) {
    Plat_MessageBoxButtons b;
    ASSERT_TRUE(Plat_MessageBoxLayout(MB_OK | MB_ICONERROR, &b));
    EXPECT_EQ(b.ids, (std::vector<int>{IDOK}));
    EXPECT_EQ(b.defaultId, IDOK);
    EXPECT_EQ(b.closeId, IDOK);

    ASSERT_TRUE(Plat_MessageBoxLayout(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, &b));
    EXPECT_EQ(b.ids, (std::vector<int>{IDOK, IDCANCEL}));
    // MB_DEFBUTTON2 counts within the set in use: the second of OK and Cancel is Cancel.
    EXPECT_EQ(b.defaultId, IDCANCEL);
    EXPECT_EQ(b.closeId, IDCANCEL);

    ASSERT_TRUE(Plat_MessageBoxLayout(MB_YESNO | MB_ICONWARNING, &b));
    EXPECT_EQ(b.ids, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(b.defaultId, IDYES);
    EXPECT_EQ(b.closeId, 0) << "a yes/no box cannot be closed without an answer";

    ASSERT_TRUE(Plat_MessageBoxLayout(MB_YESNO | MB_DEFBUTTON2, &b));
    EXPECT_EQ(b.defaultId, IDNO);

    ASSERT_TRUE(Plat_MessageBoxLayout(MB_YESNOCANCEL | MB_DEFBUTTON3, &b));
    EXPECT_EQ(b.ids, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(b.defaultId, IDCANCEL);

    // A default past the last button is the first one.
    ASSERT_TRUE(Plat_MessageBoxLayout(MB_OK | MB_DEFBUTTON2, &b));
    EXPECT_EQ(b.defaultId, IDOK);

    EXPECT_FALSE(Plat_MessageBoxLayout(0x00000002, &b)) << "abort/retry/ignore is not offered";
    EXPECT_FALSE(Plat_MessageBoxLayout(0x00000005, &b)) << "retry/cancel is not offered";
}

TEST_F(MsgBoxTest, AnswererGetsTheBoxAndDecides) {
    std::string text, caption;
    UINT type = 0;
    // IDNO is not what the fallback would give, since MB_YESNO without a default flag answers
    // IDYES. The result can therefore only have come from this function.
    Plat_SetMessageBoxAnswerer([&](const std::string& t, const std::string& c, UINT ty) {
        text = t;
        caption = c;
        type = ty;
        return IDNO;
    });
    // "退出游戏吗？" in code page 936: the answerer sees the bytes unchanged.
    const char question[] = "\xcd\xcb\xb3\xf6\xd3\xce\xcf\xb7\xc2\xf0\xa3\xbf";
    EXPECT_EQ(MessageBoxA(window_, question, "quorin", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(text, question);
    EXPECT_EQ(caption, "quorin");
    EXPECT_EQ(type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MsgBoxTest, WithoutDisplayTheDefaultButtonIsTheAnswer) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDYES);
    // Zero is how MessageBoxA reports failure, so an unsupported set is not mistaken for a pressed
    // button.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 0x00000002), 0) << "abort/retry/ignore is not offered";
}

TEST_F(MsgBoxTest, ModalLoopDispatchesPostedMessages) {
    // The message waits in the queue until Plat_RunModal dispatches it to Proc, which sets g_done
    // and so ends the loop with true.
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 1, 0, 0));
    EXPECT_EQ(Plat_ModalDepth(), 0);
    EXPECT_TRUE(Plat_RunModal([] { return g_done; }));
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 1}));
    EXPECT_EQ(g_depthSeen, 1) << "the message arrived inside the modal loop";
    EXPECT_EQ(Plat_ModalDepth(), 0);
}

TEST_F(MsgBoxTest, ModalLoopFiresWindowTimers) {
    ASSERT_NE(SetTimer(window_, 7, USER_TIMER_MINIMUM, nullptr), 0u);
    EXPECT_TRUE(Plat_RunModal([] { return g_done; }));
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_TIMER}));
    EXPECT_EQ(g_depthSeen, 1);
}

TEST_F(MsgBoxTest, ModalLoopTranslatesNativeWindowEvents) {
    // The event names its window by native id, not by HWND; the loop has to map it back and
    // deliver WM_CLOSE to Proc.
    Plat_Event close;
    close.type = Plat_EventType::Close;
    close.window = Plat_NativeWindowId(window_);
    ASSERT_NE(close.window, 0u);
    Plat_PushTestEvent(close);
    EXPECT_TRUE(Plat_RunModal([] { return g_done; }));
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CLOSE}));
    EXPECT_EQ(g_depthSeen, 1);
}

TEST_F(MsgBoxTest, QuitEndsTheModalLoopAndIsKeptForTheOuterLoop) {
    PostQuitMessage(3);
    // The condition is never met, so only the quit can end this loop, and the false result tells
    // the caller so.
    EXPECT_FALSE(Plat_RunModal([] { return false; }));
    MSG m;
    // GetMessageA returns 0 just for WM_QUIT. The exit code 3 must still be in wParam, or an outer
    // loop would not know that the program is ending.
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MsgBoxTest, NestedModalLoopsEachSeeTheirOwnDepth) {
    int inner = -1;
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 2, 0, 0));
    bool outerDone = false;
    Plat_SetMessageBoxAnswerer([&](const std::string&, const std::string&, UINT) {
        // A box opened from inside a modal loop runs its own loop on top.
        PostMessageA(window_, WM_USER + 1, 0, 0);
        Plat_RunModal([] { return g_done; });
        // Proc noted the depth when WM_USER + 1 arrived in the inner loop: 1 for the outer loop
        // plus 1 for this one.
        inner = g_depthSeen;
        outerDone = true;
        return IDOK;
    });
    // The window asks for a box when it gets WM_USER + 2.
    Plat_RunModal([&] {
        // The outer loop dispatches WM_USER + 2, then this condition opens the box, and the
        // answerer returns only after its inner loop has ended. outerDone keeps a later poll from
        // opening a second box.
        if (!g_seen.empty() && g_seen.back() == WM_USER + 2 && !outerDone)
            MessageBoxA(window_, "x", "y", MB_OK);
        return outerDone;
    });
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(Plat_ModalDepth(), 0);
}

} // namespace
