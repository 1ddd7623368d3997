// The game on a 1024 x 768 screen with no window manager, as a new user on a
// small or remote display meets it: every dialog opens centred and whole,
// and the display's one mode can be chosen in the start-up dialog's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class SmallScreenTest : public OwnDisplayTest {
  protected:
    SmallScreenTest() : OwnDisplayTest("1024x768x24") {}
    void SetUp() override {
        OwnDisplayTest::SetUp();
        if (Stopped()) return;
        ASSERT_EQ(Desktop_ScreenSize(), "1024x768");
    }
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(10s);
        OwnDisplayTest::TearDown();
    }
    std::string Err() const { return ReadFileText(home.StderrPath(0)); }

    // Waits for the window of that title and checks it is centred and whole.
    std::string ExpectCentred(const std::string& pattern) {
        const std::string window = Desktop_WaitForWindowNamed(pattern, 60s, game.Pid());
        EXPECT_FALSE(window.empty()) << pattern << "\n" << Err();
        if (window.empty()) return window;
        const Desktop_Rect r = Desktop_WindowRect(window);
        EXPECT_TRUE(r.known) << pattern;
        EXPECT_GE(r.x, 0) << pattern;
        EXPECT_GE(r.y, 0) << pattern;
        EXPECT_LE(r.x + r.width, kWidth) << pattern;
        EXPECT_LE(r.y + r.height, kHeight) << pattern;
        EXPECT_LE(std::abs(r.x - (kWidth - r.width) / 2), 1) << pattern << " at " << r.x << "," << r.y;
        EXPECT_LE(std::abs(r.y - (kHeight - r.height) / 2), 1) << pattern << " at " << r.x << "," << r.y;
        return window;
    }
    // The key, once the game window has the keyboard again, opens the
    // window of that title.
    std::string OpenWith(const std::string& window, const std::string& key, const std::string& pattern) {
        EXPECT_TRUE(Desktop_Key(window, key));
        return ExpectCentred(pattern);
    }
    bool Gone(const std::string& pattern) {
        return WaitUntil([&] { return Desktop_WindowsNamed(pattern, game.Pid()).empty(); }, 30s);
    }

    GameHome home;
    ProcessRunner game;
};

TEST_F(SmallScreenTest, DialogsOpenCentredAndTheDesktopModeStartsTheGame) {
    // The last run died: the crash notice comes first.
    home.PutMainSettings({"\"SafetyQuit\"=dword:00000001"});
    ASSERT_TRUE(game.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(0)));
    const std::string notice = ExpectCentred("^通告$");
    ASSERT_FALSE(notice.empty());
    ASSERT_TRUE(Desktop_Key(notice, "Return")); // "启动游戏"
    ASSERT_TRUE(Gone("^通告$"));

    // The start-up dialog, whole: its right-hand buttons too.
    const std::string dialog = ExpectCentred("Ver\\.1\\.10");
    ASSERT_FALSE(dialog.empty());

    // The mode list "分辨率" is the last control above the buttons: three
    // steps back from the start button. The display offers one mode, its
    // own; the list shows first the 800 x 600 window the start would take,
    // the stored size having no mode of the display.
    const auto before = Desktop_WindowsNamed(".*", game.Pid());
    ASSERT_TRUE(Desktop_Key(dialog, "shift+Tab shift+Tab shift+Tab space"));
    std::string list;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& w : Desktop_WindowsNamed(".*", game.Pid()))
                if (std::find(before.begin(), before.end(), w) == before.end()) list = w;
            return !list.empty();
        },
        30s))
        << Err();
    const Desktop_Rect shown = Desktop_WindowRect(list);
    EXPECT_LT(shown.height, 90) << "two rows: " << shown.height;
    // The open list holds the keyboard, and lets it go as it closes.
    ASSERT_TRUE(WaitUntil(Desktop_KeyboardGrabbed, 30s));
    Desktop_KeyToFocus("Down Return");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string s = home.Settings();
            return s.find("\"ScreenWidth\"=dword:00000400") != std::string::npos &&
                   s.find("\"ScreenHeight\"=dword:00000300") != std::string::npos;
        },
        30s))
        << home.Settings();

    // Forward again to the start button; the game takes the desktop's size.
    ASSERT_TRUE(WaitUntil([] { return !Desktop_KeyboardGrabbed(); }, 30s));
    ASSERT_TRUE(Desktop_Key(dialog, "Tab Tab Tab Return"));
    ASSERT_TRUE(WaitUntil([&] { return home.Log().find("[DirectInput]") != std::string::npos; }, 60s))
        << Err();
    EXPECT_NE(home.Log().find("\r\nBack Buffer: 1024x768("), std::string::npos) << home.Log();
    EXPECT_EQ(home.Log().find("Startup: no display mode"), std::string::npos) << home.Log();
    std::string window;
    ASSERT_TRUE(WaitUntil([&] { return !(window = home.GameWindow(game)).empty(); }, 30s));
    EXPECT_EQ(Desktop_WindowSize(window), "1024x768");

    // The option sheet, the about box and the close question open centred too.
    const std::string sheet = OpenWith(window, "F8", "环境选项");
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(Desktop_Key(sheet, "Escape"));
    ASSERT_TRUE(Gone("环境选项"));
    const std::string about = OpenWith(window, "F1", "^关于$");
    ASSERT_FALSE(about.empty());
    ASSERT_TRUE(Desktop_Key(about, "Return"));
    ASSERT_TRUE(Gone("^关于$"));
    const std::string box = OpenWith(window, "alt+F4", "^确认$");
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(Desktop_Key(box, "alt+y"));
    EXPECT_EQ(game.Wait(30s), 0) << Err();
}

} // namespace
