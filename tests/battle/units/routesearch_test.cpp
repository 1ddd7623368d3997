// The route search over small boards: which cells are reached and flagged,
// which of two equal paths wins, height costs, starts off the board, goals
// at the start or outside, flying and warping units, and the node pool.
#include "tests/battle/units/RouteFixture.h"

namespace {

class RouteSearchTest : public RouteFixture {};

std::vector<std::pair<int32_t, int32_t>> Cells(const std::vector<GRIDPOINT>& route) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const GRIDPOINT& p : route)
        out.emplace_back(p.x, p.z);
    return out;
}

TEST_F(RouteSearchTest, MarksReachedCellsWhereTheUnitMayStop) {
    Board({"0000", "0000", "0000"}, {"..#.", ".s#.", "r..."});
    RouteUnit* hero = Unit(3, 0, 0);
    Unit(4, 3, 2, UNITFLAG_ENEMY);
    UNITROUTESEARCH search(battle, hero);
    ASSERT_TRUE(search.Run(hero->GetCell(), nullptr));
    struct {
        int32_t x, z;
        bool reached, flagged;
    } cases[] = {
        {0, 0, true, false},  // its own cell: it stands there
        {1, 0, true, true},   // open ground
        {2, 0, false, false}, // flag 0x1 is never entered
        {1, 1, true, false},  // flag 0x2: crossed, no stop
        {0, 2, true, true},   // 0x10 lifts 0x2
        {3, 0, true, true},   // around the wall
        {3, 2, true, false},  // another unit: its path recorded, no stop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        const ROUTECELL* record = search.GetCellRecord({c.x, c.z, 0});
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->node != nullptr, c.reached);
        EXPECT_EQ(record->flag != 0, c.flagged);
    }
    // The margin ring lies outside the rectangle: no record, never entered.
    EXPECT_EQ(search.GetCellRecord({-1, 0, 0}), nullptr);
    EXPECT_EQ(search.GetCellRecord({4, 0, 0}), nullptr);
    // Around the wall: (3, 0) is seven steps away.
    EXPECT_EQ(search.GetCellRecord({3, 0, 0})->best.steps, 7);
    std::vector<GRIDPOINT> route;
    EXPECT_TRUE(search.BuildRoute({3, 0, 0}, &route));
    EXPECT_EQ(route.size(), 7u);
    EXPECT_EQ(Cells(route).back(), std::make_pair(3, 0));
}

TEST_F(RouteSearchTest, AmongEqualPathsTheFirstExpandedWinsAndHeightNeverReplacesIt) {
    // Height costs count: a climb to level 3 costs far more than flat ground.
    Config({0, 0, 0, 4.0f, 1.0f, 0, 0, 0, 0});
    Board({"00", "30"});
    RouteUnit* hero = Unit(3, 0, 0);
    bool sawX = false, sawZ = false;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        MT_Seed(seed);
        UNITROUTESEARCH search(battle, hero);
        ASSERT_TRUE(search.Run(hero->GetCell(), nullptr));
        const int32_t* order = search.GetDirectionOrder();
        // Direction 3 (x + 1) before direction 2 (z + 1): (1, 0) is expanded first.
        const bool xFirst = std::find(order, order + 4, 3) < std::find(order, order + 4, 2);
        (xFirst ? sawX : sawZ) = true;
        std::vector<GRIDPOINT> route;
        ASSERT_TRUE(search.BuildRoute({1, 1, 0}, &route));
        const std::pair<int32_t, int32_t> via = xFirst ? std::make_pair(1, 0) : std::make_pair(0, 1);
        EXPECT_EQ(Cells(route), (std::vector<std::pair<int32_t, int32_t>>{via, {1, 1}}));
        // Cost per step |dh| x 4 + 1 + 1: the climb stays when it came first.
        EXPECT_FLOAT_EQ(search.GetCellRecord({1, 1, 0})->best.cost, xFirst ? 4.0f : 28.0f);
        EXPECT_FLOAT_EQ(route.front().level, xFirst ? 0.0f : 3.0f);
    }
    EXPECT_TRUE(sawX && sawZ) << "both orders seen";
}

TEST_F(RouteSearchTest, AStartOffTheBoardGetsARectangleAroundIt) {
    Board({"000", "000"});
    UNITROUTESEARCH search(battle, nullptr);
    ASSERT_TRUE(search.Run({-3, 5, 0}, nullptr));
    EXPECT_EQ(search.xFrom, -3);
    EXPECT_EQ(search.xTo, 3);
    EXPECT_EQ(search.zFrom, 0);
    EXPECT_EQ(search.zTo, 6);
    ASSERT_NE(search.GetCellRecord({-3, 5, 0}), nullptr);
    EXPECT_EQ(search.GetCellRecord({-3, 5, 0})->node, search.GetRoot());
    // Without an agent every cell of the rectangle is open, and nothing
    // beyond it is entered (the margin has no record).
    EXPECT_EQ(search.GetCellRecord({2, 0, 0})->best.steps, 5 + 5);
    EXPECT_EQ(search.GetCellRecord({3, 0, 0}), nullptr);
}

