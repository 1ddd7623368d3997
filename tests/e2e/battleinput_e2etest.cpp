// The battle on the road as a player who uses both the pointer and the keys
// meets it: the log stays quiet while the battle draws, Alt+Enter switches
// the screen without opening the acting unit's menu, and after the pointer
// has gone over the board the keys bring the cursor back to the acting unit,
// whose menu Return opens at the first press; the pointer gliding along the
// menus' rows takes nothing from the keys.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "tests/e2e/SampleDrive.h"
#include "tests/fixtures/Desktop.h"

namespace {

class BattleInputTest : public SampleDrive {
  protected:
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(30s);
        SampleDrive::TearDown();
    }

    // Return on the acting unit opens its menu, wherever the pointer rests.
    bool OpenMenuHere(const std::string& window, int acting) {
        const int top = Top(window);
        return PressOnce(window, "Return", "Return on the acting unit, the pointer elsewhere",
                         Settled(window,
                                 [&](const Desktop_Image& shot) {
                                     return OnTheBoard(shot, top) && FaceShown(shot, top) == acting;
                                 }),
                         [&] { return MenuOpen(window); });
    }
    std::function<bool()> InTheMenu(const std::string& window) {
        const int top = Top(window);
        return Settled(window, [top](const Desktop_Image& shot) { return InAMenu(shot, top); });
    }

    ProcessRunner game;
};

TEST_F(BattleInputTest, PointerAndKeysShareTheCursorAndAltEnterOnlySwitchesTheScreen) {
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(NewGame(window)) << home.Log();
    ASSERT_TRUE(ToTheMarket(window)) << home.Log();
    ASSERT_TRUE(IntoTheBattle(window)) << home.Log();
    const int top = Top(window);
    const int acting = FaceNow(window);
    ASSERT_TRUE(acting == 1 || acting == 2) << acting;

    // The battle has drawn its frames for a while: a reference count's line
    // is said once, not four times a frame.
    std::this_thread::sleep_for(2s);
    EXPECT_LE(Count("refer change"), 6) << home.Log().substr(0, 4000);

    // Alt+Enter on the acting unit switches the screen (full screen has no
    // mode of the window's size here, so the window stays) and opens no menu.
    ASSERT_TRUE(Desktop_Key(window, "alt+Return"));
    ASSERT_TRUE(WaitUntil([&] { return Count("Full screen is not available at 800x600.") == 1; }, 30s))
        << home.Log();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(MenuOpen(window)) << "Alt+Enter opened the command menu";
    EXPECT_TRUE(StatusShows(Desktop_Capture(window), top)) << "the cursor left the acting unit";

    // The pointer goes over the board and takes the cursor with it; the keys
    // bring the cursor back to the acting unit, and Return there opens the
    // command menu at the first press, wherever the pointer rests.
    for (const auto& [x, y] : {std::pair{200, 420}, std::pair{600, 180}, std::pair{120, 150}}) {
        SCOPED_TRACE(testing::Message() << "pointer at " << x << "," << y);
        Desktop_PointerAt(window, x, y + top);
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(TabToActing(window, acting, nullptr)) << "Tab did not come round to the acting unit";
        if (!OpenMenuHere(window, acting)) continue;
        // Escape takes the menu back: the cursor stays on the unit the keys
        // chose, the pointer resting elsewhere over the board.
        ASSERT_TRUE(PressOnce(window, "Escape", "Escape in the menu", InTheMenu(window),
                              [&] { return !MenuOpen(window); }));
        EXPECT_EQ(FaceNow(window), acting) << "the cursor left the unit with no key";
    }
    // The pointer rests beside the menu while the keys go down it: it glides
    // to each row the keys choose, across the others, and takes neither the
    // highlight nor the focus from the keys. "Action" opens the skills, whose
    // second, the arrow, asks for its target: every menu closes.
    Desktop_PointerAt(window, 120, 150 + top);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(TabToActing(window, acting, nullptr));
    ASSERT_TRUE(OpenMenuHere(window, acting)) << "no command menu";
    ASSERT_TRUE(MenuDown(window, "Down to Action"));
    ASSERT_TRUE(PressOnce(window, "Return", "Return on Action", InTheMenu(window),
                          [&] { return MenuFrames(Desktop_Capture(window), top).Width() > 150; }));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(MenuDown(window, "Down to the arrow") &&
                PressOnce(window, "Return", "Return on the arrow", InTheMenu(window),
                          [&] { return !MenuOpen(window); }))
        << "the keys lost the skill list to the pointer";
    Snap(window, "aiming");
    EXPECT_TRUE(game.Running());
}

} // namespace
