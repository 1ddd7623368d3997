// Thunder strikes, spell circles and ring pulses on the effect harness.
#include "effect/catalogue/ThunderStrikes.h"

#include <cmath>

#include "effect/catalogue/SparkGeysers.h"
#include "effect/framework/Lightning.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Adds nothing to CatalogueRunTest; the cases either pass an expectation row to CheckRuns or drive
// an EffectHarness by hand when they must look at single events.
class ThunderStrikesTest : public CatalogueRunTest {};

TEST_F(ThunderStrikesTest, EachNumberRunsItsCourse) {
    // 8 and 49 share one row; the bolt picture and ring colour that set them apart are checked in
    // the next test.
    for (int32_t number : {8, 49})
        CheckRuns({.number = number,
                   .controllerTime = 0.2f,
                   .controllers = LiveOf<CThunderStrike>,
                   .sounds = {"ef061", "ef931"},
                   .flashesPerPoint = 1,
                   .shakesPerPoint = 1});
    // The sound stands twice because the target loop and the source loop each play it once, at
    // their own last point.
    CheckRuns({.number = 81,
               .withSources = true,
               .controllerTime = 0.8f,
               .controllers = LiveOf<CGroundWaveRings>,
               .sounds = {"ef082", "ef082"},
               .flashesPerPoint = 1},
              {.scale = 1.5f});
    CheckRuns({.number = 83,
               .withSources = true,
               .controllerTime = 0.8f,
               .controllers = LiveOf<CRayPulse>,
               .sounds = {"ef805", "ef805"},
               .flashesPerPoint = 1},
              {.scale = 2});
    CheckRuns({.number = 84,
               .withSources = true,
               .controllerTime = 1.8f,
               .controllers = LiveOf<CSpiralMagicCircle>,
               .longestLife = 4.0f,
               .sounds = {"ef805", "ef805"},
               .flashesPerPoint = 1},
              {.scale = 1});
    CheckRuns(
        {.number = 104, .controllerTime = 0.15f, .controllers = LiveOf<CReciteCircle>, .flashesPerPoint = 1});
}

TEST_F(ThunderStrikesTest, TheVariantNamesTheBoltPicture) {
    // shown is the bolt picture the number must draw and notShown the other number's, so swapped
    // variants fail both checks.
    struct Case {
        int32_t number;
        const char* shown;
        const char* notShown;
    };
    for (const Case& c : {Case{8, "thunder_00", "thunder_04"}, Case{49, "thunder_04", "thunder_00"}}) {
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
        // 0.3 s lies past the 0.2 s controller time expected above, so the counts of six bolts and
        // three rings are final.
        h.RunFor(0.3f);
        EXPECT_EQ(h.Count(K::Effect, "CJitterBolt"), 6) << c.number;
        EXPECT_GT(h.Count(K::Draw, c.shown), 0) << c.number;
        EXPECT_EQ(h.Count(K::Draw, c.notShown), 0) << c.number;
        // The ring under the strike in the number's colour, three times.
        int rings = 0;
        for (const EffectEvent& e : h.Events(K::Billboard))
            if (e.name == "circle_11") {
                ++rings;
                // Colours are ARGB: the ring of 8 is opaque, that of 49 has alpha 0xC8, 200 of
                // 255.
                EXPECT_EQ(e.colour, c.number == 8 ? 0xFF643296u : 0xC8C86432u);
            }
        // The colour check inside the loop also passes when no ring appears, so the number of
        // rings is checked separately.
        EXPECT_EQ(rings, 3);
    }
}

TEST_F(ThunderStrikesTest, TwoListNumbersRunOverTheSourcesWithOrWithoutTargets) {
    for (int32_t number : {81, 83, 85}) {
        SCOPED_TRACE(number);
        // Adding up all three controller types lets one check serve every number in the loop.
        auto live = [] { return LiveOf<CGroundWaveRings>() + LiveOf<CRayPulse>() + LiveOf<CSparkGeyser>(); };
        // The sources' loop has its own last point and sound.
        EffectHarness h;
        // One target and two sources make three launches, but only two sounds, one for each list.
        h.Dispatch({.number = number, .targets = {{0, 0, 5}}, .sources = {{0, 0, 9}, {5, 0, 9}}});
        EXPECT_EQ(h.Count(K::Launch), 3);
        EXPECT_EQ(live(), 3);
        EXPECT_EQ(h.Count(K::Sound), 2);
        // LiveOf is given no harness, so this run has to be over before the second one counts its
        // own two controllers.
        EXPECT_TRUE(h.RunUntilDone(3));
        // Without targets the sources alone get theirs.
        EffectHarness g;
        EXPECT_NE(g.Dispatch({.number = number, .targets = {}, .sources = {{0, 0, 5}, {5, 0, 5}}}), nullptr);
        EXPECT_EQ(g.Count(K::Launch), 2);
        EXPECT_EQ(g.First(K::Launch)->point, D3DXVECTOR3(0, 0, 5));
        EXPECT_EQ(live(), 2);
        EXPECT_EQ(g.Count(K::Sound), 1);
        EXPECT_TRUE(g.RunUntilDone(3));
    }
}

TEST_F(ThunderStrikesTest, TheReciteCircleEndsWithItsSecondCircle) {
    // The steps reach from far below the 0.15 s controller time to well above it; at 0.5 s one
    // step can jump the whole course, and both circles must still appear.
    for (float step : {1.0f / 60.0f, 0.05f, 0.1f, 0.15f, 0.5f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 104, .targets = {{0, 0, 5}}});
        int circles = 0;
        // The frame limit stops the loop if the controller fails to end; at 1/60 s it allows about
        // 1.7 s.
        while (LiveOf<CReciteCircle>() > 0 && h.Frame() < 100) {
            h.Step();
            circles = h.Count(K::Billboard, "circle_01");
            // As long as the controller lives, the second circle must not be there yet, so that
            // circle and the controller's end fall in the same step.
            if (LiveOf<CReciteCircle>() > 0) {
                EXPECT_LT(circles, 2);
            }
        }
        EXPECT_EQ(circles, 2);
        // Each circle: its picture and three glows.
        EXPECT_EQ(h.Count(K::Billboard, "recite_0"), 8);
        EXPECT_TRUE(h.RunUntilDone(3));
    }
}

TEST_F(ThunderStrikesTest, TheStandingCircleTurnsWithTheCamera) {
    // Seen from (0, 0, -10): no yaw, no pitch; a plain tilt leans +Y about x.
    EffectHarness h;
    // The axis function receives two angles and no camera, so the calls stay inside a begun frame.
    Effect_BeginFrame();
    const D3DXVECTOR3 upright = ReciteCircle_Axis(0, 0);
    EXPECT_NEAR(upright.y, 1, 1e-5f);
    // 0.436332 is 25 degrees, so the unit axis keeps cos 25, about 0.906, in y and has no x part.
    const D3DXVECTOR3 tilted = ReciteCircle_Axis(0, -0.436332f);
    EXPECT_NEAR(D3DXVec3Length(&tilted), 1, 1e-5f);
    EXPECT_NEAR(tilted.y, std::cos(0.436332f), 1e-4f);
    EXPECT_NEAR(tilted.x, 0, 1e-5f);
    // An eighth of a turn gives x a size of about 0.707; fabs leaves the direction of the roll
    // open.
    const D3DXVECTOR3 rolled = ReciteCircle_Axis(0.7853982f, 0);
    EXPECT_NEAR(rolled.z, 0, 1e-5f);
    EXPECT_NEAR(std::fabs(rolled.x), std::sqrt(0.5f), 1e-4f);
    Effect_EndFrame();
}

TEST_F(ThunderStrikesTest, RayBurstsGrowOrShrinkTheirRays) {
    for (int32_t mode : {0, 1}) {
        EffectHarness h(5489, 0.01f);
        ASSERT_NE(RayBurst_Launch(0.1f, 0.005f, {0, 0, 5}, 30, 1, 0xA0C85032, mode), nullptr);
        EXPECT_TRUE(h.RunUntilDone(2));
        const std::vector<EffectEvent> rays = h.Events(K::Billboard);
        // 0.1 over 0.005, the first two launch arguments, gives 20 rays; the tolerance of 2 covers
        // rounding of the float clock.
        EXPECT_NEAR(static_cast<int>(rays.size()), 20, 2);
        for (const EffectEvent& r : rays) {
            EXPECT_TRUE(r.name == "ball_03" || r.name == "ball_05");
            EXPECT_LE(r.colour >> 24, 0xA0u);
            // Integer arithmetic makes the lower bound 160 * 200 / 255 = 125, so alpha lies
            // between 125 and 160.
            EXPECT_GE(r.colour >> 24, 0xA0u * 200 / 255);
            // Mode 0 starts a ray with a value of 0, mode 1 with at least 15, half of the 30
            // passed at launch.
            if (mode == 0)
                EXPECT_EQ(r.values[2], 0); // grows out of nothing
            else
                EXPECT_GE(r.values[2], 15.0f - 1e-4f);
        }
    }
}

} // namespace
