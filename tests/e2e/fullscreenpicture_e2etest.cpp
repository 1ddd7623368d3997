// The full-screen picture stays whole. Without a window manager nothing
// takes the game off the screen while a dialog has the keyboard: the paused
// game still paints what the dialog or its menu uncovers, so the menu that
// Alt+F4 closed leaves no image of itself under the quit question, and the
// question moved over the picture leaves no copy of itself. And back in full
// screen from a window, with a window manager or without, the menu bar's
// strip does not stay over the top rows until the game draws again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/SampleDrive.h"
#include "tests/fixtures/Desktop.h"

namespace {

// The 800 x 600 picture on the 1920 x 1200 screen: 1600 wide, between
// black bars 160 wide.
constexpr int kLeft = 160, kRight = 1760;

bool Near(unsigned a, unsigned b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

// The share of the window's pixels under `where` that are the window `image`
// showed there: 1 for a copy of it left on the picture.
double ShareOf(const Desktop_Image& shot, const Desktop_Rect& where, const Desktop_Image& image) {
    int same = 0, all = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int sx = where.x + x, sy = where.y + y;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
            ++all;
            same += Near(shot.At(sx, sy), image.At(x, y));
        }
    return all ? static_cast<double>(same) / all : 1.0;
}

bool Light(Rgb c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
bool Black(Rgb c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

class FullScreenPictureTest : public FullScreenDrive {
  protected:
    using FullScreenDrive::FullScreenDrive;

    // The title drawn, the pointer resting in the picture (the top row
    // brings the menu).
    bool StartWithTheTitle() {
        if (!StartInFullScreen()) return false;
        Desktop_PointerAt(window, 960, 600);
        return WaitUntil(
            [&] {
                const Desktop_Image shot = Desktop_Capture(window);
                return CountPixels(shot, 0, kLeft, 0, kRight, 1200, Black) < 1600 * 600;
            },
            60s);
    }
};

class FullScreenNoWindowManagerTest : public FullScreenPictureTest {
  protected:
    FullScreenNoWindowManagerTest() : FullScreenPictureTest(false) {}
};

TEST_F(FullScreenNoWindowManagerTest, TheQuitQuestionLeavesThePictureWhole) {
    ASSERT_TRUE(StartWithTheTitle()) << Err();
    ASSERT_TRUE(Desktop_WaitForFocus(window, 30s)) << Desktop_FocusedWindow();

    // The menu from the top row, at the top left of the screen.
    const std::vector<std::string> before = Desktop_WindowsNamed(".*", game.Pid());
    Desktop_PointerAt(window, 960, 0);
    std::string menu;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> opened = Popups(game, before);
            if (!opened.empty()) menu = opened.front();
            return !menu.empty();
        },
        60s))
        << "no menu from the top row";
    // Drawn: the toolkit's light rows.
    const Desktop_Rect menuAt = Desktop_WindowRect(menu);
    Desktop_Image menuShot;
    ASSERT_TRUE(WaitUntil(
        [&] {
            menuShot = Desktop_Capture(menu);
            return CountPixels(menuShot, 0, 0, 0, menuShot.width, menuShot.height, Light) >
                   menuShot.width * menuShot.height / 2;
        },
        30s))
        << "the menu is not drawn";
    ASSERT_TRUE(menuAt.known);

    // Alt+F4 in the menu: it closes, and the question comes.
    ASSERT_TRUE(Desktop_Key(window, "alt+F4")) << "the keyboard is at " << Desktop_FocusedWindow();
    const std::string question = Desktop_WaitForWindowNamed("^确认$", 60s, game.Pid());
    ASSERT_FALSE(question.empty()) << "Alt+F4 brought no question\n" << Err();
    double share = 1;
    EXPECT_TRUE(WaitUntil(
        [&] {
            share = ShareOf(Desktop_Capture(window), menuAt, menuShot);
            return share < 0.5;
        },
        30s))
        << "the menu's image stays on the picture under the question (" << share << " of it)";

