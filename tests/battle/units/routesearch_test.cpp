// The route search over small boards: which cells are reached and flagged,
// which of two equal paths wins, height costs, starts off the board, goals
// at the start or outside, flying and warping units, and the node pool; the
// route of one unit to one cell answered as the full search answers it.
#include "tests/battle/units/RouteFixture.h"

#include <bit>
#include <random>
#include <tuple>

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

// What one route request showed: its answer, the cells of the route, every
// cell the unit was asked whether it may enter (in order), the node pool
// after it and the next number of the shared generator.
struct RouteAnswer {
    bool found = false;
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> route, entered;
    size_t pooled = 0;
    uint32_t nextRandom = 0;
};

void ExpectSame(const RouteAnswer& fast, const RouteAnswer& full, bool pool = true) {
    EXPECT_EQ(fast.found, full.found);
    EXPECT_EQ(fast.route, full.route);
    EXPECT_EQ(fast.entered, full.entered);
    if (pool) {
        EXPECT_EQ(fast.pooled, full.pooled);
    }
    EXPECT_EQ(fast.nextRandom, full.nextRandom);
}

std::tuple<int32_t, int32_t, uint32_t> Exactly(const GRIDPOINT& p) {
    return {p.x, p.z, std::bit_cast<uint32_t>(p.level)};
}

// A unit that logs the cells it is asked about and, when told, asks for
// another unit's route while it is being asked.
class LoggingUnit : public RouteUnit {
  public:
    using RouteUnit::RouteUnit;
    bool CanEnter(const GRIDPOINT& c, int context) override {
        if (stopping) return RouteUnit::CanEnter(c, context);
        entered.push_back(Exactly(c));
        if (nested && !inside) {
            inside = true;
            std::vector<GRIDPOINT> route;
            nestedFound.push_back(ComputeUnitRoute(battle, nested, {0, 0, 0}, &route));
            inside = false;
        }
        return RouteUnit::CanEnter(c, context);
    }
    bool CanStopAt(const GRIDPOINT& c, int context) override {
        // Its own question whether the cell can be entered is not the search's.
        stopAsked.push_back(Exactly(c));
        stopping = true;
        const bool can = RouteUnit::CanStopAt(c, context);
        stopping = false;
        return can;
    }
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> entered, stopAsked;
    BTLUNIT* nested = nullptr;
    bool inside = false, stopping = false;
    std::vector<bool> nestedFound;
};

template <class Compute>
RouteAnswer AskRoute(Compute compute, BATTLESYSTEM* battle, BTLUNIT* unit, LoggingUnit* logged,
                     const GRIDPOINT& goal, uint32_t seed, size_t pooled) {
    Rand_SeedFixed(seed);
    RoutePools_Clear();
    RouteNodePool().Reserve(pooled);
    if (logged) logged->entered.clear();
    RouteAnswer answer;
    std::vector<GRIDPOINT> route{{9, 9, 0}};
    answer.found = compute(battle, unit, goal, &route);
    for (const GRIDPOINT& p : route)
        answer.route.push_back(Exactly(p));
    if (logged) answer.entered = logged->entered;
    answer.pooled = RouteNodePool().Size();
    answer.nextRandom = MT_GenInt32();
    return answer;
}

