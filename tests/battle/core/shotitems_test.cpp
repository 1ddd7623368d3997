/*
 * Checks how a shot animation item plans its times, paths and repeats when built, and which
 * effects it starts when stepped. A test fills the shared `action` record, then builds an item,
 * whose constructor reads the record through replaced BattleSeam readers and fills `timing`.
 * RunOut steps the item on a fake clock while the replaced dispatcher notes targets in file-level
 * state that SetUp resets. Action fields, unit markers and positions must be set before the item
 * is built, because its times and paths are fixed there. The arc height, nearest point and kind
 * checks call their functions directly.
 */
#include "battle/core/ShotItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "battle/core/ActionArea.h"
#include "battle/core/EffectRequest.h"
#include "battle/core/SkillTiming.h"
#include "battle/core/UnitRecords.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The action readers answer from one record of the test.
struct FakeAction {
    int32_t effectId = 0;
    uint32_t flags = 0;
    uint32_t flags3 = 0;
    // NaN equals no number, not even itself, so a height left unset can be told apart from a real
    // 0.
    float height = kNaN;
    float distance = 0.5f; // seconds per cell
    int32_t shots = 1;
    float spread = 0;
    float sound = kNaN;
    std::string anime[2] = {"SHOT", ""};
};
// The readers look at this when called, so a field changed between two constructions affects the
// next item.
FakeAction action;
const ActionInfo* Info() {
    // Serves only as an address: the replaced readers ignore it and use `action`. Code reading
    // through it directly would get the bytes of a FakeAction.
    return reinterpret_cast<const ActionInfo*>(&action);
}

// Dispatches after the first `refuse` requests fail; the target point of
// every dispatched request is kept.
int refuse = 0;
std::vector<D3DXVECTOR3> dispatchedTargets;

class ShotItemTest : public ActionFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first, so nothing it does to the seam can undo the replacements
        // below.
        ActionFixture::SetUp();
        action = FakeAction{};
        refuse = 0;
        dispatchedTargets.clear();
        BattleSeam.ActionInfo_GetEffectId = [](const ActionInfo*) { return action.effectId; };
        BattleSeam.ActionInfo_GetFlags = [](const ActionInfo*) { return action.flags; };
        BattleSeam.ActionInfo_GetFlags3 = [](const ActionInfo*) { return action.flags3; };
        BattleSeam.ActionInfo_GetHeight = [](const ActionInfo*) { return action.height; };
        BattleSeam.ActionInfo_GetDistance = [](const ActionInfo*) { return action.distance; };
        BattleSeam.ActionInfo_GetShotCount = [](const ActionInfo*) { return action.shots; };
        BattleSeam.ActionInfo_GetSpreadAngle = [](const ActionInfo*) { return action.spread; };
        BattleSeam.ActionInfo_GetValue176 = [](const ActionInfo*) { return action.sound; };
        BattleSeam.ActionInfo_GetAnimeName = [](const ActionInfo*, int i) {
            // The view points into `action`, so it is good only until that name is changed. An
            // index of 2 or more gives an empty name.
            return i < 2 ? std::string_view(action.anime[i]) : std::string_view();
        };
    }

    void Records(std::vector<Battle::BTEFFECT_RECORD> records) {
        // A failed ASSERT leaves only this helper, not the calling test. The reload follows the
        // write so that the tables hold the new records.
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(records)));
        Fixture::ReloadBattleTables();
    }

    void Units() {
        // Ann, Bo and Di share row 4 at columns 1, 5 and 8, which gives distances of 4 and 7
        // cells. Cy stands off that row.
        Begin({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(3, "Bo", 5, 4, UNITFLAG_ENEMY),
               Harness::Unit(3, "Cy", 6, 3, UNITFLAG_ENEMY), Harness::Unit(3, "Di", 8, 4, UNITFLAG_ENEMY)});
        BattleSeam.Effect_Dispatch = [](const EFFECTREQUEST* request) -> CEffect* {
            // A refused request is neither recorded nor answered with an effect, so
            // `dispatchedTargets` holds successes only.
            if (refuse > 0) {
                --refuse;
                return nullptr;
            }
            // Only the first point is kept, so a request carrying several targets still adds one
            // entry.
            if (request->targetCount) dispatchedTargets.push_back(request->targetPoints[0]);
            return Fixture::FakeEffects::Token();
        };
        ann = Named("Ann");
    }

    // The order of the names is kept, and the tests rely on it: the first name is the fallback
    // target.
    std::vector<EFFECTPOINT> Targets(std::initializer_list<const char*> names) {
        std::vector<EFFECTPOINT> out;
        for (const char* n : names)
            out.push_back(EFFECTPOINT::On(Named(n)));
        return out;
    }

    // Runs the item step by step until it finishes; the clock where it did.
    double RunOut(ANIMESHOTITEM* item, double until = 10) {
        FRAMEMESSAGE message;
        message.stepLength = Harness::kStep;
        // The context holds the address of `clock`, so the item sees each advance of the loop
        // without a new context.
        const ANIMECONTEXT context{nullptr, B(), nullptr, &clock, &message};
        // Time restarts at 0, so items run here are built with start time 0. The limit turns an
        // item that never finishes into a late result instead of a hang.
        for (clock = 0; clock < until; clock += Harness::kStep) {
            effectsAtStep = item->started;
            if (!item->Run(context)) return clock;
            // Notes the step in which `started` leaves 0. A start in the very step that finishes
            // the item is not noted, as the return above comes first.
            if (item->started && !effectsAtStep) firstEffects = clock;
        }
        return clock;
    }

    BTLUNIT* ann = nullptr;
    SKILLTIMING timing;
    double clock = 0;
    int32_t effectsAtStep = 0;
    // Stays -1 while no start has been seen; RunOut does not reset it between calls.
    double firstEffects = -1;
};

TEST(ShotArcHeight, TheObstacleNearerAnEndOfTheWayDecides) {
    auto sample = [](float fraction, float rise, float x) {
        PATHSAMPLE s{};
        s.fraction = fraction;
        s.rise = rise;
        s.point = {x, 4, 0};
        return s;
    };
    // The expected height is the rise times the level height, divided by twice the distance to the
    // nearer end. At 0.3 that is 2 / 0.6 = 3.33, at 0.4 only 2 / 0.8 = 2.5, so 0.3 decides; 0.7
    // mirrors 0.3.
    const float h = 1.0f; // levels; a level is 2 high here
    struct Case {
        const char* name;
        std::vector<PATHSAMPLE> samples;
        float minimum;
        float expected;
    } cases[] = {
        {"equal rises at 0.3 and 0.4", {sample(0.3f, h, 3), sample(0.4f, h, 4)}, 0.1f, 2 * h / 0.6f},
        {"equal rises at 0.6 and 0.7", {sample(0.6f, h, 6), sample(0.7f, h, 7)}, 0.1f, 2 * h / 0.6f},
        {"a higher minimum stays", {sample(0.3f, h, 3)}, 50.0f, 50.0f},
        {"nothing above the line", {sample(0.3f, 0, 3), sample(0.5f, -1, 5)}, 0.1f, 0.1f},
        {"a target's own cell does not count", {sample(0.5f, 2 * h, 9)}, 0.1f, 0.1f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ShotArcHeight(c.samples, {GRIDPOINT{9, 4, 0}}, 2.0f, c.minimum), c.expected, 1e-4f)
            << c.name;
}

TEST(ShotNearestOnPath, FindsTheFootOfTheTarget) {
    const FloatTriple p = ANIMESHOTITEM::NearestOnPath({0, 0, 0}, {10, 0, 0}, {4, 3, 0});
    EXPECT_NEAR(p.x, 4, 1e-3f);
    EXPECT_NEAR(p.z, 0, 1e-3f);
    // A point past the end is held to the end of the path: 14 becomes 10.
    const FloatTriple beyond = ANIMESHOTITEM::NearestOnPath({0, 0, 0}, {10, 0, 0}, {14, 0, 0});
    EXPECT_NEAR(beyond.x, 10, 1e-3f);
}

TEST_F(ShotItemTest, KindsFollowTheActionKind) {
    // Kinds 3 and 5 share 33, so the action kind cannot be recovered from the result.
    const int32_t expected[] = {0, 0, 0, 33, 34, 33, 35, 36, 0, 0};
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(ANIMESHOTITEM::KindOfAction(k), expected[k]) << k;
}

TEST_F(ShotItemTest, CastHitsFollowTheRecordTimesAfterTheFirstMarker) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(500, 1);
    r.duration = 1.0f;
    r.times[0] = 0.1f;
    r.times[1] = 0.3f;
    Records({r});
    Units();
    // Pairs of marker id and seconds. Marker 5 is earliest but does not start the effect: 2.0 +
    // 0.4 from marker 2 gives 2.4.
    static_cast<Fixture::FakeUnit*>(ann)->markers = {{2, 0.4}, {3, 0.6}, {5, 0.1}};
    action.effectId = 500;
    ANIMESHOTITEM item(ANIMEKIND_SHOT_CAST, B(), ann, Targets({"Bo"}), &timing, Info(), 2.0);
    EXPECT_DOUBLE_EQ(item.effectTime, 2.4);
    EXPECT_DOUBLE_EQ(item.effectEnd, 3.4);
    // The item outlasts the effect by 0.2, equal to the gap between the markers at 0.4 and 0.6.
    EXPECT_DOUBLE_EQ(item.end, 3.6);
    EXPECT_DOUBLE_EQ(timing.start, 2.0);
    EXPECT_DOUBLE_EQ(timing.secondStart, 2.4);
    EXPECT_DOUBLE_EQ(timing.end, 3.6);
    ASSERT_EQ(timing.hits.size(), 2u);
    // Record times count from the effect start: 2.4 + 0.1 and 2.4 + 0.3.
    EXPECT_NEAR(timing.hits.begin()->first, 2.5, 1e-6);
    EXPECT_NEAR(timing.hits.rbegin()->first, 2.7, 1e-6);
    EXPECT_NEAR(timing.lastHit, 3.3, 1e-9);

    // Without a record: half a second, one hit in its middle, the cast anime.
    action.effectId = 501;
    action.anime[0] = "*";
    ANIMESHOTITEM bare(ANIMEKIND_SHOT_CAST, B(), ann, Targets({"Bo"}), &timing, Info(), 0.0);
    EXPECT_EQ(bare.anime, ANIMEID::FromKind(ANIMEKIND_CAST));
    EXPECT_DOUBLE_EQ(bare.effectEnd, 0.9);
    // `timing` is reused from the first item, so a size of 1 also shows that the constructor drops
    // old hits.
    ASSERT_EQ(timing.hits.size(), 1u);
    EXPECT_NEAR(timing.hits.begin()->first, 0.65, 1e-9);
}

TEST_F(ShotItemTest, EffectsStartAtTheEffectTimeAndTheItemEndsAtTheEffectEnd) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(500, 1);
    r.duration = 0.5f;
    Records({r});
    Units();
    static_cast<Fixture::FakeUnit*>(ann)->markers = {{1, 0.3}};
    action.effectId = 500;
    ANIMESHOTITEM item(ANIMEKIND_SHOT_CAST, B(), ann, Targets({"Bo"}), &timing, Info(), 0.0);
    const double finished = RunOut(&item);
    EXPECT_EQ(static_cast<Fixture::FakeUnit*>(ann)->played, std::vector<std::string>{"SHOT"});
    EXPECT_EQ(item.started, 1);
    // The clock moves in whole steps, so a start or finish may be seen up to one step late.
    EXPECT_NEAR(firstEffects, 0.3, Harness::kStep + 1e-9);
    EXPECT_NEAR(finished, 0.8, Harness::kStep + 1e-9);
    EXPECT_EQ(item.shotState, SHOTSTATE_DONE);
}

TEST_F(ShotItemTest, ThreeTargetsGetOneEffectEachElseOneAtTheChosenTarget) {
    struct Case {
        const char* name;
        uint32_t flags;
        int refused;
        int32_t started;
        const char* aimedAt; // the last dispatched target
    } cases[] = {
        {"one per target", 0, 0, 3, "Di"},
        {"single flag: the first", Battle::BTEFFECT_FLAG_SINGLE, 0, 1, "Bo"},
        {"none started: the first", 0, 3, 1, "Bo"},
        {"none started, flag 0x40: the farthest", Battle::BTEFFECT_FLAG_SHARE_40, 3, 1, "Di"},
        {"one carrying all", 0x200, 0, 1, "Bo"},
    };
    std::vector<Battle::BTEFFECT_RECORD> records;
    for (const Case& c : cases) {
        // Ids run from 500 in case order; the loop below finds each record again by the same
        // index.
        Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(500 + static_cast<int32_t>(records.size()), 1);
        r.duration = 0.2f;
        r.flags = c.flags;
        records.push_back(r);
    }
    Records(records);
    Units();
    for (const Case& c : cases) {
        action.effectId = 500 + static_cast<int32_t>(&c - cases);
        // With 3 refusals each target's own request fails, and the fourth, the fallback, is the
        // one that succeeds.
        refuse = c.refused;
        dispatchedTargets.clear();
        ANIMESHOTITEM item(ANIMEKIND_SHOT_CAST, B(), ann, Targets({"Bo", "Cy", "Di"}), &timing, Info(), 0.0);
        RunOut(&item);
        EXPECT_EQ(item.started, c.started) << c.name;
        ASSERT_FALSE(dispatchedTargets.empty()) << c.name;
        D3DXVECTOR3 expected;
        Named(c.aimedAt)->GetMiddleWorldPoint(&expected);
        const D3DXVECTOR3 got = dispatchedTargets.back();
        EXPECT_NEAR(got.x, expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(got.z, expected.z, 1e-3f) << c.name;
    }
}

TEST_F(ShotItemTest, ShotsHitAtTheirDistanceAndRepeatsAreCapped) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(500, 1);
    Records({r});
    Units();
    action.effectId = 500;
    // Bo stands 4 cells away, Di 7: half a second a cell.
    ANIMESHOTITEM single(ANIMEKIND_SHOT_SINGLE, B(), ann, Targets({"Bo", "Di"}), &timing, Info(), 0.0);
    ASSERT_EQ(single.paths.size(), 2u);
    EXPECT_NEAR(single.paths[0].hitTime - single.effectTime, 2.0, 1e-3);
    EXPECT_NEAR(single.paths[1].hitTime - single.effectTime, 3.5, 1e-3);
    // The effect lasts until the farthest target is hit, 7 cells * 0.5 = 3.5 seconds.
    EXPECT_NEAR(single.effectEnd - single.effectTime, 3.5, 1e-3);
    EXPECT_EQ(timing.hits.size(), 2u);

    struct Case {
        int32_t asked, played;
        // Asking for 0 still plays one shot, and exactly 32 passes unlogged; only a cut count
        // writes the line.
        bool logged;
    } cases[] = {{0, 1, false}, {5, 5, false}, {32, 32, false}, {5000, 32, true}};
    for (const Case& c : cases) {
        action.shots = c.asked;
        // Cleared for each case so that the count covers this construction alone.
        folders->ClearLog();
        ANIMESHOTITEM spread(ANIMEKIND_SHOT_SPREAD, B(), ann, Targets({"Bo"}), &timing, Info(), 0.0);
        EXPECT_EQ(spread.repeats, c.played) << c.asked;
        EXPECT_EQ(LogLines("ANIMESHOTITEM: 5000 shots asked, 32 played").size(), c.logged ? 1u : 0u)
            << c.asked;
    }
    action.shots = 3;
    action.spread = 0.5f;
    ANIMESHOTITEM spread(ANIMEKIND_SHOT_SPREAD, B(), ann, Targets({"Bo"}), &timing, Info(), 0.0);
    dispatchedTargets.clear();
    RunOut(&spread);
    ASSERT_EQ(dispatchedTargets.size(), 3u);
    // The middle shot flies straight at the target, the outer two to its sides.
    D3DXVECTOR3 bo;
    Named("Bo")->GetMiddleWorldPoint(&bo);
    EXPECT_NEAR(dispatchedTargets[1].x, bo.x, 1e-2f);
    EXPECT_NEAR(dispatchedTargets[1].z, bo.z, 1e-2f);
    // The outer shots lie equally far to either side, so their z values add up to twice Bo's. This
    // relies on Ann and Bo sharing a row.
    EXPECT_NEAR(dispatchedTargets[0].z, -dispatchedTargets[2].z + 2 * bo.z, 1e-2f);
}

TEST_F(ShotItemTest, AHighTargetIsShotAtALoweredPointOverAnArc) {
    Records({Fixture::EffectRecord(500, 1)});
    Units();
    action.effectId = 500;
    action.height = 2.0f;
    // Bo is raised to level 6 before the item is built, as the aim point is computed in the
    // constructor.
    Named("Bo")->SetPosition({5, 4, 6}, 0, true);
    ANIMESHOTITEM item(ANIMEKIND_SHOT_ARC, B(), ann, Targets({"Bo"}), &timing, Info(), 0.0);
    ASSERT_EQ(item.paths.size(), 1u);
    EXPECT_TRUE(item.arc);
    // The aim sits just 0.05 above the launch level, not up at Bo's own level.
    EXPECT_NEAR(item.paths[0].aim.level, item.paths[0].launch.level + 0.05f, 1e-4f);
    EXPECT_FLOAT_EQ(item.paths[0].arcHeight, 2.0f);
    // The elevation is steep, so the second anime is not taken.
    EXPECT_EQ(std::string(item.anime.GetNameOrEmpty()), "SHOT");
}

} // namespace
