// A scene file that is there but no whole script: the player is told, the
// game goes back to the title, and the title works as after a fresh start.
// A new game from it gets past the title to the first scene again.
#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/e2e/SampleDrive.h"

namespace {

namespace fs = std::filesystem;

class SampleDamagedSceneTest : public SampleDrive {
  protected:
    void SetUp() override {
        SampleDrive::SetUp();
        if (Stopped()) return;
        // A copy of the game whose loose scene file stands before the pack's.
        folder = home.CopyOfTheGame();
        fs::create_directories(folder / "script");
    }

    fs::path folder;
};

TEST_F(SampleDamagedSceneTest, TheTitleAfterTheMessageStartsANewGame) {
    const std::string whole = PackedFile("script\\scene2.scr");
    ASSERT_GT(whole.size(), 40u) << "the pack has no scene2";
    std::ofstream(folder / "script" / "scene2.scr", std::ios::binary) << whole.substr(0, 40);

    ProcessRunner game;
    ASSERT_TRUE(home.StartGameFrom((folder / "quorin").string(), game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(NewGame(window)) << home.Log();

    // The harbour's lines and its choice (Return decides the market, which
    // is in scene2): the message comes, and Return closes it.
    const auto toTheMessage = [&] {
        std::string box;
        return ThroughTheHarbour(window) &&
               AnswerWindow(
                   window, "the market chosen",
                   [&] { return !(box = Desktop_WaitForWindowNamed("警告！", 1ms, game.Pid())).empty(); }) &&
               Desktop_Key(box, "Return") &&
               WaitUntil([&] { return Desktop_WindowsNamed("警告！", game.Pid()).empty(); }, 30s);
    };
    ASSERT_TRUE(toTheMessage()) << home.Log();
    const std::string line = "scrMain:error: JumpFile: invalid header. (20524353) \"" +
                             (folder / "script").string() + "\\scene2.scr\"\r\n";
    EXPECT_NE(home.Log().find(line), std::string::npos) << home.Log();

    // The title again, as after a fresh start: "开始游戏" on it brings the
    // harbour back, and its pages and choice lead to the message again.
    ASSERT_TRUE(NewGame(window)) << home.Log();
    ASSERT_TRUE(toTheMessage()) << home.Log();
    EXPECT_TRUE(game.Running());
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(120s), 0) << ReadFileText(home.StderrPath(0));
}

} // namespace
