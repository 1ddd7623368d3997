// What the rules layer shows besides its menus, on the recording null device:
// the skill caption and the pop-up slot it shares with refusals, the combo
// slow motion, rate texts, icon cells and the balloon help of screen regions.
#include <cmath>

#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/InputControl.h"
#include "battle/core/UnitCommand.h"
#include "tests/battle/units/CellTableSeam.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "engine/core/Random.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteAnime.h"
#include "tests/fixtures/KgaWriter.h"
#include "battle/units/RulesData.h"
#include "platform/win32/clock.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/sprite/UIFixture.h"

namespace {

// Common ground for the tests of the rules layer's on-screen output. That layer keeps its state in
// globals (the pop-up, the balloon, the help regions, the menu flag, the speed factor), so the
// fixture puts them back around each test. Time comes from a fake clock, and the skill names come
// from a small table written to disk and loaded through the layer's own reader.
class PresentationTest : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        RulesFixture_Clear();
        Plat_UseFakeClock(true);
        // The ids 10 to 14 sit at indices 0 to 4, and the lines below adjust the records by index.
        // Inserting a record in the middle would shift those adjustments onto the wrong skills.
        std::vector<SkillData> skills = {Fixture::SkillRecord(10, "Slash"), Fixture::SkillRecord(11, "Fire"),
                                         Fixture::SkillRecord(12, "*Quiet"),
                                         Fixture::SkillRecord(13, "Throw"), Fixture::SkillRecord(14, "Song")};
        skills[0].skillType = 1; // types 0, 1 and 5 have no icon
        skills[1].element = 1;
        skills[3].skillType = 3;
        skills[4].skillType = 5;
        // The file has to exist before the tables are reloaded; otherwise the ids used by the
        // tests would not be found.
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "skill.dat", Fixture::RecordBytes(skills)));
        Fixture::ReloadRulesTables();
        savedSlowMotion = ComboSlowMotion;
    }
    // Runs even when an ASSERT has ended the test body early, so it also undoes what a test
    // normally cleans up itself, such as the marks and the battle instance.
    void TearDown() override {
        BtlThinkReleaseMarks();
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        BtlThinkClosePopup();
        BtlThinkCloseBalloon();
        BtlThinkClearHelpRegions();
        BtlThinkMenuOpen = false;
        // A combo caption leaves the factor at 0.25, which would otherwise carry over into the
        // next test.
        SpeedFactor = 1.0f;
        ComboSlowMotion = savedSlowMotion;
        Plat_UseFakeClock(false);
        RulesFixture_Clear();
        UIFixture::TearDown();
    }
    // Reads the first item of the pop-up window. A missing window and a window without items both
    // read as "(none)", so the tables can expect "no caption" as plain text.
    static std::string PopupText() {
        const UIWindow* w = BtlThinkPopupWindow();
        return w && w->GetItemCount() ? w->GetItem(0)->Text : "(none)";
    }
    // A frame of the toolkit and its drawing.
    static void DrawnFrame() {
        // Frame gets 0.0, so in the caption test time passes through Plat_AdvanceFakeClock alone.
        Frame(0.0);
        UI_DrawAll();
    }

    int savedSlowMotion = 0;
};

