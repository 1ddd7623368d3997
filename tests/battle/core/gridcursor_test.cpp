// The grid cursor on the 10 x 8 fixture board: cell indices and the last
// unit, its reports to the rules layer while shown, hidden and outside the
// input control, range panels, the look-at, and what it draws.
#include "tests/battle/core/BattleHarness.h"

#include <cmath>

#include "battle/core/GridCursor.h"
#include "field/BoardMesh.h"

namespace {

using Harness::Unit;

// One call to the rules layer's cursor hook, with its arguments in the order they arrive.
struct Report {
    int32_t x, z;
    float height;
};
// Kept at namespace scope because the hook installed in SetUp captures nothing and can only reach
// globals. It outlives each test, so SetUp empties it.
std::vector<Report> reports;

// A control of a given kind that does nothing.
class KindControl : public CONTROLSYSTEM {
  public:
    KindControl(BATTLESYSTEM* battle, int32_t kind) : CONTROLSYSTEM(battle), kind(kind) {}
    int32_t GetKind() const override { return kind; }
    const char* GetName() const override { return "KIND"; }
    bool OnChannel1(const FRAMEMESSAGE*) override { return true; }
    int32_t kind;
};

class GridCursorTest : public BattleHarness {
  protected:
    // The base fixture is set up first, then the hook is replaced, so reports sent while a battle
    // starts are recorded too.
    void SetUp() override {
        BattleHarness::SetUp();
        reports.clear();
        BattleSeam.BtlThinkSetCursorCell = [](int32_t x, int32_t z, float h) {
            reports.push_back({x, z, h});
        };
    }

    // A battle with units "A" at (2, 3) and "B" at (6, 5), held in a control
    // of the kind given.
    BTLCURSOR& Start(int32_t kind = CONTROLKIND_INPUT, uint32_t mapFlags = 0) {
        // The map record has to be on disk and the tables reloaded before the battle starts below.
        // With flags of 0 the fixture's own tables stay in use.
        if (mapFlags) {
            EXPECT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtMap.dat",
                                               Fixture::KdbImage(std::vector<Battle::BTMAP_RECORD>{
                                                   Fixture::MapRecord("board01", mapFlags)})));
            Fixture::ReloadBattleTables();
        }
        WriteUnits({Unit(10, "A", 2, 3), Unit(11, "B", 6, 5)});
        EXPECT_TRUE(StartFromScript());
        // The control is swapped only after the start, because the kind of the current control
        // decides whether the cursor's real cell is reported.
        B()->SetControl(new KindControl(B(), kind), false);
        // Starting a battle already sends one report. Dropping it here lets the tests count from
        // their own first call.
        reports.clear();
        return B()->cursor;
    }
    static GRIDPOINT Cell(int32_t x, int32_t z) { return GRIDPOINT{x, z, 0}; }
};

TEST_F(GridCursorTest, CellsOffTheBoardGiveNoIndexAndKeepTheLastValidCell) {
    BTLCURSOR& cursor = Start();
    ASSERT_TRUE(cursor.SetCell(Cell(4, 2), false));
    // Indices run along x first: z * 10 + x, so (4, 2) gives 2 * 10 + 4 = 24.
    EXPECT_EQ(cursor.GetCellIndex(), 24);
    // SetCell returns whether it acted: false for the cell it already holds, unless the second
    // argument forces it.
    EXPECT_FALSE(cursor.SetCell(Cell(4, 2), false)) << "unchanged";
    EXPECT_TRUE(cursor.SetCell(Cell(4, 2), true)) << "forced";

    // The cells break the bounds on either side, alone and together. (10, 0) matters most: by
    // plain arithmetic it would give index 10, which is the valid cell (0, 1), so x and z must
    // each be checked.
    const GRIDPOINT outside[] = {{-1, 0, 0}, {0, -1, 0}, {10, 0, 0}, {0, 8, 0}, {-5, -5, 0}, {3, 8, 0}};
    for (const GRIDPOINT& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.z);
        // Back onto the board before each case. Otherwise the second outside cell would count as
        // unchanged and SetCell would return false. The result is not checked, since in the first
        // pass the cursor is already here.
        cursor.SetCell(Cell(4, 2), false);
        EXPECT_TRUE(cursor.SetCell(p, false));
        EXPECT_EQ(cursor.GetCellIndex(), -1);
        EXPECT_EQ(cursor.GetCell().x, -1);
        EXPECT_EQ(cursor.GetCell().z, -1);
        EXPECT_EQ(cursor.GetCell().level, 0);
        EXPECT_EQ(cursor.GetLastValidCell().x, 4);
        EXPECT_EQ(cursor.GetLastValidCell().z, 2);
    }
    // 79 is the last cell, 7 * 10 + 9, and 80 is the first index past it.
    EXPECT_TRUE(cursor.SetCellIndex(79, false));
    EXPECT_EQ(cursor.GetCell().x, 9);
    EXPECT_EQ(cursor.GetCell().z, 7);
    EXPECT_TRUE(cursor.SetCellIndex(80, false));
    EXPECT_EQ(cursor.GetCellIndex(), -1);
    // Every outside position is stored as the same (-1, -1), so going from 80 to -7 is no change.
    EXPECT_FALSE(cursor.SetCellIndex(-7, false)) << "still off the board";
}