TEST_F(RouteSearchTest, ComputeUnitRouteAnswersAsTheFullSearchOnRandomBoards) {
    PutRules("race.dat", std::vector<RaceData>{Fixture::RaceDataRecord(5, "warper", RACE_WARPS)});
    BattleSeam.CreateUnit = &MakeUnit<LoggingUnit>;
    // Height costs per step: none, moderate, and so dear (or so large a
    // base) that a few steps overflow to infinity and are refused.
    const std::vector<std::vector<float>> configs = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 4.0f, 1.0f, 0, 0, 0, 0},
        {0, 0, 0, 1e38f, 0, 0, 0, 0, 0},
        {0, 0, 0, 0.5f, 1e38f, 0, 0, 0, 0},
    };
    const char flagKinds[] = "......#sr";
    std::mt19937 draw(44);
    int found = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "board " << seed);
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
        if (seed % 50 == 1) Config(configs[seed / 50]);
        const int32_t w = 1 + static_cast<int32_t>(draw() % 10), h = 1 + static_cast<int32_t>(draw() % 10);
        std::vector<std::string> heights(static_cast<size_t>(h)), flags(static_cast<size_t>(h));
        for (int32_t z = 0; z < h; ++z)
            for (int32_t x = 0; x < w; ++x) {
                heights[z] += static_cast<char>('0' + (draw() % 5 ? draw() % 4 : 9));
                flags[z] += flagKinds[draw() % 9];
            }
        Board(heights, flags);
        if (draw() % 4 == 0) SetCell(0, 0, std::nanf(""), 0); // a height that is not a number
        std::vector<LoggingUnit*> units;
        const int unitCount = 1 + static_cast<int>(draw() % 4);
        for (int i = 0; i < unitCount; ++i) {
            const uint32_t kind = draw() % 4; // walker, enemy walker, flyer, warper
            const uint32_t unitFlags = kind == 1   ? UNITFLAG_ENEMY
                                       : kind == 2 ? UNITFLAG_PARTY | UNITFLAG_FLYING
                                                   : UNITFLAG_PARTY;
            const int32_t x = static_cast<int32_t>(draw() % static_cast<uint32_t>(w));
            const int32_t z = static_cast<int32_t>(draw() % static_cast<uint32_t>(h));
            units.push_back(static_cast<LoggingUnit*>(battle->AddUnit(Fixture::FieldRecord(
                kind == 3 ? 5 : 3, 0x1000 + i, "", {static_cast<int32_t>(unitFlags), 0, 0, x, z}))));
        }
        // Now and then a unit that stands off the board.
        if (draw() % 5 == 0) units[0]->place.cell = {-2, h + 1, 0};
        // Goals on and around the board: the start, open, walled, occupied,
        // the margin and beyond.
        for (LoggingUnit* unit : units)
            for (int g = 0; g < 16; ++g) {
                GRIDPOINT goal = unit->GetAgentCell();
                if (g) {
                    const int32_t around = g < 3 ? 2 : 0; // a few off the board
                    goal.x = -around + static_cast<int32_t>(draw() % static_cast<uint32_t>(w + 2 * around));
                    goal.z = -around + static_cast<int32_t>(draw() % static_cast<uint32_t>(h + 2 * around));
                }
                SCOPED_TRACE(testing::Message()
                             << "unit " << unit->GetUnitNumber() << " to " << goal.x << "," << goal.z);
                const uint32_t gameSeed = static_cast<uint32_t>(draw());
                const size_t pooled = draw() % 40;
                const RouteAnswer full =
                    AskRoute(ComputeUnitRouteBySearch, battle, unit, unit, goal, gameSeed, pooled);
                unit->stopAsked.clear();
                const RouteAnswer fast =
                    AskRoute(ComputeUnitRoute, battle, unit, unit, goal, gameSeed, pooled);
                ExpectSame(fast, full);
                // Only the goal is asked whether the unit may stop.
                for (const auto& cell : unit->stopAsked)
                    EXPECT_EQ(std::make_pair(std::get<0>(cell), std::get<1>(cell)),
                              std::make_pair(goal.x, goal.z));
                (full.found ? found : refused)++;
                ASSERT_FALSE(HasFailure());
            }
    }
    EXPECT_GT(found, 1500) << "routes were found";
    EXPECT_GT(refused, 1500) << "goals were refused";

    // A piece that is no route agent: no route and no draw.
    Fixture::FakeUnit piece(77);
    ExpectSame(AskRoute(ComputeUnitRoute, battle, &piece, nullptr, {0, 0, 0}, 5, 3),
               AskRoute(ComputeUnitRouteBySearch, battle, &piece, nullptr, {0, 0, 0}, 5, 3));
}

TEST_F(RouteSearchTest, AUnitAskingForARouteWhileAskedGetsTheSameAnswers) {
    Board({"0000", "0100", "0000"}, {"....", ".#..", "...."});
    BattleSeam.CreateUnit = &MakeUnit<LoggingUnit>;
    auto* asker =
        static_cast<LoggingUnit*>(battle->AddUnit(Fixture::FieldRecord(3, 0x1001, "", {1, 0, 0, 3, 2})));
    auto* other =
        static_cast<LoggingUnit*>(battle->AddUnit(Fixture::FieldRecord(3, 0x1002, "", {1, 0, 0, 2, 0})));
    asker->nested = other;
    for (const GRIDPOINT goal : {GRIDPOINT{0, 0, 0}, GRIDPOINT{0, 2, 0}, GRIDPOINT{1, 1, 0}}) {
        asker->nestedFound.clear();
        const RouteAnswer full = AskRoute(ComputeUnitRouteBySearch, battle, asker, asker, goal, 9, 0);
        const std::vector<bool> nestedFull = asker->nestedFound;
        asker->nestedFound.clear();
        const RouteAnswer fast = AskRoute(ComputeUnitRoute, battle, asker, asker, goal, 9, 0);
        // The nodes of the two nested requests come and go in another order.
        ExpectSame(fast, full, false);
        EXPECT_EQ(asker->nestedFound, nestedFull);
        EXPECT_FALSE(nestedFull.empty());
    }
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
