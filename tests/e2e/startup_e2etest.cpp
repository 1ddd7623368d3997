// Starts the built game on a fresh per-user folder and looks at what it leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "tests/fixtures/ProcessRunner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string XWindowsOfClass(const std::string& cls) {
    std::string out;
    if (FILE* p = popen(("xdotool search --class " + cls + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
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

    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileText(SettingsPath().string()).find("\"SafetyQuit\"=dword:00000001") != std::string::npos; },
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
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(30s), 0);
    EXPECT_NE(ReadFileText(SettingsPath().string()).find("\"SafetyQuit\"=dword:00000000"), std::string::npos);
}

} // namespace
