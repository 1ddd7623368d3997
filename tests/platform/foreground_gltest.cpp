// The keyboard under a window manager: what the desktop does with it stands,
// unless the program has just taken it back for its window itself. A click
// on the empty desktop (the manager keeps the keyboard on a window of its
// own then) or the manager's "show the desktop" leaves the keyboard at no
// window of a program: the window is told that its program is no longer the
// active one, and asks nothing back; left there as the program takes it back
// after its own box, it is asked for again. And a key binding of the manager's
// acts in the order it was typed in, before the keys typed after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/ManagedWindowTest.h"
#include "tests/fixtures/TestWindow.h"

using namespace std::chrono_literals;

namespace {

std::vector<WPARAM> g_activations;    // WM_ACTIVATEAPP's flags, in order
std::vector<std::string> g_closeAndN; // "close" for a close request, "N" for the key, in order

LRESULT Proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_ACTIVATEAPP) g_activations.push_back(w);
    if (message == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) {
        g_closeAndN.push_back("close");
        return 0;
    }
    if ((message == WM_SYSKEYDOWN || message == WM_KEYDOWN) && w == 'N') g_closeAndN.push_back("N");
    return DefWindowProcA(h, message, w, l);
}

class ForegroundUnderAWindowManagerTest : public ManagedWindowTest {
  protected:
    ForegroundUnderAWindowManagerTest() : ManagedWindowTest(Proc) {}

    // A window of the test's, once it is on the screen with the keyboard;
    // its desktop name through `window`.
    HWND MakeFocusedWindow(std::string* window) {
        HWND h = CreateWindowExA(WS_EX_APPWINDOW, "quorin", "foreground",
                                 WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0, 320, 240,
                                 nullptr, nullptr, nullptr, nullptr);
        if (!h) return nullptr;
        const bool focused = WaitUntil(
            [&] {
                TestWindow_PumpFor(20ms);
                const auto found = Desktop_WindowsNamed("^foreground$", getpid());
                if (!found.empty()) *window = found.front();
                return !window->empty() && Desktop_FocusedWindow() == *window && GetActiveWindow() == h;
            },
            30s);
        EXPECT_TRUE(focused) << "the window never had the keyboard; it is at " << Desktop_FocusedWindow();
        return focused ? h : nullptr;
    }
};

TEST_F(ForegroundUnderAWindowManagerTest, TheKeyboardTakenToNoWindowDeactivatesTheWindow) {
    if (Stopped()) return;
    struct Case {
        const char* name;
        std::function<bool()> act;
        bool minimised; // the desktop hides the window too
    };
    const Case cases[] = {
        {"a click on the empty desktop",
         [] {
             Desktop_ClickOnScreen(900, 700);
             return true;
         },
         false},
        {"show the desktop", [] { return Desktop_ShowDesktop(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string window;
        HWND h = MakeFocusedWindow(&window);
        ASSERT_NE(h, nullptr);

        g_activations.clear();
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(WaitUntil(
            [&] {
                TestWindow_PumpFor(20ms);
                return !g_activations.empty();
            },
            30s))
            << "the window was not told it lost the keyboard";
        // What the window would ask for is carried out by now.
        TestWindow_PumpFor(1500ms);
        EXPECT_EQ(g_activations, std::vector<WPARAM>{FALSE});
        EXPECT_EQ(GetActiveWindow(), nullptr);
        EXPECT_NE(Desktop_FocusedWindow(), window) << "the window took the keyboard back";
        EXPECT_EQ(IsIconic(h) != FALSE, c.minimised);
        EXPECT_EQ(Desktop_WindowShown(window), !c.minimised);
        DestroyWindow(h);
        TestWindow_PumpFor(100ms);
    }
}

// A dialog that the manager maps late, after it closed and its owner took
// the keyboard back, takes the keyboard as the manager focuses it and goes at
// once: the keyboard falls to the manager's frame around it, no program's
// window, until the manager moves it on. The owner, still taking the keyboard
// back, asks again; it is not deactivated meanwhile (in full screen that
// would minimise it).
TEST_F(ForegroundUnderAWindowManagerTest, TheKeyboardLeftOnTheFrameOfAWindowThatWentComesBackAfterABox) {
    if (Stopped()) return;
    Desktop_PassingWindow passing;
    ASSERT_TRUE(passing.Up());
    std::string window;
    HWND h = MakeFocusedWindow(&window);
    ASSERT_NE(h, nullptr);

    SetTimer(h, 7, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        if (Plat_OpenMessageBoxTitle().empty()) return;
        KillTimer(hwnd, id);
        Plat_DriveOpenMessageBox(IDOK);
    });
    ASSERT_EQ(MessageBoxA(h, "saved", "the box", MB_OK), IDOK);
    // The manager, held back, leaves the keyboard on the frame.
    Manager().Freeze();
    g_activations.clear();
    passing.TakeTheKeyboardAndGo();
    TestWindow_PumpFor(600ms);
    Manager().Thaw();
    EXPECT_TRUE(WaitUntil(
        [&] {
            TestWindow_PumpFor(20ms);
            return Desktop_FocusedWindow() == window && GetActiveWindow() == h;
        },
        30s))
        << "the keyboard is at " << Desktop_FocusedWindow();
    EXPECT_EQ(std::count(g_activations.begin(), g_activations.end(), FALSE), 0);
    DestroyWindow(h);
}

// Alt+F4 is the manager's, which sends the close request in its own time: a
// manager held back sends it after the keys typed next have reached the
// window. Those keys still come after the close request, as where the close
// key is the window's own: Alt+N is the answer to the question the close
// asks, not a key for the window under it.
TEST_F(ForegroundUnderAWindowManagerTest, KeysTypedAfterTheManagersCloseKeyComeAfterItsCloseRequest) {
    if (Stopped()) return;
    std::string window;
    HWND h = MakeFocusedWindow(&window);
    ASSERT_NE(h, nullptr);
    g_closeAndN.clear();
    Manager().Freeze();
    const bool typed = Desktop_Key(window, "alt+F4 alt+n");
    Manager().Thaw();
    ASSERT_TRUE(typed);
    EXPECT_TRUE(WaitUntil(
        [&] {
            TestWindow_PumpFor(20ms);
            return g_closeAndN.size() >= 2;
        },
        30s));
    EXPECT_EQ(g_closeAndN, (std::vector<std::string>{"close", "N"}));
    DestroyWindow(h);
}

} // namespace
