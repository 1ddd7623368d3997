// The player's orders: the input control driven by panel command events and
// by the rules layer's menu entries, over a harness battle with fake rules.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "battle/core/BattleInput.h"
#include "battle/core/InputControl.h"
#include "field/BoardMesh.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

using Harness::Unit;

const ActionInfo* AnAction() {
    static const int32_t record = 0;
    return reinterpret_cast<const ActionInfo*>(&record);
}

int Distance(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    return std::abs(x1 - x2) + std::abs(z1 - z2);
}

// What the fake rules layer answers and what it was asked.
struct Rules {
    bool menuOpens = true;
    std::vector<int32_t> menus;                      // unit numbers of opened menus
    std::vector<int32_t> releases;                   // of released menus
    std::set<std::pair<int32_t, int32_t>> ownColour; // cells that answer their own colour
    std::vector<std::string> sounds;
    std::vector<GRIDPOINT> planCells[3];
    bool singleCell = false;
    int markerRefreshes = 0;
};
Rules* rules = nullptr;

class CommandInputTest : public ActionFixture {
  protected:
    void SetUp() override {
        ActionFixture::SetUp();
        rules = &fake;
    }
    void TearDown() override {
        Battle_InterfaceSoundWatch = nullptr;
        ActionFixture::TearDown();
        rules = nullptr;
    }

    // Ann and Bob of the party and an Orc on the open row 4; the round runs
    // to the player's input.
    void Start() {
        Begin({Unit(3, "Ann", 1, 4), Unit(3, "Bob", 3, 4), Unit(4, "Orc", 6, 4, UNITFLAG_ENEMY)});
        if (HasFatalFailure()) return;
        Battle_InterfaceSoundWatch = [](const char* name) { rules->sounds.push_back(name); };
        BattleSeam.FindUnitAction = [](int32_t, int32_t command, int32_t) {
            return command == 7 ? AnAction() : nullptr;
        };
        BattleSeam.BtlThinkCanTarget = [](int, int32_t, int32_t) { return true; };
        BattleSeam.BtlThinkOpenCommandMenu = [](int32_t unit, int, int) {
            rules->menus.push_back(unit);
            return rules->menuOpens ? 1 : 0;
        };
        BattleSeam.BtlThinkReleaseCommand = [](int32_t unit) {
            rules->releases.push_back(unit);
            return 1;
        };
        // Moves of up to two cells; the route ends on the destination.
        BattleSeam.BtlThinkCheckMove = [](int32_t fx, int32_t fz, int32_t tx, int32_t tz, int32_t,
                                          std::vector<GRIDPOINT>* route, float* cost) {
            if (Distance(fx, fz, tx, tz) > 2) return 0;
            if (fx != tx || fz != tz) route->push_back({tx, tz, 0});
            *cost = static_cast<float>(Distance(fx, fz, tx, tz));
            return 1;
        };
        BattleSeam.BtlThinkGetMarkerColor = [](int type, int) {
            return 0xFF000000u | static_cast<DWORD>(type);
        };
        BattleSeam.BtlThinkGetCellInfo = [](int, int32_t x, int32_t z, int32_t number, const UNITCTRL*, int,
                                            DWORD* colour) {
            BTLUNIT* unit = Battle_Get()->FindUnit(number);
            if (!unit) return 0;
            if (colour && rules->ownColour.count({x, z})) *colour = x == 0 ? 0x00FF0000 : 0x80FF0000;
            return Distance(unit->GetCell().x, unit->GetCell().z, x, z) <= 2 ? 1 : 0;
        };
        BattleSeam.BtlThinkIsCellFlagged = [](int, int32_t, int32_t, int32_t, int32_t other) {
            return other != 0;
        };
        BattleSeam.BtlThinkRefreshRangeMarkers = [] { ++rules->markerRefreshes; };
        BattleSeam.PlannedAction_GetCells = [](const PLANNEDACTION*, int32_t list,
                                               std::vector<GRIDPOINT>* out) {
            out->insert(out->end(), rules->planCells[list].begin(), rules->planCells[list].end());
        };
        BattleSeam.PlannedAction_IsSingleCell = [](const PLANNEDACTION*) { return rules->singleCell; };
        ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }));
        ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
    }

    static INPUTCONTROL* Input() {
        return Kind() == CONTROLKIND_INPUT ? static_cast<INPUTCONTROL*>(B()->GetControl()) : nullptr;
    }
    void Send(const BTLCOMMAND& command) {
        B()->panel.PushCommand(command);
        Frame();
    }
    static BTLCOMMAND Cell(int32_t x, int32_t z) {
        BTLCOMMAND c;
        c.kind = BTLCOMMAND_CELL;
        c.cell = {x, z, 0};
        return c;
    }
    static BTLCOMMAND Cancel() {
        BTLCOMMAND c;
        c.kind = BTLCOMMAND_CANCEL;
        return c;
    }
    static BTLCOMMAND Direction(int32_t d) {
        BTLCOMMAND c;
        c.kind = BTLCOMMAND_DIRECTION;
        c.direction = d;
        return c;
    }
    GRIDPOINT CellOf(const char* name) { return Named(name)->GetCell(); }
    // The unit's menu opens from a click on it.
    void OpenMenu(const char* name) {
        const GRIDPOINT at = CellOf(name);
        Send(Cell(at.x, at.z));
        ASSERT_EQ(Input()->inputState, INPUT_MENU);
    }
    // Moves the current unit to the cell and turns it to facing 1.
    void MoveTo(int32_t x, int32_t z) {
        ASSERT_TRUE(Battle_InputBack());
        Send(Cell(x, z));
        ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_FACING);
        Send(Direction(1));
        ASSERT_EQ(Input()->inputState, INPUT_MENU);
    }
    // Plans the action on the Orc.
    void Attack() {
        ASSERT_TRUE(Battle_InputSelect(7, skill.Get()));
        ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_TARGET);
        Send(Cell(6, 4));
        ASSERT_EQ(Input()->inputState, INPUT_MENU);
    }

    Rules fake;
    FakeSkill skill;
};

