// The light burst spells on the effect harness: every number's run, the
// rings and glows that do not depend on the frame rate, the streams that
// stop in the ending step, the triple ring's shrinking rings, and a tube
// that cannot be built.
#include "effect/catalogue/LightBursts.h"

#include <algorithm>
#include <cmath>

#include "effect/framework/BillboardGroup.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class LightBurstsTest : public SecondRunTest {};

int LayerTwo() {
    CBillboardGroup* group = CBillboardGroup::Get(2);
    return group ? group->billboards.Count() : 0;
}

TEST_F(LightBurstsTest, EveryNumberRunsAndEnds) {
    const std::vector<std::string> streakSounds = {"ef808z", "ef090z", "ef048", "ef048"};
    for (int32_t n : {16, 22, 73})
        CheckRuns({n, RISING_STREAK_END, LiveOf<CRisingStreakBurst>, 1.2f, streakSounds, false, 1, 0});
    for (int32_t n : {17, 23, 48, 69})
        CheckRuns({n,
                   TRIPLE_RING_END,
                   LiveOf<CTripleRingFlash>,
                   1.2f,
                   {"ef801z", "ef100z", "ef025z"},
                   false,
                   1,
                   0});
    CheckRuns({74,
               FALLING_SHOWER_END,
               LiveOf<CFallingLightShower>,
               2.05f,
               {"ef072", "ef077", "ef098", "ef060"},
               false,
               1,
               1});
}

TEST_F(LightBurstsTest, TheColoursFollowTheNumber) {
    const struct {
        int32_t number;
        D3DCOLOR ring; // the first shape's top colour, alpha aside
    } cases[] = {{16, 0xC86432}, {73, 0xC86432}, {22, 0x643296}, {17, 0xC86432}, {23, 0x643296}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
        h.RunFor(0.5f);
        const EffectEvent* shape = h.First(K::Shape, "effect06");
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->colour & 0xFFFFFF, c.ring);
    }
}

TEST_F(LightBurstsTest, StreakBurstMakesTwoRingsAndTwoPairsOfGlowsAtAnyStep) {
    for (float step : {1.0f / 60.0f, 0.1f, 0.25f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 16, .targets = {{0, 0, 5}}});
        int endFrame = 0;
        while (LiveOf<CRisingStreakBurst>() > 0) {
            h.Step();
            endFrame = h.Frame();
        }
        EXPECT_EQ(h.Count(K::Shape, "effect06"), 2);
        EXPECT_EQ(h.Count(K::Billboard, "circle_17"), 2);
        EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 2);
        // One streak every 0.008 s up to 0.45 s, none after the ending step.
        const int streaks = h.Count(K::Billboard, "ball_03") + h.Count(K::Billboard, "ball_05");
        EXPECT_GE(streaks, 54);
        EXPECT_LE(streaks, 58);
        for (const EffectEvent& e : h.Events(K::Billboard))
            EXPECT_LE(e.frame, endFrame);
    }
}

TEST_F(LightBurstsTest, TripleRingShrinksRingByRing) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 17, .targets = {{0, 0, 5}}});
        while (LiveOf<CTripleRingFlash>() > 0)
            h.Step();
        // It ends in the step that makes the third ring.
        EXPECT_NEAR(h.Time() - h.StepLength(), 0.66f, step + 1e-4f);
        std::vector<CShapeEffect*> rings = LiveShapes();
        ASSERT_EQ(rings.size(), 3u);
        std::sort(rings.begin(), rings.end(), [](auto* a, auto* b) { return a->lifetime > b->lifetime; });
        const float lives[3] = {0.7f, 0.55f, 0.4f}, spreads[3] = {2.8f, 2.3f, 2.0f};
        const float s = 3.15f;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(rings[i]->lifetime, lives[i]);
            EXPECT_NEAR(rings[i]->scaleTrack.first.x, 0.35f * s * spreads[i], 1e-4f);
            EXPECT_EQ(rings[i]->base.colourA >> 24, 100u);
            EXPECT_EQ(rings[i]->depthTest, 0);
        }
    }
}

TEST_F(LightBurstsTest, ATubeThatCannotBeBuiltEndsTheController) {
    // One late step that passes a ring's moment and a glow's: the ring fails
    // first, so neither the glow nor a streak of that step is made.
    const struct {
        CEffect* (*launch)();
        float at, dt;
    } cases[] = {
        {[]() -> CEffect* {
             return RisingStreakBurst_Launch({0, 0, 5}, 1, true, 0xFFFFFFFF, 0xFFFFFFFF);
         },
         0.3f, 0.12f},
        {[]() -> CEffect* {
             return TripleRingFlash_Launch({0, 0, 5}, 1, true, 0xFFFFFFFF);
         },
         0.27f, 0.02f},
    };
    for (const auto& c : cases)
        ExpectAFailedShapeEndsIt(c.launch, c.at, c.dt, LayerTwo);
}

TEST_F(LightBurstsTest, PrismRayBurstEndsAtItsFlourish) {
    EffectHarness h;
    PrismRayBurst_Launch({0, 0, 5}, 1.0f, true);
    while (LiveOf<CPrismRayBurst>() > 0 && h.Frame() < 100)
        h.Step();
    EXPECT_NEAR(h.Time() - h.StepLength(), PRISM_RAY_END, h.StepLength() + 1e-4f);
    EXPECT_EQ(h.Count(K::Billboard, "cross_01"), 2);
    EXPECT_EQ(h.Count(K::Billboard, "circle_04"), 4);
    EXPECT_EQ(h.Names(K::Sound), std::vector<std::string>{"ef047z"});
    EXPECT_TRUE(h.RunUntilDone(1.2f));
}

} // namespace
