// Move plans: step kinds from the edges between cells, the timing of walks,
// jumps, flights and warps from the race times and anime lengths, skipped
// start cells, empty routes, the give-way check of pieces on the way, and
// plans made from a search that has run.
#include "tests/battle/units/RouteFixture.h"

#include <limits>

#include "battle/units/Cells.h"
#include "battle/units/MovePlanner.h"

namespace {

class MovePlannerTest : public RouteFixture {
  protected:
    MOVEPLAN PlanFor(RouteUnit* unit, const std::vector<GRIDPOINT>& route, BTLOBJECT** found = nullptr) {
        UNITROUTESEARCH search(battle, unit);
        MOVEPLAN plan;
        EXPECT_TRUE(MOVEPLANNER::Plan(&search, &plan, route, unit->GetCell(), found));
        return plan;
    }
    static void ExpectTimes(const MOVEPLANSTEP& step, double t0, double t1, double t2, double t3) {
        EXPECT_NEAR(step.t[0], t0, 1e-6);
        EXPECT_NEAR(step.t[1], t1, 1e-6);
        EXPECT_NEAR(step.t[2], t2, 1e-6);
        EXPECT_NEAR(step.t[3], t3, 1e-6);
    }
};

TEST_F(MovePlannerTest, AWalkerJumpsUpAndDownEdgesAndWalksFlatOnes) {
    Board({"01200"});
    RouteUnit* hero = Unit(3, 0, 0);
    hero->lengths = {{"JUMP00", 0.2}, {"JUMP02", 0.3}};
    const MOVEPLAN plan = PlanFor(hero, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.steps[0].kind, MOVEKIND_JUMP);  // up one level
    EXPECT_EQ(plan.steps[1].kind, MOVEKIND_JUMP);  // up again
    EXPECT_EQ(plan.steps[2].kind, MOVEKIND_JUMP2); // down two
    EXPECT_EQ(plan.steps[3].kind, MOVEKIND_WALK);  // flat
    // Jump: JUMP00, then 0.5 + 0.25 |dh|, then JUMP02.
    ExpectTimes(plan.steps[0], 0, 0.2, 0.95, 1.25);
    ExpectTimes(plan.steps[1], 1.25, 1.45, 2.2, 2.5);
    ExpectTimes(plan.steps[2], 2.5, 2.7, 3.7, 4.0);
    ExpectTimes(plan.steps[3], 4.0, 4.0, 4.5, 4.5);
    EXPECT_FLOAT_EQ(plan.steps[1].height, 2.0f);
    EXPECT_TRUE(std::isnan(plan.steps[0].playback[0]));
    EXPECT_NEAR(plan.lastStepEnd, 4.5, 1e-6);
    EXPECT_NEAR(plan.endTime, 4.5, 1e-6);
    EXPECT_FLOAT_EQ(plan.end.x, 4.0f);
}

TEST_F(MovePlannerTest, TakeOffAndLandingAnimesBoundFlightsAndWarps) {
    PutRules("race.dat", std::vector<RaceData>{Fixture::RaceDataRecord(5, "warper", RACE_WARPS)});
    Board({"0000", "0000"});
    RouteUnit* flyer = Unit(3, 0, 0, UNITFLAG_PARTY | UNITFLAG_FLYING);
    flyer->lengths = {{"FLY00", 0.4}, {"FLY02", 0.6}};
    const MOVEPLAN flight = PlanFor(flyer, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    ASSERT_EQ(flight.steps.size(), 3u);
    for (const MOVEPLANSTEP& s : flight.steps)
        EXPECT_EQ(s.kind, MOVEKIND_FLY);
    ExpectTimes(flight.steps[0], 0, 0.4, 1.4, 1.4); // FLY00 only on the first
    ExpectTimes(flight.steps[1], 1.4, 1.4, 2.4, 2.4);
    ExpectTimes(flight.steps[2], 2.4, 2.4, 3.4, 4.0); // FLY02 only on the last

    RouteUnit* warper = Unit(5, 0, 1);
    warper->lengths = {{"WARP00", 0.3}, {"WARP02", 0.2}};
    const MOVEPLAN warp = PlanFor(warper, {{1, 1, 0}});
    ASSERT_EQ(warp.steps.size(), 1u);
    EXPECT_EQ(warp.steps[0].kind, MOVEKIND_WARP);
    ExpectTimes(warp.steps[0], 0, 0.3, 0.55, 0.75); // L(WARP00) + 0.25 + L(WARP02)
}

TEST_F(MovePlannerTest, MissingOrBrokenAnimeLengthsCountAsNothing) {
    Board({"012"});
    RouteUnit* hero = Unit(3, 0, 0);
    hero->lengths = {{"JUMP02", std::numeric_limits<double>::quiet_NaN()}}; // no JUMP00 at all
    const MOVEPLAN plan = PlanFor(hero, {{1, 0, 0}});
    ASSERT_EQ(plan.steps.size(), 1u);
    ExpectTimes(plan.steps[0], 0, 0, 0.75, 0.75);
}

TEST_F(MovePlannerTest, StartCellsAreSkippedAndAnEmptyRoutePlansNothing) {
    Board({"000"});
    RouteUnit* hero = Unit(3, 0, 0);
    const MOVEPLAN plan = PlanFor(hero, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    ASSERT_EQ(plan.steps.size(), 2u) << "only a first cell at the start is skipped";
    EXPECT_EQ(plan.steps[0].x, 1);
    EXPECT_EQ(plan.steps[1].x, 0);

    MOVEPLAN empty = PlanFor(hero, {});
    EXPECT_TRUE(empty.steps.empty());
    EXPECT_EQ(empty.end.x, empty.start.x);
    EXPECT_EQ(empty.endTime, 0.0);
    EXPECT_EQ(empty.lastStepEnd, 0.0);
}

// A crate that stands while the rules layer's record of it holds a factor.
class RulesCrate : public Fixture::FakeBreakable {
  public:
    using FakeBreakable::FakeBreakable;
    bool IsAlive() const override {
        GroundTypeData d;
        return BtlThinkGetBreakable(GetObjectNumber(), &d) && BtlThinkTrunc(d.factor) > 0;
    }
    bool IsDown() const override { return !IsAlive(); }
};

TEST_F(MovePlannerTest, AWalkEndsOnABreakableThatGivesWay) {
    Board({"00000"});
    RouteUnit* hero = Unit(3, 0, 0);
    Unit(4, 1, 0);
    UnitInfo& record = AddUnit(Fixture::UnitRecord(hero->GetUnitNumber(), 3, UNITFLAG_PARTY));
    AddUnit(Fixture::UnitRecord(0x1004, 4, UNITFLAG_PARTY));
    const std::vector<GRIDPOINT> route{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    struct Case {
        float factor;
        uint32_t moverFlags;
        int32_t cellFlags;
        size_t steps;
        float factorAfter;
    } cases[] = {
        {2.0f, UNITFLAG_PARTY, 0, 4, 2.0f},                   // only a factor of exactly 1 gives way
        {1.0f, UNITFLAG_PARTY, 0, 3, 0.0f},                   // the walk ends on the broken crate
        {1.0f, UNITFLAG_PARTY | UNITFLAG_FLYING, 0, 4, 1.0f}, // a flyer passes over
        {1.0f, UNITFLAG_PARTY, 2, 4, 1.0f},                   // a cell for flyers keeps its crate
    };
    // A breakable of the battle raises its cell; the planner finds it
    // in either of the cell's lists.
    for (const bool raises : {true, false}) {
        RulesCrate crate(77, Fixture::BreakableRecord(1500));
        crate.place.grid = &battle->grid;
        crate.place.raises = raises;
        crate.SetPosition(FloatTriple::FromIntPair(3, 0), BTLSNAP_CELL, true);
        for (const Case& c : cases) {
            // A raised cell may be ended on whatever its flyers' flag says.
            if (raises && c.cellFlags == 2) continue;
            BtlThinkBreakables[77] = {77, 1, c.factor};
            record.flags = c.moverFlags;
            SetCell(3, 0, 0, c.cellFlags);
            BtlThinkCells = {};
            BTLOBJECT* found = nullptr;
            const MOVEPLAN plan = PlanFor(hero, route, &found);
            EXPECT_EQ(plan.steps.size(), c.steps)
                << raises << " " << c.factor << " " << c.moverFlags << " " << c.cellFlags;
            EXPECT_EQ(found, c.steps == 3 ? &crate : nullptr) << raises;
            EXPECT_EQ(BtlThinkBreakables[77].factor, c.factorAfter) << raises;
        }
        auto& list = raises ? battle->grid.GetCell(3, 0)->raising : battle->grid.GetCell(3, 0)->units;
        list.erase(std::remove(list.begin(), list.end(), &crate), list.end());
    }
    // Without a record of the mover nothing is asked of the rules.
    PLANNEDSTEP unknown{0x7777, 77, 3, 0};
    EXPECT_EQ(BtlThinkUnmarkPlannedBreakable(&unknown), 0);
    EXPECT_EQ(BtlThinkUnmarkPlannedBreakable(nullptr), 0);
}

TEST_F(MovePlannerTest, PlansFromASearchThatRan) {
    Board({"0100"});
    RouteUnit* hero = Unit(3, 0, 0);
    hero->lengths = {{"JUMP00", 0.2}, {"JUMP02", 0.3}};
    MOVEPLAN plan;
    ASSERT_TRUE(PlanUnitMove(battle, hero, {3, 0, 0}, &plan));
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].kind, MOVEKIND_JUMP);
    EXPECT_NEAR(plan.endTime, 1.25 + 1.25 + 0.5, 1e-6);
    EXPECT_FALSE(PlanUnitMove(battle, hero, {0, 0, 0}, &plan));
    EXPECT_TRUE(plan.steps.empty());

    // The holder's own plan takes the path's kinds (a walker's are all 0).
    ROUTEHOLDER holder(hero, new UNITROUTESEARCH(battle, hero), true);
    ASSERT_TRUE(holder.PlanTo({3, 0, 0}));
    EXPECT_EQ(holder.state, ROUTEHOLDER::PLANNED);
    ASSERT_EQ(holder.plan.steps.size(), 3u);
    EXPECT_EQ(holder.plan.steps[0].kind, MOVEKIND_WALK);
    EXPECT_NEAR(holder.plan.endTime, 1.5, 1e-6);
    EXPECT_FALSE(holder.PlanTo({0, 0, 0}));
    EXPECT_EQ(holder.state, ROUTEHOLDER::SEARCHED);
}

} // namespace
