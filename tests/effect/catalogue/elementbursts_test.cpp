// Element bursts on the effect harness: each number's course at one and
// three targets and two steps, and the edge cases of their timelines.
#include "effect/catalogue/ElementBursts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SparkGeysers.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Plays numbered burst effects on the harness and compares what it records with expected
// timelines. The table-driven check dispatches a number, steps until its controllers are gone,
// lets the leftover particles run out and only then counts sounds, flashes, shakes and pictures.
// The other tests dispatch or construct one effect, read its controller's fields while it is still
// alive, and use very long steps to show that what falls due inside a step is still made.
// Controllers remove themselves, so a pointer to one must not be read once its live count may be
// zero.
struct BurstRun {
    int32_t number;
    // Tells the check both that one controller per target has started and when the last of them
    // has gone.
    int (*controllers)();
    float endFrom, endTo; // when the controller ends (a step more allowed)
    // Compared whole, with order and repeats, against the same list for one target and for three,
    // so unlike flashes and shakes it is not multiplied by the targets.
    std::vector<std::string> sounds;
    int flashes = -1; // per target; -1: not counted
    int shakes = 1;   // per target
    // Seconds allowed after the controllers have ended for everything they left behind to finish,
    // not a time from the dispatch.
    float longestLife = 3.5f;
};

class ElementBurstsTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders,
                                   {"wind_00", "wind_03", "circle_04", "thunder_00", "ice_04", "ice_05"});
    }
    void Check(const BurstRun& run) {
        for (float step : {1.0f / 60.0f, 0.1f}) {
            for (int points : {1, 3}) {
                SCOPED_TRACE("effect " + std::to_string(run.number) + " step " + std::to_string(step) +
                             " points " + std::to_string(points));
                // A new harness for each step and target count keeps the recorded events of one
                // combination out of the next.
                EffectHarness h(5489, step);
                EffectHarnessRequest r{.number = run.number};
                for (int i = 0; i < points; ++i)
                    r.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
                // Every number gets a source 6 to the left of the first target, whether or not its
                // course needs one.
                r.sources.push_back(D3DXVECTOR3(-6, 0, 5));
                EXPECT_NE(h.Dispatch(r), nullptr);
                // Checked before any step: the controllers exist as soon as the dispatch returns.
                EXPECT_EQ(run.controllers(), points);
                int endFrame = 0;
                // The frame limit keeps a controller that never ends from hanging the test.
                // endFrame then stays 0, the end time comes out negative and the endFrom check
                // fails.
                while (run.controllers() > 0 && h.Frame() < 1000) {
                    h.Step();
                    if (run.controllers() == 0) endFrame = h.Frame();
                }
                // The first step counts as time zero, so frame n stands for (n - 1) steps. With a
                // step of 0.1 s, an end on frame 7 is 0.6 s.
                const float ended = static_cast<float>(endFrame - 1) * step;
                EXPECT_GE(ended + 1e-4f, run.endFrom);
                // An end falling between two frames is only seen on the later one. An end due at
                // 0.6 s may therefore show as late as 0.7 s with the coarse step.
                EXPECT_LE(ended, run.endTo + step + 1e-4f);
                // Has to come before the counts below, which also cover what is made after the
                // controllers are gone.
                EXPECT_TRUE(h.RunUntilDone(run.longestLife)) << h.Log();
                EXPECT_EQ(h.Names(K::Sound), run.sounds);
                if (run.flashes >= 0) {
                    EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), run.flashes * points);
                }
                EXPECT_EQ(h.Count(K::CameraShake), run.shakes * points);
                // The bursts may shake the camera but must not leave it held.
                EXPECT_EQ(h.CameraHolds(), 0);
                EXPECT_GT(h.Count(K::Billboard) + h.Count(K::Shape), 0);
            }
        }
    }
};