TEST_F(GridCursorTest, TheLastLiveUnitStaysWhileTheCursorCrossesEmptyCells) {
    BTLCURSOR& cursor = Start();
    // 0 stands for no unit met so far.
    EXPECT_EQ(cursor.GetUnitNumber(), 0);
    const int32_t a = UnitNamed("A")->GetUnitNumber();
    const int32_t b = UnitNamed("B")->GetUnitNumber();
    cursor.SetCell(Cell(2, 3), false);
    EXPECT_EQ(cursor.GetUnitNumber(), a);
    cursor.SetCell(Cell(3, 3), false);
    cursor.SetCell(Cell(-1, -1), false);
    EXPECT_EQ(cursor.GetUnitNumber(), a);
    UnitNamed("B")->alive = false;
    cursor.SetCell(Cell(6, 5), false);
    EXPECT_EQ(cursor.GetUnitNumber(), a) << "a unit that is down does not count";
    UnitNamed("B")->alive = true;
    // The cursor already stands on (6, 5), and an unforced SetCell to the same cell changes
    // nothing. It has to step away and return for the revived unit to be picked up.
    cursor.SetCell(Cell(6, 4), false);
    cursor.SetCell(Cell(6, 5), false);
    EXPECT_EQ(cursor.GetUnitNumber(), b);
}

TEST_F(GridCursorTest, ReportsFollowTheCursorCellAndHideAsNowhere) {
    BTLCURSOR& cursor = Start();
    cursor.SetCell(Cell(2, 3), false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].x, 2);
    EXPECT_EQ(reports[0].z, 3);
    EXPECT_EQ(reports[0].height, B()->grid.CellHeight(Cell(2, 3), true));

    cursor.SetVisible(false);
    EXPECT_FALSE(cursor.IsVisible());
    EXPECT_EQ(reports.size(), 1u) << "hiding on the reported cell reports nothing";
    // Both moves are reported although the two reports are identical: while hidden, a change of
    // cell still notifies, but with (-1, -1) in place of the cell.
    cursor.SetCell(Cell(4, 3), false);
    cursor.SetCell(Cell(5, 3), false);
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(reports[i].x, -1);
        EXPECT_EQ(reports[i].z, -1);
        // NaN compares unequal even to itself, so EXPECT_EQ could not check this height.
        EXPECT_TRUE(std::isnan(reports[i].height));
    }
    // Counted: two hides need two shows.
    cursor.EnableGroupB(false);
    // The count goes 1, 0, -1 over the two hides, then 0 and 1 over the two shows. At 0 the cursor
    // is still hidden.
    cursor.SetVisible(true);
    EXPECT_EQ(cursor.GetVisibleCount(), 0);
    cursor.SetVisible(true);
    EXPECT_TRUE(cursor.IsVisible());
    // The second hide and the two shows add three reports to the earlier three, and only the last
    // has to carry the real cell.
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports.back().x, 5);
    EXPECT_EQ(reports.back().z, 3);
    // The group switch itself stays on: the cursor keeps drawing.
    EXPECT_TRUE(cursor.IsGroupBOn());

    cursor.NotifyRules(false);
    EXPECT_EQ(reports.size(), 6u);
    cursor.NotifyRules(true);
    EXPECT_EQ(reports.size(), 7u) << "forced";
}

TEST_F(GridCursorTest, OutsideTheInputControlOrBeforeTheRulesLayerItReportsNowhereOrNothing) {
    BTLCURSOR& cursor = Start(CONTROLKIND_MAIN);
    cursor.SetCell(Cell(1, 1), false);
    ASSERT_EQ(reports.size(), 1u);
    // The cursor is visible and on the board at (1, 1). The control's kind alone turns the report
    // into nowhere.
    EXPECT_EQ(reports[0].x, -1);
    // Without a ready rules layer even forced calls send nothing.
    B()->thinkReady = false;
    cursor.SetCell(Cell(2, 1), true);
    cursor.NotifyRules(true);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GridCursorTest, LoadingReportsTheCursorOnceForced) {
    // Start is not used here because it would clear the very report this test looks for.
    WriteUnits({Unit(10, "A", 2, 3)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].x, -1);
}

TEST_F(GridCursorTest, RangePanelsKeepTheCellsOnTheBoard) {
    BTLCURSOR& cursor = Start(CONTROLKIND_INPUT, Battle::BTMAP_FLAG_CURSOR | Battle::BTMAP_FLAG_RANGE);
    // Only (0, 0) and (9, 7) lie on the board, so the panel keeps indices 0 and 79, in the order
    // given.
    const std::vector<GRIDPOINT> range = {{0, 0, 0},  {-1, 2, 0}, {3, -1, 0},
                                          {10, 1, 0}, {9, 7, 0},  {2, 8, 0}};
    EXPECT_FALSE(cursor.GetRangeBlending());
    cursor.SetPanelCells(&range, 2);
    EXPECT_TRUE(cursor.GetRangeBlending());
    const CBoardPanel* panel = cursor.GetPanel(2, true);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->Cells.Count, 2u);
    EXPECT_EQ(panel->Cells.Data[0], 0);
    EXPECT_EQ(panel->Cells.Data[1], 79);
    EXPECT_EQ(panel->Color, 0xFFFFFFFFu);
    EXPECT_EQ(panel->Rotate, 1);

    cursor.SetPanelColour(0x80FF0000, 2);
    cursor.SetPanelCentre(Cell(3, 1), 2);
    EXPECT_EQ(panel->Color, 0x80FF0000u);
    // 1 * 10 + 3 = 13.
    EXPECT_EQ(panel->CenterCell, 13);

    // A null range counts as empty. The panel is deleted, so the pointer taken above must not be
    // used after this call.
    cursor.SetPanelCells(nullptr, 2);
    EXPECT_EQ(cursor.PanelCount(), 0u) << "an empty range deletes the panel";
    // Setting a colour creates the panel if it does not exist yet, even without cells.
    cursor.SetPanelColour(0, 0);
    cursor.SetPanelColour(0, 1);
    EXPECT_EQ(cursor.PanelCount(), 2u);
    // Passing false deletes the panel and returns null, hence the count falls from 2 to 1.
    EXPECT_EQ(cursor.GetPanel(1, false), nullptr);
    EXPECT_EQ(cursor.PanelCount(), 1u);
    cursor.ClearPanels();
    EXPECT_EQ(cursor.PanelCount(), 0u);

    // Bit 0 of the map flags turns tile blending off.
    cursor.SetCell(Cell(1, 1), false);
    EXPECT_FALSE(cursor.GetTileBlending());
}

TEST_F(GridCursorTest, LookAtJumpsOrMovesOverTheFourthRootOfTheDistance) {
    BTLCURSOR& cursor = Start();
    BTLCAMERA::LOOKAT& lookAt = B()->camera.lookAt;
    const D3DXVECTOR3 first = B()->grid.CellToWorld(Cell(1, 1), 1);
    cursor.LookAt(Cell(1, 1), false, false);
    EXPECT_EQ(lookAt.GetCurrent(), first);
    EXPECT_FALSE(lookAt.IsMoving());

    const D3DXVECTOR3 second = B()->grid.CellToWorld(Cell(7, 1), 1);
    const D3DXVECTOR3 d = second - first;
    const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    cursor.LookAt(Cell(7, 1), true, true);
    EXPECT_EQ(lookAt.GetTarget(), second);
    // A distance of 16 would take 0.125 * 2 = 0.25, so far jumps take only a little longer than
    // near ones.
    EXPECT_NEAR(lookAt.duration, 0.125 * std::pow(distance, 0.25), 1e-9);

    // Jump back first, so that the second move covers the same distance. With the last argument
    // false, the look-at's own AutoDuration sets the time.
    cursor.LookAt(Cell(1, 1), false, false);
    cursor.LookAt(Cell(7, 1), true, false);
    EXPECT_EQ(lookAt.GetTarget(), second);
    EXPECT_NEAR(lookAt.duration, lookAt.AutoDuration(second), 1e-9);
}

