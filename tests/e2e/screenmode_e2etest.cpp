// The game started in full screen at the desktop's size, as the start-up
// dialog's "使用桌面分辨率" chooses it: the title's save list shows whole on
// that screen, and Alt+Enter takes the game to a window and back, each
// switch at once and the game playing on in both. Back in full screen the
// whole picture shows, with a window manager and without; a window too
// large for the screen keeps its menu bar on it; the menu comes in full
// screen from the top row only, Alt included; and a window manager's frame
// does not move the window from one start to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
    // "启动游戏".
    bool StartAtTheDesktopsSize() {
        if (!game.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(0))) return false;
        const std::string dialog = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
        if (dialog.empty() || !Desktop_Key(dialog, "shift+Tab shift+Tab space")) return false;
        if (!WaitUntil(
                [&] { return home.Settings().find("\"Fullscreen\"=dword:00000001") != std::string::npos; },
                60s))
            return false;
        return Desktop_Key(dialog, "Tab Tab Return") &&
               WaitUntil([&] { return !home.GameWindow(game).empty(); }, 180s) &&
               WaitUntil([&] { return home.Log().find("[DirectInput]") != std::string::npos; }, 180s);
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

    // The title's picture, `top` rows down the window.
    static bool TitleShows(const Desktop_Image& shot, int top) {
        static const Colour corner = PictureMean("bmp\\title\\titlebg.png", 0, 0, 120, 100);
        return Near(ScreenMean(shot, 0, top + kBar, static_cast<int>(120 * kScale),
                               top + kBar + static_cast<int>(100 * kScale)),
                    corner);
    }
    // "读取进度" (at 400, 388 of the picture) clicked once the title shows:
    // the save list opens. Its width then, 0 when it does not.
    int OpenTheSaveList(const std::string& window, int top = 0) {
        int width = 0;
        ClickOnce(
            window, static_cast<int>(400 * kScale), top + kBar + static_cast<int>(388 * kScale),
            "读取进度 on the title",
            [&] {
                const Desktop_Image shot = Desktop_Capture(window);
                return TitleShows(shot, top) && ListWidth(shot) == 0;
            },
            [&] { return (width = ListWidth(Desktop_Capture(window))) > 0; });
        return width;
    }
    bool CloseTheSaveList(const std::string& window) {
        return PressOnce(window, "Escape", "Escape on the save list",
                         Settled(window, [](const Desktop_Image& shot) { return ListWidth(shot) > 0; }),
                         [&] { return ListWidth(Desktop_Capture(window)) == 0; });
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
    // The game plays on in the window (under its menu bar): a click there
    // opens the save list, which full screen shows again below.
    int top = 0;
    ASSERT_TRUE(WaitUntil([&] { return (top = GameHome::ClientTop(window, kScreenHeight)) > 0; }, 30s));
    ASSERT_GT(OpenTheSaveList(window, top), 0) << "the click in the window opened no save list";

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

// On a 1920 x 1200 screen, with openbox managing it or with no window
// manager: the 800 x 600 picture fills the screen's height, so its top rows
// (where a menu bar would stand) show the title's picture.
class FullScreenTripTest : public FullScreenDrive, public ::testing::WithParamInterface<bool> {
  protected:
    FullScreenTripTest() : FullScreenDrive(GetParam()) {}

    // Pixels of the top rows that differ between two pictures of the screen.
    static int TopRowsChanged(const Desktop_Image& a, const Desktop_Image& b) {
        if (a.width != b.width || a.height < kRows || b.height < kRows) return a.width * kRows;
        int n = 0;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < a.width; ++x) {
                const Rgb p = RgbAt(a, x, y), q = RgbAt(b, x, y);
                n += std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40;
            }
        return n;
    }
    // The title screen once it stands still: its picture (the night sky at
    // the top, some blue) the same in two captures a second apart.
    Desktop_Image StillTitle() {
        Desktop_Image last, shot;
        WaitUntil(
            [&] {
                last = std::move(shot);
                std::this_thread::sleep_for(1s);
                shot = Desktop_Capture(window);
                return !last.pixels.empty() && TopRowsChanged(shot, last) == 0 &&
                       ScreenMean(shot, 160, 0, 1760, kRows).b > 25;
            },
            180s);
        return shot;
    }
    // Alt+Enter, until the log has the switch for the `n`th time.
    bool Switch(const std::string& logged, int n) {
        if (!Desktop_Key(window, "alt+Return")) return false;
        const bool done = WaitUntil([&] { return Count(logged) >= n; }, 60s);
        std::this_thread::sleep_for(1s);
        return done;
    }
    // The game's pop-up menus that come, or go, within the time.
    bool MenuComes(const std::vector<std::string>& before, std::chrono::milliseconds timeout) {
        return WaitUntil([&] { return !Popups(game, before).empty(); }, timeout);
    }
    bool MenuGone(const std::vector<std::string>& before) {
        return WaitUntil([&] { return Popups(game, before).empty(); }, 30s);
    }

    // Rows the menu bar would take and some more.
    static constexpr int kRows = 40;
};

