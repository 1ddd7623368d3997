// The menu bar through GTK over a real SDL window, under Xvfb: the items
// follow the model as the window changed it, and a chosen item comes back
// as the window's command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// Opens a GTK menu bar on a real window and plays the user from a timer, because Plat_OpenMenu
// returns only when the menu is gone. A test sets g_choose, arms the timer with Drive and opens
// the menu. While it is up, Proc records the menu messages and changes the File items, and Drive
// copies what is shown into g_observed before it picks or dismisses. The checks then read these
// globals, so SetUp has to clear the recorded ones for each test.
std::vector<UINT> g_seen;
std::vector<WPARAM> g_commands;
HMENU g_file = nullptr;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only menu messages are kept, so the order can be compared as a whole list without paint or
    // mouse traffic in it.
    if (message == WM_ENTERMENULOOP || message == WM_INITMENU || message == WM_INITMENUPOPUP ||
        message == WM_EXITMENULOOP || message == WM_COMMAND)
        g_seen.push_back(message);
    if (message == WM_COMMAND) g_commands.push_back(wParam);
    // wParam is the pop-up about to open; changes made here must already show in the items Drive
    // reads.
    if (message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == g_file) {
        // As the game does on opening: grey loading, tick the mode.
        EnableMenuItem(g_file, 40010, MF_BYCOMMAND | MF_GRAYED);
        CheckMenuItem(g_file, 40066, MF_BYCOMMAND | MF_CHECKED);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The defaults are values the checks reject, so a Drive that never found a menu makes the test
// fail.
struct Observed {
    std::vector<Plat_ShownMenuItem> top;
    std::vector<Plat_ShownMenuItem> file;
    int menuX = -1, menuY = -1;
    int depth = -1;
    bool chose = false;
};

Observed g_observed;
// True picks "quit", false dismisses. SetUp does not reset it, so each test sets it before opening
// the menu.
bool g_choose = true;

// Plays the user from inside the menu loop: opens File, looks, then picks
// "quit" (position 3) or dismisses the menu.
void Drive(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    Observed& o = g_observed;
    // Index -1 asks for the bar itself, 0 for the pop-up under its first entry.
    o.top = Plat_ShownMenuItems(-1);
    // The menu is not up yet; the timer is left running and tries again 30 ms later.
    if (o.top.empty()) return;
    KillTimer(hwnd, id);
    o.depth = Plat_ModalDepth();
    Plat_ShownMenuOrigin(&o.menuX, &o.menuY);
    o.file = Plat_ShownMenuItems(0);
    if (!g_choose) {
        Plat_CancelShownMenu();
        return;
    }
    // A refused choice must leave the menu open, or picking position 3 afterwards could not
    // succeed.
    EXPECT_FALSE(Plat_ChooseShownMenuItem(0, 0)) << "greyed";
    EXPECT_FALSE(Plat_ChooseShownMenuItem(0, 2)) << "separator";
    o.chose = Plat_ChooseShownMenuItem(0, 3);
}

// Joins label and shortcut with "|", so one string per item covers both.
std::vector<std::string> Labels(const std::vector<Plat_ShownMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.accel.empty() ? i.label : i.label + "|" + i.accel);
    return out;
}

class MenuGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Skipping leaves SetUp here, but TearDown still runs, which is why it tests bar_ before
        // destroying it.
        if (!display || !*display || !InitCommonControlsEx()) GTEST_SKIP() << "no display";
        const auto root =
            std::filesystem::temp_directory_path() / ("quorin_menu_gl_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");
        Plat_UseSdlWindowBackend();
        Plat_SetMenuAnswerer(nullptr);
        g_seen.clear();
        g_commands.clear();
        g_observed = {};
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "MenuGlWnd";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "MenuGlWnd", "game", WS_VISIBLE, 60, 40, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // "文件(&F)": "读取(&L)\tF5", "跳过(&K)", separator, "结束(&X)"; "选项(&O)": "全屏".
        bar_ = CreateMenu();
        g_file = CreatePopupMenu();
        HMENU options = CreatePopupMenu();
        AppendMenuA(g_file, MF_STRING, 40010, "\xb6\xc1\xc8\xa1(&L)\tF5");
        AppendMenuA(g_file, MF_STRING, 40066, "\xcc\xf8\xb9\xfd(&K)");
        AppendMenuA(g_file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(g_file, MF_STRING, 40001, "\xbd\xe1\xca\xf8(&X)");
        AppendMenuA(options, MF_STRING, 40100, "\xc8\xab\xc6\xc1");
        AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(g_file), "\xce\xc4\xbc\xfe(&F)");
        AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "\xd1\xa1\xcf\xee(&O)");
        ASSERT_TRUE(SetMenu(window_, bar_));
        TestWindow_PumpFor(std::chrono::milliseconds(300)); // let the window map
    }
    void TearDown() override {
        // Destroying the bar destroys its pop-ups too, so g_file only needs clearing.
        if (bar_) DestroyMenu(bar_);
        g_file = nullptr;
        Plat_UseTestWindowBackend();
    }
    HWND window_ = nullptr;
    HMENU bar_ = nullptr;
};

TEST_F(MenuGlTest, TheBarShowsTheModelAndAnItemBecomesTheCommand) {
    g_choose = true;
    // Armed before the call because Plat_OpenMenu blocks; the timer fires inside its loop.
    SetTimer(window_, 9, 30, Drive);
    ASSERT_TRUE(Plat_OpenMenu(window_));
    const Observed& o = g_observed;
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(Labels(o.top),
              (std::vector<std::string>{"\xe6\x96\x87\xe4\xbb\xb6(_F)", "\xe9\x80\x89\xe9\xa1\xb9(_O)"}));
    EXPECT_EQ(Labels(o.file),
              (std::vector<std::string>{"\xe8\xaf\xbb\xe5\x8f\x96(_L)|F5", "\xe8\xb7\xb3\xe8\xbf\x87(_K)",
                                        "-", "\xe7\xbb\x93\xe6\x9d\x9f(_X)"}));
    std::vector<bool> sensitive, checked;
    for (const auto& i : o.file) {
        sensitive.push_back(i.sensitive);
        checked.push_back(i.checked);
    }
    // The separator at position 2 reports itself sensitive, although Drive could not choose it.
    EXPECT_EQ(sensitive, (std::vector<bool>{false, true, true, true})) << "greyed on WM_INITMENUPOPUP";
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false})) << "ticked on WM_INITMENUPOPUP";
    // The menu starts at the position the window was created with, 60 and 40.
    EXPECT_EQ(o.menuX, 60);
    EXPECT_EQ(o.menuY, 40);
    EXPECT_TRUE(o.chose);
    // The command follows the end of the loop, and the unopened options pop-up sends no
    // WM_INITMENUPOPUP.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP,
                                         WM_COMMAND}));
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40001, 0)}));
    EXPECT_EQ(Plat_ModalDepth(), 0);
    EXPECT_TRUE(Plat_ShownMenuItems(-1).empty()) << "the menu is gone";
}

TEST_F(MenuGlTest, DismissingTheBarGivesNoCommand) {
    g_choose = false;
    SetTimer(window_, 9, 30, Drive);
    // The result says that the menu was shown, not that something was chosen.
    ASSERT_TRUE(Plat_OpenMenu(window_));
    // Proves that Drive saw the bar, so the missing command is not just a menu that never opened.
    EXPECT_EQ(g_observed.top.size(), 2u);
    EXPECT_EQ(g_seen.back(), WM_EXITMENULOOP);
    EXPECT_TRUE(g_commands.empty());
}

} // namespace
