// The cell table and the movement flood: the board's heights, flags and
// edges, distances to friends and foes, friends walked through but not
// stopped on, zones of control, jump limits and the gem that lifts them,
// flight over cells for flyers, and routes traced in walking order.
#include "tests/battle/units/ThinkFixture.h"

#include <string>
#include <tuple>

namespace {

// Helpers that turn the cell table and routes into values that compare and print easily. Both read
// what the last prepare or trace left behind.
class CellsTest : public ThinkFixture {
  protected:
    // One character per cell of row z: 'S' stoppable, 'r' reached only, 'c'
    // costed only, '.' untouched.
    static std::string Row(int32_t z) {
        // The order of the tests matters, as a cell can meet several of them: stoppable wins over
        // reached, and reached over costed. So 'r' marks a cell that is passed but can't be
        // stopped on, and 'c' one that got a cost although the move didn't get there.
        std::string out;
        for (int32_t x = 0; x < BtlThinkCells.width; ++x) {
            const BTLTHINKCELL* c = BtlThinkCells.At(x, z);
            out += c->stoppable ? 'S' : c->reached ? 'r' : c->stepCost > 0 ? 'c' : '.';
        }
        return out;
    }
    static std::vector<std::pair<int32_t, int32_t>> Cells(const std::vector<GRIDPOINT>& route) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const GRIDPOINT& p : route)
            out.emplace_back(p.x, p.z);
        return out;
    }
};

TEST_F(CellsTest, TheTableMirrorsTheBoard) {
    // Each string is one row of z and each character one x. The first list gives the heights, the
    // second the flags, so (2, 0) has height 2 and the flag letter 'r'.
    Board({"012", "000"}, {"#sr", "..."});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2)});
    Piece(1, 0, 1, UNITFLAG_PARTY);
    Piece(2, 2, 1, UNITFLAG_ENEMY);
    ASSERT_EQ(BtlThinkPrepareUnitCells(0x1001), 1);
    ASSERT_EQ(BtlThinkCells.width, 3);
    ASSERT_EQ(BtlThinkCells.height, 2);
    EXPECT_EQ(BtlThinkCells.At(2, 0)->height, 2.0f);
    EXPECT_EQ(BtlThinkCells.At(0, 0)->flags, CELLFLAG_IMPASSABLE);
    EXPECT_EQ(BtlThinkCells.At(1, 0)->flags, CELLFLAG_FLYERS_ONLY);
    EXPECT_EQ(BtlThinkCells.At(2, 0)->flags, CELLFLAG_NO_CHANGE) << "0x10 lifts 0x2";
    // (1, 0) at level 1 meets level 0 and 2 beside it and level 0 below.
    EXPECT_EQ(BtlThinkCells.At(1, 0)->edges, (1u << 2) | (1u << 3) | (1u << 4));
    // Level 0 here meets level 1 at (1, 0), toward smaller z. The neighbours on both sides are
    // level, and the rim of the board adds no edge. Bits 1 to 4 stand for z - 1, x - 1, z + 1 and
    // x + 1.
    EXPECT_EQ(BtlThinkCells.At(1, 1)->edges, 1u << 1);
    EXPECT_EQ(BtlThinkCells.At(0, 1)->unit, BtlThinkFindUnit(0x1001));
    // Distances to the foe at (2, 1); no friend but the unit itself.
    EXPECT_EQ(BtlThinkCells.At(0, 0)->nearestFoe, 3u);
    EXPECT_EQ(BtlThinkCells.At(0, 0)->nearestFriend, CELL_NO_DISTANCE);
    EXPECT_EQ(BtlThinkPrepareUnitCells(0x7777), 0);
    // Distance and height difference read the table; off the table is -1.
    float dh = 0;
    // Two columns and one row apart make 3. Column 3 lies just past the table's width of 3, so the
    // next distance is -1.
    EXPECT_EQ(BtlThinkCellDistance(0, 1, 2, 0, &dh), 3);
    EXPECT_EQ(dh, 2.0f);
    EXPECT_EQ(BtlThinkCellDistance(0, 1, 3, 0, &dh), -1);
    EXPECT_EQ(BtlThinkUnitDistance(0x1001, 0x1002), 2);
    // The foe is in the same row at larger x, which gives 4, and the way back gives 2. A number
    // that belongs to no unit gives 0.
    EXPECT_EQ(BtlThinkUnitDirection(0x1001, 0x1002), 4);
    EXPECT_EQ(BtlThinkUnitDirection(0x1002, 0x1001), 2);
    EXPECT_EQ(BtlThinkUnitDirection(0x1001, 0x7777), 0);
}

TEST_F(CellsTest, FloodOfFriendsFoesJumpsAndFlight) {
    // The mover starts at (0, 0) with a jump of 2, and only row 0 is compared. The second row is
    // there to hold other pieces, offer a way round or block it: heights of 9 or an impassable
    // cell there leave row 0 as the only path.
    struct Case {
        const char* name;
        std::vector<std::string> heights;
        std::vector<std::string> flags;
        uint32_t moverFlags;
        bool liftGem;
        float move;
        std::vector<std::tuple<int32_t, int32_t, uint32_t>> others; // x, z, flags
        std::string row;
    } cases[] = {
        {"a friend is walked through, not stopped on",
         {"00000", "00000"},
         {},
         UNITFLAG_PARTY,
         false,
         3,
         {{1, 0, UNITFLAG_PARTY}},
         "SrSSc"},
        {"a foe ends the move beside it",
         {"000000", "000000"},
         {},
         UNITFLAG_PARTY,
         false,
         5,
         {{3, 1, UNITFLAG_ENEMY}},
         "SSSScc"},
        {"a foe held by status 14 does not",
         {"000000", "000000"},
         {},
         UNITFLAG_PARTY,
         false,
         5,
         {{3, 1, UNITFLAG_ENEMY | UNITFLAG_WEAK_LOOK}},
         "SSSSSS"},
        {"nor one far below",
         {"000000", "000500"},
         {},
         UNITFLAG_PARTY,
         false,
         5,
         {{3, 1, UNITFLAG_ENEMY}},
         "SSSSSS"},
        {"a foe's own cell stops the walk",
         {"000000", "000000"},
         {},
         UNITFLAG_PARTY,
         false,
         5,
         {{3, 0, UNITFLAG_ENEMY | UNITFLAG_WEAK_LOOK}},
         "SSSccc"},
        {"a jump above the limit is refused", {"00300", "99999"}, {}, UNITFLAG_PARTY, false, 5, {}, "SS..."},
        {"the accessory's gem 19 lifts it", {"00300", "99999"}, {}, UNITFLAG_PARTY, true, 5, {}, "SSSSS"},
        {"walkers stop before 0x2 cells",
         {"00000", "00000"},
         {"..s..", "..#.."},
         UNITFLAG_PARTY,
         false,
         5,
         {},
         "SS..."},
        {"flyers cross them",
         {"00000", "00000"},
         {"..s..", "..#.."},
         UNITFLAG_PARTY | UNITFLAG_FLYING,
         false,
         5,
         {},
         "SSrSS"},
        {"a flyer passes over foes",
         {"00000", "00000"},
         {},
         UNITFLAG_PARTY | UNITFLAG_FLYING,
         false,
         5,
         {{2, 0, UNITFLAG_ENEMY}},
         "SSrSS"},
        {"the move limits the stops", {"00000", "00000"}, {}, UNITFLAG_PARTY, false, 2, {}, "SSScc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets up once for the whole test, so each case clears the board and pieces
        // of the one before. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2), Race(3)});
        Board(c.heights, c.flags);
        ThinkStats s;
        s.move = c.move;
        s.jump = 2;
        UnitInfo& u = Piece(1, 0, 0, c.moverFlags, s);
        if (c.liftGem) Socket(u, GEMGROUP_ACCESSORY, {{19, GEMFORM_COUNTED}}, 0, 1);
        // The other pieces take races from 2 upward, and race.dat holds races 1 to 3, so a case
        // can place at most two of them.
        int32_t race = 2;
        for (const auto& [x, z, flags] : c.others)
            Piece(race++, x, z, flags);
        ASSERT_EQ(BtlThinkPrepareUnitCells(u.number), 1);
        EXPECT_EQ(Row(0), c.row);
    }
}

TEST_F(CellsTest, RoutesAreTracedInWalkingOrder) {
    // The two impassable cells lie straight between start and goal, so the way leads round through
    // the row above or below: five steps, within the move of 6.
    Board({"0000", "0000", "0000"}, {"....", ".##.", "...."});
    PutRules("race.dat", std::vector<RaceData>{Race(1)});
    ThinkStats s;
    s.move = 6;
    UnitInfo& u = Piece(1, 0, 1, UNITFLAG_PARTY, s);
    ASSERT_EQ(BtlThinkPrepareUnitCells(u.number), 1);
    std::vector<GRIDPOINT> route;
    // Starts at 1 so that the check for 0 proves the call wrote it.
    int done = 1;
    ASSERT_EQ(BtlThinkTraceRoute(0, 1, 3, 1, u.number, &route, &done), 1);
    EXPECT_EQ(done, 0);
    ASSERT_EQ(route.size(), 5u);
    EXPECT_EQ(route.back().x, 3);
    EXPECT_EQ(route.back().z, 1);
    // Consecutive cells must share a side, so the route has no jumps and no diagonal steps.
    for (size_t i = 1; i < route.size(); ++i)
        EXPECT_EQ(std::abs(route[i].x - route[i - 1].x) + std::abs(route[i].z - route[i - 1].z), 1);
    EXPECT_EQ(std::abs(route.front().x - 0) + std::abs(route.front().z - 1), 1) << "starts beside the unit";
    EXPECT_EQ(BtlThinkTraceRoute(0, 1, 1, 1, u.number, &route, nullptr), 0) << "no stop there";
    EXPECT_EQ(BtlThinkTraceRoute(0, 1, 3, 1, 0x7777, &route, nullptr), 0);

    // The route toward a cell lists the stops on the way, ending with the cell.
    std::vector<GRIDPOINT> from;
    BtlThinkRouteFrom(3, 1, &from);
    EXPECT_EQ(Cells(from), Cells(route));
    // The nearest hostile unit: none yet.
    EXPECT_EQ(BtlThinkNearestHostile(u.number, 3, 1), 0);
}

TEST_F(CellsTest, SkillRangesAreasAndNearestFoes) {
    Board({"00000", "00000", "00000"}, {".....", "..#..", "....."});
    // The range runs from 1 to 2 cells, and the area below reaches one cell around its centre.
    SkillData ball = Skill(50, SKILL_HOSTILE | SKILL_SPELL, 1, 1, 2);
    ball.area = 1;
    ball.minHeight = ball.maxHeight = 0;
    PutRules("skill.dat", std::vector<SkillData>{ball});
    PutRules("race.dat", std::vector<RaceData>{Race(1, {50}), Race(2), Race(3)});
    UnitInfo& u = Piece(1, 0, 1, UNITFLAG_PARTY);
    Piece(2, 4, 0, UNITFLAG_ENEMY);
    Piece(3, 4, 2, UNITFLAG_ENEMY);
    // The table is emptied and no flood is prepared, so marking a range has to fill it by itself.
    BtlThinkCells = {};
    ASSERT_EQ(BtlThinkMarkSkillRange(u.number, 0, 1, 50), 1);
    int marked = 0;
    for (const BTLTHINKCELL& c : BtlThinkCells.cells)
        marked += c.inRange;
    // From (0, 1) these are (0, 0), (0, 2) and (1, 1) at distance 1, then (1, 0) and (1, 2) at
    // distance 2. The cell (2, 1) is also 2 away but impassable, and the caster's own cell is
    // nearer than the minimum.
    EXPECT_EQ(marked, 5) << "cells 1 or 2 away, without the impassable one";
    std::vector<GRIDPOINT> area;
    ASSERT_EQ(BtlThinkCollectAreaCells(u.number, 50, &area, 2, 0), 1);
    EXPECT_EQ(area.size(), 3u) << "the centre and its side cells; below it lies the impassable cell";
    EXPECT_EQ(BtlThinkAreaCellsHook(&area, 3, 2, 0, u.number, BtlThinkGetSkill(50), 1), 0xFFFFFF00u);
    EXPECT_EQ(BtlThinkAreaCellsHook(&area, 2, 2, 0, u.number, BtlThinkGetSkill(50), 0), 0u);
    // Equal distances: the first in key order.
    EXPECT_EQ(BtlThinkNearestHostile(u.number, 4, 1), 0x1002);
    // Here the foe 0x1003 stands on the cell itself, so distance decides before key order does.
    EXPECT_EQ(BtlThinkNearestHostile(u.number, 4, 2), 0x1003);
}

} // namespace