TEST_F(CommandInputTest, ADestinationIsTakenOnlyWhenFreeAndInTheRulesRange) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        GRIDPOINT cell;
        bool taken;
        int32_t routeCells;
    };
    const Case cases[] = {
        {{1, 4, 0}, true, 0},  // the own cell: a move of length zero
        {{2, 4, 0}, true, 1},  // free, within two cells
        {{3, 4, 0}, false, 0}, // Bob stands there
        {{1, 7, 0}, false, 0}, // out of the move range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.z);
        OpenMenu("Ann");
        ASSERT_FALSE(HasFatalFailure());
        fake.sounds.clear();
        ASSERT_TRUE(Battle_InputBack());
        ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_DESTINATION);
        Send(Cell(c.cell.x, c.cell.z));
        EXPECT_EQ(fake.sounds, std::vector<std::string>{"se001"});
        ASSERT_NE(Input()->current, nullptr);
        EXPECT_EQ(static_cast<int32_t>(Input()->current->route.cells.size()), c.routeCells);
        if (c.taken) {
            EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_FACING);
            EXPECT_EQ(CellOf("Ann").x, c.cell.x) << "the unit stands on the destination as a preview";
            EXPECT_TRUE(B()->panel.IsDirectionChoiceOn());
            // Cancel: back to the destination choice, the unit where it began.
            Send(Cancel());
            EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_DESTINATION);
            EXPECT_EQ(CellOf("Ann").x, 1);
        } else {
            EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_DESTINATION);
            // The camera only turns to the cell.
            const D3DXVECTOR3 at = B()->grid.CellToWorld(c.cell, 1);
            EXPECT_NEAR(B()->camera.GetTargetCamera().LookAt.x, at.x, 1e-3f);
            EXPECT_NEAR(B()->camera.GetTargetCamera().LookAt.z, at.z, 1e-3f);
        }
        Send(Cancel());
        EXPECT_EQ(Input()->inputState, INPUT_MENU);
        // Nothing to undo: the record goes and the unit choice follows.
        ASSERT_TRUE(Battle_InputRefresh());
        EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
        EXPECT_EQ(Input()->current, nullptr);
        EXPECT_EQ(CellOf("Ann").x, 1);
    }
}