TEST_P(FullScreenTripTest, BackInFullScreenTheWholePictureShows) {
    ASSERT_TRUE(StartInFullScreen()) << Err();
    const Desktop_Image fresh = StillTitle();
    ASSERT_FALSE(fresh.pixels.empty()) << "the title does not show";
    const std::vector<std::string> before = Desktop_WindowsNamed(".*", game.Pid());

    // Twice to a window and back.
    for (int trip = 1; trip <= 2; ++trip) {
        ASSERT_TRUE(Switch("Changed windowed mode: 1920x1200x", trip)) << home.Log();
        ASSERT_TRUE(Switch("Changed fullscreen mode: 1920x1200x", trip + 1)) << home.Log();
    }
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowSize(window) == "1920x1200"; }, 60s));
    // The top rows show the picture as the fresh start did: no menu bar
    // over it, nothing left of one.
    int changed = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            changed = TopRowsChanged(Desktop_Capture(window), fresh);
            return changed < 20;
        },
        30s))
        << changed << " pixels of the top rows are not the picture's";
    EXPECT_TRUE(Popups(game, before).empty());

    // The menu comes as the window procedure has it: with the pointer on the
    // top row, and goes with Escape and the pointer back in the picture.
    Desktop_PointerAt(window, 960, 0);
    EXPECT_TRUE(MenuComes(before, 30s)) << "no menu from the top row";
    Desktop_KeyToFocus("Escape");
    Desktop_PointerAt(window, 960, 600);
    EXPECT_TRUE(MenuGone(before));
    EXPECT_TRUE(WaitUntil([&] { return TopRowsChanged(Desktop_Capture(window), fresh) < 20; }, 30s));
    EXPECT_TRUE(game.Running());
}

// Leaving full screen at the screen's size gives a window taller than the
// screen (the menu bar over the picture): its top, where the menu bar is,
// stays on the screen, and a click there opens the menu.
TEST_P(FullScreenTripTest, AWindowTooTallForTheScreenKeepsItsMenuBarOnIt) {
    ASSERT_TRUE(StartInFullScreen()) << Err();
    ASSERT_FALSE(StillTitle().pixels.empty()) << "the title does not show";
    ASSERT_TRUE(Switch("Changed windowed mode: 1920x1200x", 1)) << home.Log();
    Desktop_Rect r;
    ASSERT_TRUE(WaitUntil(
        [&] {
            r = Desktop_WindowRect(window);
            return r.known && r.height > 1200;
        },
        30s))
        << Desktop_WindowSize(window);
    EXPECT_GE(r.y, 0) << "the window's top is off the screen";
    // The menu bar is a window of its own in the game's.
    const std::vector<std::string> before = Desktop_WindowsNamed(".*", game.Pid());
    EXPECT_TRUE(ClickOnce(
        window, 20, 10, "the menu bar",
        [&] { return ScreenMean(Desktop_Capture(window), 0, 2, 400, 20).g > 200; },
        [&] { return !Popups(game, before).empty(); }))
        << "a click on the menu bar opens no menu";
    Desktop_KeyToFocus("Escape");
    EXPECT_TRUE(MenuGone(before));
}

