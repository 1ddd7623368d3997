// The game started in full screen at the desktop's size, as the start-up
// dialog's "使用桌面分辨率" chooses it: the title's save list shows whole on
// that screen, and Alt+Enter takes the game to a window and back, each
// switch at once and the game playing on in both.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "tests/e2e/SampleDrive.h"
#include "tests/fixtures/Desktop.h"

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
// The 800 x 600 picture fills the screen's width: 1.6 times, 32 rows of
// black above and below.
constexpr double kScale = 1.6;
constexpr int kBar = 32;

class ScreenModeTest : public SampleDrive {
  protected:
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(30s);
        SampleDrive::TearDown();
    }

    // The start-up dialog as a player uses it: "使用桌面分辨率", then
    // "启动游戏". Keys that come before the toolkit has focused the dialog
    // are lost: each step is tried again until it shows.
    bool StartAtTheDesktopsSize() {
        if (!game.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(0))) return false;
        const std::string dialog = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
        if (dialog.empty()) return false;
        const bool chosen = WaitUntil(
            [&] {
                Desktop_Key(dialog, "shift+Tab shift+Tab space");
                return WaitUntil(
                    [&] {
                        return home.Settings().find("\"Fullscreen\"=dword:00000001") != std::string::npos;
                    },
                    5s);
            },
            60s);
        if (!chosen) return false;
        std::this_thread::sleep_for(500ms);
        return WaitUntil(
                   [&] {
                       if (!Desktop_WindowsNamed("Ver\\.1\\.10", game.Pid()).empty())
                           Desktop_Key(dialog, "Tab Tab Return");
                       return WaitUntil([&] { return !home.GameWindow(game).empty(); }, 5s);
                   },
                   120s) &&
               WaitUntil([&] { return home.Log().find("[DirectInput]") != std::string::npos; }, 180s);
    }

    // Lines of the log holding the text.
    int Count(const std::string& text) const {
        const std::string log = home.Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // How far apart the title's save list's frame stands across the row of
    // the screen's middle: its left and right sides, in pixels (0 when the
    // list is not up).
    static int ListWidth(const Desktop_Image& shot) {
        const int y = kScreenHeight / 2;
        int left = -1, right = -1;
        for (int x = 0; x < shot.width && y < shot.height; ++x)
            if (shot.At(x, y) == kFrameColour) {
                if (left < 0) left = x;
                right = x;
            }
        return left < 0 ? 0 : right - left;
    }

    // Clicks "读取进度" (at 400, 388 of the picture) until the save list
    // opens; its width then.
    int OpenTheSaveList(const std::string& window) {
        int width = 0;
        WaitUntil(
            [&] {
                Desktop_ClickAt(window, static_cast<int>(400 * kScale),
                                kBar + static_cast<int>(388 * kScale));
                return WaitUntil([&] { return (width = ListWidth(Desktop_Capture(window))) > 0; }, 5s);
            },
            180s);
        return width;
    }
    bool CloseTheSaveList(const std::string& window) {
        return WaitUntil(
            [&] {
                Desktop_HoldKey(window, "Escape");
                return WaitUntil([&] { return ListWidth(Desktop_Capture(window)) == 0; }, 3s);
            },
            30s);
    }

    ProcessRunner game;
};

TEST_F(ScreenModeTest, DesktopSizeListsTheSavesWholeAndSwitchesToAWindowAndBack) {
    ASSERT_TRUE(StartAtTheDesktopsSize()) << ReadFileText(home.StderrPath(0));
    ASSERT_NE(home.Settings().find("\"RefreshRate\"=dword:"), std::string::npos) << home.Settings();
    const std::string window = home.GameWindow(game);
    ASSERT_EQ(Desktop_WindowSize(window), "1280x1024");
    ASSERT_EQ(Count("Changed fullscreen mode: 1280x1024x"), 1) << home.Log();

    // The title's save list, every slot's row readable: as wide as its
    // texts, where the rows without the menu bar's texts made a strip.
    const int width = OpenTheSaveList(window);
    EXPECT_GT(width, 150) << "the save list is a strip";
    ASSERT_TRUE(CloseTheSaveList(window));

    // Alt+Enter: a window of the same size, at once.
    ASSERT_TRUE(Desktop_Key(window, "alt+Return"));
    ASSERT_TRUE(WaitUntil([&] { return Count("Changed windowed mode: 1280x1024x") == 1; }, 30s))
        << home.Log();
    // The game plays on in the window: a click there opens the save list,
    // which full screen shows again below.
    std::this_thread::sleep_for(1s);
    const int top = GameHome::ClientTop(window, kScreenHeight);
    ASSERT_GE(top, 0);
    Desktop_ClickAt(window, static_cast<int>(400 * kScale), top + kBar + static_cast<int>(388 * kScale));
    std::this_thread::sleep_for(1s);

    // Alt+Enter again: full screen at the desktop's size once more.
    ASSERT_TRUE(Desktop_Key(window, "alt+Return"));
    ASSERT_TRUE(WaitUntil([&] { return Count("Changed fullscreen mode: 1280x1024x") == 2; }, 30s))
        << home.Log();
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowSize(window) == "1280x1024"; }, 30s))
        << Desktop_WindowSize(window);
    EXPECT_TRUE(WaitUntil([&] { return ListWidth(Desktop_Capture(window)) > 150; }, 30s))
        << "the click in the window opened no save list";
    ASSERT_TRUE(CloseTheSaveList(window));
    // And the player goes on: the list opens on a click in full screen.
    EXPECT_GT(OpenTheSaveList(window), 150);

    // No switch failed, nor was any retried frame after frame.
    EXPECT_EQ(Count("D3DApplication::Reset"), 0) << home.Log();
    const std::string err = ReadFileText(home.StderrPath(0));
    EXPECT_EQ(err.find("Direct3D9: Reset"), std::string::npos) << err;
    EXPECT_TRUE(game.Running());
}

} // namespace