TEST_F(PresentationTest, TheCaptionShowsTheSkillNameForTwoSeconds) {
    const struct {
        int32_t skill;
        const char* text;
    } cases[] = {
        {10, "Slash"},    // type 1: no icon
        {11, "   Fire"},  // an element: room for its icon
        {13, "   Throw"}, // type 3: room for its icon
        {14, "Song"},     // type 5: no icon
        {12, "(none)"},   // "*": never shown
        {99, "(none)"},   // no such skill
    };
    for (const auto& c : cases) {
        // A hidden or unknown skill leaves the earlier pop-up standing. Without this close, the
        // case for skill 12 would still read "Song" from the case before it.
        BtlThinkClosePopup();
        BtlThinkShowSkillCaption(0x1001, c.skill);
        EXPECT_EQ(PopupText(), c.text) << c.skill;
    }

    BtlThinkShowSkillCaption(0x1001, 11);
    UIWindow* caption = BtlThinkPopupWindow();
    ASSERT_NE(caption, nullptr);
    // The handle is taken now because the window is gone after its time is up, and then the
    // pointer may no longer be read.
    const UIWindowHandle handle = caption->Handle();
    DrawnFrame();
    EXPECT_EQ(caption->Y, ScreenHeight / 8) << "one eighth of the screen down";
    Plat_AdvanceFakeClock(1.9);
    DrawnFrame();
    EXPECT_TRUE(UI_IsWindowAlive(handle));
    // Together with the 1.9 seconds above this makes 2.0. The caption lives at 1.9 and is gone at
    // 2.0, which pins its end between the two.
    Plat_AdvanceFakeClock(0.1);
    DrawnFrame();
    EXPECT_FALSE(UI_IsWindowAlive(handle)) << "closed two seconds after it opened";
    EXPECT_EQ(BtlThinkPopupWindow(), nullptr);
}

TEST_F(PresentationTest, TheCaptionIsReplacedByTheNextAndByARefusal) {
    BtlThinkShowSkillCaption(0x1001, 10);
    const UIWindowHandle first = BtlThinkPopupWindow()->Handle();
    BtlThinkShowSkillCaption(0x1002, 11);
    EXPECT_FALSE(UI_IsWindowAlive(first));
    EXPECT_EQ(PopupText(), "   Fire");
    // The count shows that the replaced caption left the window list and was not just covered by
    // the new one.
    EXPECT_EQ(UI_WindowList().size(), 1u);

    const UIWindowHandle second = BtlThinkPopupWindow()->Handle();
    UIWindow* refusal = BtlThinkShowPopup("not enough");
    ASSERT_NE(refusal, nullptr);
    EXPECT_FALSE(UI_IsWindowAlive(second));
    EXPECT_EQ(PopupText(), "not enough");
    EXPECT_EQ(UI_WindowList().size(), 1u);

    // A hidden skill leaves the notice where it is.
    BtlThinkShowSkillCaption(0x1001, 12);
    EXPECT_EQ(PopupText(), "not enough");
    BtlThinkClosePopup();
    EXPECT_TRUE(UI_WindowList().empty());
}

TEST_F(PresentationTest, ACombosCaptionSlowsTheGameWhenTheSettingIsOn) {
    // Slow motion needs both the setting and a combo of the acting unit; the second and third
    // cases each take one of them away.
    const struct {
        int setting;
        bool combo;
        float speed;
    } cases[] = {{1, true, 0.25f}, {0, true, 1.0f}, {1, false, 1.0f}};
    for (const auto& c : cases) {
        // The first case leaves the factor at 0.25. Without the reset the second case would see
        // that value instead of 1.0.
        SpeedFactor = 1.0f;
        ComboSlowMotion = c.setting;
        BtlThinkCombos.clear();
        // Combos are keyed by unit number, so the entry has to match the unit passed to the
        // caption below.
        if (c.combo) BtlThinkCombos[0x1001] = 1;
        BtlThinkShowSkillCaption(0x1001, 10);
        EXPECT_EQ(SpeedFactor, c.speed) << c.setting << " " << c.combo;
    }
}

