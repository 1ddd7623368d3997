// The unit marks over a harness battle (a marks object of the test's own, so
// the battle's controls do not touch it) and the pop-up counters on the
// recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "battle/core/InputControl.h"
#include "battle/core/Popups.h"
#include "battle/core/UnitCommand.h"
#include "battle/core/UnitMarks.h"
#include "engine/app/App.h"
#include "sprite/BillboardTexture.h"
#include "tests/battle/core/ActionFixture.h"
#include "tests/fixtures/BattleTables.h"

namespace {

using Harness::Unit;

// Unit and status words hold floats as raw bits, so the value is copied bit for bit; a plain cast
// to uint32_t would turn -1.0f or 0.5f into something else.
uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Words 50-56 are values 2-8, words 64-68 values 16-20.
UNITSTATUS Status(BTLUNIT* unit, std::vector<std::pair<int, float>> values, uint32_t flags = 0) {
    // Builds a status for a unit without touching the unit itself. valid has to be set here,
    // because a status left at its defaults counts as a unit that is gone and removes the record.
    UNITSTATUS s;
    s.unit = unit;
    s.valid = true;
    s.flags = static_cast<int32_t>(flags);
    // Callers give unit word numbers, while values is indexed from UNITINFO_STATUS: word 50 is
    // values[2] and word 68 is values[20].
    for (auto [word, value] : values)
        s.values[word - UNITINFO_STATUS] = Word(value);
    return s;
}

// One frame at 60 steps a second. With timeRuns false the message still arrives, but the
// animations stand still.
FRAMEMESSAGE StepMessage(bool timeRuns = true) {
    FRAMEMESSAGE m;
    m.stepLength = 1.0 / 60.0;
    m.frameTime = m.stepLength;
    m.timeRuns = timeRuns;
    return m;
}

// A positive and a negative value of the same word give different marks: words 50-56 give 0-6 or
// 7-13, so 51 at -1 is mark 8, and words 64-68 give 14-18 or 19-23, so 68 at -3 is mark 23. Only
// the sign counts, not the size.
TEST(UnitMarkTableTest, StatusWordsAndFlagsGiveTheirMarksInTurnOrder) {
    const UNITSTATUS s = Status(nullptr, {{50, 2.0f}, {51, -1.0f}, {56, 0.5f}, {64, 3.0f}, {68, -3.0f}},
                                0x10000 | 0x800000 | 0x4000000 | 0x1);
    // The order follows the words and then the flags, not the mark numbers, which is why 8 comes
    // before 6. Four flag bits are set but only three flag marks come out.
    EXPECT_EQ(UnitMark_StatusMarks(s), (std::vector<int32_t>{0, 8, 6, 14, 23, 24, 31, 32}));
    // Cells are 24 pixels square. The bottom row is not in mark order: 33 has column 7 (168),
    // which moves 31 and 32 to columns 8 and 9 (192 and 216). Numbers outside 0-33 fall back to
    // (0, 0), the same cell as mark 0.
    struct Case {
        int32_t mark;
        float x, y;
    } cases[] = {{0, 0, 0},     {1, 72, 0},    {6, 48, 0},    {13, 48, 24},  {18, 72, 48}, {23, 72, 72},
                 {30, 144, 96}, {31, 192, 96}, {32, 216, 96}, {33, 168, 96}, {34, 0, 0},   {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(UnitMark_Texel(c.mark), D3DXVECTOR2(c.x, c.y));
    }
}

// Gives each test a battle of three units and a marks object that moves only when the test sends
// it messages, so fades can be counted in exact steps.
class UnitMarksTest : public ActionFixture {
  protected:
    void SetUp() override {
        ActionFixture::SetUp();
        PutPng("bmp/bttex01.png", 256, 128, 0xFFFFFFFF);
        Begin({Unit(3, "Ann", 1, 4), Unit(3, "Bob", 3, 4), Unit(4, "Orc", 6, 4, UNITFLAG_ENEMY)});
        // A fatal assertion inside Begin returns from Begin alone; without this check the marks
        // would be built on a battle that failed to start.
        if (HasFatalFailure()) return;
        marks = std::make_unique<BTLUNITMARKS>(B(), true);
        marks->EnableGroupB(true);
        // With the panel's input off every row fades to 0, so it has to be on before any test can
        // expect a visible row.
        B()->panel.SetInputEnabled(true);
    }
    void TearDown() override {
        // The marks were built on the battle, so they go before the base fixture takes its own
        // things down.
        marks.reset();
        ActionFixture::TearDown();
    }

    // Steps of 1/60 s, then one drawing.
    void Run(int steps) {
        const FRAMEMESSAGE m = StepMessage();
        for (int i = 0; i < steps; ++i)
            marks->OnChannel1(&m);
        // The placed quads are checked only after this call, whereas the built ones are there as
        // soon as a status is set.
        marks->OnChannel10();
    }
    // Gives -1 for a unit without a record, which no real alpha between 0 and 1 can be mistaken
    // for.
    float Alpha(const char* name) const {
        const UNITMARKRECORD* r = marks->Find(UnitNamed(name));
        return r ? r->alpha : -1;
    }
    // The front of the status list is the mark on show; -1 means no record or no status mark.
    int32_t Front(const char* name) const {
        const UNITMARKRECORD* r = marks->Find(UnitNamed(name));
        return r && !r->status.empty() ? r->status.front() : -1;
    }

    std::unique_ptr<BTLUNITMARKS> marks;
};

// The three values give marks 0, 9 and 14. They share one place in the row, so queueCount is 1 and
// there are six vertices, two triangles for a single icon.
TEST_F(UnitMarksTest, ThreeMarksTakeTurnsOnceASecond) {
    BTLUNIT* ann = UnitNamed("Ann");
    marks->SetUnitStatus(Status(ann, {{50, 1}, {52, -1}, {64, 1}}), true, false);
    const UNITMARKRECORD* r = marks->Find(ann);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->queueCount, 1);
    ASSERT_EQ(r->built.size(), 6u) << "one icon at a time";
    EXPECT_FLOAT_EQ(r->built[0].u, 0.0f);
    std::vector<int32_t> shown{Front("Ann")};
    for (int second = 0; second < 3; ++second) {
        // 61 steps rather than 60, so that rounding in the sum of 1/60 s steps cannot leave the
        // time just short of a full second.
        Run(61);
        shown.push_back(Front("Ann"));
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 9, 14, 0}));
    // The quad follows the front mark: mark 9 at (96, 24) after the first second.
    marks->SetUnitStatus(Status(ann, {{50, 1}, {52, -1}, {64, 1}}), true, false);
    // Mark 0 is in front again after three turns, so one more second brings up mark 9.
    Run(61);
    EXPECT_FLOAT_EQ(r->built[0].u, 96.0f / 256.0f);
    EXPECT_FLOAT_EQ(r->built[0].v, 24.0f / 128.0f);
}

