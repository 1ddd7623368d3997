// The spark geyser (85) and the building blocks other effects start, on the
// effect harness.
#include "effect/catalogue/SparkGeysers.h"

#include <cmath>

#include "effect/framework/Lightning.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

class SparkGeysersTest : public CatalogueRunTest {};

TEST_F(SparkGeysersTest, Number85RunsItsCourse) {
    CheckRuns({.number = 85,
               .controllerTime = 0.3f,
               .controllers = LiveOf<CSparkGeyser>,
               .longestLife = 1.25f,
               .sounds = {"ef364"},
               .flashesPerPoint = 1},
              {.scale = 2});
}

// Every target and every source gets its own geyser, but the sound is tied to the end of a list.
// Two targets and one source therefore make three effects and two sounds, one for the second
// target and one for the only source.
TEST_F(SparkGeysersTest, Number85GoesOverTargetsThenSources) {
    EffectHarness h;
    h.Dispatch({.number = 85, .targets = {{0, 0, 5}, {3, 0, 5}}, .sources = {{-3, 0, 5}}});
    EXPECT_EQ(h.Count(K::Effect, "CSparkGeyser"), 3);
    // Each list's last plays.
    EXPECT_EQ(h.Count(K::Sound, "ef364"), 2);
    // 0.3 s is the controller time that the course test above gives for this number, so the log
    // now covers the geysers' working life.
    h.RunFor(0.3f);
    EXPECT_GT(h.Count(K::Shape, "effect09"), 0);
    for (const EffectEvent& s : h.Events(K::Billboard))
        EXPECT_TRUE(s.name == "ball_03" || s.name == "ball_02") << s.name;
}

TEST_F(SparkGeysersTest, ALightFadeOfNoDurationSetsTheLightAtOnce) {
    EffectHarness h(5489, 0.1f);
    // With no duration there is nothing to update later, so the call writes the light itself and
    // returns null. A caller must not take that null for a failure.
    EXPECT_EQ(LightScaleFade_Launch(0, 0.3f), nullptr);
    EXPECT_EQ(h.FieldLight(), 0.3f);
    EXPECT_EQ(h.LiveEffects(), 0);
    ASSERT_NE(LightScaleFade_Launch(1.0f, 0.8f), nullptr);
    // The first update carries no time, so six steps of 0.1 s make 0.5 s. Halfway from 0.3 to 0.8
    // is 0.55, which shows that the fade is linear and starts from the light the previous call
    // left.
    h.Step(6); // clock at 0.5
    EXPECT_NEAR(h.FieldLight(), 0.55f, 1e-4);
    EXPECT_TRUE(h.RunUntilDone(2));
    EXPECT_FLOAT_EQ(h.FieldLight(), 0.8f);
}

TEST_F(SparkGeysersTest, AStreakStarOfOneEndsWithItsFirstStreak) {
    for (int32_t limit : {1, 5}) {
        EffectHarness h;
        // The loop below relies on the handle turning false once the star has ended. A raw pointer
        // would still look valid then.
        EffectHandle<CStreakStar> star(StreakStar_Launch(1, {0, 0, 5}, 2, 0.05f, 0xFF6464C8, limit, true));
        int frames = 0;
        // The cap of 100 keeps a star that never ends from hanging the test; the frame count below
        // then fails instead.
        while (star && frames < 100) {
            h.Step();
            ++frames;
        }
        EXPECT_EQ(h.Count(K::Billboard, "circle_02"), limit);
        // The first update has step 0; a streak every 0.01 s after it.
        EXPECT_EQ(frames, 1 + (limit + 1) / 2);
    }
}