    // The question moved over the picture leaves nothing where it was, and
    // the picture shows there.
    const Desktop_Rect was = Desktop_WindowRect(question);
    const Desktop_Image questionShot = Desktop_Capture(question);
    ASSERT_TRUE(was.known && !questionShot.pixels.empty());
    const int toX = kLeft + 40, toY = 1200 - was.height - 40;
    ASSERT_TRUE(was.x > toX + was.width || was.y + was.height < toY) << "the question is not where it opens";
    std::system(("xdotool windowmove " + question + " " + std::to_string(toX) + " " + std::to_string(toY) +
                 " >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const Desktop_Rect r = Desktop_WindowRect(question);
            return r.known && r.x == toX && r.y == toY;
        },
        30s));
    int black = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Desktop_Image shot = Desktop_Capture(window);
            share = ShareOf(shot, was, questionShot);
            black = CountPixels(shot, 0, was.x, was.y, was.x + was.width, was.y + was.height, Black);
            return share < 0.5 && black < was.width * was.height / 2;
        },
        30s))
        << "where the question was: " << share << " of it left, " << black << " black pixels";

    // 否, and the game has the keyboard again.
    ASSERT_TRUE(Desktop_Key(question, "alt+n")) << "the keyboard is at " << Desktop_FocusedWindow();
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("^确认$", game.Pid()).empty(); }, 60s))
        << "the question took no 否";
    EXPECT_TRUE(Desktop_WaitForFocus(window, 30s)) << Desktop_FocusedWindow();
    EXPECT_TRUE(game.Running()) << Err();
}

// With openbox managing the display, or with no window manager.
class BackFromAWindowTest : public FullScreenPictureTest, public ::testing::WithParamInterface<bool> {
  protected:
    BackFromAWindowTest() : FullScreenPictureTest(GetParam()) {}

    // The windowed game's menu bar, a window of its own across the game's.
    std::string Bar() const {
        for (const std::string& w : Desktop_WindowsNamed("^quorin$", game.Pid())) {
            const Desktop_Rect r = Desktop_WindowRect(w);
            if (r.known && r.width >= 1000 && r.height < 60) return w;
        }
        return {};
    }
};

TEST_P(BackFromAWindowTest, NoMenuBarStripStaysOverThePicture) {
    ASSERT_TRUE(StartWithTheTitle()) << Err();
    ASSERT_TRUE(Desktop_Key(window, "alt+Return")) << "the keyboard is at " << Desktop_FocusedWindow();
    ASSERT_TRUE(WaitUntil([&] { return Count("Changed windowed mode: 1920x1200x") == 1; }, 60s))
        << "Alt+Enter was lost\n"
        << home.Log();
    std::string bar;
    ASSERT_TRUE(WaitUntil([&] { return !(bar = Bar()).empty(); }, 60s)) << "the window shows no menu bar";

    // Back to full screen. Once the bar's window has gone, its strip may
    // show in a capture that the X server took between the bar's going and
    // its strip's painting, but never in two captures running.
    ASSERT_TRUE(Desktop_Key(window, "alt+Return")) << "the keyboard is at " << Desktop_FocusedWindow();
    int light = 0, runs = 0, lingering = 0, lingeringLight = 0;
    const bool back = WaitUntil(
        [&] {
            const bool barBefore = Desktop_WindowShown(bar);
            const Desktop_Image shot = Desktop_Capture(window);
            const bool barAfter = Desktop_WindowShown(bar);
            if (barBefore || barAfter || shot.width != 1920 || shot.height != 1200) {
                runs = 0;
                return false;
            }
            light = CountPixels(shot, 0, 0, 0, 1920, 20, Light);
            runs = light > 500 ? runs + 1 : 0;
            if (runs > lingering) lingering = runs, lingeringLight = light;
            // Done once the top rows show the title's night sky.
            return Count("Changed fullscreen mode: 1920x1200x") == 2 && light < 500 &&
                   CountPixels(shot, 0, kLeft, 0, kRight, 20, Black) < (kRight - kLeft) * 20 / 2;
        },
        120s);
    EXPECT_TRUE(back) << "the picture did not come back in full screen\n" << home.Log();
    EXPECT_LT(lingering, 2) << "the menu bar's strip stayed after its window had gone, in " << lingering
                            << " captures running (" << lingeringLight << " light pixels in the top rows)";
    EXPECT_TRUE(game.Running()) << Err();
}

INSTANTIATE_TEST_SUITE_P(Desktops, BackFromAWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });

} // namespace