TEST_F(RouteSearchTest, ComputeUnitRouteGivesTheCellsAfterTheStart) {
    Board({"0000", "0000"}, {"....", ".#.."});
    RouteUnit* hero = Unit(3, 0, 1);
    std::vector<GRIDPOINT> route{{9, 9, 0}};
    ASSERT_TRUE(ComputeUnitRoute(battle, hero, {2, 1, 0}, &route));
    EXPECT_EQ(Cells(route), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));

    struct {
        GRIDPOINT goal;
        const char* why;
    } refused[] = {
        {{0, 1, 0}, "the goal is the start"},
        {{1, 1, 0}, "a wall"},
        {{7, 1, 0}, "outside the rectangle"},
        {{-1, 0, 0}, "the margin"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        route = {{9, 9, 0}};
        EXPECT_FALSE(ComputeUnitRoute(battle, hero, c.goal, &route));
        EXPECT_TRUE(route.empty());
    }
    EXPECT_FALSE(ComputeUnitRoute(battle, nullptr, {1, 0, 0}, &route));
    // Nodes went back to the pool for the next search.
    EXPECT_GT(RouteNodePool().Size(), 0u);
    const size_t pooled = RouteNodePool().Size();
    ASSERT_TRUE(ComputeUnitRoute(battle, hero, {3, 1, 0}, &route));
    EXPECT_EQ(RouteNodePool().Size(), pooled) << "no new node needed";
    RoutePools_Clear();
    EXPECT_EQ(RouteNodePool().Size(), 0u);
}

TEST_F(RouteSearchTest, EverySearchStartsFromFreshRecordsAndGivesBackTheObjectsItHeld) {
    // The grid storage passes from search to search: nothing a search found
    // may show in the next, of the same rectangle or another.
    Board({"00000", "00000", "00000"}, {"..#..", "..#..", "..#.."});
    RouteUnit* left = Unit(3, 0, 1);
    RouteUnit* right = Unit(4, 4, 1);
    struct Tracked : ROUTECELLOBJECT {
        explicit Tracked(int* alive) : alive(alive) { ++*alive; }
        ~Tracked() override { --*alive; }
        int* alive;
    };
    int alive = 0;
    {
        UNITROUTESEARCH search(battle, left);
        ASSERT_TRUE(search.Run(left->GetCell(), nullptr));
        EXPECT_NE(search.GetCellRecord({1, 2, 0})->node, nullptr);
        search.GetCellRecord({1, 2, 0})->object = new Tracked(&alive);
        search.GetCellRecord({3, 0, 0})->object = new Tracked(&alive); // unreached, still held
        const size_t discarded = RouteDiscardPool().Size();
        // Run again from the other side: the objects go to the discard pool
        // and the left side reads unreached.
        ASSERT_TRUE(search.Run(right->GetCell(), nullptr));
        EXPECT_EQ(RouteDiscardPool().Size(), discarded + 2);
        EXPECT_EQ(search.GetCellObject({1, 2, 0}), nullptr);
        EXPECT_EQ(search.GetCellRecord({1, 2, 0})->node, nullptr);
        EXPECT_EQ(search.GetCellRecord({1, 2, 0})->flag, 0);
        EXPECT_EQ(search.GetCellRecord({1, 2, 0})->best.steps, INT32_MAX);
        EXPECT_EQ(search.GetCellRecord({3, 0, 0})->best.steps, 2);
        search.GetCellRecord({4, 0, 0})->object = new Tracked(&alive);
    }
    EXPECT_EQ(alive, 2) << "the search deleted the object it still held";
    RouteDiscardPool().Clear();
    EXPECT_EQ(alive, 0);

    // A larger rectangle (a start off the board), then the board again.
    {
        UNITROUTESEARCH search(battle, nullptr);
        ASSERT_TRUE(search.Run({-2, 4, 0}, nullptr));
        EXPECT_EQ(search.GetCellRecord({4, 0, 0})->best.steps, 6 + 4);
    }
    UNITROUTESEARCH search(battle, right);
    ASSERT_TRUE(search.Run(right->GetCell(), nullptr));
    EXPECT_EQ(search.GetCellRecord({0, 0, 0})->node, nullptr);
    EXPECT_EQ(search.GetCellRecord({0, 0, 0})->flag, 0);
    EXPECT_EQ(search.GetCellRecord({4, 0, 0})->best.steps, 1);
    EXPECT_EQ(search.GetCellRecord({3, 2, 0})->flag, 1);
}

TEST_F(RouteSearchTest, FlyingAndWarpingUnitsNeverEnterABlockedCell) {
    PutRules("race.dat", std::vector<RaceData>{Fixture::RaceDataRecord(5, "warper", RACE_WARPS)});
    Board({"000", "090", "000"}, {"...", ".#.", "..."});
    RouteUnit* flyer = Unit(3, 0, 0, UNITFLAG_PARTY | UNITFLAG_FLYING);
    RouteUnit* warper = Unit(5, 2, 2);
    RouteUnit* walker = Unit(6, 2, 0);
    EXPECT_EQ(UNITROUTESEARCH(battle, flyer).GetMoveClass(), ROUTECLASS_FLY);
    EXPECT_EQ(UNITROUTESEARCH(battle, warper).GetMoveClass(), ROUTECLASS_WARP);
    EXPECT_EQ(UNITROUTESEARCH(battle, walker).GetMoveClass(), ROUTECLASS_WALK);
    for (RouteUnit* unit : {flyer, warper, walker}) {
        UNITROUTESEARCH search(battle, unit);
        ASSERT_TRUE(search.Run(unit->GetCell(), nullptr));
        EXPECT_EQ(search.GetCellRecord({1, 1, 0})->node, nullptr);
        EXPECT_EQ(search.GetCellRecord({1, 0, 0})->node->kind, search.GetMoveClass());
    }
}

} // namespace
