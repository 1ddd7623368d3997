// The game shell as the player meets it: the option sheet from its key, the
// menu's close command with its confirmation, the menu bar, the crash notice
// after a killed run, and a second copy of the game ending on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

class ShellTest : public OwnDisplayTest {
  protected:
    // Windows of the game other than its main window: its dialogs and boxes.
    std::string WaitForDialog(const ProcessRunner& game, const std::string& pattern) {
        return Desktop_WaitForWindowNamed(pattern, 60s, game.Pid());
    }

    bool Gone(const std::string& pattern, const ProcessRunner& game) {
        return WaitUntil([&] { return Desktop_WindowsNamed(pattern, game.Pid()).empty(); }, 30s);
    }

    GameHome home;
};

TEST_F(ShellTest, OptionSheetOpensFromItsKeyAndTheMenuCloseAsksFirst) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);

    // F8 opens the option sheet on its sound page; Escape closes it, and the
    // page stores its values as it goes.
    ASSERT_TRUE(Desktop_Key(window, "F8"));
    const std::string sheet = WaitForDialog(game, "环境选项");
    ASSERT_FALSE(sheet.empty()) << ReadFileText(home.StderrPath(0));
    EXPECT_EQ(home.Settings().find("\"MusicVolume\""), std::string::npos);
    ASSERT_TRUE(Desktop_Key(sheet, "Escape"));
    ASSERT_TRUE(Gone("环境选项", game));
    ASSERT_TRUE(WaitUntil(
        [&] { return home.Settings().find("\"MusicVolume\"=dword:00002710") != std::string::npos; }, 30s))
        << home.Settings();
    EXPECT_TRUE(game.Running());

    // Alt+F4 is the menu's quit command: it asks first, and No keeps playing.
    const auto ask = [&] {
        return Desktop_Key(window, "alt+F4") ? WaitForDialog(game, "确认") : std::string();
    };
    std::string box = ask();
    ASSERT_FALSE(box.empty()) << ReadFileText(home.StderrPath(0));
    ASSERT_TRUE(Desktop_Key(box, "alt+n"));
    ASSERT_TRUE(Gone("确认", game));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(game.Running());

    box = ask();
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(Desktop_Key(box, "alt+y"));
    EXPECT_EQ(game.Wait(30s), 0) << ReadFileText(home.StderrPath(0));
    const std::string settings = home.Settings();
    EXPECT_NE(settings.find("\"SafetyQuit\"=dword:00000000"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"WindowRect\"=hex:"), std::string::npos) << settings;
}

// Windowed, the menu bar runs across the top of the window above the game's
// client area; a click on its first item opens that item's pop-up under
// it, and Alt opens the bar from the keyboard, whose "帮助(&H)" leads to
// "关于(&A)...". The toolkit has nothing to warn about on the way.
TEST_F(ShellTest, MenuBarAcrossTheTopOpensByClickAndByAlt) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    const Desktop_Rect frame = Desktop_WindowRect(window);
    ASSERT_TRUE(frame.known);
    EXPECT_EQ(frame.width, 800);
    const int bar = GameHome::ClientTop(window);
    EXPECT_GE(bar, 16) << "the client area stays 800 x 600 under the bar";
    EXPECT_LE(bar, 60);

    // The bar's strip is the toolkit's light background, right of its items.
    const auto stripBrightness = [&] {
        const Desktop_Image shot = Desktop_Capture(window);
        long sum = 0, n = 0;
        for (int y = 2; y < bar - 2 && y < shot.height; ++y)
            for (int x = 500; x < 790 && x < shot.width; ++x, ++n) {
                const unsigned p = shot.At(x, y);
                sum += std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            }
        return n ? sum / n : 0;
    };
    // Captured before the toolkit has painted it, the bar is black.
    long strip = 0;
    EXPECT_TRUE(WaitUntil([&] { return (strip = stripBrightness()) > 150; }, 30s)) << "brightness " << strip;

    // A click on the first item: its pop-up opens right under the bar.
    const auto before = Desktop_WindowsNamed(".*", game.Pid());
    const auto newWindow = [&](const std::vector<std::string>& known) {
        for (const std::string& w : Desktop_WindowsNamed(".*", game.Pid()))
            if (std::find(known.begin(), known.end(), w) == known.end()) {
                const Desktop_Rect r = Desktop_WindowRect(w);
                if (r.known && r.width > 20) return w;
            }
        return std::string();
    };
    std::string popup;
    Desktop_ClickAt(window, 20, bar / 2);
    ASSERT_TRUE(WaitUntil([&] { return !(popup = newWindow(before)).empty(); }, 60s));
    const Desktop_Rect shown = Desktop_WindowRect(popup);
    EXPECT_NEAR(shown.y, frame.y + bar, 3);
    EXPECT_NEAR(shown.x, frame.x, 10);
    // An open menu holds the keyboard: keys before that went to the game.
    ASSERT_TRUE(WaitUntil(Desktop_KeyboardGrabbed, 30s));
    Desktop_KeyToFocus("Escape");
    ASSERT_TRUE(WaitUntil([&] { return newWindow(before).empty(); }, 30s));

    // Alt opens the bar from the keyboard; "h" moves to "帮助(&H)", "a" is
    // "关于(&A)...". Each key waits for the menu that the one before opened
    // to hold the keyboard.
    ASSERT_TRUE(Desktop_Key(window, "alt"));
    ASSERT_TRUE(WaitUntil([&] { return !newWindow(before).empty(); }, 60s));
    ASSERT_TRUE(WaitUntil(Desktop_KeyboardGrabbed, 30s));
    const auto open = Desktop_WindowsNamed(".*", game.Pid());
    Desktop_KeyToFocus("h");
    ASSERT_TRUE(WaitUntil([&] { return !newWindow(open).empty(); }, 30s));
    ASSERT_TRUE(WaitUntil(Desktop_KeyboardGrabbed, 30s));
    Desktop_KeyToFocus("a");
    const std::string about = WaitForDialog(game, "^关于$");
    ASSERT_FALSE(about.empty()) << ReadFileText(home.StderrPath(0));
    ASSERT_TRUE(Desktop_Key(about, "Return"));
    ASSERT_TRUE(Gone("^关于$", game));
    EXPECT_TRUE(game.Running());
    const std::string err = ReadFileText(home.StderrPath(0));
    EXPECT_EQ(err.find("Gtk-WARNING"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-CRITICAL"), std::string::npos) << err;
    game.Signal(SIGKILL);
}

// Green ink of the overlay's text in the window's top-left corner.
int GreenInCorner(const Desktop_Image& image) {
    int green = 0;
    for (int y = 0; y < std::min(image.height, 60); ++y)
        for (int x = 0; x < std::min(image.width, 300); ++x)
            if (image.At(x, y) == 0x00FF00) ++green;
    return green;
}

TEST_F(ShellTest, ShiftIShowsAndHidesTheFrameRate) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    const Desktop_Image plain = Desktop_Capture(window);
    ASSERT_EQ(plain.width, 800);
    ASSERT_EQ(plain.height, 600 + GameHome::ClientTop(window)); // the menu bar above the client area
    EXPECT_EQ(GreenInCorner(plain), 0);

    ASSERT_TRUE(Desktop_Key(window, "shift+i"));
    EXPECT_TRUE(WaitUntil([&] { return GreenInCorner(Desktop_Capture(window)) > 20; }, 30s))
        << ReadFileText(home.StderrPath(0));
    ASSERT_TRUE(Desktop_Key(window, "shift+i"));
    EXPECT_TRUE(WaitUntil([&] { return GreenInCorner(Desktop_Capture(window)) == 0; }, 30s));
    game.Signal(SIGKILL);
}

TEST_F(ShellTest, FullScreenAtTheDisplaysSizeCoversTheScreen) {
    const std::string screen = Desktop_ScreenSize();
    const size_t x = screen.find('x');
    ASSERT_NE(x, std::string::npos);
    const int width = std::stoi(screen.substr(0, x)), height = std::stoi(screen.substr(x + 1));
    const auto dword = [](const char* name, int value) {
        char line[64];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", name, value);
        return std::string(line);
    };
    home.PutMainSettings({dword("ScreenWidth", width), dword("ScreenHeight", height), dword("Fullscreen", 1),
                          dword("DrawMode", 4)});

    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    EXPECT_EQ(Desktop_WindowSize(home.GameWindow(game)), screen);
    EXPECT_NE(home.Log().find("Changed fullscreen mode: " + screen), std::string::npos) << home.Log();
    game.Signal(SIGKILL);
}

TEST_F(ShellTest, KilledRunBringsTheCrashNoticeAtTheNextStart) {
    {
        ProcessRunner game;
        ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
        ASSERT_NE(home.Settings().find("\"SafetyQuit\"=dword:00000001"), std::string::npos);
        game.Signal(SIGKILL);
        game.Wait(30s);
    }
    ProcessRunner game;
    ASSERT_TRUE(game.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(1)));
    // The notice comes before the start-up dialog; starting the game from it
    // clears the mark, so the notice does not come back.
    const std::string notice = WaitForDialog(game, "通告");
    ASSERT_FALSE(notice.empty()) << ReadFileText(home.StderrPath(1));
    EXPECT_TRUE(Desktop_WindowsNamed("Ver\\.1\\.10", game.Pid()).empty());
    ASSERT_TRUE(Desktop_Key(notice, "Return"));
    const std::string dialog = WaitForDialog(game, "Ver\\.1\\.10");
    ASSERT_FALSE(dialog.empty()) << ReadFileText(home.StderrPath(1));
    EXPECT_NE(home.Settings().find("\"SafetyQuit\"=dword:00000000"), std::string::npos) << home.Settings();
    game.Signal(SIGKILL);
}

TEST_F(ShellTest, SecondCopyEndsAndTheFirstPlaysOn) {
    ProcessRunner first;
    ASSERT_TRUE(home.StartGame(first)) << ReadFileText(home.StderrPath(0));

    // The running copy's mark is not a crash: no notice, and the mark stays.
    ProcessRunner second;
    ASSERT_TRUE(second.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(1)));
    const std::string dialog = WaitForDialog(second, "Ver\\.1\\.10");
    ASSERT_FALSE(dialog.empty()) << ReadFileText(home.StderrPath(1));
    EXPECT_TRUE(Desktop_WindowsNamed("通告", second.Pid()).empty());
    ASSERT_TRUE(Desktop_Key(dialog, "Return"));
    EXPECT_EQ(second.Wait(120s), 0) << ReadFileText(home.StderrPath(1));

    EXPECT_TRUE(first.Running());
    EXPECT_FALSE(home.GameWindow(first).empty());
    EXPECT_NE(home.Settings().find("\"SafetyQuit\"=dword:00000001"), std::string::npos) << home.Settings();
    // The running copy's log is kept; the second copy's lines follow it.
    const std::string log = home.Log();
    const size_t ended = log.find("Another instance of quorin is running.");
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_LT(log.find("[DirectInput]"), ended) << log;
    // It reset no game of its own: nothing of the script machine after it.
    EXPECT_EQ(log.find("scrMain", ended), std::string::npos) << log;
    first.Signal(SIGKILL);
}

} // namespace