TEST_F(UnitMarksTest, AStatusMarkAndListedOrdersSitSideBySideCentred) {
    // The orders mark comes from the input control's list, and the cast below is valid only once
    // that control is the current one.
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }));
    auto* input = static_cast<INPUTCONTROL*>(B()->GetControl());
    Fixture::FakeUnit* ann = UnitNamed("Ann");
    // An order listed for Ann is what adds the second icon, mark 33, beside her status mark.
    input->listed.push_back(new UNITACTIONCTRL(B(), ann, ann->GetUnitNumber(), ann->GetCell()));
    ann->words[UNITINFO_STATUS + 3] = Word(1.0f); // word 51: mark 1
    marks->Refresh(ann, true, false);
    const UNITMARKRECORD* r = marks->Find(ann);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->queueCount, 2);
    ASSERT_EQ(r->built.size(), 12u);
    // Two 24-pixel icons from -24 to 24 (less the half pixel), above the point.
    EXPECT_FLOAT_EQ(r->built[0].x, -24.5f);
    // Vertex 6 is the first corner of the second icon, which begins at the centre: 0 less the half
    // pixel.
    EXPECT_FLOAT_EQ(r->built[6].x, -0.5f);
    EXPECT_FLOAT_EQ(r->built[0].y, -24.5f);
    EXPECT_FLOAT_EQ(r->built[6].u, 168.0f / 256.0f) << "the orders mark second";
    EXPECT_FLOAT_EQ(r->built[6].v, 96.0f / 128.0f);
    // Suppressed orders, or no input control: the status mark alone, centred.
    marks->Refresh(ann, true, true);
    EXPECT_EQ(r->queueCount, 1);
    ASSERT_EQ(r->built.size(), 6u);
    // One icon is 24 wide, so it starts at -12 less the half pixel.
    EXPECT_FLOAT_EQ(r->built[0].x, -12.5f);
}

// The alpha moves by 7/60 a step towards its target and stops there: 6 steps up give 0.7, 12 would
// give 1.4 and are held at 1, and 3 steps down from 1 give 0.65.
TEST_F(UnitMarksTest, RowsFadeAtSevenPerSecondAndAnEmptyRowDropsItsQuads) {
    BTLUNIT* ann = UnitNamed("Ann");
    marks->SetUnitStatus(Status(ann, {{50, 1}}), true, false);
    Run(6);
    EXPECT_NEAR(Alpha("Ann"), 0.7f, 1e-4f);
    const UNITMARKRECORD* r = marks->Find(ann);
    ASSERT_FALSE(r->placed.empty());
    // 0.7 * 255 is 178.5 and is cut to 178, far enough from a whole number that small errors in
    // the summed alpha do not change the byte.
    EXPECT_EQ(r->placed[0].color >> 24, static_cast<D3DCOLOR>(0.7f * 255)) << "the alpha byte";
    Run(6);
    EXPECT_FLOAT_EQ(Alpha("Ann"), 1.0f) << "never past the target";
    // Nothing to show: the row fades out and then lets its quads go.
    marks->SetUnitStatus(Status(ann, {}), true, false);
    // The record stays while the row fades, so r can still be read; the quads are dropped only
    // once the alpha has reached 0.
    EXPECT_EQ(r->alphaTarget, 0.0f);
    Run(3);
    EXPECT_NEAR(Alpha("Ann"), 0.65f, 1e-4f);
    Run(12);
    EXPECT_EQ(Alpha("Ann"), 0.0f);
    EXPECT_TRUE(r->built.empty());
    EXPECT_TRUE(r->placed.empty());
    // An invalid status (a unit gone) removes the record at once.
    UNITSTATUS gone;
    gone.unit = ann;
    marks->SetUnitStatus(gone, true, false);
    // The record is looked up afresh, since r no longer points at a live one after the removal.
    EXPECT_EQ(marks->Find(ann), nullptr);
}

