// The menu model and accelerator tables on the display-less window backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace {

std::vector<WPARAM> g_commands;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_commands.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_UseTestWindowBackend();
        g_commands.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "MenuWnd";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "MenuWnd", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        // File: load, save, separator, quit; Options: full screen.
        bar_ = CreateMenu();
        file_ = CreatePopupMenu();
        HMENU options = CreatePopupMenu();
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING, 40010, "\xb6\xc1\xc8\xa1(&L)"));
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING | MF_GRAYED, 40011, "save"));
        ASSERT_TRUE(AppendMenuA(file_, MF_SEPARATOR, 0, nullptr));
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING, 40001, "quit"));
        ASSERT_TRUE(AppendMenuA(options, MF_STRING, 40100, "full screen"));
        ASSERT_TRUE(AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "file"));
        ASSERT_TRUE(AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "options"));
    }
    void TearDown() override {
        DestroyMenu(bar_);
        Plat_UseTestWindowBackend();
    }
    HWND window_ = nullptr;
    HMENU bar_ = nullptr;
    HMENU file_ = nullptr;
};

TEST_F(MenuTest, ItemsAreFoundByCommandThroughPopupsAndByPosition) {
    EXPECT_EQ(GetMenuItemCount(bar_), 2);
    EXPECT_EQ(GetSubMenu(bar_, 0), file_);
    EXPECT_EQ(GetSubMenu(bar_, 2), nullptr);
    char text[32];
    EXPECT_EQ(GetMenuStringA(bar_, 40010, text, sizeof text, MF_BYCOMMAND), 8);
    EXPECT_STREQ(text, "\xb6\xc1\xc8\xa1(&L)");
    EXPECT_EQ(GetMenuStringA(file_, 3, text, 3, MF_BYPOSITION), 2) << "cut to the buffer";
    EXPECT_STREQ(text, "qu");
    EXPECT_EQ(GetMenuState(file_, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(bar_, 40999, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(MenuTest, CheckAndEnableReturnThePreviousState) {
    EXPECT_EQ(CheckMenuItem(bar_, 40100, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar_, 40100, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar_, 40100, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar_, 40999, MF_CHECKED), static_cast<DWORD>(-1));

    EXPECT_EQ(EnableMenuItem(file_, 1, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(bar_, 40011, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(EnableMenuItem(bar_, 40010, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(bar_, 40999, MF_GRAYED), -1);
}

TEST_F(MenuTest, WindowsCarryTheirMenu) {
    EXPECT_EQ(GetMenu(window_), nullptr);
    EXPECT_TRUE(SetMenu(window_, bar_));
    EXPECT_EQ(GetMenu(window_), bar_);
    EXPECT_TRUE(DrawMenuBar(window_));
    EXPECT_TRUE(SetMenu(window_, nullptr));
    EXPECT_EQ(GetMenu(window_), nullptr);
    EXPECT_FALSE(SetMenu(window_, reinterpret_cast<HMENU>(&g_commands)));
    EXPECT_FALSE(DrawMenuBar(nullptr));
}

MSG Key(HWND window, UINT message, WPARAM key) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = key;
    return m;
}

TEST_F(MenuTest, AcceleratorsBecomeCommands) {
    const ACCEL table[] = {
        {FVIRTKEY | FNOINVERT, VK_F1, 40005},
        {FVIRTKEY | FALT, VK_F4, 40001},
        {FVIRTKEY | FSHIFT, 'I', 40091},
        {FVIRTKEY, VK_F3, 40011},
    };
    HACCEL accel = CreateAcceleratorTableA(table, 4);
    ASSERT_NE(accel, nullptr);

    MSG f1 = Key(window_, WM_KEYDOWN, VK_F1);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f1), 1);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40005, 1)}));

    // Without Alt, F4 is no accelerator; a key-up never is.
    MSG f4 = Key(window_, WM_KEYDOWN, VK_F4);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f4), 0);
    MSG up = Key(window_, WM_KEYUP, VK_F1);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &up), 0);
    MSG plainI = Key(window_, WM_KEYDOWN, 'I');
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &plainI), 0);
    EXPECT_EQ(g_commands.size(), 1u);

    const size_t before = g_commands.size();

    // A greyed menu command swallows its key without a command.
    ASSERT_TRUE(SetMenu(window_, bar_));
    MSG f3 = Key(window_, WM_KEYDOWN, VK_F3);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f3), 1);
    EXPECT_EQ(g_commands.size(), before);
    EnableMenuItem(bar_, 40011, MF_ENABLED);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f3), 1);
    EXPECT_EQ(g_commands.back(), MAKEWPARAM(40011, 1));

    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f1), 0) << "a destroyed table does nothing";
}

} // namespace
