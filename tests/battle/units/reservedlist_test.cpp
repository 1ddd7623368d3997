// The battle's overlay and the input control's questions about cells: the
// pending costs of reserved commands, the text of a list row and the names of
// the marks, the height read-out of the panel cell, and the cell answers and
// marker colours.
#include <memory>

#include "battle/core/BattleInput.h"
#include "battle/core/Controls.h"
#include "battle/core/InputControl.h"
#include "battle/core/UnitCommand.h"
#include "tests/battle/units/CellTableSeam.h"
#include "battle/units/CellAnswers.h"
#include "battle/units/ReservedList.h"
#include "tests/battle/units/ThinkFixture.h"

namespace {

// Fixture with four skills and helpers that build commands by hand. The commands vector owns the
// command objects, while the input control's list and its current entry hold plain pointers to
// them. Tests that need no control leave input null.
class ReservedListTest : public ThinkFixture {
  protected:
    void SetUp() override {
        ThinkFixture::SetUp();
        std::vector<SkillData> skills = {Skill(900, 0, 0, 0, 0), Skill(20, 0, 1, 1, 1), Skill(21, 0, 1, 1, 1),
                                         Skill(22, 0, 1, 1, 1)};
        std::strcpy(skills[0].name, "Move");
        std::strcpy(skills[1].name, "Cut");
        std::strcpy(skills[2].name, "Burn");
        std::strcpy(skills[3].name, "Heal");
        // The costs differ so that a sum shows which actions were counted: skills 20 and 21
        // together cost 3 + 4 = 7, and no single skill costs that much.
        skills[1].apCost = 3;
        skills[2].apCost = 4;
        skills[3].apCost = 5;
        skills[3].skillType = 1; // its users' skill level lowers its cost
        PutRules("skill.dat", skills);
        Fixture::ReloadRulesTables();
        // Both values are globals that outlive a test. The height test leaves the switch changed,
        // and this puts it back on for the next one.
        BtlThinkPanelCell = {};
        BtlThinkHeightWanted = true;
    }
    void TearDown() override {
        // The control still points at commands this fixture owns, so both references are dropped
        // before the base class tears the battle down. Tests that never called StartInput have no
        // control to empty.
        if (input) {
            input->listed.clear();
            input->current = nullptr;
        }
        BtlThinkReleaseMarks();
        BtlThinkPanelCell = {};
        ThinkFixture::TearDown();
    }
    // Gives the battle a control and keeps a plain pointer to it for the tests. The fixture itself
    // never deletes the control.
    INPUTCONTROL* StartInput() {
        cellTable = std::make_unique<CellTableSeam>();
        input = new INPUTCONTROL(battle);
        EXPECT_TRUE(battle->SetControl(input, false));
        return input;
    }
    // A command of the unit with a move (first or last) and actions.
    UNITACTIONCTRL* Command(int32_t unitNumber, bool move, bool moveFirst, std::vector<int32_t> skills) {
        auto made = std::make_unique<UNITACTIONCTRL>(battle, battle->FindUnit(unitNumber), unitNumber,
                                                     GRIDPOINT{0, 0, 0});
        // A single cell in the route is what makes the command count as having a move; with an
        // empty route there is only the action part.
        if (move) made->route.cells.push_back(GRIDPOINT{1, 0, 0});
        made->SetMoveFirst(moveFirst);
        for (int32_t id : skills) {
            PLANNEDACTION action;
            action.parameter = BtlThinkGetSkill(id);
            made->action.actions.push_back(action);
        }
        // The vector holds unique_ptrs, so a returned pointer stays valid when later commands make
        // the vector grow.
        commands.push_back(std::move(made));
        return commands.back().get();
    }

    INPUTCONTROL* input = nullptr;
    std::unique_ptr<CellTableSeam> cellTable;
    std::vector<std::unique_ptr<UNITACTIONCTRL>> commands;
};

TEST_F(ReservedListTest, ReservedActionsAddTheirCostsToTheirUnit) {
    Board({"0000", "0000"});
    UnitInfo& hero = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& mage = Piece(2, 1, 0, UNITFLAG_PARTY);
    mage.skillExp[0] = 900; // 5 - 900 / 300
    UnitInfo& other = Piece(3, 2, 0, UNITFLAG_PARTY);
    other.actionCost = 9; // left from before
    other.flags |= UNITFLAG_ACTED;

    // Without an input control nothing is pending.
    EXPECT_EQ(BtlThinkShowReservedCommands(0), 1);
    EXPECT_EQ(other.actionCost, 0);
    EXPECT_FALSE(other.flags & UNITFLAG_ACTED);

    StartInput();
    // The hero's command is listed, which gives both the cost and the acted flag. The mage's
    // command is only current, which gives the cost without the flag.
    input->listed = {Command(hero.number, true, true, {20, 21})};
    UNITACTIONCTRL* entering = Command(mage.number, false, false, {22});
    input->current = entering;
    BtlThinkRefreshReserved();
    EXPECT_EQ(hero.actionCost, 7) << "both actions of the reserved command";
    EXPECT_TRUE(hero.flags & UNITFLAG_ACTED);
    EXPECT_EQ(mage.actionCost, 2) << "the command being entered, at the mage's own cost";
    EXPECT_FALSE(mage.flags & UNITFLAG_ACTED);
    RESERVEDCOMMAND being;
    ASSERT_TRUE(Battle_InputEntering(&being));
    EXPECT_EQ(being.unitNumber, mage.number);

    // The command being entered that is listed already counts once.
    input->listed.push_back(entering);
    // Once the current command is in the list it no longer answers as being entered. The mage's
    // cost therefore stays 2 instead of becoming 4, and the acted flag is now set.
    EXPECT_FALSE(Battle_InputEntering(&being));
    BtlThinkRefreshReserved();
    EXPECT_EQ(mage.actionCost, 2);
    EXPECT_TRUE(mage.flags & UNITFLAG_ACTED);

    std::vector<RESERVEDCOMMAND> read;
    // The commands come back in list order, hero before mage, with the move and its place ahead of
    // the actions kept.
    ASSERT_TRUE(Battle_InputSetTarget(&read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].unitNumber, hero.number);
    EXPECT_TRUE(read[0].moveReserved && read[0].moveFirst);
    EXPECT_EQ(read[0].actions.size(), 2u);

    // Drawing needs no menu to be closed to recompute; an open menu draws nothing.
    input->listed.clear();
    input->current = nullptr;
    // With nothing listed and nothing current, the recomputation takes the hero's 7 back to 0 and
    // clears the flag, so costs do not pile up between calls.
    EXPECT_EQ(BtlThinkShowReservedCommands(1), 1);
    EXPECT_EQ(hero.actionCost, 0);
    EXPECT_FALSE(hero.flags & UNITFLAG_ACTED);
}

TEST_F(ReservedListTest, RowTextsAndMarkNames) {
    const SkillData* cut = BtlThinkGetSkill(20);
    const SkillData* burn = BtlThinkGetSkill(21);
    // The separator stands between entries and never after the last, and moveFirst has no effect
    // without a move. The literals are split after \xFA because a hex escape swallows every hex
    // digit that follows, such as the C of Cut or the B of Burn.
    const struct {
        bool move, moveFirst;
        std::vector<const SkillData*> actions;
        const char* text;
    } rows[] = {
        {true,
         true,
         {cut, burn},
         "Move \xA1\xFA"
         "Cut \xA1\xFA"
         "Burn"},
        {true,
         false,
         {cut},
         "Cut \xA1\xFA"
         "Move"},
        {false, true, {burn}, "Burn"},
        {true, true, {}, "Move"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BtlThinkReservedText(r.move, r.moveFirst, r.actions), r.text);

    // The picture number is padded to two digits and a letter follows: -1 gives A, 0 gives b and 1
    // gives c. Variants 2 and 7 of picture 12 both end in a lower-case a.
    const struct {
        int32_t picture;
        int variant;
        const char* name;
    } names[] = {{3, -1, "03A"}, {3, 0, "03b"}, {3, 1, "03c"}, {12, 2, "12a"}, {12, 7, "12a"}};
    for (const auto& n : names)
        EXPECT_EQ(BtlThinkMarkAnimeName(n.picture, n.variant), n.name);
}

TEST_F(ReservedListTest, TheHeightReadOutShowsTenTimesThePanelCellsHeight) {
    Board({"0123"});
    // Replaces the height 3 given by the board string, so this column reads 0.25 x 10 = 2.5 and
    // shows that a fraction is kept, while whole results print without a decimal point.
    SetCell(3, 0, 0.25f, 0);
    const struct {
        bool stored, wanted;
        int32_t x;
        const char* text;
    } cases[] = {
        {true, true, 2, "20"}, {true, true, 0, "0"}, {true, true, 3, "2.5"},
        {false, true, 2, ""},  {true, false, 2, ""}, // the camp screen switched it off
        {true, true, 9, ""},                         // off the board
    };
    for (const auto& c : cases) {
        BtlThinkPanelCell = {c.x, 0, c.stored};
        BtlThinkHeightWanted = c.wanted;
        EXPECT_EQ(BtlThinkCellHeightText(), c.text) << c.x;
    }
}

TEST_F(ReservedListTest, CellAnswersComeFromTheTableAndTheBoard) {
    // Flags: '#' cannot be entered, 's' only flyers may pass.
    Board({"0000"}, {".#s."});
    // The table is built from the board first; the two marks below are then set by hand on its
    // cells.
    ASSERT_EQ(BtlThinkBuildCells(), 1);
    BtlThinkCells.At(0, 0)->stoppable = 1;
    BtlThinkCells.At(3, 0)->inRange = 1;
    // Query 1 reads the board: the info is 1 even for the blocked cells 1 and 2, and only the
    // answer turns them into 2. Queries 2 and 4 follow stoppable, query 3 follows inRange, and
    // query 5 is refused here.
    const struct {
        int query;
        int32_t x;
        int info;     // BtlThinkGetCellInfo
        int answer;   // BtlThinkCellAnswer
        DWORD colour; // query 4 with the flag, 0 untouched
    } cases[] = {
        {1, 0, 1, 1, 0},          {1, 1, 1, 2, 0}, {1, 2, 1, 2, 0}, {1, 9, 0, 2, 0},
        {2, 0, 1, 1, 0},          {2, 3, 0, 2, 0}, {3, 3, 1, 1, 0}, {3, 0, 0, 2, 0},
        {4, 0, 1, 1, 0xE04040FF}, {4, 3, 0, 2, 0}, {5, 0, 0, 2, 0}, {3, -1, 0, 2, 0},
    };
    for (const auto& c : cases) {
        DWORD colour = 0;
        EXPECT_EQ(BtlThinkGetCellInfo(c.query, c.x, 0, 0, nullptr, 1, &colour), c.info) << c.query << c.x;
        EXPECT_EQ(colour, c.colour) << c.query << c.x;
        EXPECT_EQ(BtlThinkCellAnswer(c.query, c.x, 0, 0, nullptr), c.answer) << c.query << c.x;
        EXPECT_EQ(BtlThinkCellAllowed(c.query, c.x, 0, 0, nullptr), c.answer == 1) << c.query << c.x;
    }
    DWORD colour = 0;
    EXPECT_EQ(BtlThinkGetCellInfo(4, 0, 0, 0, nullptr, 0, &colour), 1);
    EXPECT_EQ(colour, 0xFF0040FFu);
    // This follows the inRange mark of cell 3. Cell 0 has only stoppable, and column 4 lies off
    // the board.
    EXPECT_TRUE(BtlThinkIsCellFlagged(3, 0));
    EXPECT_FALSE(BtlThinkIsCellFlagged(0, 0));
    EXPECT_FALSE(BtlThinkIsCellFlagged(4, 0));

    // Query 4 has no marker colour of its own here and gets 0xFFFFFFFF, although the cell info for
    // query 4 fills in the two colours listed under query 2.
    const struct {
        int query, flag;
        DWORD colour;
    } markers[] = {{2, 1, 0xE04040FF}, {2, 0, 0xFF0040FF}, {3, 1, 0xC0FF0000},
                   {3, 0, 0xFFFF4040}, {1, 1, 0xFFFFFFFF}, {4, 0, 0xFFFFFFFF}};
    for (const auto& m : markers)
        EXPECT_EQ(BtlThinkGetMarkerColor(m.query, m.flag), m.colour) << m.query << m.flag;
}

TEST_F(ReservedListTest, OnlyALivingUnitCanBeTargeted) {
    Board({"0000"});
    Piece(1, 0, 0, UNITFLAG_PARTY);
    Piece(40, 1, 0, UNITFLAG_ENEMY);
    // The battle knows this piece as 0x1000 | 40, which is 4136. The cast relies on the battle
    // having created its units as RouteUnit, the type that has the alive switch.
    static_cast<RouteUnit*>(battle->FindUnit(0x1000 | 40))->alive = false;
    EXPECT_TRUE(BtlThinkCanTarget(0, 0, 0));
    EXPECT_FALSE(BtlThinkCanTarget(0, 1, 0)) << "a fallen unit";
    // Column 2 is on the board but empty, and column -1 is outside it; both are refused like the
    // fallen unit.
    EXPECT_FALSE(BtlThinkCanTarget(0, 2, 0));
    EXPECT_FALSE(BtlThinkCanTarget(0, -1, 0));
}

} // namespace