TEST_F(PresentationTest, RateTextsReadAsWeaknessReductionOrAbsorption) {
    // The value is the share taken off, so a negative one reads as extra: -0.25 gives "+25%".
    // Exactly 1.0 is still a reduction of 100%; above that the excess is what counts as absorbed,
    // so 1.5 gives 50%. NaN compares false with everything and has to come out as the neutral
    // dashes.
    const struct {
        float value;
        const char* text;
        D3DCOLOR colour;
    } cases[] = {
        {-0.25f, "+25%", 0xFF00FFFF},
        {0.0f, "-----", 0xFFFFFFFF},
        {0.5f, "-50%", 0xFFFF0000},
        {1.0f, "-100%", 0xFFFF0000},
        {1.5f, "50%\xCE\xFC\xCA\xD5", 0xFF00FF00}, // 50% and "absorbs"
        {NAN, "-----", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // None of the expected colours is 0, so a call that leaves the colour unset fails the
        // check.
        D3DCOLOR colour = 0;
        EXPECT_EQ(BtlThinkRateText(c.value, &colour), c.text) << c.value;
        EXPECT_EQ(colour, c.colour) << c.value;
    }
}

// Shadowed text: black one pixel right and two down first, then the colour.
TEST_F(PresentationTest, ShadowTextDrawsBlackBelowRightThenTheColour) {
    LOGFONTA face = WindowFont;
    face.lfHeight = 20;
    D3DFont* font = nullptr;
    ASSERT_TRUE(SUCCEEDED(D3D_CreateFont(&font, &face, 256)));
    // The device keeps recording, so only draws from this index on belong to the pop-up.
    const size_t from = Null()->Draws().size();
    BtlThinkShowRatePopup(100, 50, font, -0.25f);
    // What is gathered for one vertex colour: its leftmost and topmost vertex and the index of the
    // first draw call using it. The start values are extremes, so the first vertex replaces them.
    struct Seen {
        float left = 1e9f, top = 1e9f;
        size_t firstDraw = SIZE_MAX;
    };
    std::map<D3DCOLOR, Seen> seen;
    const auto& draws = Null()->Draws();
    for (size_t i = from; i < draws.size(); ++i) {
        const auto& d = draws[i];
        // Draws with another stride hold a different vertex layout, and their bytes must not be
        // read as ScreenVertex.
        if (d.stride != sizeof(ScreenVertex)) continue;
        for (size_t at = 0; at + sizeof(ScreenVertex) <= d.vertices.size(); at += sizeof(ScreenVertex)) {
            ScreenVertex v;
            std::memcpy(&v, d.vertices.data() + at, sizeof v);
            // A new colour gets its entry here, so an unexpected third colour shows up in the size
            // check below.
            Seen& s = seen[v.color];
            s.left = std::min(s.left, v.x);
            s.top = std::min(s.top, v.y);
            s.firstDraw = std::min(s.firstDraw, i);
        }
    }
    // Released before the assertion, which leaves the function when it fails.
    SafeRelease_D3DFont(font);
    ASSERT_EQ(seen.size(), 2u) << "a shadow and the rate's colour";
    const Seen& shadow = seen[0xFF000000];
    const Seen& text = seen[0xFF00FFFF];
    // Strictly less: the shadow has to come in an earlier draw call, not merely earlier within the
    // same one.
    EXPECT_LT(shadow.firstDraw, text.firstDraw);
    // Both passes draw the same glyphs, so the distance between their leftmost vertices is the
    // shadow's offset.
    EXPECT_FLOAT_EQ(shadow.left - text.left, 1.0f);
    EXPECT_FLOAT_EQ(shadow.top - text.top, 2.0f);
}

// The icons come from "bttex08", which the rules layer holds while it is
// started: each is its 24 x 24 cell drawn at the place asked.
TEST_F(PresentationTest, IconsAreDrawnFromTheirCellOfTheSheet) {
    // The sheet is 256 texels on each side, which is the factor used below to turn u and v back
    // into texels.
    PutPng("bmp/bttex08.png", 256, 256, 0xFFFFFFFF);
    // Drawn before the layer is started, when it does not hold the sheet yet; the call has to get
    // by without it. Its output is not looked at, since each case counts draws from its own start.
    BtlThinkDrawElementIcon(2, 10, 20);
    ASSERT_EQ(BtlThinkInitialize(-1), 1);
    BillboardTexture* sheet = BtlThinkBattleTexture(BTLTHINK_BTTEX08);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->GetFull(), nullptr);
    // The places follow the 24-texel grid. Element 1 is at left 72, so element 2 is at 96; gem 9
    // starts its row at left 0, so gem 10 is at 24. The 'x' row ignores its value and stands for a
    // gem past the last one, 21.
    const struct {
        char what;
        int value;
        float u, v; // the cell's top left in texels
    } cases[] = {{'e', 2, 96, 120}, {'t', 4, 144, 144}, {'g', 10, 24, 48}, {'x', 0, 0, 0}};
    for (const auto& c : cases) {
        const size_t from = Null()->Draws().size();
        if (c.what == 'e')
            BtlThinkDrawElementIcon(c.value, 10, 20);
        else if (c.what == 't')
            BtlThinkDrawTypeIcon(c.value, 10, 20);
        else if (c.what == 'g')
            BtlThinkDrawGemIcon(0, c.value, 10, 20);
        else
            BtlThinkDrawGemIcon(0, 22, 10, 20); // no such gem: nothing
        std::vector<ScreenVertex> quad;
        const auto& draws = Null()->Draws();
        // Keeps the vertices of draws that have the sheet bound as their first texture, so
        // anything else drawn meanwhile does not disturb the bounds.
        for (size_t i = from; i < draws.size(); ++i)
            if (draws[i].state.textures[0] == sheet->GetFull()->Texture &&
                draws[i].stride == sizeof(ScreenVertex))
                for (size_t at = 0; at + sizeof(ScreenVertex) <= draws[i].vertices.size();
                     at += sizeof(ScreenVertex)) {
                    ScreenVertex v;
                    std::memcpy(&v, draws[i].vertices.data() + at, sizeof v);
                    quad.push_back(v);
                }
        if (c.what == 'x') {
            EXPECT_TRUE(quad.empty());
            continue;
        }
        // With no vertices the bounds below would keep their start values and give misleading
        // failures.
        ASSERT_FALSE(quad.empty()) << c.what << c.value;
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f, u = 1e9f, v = 1e9f;
        for (const ScreenVertex& p : quad) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
            u = std::min(u, p.u);
            v = std::min(v, p.v);
        }
        // The range of about 8.99 to 10.01 accepts an edge at 10 as well as one moved half a pixel
        // to 9.5. The size checks below are tight because such a shift moves both edges alike.
        EXPECT_NEAR(left, 9.5f, 0.51f) << c.what << c.value;
        EXPECT_NEAR(top, 19.5f, 0.51f) << c.what << c.value;
        EXPECT_NEAR(right - left, 24.0f, 0.01f) << c.what << c.value;
        EXPECT_NEAR(bottom - top, 24.0f, 0.01f) << c.what << c.value;
        EXPECT_NEAR(u * 256, c.u, 0.51f) << c.what << c.value;
        EXPECT_NEAR(v * 256, c.v, 0.51f) << c.what << c.value;
    }
    BtlThinkTerminate(1);
    EXPECT_EQ(BtlThinkBattleTexture(BTLTHINK_BTTEX08), nullptr);
    // The released pictures leave the cache before the device goes.
    BillboardTextureManager::Instance().FreeUnused(true);
}