TEST_F(SparkGeysersTest, BuildingBlocksRunTheirCourse) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each entry must
        // spell out its arguments. Storing a function also delays the launch until the loop has
        // built a harness for it.
        CEffect* (*launch)();
        float ends;
        const char* picture;
        int pictures; // -1: some
    };
    const Case cases[] = {
        {"swirls",
         []() -> CEffect* {
             // Eight swirls at 0.15 s apiece give the expected 1.2 s and the eight pictures.
             return GroundSwirls_Launch({0, 0, 5}, 3, 0xFFFFFFFF, 2);
         },
         8 * 0.15f, "wind_00", 8},
        {"galaxy",
         []() -> CEffect* {
             return GalaxySwirl_Launch(1, 0.75f, {0, 0, 5}, 2, 0, 0xA03232C8, 0xA0643296);
         },
         1.0f, "galaxy01", 5},
        {"core",
         []() -> CEffect* {
             // The core is gone after 0.72 s, nine tenths of the 0.8 passed as its first argument.
             return ExplosionCore_Launch(0.8f, {0, 0, 5}, 5, 0xC86464C8, 5);
         },
         0.72f, "explo_00", 2},
        {"cluster",
         []() -> CEffect* {
             return BlastCluster_Launch({0, 0, 5}, 4, true);
         },
         0.5f, "spark_ball", -1},
        {"vortex",
         []() -> CEffect* {
             return DarkVortex_Launch(2, {0, 0, 5}, 4);
         },
         2.0f, "galaxy01", -1},
        {"spiral",
         []() -> CEffect* {
             return RibbonSpiral_Launch("ball_03", 1.5f, {0, 0, 5}, 5, 2.5f, 0, 10, 0.15f, 0xC814FF00,
                                        0xC81400FF);
         },
         1.5f, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectHarness h(5489, 0.01f);
        EffectHandle<CEffect> effect(c.launch());
        ASSERT_TRUE(effect);
        int frames = 0;
        while (effect && frames < 1000) {
            h.Step();
            ++frames;
        }
        // One frame is subtracted because the first update has step 0: an effect that ends in
        // frame 101 has lived 1.0 s.
        const float ended = static_cast<float>(frames - 1) * 0.01f;
        // The effect may not end early, apart from rounding, and may overrun by at most one 0.01 s
        // step plus 0.001 for rounding.
        EXPECT_GE(ended + 1e-3f, c.ends);
        EXPECT_LE(ended, c.ends + 0.011f);
        // An exact count is compared only where the case names a picture; a count of -1 goes to
        // the looser check below.
        if (c.pictures >= 0 && *c.picture) {
            EXPECT_EQ(h.Count(K::Billboard, c.picture), c.pictures);
        }
        if (c.pictures < 0) {
            EXPECT_GT(h.Count(K::Billboard, c.picture), 0);
        }
        // The effect's own end is not the end of what it started, so the remainder gets up to 5 s
        // to finish.
        EXPECT_TRUE(h.RunUntilDone(5));
    }
}

TEST_F(SparkGeysersTest, TheDarkVortexDrawsBoltsIntoItsCentre) {
    EffectHarness h(5489, 0.05f);
    DarkVortex_Launch(2, {0, 0, 5}, 4);
    // The vortex runs to its end before anything is counted, so the numbers below cover its whole
    // life and not a single moment.
    EXPECT_TRUE(h.RunUntilDone(5));
    EXPECT_EQ(h.Count(K::Effect, "CGalaxySwirl"), 5);
    EXPECT_GT(h.Count(K::Effect, "CTravellingBolt"), 10);
    EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 1);
    EXPECT_GT(h.Count(K::Billboard, "ball_02"), 0);
    EXPECT_GT(h.Count(K::Draw, "thunder_00"), 0);
}

TEST_F(SparkGeysersTest, ARibbonSpiralClosesInAndFades) {
    EffectHarness h(5489, 1.0f / 60.0f);
    EffectHandle<CRibbonSpiral> spiral(
        RibbonSpiral_Launch("ball_03", 1.0f, {0, 0, 5}, 5, 2, 0, 10, 0.15f, 0xC814FF00, 0xC81400FF));
    ASSERT_TRUE(spiral);
    // The ribbon is an effect of its own, so it gets its own handle and its survival can be
    // checked separately after the run.
    EffectHandle<CGradientRibbon> ribbon = spiral->ribbon;
    ASSERT_TRUE(ribbon);
    // The first step at u = 0: on the full radius, on the ground.
    EXPECT_NEAR(ribbon->position[0].x, 2, 1e-5);
    EXPECT_EQ(ribbon->position[0].y, 0);
    // The fade factor sqrt((1 - u) * 3.33) drops below 1 only once u passes 0.7, so 0.9 s of a 1 s
    // spiral lands well inside the fade.
    h.RunFor(0.9f);
    ASSERT_TRUE(ribbon);
    EXPECT_LT(ribbon->alphaFactor, 1.0f);
    const D3DXVECTOR3 newest = ribbon->position[ribbon->lastIndex];
    // The elapsed time is read from the spiral because whole frames need not add up to exactly
    // 0.9. It serves directly as u since the spiral lasts 1 s. At u = 0.9 the height would be 5 *
    // 0.81 = 4.05 and the alpha factor about 0.577.
    const float u = spiral->elapsed;
    EXPECT_NEAR(newest.y, 5 * u * u, 1e-4);
    EXPECT_FLOAT_EQ(ribbon->alphaFactor, std::sqrt((1 - u) * 3.3333333f));
    EXPECT_TRUE(h.RunUntilDone(3));
}

} // namespace