TEST_F(ElementBurstsTest, EachNumberRunsItsCourse) {
    // The window from 0.8 to 0.84 s holds the emission at 0.81 s, the one that turns the spiral
    // into its burst.
    Check({.number = 9,
           .controllers = LiveOf<CSpiralCharge>,
           .endFrom = 0.8f,
           .endTo = 0.84f,
           .sounds = {"ef109", "ef933", "ef153", "ef931", "ef933"},
           .flashes = 1});
    Check({.number = 14,
           .controllers = LiveOf<CWindSpin>,
           .endFrom = 0.6f,
           .endTo = 0.6f,
           .sounds = {"ef810", "ef061", "ef810", "ef061"},
           .flashes = 1});
    Check({.number = 178,
           .controllers = LiveOf<CSmokeStream>,
           .endFrom = 2.0f,
           .endTo = 2.0f,
           .sounds = {"ef064", "ef077"},
           .flashes = 1,
           .longestLife = 5});
    Check({.number = 156,
           .controllers = LiveOf<CFireBurst>,
           .endFrom = 0.5f,
           .endTo = 0.5f,
           .sounds = {"ef073", "ef060", "ef061", "ef803", "ef078b"},
           .flashes = 1});
    Check({.number = 160,
           .controllers = LiveOf<CBlastCluster>,
           .endFrom = 0.5f,
           .endTo = 0.55f,
           .sounds = {"ef073", "ef060", "ef061"}});
    // Gathering, waiting and the swirls after the blast: 1.95 s, each phase
    // starting from its own step.
    Check({.number = 3,
           .controllers = LiveOf<CDomeBlast>,
           .endFrom = 1.95f,
           .endTo = 2.15f,
           .sounds = {"ef075", "ef929b", "ef078b", "ef079"},
           .flashes = 2,
           .longestLife = 4.5f});
    Check({.number = 15,
           .controllers = LiveOf<CWhirlwindColumn>,
           .endFrom = 1.0f,
           .endTo = 1.0f,
           .sounds = {"ef077", "ef121"},
           .flashes = 1,
           .longestLife = 4.5f});
    Check({.number = 140,
           .controllers = LiveOf<CLightBurst>,
           .endFrom = 0.25f,
           .endTo = 0.25f,
           .sounds = {"ef060", "ef061", "ef810", "ef933"},
           .flashes = 1});
    // The one row that expects no shake at all. It is also the shortest, over before the third
    // coarse frame's clock of 0.2 s.
    Check({.number = 144,
           .controllers = LiveOf<CIceShardBurst>,
           .endFrom = 0.18f,
           .endTo = 0.18f,
           .sounds = {"ef061", "ef093", "ef095"},
           .flashes = 1,
           .shakes = 0});
    Check({.number = 148,
           .controllers = LiveOf<CThunderBurst>,
           .endFrom = 0.7f,
           .endTo = 0.7f,
           .sounds = {"ef153", "ef931", "ef933", "ef060", "ef073"},
           .flashes = 1});
    // The vortex ends in its fire blast, which shakes and sounds again.
    Check({.number = 2,
           .controllers = LiveOf<CFireVortex>,
           .endFrom = 0.4f,
           .endTo = 0.43f,
           .sounds = {"ef072", "ef063", "ef064"},
           .shakes = 2});
}

