// Move and bump items on the harness board, played step by step from routes
// written here: walks, turns, jumps, warps and flights; lifts, knocks and a
// single key.
#include "tests/battle/core/BattleHarness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/MoveItems.h"

namespace {

using Harness::Unit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One route step: the cell reached, its height and four times in ascending order. Travel runs from
// t1 to t2, with a lead-in from t0 and a tail up to t3, either of which may have no length. The
// tests use kind 0 for walks, 1 for jumps, 3 for flights and 4 for warps.
struct STEP {
    int32_t x, z;
    float height;
    int32_t kind;
    double t0, t1, t2, t3;
};

ROUTERESULT Plan(const std::vector<STEP>& steps, FloatTriple start) {
    // The route must hold at least one step, because the end cell and the closing times are taken
    // from the last one. A route whose last t3 is 0.6 gets lastStepEnd 0.7 and endTime 0.8.
    ROUTERESULT plan;
    plan.start = start;
    for (const STEP& s : steps)
        plan.steps.push_back(
            MOVEPLANSTEP{s.x, s.z, s.height, s.kind, {s.t0, s.t1, s.t2, s.t3}, 1.0f, {NAN, NAN, NAN, NAN}});
    const STEP& last = steps.back();
    plan.end = {static_cast<float>(last.x), static_cast<float>(last.z), last.height};
    plan.lastStepEnd = last.t3 + 0.1;
    plan.endTime = plan.lastStepEnd + 0.1;
    return plan;
}

// Straight walks of `count` cells toward +x from (x, z), 0.3 s each.
std::vector<STEP> Walk(int32_t x, int32_t z, int32_t count, int32_t dx = 1, int32_t dz = 0, double from = 0) {
    // The start cell is not part of the route. Walk(4, 4, 2, 0, 1, 0.6) gives (4, 5) from 0.6 to
    // 0.9 and (4, 6) from 0.9 to 1.2, without lead-in or tail.
    std::vector<STEP> steps;
    for (int32_t k = 1; k <= count; ++k) {
        const double t = from + 0.3 * (k - 1);
        steps.push_back({x + dx * k, z + dz * k, 0, 0, t, t, t + 0.3, t + 0.3});
    }
    return steps;
}

class MoveItemsTest : public BattleHarness {
  protected:
    // Tables are written before the battle begins: a reload frees the records it holds.
    void Begin(std::vector<float> config = {}, const FieldGridSpec& ground = {},
               std::vector<Battle::BTEFFECT_RECORD> effects = {}) {
        if (!effects.empty()) {
            ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(effects)));
            Fixture::ReloadBattleTables();
        }
        if (!config.empty()) {
            ASSERT_TRUE(
                Fixture::WriteDataFile(folders->Prog(), "BtConfig.dat", Fixture::ConfigImage(config)));
            Battle_Config(-1, 0);
        }
        WriteField("@camera 0 0 0 30 40 60\n@light 0 0 0 0 0\n", true, true, Harness::Board(), ground);
        WriteUnits({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 4, 6, UNITFLAG_ENEMY)});
        GameMode = GAMEMODE_ADVENTURE;
        ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
        // The unit can be looked up only now that the battle has begun, so a test must call Begin
        // before it uses ann.
        ann = UnitNamed("Ann");
        message.stepLength = Harness::kStep;
    }
    // Steps the item until it finishes (at most `limit` steps of `dt`).
    int Play(ANIMEITEM* item, double dt = Harness::kStep, int limit = 2000) {
        // The context holds the address of the clock, so each advance below is seen by the next
        // Run. The count leaves out the Run that reports the end: an item that finishes at once
        // gives 0.
        const ANIMECONTEXT context{nullptr, B(), nullptr, &clock, &message};
        int steps = 0;
        while (steps < limit && item->Run(context)) {
            ++steps;
            clock += dt;
            // The extremes are sampled only after a Run that goes on, and they carry over from one
            // Play to the next. A test that needs a fresh value resets it first.
            if (ann) lowest = std::min(lowest, ann->GetPosition().level);
            if (ann) highest = std::max(highest, ann->GetPosition().level);
        }
        return steps;
    }
    size_t Dispatches() const {
        // The call log is static and keeps growing, so a test that wants exact counts clears it
        // beforehand.
        return static_cast<size_t>(std::count(Fixture::FakeEffects::calls.begin(),
                                              Fixture::FakeEffects::calls.end(), "Effect_Dispatch"));
    }

    Fixture::FakeUnit* ann = nullptr;
    double clock = 0;
    FRAMEMESSAGE message;
    float lowest = 1e9f, highest = -1e9f;
};