// Each cap is stored under a key, and the lowest one sets the global alpha: with 0.5 and 0 in
// force the rows go to 0, and taking away key 2 leaves 0.5.
TEST_F(UnitMarksTest, CapsHoldRowsDownUntilRemovedOneByOne) {
    marks->SetUnitStatus(Status(UnitNamed("Ann"), {{50, 1}}), true, false);
    marks->SetUnitStatus(Status(UnitNamed("Bob"), {{51, -1}}), true, false);
    Run(12);
    ASSERT_FLOAT_EQ(Alpha("Ann"), 1.0f);
    marks->SetAlphaCap(1, 0.5f);
    marks->SetAlphaCap(2, 0.0f);
    EXPECT_EQ(marks->CapCount(), 2u);
    Run(12);
    EXPECT_EQ(marks->GetGlobalAlpha(), 0.0f);
    EXPECT_EQ(Alpha("Ann"), 0.0f);
    EXPECT_EQ(Alpha("Bob"), 0.0f);
    marks->RemoveAlphaCap(2);
    // NaN means that the global alpha has to be worked out again from the remaining caps, which
    // has happened by the end of the next run.
    EXPECT_TRUE(std::isnan(marks->GetGlobalAlpha()));
    marks->SetUnitStatus(Status(UnitNamed("Ann"), {{50, 1}}), true, false); // marks the rows for drawing
    Run(12);
    EXPECT_FLOAT_EQ(marks->GetGlobalAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(Alpha("Ann"), 0.5f);
    // Only Ann's status was set again, yet Bob's row rises too: one changed status wakes all the
    // rows.
    EXPECT_FLOAT_EQ(Alpha("Bob"), 0.5f);
    marks->RemoveAlphaCap(1);
    Run(12);
    EXPECT_FLOAT_EQ(Alpha("Ann"), 1.0f);
    // Below 0 stores 0; an equal cap changes nothing; 1.0 or NaN removes.
    marks->SetAlphaCap(3, -2.0f);
    Run(1);
    EXPECT_EQ(marks->GetGlobalAlpha(), 0.0f);
    marks->SetAlphaCap(3, 0.0f);
    EXPECT_EQ(marks->GetGlobalAlpha(), 0.0f) << "the same cap again is no change";
    // A cap of 1 would hold nothing down, so it is taken as a removal and no entry is kept for it.
    marks->SetAlphaCap(3, 1.0f);
    EXPECT_EQ(marks->CapCount(), 0u);
    marks->SetAlphaCap(4, 0.25f);
    marks->SetAlphaCap(4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(marks->CapCount(), 0u);
}

TEST_F(UnitMarksTest, ResetAlphaDropsCapsAndBringsRowsBackAfterTheInputWasOff) {
    UnitNamed("Ann")->words[50] = Word(1.0f);
    // With no unit named the refresh is not limited to one unit, and it reads the status words
    // from the units themselves.
    marks->Refresh(nullptr, true, false);
    Run(12);
    // Input off: every row fades to 0 and stays there.
    B()->panel.SetInputEnabled(false);
    Run(3);
    EXPECT_NEAR(Alpha("Ann"), 0.65f, 1e-4f);
    Run(12);
    EXPECT_EQ(Alpha("Ann"), 0.0f);
    B()->panel.SetInputEnabled(true);
    // Key 7 plays a part of the game that hides the marks and is still holding its cap when the
    // reset comes.
    marks->SetAlphaCap(7, 0.0f);
    marks->ResetAlpha();
    EXPECT_EQ(marks->CapCount(), 0u);
    // The reset alone is not relied on to show the rows; the refresh sets them going again from 0.
    marks->Refresh(nullptr, true, false);
    Run(6);
    EXPECT_NEAR(Alpha("Ann"), 0.7f, 1e-4f) << "back in at 7 a second";
    // The hider ends later: its key is gone and nothing changes.
    Run(6);
    marks->RemoveAlphaCap(7);
    // No step has run since the removal, so a value of 1 rather than NaN shows that removing an
    // unknown key leaves the global alpha alone.
    EXPECT_FLOAT_EQ(marks->GetGlobalAlpha(), 1.0f);
}

TEST_F(UnitMarksTest, RowsSitHigherTheSteeperTheCamera) {
    BTLUNIT* ann = UnitNamed("Ann");
    marks->SetUnitStatus(Status(ann, {{50, 1}}), true, false);
    // Returns the row's height above the anchor, measured in the screen length of one world unit
    // upwards at that point. Screen y grows downwards, so both differences are negative and the
    // quotient is positive.
    auto rise = [&](float pitch) {
        B()->camera.JumpAngles(0, pitch, 40);
        // The frame lets the view take up the new angles before the marks and the projections
        // below use it.
        Frame();
        marks->SetUnitStatus(Status(ann, {{50, 1}}), true, false);
        Run(12);
        const UNITMARKRECORD* r = marks->Find(ann);
        D3DXVECTOR3 anchor, screen;
        ann->GetDisplayAnchor(&anchor);
        B()->view.Project(&screen, &anchor);
        D3DXVECTOR3 above(anchor.x, anchor.y + 1, anchor.z), up;
        B()->view.Project(&up, &above);
        EXPECT_FLOAT_EQ(r->screenPoint.x, screen.x);
        return (r->screenPoint.y - screen.y) / (up.y - screen.y);
    };
    EXPECT_NEAR(rise(0.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(rise(D3DX_PI / 4), 1.5f, 1e-3f);
    // A fainted unit's row sits half as high.
    static_cast<Fixture::FakeUnit*>(ann)->anime = ANIMEID::FromKind(3);
    // Same pitch as before, so half of 1.5.
    EXPECT_NEAR(rise(D3DX_PI / 4), 0.75f, 1e-3f);
}

// ---------------------------------------------------------------- pop-ups

TEST(PopupCounterTest, ShowRecordsOneAndPopsUpFromTwo) {
    POPUPCOUNTER c(nullptr, 0, 0);
    c.Reset();
    EXPECT_EQ(c.Highest(), 0);
    EXPECT_EQ(c.Armed(), 0);
    c.Show(1);
    EXPECT_EQ(c.Highest(), 1);
    EXPECT_TRUE(c.Items().empty()) << "1 only records";
    EXPECT_EQ(c.Armed(), 0);
    c.Show(2);
    ASSERT_EQ(c.Items().size(), 1u);
    const POPUPITEM& two = c.Items().front();
    EXPECT_EQ(two.glyphs, (std::vector<int32_t>{2, POPUP_LABEL_GLYPH}));
    // The digit 2 is 60 wide and the label of counter 0 is 94, 154 together.
    EXPECT_FLOAT_EQ(two.width, 60 + 94);
    EXPECT_FLOAT_EQ(two.height, 120);
    EXPECT_EQ(c.Armed(), -1) << "a shown number disarms";
    c.Show(2);
    c.Show(1);
    EXPECT_EQ(c.Items().size(), 1u) << "not above the highest: nothing";
    // Shows one more than the highest, here 3, and puts it in front of the 2.
    c.ShowNext();
    EXPECT_EQ(c.Highest(), 3);
    ASSERT_EQ(c.Items().size(), 2u);
    EXPECT_EQ(c.Items().front().glyphs.front(), 3) << "newest first";
    // Counter 1's floor is 1 and its label glyph is wider.
    POPUPCOUNTER one(nullptr, 1, 1);
    one.Reset();
    EXPECT_EQ(one.Highest(), 1);
    one.Reset(-4);
    EXPECT_EQ(one.Highest(), 0) << "a value below 0 is 0, not the floor";
    one.Show(10);
    // Digit widths differ: 38 for the 1, 58 for the 0, and 188 for this counter's label.
    EXPECT_FLOAT_EQ(one.Items().front().width, 38 + 58 + 188);
}

// A number appears over 0.25 s in 30 steps, 120 a second: after 0.125 s it is at step 15, with
// opacity 15/30 and size 2 - 15/30. It then stays until a newer number or an armed counter sends
// it into its fade.
TEST(PopupCounterTest, StagesEchoesAndTheArmedFade) {
    POPUPCOUNTER c(nullptr, 0, 0);
    c.Reset();
    c.Show(2);
    // Not read again after the next Show, because a new number goes in at the front and may move
    // the others.
    const POPUPITEM* item = &c.Items().front();
    EXPECT_EQ(item->stage, POPUPSTAGE_APPEARING);
    EXPECT_TRUE(c.IsBusy());
    c.Update(0.125);
    EXPECT_EQ(item->step, 15);
    EXPECT_FLOAT_EQ(item->opacity, 0.5f);
    EXPECT_FLOAT_EQ(item->size, 1.5f);
    c.Update(0.125);
    EXPECT_EQ(item->stage, POPUPSTAGE_SHOWN);
    EXPECT_TRUE(c.IsBusy());
    // A newer number pushes the shown one out.
    c.Show(3);
    c.Update(1.0 / 60);
    ASSERT_EQ(c.Items().size(), 2u);
    EXPECT_EQ(c.Items()[1].stage, POPUPSTAGE_FADING);
    c.Update(0.3);
    EXPECT_EQ(c.Items().size(), 1u) << "the faded one is gone";
    // Not armed: the last number stays however long nothing happens.
    c.Update(5.0);
    EXPECT_EQ(c.Items().front().stage, POPUPSTAGE_SHOWN);
    EXPECT_TRUE(c.IsBusy());
    // Re-armed with the idle time past 1.5 s: it fades at once.
    c.Reset();
    c.Update(1.0 / 60);
    EXPECT_EQ(c.Items().front().stage, POPUPSTAGE_FADING);
    // A fading number no longer keeps the counter busy, though its item is still in the list.
    EXPECT_FALSE(c.IsBusy());
    EXPECT_EQ(c.Armed(), -1);
    c.Update(0.25);
    EXPECT_TRUE(c.Items().empty());
    // Re-armed early: the fade waits for 1.5 s after the last number.
    c.Show(4);
    // Showing 4 disarmed the counter and started the idle time again, so after 1.0 s it still
    // waits and only the 0.6 s more take it past 1.5 s.
    c.Reset(0);
    c.Update(1.0);
    EXPECT_TRUE(c.IsBusy());
    c.Update(0.6);
    EXPECT_FALSE(c.IsBusy());
}

// Entry 13 of the battle texts names the pop-up texture, so the list needs 14 entries and the
// tables are reloaded once the file is written.
class PopupsDrawTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        std::vector<std::string> texts(14);
        texts[13] = "popnum";
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(texts)));
        Fixture::ReloadBattleTables();
        PutPng("bmp/popnum.png", 512, 512, 0xFFFFFFFF);
        savedWidth = ScreenWidth;
        // The numbers are aligned to the right edge of this global width, so every x expected
        // below depends on 800: 800 - 4 - 154 = 642 for the left side of a 154-wide item.
        ScreenWidth = 800;
    }
    void TearDown() override {
        // ScreenWidth is shared by the whole test program and must be put back.
        ScreenWidth = savedWidth;
        Fixture::ReloadBattleTables();
        BillboardTextureManager::Instance().FreeUnused(true);
        D3DFixture::TearDown();
    }
    int savedWidth = 0;
};

TEST_F(PopupsDrawTest, ANumberIsRightAlignedWithEchoesBehindIt) {
    BTLPOPUPS popups(nullptr, true);
    popups.ResetQueues();
    popups.counter[0].Show(2);
    EXPECT_TRUE(popups.IsBusy());
    // A paused frame still builds the quads but does not advance the item, which makes step 0
    // observable.
    const FRAMEMESSAGE paused = StepMessage(false);
    popups.OnChannel1(&paused);
    ASSERT_TRUE(popups.HasContent());
    ASSERT_EQ(popups.GetQuads().size(), 6u) << "three copies of two glyphs while appearing";
    // The item is 154 wide, right-aligned 4 from the edge, its bottom at
    // 120 + 16; it grows about where the label begins, (702, 76).
    auto scaledX = [](float x, float s) { return 702 + (x - 702) * s - 0.5f; };
    auto scaledY = [](float y, float s) { return 76 + (y - 76) * s - 0.5f; };
    // The digit's left edge lies 60 left of the fixed point, so doubled it is at 702 - 120 - 0.5 =
    // 581.5.
    EXPECT_NEAR(popups.GetQuads()[0].vertices[0].x, scaledX(642, 2), 1e-3) << "size 2 at step 0";
    EXPECT_NEAR(popups.GetQuads()[0].vertices[0].y, scaledY(16, 2), 1e-3);
    // At step 13 the larger, fainter echoes lie behind the number.
    FRAMEMESSAGE part = StepMessage();
    // 0.11 s at 120 steps a second is 13.2, cut to step 13.
    part.stepLength = 0.11;
    popups.OnChannel1(&part);
    const POPUPITEM& item = popups.counter[0].Items().front();
    ASSERT_EQ(item.step, 13);
    const std::vector<POPUPQUAD>& quads = popups.GetQuads();
    ASSERT_EQ(quads.size(), 6u);
    const float t = 13.0f / 30;
    // The echoes start 1.66 and 1.33 times as large as the number and shrink onto it as t reaches
    // 1.
    const float factors[3] = {1.66f - 0.66f * t, 1.33f - 0.33f * t, 1.0f};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // The opacity is shared among three copies, and a larger copy gets less. At step 13 this
        // gives 26, 31 and 36; the alpha doubles as the sort key, so the faintest copy is drawn
        // first.
        const int32_t alpha = static_cast<int32_t>(item.opacity * 255 / factors[c] / 3);
        EXPECT_EQ(quads[2 * c].key, static_cast<float>(alpha));
        EXPECT_EQ(quads[2 * c].vertices[0].color, (static_cast<D3DCOLOR>(alpha) << 24) | 0xFFFFFF);
        EXPECT_NEAR(quads[2 * c].vertices[0].x, scaledX(642, item.size * factors[c]), 1e-3);
    }
    EXPECT_LT(quads[0].key, quads[2].key);
    EXPECT_LT(quads[2].key, quads[4].key);
    // Shown: one copy at size 1 where the glyphs lie.
    const FRAMEMESSAGE m = StepMessage();
    // Another 16 steps are about 0.27 s, enough to finish the 0.25 s of appearing.
    for (int i = 0; i < 16; ++i)
        popups.OnChannel1(&m);
    ASSERT_EQ(popups.GetQuads().size(), 2u);
    const POPUPQUAD& digit = popups.GetQuads()[0];
    // At -9900 the key is below any alpha key, which starts at 0, so a shown number sorts before
    // those still appearing.
    EXPECT_FLOAT_EQ(digit.key, 100 - 10000);
    EXPECT_FLOAT_EQ(digit.vertices[0].x, 641.5f);
    EXPECT_FLOAT_EQ(digit.vertices[0].y, 15.5f);
    EXPECT_EQ(digit.vertices[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(popups.GetQuads()[1].vertices[0].x, 641.5f + 60) << "the label after the digit";
    // Counter 1 sits under counter 0: its bottom at 120 + 120 + 16.
    popups.counter[1].Reset();
    popups.counter[1].Show(5);
    for (int i = 0; i < 16; ++i)
        popups.OnChannel1(&m);
    float lowest = 0;
    // Vertex 5 is a bottom corner of its quad, and the largest y is the lowest point on the
    // screen, here 256 less the half pixel.
    for (const POPUPQUAD& q : popups.GetQuads())
        lowest = std::max(lowest, q.vertices[5].y);
    EXPECT_FLOAT_EQ(lowest, 255.5f);
}

// Counting does not depend on the texture: the number runs through its stages while no quads are
// offered, and the drawing call still returns true.
TEST_F(PopupsDrawTest, AMissingTextureLeavesNothingToDraw) {
    std::vector<std::string> texts(14);
    texts[13] = "missing";
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(texts)));
    Fixture::ReloadBattleTables();
    BTLPOPUPS popups(nullptr, true);
    popups.counter[0].Show(7);
    const FRAMEMESSAGE m = StepMessage();
    popups.OnChannel1(&m);
    EXPECT_FALSE(popups.HasContent());
    EXPECT_TRUE(popups.OnChannel10());
    EXPECT_TRUE(popups.IsBusy()) << "the counter still runs";
}

} // namespace
