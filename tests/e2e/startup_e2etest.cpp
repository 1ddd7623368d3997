// Starts the built game on a fresh per-user folder and looks at what it leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/fixtures/ProcessRunner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string XWindowsOfClass(const std::string& cls) {
    std::string out;
    if (FILE* p = popen(("xdotool search --onlyvisible --class " + cls + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// The first line a command prints, without its line break.
std::string FirstLine(const std::string& command) {
    std::string line;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256] = "";
        if (fgets(buf, sizeof buf, p)) line = buf;
        pclose(p);
    }
    return line.substr(0, line.find('\n'));
}

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        home = fs::temp_directory_path() / ("quorin_e2e_" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        env = {{"XDG_CONFIG_HOME", (home / "config").string()},
               {"XDG_DATA_HOME", (home / "data").string()},
               {"HOME", home.string()}};
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path LogPath() const { return home / "data" / "Velmora" / "quorin" / "quorin.log"; }
    fs::path SettingsPath() const { return home / "config" / "Velmora" / "quorin" / "settings.reg"; }

    fs::path home;
    std::map<std::string, std::string> env;
};

TEST_F(StartupTest, FreshRunWritesLogAndSettingsAndEndsCleanly) {
    ProcessRunner game;
    ASSERT_TRUE(game.Start(BuildDir() + "/quorin", {}, env, (home / "stderr.txt").string()));
    // The start-up dialog comes first; Return presses its start button.
    std::string dialog;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (FILE* p = popen("xdotool search --name 'Ver\\.1\\.10' 2>/dev/null", "r")) {
                char buf[64] = "";
                if (fgets(buf, sizeof buf, p)) dialog = buf;
                pclose(p);
            }
            return !dialog.empty();
        },
        60s));
    std::this_thread::sleep_for(1s); // let the toolkit map it
    const std::string dialogId = dialog.substr(0, dialog.find('\n'));
    const std::string press = "xdotool windowfocus " + dialogId + " key --window " + dialogId + " Return";
    ASSERT_EQ(std::system(press.c_str()), 0);

    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReadFileText(SettingsPath().string()).find("\"SafetyQuit\"=dword:00000001") !=
                   std::string::npos;
        },
        60s))
        << ReadFileText((home / "stderr.txt").string());

    const std::string log = ReadFileText(LogPath().string());
    EXPECT_EQ(log.rfind("\r\n[Information]\r\n", 0), 0u) << log;
    for (const char* line : {"CPU Vendor: ", "CPU Feature: ", "OS: ", "Language: ", "Memory: ", "Drive List:",
                             "Product: quorin 1.10\r\n", "Path: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // The debugger output is standard error.
    EXPECT_NE(ReadFileText((home / "stderr.txt").string()).find("Product: quorin 1.10"), std::string::npos);

    // Once the window is up, the session asks the game to close: the run ends cleanly.
    ASSERT_TRUE(WaitUntil([&] { return !XWindowsOfClass("quorin").empty(); }, 60s));
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileText(LogPath().string()).find("[DirectInput]") != std::string::npos; }, 60s));
    // The window is the chosen back-buffer size.
    const std::string id = XWindowsOfClass("quorin").substr(0, XWindowsOfClass("quorin").find('\n'));
    std::string geometry;
    if (FILE* p = popen(("xdotool getwindowgeometry " + id + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            geometry += buf;
        pclose(p);
    }
    EXPECT_NE(geometry.find("Geometry: 800x600"), std::string::npos) << geometry;

    // The session asks the game to end; the game asks the player ("确认"),
    // who answers Yes.
    game.Signal(SIGTERM);
    std::string box;
    ASSERT_TRUE(WaitUntil(
        [&] {
            box = FirstLine("xdotool search --onlyvisible --name '^\xE7\xA1\xAE\xE8\xAE\xA4$' 2>/dev/null");
            return !box.empty();
        },
        60s))
        << ReadFileText((home / "stderr.txt").string());
    std::this_thread::sleep_for(1s); // let the toolkit map it
    const std::string yes = "xdotool windowfocus --sync " + box + " key --clearmodifiers alt+y";
    ASSERT_EQ(std::system(yes.c_str()), 0);
    EXPECT_EQ(game.Wait(30s), 0) << ReadFileText((home / "stderr.txt").string());
    const std::string settings = ReadFileText(SettingsPath().string());
    EXPECT_NE(settings.find("\"SafetyQuit\"=dword:00000000"), std::string::npos) << settings;
    // Closing a window keeps its place; the stored rectangle is 800 x 600.
    const size_t rect = settings.find("\"WindowRect\"=hex:");
    ASSERT_NE(rect, std::string::npos) << settings;
    EXPECT_NE(settings.find(",20,03,00,00,58,02,00,00", rect), std::string::npos) << settings;

    // The platform blocks follow the information block, in the start-up order.
    const std::string full = ReadFileText(LogPath().string());
    const size_t sound = full.find("\r\n\r\n[DirectSound]\r\n");
    const size_t d3d = full.find("\r\n\r\n[Direct3D]\r\n");
    const size_t input = full.find("\r\n\r\n[DirectInput]\r\n");
    ASSERT_NE(sound, std::string::npos) << full;
    ASSERT_NE(d3d, std::string::npos) << full;
    ASSERT_NE(input, std::string::npos) << full;
    EXPECT_LT(full.find("Path: "), sound);
    EXPECT_LT(sound, d3d);
    EXPECT_LT(d3d, input);
}

} // namespace