TEST_F(MoveItemsTest, StraightWalksAreOneSegmentAndTurnsMakeTwo) {
    Begin();
    struct Case {
        const char* name;
        std::vector<STEP> route;
        size_t segments;
        int32_t endX, endZ;
    };
    // The first leg ends at (4, 4) at 0.6 s, and the second starts from that cell at that time, so
    // the joined route has no gap.
    std::vector<STEP> turn = Walk(2, 4, 2);
    for (const STEP& s : Walk(4, 4, 2, 0, 1, 0.6))
        turn.push_back(s);
    const Case cases[] = {{"five cells", Walk(2, 4, 5), 1, 7, 4}, {"one turn", turn, 2, 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ann->SetPosition({2, 4, 0}, BTLSNAP_CELL, true);
        ann->played.clear();
        // This item is only prepared, never run, so the battle is set by hand before PreparePath.
        // A second item with the same route is played below.
        ANIMEMOVEITEM move(ann, clock, Plan(c.route, {2, 4, 0}));
        move.battle = B();
        move.PreparePath();
        ASSERT_EQ(move.steps.size(), c.segments);
        // A merged segment keeps the outer times of its cells: the five-cell walk runs from 0 to
        // 1.5 s in one piece. Route times count from the clock given to the item, so the clock
        // need not go back between cases.
        EXPECT_DOUBLE_EQ(move.steps.front().t[1], c.route.front().t1);
        EXPECT_DOUBLE_EQ(move.steps.back().t[3], c.route.back().t3);

        ANIMEMOVEITEM played(ann, clock, Plan(c.route, {2, 4, 0}));
        Play(&played);
        EXPECT_EQ(ann->played, std::vector<std::string>(c.segments, "RUN"));
        EXPECT_EQ(ann->GetCell().x, c.endX);
        EXPECT_EQ(ann->GetCell().z, c.endZ);
        EXPECT_NEAR(lowest, 0.0f, 1e-3f); // it follows the flat ground
        EXPECT_EQ(ann->holdCount, 0);
    }
}

TEST_F(MoveItemsTest, AJumpRisesAboveTheHigherEndAndPlaysItsPhases) {
    Begin({5.0f, 0.25f});
    const float heightUnit = B()->grid.GetBoardData()->GetCellSize()[1];
    // A quarter of the end height 2 is 0.5, so the apex is 2.5 unless 5 divided by the height unit
    // is smaller than that.
    const float apex = 2 + std::min(0.25f * 2, 5.0f / heightUnit);
    struct Case {
        const char* name;
        STEP step;
        std::vector<std::string> played;
    };
    // The second row has t0 equal to t1 and t2 equal to t3, so the first and last motions have no
    // time and are left out.
    const Case cases[] = {
        {"three phases", {3, 4, 2, 1, 0, 0.2, 0.8, 1.0}, {"JUMP00", "JUMP01", "JUMP02"}},
        {"zero-length phases", {3, 4, 2, 1, 0, 0, 0.8, 0.8}, {"JUMP01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ann->SetPosition({2, 4, 0}, BTLSNAP_CELL, true);
        ann->played.clear();
        // Reset here, or the peak of the previous case would hide a jump that stays too low.
        highest = -1e9f;
        ANIMEMOVEITEM move(ann, clock, Plan({c.step}, {2, 4, 0}));
        // The finer step puts a sample close enough to the peak for the 0.02 tolerance below.
        Play(&move, 1.0 / 240);
        EXPECT_EQ(ann->played, c.played);
        EXPECT_NEAR(highest, apex, 0.02f);
        EXPECT_LE(highest, apex + 1e-3f);
        EXPECT_FLOAT_EQ(ann->GetPosition().level, 2.0f);
    }
}

TEST_F(MoveItemsTest, AWarpVanishesOnceHidesAndAppearsInOrder) {
    Begin({}, {},
          {Fixture::EffectRecord(990000, 1), Fixture::EffectRecord(990001, 1),
           Fixture::EffectRecord(990002, 1)});

    // A lead of 0.1 s: the vanish comes at the first evaluation, once.
    ANIMEMOVEITEM warp(ann, clock, Plan({{6, 4, 0, 4, 0, 0.1, 1.0, 1.2}}, {2, 4, 0}));
    const ANIMECONTEXT context{nullptr, B(), nullptr, &clock, &message};
    // Cleared so that the counts cover the warp alone: three dispatches to vanish and three more
    // to appear.
    Fixture::FakeEffects::calls.clear();
    ASSERT_TRUE(warp.Run(context));
    EXPECT_EQ(Dispatches(), 3u);
    EXPECT_EQ(ann->holdCount, 1);
    clock += 0.5; // into the travel: hidden, no second vanish
    ASSERT_TRUE(warp.Run(context));
    EXPECT_EQ(Dispatches(), 3u);
    EXPECT_EQ(ann->alphas, std::vector<float>{0.0f});
    Play(&warp);
    EXPECT_EQ(Dispatches(), 6u);
    EXPECT_EQ(ann->alphas, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(ann->holdCount, 0);
    EXPECT_EQ(ann->GetCell().x, 6);

    // One long step over the whole travel still hides before it shows.
    ann->alphas.clear();
    ANIMEMOVEITEM skip(ann, clock, Plan({{3, 4, 0, 4, 0, 0.3, 0.35, 0.4}}, {6, 4, 0}));
    ASSERT_TRUE(skip.Run(context));
    // The travel lasts from 0.3 to 0.35, so this step jumps from before it to after it while the
    // item still has until 0.4 to run.
    clock += 0.37;
    ASSERT_TRUE(skip.Run(context));
    EXPECT_EQ(ann->alphas, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(MoveItemsTest, AFlightRisesOverATallerUnitAndSharesItsTravelTime) {
    Begin();
    // The Orc is put on the middle cell of the route, so the second segment has to clear its three
    // levels.
    UnitNamed("Orc")->SetPosition({4, 4, 0}, BTLSNAP_CELL, true);
    UnitNamed("Orc")->heightLevels = 3;
    const std::vector<STEP> route{
        {3, 4, 0, 3, 0, 0.2, 0.4, 0.4}, {4, 4, 0, 3, 0.4, 0.4, 0.6, 0.6}, {5, 4, 0, 3, 0.6, 0.6, 0.8, 1.0}};
    ANIMEMOVEITEM flight(ann, clock, Plan(route, {2, 4, 0}));
    flight.battle = B();
    flight.PreparePath();
    ASSERT_EQ(flight.steps.size(), 3u);
    EXPECT_GE(flight.steps[1].height, 3.0f);
    EXPECT_GE(flight.steps[0].height, 1.0f); // a centre with a cell to follow
    EXPECT_DOUBLE_EQ(flight.steps[0].t[0], 0.0);
    EXPECT_DOUBLE_EQ(flight.steps[2].t[3], 1.0);
    // Each segment ends its travel exactly when the next one starts, so the flight does not pause
    // over a cell. The whole travel still runs from 0.2 to 0.8.
    for (size_t k = 0; k + 1 < flight.steps.size(); ++k)
        EXPECT_DOUBLE_EQ(flight.steps[k].t[2], flight.steps[k + 1].t[1]);
    EXPECT_NEAR(flight.steps[2].t[2], 0.8, 1e-9);

    ANIMEMOVEITEM played(ann, clock, Plan(route, {2, 4, 0}));
    Play(&played);
    EXPECT_GE(highest, 3.0f);
    EXPECT_EQ(ann->GetCell().x, 5);
    EXPECT_EQ(ann->holdCount, 0);
}

TEST_F(MoveItemsTest, AMoveWithoutTimePlacesItsUnitAtOnce) {
    Begin();
    ROUTERESULT plan = Plan(Walk(2, 4, 2), {2, 4, 0});
    // With an end time of 0 the first Run finishes the item, and Ann must already stand on the
    // last cell of the route.
    plan.endTime = 0;
    ANIMEMOVEITEM move(ann, clock, plan);
    EXPECT_EQ(Play(&move), 0);
    EXPECT_EQ(ann->GetCell().x, 4);
}

TEST_F(MoveItemsTest, ASingleBumpKeyHoldsTheUnitFromStartToEnd) {
    Begin();
    BUMPSPEC spec;
    spec.motion = 9; // unknown: no keys, the item finishes when it begins
    ANIMEBUMPITEM none(ann, spec, 0, 1);
    EXPECT_TRUE(none.keys.empty());
    EXPECT_EQ(Play(&none), 0);

    ANIMEBUMPITEM bump(ann, spec, 2.0, 3.0);
    // The key is written by hand with a time outside the item's span of 2 to 3. Retime drops that
    // 5.0 and turns the lone key into a pair, one at the start and one at the end.
    bump.keys = {{5.0, {3, 4, 1.5f}, 0, false}};
    bump.Retime();
    ASSERT_EQ(bump.keys.size(), 2u);
    EXPECT_DOUBLE_EQ(bump.keys[0].time, 2.0);
    EXPECT_DOUBLE_EQ(bump.keys[1].time, 3.0);
    EXPECT_DOUBLE_EQ(bump.impactTime, 3.0);
    bool onGround;
    // The times lie before, at, between and after the two keys: outside the span the position is
    // held, not extrapolated.
    for (double t : {1.0, 2.0, 2.5, 3.0, 9.0})
        EXPECT_FLOAT_EQ(bump.PositionAt(t, &onGround).level, 1.5f) << t;
}

TEST_F(MoveItemsTest, AKnockIsSolvedAgainOverRisingGround) {
    FieldGridSpec wall; // columns 4 and 5 two levels high, sloping up over column 3
    // The ramp runs from x = -10 to -5 and meets the top without a jump: -7.5 gives 5 and -5 gives
    // 10. Past x = 5 the ground drops straight back to 0.
    wall.height = [](float x, float) {
        return x <= -10 ? 0.0f : x < -5 ? 2 * (x + 10) : x <= 5 ? 10.0f : 0.0f;
    };
    Begin({}, wall);
    ann->SetPosition({2, 4, 0}, BTLSNAP_CELL, true);
    BUMPSPEC spec;
    spec.motion = 3;
    spec.landing = {5, 4, 0};
    ANIMEBUMPITEM knock(ann, spec, 0, 1);
    ASSERT_EQ(knock.keys.size(), 101u);
    int rose = 0;
    for (const BUMPKEY& key : knock.keys) {
        const float ground = B()->grid.LevelAt(key.position, true);
        EXPECT_GE(key.position.level, ground - 0.011f) << key.number;
        // Counts only keys that touch ground already raised, so a knock that flew over the ramp
        // and landed on top could not pass by height alone.
        if (key.onGround && ground > 0.5f) ++rose;
    }
    EXPECT_GT(rose, 0); // it ran along the rising ground
    EXPECT_FLOAT_EQ(knock.keys.back().position.x, 5.0f);
    EXPECT_DOUBLE_EQ(knock.keys.back().time, 1.0);

    // Zeroed so that the check after Play sees only the holds taken and released by this play.
    ann->holdCount = 0;
    Play(&knock);
    EXPECT_EQ(ann->holdCount, 0);
    EXPECT_EQ(ann->GetCell().x, 5);
}

} // namespace
