// The sample game as a player meets it: the opening movie, the title screen,
// a new game clicked through to its choice, the other scene's background, a
// save from the menu, the way back to the title and the load that resumes the
// scene at its save point; the music through an audio driver that writes
// what it mixes to a file; and the battle on the road won by keyboard, the
// camp after it, and a save there loaded again from the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "tests/e2e/SampleDrive.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/SaveWriter.h"

namespace {

// A rectangle of the client area.
struct PageRect {
    int x, y, w, h;
    const char* what;
    int Area() const { return w * h; }
};

// The camp's status screen: the status, equipment, growth and skill pages.
constexpr PageRect kStatusPages[] = {{450, 36, 332, 192, "the status page"},
                                     {450, 288, 332, 116, "the equipment page"},
                                     {18, 464, 560, 118, "the growth page"},
                                     {622, 464, 160, 118, "the skill page"}};
// Where its numbers stand: level and experience head the status page, the
// growth page holds the gems' levels and the equipment page the gems set.
constexpr PageRect kStatusNumbers[] = {{450, 36, 332, 60, "level and experience"},
                                       {450, 288, 332, 116, "the gems set"},
                                       {18, 464, 560, 118, "the gems' levels"}};
// The background above the pages and the bust.
constexpr PageRect kAboveThePages{0, 0, 800, 28, "above the pages"};
// Pixels two pictures of the same text may differ in (the edges of glyphs
// drawn over a background that moves); a digit of its own is far more.
constexpr int kTextTolerance = 12;

// Pixels of the rectangle that differ by more than `by` in a channel; both
// pictures have the client area `top` rows down.
int Differing(const Desktop_Image& a, const Desktop_Image& b, int top, const PageRect& r, int by = 48) {
    int n = 0;
    for (int y = r.y + top; y < r.y + r.h + top && y < a.height && y < b.height; ++y)
        for (int x = r.x; x < r.x + r.w && x < a.width && x < b.width; ++x) {
            const unsigned p = a.At(x, y), q = b.At(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
                    by) {
                    ++n;
                    break;
                }
        }
    return n;
}

// Each page of the status screen covers most of the market under it.
bool StatusScreenShows(const Desktop_Image& shot, const Desktop_Image& market, int top) {
    for (const PageRect& page : kStatusPages)
        if (Differing(shot, market, top, page, 24) < page.Area() / 2) return false;
    return true;
}

// The barrel's staves, lit by the field's light: a dark brown nothing else
// on the field shows (Kaden's red is brighter). Counted over the field,
// below the status window and left of the turn list.
int BarrelPixels(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 0, 110, 700, 600, [](Rgb c) {
        return c.r >= 60 && c.r <= 120 && c.r - c.g >= 18 && c.g - c.b >= 12 && c.b < 100;
    });
}

// The field's light: the mean brightness over the field.
double FieldLight(const Desktop_Image& shot, int top) {
    const Colour c = ScreenMean(shot, 0, 110 + top, 700, 600 + top);
    return (c.r + c.g + c.b) / 3;
}

