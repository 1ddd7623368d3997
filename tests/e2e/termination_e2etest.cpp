// The session ends the game with a signal (a kill, a logout, Ctrl+C): the
// game leaves at once through its normal shut-down, whatever is open, and
// the next start shows no crash notice.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

class TerminationTest : public OwnDisplayTest {
  protected:
    std::string Err(int run = 0) const { return ReadFileText(home.StderrPath(run)); }
    bool Has(const std::string& text) const { return home.Settings().find(text) != std::string::npos; }
    GameHome home;
};

constexpr const char* kMarkSet = "\"SafetyQuit\"=dword:00000001";
constexpr const char* kMarkClear = "\"SafetyQuit\"=dword:00000000";

TEST_F(TerminationTest, ASignalAtTheNoticeOrTheStartUpDialogEndsTheProgram) {
    // The last run died: the notice is up when the session ends the program.
    home.PutMainSettings({kMarkSet});
    ProcessRunner first;
    ASSERT_TRUE(first.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(0)));
    ASSERT_FALSE(Desktop_WaitForWindowNamed("^通告$", 60s, first.Pid()).empty()) << Err(0);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30s), 0) << Err(0);
    EXPECT_TRUE(Has(kMarkClear)) << home.Settings();

    // No notice now; Ctrl+C at the start-up dialog ends it there.
    ProcessRunner second;
    ASSERT_TRUE(second.Start(BuildDir() + "/quorin", {}, home.Env(), home.StderrPath(1)));
    ASSERT_FALSE(Desktop_WaitForWindowNamed("Ver\\.1\\.10", 60s, second.Pid()).empty()) << Err(1);
    EXPECT_TRUE(Desktop_WindowsNamed("^通告$", second.Pid()).empty());
    second.Signal(SIGINT);
    EXPECT_EQ(second.Wait(30s), 0) << Err(1);
    EXPECT_FALSE(Has(kMarkSet)) << home.Settings();
    EXPECT_EQ(home.Log().find("[DirectSound]"), std::string::npos); // no game was started
}

TEST_F(TerminationTest, ASignalInTheGameEndsItWithItsDialogsOpen) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << Err(0);
    ASSERT_TRUE(Has(kMarkSet));
    const std::string window = home.GameWindow(game);
    const int bar = GameHome::ClientTop(window);

    // The option sheet is open, and over it the close question.
    ASSERT_TRUE(Desktop_Key(window, "F8"));
    const std::string sheet = Desktop_WaitForWindowNamed("环境选项", 60s, game.Pid());
    ASSERT_FALSE(sheet.empty()) << Err(0);
    game.Signal(SIGHUP);
    EXPECT_EQ(game.Wait(30s), 0) << Err(0);
    EXPECT_TRUE(Has(kMarkClear)) << home.Settings();
    // It keeps its place as a close does: 800 x 600 and the menu bar above
    // it, at the corner.
    char rect[96];
    std::snprintf(rect, sizeof rect, "\"WindowRect\"=hex:00,00,00,00,00,00,00,00,20,03,00,00,%02x,%02x,00,00",
                  (600 + bar) & 0xFF, (600 + bar) >> 8);
    EXPECT_TRUE(Has(rect)) << home.Settings();
    const std::string log = home.Log();
    EXPECT_NE(log.find("Ending at the session's request (signal 1).\r\n"), std::string::npos) << log;

    // Next time no notice comes; the close question is up when the kill comes.
    ProcessRunner again;
    ASSERT_TRUE(home.StartGame(again, 1)) << Err(1);
    EXPECT_TRUE(Desktop_WindowsNamed("^通告$", again.Pid()).empty());
    ASSERT_TRUE(Desktop_Key(home.GameWindow(again), "alt+F4"));
    ASSERT_FALSE(Desktop_WaitForWindowNamed("^确认$", 60s, again.Pid()).empty()) << Err(1);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(30s), 0) << Err(1);
    EXPECT_TRUE(Has(kMarkClear)) << home.Settings();
}

TEST_F(TerminationTest, TheEndingLineIsTheLogsLastWithADamagedAutomaticSlot) {
    // Slot 20 is damaged: start-up says so, and shut-down does not read it again.
    const std::filesystem::path save = std::filesystem::path(home.LogPath()).parent_path() / "save";
    std::filesystem::create_directories(save);
    std::ofstream(save / "save20.dat", std::ios::binary) << "damaged";
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << Err(0);
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(30s), 0) << Err(0);
    std::string log = home.Log();
    EXPECT_NE(log.find("saveload:ReadSaveFile: error."), std::string::npos) << log;
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    EXPECT_EQ(log.substr(log.rfind('\n') + 1), "Ending at the session's request (signal 15).") << log;
}

} // namespace
