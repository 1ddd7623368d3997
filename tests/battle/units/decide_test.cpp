// The computer's decisions: a held unit does nothing, a ranged attacker
// keeps its distance, a unit with nothing to do steps away from a near foe,
// the guide leads the party, and the order of candidates is one strict weak
// ordering whatever order they come in.
#include "tests/battle/units/ThinkFixture.h"

#include <algorithm>
#include <random>
#include <tuple>

#include "battle/core/UnitCommand.h"
#include "battle/units/Decide.h"

namespace {

// Adds to the shared fixture a reader for the end of a chosen route. The tests set up a board,
// rule tables and pieces, ask for a decision, and compare the route's last cell with the one
// expected.
class DecideTest : public ThinkFixture {
  protected:
    // An empty route reads as (-1, -1), which is no board cell, so a table row can state "stays
    // put" in the same form as a destination.
    static std::pair<int32_t, int32_t> Last(const UNITCTRL& c) {
        if (c.route.cells.empty()) return {-1, -1};
        return {c.route.cells.back().x, c.route.cells.back().z};
    }
};

constexpr int32_t kShot = 60;

TEST_F(DecideTest, AHeldUnitEmptiesItsCharge) {
    Board({"00000"});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(10)});
    Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& u = Piece(10, 3, 0, UNITFLAG_ENEMY | UNITFLAG_WEAK_LOOK);
    // A charge other than 0 beforehand, like the entry put into the hit list below, makes the
    // later checks prove that the decision itself cleared them.
    u.charge = 9;
    UNITCTRL command;
    std::vector<UNITCTRL*> list{&command};
    command.unitNumber = u.number;
    BtlThinkHitList = {0x1001};
    ASSERT_EQ(BtlThinkDecideCommand(&list), 1);
    EXPECT_EQ(u.charge, 0.0f);
    EXPECT_TRUE(command.route.cells.empty());
    EXPECT_TRUE(command.action.actions.empty());
    EXPECT_TRUE(BtlThinkHitList.empty()) << "a decision forgets the last hits";
    // An empty list and a unit number without a record both give 0, where a decision made gives 1,
    // even one to do nothing.
    std::vector<UNITCTRL*> none;
    EXPECT_EQ(BtlThinkDecideCommand(&none), 0);
    EXPECT_EQ(BtlThinkDecide(0x7777, &command), 0);
}

TEST_F(DecideTest, ARangedAttackerKeepsItsDistance) {
    Board({"000000000"});
    // The shot reaches from 2 to 3 cells. Against the foe at x = 4 that leaves x = 1 (distance 3)
    // and x = 2 (distance 2) on the attacker's side.
    SkillData shot = Skill(kShot, SKILL_HOSTILE | SKILL_NO_ROUTE, 1, 2, 3);
    shot.apCost = 7;
    PutRules("skill.dat", std::vector<SkillData>{shot});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(10, {kShot})});
    ThinkStats strong;
    strong.strength = 100;
    // A move of 6 from x = 0 covers both firing cells, so the choice between them rests on
    // distance from the foe and not on what can be reached.
    strong.move = 6;
    ThinkStats weak;
    weak.hp = 50;
    Piece(1, 4, 0, UNITFLAG_PARTY, weak);
    UnitInfo& u = Piece(10, 0, 0, UNITFLAG_ENEMY, strong);
    UNITCTRL command;
    ASSERT_EQ(BtlThinkDecide(u.number, &command), 1);
    // From (1, 0) and (2, 0) the shot scores alike; (1, 0) lies farther from the foe.
    EXPECT_EQ(Last(command), std::make_pair(1, 0));
    EXPECT_EQ(command.route.moveSet, 1);
    ASSERT_EQ(command.action.actions.size(), 1u);
    EXPECT_EQ(command.action.actions[0].parameter, BtlThinkGetSkill(kShot));
    EXPECT_EQ(command.action.targetX, 4);
    EXPECT_EQ(u.actionCost, 7);
}

TEST_F(DecideTest, AUnitWithNothingToDoStepsAwayFromANearFoe) {
    // The unit stands at x = 3 with a move of 2 and a race without skills. A foe at x = 1 is 2
    // cells away, within that move, so the unit goes its full 2 cells to x = 5; a foe at x = 0 is
    // 3 away and is ignored.
    struct Case {
        const char* name;
        int32_t foeX;
        uint32_t flags;
        std::pair<int32_t, int32_t> last;
    } cases[] = {
        {"a foe within its move", 1, UNITFLAG_ENEMY, {5, 0}},
        {"a foe beyond its move", 0, UNITFLAG_ENEMY, {-1, -1}},
        {"a unit that never moves idle", 1, UNITFLAG_ENEMY | UNITFLAG_STAYS, {-1, -1}},
        {"a unit that holds back", 1, UNITFLAG_ENEMY | UNITFLAG_HOLDS_BACK, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh board and fresh units. The pair closes the SetUp of the row
        // before and opens a new one, which the framework's own TearDown closes after the last
        // row.
        TearDown();
        SetUp();
        Board({"0000000"});
        PutRules("race.dat", std::vector<RaceData>{Race(1), Race(11)});
        Piece(1, c.foeX, 0, UNITFLAG_PARTY);
        ThinkStats s;
        s.move = 2;
        UnitInfo& u = Piece(11, 3, 0, c.flags, s);
        UNITCTRL command;
        ASSERT_EQ(BtlThinkDecide(u.number, &command), 1);
        EXPECT_EQ(Last(command), c.last);
        EXPECT_TRUE(command.action.actions.empty());
    }
}

TEST_F(DecideTest, TheGuideLeadsFromAThirdOfTheWay) {
    Board({"000000000"});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(3), Race(13)});
    Piece(1, 0, 0, UNITFLAG_PARTY);
    Piece(3, 6, 0, UNITFLAG_PARTY);
    ThinkStats s;
    // From x = 8 the goal at x = 5 is 3 cells away. A move of 5 is more than enough, so the guide
    // stops there by choice and not because its move ran out.
    s.move = 5;
    UnitInfo& guide = Piece(13, 8, 0, 0, s);
    guide.charge = 4;
    UNITCTRL command;
    ASSERT_EQ(BtlThinkDecide(guide.number, &command), 1);
    // The leaders' midpoint is x = 3, a third of their distance is 2.
    EXPECT_EQ(Last(command), std::make_pair(5, 0));
    EXPECT_EQ(command.route.facing, 2);
    EXPECT_TRUE(command.action.actions.empty()) << "skill.dat holds no record 0";
    EXPECT_EQ(guide.charge, 0.0f);
}

TEST(CandidateOrder, IsOneStrictWeakOrdering) {
    // The comparison reads the global cell table, so this test fills it without the fixture and
    // empties it again at the end for the tests that follow.
    BtlThinkCells = {};
    BtlThinkCells.width = 4;
    BtlThinkCells.height = 1;
    BtlThinkCells.cells.assign(4, BTLTHINKCELL{});
    // The four cells carry the four pairings of the two distances: cell 3, for example, has 1 for
    // both. A candidate's fromX picks its cell, so the key below can use fromX % 2 and fromX / 2
    // in their place.
    for (int i = 0; i < 4; ++i) {
        BtlThinkCells.cells[i].nearestFoe = static_cast<uint32_t>(i % 2);
        BtlThinkCells.cells[i].nearestFriend = static_cast<uint32_t>(i / 2);
    }
    std::mt19937 random(5);
    std::vector<BTLTHINKCANDIDATE> list;
    // Few values per field make ties in the leading fields common, so that the later fields get to
    // decide as well.
    for (int i = 0; i < 60; ++i) {
        BTLTHINKCANDIDATE c;
        c.unit = 1 + static_cast<int32_t>(random() % 2);
        c.fromX = static_cast<int32_t>(random() % 4);
        c.score = static_cast<int32_t>(random() % 3);
        c.tie = static_cast<int32_t>(random() % 3);
        c.hostileSkill = random() % 2;
        c.entries.resize(random() % 3);
        list.push_back(c);
    }
    // The expected order as a tuple compared from left to right; negated fields put the larger
    // value first. Score 2 without entries thus precedes score 1 with two. The distance to a foe
    // counts just for hostile skills: from x = 3 that field is -1 for a hostile skill and 0
    // otherwise.
    auto key = [](const BTLTHINKCANDIDATE& c) {
        return std::make_tuple(-c.score, -static_cast<int>(c.entries.size()),
                               -static_cast<int>(c.hostileSkill ? c.fromX % 2 : 0), -(c.fromX / 2), c.tie,
                               c.unit);
    };
    // Irreflexive, asymmetric, and equivalence is transitive with the order.
    for (const auto& a : list) {
        EXPECT_FALSE(BtlThinkCandidateBefore(a, a));
        for (const auto& b : list)
            EXPECT_EQ(BtlThinkCandidateBefore(a, b), key(a) < key(b));
    }
    // Keys are compared between rounds, not candidates, because std::sort may swap candidates that
    // rank equal.
    std::vector<decltype(key(list[0]))> first;
    for (int round = 0; round < 5; ++round) {
        std::shuffle(list.begin(), list.end(), random);
        std::sort(list.begin(), list.end(), BtlThinkCandidateBefore);
        std::vector<decltype(key(list[0]))> keys;
        for (const auto& c : list)
            keys.push_back(key(c));
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        if (round == 0) first = keys;
        EXPECT_EQ(keys, first);
    }
    BtlThinkCells = {};
}

} // namespace