// The sample game's own tests share the drive with the other files that
// start it.
class SampleGameTest : public SampleDrive {
  protected:
    // File > back to the title (which asks first), then "读取进度" and the
    // first slot until the saved game shows again.
    void BackToTitleAndLoad(const ProcessRunner& game, const std::string& window,
                            const std::function<bool()>& resumed) {
        ASSERT_TRUE(MenuFile(game, window, 2, false,
                             [&] { return !Desktop_WindowsNamed("确认", game.Pid()).empty(); }));
        const std::string box = Desktop_WaitForWindowNamed("确认", 30s, game.Pid());
        ASSERT_FALSE(box.empty());
        ASSERT_TRUE(Desktop_Key(box, "alt+y"));
        ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 60s)) << home.Log();
        ASSERT_TRUE(OpenTitleLoadMenu(window)) << home.Log();
        ASSERT_TRUE(LoadTheFirstSlot(window, resumed)) << "the loaded game does not show\n" << home.Log();
    }
    // The same where the saved scene's background shows again.
    void BackToTitleAndLoad(const ProcessRunner& game, const std::string& window,
                            const std::string& picture) {
        const Colour want = PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        BackToTitleAndLoad(game, window, [&] { return Near(Corner(window, Top(window)), want); });
    }
    // A new game through the harbour to the market, whose battle will log
    // the effects it asked for ("FrameTimes"): its window, empty on failure.
    std::string NewGameToTheMarket(ProcessRunner& game) {
        home.PutMainSettings({"\"FrameTimes\"=dword:00000001"});
        if (!home.StartGame(game)) {
            ADD_FAILURE() << ReadFileText(home.StderrPath(0));
            return "";
        }
        const std::string window = home.GameWindow(game);
        if (!NewGame(window) || !ToTheMarket(window)) {
            ADD_FAILURE() << home.Log();
            return "";
        }
        return window;
    }
    Desktop_Image MarketShot(const std::string& window) {
        return PictureShot("bmp\\visual\\market.png", Top(window));
    }
    // The window once a fade, or the field's light coming back, has ended:
    // two captures a moment apart agree, their mean brightness too (a slow
    // fade on a loaded machine changes few pixels by much between them).
    Desktop_Image SettledShot(const std::string& window) {
        const int top = Top(window);
        Desktop_Image last = Desktop_Capture(window);
        for (int tries = 0; tries < 20; ++tries) {
            std::this_thread::sleep_for(300ms);
            Desktop_Image now = Desktop_Capture(window);
            const bool still = Differing(now, last, top, PageRect{0, 0, 800, 600, "the frame"}) < 200 &&
                               std::fabs(FieldLight(now, top) - FieldLight(last, top)) < 0.5;
            last = std::move(now);
            if (still) break;
        }
        return last;
    }
    // The effects a battle asked for, each followed by a space, from the
    // line its end logs with "FrameTimes" on; empty without the line.
    std::string EffectsAsked() {
        const std::string log = home.Log();
        const size_t at = log.find("effects asked:");
        if (at == std::string::npos) return "";
        const size_t from = at + std::strlen("effects asked:");
        return log.substr(from, log.find('\r', from) - from) + " ";
    }
    // Nothing went wrong on the way: the log holds no error line.
    void ExpectNoErrorLine() {
        const std::string log = home.Log();
        for (const char* word : {"error", "Error", "ERROR"})
            EXPECT_EQ(log.find(word), std::string::npos)
                << log.substr(log.find(word) == std::string::npos ? 0 : log.find(word), 300);
    }
};

TEST_F(SampleGameTest, NewGameChoiceSaveTitleAndLoadResumeAtTheSavePoint) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);

    // The opening movie, then the title screen with its four buttons.
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 180s)) << home.Log();
    const int top = Top(window);
    const Colour button = ScreenMean(Desktop_Capture(window), 300, 306 + top, 500, 342 + top);
    const Colour buttonPicture = PictureMean("bmp\\title\\buttons.png", 20, 6, 220, 42);
    EXPECT_TRUE(Near(button, buttonPicture, 40)) << Describe(button) << " " << Describe(buttonPicture);

    // "开始游戏", the harbour's pages and its choice: the market.
    ASSERT_TRUE(NewGame(window)) << home.Log();
    ASSERT_TRUE(ToTheMarket(window)) << home.Log();

    // File > Save > the first slot keeps the save point's state.
    ASSERT_TRUE(
        MenuFile(game, window, 1, true, [&] { return !Desktop_WindowsNamed("报告", game.Pid()).empty(); }));
    const std::string saved = Desktop_WaitForWindowNamed("报告", 30s, game.Pid());
    ASSERT_FALSE(saved.empty()) << home.Log(); // "游戏数据已经保存。"
    ASSERT_TRUE(Desktop_Key(saved, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("报告", game.Pid()).empty(); }, 30s));
    EXPECT_GT(std::filesystem::file_size(SaveFolder() + "/save00.dat"), 112u);

    // Back to the title and loaded: the harbour comes back at the save point.
    ASSERT_NO_FATAL_FAILURE(BackToTitleAndLoad(game, window, "bmp\\visual\\harbor.png"));
    ExpectNoErrorLine();
    game.Signal(SIGKILL);
    game.Wait(30s);
}

TEST_F(SampleGameTest, ASaveOfARemovedSceneIsRefusedAndTheTitleStays) {
    // Slot 0 resumes in a scene this install does not have.
    const std::vector<uint8_t> state =
        Fixture::StateBlock(std::vector<int32_t>(40, 0), 32, {"script\\scene9.scr"});
    Fixture::SaveFileSpec spec;
    spec.title = "gone";
    spec.data = Fixture::SaveData(state, {9});
    std::filesystem::create_directories(SaveFolder());
    {
        std::ofstream out(SaveFolder() + "/save00.dat", std::ios::binary);
        const std::string bytes = Fixture::SaveFileBytes(spec);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 180s)) << home.Log();

    // "读取进度", then Return on the first slot: the player is told, and the
    // title screen is still there to play on.
    ASSERT_TRUE(OpenTitleLoadMenu(window)) << home.Log();
    std::string box;
    ASSERT_TRUE(LoadTheFirstSlot(window, [&] {
        return !(box = Desktop_WaitForWindowNamed("警告！", 1ms, game.Pid())).empty();
    })) << home.Log();
    ASSERT_TRUE(Desktop_Key(box, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("警告！", game.Pid()).empty(); }, 30s));
    EXPECT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 60s)) << home.Log();
    EXPECT_TRUE(game.Running());
    const std::string log = home.Log();
    EXPECT_NE(
        log.find("saveload:LoadGameData: error. script not loadable. slot(0) \"script\\scene9.scr\"\r\n"),
        std::string::npos)
        << log;
    game.Signal(SIGKILL);
    game.Wait(30s);
}

