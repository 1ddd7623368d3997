// The game's scripts run out: a start script that only ends, or one that
// jumps to a file that is not there. The game ends through its normal
// shut-down, with no crash and no crash mark for the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"
#include "tests/fixtures/ScriptFiles.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

class EndingsTest : public OwnDisplayTest {
  protected:
    void SetUp() override {
        OwnDisplayTest::SetUp();
        if (Stopped()) return;
        // A copy of the game whose loose start script stands before the pack's.
        folder = home.CopyOfTheGame();
        fs::create_directories(folder / "script");
    }

    void StartScript(const std::string& source) const {
        std::ofstream(folder / "script" / "start.scr", std::ios::binary) << Fixture::ScriptBytes(source);
    }

    // Starts the copy, takes its start-up dialog and waits for its end.
    int Play() {
        ProcessRunner game;
        if (!game.Start((folder / "quorin").string(), {}, home.Env(), home.StderrPath(0))) return -2000;
        const std::string dialog = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
        if (dialog.empty()) return -3000;
        if (!Desktop_Key(dialog, "Return")) return -4000;
        return game.Wait(300s);
    }

    void ExpectACleanEnd(int code) {
        const std::string err = ReadFileText(home.StderrPath(0));
        EXPECT_EQ(code, 0) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
        const std::string settings = home.Settings();
        EXPECT_NE(settings.find("\"SafetyQuit\"=dword:00000000"), std::string::npos) << settings;
    }

    GameHome home;
    fs::path folder;
};

TEST_F(EndingsTest, AStartScriptThatOnlyEndsEndsTheGame) {
    StartScript(".label top\nend\n");
    ExpectACleanEnd(Play());
}

TEST_F(EndingsTest, AJumpToAMissingFileEndsTheGame) {
    StartScript(".label top\n    jumpfile \"nowhere\" \"top\"\n");
    ExpectACleanEnd(Play());
    EXPECT_NE(home.Log().find("nowhere"), std::string::npos) << home.Log();
}

} // namespace
