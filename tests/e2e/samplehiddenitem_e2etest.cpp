// The sample battle's hidden herb: Lirael's treasure gem senses it, too
// faintly to see from where she starts, and once she stands beside it its
// green mark glows on the ground.
#include <csignal>
#include <cstdlib>

#include "tests/e2e/SampleDrive.h"

namespace {

// Pixels of the herb mark's green (0x40FF40, doubled by the effect layer's
// texture stage) on the board, below the status window and left of the turn
// list, whose figures wear green.
int HerbGlow(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 0, 110, 700, 600,
                       [](Rgb c) { return c.g >= 150 && c.g > c.r + 60 && c.g > c.b + 60; });
}
constexpr int kGlowSeen = 1000;

class SampleHiddenItemTest : public SampleDrive {
  protected:
    // The most glow seen over a while (the mark pulses between half and
    // all of its strength).
    int MostGlow(const std::string& window, std::chrono::milliseconds span) {
        int most = 0;
        WaitUntil(
            [&] {
                most = std::max(most, HerbGlow(Desktop_Capture(window), Top(window)));
                return false;
            },
            span);
        return most;
    }
    // Tab along the turn list until the status window shows the race.
    bool TabTo(const std::string& window, int race) {
        for (int presses = 0; presses < 6; ++presses) {
            if (FaceNow(window) == race) return true;
            Press(window, "Tab");
        }
        return FaceNow(window) == race;
    }
    // The game sees the pointer on the point for a while and the left button
    // held down there (it polls the mouse once a frame), then the pointer
    // leaves the window so that the cursor keeps the cell.
    void HoldClickAt(const std::string& window, int x, int y) {
        std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                     std::to_string(y + Top(window)) +
                     " sleep 0.3 mousedown 1 sleep 0.3 mouseup 1 sleep 0.3 >/dev/null 2>&1")
                        .c_str());
        Desktop_PointerAt(window, 1100, 950);
    }
    // Until the camera has come to rest on the acting unit's cell.
    bool CameraOnActingUnit(const std::string& window) {
        int last = -1;
        return WaitUntil(
            [&] {
                const int now = FigurePixels(Desktop_Capture(window), Top(window));
                const bool still = now > kFigureSeen && std::abs(now - last) < 10;
                last = now;
                return still;
            },
            10s);
    }
    // The acting unit moves to the cell at the point of the picture, its own
    // cell held in the middle, and its turn ends.
    bool MoveAndEnd(const std::string& window, int x, int y) {
        if (!CameraOnActingUnit(window) || !OpenCommandMenu(window)) return false;
        Press(window, "Return"); // "Move": the cursor chooses the cell
        if (!WaitUntil([&] { return !MenuOpen(window); }, 3s)) return false;
        HoldClickAt(window, x, y);
        // A move may ask for the facing too; Return keeps the one offered.
        if (!WaitUntil([&] { return MenuOpen(window); }, 2s)) Press(window, "Return");
        if (!WaitUntil([&] { return MenuOpen(window); }, 3s)) return false;
        return EndTurnFromMenu(window);
    }
};

TEST_F(SampleHiddenItemTest, TheHerbsMarkGlowsWhenLiraelComesNear) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(NewGame(window) && ToTheMarket(window) && IntoTheBattle(window)) << home.Log();

    int far = -1;
    for (int turn = 0; turn < 4 && far < 0; ++turn) {
        if (turn > 0) {
            ASSERT_TRUE(WaitForPartyTurn(window, 120s)) << "turn " << turn;
        }
        if (FaceNow(window) != 1) {
            // Kaden waits.
            ASSERT_TRUE(OpenCommandMenu(window) && EndTurnFromMenu(window)) << "turn " << turn;
            continue;
        }
        // Four cells off, Lirael senses the herb too faintly to see: seen
        // with the camera on Kaden, as when his turn comes.
        ASSERT_TRUE(TabTo(window, 2));
        far = MostGlow(window, 1500ms);
        ASSERT_TRUE(TabToActing(window, 1, nullptr));
        // Two cells along the board and one across (down the picture, as
        // this camera shows it) she stands beside it.
        ASSERT_TRUE(MoveAndEnd(window, 560, 555));
    }
    ASSERT_GE(far, 0) << "Lirael had no turn";
    // The herb is sensed again when the party's input comes back.
    int near = 0;
    const auto watch = [&](const Desktop_Image& shot) { near = std::max(near, HerbGlow(shot, Top(window))); };
    ASSERT_TRUE(WaitForTurnOrPicture(window, 120s, "", watch) == 1);
    WaitUntil(
        [&] {
            watch(Desktop_Capture(window));
            return near > kGlowSeen;
        },
        5s);
    std::printf("herb glow: %d pixels with Lirael four cells off, %d beside it\n", far, near);
    EXPECT_LT(far, kGlowSeen / 10);
    EXPECT_GT(near, kGlowSeen);
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace
