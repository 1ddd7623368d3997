// The turn list over a fixture battle: its order (order numbers, charge,
// word 77, race, unit number), the layout at several screen heights, the
// entries following the live units, the turn flags, the gauges and what one
// drawing puts into its three blend passes.
#include "tests/battle/core/BattleHarness.h"

#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

#include "battle/core/TurnList.h"
#include "platform/d3d9/null_device.h"

namespace {

using Harness::Unit;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class TurnListTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
    }
    void TearDown() override {
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        BattleHarness::TearDown();
    }

    // Units "U0" .. "U<n-1>" in a row, all live.
    void Start(int n) {
        std::vector<Battle::FieldInfo> units;
        for (int i = 0; i < n; ++i)
            units.push_back(Unit(10 + i, ("U" + std::to_string(i)).c_str(), i % 10, i / 10));
        WriteUnits(units);
        ASSERT_TRUE(StartFromScript());
    }
    static Fixture::FakeUnit* U(int i) { return UnitNamed(("U" + std::to_string(i)).c_str()); }
    static void SetWord(Fixture::FakeUnit* u, int word, float value) {
        u->words[static_cast<size_t>(word)] = std::bit_cast<uint32_t>(value);
    }
    static std::vector<std::string> Names(const TURNLIST& list) {
        std::vector<std::string> out;
        for (const TURNLISTENTRY& e : list.GetEntries())
            out.emplace_back(Battle::FieldText(e.unit->GetFieldInfo().name));
        return out;
    }

    int savedWidth = 0, savedHeight = 0;
};

TEST_F(TurnListTest, NumberedEntriesLeadThenDescendingCharge) {
    Start(5);
    const float charge[5] = {10, 30, 20, 99, 50};
    for (int i = 0; i < 5; ++i)
        SetWord(U(i), UNITINFO_CHARGE, charge[i]);
    TURNLIST& list = B()->panel.GetTurnList();
    list.Refresh();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"U3", "U4", "U1", "U2", "U0"}));

    // U0 numbered 2 and U2 numbered 0 (their places in the list given).
    std::vector<BTLUNIT*> marks = {U(2), nullptr, U(0)};
    list.SetOrderMarks(&marks);
    list.Refresh();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"U2", "U0", "U3", "U4", "U1"}));
    EXPECT_EQ(list.GetEntries()[0].order, 0);
    EXPECT_EQ(list.GetEntries()[1].order, 2);
    EXPECT_EQ(list.GetEntries()[0].unnumbered, 0);
    EXPECT_EQ(list.GetEntries()[2].unnumbered, 1);

    list.SetOrderMarks(nullptr);
    list.Refresh();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"U3", "U4", "U1", "U2", "U0"}));
    EXPECT_EQ(B()->panel.GetFirstTurnUnit(), U(3));
    std::vector<BTLUNIT*> units;
    B()->panel.GetTurnUnits(&units);
    EXPECT_EQ(units, (std::vector<BTLUNIT*>{U(3), U(4), U(1), U(2), U(0)}));
}

TEST_F(TurnListTest, TiesFallToWord77ThenRaceThenUnitNumber) {
    Start(4);
    RaceInfo races[2]{};
    races[0].id = 7;
    races[1].id = 3;
    struct Case {
        float word77[4];
        int race[4]; // index into races, -1 none
        uint32_t number[4];
        std::vector<std::string> expected;
    } cases[] = {
        {{1, 5, 3, 2}, {0, 0, 0, 0}, {1, 2, 3, 4}, {"U1", "U2", "U3", "U0"}},
        {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 2, 3, 4}, {"U1", "U3", "U0", "U2"}},
        {{1, 1, 1, 1}, {0, 0, 0, 0}, {40, 30, 10, 20}, {"U2", "U3", "U1", "U0"}},
        // A NaN sorts as the smallest, and the order stays strict.
        {{kNaN, 1, kNaN, 2}, {0, 0, 0, 0}, {4, 3, 2, 1}, {"U3", "U1", "U2", "U0"}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            SetWord(U(i), UNITINFO_CHARGE, 5);
            SetWord(U(i), 77, c.word77[i]);
            U(i)->race = c.race[i] < 0 ? nullptr : &races[c.race[i]];
            U(i)->words[UNITINFO_NUMBER] = c.number[i];
        }
        B()->panel.GetTurnList().Refresh();
        EXPECT_EQ(Names(B()->panel.GetTurnList()), c.expected);
    }
    for (int i = 0; i < 4; ++i)
        U(i)->race = nullptr;
}

TEST_F(TurnListTest, LayoutScalesDownOnLowScreensOnly) {
    struct Case {
        int height;
        float scale;
        int32_t most;
    } cases[] = {{600, 1.0f, 10}, {480, 0.8f, 9}, {1200, 1.0f, 21}, {300, 0.5f, 8}, {60, 0.1f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        PANELLAYOUT layout;
        layout.Compute(1024, c.height);
        EXPECT_FLOAT_EQ(layout.scale, c.scale);
        EXPECT_EQ(layout.maxEntries, c.most);
        EXPECT_FLOAT_EQ(layout.frame.dstWidth, 48 * c.scale);
        EXPECT_FLOAT_EQ(layout.hpGauge.dstX, 49 * c.scale);
        EXPECT_FLOAT_EQ(layout.gaugePanel.dstX, 1024 - 60 * c.scale);
        EXPECT_FLOAT_EQ(layout.gaugePanelPlain.srcLeft, 96);
        EXPECT_FLOAT_EQ(layout.portrait.srcWidth, 56);
    }
}

TEST_F(TurnListTest, EntriesFollowTheLiveUnitsAndTheShownCountTheScreen) {
    ScreenWidth = 800;
    ScreenHeight = 480;
    Start(12);
    TURNLIST list(B());
    list.Refresh();
    ASSERT_EQ(list.GetEntries().size(), 12u);
    EXPECT_EQ(list.GetShownCount(), 9);
    const TURNLISTENTRY& third = list.GetEntries()[2];
    EXPECT_FLOAT_EQ(third.position.x, 800 - 84 * 0.8f);
    EXPECT_FLOAT_EQ(third.position.y, 4 * 0.8f + 52 * 0.8f * 2);
    EXPECT_FLOAT_EQ(third.radius, 24 * 0.8f);
    EXPECT_EQ(list.HitTest(third.circleX + 5, third.circleY - 5), 2);
    EXPECT_EQ(list.HitTest(third.circleX + third.radius, third.circleY), -1) << "the rim is outside";
    // Entry 10 is listed but not shown: it cannot be hit.
    const TURNLISTENTRY& hidden = list.GetEntries()[10];
    EXPECT_EQ(list.HitTest(hidden.circleX, hidden.circleY), -1);
    EXPECT_TRUE(list.IsInside(10, hidden.circleX, hidden.circleY));

    Fixture::FakeUnit* gone = U(4);
    gone->alive = false;
    list.Refresh();
    ASSERT_EQ(list.GetEntries().size(), 11u);
    for (const TURNLISTENTRY& e : list.GetEntries())
        EXPECT_NE(e.unit, gone);
    gone->alive = true;
    const int loads = U(0)->loadUnitInfoCalls;
    list.Refresh();
    EXPECT_EQ(list.GetEntries().size(), 12u);
    EXPECT_EQ(U(0)->loadUnitInfoCalls, loads + 1) << "every refresh reloads the records";
}

// Without its sheet the list draws its portraits alone, and does not look
// for the sheet again at each refresh of the battle.
TEST_F(TurnListTest, AMissingSheetIsLookedForOnce) {
    std::vector<std::string> texts = Harness::Texts();
    texts[7] = "panel";
    WriteTables(texts);
    Start(2);
    TURNLIST list(B());
    list.Refresh();
    EXPECT_EQ(list.GetTexture(), nullptr);
    // A sheet that turns up later is not seen: nothing looked for it.
    PutPng("bmp/panel.png", 256, 256, 0xFFFFFFFF);
    for (int i = 0; i < 3; ++i)
        list.Refresh();
    EXPECT_EQ(list.GetTexture(), nullptr);
    Null()->ClearRecords();
    list.Draw(nullptr);
    EXPECT_TRUE(Null()->Draws().empty());
    EXPECT_EQ(U(0)->portraits.size(), 1u);
}

TEST_F(TurnListTest, TurnFlagsCountOnlyTheLeadingRunOfOneControlMode) {
    Start(4);
    for (int i = 0; i < 4; ++i)
        SetWord(U(i), UNITINFO_CHARGE, static_cast<float>(10 - i));
    U(2)->controlMode = 2;
    TURNLIST& list = B()->panel.GetTurnList();
    std::vector<BTLUNIT*> marks = {U(1)};
    list.SetOrderMarks(&marks);
    list.Refresh();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"U1", "U0", "U2", "U3"}));
    EXPECT_EQ(list.GetTurnFlag(U(1)), 0) << "numbered";
    EXPECT_EQ(list.GetTurnFlag(U(0)), 1);
    EXPECT_EQ(list.GetTurnFlag(U(2)), 0) << "another mode ends the run";
    EXPECT_EQ(list.GetTurnFlag(U(3)), 0);
    EXPECT_EQ(B()->panel.GetTurnFlag(U(0)), 1);
}

TEST(TurnListGauge, DividesByTheWholePartOfTheFullValue) {
    struct Case {
        float value, full, ratio;
    } cases[] = {
        {50, 100, 0.5f}, {50, 100.9f, 0.5f}, {150, 100, 1}, {-5, 100, 0}, {5, 0, 0},
        {5, 0.5f, 0},    {kNaN, 100, 0},     {5, kNaN, 0},  {3, -6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.full);
        EXPECT_FLOAT_EQ(TurnList_GaugeRatio(c.value, c.full), c.ratio);
    }
    EXPECT_EQ(TurnList_FrameColour(1), 0xFF8080FFu);
    EXPECT_EQ(TurnList_HoverColour(6), 0xFFFFFFD0u);
    EXPECT_EQ(TurnList_FrameColour(9), TurnList_FrameColour(0));
}

// The drawing, read back from the recording device.
class TurnListDrawTest : public TurnListTest {
  protected:
    void SetUp() override {
        TurnListTest::SetUp();
        std::vector<std::string> texts = Harness::Texts();
        texts[7] = "panel";
        WriteTables(texts);
        PutPng("bmp/panel.png", 256, 256, 0xFFFFFFFF);
    }
    // The vertices of one draw.
    static std::vector<ScreenVertex> Vertices(const Plat_NullDrawRecord& d) {
        std::vector<ScreenVertex> v(d.vertices.size() / sizeof(ScreenVertex));
        std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(ScreenVertex));
        return v;
    }
    // The quads of a draw of that colour whose top-left lies at (x, y).
    static std::vector<float> WidthsAt(const std::vector<ScreenVertex>& v, D3DCOLOR colour, float y) {
        std::vector<float> out;
        for (size_t i = 0; i + 5 < v.size(); i += 6)
            if (v[i].color == colour && std::fabs(v[i].y + 0.5f - y) < 0.01f)
                out.push_back(v[i + 1].x - v[i].x);
        return out;
    }
};

TEST_F(TurnListDrawTest, ThreePassesGaugesAndPortraits) {
    Start(3);
    SetWord(U(0), UNITINFO_CHARGE, 9);
    SetWord(U(1), UNITINFO_CHARGE, 8);
    SetWord(U(2), UNITINFO_CHARGE, 7);
    // U0: half HP, MP full of nothing (word 70 is 0), charge 9 of 6 + (60 + 30) / 30 = 9.
    SetWord(U(0), UNITINFO_HP, 50);
    SetWord(U(0), UNITINFO_MAX_HP, 100);
    SetWord(U(0), UNITINFO_MP, 30);
    SetWord(U(0), UNITINFO_MAX_MP, 0);
    SetWord(U(0), 35, 60);
    SetWord(U(0), 14, 30);
    // U1: no HP at all (word 69 of 0).
    SetWord(U(1), UNITINFO_HP, 40);
    U(2)->allegiance = 2;
    std::vector<BTLUNIT*> marks = {U(1)};
    TURNLIST& list = B()->panel.GetTurnList();
    list.SetOrderMarks(&marks);
    list.Refresh();
    ASSERT_EQ(Names(list), (std::vector<std::string>{"U1", "U0", "U2"}));
    ASSERT_NE(list.GetTexture(), nullptr);
    B()->cursor.SetCell(GRIDPOINT{0, 0, 0}, false); // U0's cell

    Plat_NullDevice* device = Null();
    device->ClearRecords();
    list.Draw(U(2));
    const std::vector<Plat_NullDrawRecord>& draws = device->Draws();
    ASSERT_EQ(draws.size(), 3u);
    for (const Plat_NullDrawRecord& d : draws) {
        EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(d.fvf, SCREENVERTEX_FVF);
    }
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_ALPHATESTENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCCOLOR));
    EXPECT_EQ(draws[2].state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(draws[2].state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ONE));

    // List 1: three frames, three gauge panels, gauges for U1 and U0 only.
    const std::vector<ScreenVertex> one = Vertices(draws[0]);
    EXPECT_EQ(one.size(), 6u * (3 + 3 + 3 + 3));
    const float y0 = list.GetEntries()[0].position.y, y1 = list.GetEntries()[1].position.y;
    EXPECT_EQ(WidthsAt(one, 0xFF8080FF, y0).size(), 1u) << "frame of kind 1";
    // U1 (entry 0): an empty HP gauge (not low: the unit's own test says
    // so), MP empty and low, charge 8 of 6 full.
    EXPECT_EQ(WidthsAt(one, 0xFFFFFFFF, y0 + 8), (std::vector<float>{0}));
    EXPECT_EQ(WidthsAt(one, 0xFFFF8050, y0 + 20), (std::vector<float>{0}));
    EXPECT_EQ(WidthsAt(one, 0xFF80FF80, y0 + 32), (std::vector<float>{24}));
    // U0 (entry 1): HP half of 24, MP empty and low, charge full.
    EXPECT_EQ(WidthsAt(one, 0xFFFFFFFF, y1 + 8), (std::vector<float>{12}));
    EXPECT_EQ(WidthsAt(one, 0xFFFF8050, y1 + 20), (std::vector<float>{0}));
    EXPECT_EQ(WidthsAt(one, 0xFF80FF80, y1 + 32), (std::vector<float>{24}));
    // The unit's low-health test colours its HP gauge.
    U(0)->lowHealth = true;
    device->ClearRecords();
    list.Draw(U(2));
    EXPECT_EQ(WidthsAt(Vertices(device->Draws()[0]), 0xFFFF8050, y1 + 8), (std::vector<float>{12}));
    U(0)->lowHealth = false;
    // List 2: the order mark of U1 only. List 3: U2 selected, U0 under the cursor.
    EXPECT_EQ(Vertices(draws[1]).size(), 6u);
    const std::vector<ScreenVertex> three = Vertices(draws[2]);
    EXPECT_EQ(three.size(), 12u);
    EXPECT_EQ(WidthsAt(three, 0xFFC0C0C0, list.GetEntries()[2].position.y).size(), 1u);
    EXPECT_EQ(WidthsAt(three, TurnList_HoverColour(1), y1).size(), 1u);

    // The portraits last, at the entries, 56 x 56 from (8, 8)-(64, 64); one
    // per drawing.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(U(i)->portraits.size(), 2u);
        EXPECT_EQ(U(i)->portraits[0].source.right, 64);
        EXPECT_FLOAT_EQ(U(i)->portraits[0].size.x, 56);
    }
    EXPECT_FLOAT_EQ(U(1)->portraits[0].at.x, list.GetEntries()[0].position.x);
    EXPECT_FLOAT_EQ(U(1)->portraits[0].at.y, list.GetEntries()[0].position.y);

    // A hovered entry with the mouse inside lights up; the cursor's unit then
    // only while the mouse is not over a portrait.
    list.hovered = 2;
    list.inside = true;
    list.overPortrait = true;
    device->ClearRecords();
    list.Draw(nullptr);
    ASSERT_EQ(device->Draws().size(), 3u);
    EXPECT_EQ(Vertices(device->Draws()[2]).size(), 6u);
    EXPECT_EQ(Vertices(device->Draws()[2])[0].color, TurnList_HoverColour(2));
}

} // namespace