TEST_F(PresentationTest, IconsAreCellsOfTheIconSheet) {
    // Gems 1 to 8 start at top 0 and 9 to 15 at top 48, with form 1 one cell lower: gem 15 in form
    // 1 is at left 6 * 24 = 144, top 48 + 24 = 72. From 16 on the form does not move the cell: gem
    // 21 in form 1 stays at top 96, left 5 * 24 = 120.
    const struct {
        char what; // g gem, e element, t type
        int form, value;
        bool known;
        int left, top;
    } cases[] = {
        {'g', 0, 1, true, 0, 0},     {'g', 1, 1, true, 0, 24},    {'g', 0, 8, true, 168, 0},
        {'g', 0, 9, true, 0, 48},    {'g', 1, 15, true, 144, 72}, {'g', 0, 16, true, 0, 96},
        {'g', 1, 21, true, 120, 96}, {'g', 0, 0, false, 0, 0},    {'g', 0, 22, false, 0, 0},
        {'e', 0, 1, true, 72, 120},  {'e', 0, 5, true, 168, 120}, {'e', 0, 0, false, 0, 0},
        {'t', 0, 2, true, 96, 144},  {'t', 0, 6, false, 0, 0},
    };
    for (const auto& c : cases) {
        int left = -1, top = -1;
        const bool known = c.what == 'g'   ? BtlThinkGemIconCell(c.form, c.value, &left, &top)
                           : c.what == 'e' ? BtlThinkElementIconCell(c.value, &left, &top)
                                           : BtlThinkTypeIconCell(c.value, &left, &top);
        EXPECT_EQ(known, c.known) << c.what << c.value;
        // For an unknown value only the return value is checked, not what happens to left and top.
        if (c.known) {
            EXPECT_EQ(left, c.left) << c.what << c.value;
            EXPECT_EQ(top, c.top) << c.what << c.value;
        }
    }
}

TEST_F(PresentationTest, TheBalloonDelayRestartsBetweenRegions) {
    PutBalloonPicture();
    BtlThinkMenuOpen = true;
    // The arguments are top, window, left, width, height, value and text. Region A thus covers x
    // from 0 to 100 starting at y 100, which gives the anchor (50, 100) expected below.
    BtlThinkAddHelpRegion(100, nullptr, 0, 100, 50, 1, "help A");
    BtlThinkAddHelpRegion(100, nullptr, 200, 100, 50, 2, "help B");
    const auto at = [](int x, int y, double elapsed) {
        SetCursorPos(x, y);
        BtlThinkUpdateBalloon(elapsed);
    };
    // Entering a region sets the countdown to 1000 ms without taking off that step's own time: 0.1
    // s still shows 1000. Later steps subtract whole milliseconds, so 0.9999 s takes 999 and
    // leaves 1, and the next 2 ms stop at 0 instead of going negative. The cursor shape is 2 over
    // a region and 1 outside.
    const struct {
        int x, y;
        double elapsed;
        int32_t countdown;
        const char* balloon; // null: none
        int cursor;
    } steps[] = {
        {50, 120, 0.1, 1000, nullptr, 2},  // enters A: the full delay
        {50, 120, 0.6, 400, nullptr, 2},   // waits
        {250, 120, 0.1, 1000, nullptr, 2}, // to B: the delay starts again
        {250, 120, 0.5, 500, nullptr, 2},  //
        {60, 110, 0.1, 1000, nullptr, 2},  // back to A: again
        {60, 110, 0.9999, 1, nullptr, 2},  // whole milliseconds only
        {60, 110, 0.002, 0, "help A", 2},  // the balloon opens
        {60, 110, 5.0, 0, "help A", 2},    // and stays
        {150, 120, 0.1, 0, nullptr, 1},    // between the regions: closed
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        at(s.x, s.y, s.elapsed);
        EXPECT_EQ(BtlThinkBalloonCountdown(), s.countdown) << i;
        EXPECT_EQ(CursorShapeWanted, s.cursor) << i;
        const BalloonHelp* balloon = BtlThinkBalloon();
        // Compares presence first; after it, a balloon implies that the step has a text to compare
        // with.
        ASSERT_EQ(balloon != nullptr, s.balloon != nullptr) << i;
        if (balloon) {
            EXPECT_EQ(balloon->Text, s.balloon);
            EXPECT_EQ(balloon->AnchorX, 50) << "the region's centre";
            EXPECT_EQ(balloon->AnchorY, 100) << "and top";
        }
    }
    EXPECT_EQ(UI_BalloonList().size(), 0u);
}

TEST_F(PresentationTest, NoBalloonWithoutAMenuUnderAPopupOrWhenSwitchedOff) {
    PutBalloonPicture();
    BtlThinkAddHelpRegion(0, nullptr, 0, 100, 50, 1, "help");
    SetCursorPos(10, 10);
    // Two updates are needed because the one that enters the region only starts the countdown. The
    // second, at 2.0 s, is longer than the full second of delay, so a balloon would open if
    // nothing held it back.
    const auto settle = [] {
        BtlThinkUpdateBalloon(0.1);
        BtlThinkUpdateBalloon(2.0);
    };
    settle();
    EXPECT_EQ(BtlThinkBalloon(), nullptr) << "no menu open";
    BtlThinkMenuOpen = true;
    BtlThinkShowPopup("notice");
    settle();
    EXPECT_EQ(BtlThinkBalloon(), nullptr) << "a pop-up is shown";
    BtlThinkClosePopup();
    BaloonEnable = 0;
    settle();
    EXPECT_EQ(BtlThinkBalloon(), nullptr) << "balloons switched off";
    BaloonEnable = 1;
    // No time passes here, yet the balloon opens: switching balloons off holds back the window,
    // not the countdown.
    BtlThinkUpdateBalloon(0.0);
    EXPECT_NE(BtlThinkBalloon(), nullptr) << "the countdown had run out";
    BtlThinkClearHelpRegions();
    // Clearing the regions is followed by an update, which finds nothing under the cursor and
    // closes the balloon.
    BtlThinkUpdateBalloon(0.0);
    EXPECT_EQ(BtlThinkBalloon(), nullptr);
}

TEST_F(PresentationTest, AClickOnARegionTellsItsWindow) {
    MessageLog log;
    UIWindow* owner = UI_CreateWindow(400, 300, 100, 100, 24, MessageLog::Proc, log.User(), 0);
    ASSERT_NE(owner, nullptr);
    BtlThinkAddHelpRegion(0, owner, 0, 100, 50, 7, "with a window");
    BtlThinkAddHelpRegion(0, nullptr, 100, 100, 50, 8, "without");
    // Drops whatever the window was sent while it was created, so the log holds just what the
    // clicks cause.
    log.Clear();
    SetCursorPos(10, 10);
    ASSERT_NE(BtlThinkRegionAtCursor(), nullptr);
    EXPECT_EQ(BtlThinkRegionAtCursor()->value, 7);
    EXPECT_EQ(BtlThinkClickHelpRegion(), 1);
    // The region's value travels as the message's parameter, which is how the window learns which
    // region was clicked.
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{7});
    SetCursorPos(150, 10);
    EXPECT_EQ(BtlThinkClickHelpRegion(), 0) << "no window to tell";
    SetCursorPos(10, 10);
    // Regions carry a pointer to their window, so a window's regions have to be removable
    // together. The one without a window is not touched.
    BtlThinkRemoveWindowRegions(owner);
    EXPECT_EQ(BtlThinkRegionAtCursor(), nullptr);
    SetCursorPos(500, 10);
    EXPECT_EQ(BtlThinkRegionAtCursor(), nullptr);
}

// The list of reserved commands: one row per unit below race 22 with a move
// or actions, its mark from "mark.kga" at x 32, rows 48 pixels apart from 32.
TEST_F(PresentationTest, TheReservedListShowsEachUnitsMarkAndGoesOnWithVariants) {
    PutPng("sprite/a.png", 64, 64, 0xFFFFFFFF);
    Fixture::KgaWriter w("KGA4");
    w.images = {{"a.png", 0}};
    w.pages = 4;
    // Page n is the 8 x 16 strip at x = n * 8 of the picture, and each of the four animations
    // below shows one page.
    for (uint16_t page = 0; page < 4; ++page)
        w.pieces.push_back({0, page, static_cast<int16_t>(page * 8), 0, 8, 16, 0, 0});
    w.animes = {{"00A", "s100 p0"}, {"00a", "s100 p1"}, {"00b", "s100 p2"}, {"00c", "s100 p3"}};
    folders->Put("sprite/mark.kga", w.Build());

    BATTLESYSTEM* battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
    ASSERT_NE(battle, nullptr);
    CellTableSeam cellTable;
    auto* input = new INPUTCONTROL(battle);
    // The raw pointer is kept to fill the list of commands later; the test does not delete the
    // control itself.
    ASSERT_TRUE(battle->SetControl(input, false));
    for (const auto& [number, race] :
         {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{0x1028, 40}})
        BtlThinkUnits[number] = Fixture::UnitRecord(number, race, UNITFLAG_PARTY);
    // Owns the commands. The control's list holds plain pointers into it, so this vector has to
    // outlive their use there.
    std::vector<std::unique_ptr<UNITACTIONCTRL>> commands;
    // Builds one reserved command: a route of one cell stands for a move, and each skill id
    // becomes a planned action pointing at its record in the skill table.
    const auto command = [&](int32_t unit, bool move, std::vector<int32_t> skills) {
        auto c = std::make_unique<UNITACTIONCTRL>(battle, nullptr, unit, GRIDPOINT{0, 0, 0});
        if (move) c->route.cells.push_back(GRIDPOINT{1, 1, 0});
        for (int32_t id : skills) {
            PLANNEDACTION a;
            a.parameter = BtlThinkGetSkill(id);
            c->action.actions.push_back(a);
        }
        commands.push_back(std::move(c));
        return commands.back().get();
    };
    // Units that are left out use up no row. Unit 0x1028 has race 40 and unit 2 has neither move
    // nor action, so unit 1 gets y 32 and unit 3 gets 32 + 48 = 80. Unit 3 also shows that an
    // action without a move is enough.
    input->listed = {command(0x1028, true, {10}), command(2, false, {}), command(1, true, {10, 11}),
                     command(3, false, {13})};

    EXPECT_EQ(BtlThinkShowReservedCommands(1), 1);
    EXPECT_EQ(BtlThinkMark(40), nullptr) << "race 22 and above have no row";
    EXPECT_EQ(BtlThinkMark(2), nullptr) << "nothing reserved";
    const struct {
        int32_t race;
        int y;
    } rows[] = {{1, 32}, {3, 80}};
    for (const auto& r : rows) {
        SpriteAnime* mark = BtlThinkMark(r.race);
        ASSERT_NE(mark, nullptr) << r.race;
        int x = 0, y = 0;
        mark->GetPosition(&x, &y);
        EXPECT_EQ(x, 32);
        EXPECT_EQ(y, r.y);
        EXPECT_TRUE(mark->IsVisible());
        EXPECT_STREQ(mark->GetName(), "00A");
    }

    // An open menu hides the list.
    BtlThinkMenuOpen = true;
    BtlThinkShowReservedCommands(1);
    // The mark still exists while the menu is open; it is just not visible.
    EXPECT_FALSE(BtlThinkMark(1)->IsVisible());
    BtlThinkMenuOpen = false;

    // Each end of the animation goes on as "b" (1 in 8), "c" (1 in 8) or "a".
    MT_Seed(5);
    SpriteAnime* mark = BtlThinkMark(1);
    std::map<std::string, int> seen;
    for (int i = 0; i < 400; ++i) {
        // Each step is long enough to end the current animation, so the first one already leaves
        // "00A". That is why exactly three names are counted.
        mark->Step(100);
        ++seen[mark->GetName()];
    }
    EXPECT_EQ(seen.size(), 3u);
    // About 300 "a" are expected against 50 "b" and 50 "c", so the comparison has plenty of room.
    EXPECT_GT(seen["00a"], seen["00b"] + seen["00c"]);

    // Emptied while the commands still live, so the control is not left with pointers to them.
    input->listed.clear();
    BtlThinkReleaseMarks();
    EXPECT_EQ(BtlThinkMark(1), nullptr);
    // Deleted here rather than left to TearDown, which runs after the locals, the commands among
    // them, are already destroyed.
    Battle_Instance(BATTLE_INSTANCE_DELETE);
}

} // namespace
