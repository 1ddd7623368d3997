// The skyfall storm of number 184 on the effect harness: the camera it holds
// and gives back, the field light, its four phases and their clocks, the
// bolts it drops on the board (or not, without one) and the sounds of every
// third, and a storm cleared or stepped coarsely.
#include "effect/catalogue/SkyfallStorm.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/catalogue/SparkProjectiles.h"
#include "effect/framework/EffectCamera.h"
#include "field/BoardMesh.h"
#include "tests/effect/catalogue/SecondRun.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

using K = EffectEventKind;

int LiveStorms() {
    return LiveOf<CSkyfallStorm>();
}

class SkyfallStormTest : public SecondRunTest {
  protected:
    void SetUp() override {
        SecondRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"wind_0"});
    }
    // A flat 10 x 8 board of 5-unit cells from (-25, -20) to (25, 20) at
    // height 3 (snapped to 2.5).
    static std::unique_ptr<CBoardMesh> MakeBoard() {
        FieldGridSpec spec;
        spec.height = [](float, float) { return 3.0f; };
        return FieldMakeBoard(spec);
    }
    static std::vector<D3DXVECTOR3> Targets(int n) { return CatalogueTargets(n); }
    static bool LightIsDimmed(const EffectHarness& h) { return CatalogueLightDimmed(h); }
    // Steps until the storm is gone; the harness's time it went.
    static float RunStorm(EffectHarness& h, bool* heldThroughout) {
        *heldThroughout = true;
        while (LiveStorms() > 0 && h.Time() < 12) {
            *heldThroughout = *heldThroughout && h.CameraHolds() == 1;
            h.Step();
        }
        // The storm's first update is the harness's first frame.
        return h.Time() - h.StepLength();
    }
};

TEST_F(SkyfallStormTest, TheStormHoldsTheCameraForItsPathAndGivesTheFieldBack) {
    for (float step : {1.0f / 60.0f, 0.1f})
        for (int points : {1, 3}) {
            SCOPED_TRACE("step " + std::to_string(step) + " points " + std::to_string(points));
            EffectHarness h(5489, step);
            h.Dispatch({.number = 184, .targets = Targets(points)});
            // Once, at the targets' centre, at once.
            ASSERT_EQ(h.Count(K::Launch), 1);
            const D3DXVECTOR3 centre(2.0f * static_cast<float>(points - 1), 0, 5);
            EXPECT_EQ(h.First(K::Launch)->point, centre);
            EXPECT_EQ(LiveStorms(), 1);
            EXPECT_EQ(h.CameraHolds(), 1);
            const CEffectCamera& camera = CEffectCamera::GetInstance();
            ASSERT_EQ(camera.keys.size(), 6u);
            EXPECT_NEAR(camera.totalTime, SKYFALL_STORM_END, 1e-4f);
            EXPECT_EQ(camera.keys[1].lookAt, centre + D3DXVECTOR3(0, 6.5f, 0));
            EXPECT_EQ(camera.keys[2].lookAt, centre + D3DXVECTOR3(0, 35, 0));
            EXPECT_EQ(camera.keys[5].lookAt, centre);
            EXPECT_FLOAT_EQ(camera.keys[3].distance, 100);
            bool held = false;
            const float ended = RunStorm(h, &held);
            EXPECT_TRUE(held);
            EXPECT_TRUE(LightIsDimmed(h));
            // Each of the four phase clocks ends at the step that reaches it.
            EXPECT_GE(ended + 1e-3f, SKYFALL_STORM_END);
            EXPECT_LE(ended, SKYFALL_STORM_END + 4 * step + 1e-3f);
            EXPECT_EQ(h.CameraHolds(), 0);
            EXPECT_FALSE(camera.IsHeld());
            EXPECT_TRUE(h.RunUntilDone(2.0f)) << h.Log();
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
            EXPECT_EQ(h.Count(K::CameraHold), 1);
            EXPECT_EQ(h.Count(K::CameraRelease), 1);
            std::map<std::string, int> heard;
            for (const std::string& name : h.Names(K::Sound))
                ++heard[name];
            for (const char* once : {"ef045z", "ef077", "ef075", "ef374", "ef148"})
                EXPECT_EQ(heard[once], 1) << once;
            // The rising phase's two streams over its 2 s, one sound per
            // step at most: a step of 0.1 s that carries two of the first
            // stream's emissions plays one.
            EXPECT_LE(heard["ef70z"], 20);
            EXPECT_GE(heard["ef70z"], step < 0.05f ? 19 : 16);
            EXPECT_NEAR(heard["ef359"], 11, 1);
            EXPECT_EQ(heard.size(), 7u);
            // Shakes at the rise and the fall.
            EXPECT_EQ(h.Count(K::CameraShake), 2);
            EXPECT_EQ(h.Count(K::Billboard, "wind_0"), 16);
            EXPECT_EQ(h.Count(K::Shape, "effect24"), 1);
            EXPECT_GT(h.Count(K::Shape, "effect06"), 8);
        }
}

TEST_F(SkyfallStormTest, ClearingTheStormMidwayReleasesTheCameraAndBringsTheLightBack) {
    std::unique_ptr<CBoardMesh> board = MakeBoard();
    ASSERT_NE(board, nullptr);
    for (float at : {0.5f, 3.0f, 6.0f, 8.0f}) {
        SCOPED_TRACE(at);
        EffectHarness h(5489, 0.1f);
        h.Dispatch({.number = 184, .targets = Targets(3)});
        h.RunFor(at);
        EXPECT_EQ(h.CameraHolds(), 1);
        EXPECT_LT(h.FieldLight(), 1.0f);
        Effect_ClearAll();
        EXPECT_EQ(h.CameraHolds(), 0);
        EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
        EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
        EXPECT_EQ(h.LiveEffects(), 0);
    }
}

TEST_F(SkyfallStormTest, WithoutABoardTheFallingPhaseDropsNothingButLastsItsTime) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(CBoardMesh::GetCurrent(), nullptr);
        EffectHarness h(5489, step);
        CSkyfallStorm* storm = SkyfallStorm_Launch({0, 0, 5}, true);
        ASSERT_NE(storm, nullptr);
        int falling = 0;
        while (LiveStorms() > 0 && h.Time() < 12) {
            h.Step();
            if (LiveStorms() > 0 && storm->phase == 2) ++falling;
        }
        EXPECT_GE(static_cast<float>(falling) * step + 1e-3f, SKYFALL_FALL_END);
        EXPECT_LE(static_cast<float>(falling) * step, SKYFALL_FALL_END + step + 1e-3f);
        EXPECT_EQ(h.Count(K::Effect, "CSparkBoltStrike"), 0);
        EXPECT_EQ(h.Count(K::Sound, "ef084"), 0);
        EXPECT_TRUE(h.RunUntilDone(2.0f)) << h.Log();
    }
}

TEST_F(SkyfallStormTest, BoltsFallOnTheBoardsCellsAndEveryThirdIsHeard) {
    std::unique_ptr<CBoardMesh> board = MakeBoard();
    ASSERT_NE(board, nullptr);
    for (bool sounds : {true, false})
        for (float step : {1.0f / 60.0f, 0.1f}) {
            SCOPED_TRACE(std::string(sounds ? "sounds " : "quiet ") + std::to_string(step));
            EffectHarness h(5489, step);
            const D3DXVECTOR3 centre(0, 2, 5);
            CSkyfallStorm* storm = SkyfallStorm_Launch(centre, sounds);
            ASSERT_NE(storm, nullptr);
            std::set<const CSparkBoltStrike*> before, now;
            // The sound flags of each step's new bolts, and of the bolts the
            // storm counted in that step: the 1st, 4th, 7th, ... are heard.
            size_t made = 0;
            int flagged = 0, wanted = 0;
            while (LiveStorms() > 0 && h.Time() < 12) {
                const uint32_t counted = storm->boltCount;
                h.Step();
                if (LiveStorms() > 0)
                    for (uint32_t i = counted; i < storm->boltCount; ++i)
                        wanted += sounds && i % 3 == 0 ? 1 : 0;
                before.swap(now);
                now.clear();
                SlotList<CEffect>& all = Effect_Manager().effects;
                for (int32_t i = 0; i < all.Count(); ++i) {
                    auto* bolt = dynamic_cast<CSparkBoltStrike*>(all.Get(i));
                    if (!bolt) continue;
                    now.insert(bolt);
                    if (before.count(bolt) != 0) continue;
                    ++made;
                    flagged += bolt->playSounds;
                    const D3DXVECTOR3& to = bolt->to;
                    // Over a cell centre, aimed 13.5 above it, from 50-75
                    // above the storm's height.
                    EXPECT_LE(std::fabs(to.x), 22.5f + 1e-3f);
                    EXPECT_LE(std::fabs(to.z), 17.5f + 1e-3f);
                    EXPECT_NEAR(std::fmod(to.x + 22.5f, 5.0f), 0, 1e-3f);
                    EXPECT_NEAR(to.y, board->BoundsMax.y + 13.5f, 1e-3f);
                    const float h0 = bolt->position.y - (to.y - 13.5f) - centre.y;
                    EXPECT_GE(h0, 50 - 1e-3f);
                    EXPECT_LE(h0, 75 + 1e-3f);
                    EXPECT_FLOAT_EQ(bolt->position.x, to.x);
                    EXPECT_FLOAT_EQ(bolt->size, 5);
                }
                // Cumulative, so each step's new bolts are checked as made.
                EXPECT_EQ(flagged, wanted);
            }
            // One bolt every 0.02 s of the falling phase.
            EXPECT_NEAR(static_cast<int>(made), 125, 1);
            ASSERT_EQ(made, static_cast<size_t>(h.Count(K::Effect, "CSparkBoltStrike")));
            // The last bolts burst after the storm: up to 1.2 s and their
            // sparks.
            EXPECT_TRUE(h.RunUntilDone(1.2f + 0.45f + 2 * step)) << h.Log();
            const int third = static_cast<int>((made + 2) / 3);
            if (sounds) {
                for (const char* name : {"ef084", "ef101z", "ef24z", "ef933"})
                    EXPECT_EQ(h.Count(K::Sound, name), third) << name;
            } else {
                EXPECT_EQ(h.Count(K::Sound), 0) << h.Log();
            }
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
        }
}

TEST_F(SkyfallStormTest, ALongStepInTheGatheringRunsItsCueMakesNoRaysAndMovesOn) {
    EffectHarness h(5489, 3.0f);
    CSkyfallStorm* storm = SkyfallStorm_Launch({0, 0, 5}, true);
    ASSERT_NE(storm, nullptr);
    h.Step();
    EXPECT_EQ(storm->phase, 0);
    h.ClearEvents();
    h.Step();
    EXPECT_EQ(storm->phase, 1);
    EXPECT_FLOAT_EQ(storm->elapsed, 0);
    EXPECT_EQ(h.Count(K::Billboard, "wind_0"), 16);
    EXPECT_EQ(h.Count(K::Shape, "effect24"), 1);
    EXPECT_EQ(h.Count(K::Billboard, "circle_18"), 3);
    EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 1);
    EXPECT_EQ(h.Count(K::Billboard, "spark_ball"), 0);
    const std::vector<std::string> sounds = {"ef075", "ef374", "ef148"};
    EXPECT_EQ(h.Names(K::Sound), sounds);
    ASSERT_EQ(h.Count(K::CameraShake), 1);
    EXPECT_FLOAT_EQ(h.First(K::CameraShake)->values[1], 0.65f);
    // The rising phase's clock starts over: its 2 s take the next step.
    h.Step();
    EXPECT_EQ(storm->phase, 2);
    EXPECT_TRUE(h.RunUntilDone(12)) << h.Log();
}

TEST_F(SkyfallStormTest, AFailedRingEndsTheStorm) {
    ExpectAFailedShapeEndsIt([]() -> CEffect* { return SkyfallStorm_Launch({0, 0, 5}, false); }, 1.0f, 0.1f);
}

} // namespace