TEST_F(ElementBurstsTest, TheFireSparksComeWithBothFireBursts) {
    for (int32_t number : {156, 160}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        h.Dispatch({.number = number, .targets = {{0, 0, 5}}});
        // One step is enough: the sparks belong to the start of the burst, not to its later
        // course.
        h.Step();
        EXPECT_GE(h.Count(K::Billboard, "ball_02"), 24);
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

TEST_F(ElementBurstsTest, ALongStepOfTheSpiralBurstsAtTheFirstEmissionThatReachesIt) {
    // A step this long puts many emissions into one update, so the controller has to work through
    // them in turn instead of making one per frame.
    EffectHarness h(5489, 0.45f);
    auto* charge = static_cast<CSpiralCharge*>(h.Dispatch({.number = 9, .targets = {{0, 0, 5}}}));
    ASSERT_NE(charge, nullptr);
    h.Step(2); // 15 emissions, all of the spiral
    // Each emission makes two, so the emissions at 0, 0.03 and so on up to 0.42 s give 30.
    EXPECT_EQ(charge->count, 30);
    EXPECT_EQ(h.Count(K::CameraShake), 0);
    h.Step(); // 0.45 to 0.9: twelve more, then the one at 0.81 bursts
    // The burst removes the controller within the same step, so charge must not be read from here
    // on.
    EXPECT_EQ(LiveOf<CSpiralCharge>(), 0);
    int spiral = 0, burst = 0;
    // Spiral and burst share the picture "circle_02"; a first value below 1 marks the spiral's.
    for (const EffectEvent& b : h.Events(K::Billboard))
        if (b.name == "circle_02") (b.values[0] < 1 ? spiral : burst) += 1;
    // 15 emissions and then 12 more, two pictures each: 27 * 2 = 54.
    EXPECT_EQ(spiral, 54);
    // The step runs on to 0.9 s, past further emission times, yet nothing follows the burst.
    EXPECT_EQ(burst, 1);
    EXPECT_EQ(h.Count(K::CameraShake), 1);
    EXPECT_TRUE(h.RunUntilDone(4));
}

TEST_F(ElementBurstsTest, TheSmokeStreamLastsAtLeastHalfASecond) {
    // One value below the minimum, one exactly on it and one above that must be kept as given.
    for (float given : {0.2f, 0.5f, 1.0f}) {
        SCOPED_TRACE(given);
        EffectHarness h;
        auto* stream = new CSmokeStream({-6, 0, 5}, {0, 0, 5}, 1, given, true);
        EXPECT_FLOAT_EQ(stream->duration, std::max(given, 0.5f));
        // The first step only brings the stream to its time zero, so the runs below measure from
        // there. For 0.2 s given, it must live at 0.45 s and be gone at 0.55 s.
        h.Step();
        h.RunFor(stream->duration - 0.05f);
        EXPECT_EQ(LiveOf<CSmokeStream>(), 1);
        h.RunFor(0.1f);
        EXPECT_EQ(LiveOf<CSmokeStream>(), 0);
        EXPECT_EQ(h.Count(K::CameraShake), 1);
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

TEST_F(ElementBurstsTest, TheIceBurstThrows24ShardsWithATwinkleForEveryOther) {
    for (float step : {1.0f / 60.0f, 1.0f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 144, .targets = {{0, 0, 5}}});
        EXPECT_TRUE(h.RunUntilDone(6));
        // Only the sum is fixed. How the shards divide between the two pictures is left open, as
        // long as both appear.
        EXPECT_EQ(h.Count(K::Billboard, "ice_04") + h.Count(K::Billboard, "ice_05"), 24);
        EXPECT_GT(h.Count(K::Billboard, "ice_04"), 0);
        EXPECT_GT(h.Count(K::Billboard, "ice_05"), 0);
        // Counts the twinkles that share the frame of the first one. A step of a second makes all
        // twelve together, while the fine step spreads them out and needs only two there.
        int twinkles = 0;
        for (const EffectEvent& b : h.Events(K::Billboard))
            if (b.name == "cross_00" && b.frame == h.First(K::Billboard, "cross_00")->frame) ++twinkles;
        EXPECT_GE(twinkles, step == 1.0f ? 12 : 2);
        // Twelve twinkles, each leaving a still copy at a third and at two
        // thirds of its life (a step of a second passes those at once).
        const std::vector<std::vector<float>> copies = TrailCopyMoments(h, "cross_00");
        EXPECT_EQ(copies.size(), 12u);
        if (step == 1.0f) continue;
        for (const std::vector<float>& moments : copies) {
            // Stops the test before the two moments are read from a shorter list.
            ASSERT_EQ(moments.size(), 2u);
            // Moments are shares of a 0.7 s life, so one step is step / 0.7 of it, about 0.024 at
            // sixty frames a second.
            EXPECT_NEAR(moments[0], 1 / 3.0f, step / 0.7f + 1e-4f);
            EXPECT_NEAR(moments[1], 2 / 3.0f, step / 0.7f + 1e-4f);
        }
    }
}

TEST_F(ElementBurstsTest, TheWhirlwindMakesAllItsArcsUpTheColumn) {
    for (float step : {1.0f / 60.0f, 0.5f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        auto* column = static_cast<CWhirlwindColumn*>(h.Dispatch({.number = 15, .targets = {{0, 0, 5}}}));
        ASSERT_NE(column, nullptr);
        // The fields are read now because the column no longer exists once the run below is over.
        EXPECT_EQ(column->total, 180);
        EXPECT_EQ(column->middle, D3DXVECTOR3(0, 15, 5));
        EXPECT_TRUE(h.RunUntilDone(5));
        // The number must not depend on the step: half-second steps may neither drop arcs nor make
        // extra ones.
        EXPECT_EQ(h.Count(K::Billboard, "wind_00"), 180);
        // Both start beyond the limits tested below, so a run without a single arc fails instead
        // of passing.
        float lowest = 100, highest = -100;
        for (const EffectEvent& b : h.Events(K::Billboard))
            if (b.name == "wind_00") {
                lowest = std::min(lowest, b.point.y);
                highest = std::max(highest, b.point.y);
            }
        EXPECT_LT(lowest, 1);
        EXPECT_GT(highest, 25);
        EXPECT_GE(h.Count(K::Billboard, "wind_03"), 5);
    }
}

TEST_F(ElementBurstsTest, TheDomeBlastGathersWaitsAndBlasts) {
    EffectHarness h;
    auto* dome = static_cast<CDomeBlast*>(h.Dispatch({.number = 3, .targets = {{0, 0, 5}}}));
    ASSERT_NE(dome, nullptr);
    // The three runs add up to 0.55, 1.15 and 1.25 s, one moment inside each phase, with the blast
    // between the last two.
    h.RunFor(0.55f);
    EXPECT_EQ(dome->phase, CDomeBlast::Gathering);
    const int gathered = h.Count(K::Billboard, "ball_02");
    EXPECT_GE(gathered, 35);
    EXPECT_EQ(h.Count(K::CameraShake), 0);
    h.RunFor(0.6f);
    EXPECT_EQ(dome->phase, CDomeBlast::Waiting);
    // No dome may show before the blast, so the seven counted below all come from it.
    EXPECT_EQ(h.Count(K::Shape, "effect06"), 0);
    h.RunFor(0.1f);
    EXPECT_EQ(dome->phase, CDomeBlast::Swirling);
    EXPECT_EQ(h.Count(K::Shape, "effect06"), 7); // six domes and the shock ring
    EXPECT_EQ(h.Count(K::Shape, "effect09"), 3);
    EXPECT_EQ(h.Count(K::CameraShake), 1);
    EXPECT_TRUE(h.RunUntilDone(5));
    EXPECT_GE(h.Count(K::Billboard, "smoke_00") + h.Count(K::Billboard, "circle_18"), 1);
}

TEST_F(ElementBurstsTest, TheThunderBurstThrowsArcsBoltsAndTwinkles) {
    EffectHarness h;
    auto* burst = static_cast<CThunderBurst*>(h.Dispatch({.number = 148, .targets = {{0, 0, 5}}}));
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->layer, 2);
    EXPECT_TRUE(h.RunUntilDone(3));
    const std::vector<EffectEvent> bolts = h.Events(K::Effect);
    int travelling = 0;
    for (const EffectEvent& e : bolts)
        if (e.name == "CTravellingBolt") ++travelling;
    // 35 arcs and about half of 70 outward bolts.
    EXPECT_GE(travelling, 50);
    // 35 arcs and all 70 bolts would make 105, the most there can be. The lower limit of 50 still
    // needs 15 of the bolts.
    EXPECT_LE(travelling, 105);
    EXPECT_GE(h.Count(K::Billboard, "ball_02"), 140);
}

TEST_F(ElementBurstsTest, TheWindSpinMakesAtMost24Winds) {
    for (float step : {1.0f / 60.0f, 0.1f, 1.0f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 14, .targets = {{0, 0, 5}}});
        EXPECT_TRUE(h.RunUntilDone(6));
        EXPECT_LE(h.Count(K::Billboard, "wind_03"), 24);
        EXPECT_GE(h.Count(K::Billboard, "wind_03"), 19);
        // The controller lasts 0.6 s, so a step of a second covers its whole course and must make
        // the full 24. Shorter steps may end up to five short.
        if (step == 1.0f) {
            EXPECT_EQ(h.Count(K::Billboard, "wind_03"), 24);
        }
    }
}

} // namespace
