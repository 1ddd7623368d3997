// Alt+F4 while the game's menu is open, under a window manager (openbox):
// the open menu holds the keyboard, so the manager never sees the keys.
// They still ask whether to end, as they do with no menu open, and 否 plays
// on: in full screen at the desktop's size, where the pointer resting on
// the top row opens the menu, and in a window, its menu bar clicked.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

class MenuCloseTest : public OwnDisplayTest {
  protected:
    MenuCloseTest() : OwnDisplayTest("1920x1200x24", true) {}
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(30s);
        OwnDisplayTest::TearDown();
    }
    // The game's windows that were not there before: a menu that opened.
    std::vector<std::string> NewWindows(const std::vector<std::string>& before) const {
        std::vector<std::string> out;
        for (const std::string& w : Desktop_WindowsNamed(".*", game.Pid()))
            if (std::find(before.begin(), before.end(), w) == before.end()) out.push_back(w);
        return out;
    }
    std::string Err() const { return ReadFileText(home.StderrPath(0)); }

    // `open` opens the menu; then Alt+F4 as a hand presses it, to the menu
    // that holds the keyboard.
    void AltF4InTheOpenMenuAsks(const std::string& window, const std::function<void()>& open) {
        ASSERT_TRUE(Desktop_WaitForFocus(window, 30s));
        const std::vector<std::string> before = Desktop_WindowsNamed(".*", game.Pid());
        open();
        ASSERT_TRUE(WaitUntil([&] { return !NewWindows(before).empty(); }, 60s)) << "no menu";
        ASSERT_TRUE(WaitUntil(Desktop_KeyboardGrabbed, 30s)) << "the menu does not hold the keyboard";

        Desktop_KeyToFocus("alt+F4");
        const std::string question = Desktop_WaitForWindowNamed("^确认$", 30s, game.Pid());
        ASSERT_FALSE(question.empty()) << "no question to end the game";
        EXPECT_EQ(NewWindows(before), std::vector<std::string>{question}) << "the menu stays open";

        // 否, the default.
        ASSERT_TRUE(Desktop_Key(question, "Return"));
        ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("^确认$", game.Pid()).empty(); }, 30s));
        EXPECT_TRUE(game.Running()) << Err();
    }

    GameHome home;
    ProcessRunner game;
};

TEST_F(MenuCloseTest, AltF4WithTheFullScreenMenuOpenAsksToEnd) {
    if (Stopped()) return;
    home.PutMainSettings({"\"ScreenWidth\"=dword:00000780", "\"ScreenHeight\"=dword:000004b0",
                          "\"Fullscreen\"=dword:00000001"});
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    ASSERT_EQ(Desktop_WindowSize(window), "1920x1200");
    AltF4InTheOpenMenuAsks(
        window, [] { std::system("xdotool mousemove 600 400 sleep 0.1 mousemove 600 0 >/dev/null 2>&1"); });
}

TEST_F(MenuCloseTest, AltF4WithTheWindowsMenuOpenAsksToEnd) {
    if (Stopped()) return;
    home.PutMainSettings({"\"Fullscreen\"=dword:00000000"});
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    const int bar = GameHome::ClientTop(window);
    ASSERT_GT(bar, 0);
    AltF4InTheOpenMenuAsks(window, [&] { Desktop_ClickAt(window, 20, bar / 2); });
}

} // namespace