// In full screen Alt alone opens nothing while the pointer is in the
// picture, and the game plays on; from the top row, where the menu is, it
// opens the menu, as a rest of the pointer there does.
TEST_P(FullScreenTripTest, AltInFullScreenOpensTheMenuOnlyFromTheTopRow) {
    ASSERT_TRUE(StartInFullScreen()) << Err();
    const Desktop_Image fresh = StillTitle();
    ASSERT_FALSE(fresh.pixels.empty()) << "the title does not show";
    const std::vector<std::string> before = Desktop_WindowsNamed(".*", game.Pid());

    Desktop_PointerAt(window, 960, 600);
    ASSERT_TRUE(Desktop_HoldKey(window, "Alt_L"));
    EXPECT_FALSE(MenuComes(before, 5s)) << "Alt opened a menu in the picture";
    // Nothing waits for a key: the pointer on the top row brings the menu.
    Desktop_PointerAt(window, 960, 0);
    ASSERT_TRUE(MenuComes(before, 30s)) << "no menu from the top row";
    Desktop_KeyToFocus("Escape");
    ASSERT_TRUE(MenuGone(before));
    // The pointer still there: Alt opens it again.
    ASSERT_TRUE(Desktop_HoldKey(window, "Alt_L"));
    EXPECT_TRUE(MenuComes(before, 30s)) << "Alt on the top row opens no menu";
    Desktop_KeyToFocus("Escape");
    Desktop_PointerAt(window, 960, 600);
    EXPECT_TRUE(MenuGone(before));
    EXPECT_TRUE(game.Running());
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenTripTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });

// Under openbox, which frames the window: started in a window, quit with the
// quit question, started again, the window comes back where it was, start
// after start.
class WindowPlaceTest : public SampleDrive {
  protected:
    WindowPlaceTest() : SampleDrive("1280x1024x24", true) {}
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(30s);
        SampleDrive::TearDown();
    }
    ProcessRunner game;
};

TEST_F(WindowPlaceTest, TheStoredPlaceBringsTheWindowBack) {
    // Last left at 200, 150 (its right and bottom go unread).
    const std::string place = "\"WindowRect\"=hex:c8,00,00,00,96,00,00,00,";
    home.PutMainSettings({"\"Fullscreen\"=dword:00000000", place + "00,00,00,00,00,00,00,00"});
    std::string first;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(home.StartGame(game, start)) << ReadFileText(home.StderrPath(start));
        const std::string window = home.GameWindow(game);
        std::string at;
        // The place once the window manager has framed it.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string now = Desktop_WindowPosition(window);
                const bool still = !now.empty() && now == at;
                at = now;
                std::this_thread::sleep_for(1s);
                return still;
            },
            60s));
        if (first.empty()) first = at;
        EXPECT_EQ(at, first) << "the window moved";
        // Alt+F4 and "是" in the question.
        ASSERT_TRUE(Desktop_Key(window, "alt+F4"));
        const std::string box = Desktop_WaitForWindowNamed("^确认$", 60s, game.Pid());
        ASSERT_FALSE(box.empty()) << ReadFileText(home.StderrPath(start));
        ASSERT_TRUE(Desktop_Key(box, "alt+y"));
        ASSERT_EQ(game.Wait(60s), 0) << "the game does not end";
        EXPECT_NE(home.Settings().find(place), std::string::npos) << home.Settings();
    }
}

} // namespace