TEST_F(CommandInputTest, AFacingIsChosenAndPreviewedWhileTheArrowsShow) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    OpenMenu("Ann");
    ASSERT_TRUE(Battle_InputBack());
    Send(Cell(2, 4));
    ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_FACING);
    Send(Direction(2));
    EXPECT_EQ(Input()->inputState, INPUT_MENU);
    UNITACTIONCTRL* record = Input()->current;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->route.facing, 3); // script numbering
    EXPECT_TRUE(record->moved);
    EXPECT_TRUE(record->MoveFirst());
    EXPECT_EQ(Named("Ann")->GetDirection(), 2);
    EXPECT_EQ(fake.menus.back(), Named("Ann")->GetUnitNumber());
}

TEST_F(CommandInputTest, UndoTakesBackTheLastStepInTheOrderGiven) {
    struct Case {
        bool moveFirst;
        size_t actionsLeft;
        int32_t annX; // after the undo
    };
    for (const Case& c : {Case{true, 0, 2}, Case{false, 1, 1}}) {
        SCOPED_TRACE(c.moveFirst ? "move, then action" : "action, then move");
        Start();
        ASSERT_FALSE(HasFatalFailure());
        OpenMenu("Ann");
        if (c.moveFirst) {
            MoveTo(2, 4);
            Attack();
        } else {
            Attack();
            MoveTo(2, 4);
        }
        ASSERT_FALSE(HasFatalFailure());
        UNITACTIONCTRL* record = Input()->current;
        ASSERT_EQ(record->action.actions.size(), 1u);
        EXPECT_EQ(record->MoveFirst(), c.moveFirst);
        // The sequencer plays the move before the actions by this word.
        EXPECT_EQ(record->moveWanted != 0, c.moveFirst);
        ASSERT_TRUE(Battle_InputRefresh());
        EXPECT_EQ(Input()->inputState, INPUT_MENU);
        EXPECT_EQ(record->action.actions.size(), c.actionsLeft);
        EXPECT_EQ(CellOf("Ann").x, c.annX);
        EXPECT_EQ(record->moved, c.moveFirst);
        Battle_Instance(BATTLE_INSTANCE_DELETE);
    }
}

TEST_F(CommandInputTest, ASecondSelectResetsTheActionBeingChosen) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    OpenMenu("Ann");
    ASSERT_TRUE(Battle_InputSelect(7, skill.Get()));
    UNITACTIONCTRL* record = Input()->current;
    EXPECT_EQ(record->choosingParameter, skill.Get());
    EXPECT_EQ(record->choosingAction, AnAction());
    // An unknown command fails and leaves nothing being chosen.
    FakeSkill other;
    other.command = 8;
    EXPECT_FALSE(Battle_InputSelect(8, other.Get()));
    EXPECT_EQ(record->choosingParameter, nullptr);
    EXPECT_EQ(record->choosingAction, nullptr);
    // A target click without an action being chosen only turns the camera.
    fake.sounds.clear();
    Send(Cell(6, 4));
    EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_TARGET);
    EXPECT_TRUE(record->action.actions.empty());
    EXPECT_EQ(fake.sounds, std::vector<std::string>{"se001"});
    // Null arguments are refused before anything changes.
    EXPECT_FALSE(Battle_InputSelect(0, skill.Get()));
    EXPECT_FALSE(Battle_InputSelect(7, nullptr));
}

TEST_F(CommandInputTest, CancelInTheUnitChoiceTakesBackTheLastListedUnitOnly) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Nothing listed: the cancel passes and the next queued event runs in the same step.
    B()->panel.PushCommand(Cancel());
    Send(Cell(1, 4));
    EXPECT_EQ(Input()->inputState, INPUT_MENU);
    EXPECT_EQ(fake.sounds, std::vector<std::string>{"se001"}) << "no back sound";

    MoveTo(2, 4);
    ASSERT_TRUE(Battle_InputCancel()); // Ann is listed
    OpenMenu("Bob");
    MoveTo(4, 4);
    ASSERT_TRUE(Battle_InputCancel());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Input()->listed.size(), 2u);
    EXPECT_EQ(CellOf("Bob").x, 4);
    std::vector<UNITCTRL*> records;
    EXPECT_EQ(Battle_InputSetTarget(&records), nullptr);
    EXPECT_EQ(records.size(), 2u);

    // With units listed the cancel takes Bob back and stops the queue.
    fake.sounds.clear();
    B()->panel.PushCommand(Cancel());
    Send(Cell(1, 4));
    EXPECT_EQ(fake.sounds, std::vector<std::string>{"se002"});
    EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
    ASSERT_EQ(Input()->listed.size(), 1u);
    EXPECT_EQ(Input()->listed[0]->unit, Named("Ann"));
    EXPECT_EQ(CellOf("Bob").x, 3);
    EXPECT_EQ(CellOf("Ann").x, 2) << "Ann's listed move stays";
    EXPECT_EQ(fake.markerRefreshes, 1);
}

TEST_F(CommandInputTest, CommitWithNothingListedReturnsToTheRound) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    OpenMenu("Ann");
    MoveTo(2, 4);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Battle_InputCommit(3));
    // The unlisted preview is undone; nothing plays, so a new round begins
    // with the count for the turn step.
    EXPECT_EQ(Kind(), CONTROLKIND_MAIN);
    EXPECT_EQ(B()->turnAdvanceCount, 3);
    EXPECT_EQ(CellOf("Ann").x, 1);
    EXPECT_EQ(fake.releases.back(), Named("Ann")->GetUnitNumber()) << "the open menu is released";

    // The entries do nothing without an input control.
    EXPECT_FALSE(Battle_InputBack());
    EXPECT_FALSE(Battle_InputSelect(7, skill.Get()));
    EXPECT_FALSE(Battle_InputConfirm());
    EXPECT_FALSE(Battle_InputRefresh());
    EXPECT_FALSE(Battle_InputCancel());
    EXPECT_FALSE(Battle_InputCommit(1));
    std::vector<UNITCTRL*> records(5, nullptr);
    EXPECT_EQ(Battle_InputSetTarget(&records), nullptr);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records.capacity(), 0u);
}

TEST_F(CommandInputTest, RangePanelsGoFromTheHighestColourDownAndUnusedOnesAreCleared) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    fake.ownColour = {{2, 4}, {0, 4}}; // (0, 4) answers a colour without alpha: left out
    OpenMenu("Ann");
    ASSERT_TRUE(Battle_InputBack());
    auto panel = [](int32_t index) { return B()->cursor.GetPanel(index, true); };
    // No preview cells; the range: (2, 4) in its own colour, then the default.
    ASSERT_EQ(Input()->panelCount, 3);
    ASSERT_NE(panel(1), nullptr);
    ASSERT_NE(panel(2), nullptr);
    EXPECT_EQ(panel(1)->Color, 0xFF000002u);
    EXPECT_EQ(panel(2)->Color, 0x80FF0000u);
    EXPECT_EQ(panel(2)->Cells.Count, 1u);
    // Two cells away from (1, 4) on the board, less (2, 4) and (0, 4).
    EXPECT_EQ(panel(1)->Cells.Count, 10u);
    // The query answers for the panel.
    EXPECT_TRUE(Input()->rangeQuery.IsInRange({1, 5, 0}));
    EXPECT_FALSE(Input()->rangeQuery.IsInRange({5, 5, 0}));
    std::vector<GRIDPOINT> affected;
    EXPECT_EQ(Input()->rangeQuery.GetAffectedCells({2, 4, 0}, &affected), 0u);

    // One colour less: the second panel is emptied.
    fake.ownColour.clear();
    Send(Cancel());
    ASSERT_TRUE(Battle_InputConfirm());
    EXPECT_EQ(Input()->inputState, INPUT_RANGE_VIEW);
    EXPECT_EQ(Input()->panelCount, 2);
    ASSERT_NE(panel(1), nullptr);
    EXPECT_EQ(panel(1)->Color, 0xFF000004u);
    const CBoardPanel* unused = panel(2);
    EXPECT_EQ(unused->Cells.Count, 0u) << "the unused panel is cleared";
    // In the range view any event goes back to the menu.
    fake.sounds.clear();
    Send(Cell(9, 9));
    EXPECT_EQ(Input()->inputState, INPUT_MENU);
    EXPECT_EQ(fake.sounds, std::vector<std::string>{"se001"});

    Battle_InputSelect(7, skill.Get());
    EXPECT_EQ(Input()->rangeQuery.mode, 3);
    EXPECT_EQ(Input()->rangeQuery.GetAffectedCells({2, 4, 0}, &affected), 0xC0FFFF00u);
}

TEST_F(CommandInputTest, TheRulesMenusShowAndHideTheRangeOfAUnitNotUnderControl) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    auto panel = [](int32_t index) { return B()->cursor.GetPanel(index, true); };
    Battle_ShowUnitRange(Named("Orc")->GetUnitNumber());
    // The move destinations two cells around (6, 4), in the move colour; the
    // unit choice goes on.
    EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
    ASSERT_EQ(Input()->panelCount, 2);
    ASSERT_NE(panel(1), nullptr);
    EXPECT_EQ(panel(1)->Color, 0xFF000002u);
    EXPECT_EQ(panel(1)->Cells.Count, 13u);

    Battle_ShowUnitRange(0);
    EXPECT_EQ(Input()->panelCount, 1);
    EXPECT_EQ(panel(1)->Cells.Count, 0u) << "the range is hidden";
}

TEST_F(CommandInputTest, RefusalsSoundAndKeepTheUnitChoice) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* what;
        BTLCOMMAND command;
        bool menuOpens;
        const char* sound;
    };
    BTLCOMMAND noObject;
    noObject.kind = BTLCOMMAND_OBJECT;
    const Case cases[] = {
        {"no object", noObject, true, "se003"},
        {"the menu does not open", Cell(1, 4), false, "se003"},
        {"an empty cell: the camera goes to the turn list's first unit", Cell(8, 1), true, "se001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.menuOpens = c.menuOpens;
        fake.sounds.clear();
        Send(c.command);
        EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
        EXPECT_EQ(Input()->current, nullptr);
        EXPECT_EQ(fake.sounds, c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
    }
}

TEST_F(CommandInputTest, PlanCellsFollowTheNewestAreaOrLineAction) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    BTLUNIT* ann = Named("Ann"); // at (1, 4) of a 10 x 8 board
    struct Case {
        const char* what;
        int32_t kind;
        float reach;
        bool single;
        std::vector<GRIDPOINT> lists[3];
        std::vector<std::pair<int32_t, int32_t>> cells;
    };
    const Case cases[] = {
        {"an area's two lists, nearest first, once each",
         2,
         0,
         false,
         {{{3, 4, 0}, {2, 4, 0}}, {{2, 4, 0}}, {{9, 9, 0}}},
         {{2, 4}, {3, 4}}},
        {"an area of one cell", 2, 0, true, {{{3, 4, 0}}, {}, {}}, {{5, 6}}},
        {"a line stops at the board's edge", 3, 1e9f, false, {{}, {}, {{7, 4, 0}}}, {{7, 4}, {8, 4}, {9, 4}}},
        {"the own cell has no direction", 4, 3, false, {{{1, 4, 0}}, {}, {}}, {}},
        {"a negative reach gives nothing", 3, -1, false, {{{2, 4, 0}}, {}, {}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNITACTIONCTRL record(B(), ann, ann->GetUnitNumber(), ann->GetCell());
        record.target.spec.x = 5;
        record.target.spec.z = 6;
        FakeSkill line;
        line.reach = c.reach;
        PLANNEDACTION action{line.Get(), TARGETSPEC(), AnAction()};
        action.target.kind = c.kind;
        PLANNEDACTION plain{line.Get(), TARGETSPEC(), AnAction()};
        record.action.actions = {action, plain}; // the newest has no area: the older one counts
        for (int i = 0; i < 3; ++i)
            fake.planCells[i] = c.lists[i];
        fake.singleCell = c.single;
        std::vector<GRIDPOINT> out{{0, 0, 0}};
        EXPECT_TRUE(CollectPlanCells(&out, &record, true));
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const GRIDPOINT& p : out)
            got.emplace_back(p.x, p.z);
        EXPECT_EQ(got, c.cells);
        for (const GRIDPOINT& p : out)
            EXPECT_FLOAT_EQ(p.level, B()->grid.CellHeight(p, true));
    }
}

} // namespace
