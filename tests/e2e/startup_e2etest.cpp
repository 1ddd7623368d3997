// Starts the built game on a fresh per-user folder and looks at what it leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

class StartupTest : public OwnDisplayTest {
  protected:
    GameHome home;
};

TEST_F(StartupTest, FreshRunWritesLogAndSettingsAndEndsCleanly) {
    // The start-up dialog comes first; Return presses its start button.
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    ASSERT_NE(home.Settings().find("\"SafetyQuit\"=dword:00000001"), std::string::npos) << home.Settings();

    const std::string log = home.Log();
    EXPECT_EQ(log.rfind("\r\n[Information]\r\n", 0), 0u) << log;
    for (const char* line : {"CPU Vendor: ", "CPU Feature: ", "OS: ", "Language: ", "Memory: ", "Drive List:",
                             "Product: quorin 1.10\r\n", "Path: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // The debugger output is standard error.
    EXPECT_NE(ReadFileText(home.StderrPath(0)).find("Product: quorin 1.10"), std::string::npos);

    // The window's client area is the chosen back-buffer size, under the
    // menu bar.
    const std::string window = home.GameWindow(game);
    const int bar = GameHome::ClientTop(window);
    EXPECT_GT(bar, 0);
    EXPECT_EQ(Desktop_WindowRect(window).width, 800);

    // The session ends the game (a kill, a logout): it goes without asking,
    // through its normal shut-down.
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(30s), 0) << ReadFileText(home.StderrPath(0));
    EXPECT_TRUE(Desktop_WindowsNamed("^确认$").empty());
    const std::string settings = home.Settings();
    EXPECT_NE(settings.find("\"SafetyQuit\"=dword:00000000"), std::string::npos) << settings;
    // Ending keeps the window's place, as closing it does; the stored
    // rectangle is the window's: 800 wide, the bar and 600 high.
    const size_t rect = settings.find("\"WindowRect\"=hex:");
    ASSERT_NE(rect, std::string::npos) << settings;
    char size[32];
    std::snprintf(size, sizeof size, ",20,03,00,00,%02x,%02x,00,00", (600 + bar) & 0xFF, (600 + bar) >> 8);
    EXPECT_NE(settings.find(size, rect), std::string::npos) << settings;

    // The platform blocks follow the information block, in the start-up order.
    const std::string full = home.Log();
    const size_t sound = full.find("\r\n\r\n[DirectSound]\r\n");
    const size_t d3d = full.find("\r\n\r\n[Direct3D]\r\n");
    const size_t input = full.find("\r\n\r\n[DirectInput]\r\n");
    ASSERT_NE(sound, std::string::npos) << full;
    ASSERT_NE(d3d, std::string::npos) << full;
    ASSERT_NE(input, std::string::npos) << full;
    EXPECT_LT(full.find("Path: "), sound);
    EXPECT_LT(sound, d3d);
    EXPECT_LT(d3d, input);
    // What support asks first stands in its block: the renderer under
    // [Direct3D], a missing sound device under [DirectSound].
    const size_t renderer = full.find("\r\nd3d9/gl: ");
    EXPECT_GT(renderer, d3d) << full;
    EXPECT_LT(renderer, input) << full;
    const std::string err = ReadFileText(home.StderrPath(0));
    // Without packs or scripts beside the program both the log and standard
    // error say so, naming the folders looked in.
    if (!std::filesystem::exists(BuildDir() + "/game00.dat") &&
        !std::filesystem::exists(BuildDir() + "/script")) {
        const std::string missing =
            "No game data was found: no pack file (game00.dat) loads from " + BuildDir() + "/";
        EXPECT_LT(full.find("\r\n" + missing), sound) << full;
        EXPECT_NE(err.find(missing), std::string::npos) << err;
    }
    if (err.find("no sound device; the mixer runs silently") != std::string::npos) {
        const size_t silent = full.find("\r\nDirectSound: no sound device; the mixer runs silently\r\n");
        EXPECT_GT(silent, sound) << full;
        EXPECT_LT(silent, d3d) << full;
    }
}

// The advanced page comes up where the basic page stood, and the basic page
// again where the advanced one was: switching pages does not move the dialog.
TEST_F(StartupTest, PagesKeepTheFirstPagesCorner) {
    ProcessRunner game;
    ASSERT_TRUE(game.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(0)));
    std::string page = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
    ASSERT_FALSE(page.empty()) << ReadFileText(home.StderrPath(0));
    Desktop_Rect first;
    ASSERT_TRUE(WaitUntil([&] { return (first = Desktop_WindowRect(page)).known; }, 30s));
    // "高级选项(&A)", then "基本选项(&E)": each key, pressed once the page has
    // the keyboard, replaces the page.
    for (const char* key : {"alt+a", "alt+e"}) {
        SCOPED_TRACE(key);
        const std::string before = page;
        ASSERT_TRUE(Desktop_Key(before, key));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto pages = Desktop_WindowsNamed("Ver\\.1\\.10", game.Pid());
                if (pages.empty() || pages.front() == before) return false;
                page = pages.front();
                return true;
            },
            60s))
            << key << " was lost\n"
            << ReadFileText(home.StderrPath(0));
        Desktop_Rect now;
        ASSERT_TRUE(WaitUntil([&] { return (now = Desktop_WindowRect(page)).known; }, 30s));
        EXPECT_EQ(now.x, first.x);
        EXPECT_EQ(now.y, first.y);
    }
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace
