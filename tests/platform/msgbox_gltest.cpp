// The GTK message box on a real display: buttons, default, closing, and the
// window layer's messages and timers flowing while it is up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/menu.h"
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

int g_closeAsked = 0;

// With g_boxOnF1, F1 in the owner opens a box, as the game's about box.
bool g_boxOnF1 = false;
int g_boxes = 0;
int g_boxAnswer = 0;
std::vector<WPARAM> g_keysTaken; // the owner's WM_KEYDOWNs

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) g_posted = true;
    if (message == WM_KEYDOWN) {
        g_keysTaken.push_back(wParam);
        if (wParam == VK_F1 && g_boxOnF1) {
            ++g_boxes;
            g_boxAnswer = MessageBoxA(hwnd, "about", "about", MB_OK);
        }
        return 0;
    }
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        ++g_closeAsked;
        return 0;
    }
    if (message == WM_ACTIVATEAPP) g_activations.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Dispatches whatever waits, a quit included.
void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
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
        g_boxOnF1 = false;
        g_boxes = g_boxAnswer = 0;
        g_keysTaken.clear();
        g_title.clear();
        g_depth = -1;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BoxOwner";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "BoxOwner", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        Plat_SetModalKeysReadWatcher(nullptr);
        Plat_UseTestWindowBackend();
    }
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

// Every kind of box closed without a button, by Escape and by a close
// request (the title bar's button, a window manager's close): a box with
// Cancel answers Cancel, an OK box OK; a Yes/No box cannot be closed so and
// stays up until a button answers it. No box is left waiting on a window
// that is gone, nor touches one: the toolkit has nothing to complain about.
struct CloseCase {
    UINT type;
    int way;      // PLAT_BOX_ESCAPE or PLAT_BOX_CLOSE
    int expected; // 0: the box stays
};

struct CloseDrive {
    int way = 0;
    int ticks = 0;
    bool stayed = false;
} g_close;

void CloseTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    ++g_close.ticks;
    if (g_close.ticks > 500) {
        // Ten seconds and the box still waits: the test has failed, and the
        // loop is ended rather than hung.
        KillTimer(hwnd, id);
        PostQuitMessage(0);
        return;
    }
    if (Plat_OpenMessageBoxTitle().empty()) return;
    if (g_close.way != 0) {
        Plat_DriveOpenMessageBox(std::exchange(g_close.way, 0));
        return;
    }
    // The close was handled before this tick (the loop serves the toolkit
    // first): the box is still up, and a button answers it.
    g_close.stayed = true;
    Plat_DriveOpenMessageBox(IDNO);
    KillTimer(hwnd, id);
}

TEST_F(MsgBoxGlTest, ClosingWithoutAButtonAnswersOrIsRefused) {
    const CloseCase cases[] = {
        {MB_OK | MB_ICONWARNING, PLAT_BOX_ESCAPE, IDOK},
        {MB_OK, PLAT_BOX_CLOSE, IDOK},
        {MB_OKCANCEL, PLAT_BOX_ESCAPE, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON1, PLAT_BOX_CLOSE, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, PLAT_BOX_ESCAPE, IDCANCEL},
        {MB_YESNOCANCEL, PLAT_BOX_CLOSE, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION, PLAT_BOX_ESCAPE, 0},
        {MB_YESNO, PLAT_BOX_CLOSE, 0},
    };
    testing::internal::CaptureStderr();
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", way " << c.way);
        g_close = CloseDrive{c.way};
        SetTimer(window_, 6, 20, CloseTimer);
        const int answer = MessageBoxA(window_, "closing", "q", c.type);
        KillTimer(window_, 6);
        EXPECT_LE(g_close.ticks, 500) << "the box was left waiting";
        EXPECT_EQ(answer, c.expected ? c.expected : IDNO);
        EXPECT_EQ(g_close.stayed, c.expected == 0);
        EXPECT_TRUE(Plat_OpenMessageBoxTitle().empty());
        EXPECT_EQ(Plat_ModalDepth(), 0);
        Drain(); // a quit the watchdog left
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}

// While the box is up its owner is disabled; afterwards it is enabled and
// active again, and the pointer is where the desktop has it: it went over
// the box, which the owner did not see, and a position kept from before
// would pull it back there.
TEST_F(MsgBoxGlTest, TheOwnerIsDisabledMeanwhileAndFindsThePointerAfter) {
    Plat_PushTestEvent(
        {.type = Plat_EventType::MouseMove, .window = Plat_NativeWindowId(window_), .x = 3, .y = 4});
    Drain();
    POINT before{};
    GetCursorPos(&before);
    ASSERT_EQ(before.x, 3);
    Plat_SetTestPointer(150, 90);
    static bool enabledMeanwhile = true;
    SetTimer(window_, 5, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        if (Plat_OpenMessageBoxTitle().empty()) return;
        enabledMeanwhile = IsWindowEnabled(hwnd);
        Plat_DriveOpenMessageBox(IDOK);
        KillTimer(hwnd, id);
    });
    EXPECT_EQ(MessageBoxA(window_, "saved", "q", MB_OK), IDOK);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_EQ(GetActiveWindow(), window_);
    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x, 150);
    EXPECT_EQ(after.y, 90);
}

// The box takes the focus from the game window, and the window layer may
// hear of it only once the box has gone (the display reports focus changes
// late). As on Windows, the owner is activated again: without that the game
// stayed inactive, a windowed one paused, where no window manager gave the
// focus back. The pointer, moved over the box where the window layer does
// not see it, is where the display has it: the owner, active again, would
// otherwise put it back where it was before the box.
TEST_F(MsgBoxGlTest, TheOwnerIsActiveAgainAfterTheBoxWithThePointerWhereItIs) {
    SetCursorPos(10, 10);
    SetForegroundWindow(window_);
    Drain();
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
    Drain();
    EXPECT_EQ(GetActiveWindow(), window_);
    EXPECT_EQ(g_activations, (std::vector<WPARAM>{FALSE, TRUE}));
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 123);
    EXPECT_EQ(pointer.y, 45);
}

// The keyboard found at no window, or the owner minimised, as the box goes:
// the desktop has yet to carry out the owner's taking the keyboard back, and
// the owner asks again. Once the desktop has given the owner the keyboard,
// or where no box came before (a click on the desktop), or where another
// window has it, the desktop's word stands: the owner is deactivated (or
// minimised) and asks nothing.
TEST_F(MsgBoxGlTest, TheOwnerAsksAgainOnlyForWhatTheDesktopLostAsTheBoxWent) {
    enum class Desktop { LosesTheKeyboard, Minimizes };
    struct Case {
        const char* name;
        bool box;         // a box closed just before
        bool gainedAfter; // the desktop gave the owner the keyboard after the box
        Desktop does;
        Plat_FocusNow now; // where the keyboard is as the owner hears of it
        bool askedAgain;
    };
    const Case cases[] = {
        {"no box: a click on the desktop", false, false, Desktop::LosesTheKeyboard, Plat_FocusNow::Nobody,
         false},
        {"the keyboard at no window as the box goes", true, false, Desktop::LosesTheKeyboard,
         Plat_FocusNow::Nobody, true},
        {"another window has the keyboard after the box", true, false, Desktop::LosesTheKeyboard,
         Plat_FocusNow::Elsewhere, false},
        {"the keyboard at no window once the desktop gave it back", true, true, Desktop::LosesTheKeyboard,
         Plat_FocusNow::Nobody, false},
        {"minimised as the box goes", true, false, Desktop::Minimizes, Plat_FocusNow::Nobody, true},
        {"minimised with no box", false, false, Desktop::Minimizes, Plat_FocusNow::Nobody, false},
    };
    const uint32_t native = Plat_NativeWindowId(window_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(window_, SW_RESTORE);
        Plat_SetTestFocusNow(Plat_FocusNow::Here, window_);
        SetForegroundWindow(window_);
        Drain();
        ASSERT_EQ(GetActiveWindow(), window_);
        if (c.box) {
            SetTimer(window_, 5, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
                if (Plat_OpenMessageBoxTitle().empty()) return;
                Plat_SetTestFocusNow(Plat_FocusNow::Elsewhere); // the box has it
                Plat_DriveOpenMessageBox(IDOK);
                KillTimer(hwnd, id);
            });
            ASSERT_EQ(MessageBoxA(window_, "saved", "q", MB_OK), IDOK);
        }
        if (c.gainedAfter) {
            Plat_SetTestFocusNow(Plat_FocusNow::Here, window_);
            Plat_PushTestEvent({.type = Plat_EventType::FocusGained, .window = native});
            Drain();
        }
        Plat_SetTestFocusNow(c.now, window_);
        const int raised = Plat_TestRaiseCount(window_);
        g_activations.clear();
        if (c.does == Desktop::Minimizes)
            Plat_TestDesktopMinimizes(window_);
        else
            Plat_PushTestEvent({.type = Plat_EventType::FocusLost, .window = native});
        Drain();
        EXPECT_EQ(Plat_TestRaiseCount(window_) > raised, c.askedAgain);
        if (c.does == Desktop::Minimizes) {
            EXPECT_EQ(IsIconic(window_) == FALSE, c.askedAgain);
        } else {
            EXPECT_EQ(GetActiveWindow() == window_, c.askedAgain);
            EXPECT_EQ(g_activations, c.askedAgain ? std::vector<WPARAM>{} : std::vector<WPARAM>{FALSE});
        }
    }
}

// A window manager activating the disabled owner while the box is up (a
// click on the game, a pager) gives the box the keyboard: the owner is not
// activated under it.
TEST_F(MsgBoxGlTest, ActivatingTheDisabledOwnerLeavesItInactive) {
    SetForegroundWindow(window_);
    Drain();
    ASSERT_EQ(GetActiveWindow(), window_);
    static int ticks;
    static HWND activeMeanwhile;
    ticks = 0;
    activeMeanwhile = window_;
    SetTimer(window_, 5, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        if (Plat_OpenMessageBoxTitle().empty()) return;
        Plat_Event event;
        event.window = Plat_NativeWindowId(hwnd);
        if (ticks == 0) {
            event.type = Plat_EventType::FocusLost;
            Plat_PushTestEvent(event);
            event.type = Plat_EventType::FocusGained;
            Plat_PushTestEvent(event);
        } else if (ticks == 5) {
            activeMeanwhile = GetActiveWindow();
            Plat_DriveOpenMessageBox(IDOK);
            KillTimer(hwnd, id);
        }
        ++ticks;
    });
    EXPECT_EQ(MessageBoxA(window_, "saved", "q", MB_OK), IDOK);
    EXPECT_NE(activeMeanwhile, window_);
    Drain();
    EXPECT_EQ(GetActiveWindow(), window_) << "the owner is active again after the box";
}

// The window manager's close key: the window sees its Alt alone, and the
// close request comes with it. No menu opens for that Alt; and a menu
// already open (it holds the keyboard, and a question under it would take
// no key) closes before the window is asked.
TEST_F(MsgBoxGlTest, ACloseRequestOpensNoMenuAndClosesAnOpenOne) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 40001, "quit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    ASSERT_TRUE(SetMenu(window_, bar));
    SetForegroundWindow(window_);
    Drain();
    static bool menuShown;
    menuShown = false;
    // A menu that opens is seen and closed, so that nothing waits on it.
    const auto watch = [](HWND, UINT, UINT_PTR, DWORD) {
        if (Plat_ShownMenuItems(-1).empty()) return;
        menuShown = true;
        Plat_CancelShownMenu();
    };
    SetTimer(window_, 7, 20, watch);
    g_closeAsked = 0;
    const uint32_t id = Plat_NativeWindowId(window_);
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 226}); // left Alt
    Plat_PushTestEvent({.type = Plat_EventType::Close, .window = id});
    Plat_PushTestEvent({.type = Plat_EventType::KeyUp, .window = id, .scancode = 226});
    for (int i = 0; i < 20; ++i) {
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(g_closeAsked, 1);
    EXPECT_FALSE(menuShown) << "Alt opened the menu";
    KillTimer(window_, 7);

    // The menu open, a close request closes it; the window is asked after.
    static bool closedMenu;
    closedMenu = false;
    g_closeAsked = 0;
    SetTimer(window_, 7, 20, [](HWND hwnd, UINT, UINT_PTR timer, DWORD) {
        if (Plat_ShownMenuItems(-1).empty()) return;
        Plat_PushTestEvent({.type = Plat_EventType::Close, .window = Plat_NativeWindowId(hwnd)});
        KillTimer(hwnd, timer);
        // The watchdog: a menu still open after a second was not closed.
        SetTimer(hwnd, 8, 1000, [](HWND w, UINT, UINT_PTR t, DWORD) {
            KillTimer(w, t);
            closedMenu = Plat_ShownMenuItems(-1).empty();
            Plat_CancelShownMenu();
        });
    });
    ASSERT_TRUE(Plat_OpenMenu(window_));
    closedMenu = closedMenu || Plat_ShownMenuItems(-1).empty();
    KillTimer(window_, 8);
    Drain();
    EXPECT_TRUE(closedMenu);
    EXPECT_EQ(g_closeAsked, 1);
    SetMenu(window_, nullptr);
    DestroyMenu(bar);
}

// Keys typed for the owner as a box opens, before the box has the keyboard,
// are the box's, as on Windows, where the box has the focus by the time they
// are taken from the queue: Escape right after F1 closes the box F1 opened,
// and the key after that Escape is the owner's again. A second F1 goes to
// the box, which has no use for it, and opens no second box after it. The
// box's own keys come over another connection to the display, which can be
// read before the owner's older ones: they wait behind them; and those the
// box has not read as a key closes it are the owner's. The box takes the
// keyboard from the owner as it shows; a key typed once the box has read
// its last keys reaches the owner only if the owner has the keyboard back
// by then: else the box would get it and go without reading it.
struct LateKeys {
    std::vector<int> owner;    // usages the display sent the owner, unread
    std::vector<WPARAM> box;   // keys typed into the box once it has the focus
    bool boxReadNow = false;   // the toolkit reads them at once, else at its next turn
    std::vector<int> asItGoes; // usages typed once the closing box has read its last keys
};
LateKeys g_late;

TEST_F(MsgBoxGlTest, KeysTypedAsTheBoxOpensAreItsAndThoseAfterItTheOwners) {
    constexpr int kF1 = 58, kEscape = 41, kF8 = 65; // keyboard usages
    struct Case {
        const char* name;
        std::vector<int> typed;      // for the owner, read before the box opens
        LateKeys late;               // once the box shows
        int answer;                  // how the box was answered; 0: by the timer below
        std::vector<WPARAM> ownKeys; // the keys the owner took
    };
    const Case cases[] = {
        {"Escape and F8 right after F1", {kF1, kEscape, kF8}, {}, IDOK, {VK_F1, VK_F8}},
        {"a second F1", {kF1, kF1}, {}, 0, {VK_F1}},
        {"F8 in the box read before the owner's Escape",
         {kF1},
         {{kEscape}, {VK_F8}, true, {}},
         IDOK,
         {VK_F1, VK_F8}},
        {"F8 in the box unread as its Escape closes it",
         {kF1},
         {{}, {VK_ESCAPE, VK_F8}, false, {}},
         IDOK,
         {VK_F1, VK_F8}},
        {"F8 typed as the box goes after its Escape, once it has read its last keys",
         {kF1},
         {{}, {VK_ESCAPE}, false, {kF8}},
         IDOK,
         {VK_F1, VK_F8}},
    };
    // The test's desktop types as the box goes, to the window with the
    // keyboard: the owner once the layer has activated it again (raising its
    // native window); else the box, which reads no more keys.
    Plat_SetModalKeysReadWatcher([this] {
        if (GetActiveWindow() != window_) return;
        const uint32_t native = Plat_NativeWindowId(window_);
        for (int usage : g_late.asItGoes) {
            Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = native, .scancode = usage});
            Plat_PushTestEvent({.type = Plat_EventType::KeyUp, .window = native, .scancode = usage});
        }
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetForegroundWindow(window_);
        Drain();
        g_boxOnF1 = true;
        g_boxes = g_boxAnswer = 0;
        g_keysTaken.clear();
        g_late = c.late;
        static int ticks;
        ticks = 0;
        // Once the box shows, the late keys come; a box still up after half
        // a second is answered (and a Cancel that no box has tells it was
        // the timer).
        SetTimer(window_, 9, 20, [](HWND hwnd, UINT, UINT_PTR, DWORD) {
            if (Plat_OpenMessageBoxTitle().empty()) return;
            if (++ticks == 1) {
                const uint32_t native = Plat_NativeWindowId(hwnd);
                for (int usage : g_late.owner) {
                    Plat_SendTestEvent(
                        {.type = Plat_EventType::KeyDown, .window = native, .scancode = usage});
                    Plat_SendTestEvent({.type = Plat_EventType::KeyUp, .window = native, .scancode = usage});
                }
                // The box has taken the keyboard from the owner.
                Plat_SendTestEvent({.type = Plat_EventType::FocusLost, .window = native});
                for (WPARAM vk : g_late.box)
                    Plat_TypeIntoOpenMessageBox(static_cast<int>(vk), g_late.boxReadNow);
            }
            if (ticks > 25) Plat_DriveOpenMessageBox(IDOK);
        });
        const uint32_t id = Plat_NativeWindowId(window_);
        for (int usage : c.typed) {
            Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = usage});
            Plat_PushTestEvent({.type = Plat_EventType::KeyUp, .window = id, .scancode = usage});
        }
        for (int i = 0; i < 100 && (g_boxes == 0 || !Plat_OpenMessageBoxTitle().empty() || i < 50); ++i) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        KillTimer(window_, 9);
        EXPECT_EQ(g_boxes, 1);
        if (c.answer) {
            EXPECT_EQ(g_boxAnswer, c.answer);
            EXPECT_LE(ticks, 25) << "the Escape did not reach the box";
        }
        EXPECT_EQ(g_keysTaken, c.ownKeys);
        EXPECT_TRUE(IsWindowEnabled(window_));
    }
}

} // namespace
