// The sample battle's frame times on the OpenGL device: the road battle
// played twice in one run, with its effects and with them switched off
// ("BattleEffects"), the same way both times: every unit on the board, the
// snow falling, the party striking what it reaches by keyboard and the
// enemies acting on their own until they have fallen. Each game logs its
// frame-time report ("FrameTimes") when the battle is over; the test prints
// both and how they compare. Times are reported, not asserted: speed belongs
// in benchmarks.
//
// QUORIN_FRAMES_PROGRAM may name another build of quorin (a release build,
// whose folder holds its game00.dat and no quorin.log) to measure instead.
#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>

#include "tests/e2e/SampleDrive.h"

namespace {

// The report line of a log, read back.
struct FrameReport {
    bool found = false;
    std::string line;
    std::string effects; // "on" or "off"
    int frames = 0;
    double median = 0, mean = 0, slowest = 0; // ms
    int overTwiceMedian = 0;
    int weatherFrames = 0;
    std::set<int> asked;
};

FrameReport ReadReport(const std::string& log) {
    FrameReport r;
    const size_t at = log.find("Battle frame times, effects ");
    if (at == std::string::npos) return r;
    r.line = log.substr(at, log.find_first_of("\r\n", at) - at);
    char effects[4] = {};
    int used = 0;
    if (std::sscanf(
            r.line.c_str(),
            "Battle frame times, effects %3[onf]: %d frames, median %lf ms, mean %lf ms, slowest %lf ms, "
            "%d over twice the median; weather in %d frames; effects asked:%n",
            effects, &r.frames, &r.median, &r.mean, &r.slowest, &r.overTwiceMedian, &r.weatherFrames,
            &used) < 7 ||
        used == 0)
        return r;
    r.found = true;
    r.effects = effects;
    std::istringstream numbers(r.line.substr(static_cast<size_t>(used)));
    for (int n; numbers >> n;)
        r.asked.insert(n);
    return r;
}

class SampleBattleFramesTest : public SampleDrive {
  protected:
    static std::string Program() {
        const char* other = std::getenv("QUORIN_FRAMES_PROGRAM");
        return other && *other ? other : BuildDir() + "/quorin";
    }

    // A new game into the road battle, played to its end; the report of
    // that game.
    FrameReport Play(bool effects, int run) {
        std::filesystem::remove_all(SaveFolder());
        home.PutMainSettings({"\"FrameTimes\"=dword:00000001", effects ? "\"BattleEffects\"=dword:00000001"
                                                                       : "\"BattleEffects\"=dword:00000000"});
        ProcessRunner game;
        FrameReport report;
        if (!home.StartGameFrom(Program(), game, run)) {
            ADD_FAILURE() << "the game did not start: " << ReadFileText(home.StderrPath(run));
            return report;
        }
        const std::string window = home.GameWindow(game);
        const auto reported = [&] { return home.Log().find("Battle frame times") != std::string::npos; };
        if (NewGame(window) && ToTheMarket(window) && IntoTheBattle(window)) {
            // The party strikes what it reaches each turn until the enemies
            // have fallen and the story's market shows again.
            for (int turn = 0; turn < 30 && !reported(); ++turn) {
                if (WaitForTurnOrPicture(window, 120s, "bmp\\visual\\market.png") != 1) break;
                PartyTurn played;
                if (!PlayPartyTurn(window, &played)) break;
            }
            if (!WaitUntil(reported, 30s)) ADD_FAILURE() << "the battle did not end";
            report = ReadReport(home.Log());
            if (reported() && !report.found) ADD_FAILURE() << "the report does not read back";
        }
        if (effects != (home.Log().find("Battle effects switched off") == std::string::npos))
            ADD_FAILURE() << "the effects were not switched as asked";
        game.Signal(SIGTERM);
        EXPECT_EQ(game.Wait(120s), 0) << ReadFileText(home.StderrPath(run));
        return report;
    }
};

TEST(FrameReportTest, TheReportLineReadsBack) {
    const FrameReport r =
        ReadReport("x\r\nBattle frame times, effects off: 12 frames, median 8.25 ms, mean 9.00 ms, "
                   "slowest 20.50 ms, 2 over twice the median; weather in 0 frames; effects "
                   "asked: 55 76 90\r\ny\r\n");
    ASSERT_TRUE(r.found) << r.line;
    EXPECT_EQ(r.effects, "off");
    EXPECT_EQ(r.frames, 12);
    EXPECT_DOUBLE_EQ(r.median, 8.25);
    EXPECT_DOUBLE_EQ(r.slowest, 20.5);
    EXPECT_EQ(r.overTwiceMedian, 2);
    EXPECT_EQ(r.asked, (std::set<int>{55, 76, 90}));
    EXPECT_FALSE(ReadReport("Battle frame times, effects on: none").found);
}

TEST_F(SampleBattleFramesTest, TheRoadBattleWithAndWithoutEffects) {
    const FrameReport on = Play(true, 0);
    const FrameReport off = Play(false, 1);
    std::printf("[ frames   ] program: %s\n", Program().c_str());
    std::printf("[ frames   ] %s\n[ frames   ] %s\n", on.line.c_str(), off.line.c_str());
    ASSERT_TRUE(on.found && off.found);
    if (off.median > 0)
        std::printf("[ frames   ] median with effects / without: %.2f; slowest / median: %.2f with, %.2f "
                    "without; frames over twice the median: %d of %d with, %d of %d without\n",
                    on.median / off.median, on.slowest / on.median, off.slowest / off.median,
                    on.overTwiceMedian, on.frames, off.overTwiceMedian, off.frames);

    // Both games played the same scene: blows struck and amounts shown
    // (asked for whether the effects were on or not); only the first had its
    // effects, and its snow fell.
    for (const FrameReport* r : {&on, &off}) {
        SCOPED_TRACE(r->line);
        EXPECT_GT(r->frames, 0);
        for (int number : {76, 90})
            EXPECT_TRUE(r->asked.count(number)) << number;
        std::printf("[ frames   ] effects %s: the warlord's finisher 55 %s\n", r->effects.c_str(),
                    r->asked.count(55) ? "played" : "did not come");
    }
    EXPECT_EQ(on.effects, "on");
    EXPECT_EQ(off.effects, "off");
    EXPECT_GT(on.weatherFrames, 0);
    EXPECT_EQ(off.weatherFrames, 0);
}

} // namespace