TEST_F(GridCursorTest, StepsAdvanceEveryPanelUnlessNoTimePasses) {
    BTLCURSOR& cursor = Start();
    cursor.SetPanelColour(0xFF00FF00, 0);
    FRAMEMESSAGE step;
    step.stepLength = 0.25;
    cursor.OnChannel1(&step);
    // A zero step must leave the panel's time at the 0.25 reached before.
    step.stepLength = 0;
    cursor.OnChannel1(&step);
    EXPECT_DOUBLE_EQ(cursor.GetPanel(0, true)->Time, 0.25);
}

TEST_F(GridCursorTest, DrawsRangePanelsAndTheTileOfItsKind) {
    std::vector<std::string> texts = Harness::Texts();
    // Entries 10 and 11 name the tile textures of kinds 1 and 2. Only the first gets an image, so
    // kind 2 exercises the failed load.
    texts[10] = "cursor1";
    texts[11] = "missing";
    WriteTables(texts);
    PutPng("bmp/cursor1.png", 4, 4, 0xFFFFFFFF);
    BTLCURSOR& cursor = Start();
    cursor.SetCell(Cell(3, 2), false);
    Plat_NullDevice* device = Null();

    device->ClearRecords();
    cursor.OnChannel5(false);
    EXPECT_TRUE(device->Draws().empty()) << "no range panel";
    const std::vector<GRIDPOINT> cells = {{1, 1, 0}, {2, 1, 0}};
    cursor.SetPanelCells(&cells, 0);
    cursor.SetPanelColour(0x80FF0000, 0);
    cursor.OnChannel5(true);
    EXPECT_TRUE(device->Draws().empty()) << "skipped in the sub-pass";
    cursor.OnChannel5(false);
    ASSERT_FALSE(device->Draws().empty());
    const Plat_D3DState& state = device->Draws().back().state;
    EXPECT_EQ(state.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ONE)) << "additive by default";
    EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], static_cast<DWORD>(FALSE));

    // Only kind 1 while visible draws. Kind 2 has no texture, and kinds 0 and 3 draw no tile.
    struct Case {
        int32_t kind;
        bool visible;
        bool drawn;
    } cases[] = {{0, true, false}, {1, false, false}, {1, true, true}, {2, true, false}, {3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        cursor.SetKind(c.kind);
        if (!c.visible) cursor.SetVisible(false);
        device->ClearRecords();
        cursor.OnChannel9();
        EXPECT_EQ(!device->Draws().empty(), c.drawn);
        // Visibility is counted, so a show is made only where a hide was. An extra one would leave
        // the count too high for later hides.
        if (!c.visible) cursor.SetVisible(true);
    }
    ASSERT_NE(cursor.GetTilePanel(1), nullptr);
    ASSERT_EQ(cursor.GetTilePanel(1)->Cells.Count, 1u);
    // 2 * 10 + 3 = 23, the cell set at the start of the test.
    EXPECT_EQ(cursor.GetTilePanel(1)->Cells.Data[0], 23);
    EXPECT_EQ(cursor.GetTilePanel(2), nullptr) << "a texture that fails to load deletes its tile";
    // ... logs once, and is not asked for again at every frame.
    const size_t lines = folders->Lines().size();
    EXPECT_EQ(LogLines("D3DTexture::Create(file)").size(), 1u);
    cursor.SetKind(2);
    cursor.OnChannel9();
    EXPECT_EQ(folders->Lines().size(), lines);
    // The tile follows the cursor.
    cursor.SetCell(Cell(4, 2), false);
    EXPECT_EQ(cursor.GetTilePanel(1)->Cells.Data[0], 24);
    cursor.SetCell(Cell(-1, -1), false);
    device->ClearRecords();
    // Kind 2 was set last and draws nothing anyway. Going back to kind 1 makes the position the
    // only reason for the empty list.
    cursor.SetKind(1);
    cursor.OnChannel9();
    EXPECT_TRUE(device->Draws().empty()) << "off the board";
}

} // namespace
