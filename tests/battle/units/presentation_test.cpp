// What the rules layer shows besides its menus, on the recording null device:
// the skill caption and the pop-up slot it shares with refusals, the combo
// slow motion, rate texts, icon cells and the balloon help of screen regions.
#include <cmath>

#include "battle/units/Presentation.h"
#include "battle/units/RulesData.h"
#include "platform/win32/clock.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/sprite/UIFixture.h"

namespace {

class PresentationTest : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        RulesFixture_Clear();
        Plat_UseFakeClock(true);
        std::vector<SkillData> skills = {Fixture::SkillRecord(10, "Slash"), Fixture::SkillRecord(11, "Fire"),
                                         Fixture::SkillRecord(12, "*Quiet"),
                                         Fixture::SkillRecord(13, "Throw"), Fixture::SkillRecord(14, "Song")};
        skills[0].skillType = 1; // types 0, 1 and 5 have no icon
        skills[1].element = 1;
        skills[3].skillType = 3;
        skills[4].skillType = 5;
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "skill.dat", Fixture::RecordBytes(skills)));
        Fixture::ReloadRulesTables();
        savedSlowMotion = ComboSlowMotion;
    }
    void TearDown() override {
        BtlThinkClosePopup();
        BtlThinkCloseBalloon();
        BtlThinkClearHelpRegions();
        BtlThinkMenuOpen = false;
        SpeedFactor = 1.0f;
        ComboSlowMotion = savedSlowMotion;
        Plat_UseFakeClock(false);
        RulesFixture_Clear();
        UIFixture::TearDown();
    }
    static std::string PopupText() {
        const UIWindow* w = BtlThinkPopupWindow();
        return w && w->GetItemCount() ? w->GetItem(0)->Text : "(none)";
    }
    // A frame of the toolkit and its drawing.
    static void DrawnFrame() {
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
        BtlThinkClosePopup();
        BtlThinkShowSkillCaption(0x1001, c.skill);
        EXPECT_EQ(PopupText(), c.text) << c.skill;
    }

    BtlThinkShowSkillCaption(0x1001, 11);
    UIWindow* caption = BtlThinkPopupWindow();
    ASSERT_NE(caption, nullptr);
    const UIWindowHandle handle = caption->Handle();
    DrawnFrame();
    EXPECT_EQ(caption->Y, ScreenHeight / 8) << "one eighth of the screen down";
    Plat_AdvanceFakeClock(1.9);
    DrawnFrame();
    EXPECT_TRUE(UI_IsWindowAlive(handle));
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
    const struct {
        int setting;
        bool combo;
        float speed;
    } cases[] = {{1, true, 0.25f}, {0, true, 1.0f}, {1, false, 1.0f}};
    for (const auto& c : cases) {
        SpeedFactor = 1.0f;
        ComboSlowMotion = c.setting;
        BtlThinkCombos.clear();
        if (c.combo) BtlThinkCombos[0x1001] = 1;
        BtlThinkShowSkillCaption(0x1001, 10);
        EXPECT_EQ(SpeedFactor, c.speed) << c.setting << " " << c.combo;
    }
}

TEST_F(PresentationTest, RateTextsReadAsWeaknessReductionOrAbsorption) {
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
        D3DCOLOR colour = 0;
        EXPECT_EQ(BtlThinkRateText(c.value, &colour), c.text) << c.value;
        EXPECT_EQ(colour, c.colour) << c.value;
    }
}

TEST_F(PresentationTest, IconsAreCellsOfTheIconSheet) {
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
        if (c.known) {
            EXPECT_EQ(left, c.left) << c.what << c.value;
            EXPECT_EQ(top, c.top) << c.what << c.value;
        }
    }
}

TEST_F(PresentationTest, TheBalloonDelayRestartsBetweenRegions) {
    PutBalloonPicture();
    BtlThinkMenuOpen = true;
    BtlThinkAddHelpRegion(100, nullptr, 0, 100, 50, 1, "help A");
    BtlThinkAddHelpRegion(100, nullptr, 200, 100, 50, 2, "help B");
    const auto at = [](int x, int y, double elapsed) {
        SetCursorPos(x, y);
        BtlThinkUpdateBalloon(elapsed);
    };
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
    BtlThinkUpdateBalloon(0.0);
    EXPECT_NE(BtlThinkBalloon(), nullptr) << "the countdown had run out";
    BtlThinkClearHelpRegions();
    BtlThinkUpdateBalloon(0.0);
    EXPECT_EQ(BtlThinkBalloon(), nullptr);
}

TEST_F(PresentationTest, AClickOnARegionTellsItsWindow) {
    MessageLog log;
    UIWindow* owner = UI_CreateWindow(400, 300, 100, 100, 24, MessageLog::Proc, log.User(), 0);
    ASSERT_NE(owner, nullptr);
    BtlThinkAddHelpRegion(0, owner, 0, 100, 50, 7, "with a window");
    BtlThinkAddHelpRegion(0, nullptr, 100, 100, 50, 8, "without");
    log.Clear();
    SetCursorPos(10, 10);
    ASSERT_NE(BtlThinkRegionAtCursor(), nullptr);
    EXPECT_EQ(BtlThinkRegionAtCursor()->value, 7);
    EXPECT_EQ(BtlThinkClickHelpRegion(), 1);
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{7});
    SetCursorPos(150, 10);
    EXPECT_EQ(BtlThinkClickHelpRegion(), 0) << "no window to tell";
    SetCursorPos(10, 10);
    BtlThinkRemoveWindowRegions(owner);
    EXPECT_EQ(BtlThinkRegionAtCursor(), nullptr);
    SetCursorPos(500, 10);
    EXPECT_EQ(BtlThinkRegionAtCursor(), nullptr);
}

} // namespace