TEST_F(SampleGameTest, TheOpeningMoviePlaysToItsEndAndTheTitleThemeIsMixed) {
    const std::string audio = MixedAudioPath();
    // The game's own start-up, with the audio written to the file.
    ProcessRunner game;
    const std::string window = StartMixingTo(game, audio);
    ASSERT_FALSE(window.empty()) << ReadFileText(home.StderrPath(0));

    // The movie plays first, for three seconds, which a capture may miss on
    // a loaded machine: its picture at a moment of its own is the drawing
    // tests' (sampleopening_gltest.cpp). The title follows it, and the
    // movie's players said nothing of a file they could not open or play.
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 240s)) << home.Log();
    EXPECT_EQ(home.Log().find("DSMovie"), std::string::npos) << home.Log();

    // The title theme: the last second the driver wrote is not silence.
    std::this_thread::sleep_for(3s);
    EXPECT_GT(TailLoudness(audio), 200.0) << home.Log();
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace

namespace {

// The road's battle played by keyboard as a player would: each party turn
// walks the turn list with Tab, looks for a foe with the cursor and strikes
// it through the command menu; the enemies act on their own until their side
// has fallen and the story's victory line shows over the market.
TEST_F(SampleGameTest, TheBattleOnTheRoadIsWonByKeyboard) {
    ProcessRunner game;
    const std::string window = NewGameToTheMarket(game);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IntoTheBattle(window)) << home.Log();

    PartyTurn first;                        // its Tab walk saw every unit
    std::vector<std::pair<int, int>> aimed; // strikes not seen yet: race, HP bar before
    int shorter = 0, felled = 0, strikes = 0;
    bool over = false, stepped = false;
    int barrelBefore = 0, barrelAfter = 0, turnsAfterTheStep = 0;
    for (int turn = 0; turn < 30 && !over; ++turn) {
        const int state = WaitForTurnOrPicture(window, 120s, "bmp\\visual\\market.png");
        ASSERT_NE(state, 0) << "neither a party turn nor the battle's end, turn " << turn << "\n"
                            << home.Log();
        if (state == 2) {
            over = true;
            break;
        }
        // The cursor starts on the acting unit, beside or on the barrel's cell
        // for both of the party: the barrel shows until Kaden steps onto it.
        int& barrel = stepped ? barrelAfter : barrelBefore;
        barrel = std::max(barrel, BarrelPixels(SettledShot(window), Top(window)));
        if (stepped) ++turnsAfterTheStep;
        PartyTurn played;
        // Kaden's first turn ends with a step onto the barrel beside him
        // ("Up" on this camera), under which it gives way.
        const bool kaden = !stepped && FaceNow(window) == 2;
        // The first turn looks at the units' figures and at an empty cell's.
        ASSERT_TRUE(PlayPartyTurn(
            window, &played, kaden ? std::vector<std::string>{"Up"} : std::vector<std::string>{}, turn == 0))
            << "turn " << turn;
        stepped = stepped || played.moved;
        std::printf("party turn %d: race %d struck race %d\n", turn, played.acting, played.struck);
        if (turn == 0) first = played;
        // The foes struck so far: a shorter HP bar, or fallen and gone from
        // the turn list. Both party units' commands may run together after
        // the second one's input, so a strike shows a turn later at most.
        std::vector<std::pair<int, int>> waiting;
        for (const auto& [race, before] : aimed) {
            const auto now = played.tabbed.find(race);
            if (now == played.tabbed.end())
                ++felled;
            else if (now->second < before)
                ++shorter;
            else
                waiting.emplace_back(race, before);
        }
        aimed = waiting;
        if (played.struck > 0) {
            aimed.emplace_back(played.struck, played.struckBar);
            ++strikes;
        }
    }
    ASSERT_TRUE(over) << "the battle did not end";
    // The barrel broke under Kaden and left the board.
    std::printf("barrel pixels: %d before Kaden's step, at most %d in %d party turns after it\n",
                barrelBefore, barrelAfter, turnsAfterTheStep);
    EXPECT_TRUE(stepped) << "Kaden never stepped onto the barrel";
    EXPECT_GT(barrelBefore, 2000) << "the barrel is not in sight beside the party";
    ASSERT_GT(turnsAfterTheStep, 0);
    EXPECT_LT(barrelAfter, 300) << "the barrel is still on the board";
    // The effects the battle asked for: every amount's number and the
    // blows' hit effect at least.
    const std::string asked = EffectsAsked();
    std::printf("effects asked:%s\n", asked.c_str());
    for (const char* number : {" 76 ", " 90 "})
        EXPECT_NE(asked.find(number), std::string::npos) << number;
    std::set<int> tabbed;
    for (const auto& [race, bar] : first.tabbed)
        tabbed.insert(race);
    EXPECT_EQ(tabbed, (std::set<int>{1, 2, 7, 8, 9})) << "every unit is in the turn list and on the board";
    // Each unit's figure stands on its cell, where the cursor's cell shows
    // none without a unit.
    for (const auto& [race, pixels] : first.figures) {
        std::printf("race %d: %d pixels of its figure on its cell\n", race, pixels);
        EXPECT_GT(pixels, kFigureSeen) << "race " << race << " is not seen on its cell";
    }
    std::printf("an empty cell: %d such pixels\n", first.emptyCellFigure);
    EXPECT_LT(first.emptyCellFigure, kFigureSeen / 4);
    // The blows landed: a foe's HP bar shorter, or the foe gone from the
    // turn list, at a party turn after the strike; the last strikes show in
    // the victory itself. (A blow's look as it lands, its hit effect with its
    // number on the target, lasts half a second, which a capture may miss on
    // a loaded machine: the drawing tests look at it at fixed moments,
    // sampleeffects_gltest.cpp.)
    std::printf("%d strikes: %d shortened a foe's HP bar, %d felled a foe, %zu ended the battle\n", strikes,
                shorter, felled, aimed.size());
    EXPECT_GT(strikes, 0) << "the party struck";
    EXPECT_GT(shorter + felled, 0) << "no strike showed on its foe before the battle's end";

    // The camp: after the victory's line and Kaden's, Lirael's status
    // screen, her bust and four pages over the market, until Escape closes it.
    const int top = Top(window);
    const Desktop_Image market = MarketShot(window);
    const auto statusShows = [&] { return StatusScreenShows(Desktop_Capture(window), market, top); };
    ASSERT_TRUE(NextLine(window, "the victory's line") && NextLine(window, "Kaden's line at the camp"));
    ASSERT_TRUE(WaitUntil(statusShows, 60s)) << "the camp's status screen does not open\n" << home.Log();
    const Desktop_Image status = SettledShot(window);
    ASSERT_TRUE(PressOnce(
        window, "Escape", "Escape on the status screen",
        Settled(window, [&](const Desktop_Image& shot) { return StatusScreenShows(shot, market, top); }),
        [&] { return !statusShows(); }))
        << "Escape does not close the status screen";

    // Then the equipment work opens by itself (its list at the left) and
    // Escape closes it; the save point comes and the closing notice waits.
    const auto equipmentList = [&] {
        const Colour seen = ScreenMean(Desktop_Capture(window), 70, 130 + top, 210, 380 + top);
        return !Near(seen, PictureMean("bmp\\visual\\market.png", 70, 130, 210, 380), 40);
    };
    ASSERT_TRUE(WaitUntil(equipmentList, 30s)) << "the camp's equipment work does not open\n" << home.Log();
    ASSERT_TRUE(PressOnce(window, "Escape", "Escape on the equipment work",
                          Settled(window, [&](const Desktop_Image&) { return equipmentList(); }),
                          [&] { return !equipmentList(); }));

    // Saved from the menu at the closing notice, back to the title, loaded:
    // the camp's resume point shows Lirael's status again over the market,
    // with the level, experience and gems she had.
    ASSERT_TRUE(
        MenuFile(game, window, 1, true, [&] { return !Desktop_WindowsNamed("报告", game.Pid()).empty(); }));
    const std::string saved = Desktop_WaitForWindowNamed("报告", 30s, game.Pid());
    ASSERT_FALSE(saved.empty()) << home.Log();
    ASSERT_TRUE(Desktop_Key(saved, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("报告", game.Pid()).empty(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(BackToTitleAndLoad(game, window, [&] {
        const Desktop_Image shot = Desktop_Capture(window);
        return Differing(shot, market, top, kAboveThePages) <= kAboveThePages.Area() / 50 &&
               StatusScreenShows(shot, market, top);
    }));
    const Desktop_Image loaded = SettledShot(window);
    for (const PageRect& numbers : kStatusNumbers) {
        const int differing = Differing(loaded, status, top, numbers);
        std::printf("%s: %d pixels differ after the load\n", numbers.what, differing);
        EXPECT_LE(differing, kTextTolerance) << numbers.what << " differ after the load";
    }
    ExpectNoErrorLine();
    game.Signal(SIGKILL);
    game.Wait(30s);
}

// The same battle lost: the party only waits, each turn ended from the
// command menu, and the enemies come. The warlord's finisher takes its
// target from the board, and the other unit's turns after it have the
// field lit as at its first turn; once both have fallen the story goes on
// with the defeat, not the camp.
TEST_F(SampleGameTest, TheBattleOnTheRoadIsLostWhenThePartyOnlyWaits) {
    ProcessRunner game;
    const std::string window = NewGameToTheMarket(game);
    ASSERT_FALSE(window.empty());
    const std::string automatic = SaveFolder() + "/save20.dat";
    const auto harbour = std::filesystem::last_write_time(automatic);
    ASSERT_TRUE(IntoTheBattle(window)) << home.Log();
    const int top = Top(window);

    std::vector<int> races;     // whose each party turn was
    std::vector<double> lights; // the field's light then
    bool over = false;
    for (int turn = 0; turn < 40 && !over; ++turn) {
        const int state = WaitForTurnOrPicture(window, 120s, "bmp\\visual\\market.png");
        ASSERT_NE(state, 0) << "neither a party turn nor the battle's end, turn " << turn << "\n"
                            << home.Log();
        if (state == 2) {
            over = true;
            break;
        }
        // The status window comes up while the finisher still gives the
        // camera and the light back: the turn is the party's once its unit's
        // face shows, and the field is measured once the light has settled.
        int acting = 0;
        WaitUntil(
            [&] {
                acting = FaceNow(window);
                return acting == 1 || acting == 2;
            },
            20s);
        const Desktop_Image shot = SettledShot(window);
        races.push_back(acting);
        lights.push_back(FieldLight(shot, top));
        std::printf("party turn %d: race %d, field light %.1f\n", turn, acting, lights.back());
        ASSERT_TRUE(acting == 1 || acting == 2) << "the turn is of race " << acting << ", turn " << turn;
        ASSERT_TRUE(OpenCommandMenu(window)) << "turn " << turn;
        ASSERT_TRUE(EndTurnFromMenu(window)) << "turn " << turn;
    }
    ASSERT_TRUE(over) << "the battle did not end";
    const std::string asked = EffectsAsked();
    std::printf("effects asked:%s\n", asked.c_str());
    EXPECT_NE(asked.find(" 55 "), std::string::npos) << "the warlord's finisher was not asked";
    // The two party units take turns one after the other until one is
    // taken from the board: the turns after its partner's next one came
    // with one unit left. Those, like every other, have the camera on the
    // acting unit and the field lit as at that unit's first turn, which a
    // settled picture shows however late it is taken. (The finisher's cut-in
    // lasts a second, which a capture may miss on a loaded machine: the
    // drawing tests look at it half a second in, sampleeffects_gltest.cpp.)
    ASSERT_FALSE(races.empty());
    size_t lastOfTheFallen = races.size();
    for (size_t i = 0; i < races.size(); ++i)
        if (races[i] != races.back()) lastOfTheFallen = i;
    const size_t alone =
        lastOfTheFallen < races.size() ? races.size() - std::min(races.size(), lastOfTheFallen + 2) : 0;
    std::printf("%zu party turns with one unit left\n", alone);
    EXPECT_GT(alone, 0u) << "no party turn after a party unit fell";
    std::map<int, double> firstLight;
    for (size_t i = 0; i < lights.size(); ++i) {
        if (!firstLight.emplace(races[i], lights[i]).second) {
            EXPECT_NEAR(lights[i], firstLight[races[i]], 4.0) << "party turn " << i;
        }
    }

    // The defeat's lines, the closing notice and back to the title; the
    // camp, which follows a victory, never came: its save point left the
    // automatic slot as the harbour wrote it.
    const Colour title = PictureMean("bmp\\title\\titlebg.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
    ASSERT_TRUE(NextLine(window, "Lirael's line after the defeat") &&
                NextLine(window, "the defeat's last line") &&
                AnswerWindow(window, "the closing notice", [&] { return Near(Corner(window, top), title); }))
        << "the title does not come back\n"
        << home.Log();
    EXPECT_EQ(std::filesystem::last_write_time(automatic), harbour)
        << "the camp's save point came after a defeat";
    ExpectNoErrorLine();
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace
