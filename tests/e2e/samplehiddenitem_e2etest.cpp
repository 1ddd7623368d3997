// The sample battle's hidden herb: nobody brings a treasure gem to the
// battle, so nobody senses it and its green mark stays dark, from afar and
// from beside it; a party unit that stands on its cell as the next turn
// comes picks it up, and the rules layer's line says so.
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
        int face = FaceNow(window);
        for (int presses = 0; presses < 6 && face != race; ++presses)
            if (!(face = TabOnce(window, "Tab along the turn list"))) return false;
        return face == race;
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
    // The acting unit moves to the cell at the point of the picture (a click
    // there chooses it, its own cell held in the middle), and its turn ends.
    bool MoveAndEnd(const std::string& window, int x, int y) {
        const int top = Top(window);
        return OpenCommandMenu(window) && StartMove(window) &&
               ChooseTheCell(
                   window,
                   [&] {
                       return GiveOnce(
                           window, "click", "a click on the cell",
                           Settled(window, [&](const Desktop_Image& shot) { return OnTheBoard(shot, top); }),
                           [&] { return FacingAsked(Desktop_Capture(window), top); }, 120s,
                           [&] {
                               HoldClickAt(window, x, y);
                               return true;
                           });
                   }) &&
               EndTurnFromMenu(window);
    }
};

TEST_F(SampleHiddenItemTest, TheHerbStaysDarkAndThePartyPicksItUpOnItsCell) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(NewGame(window) && ToTheMarket(window) && IntoTheBattle(window)) << home.Log();

    // Lirael's first turn takes her beside the herb; the party's next turn
    // takes its unit onto it.
    int far = -1, near = -1;
    bool beside = false, onIt = false;
    bool messageBefore = false, messageAfter = false;
    const auto watchMessages = [&](const Desktop_Image& shot) {
        if (!MessageWaits(shot, Top(window))) return;
        (onIt ? messageAfter : messageBefore) = true;
    };
    const auto watch = [&](const Desktop_Image& shot) {
        watchMessages(shot);
        if (beside && !onIt) near = std::max(near, HerbGlow(shot, Top(window)));
    };
    for (int turn = 0; turn < 4 && !onIt; ++turn) {
        if (turn > 0) {
            ASSERT_EQ(WaitForTurnOrPicture(window, 120s, "", watch), 1) << "turn " << turn;
        }
        const int acting = FaceNow(window);
        if (beside) {
            // The party's input is back with Lirael beside the herb; then
            // the acting unit walks onto it: Lirael one cell along the board
            // ("Down" on this camera), Kaden two along and two across.
            WaitUntil(
                [&] {
                    watch(Desktop_Capture(window));
                    return false;
                },
                3s);
            ASSERT_TRUE(acting == 1 || acting == 2) << "turn " << turn;
            ASSERT_TRUE(OpenCommandMenu(window));
            ASSERT_TRUE(MoveBy(window, acting == 1
                                           ? std::vector<std::string>{"Down"}
                                           : std::vector<std::string>{"Down", "Down", "Left", "Left"}));
            ASSERT_TRUE(EndTurnFromMenu(window));
            onIt = true;
        } else if (acting != 1) {
            // Kaden waits for Lirael.
            ASSERT_TRUE(OpenCommandMenu(window) && EndTurnFromMenu(window)) << "turn " << turn;
        } else {
            // Four cells off, seen with the camera on Kaden, as when his
            // turn comes.
            ASSERT_TRUE(TabTo(window, 2));
            far = MostGlow(window, 1500ms);
            ASSERT_TRUE(TabToActing(window, 1, nullptr));
            // Two cells along the board and one across (down the picture,
            // as this camera shows it) she stands beside it.
            ASSERT_TRUE(MoveAndEnd(window, 560, 555));
            beside = true;
        }
    }
    ASSERT_TRUE(onIt) << "no party turn after Lirael's";
    // As the next turn comes the unit on the herb's cell picks it up: its
    // line waits for a click before any party turn.
    ASSERT_EQ(WaitForTurnOrPicture(window, 120s, "", watchMessages), 1);
    std::printf("herb glow: %d pixels with Lirael four cells off, %d beside it\n", far, near);
    EXPECT_LT(far, kGlowSeen / 10);
    EXPECT_GE(near, 0);
    EXPECT_LT(near, kGlowSeen / 10) << "no treasure gem: the mark stays dark beside her";
    EXPECT_FALSE(messageBefore) << "a line of the rules layer's before the herb was reached";
    EXPECT_TRUE(messageAfter) << "no line of the herb found";
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace
