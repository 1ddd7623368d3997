// The pillar strikes on the effect harness: every number's run with its
// sounds at every target, the light pillar's ring pairs turning one way or
// the other, the storm's rings per emission, the three flame columns and
// the eruption's late wind flares.
#include "effect/catalogue/PillarStrikes.h"

#include <cmath>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;
constexpr float Pi = 3.1415927f;

class PillarStrikesTest : public SecondRunTest {};

TEST_F(PillarStrikesTest, EveryNumberRunsAndEnds) {
    CheckRuns({139,
               LIGHT_PILLAR_END,
               LiveOf<CLightPillarBurst>,
               1.1f,
               {"ef060", "ef931", "ef806", "ef933"},
               true,
               1,
               1});
    CheckRuns({147, FLAME_COLUMNS_END, LiveOf<CFlameColumns>, 0.9f, {"ef803", "ef101z"}, true, 1, 1});
    CheckRuns({154, RED_ERUPTION_END, LiveOf<CRedEruption>, 1.0f, {"ef810", "ef061", "ef074z"}, true, 1, 1});
    CheckRuns({155,
               PILLAR_STORM_END,
               LiveOf<CRisingPillarStorm>,
               1.15f,
               {"ef931", "ef060", "ef048", "ef70z"},
               true,
               1,
               1});
}

// The ring tubes of the light pillar: "effect01" shapes that start tall and
// thin, by their turning rate.
std::vector<float> RingRates() {
    std::vector<float> rates;
    for (CShapeEffect* s : LiveShapes())
        if (s->base.scale.y == 7.0f) rates.push_back(s->rotationTrack.first);
    return rates;
}

TEST_F(PillarStrikesTest, LightPillarRingPairsTurnByTheirPlaceInTheStep) {
    const struct {
        float step;
        std::vector<float> rates; // of the first real step's rings
    } cases[] = {
        {0.12f, {Pi / 2, Pi / 2}},
        {0.25f, {Pi / 2, Pi / 2, -Pi / 2, -Pi / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EffectHarness h(5489, c.step);
        h.Dispatch({.number = 139, .targets = {{0, 0, 5}}});
        h.Step(2);
        std::vector<float> rates = RingRates();
        std::sort(rates.rbegin(), rates.rend());
        EXPECT_EQ(rates, c.rates);
    }
    // At the usual rate every pair turns forward.
    EffectHarness h;
    h.Dispatch({.number = 139, .targets = {{0, 0, 5}}});
    std::vector<float> all;
    while (LiveOf<CLightPillarBurst>() > 0) {
        h.Step();
        for (float r : RingRates())
            all.push_back(r);
    }
    ASSERT_FALSE(all.empty());
    for (float r : all)
        EXPECT_EQ(r, Pi / 2);
}

TEST_F(PillarStrikesTest, StormMakesOneRingPerEmissionOrTwoPassesOfTwo) {
    const struct {
        float step;
        int rings, glows; // in the first real step
    } cases[] = {{1.0f / 60.0f, 0, 0}, {0.15f, 1, 1}, {0.25f, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EffectHarness h(5489, c.step);
        h.Dispatch({.number = 155, .targets = {{0, 0, 5}}});
        h.Step(2);
        int rings = 0;
        for (const EffectEvent& e : h.Events(K::Shape))
            rings += e.name == "effect01";
        EXPECT_EQ(rings, c.rings);
        EXPECT_EQ(h.Count(K::Billboard, "circle_19"), c.glows);
    }
}

TEST_F(PillarStrikesTest, FlameColumnsAreThreeWhateverTheStep) {
    for (float step : {1.0f / 60.0f, 0.1f, 0.3f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 147, .targets = {{0, 0, 5}}});
        int endFrame = 0, lastCone = 0;
        while (LiveOf<CFlameColumns>() > 0 && h.Frame() < 200) {
            h.Step();
            endFrame = h.Frame();
        }
        EXPECT_EQ(h.Count(K::Shape, "effect09"), 3);
        // The cones (and their glows) stop at 0.5 s.
        for (const EffectEvent& e : h.Events(K::Billboard))
            if (e.name == "circle_11") lastCone = e.frame;
        EXPECT_GT(lastCone, 0);
        EXPECT_LT(static_cast<float>(lastCone - 1) * step, 0.5f);
        EXPECT_GE(static_cast<float>(endFrame - 1) * step + 1e-4f, FLAME_COLUMNS_END);
    }
}

TEST_F(PillarStrikesTest, EruptionWindFlaresStartAfterTwelveHundredths) {
    for (float step : {1.0f / 60.0f, 0.05f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 154, .targets = {{0, 0, 5}}});
        h.RunFor(0.6f);
        const EffectEvent* first = h.First(K::Billboard, "wind_00");
        ASSERT_NE(first, nullptr);
        EXPECT_GT(static_cast<float>(first->frame - 1) * step, 0.12f);
        // Three waves of two spikes, then the two wide rings at 0.1 s.
        EXPECT_EQ(h.Count(K::Shape, "effect01"), 8);
    }
}

} // namespace

namespace {

TEST_F(PillarStrikesTest, ATubeThatCannotBeBuiltEndsTheStrike) {
    const struct {
        CEffect* (*launch)();
        float at, dt;
    } cases[] = {
        {[]() -> CEffect* {
             return LightPillarBurst_Launch({0, 0, 5}, 1);
         },
         0.1f, 0.1f},
        {[]() -> CEffect* {
             return FlameColumns_Launch({0, 0, 5}, 1);
         },
         0.02f, 0.02f},
        {[]() -> CEffect* {
             return RedEruption_Launch({0, 0, 5}, 1);
         },
         0.02f, 0.02f},
        {[]() -> CEffect* {
             return RisingPillarStorm_Launch({0, 0, 5}, 1.5f);
         },
         0.02f, 0.02f},
    };
    for (const auto& c : cases)
        ExpectAFailedShapeEndsIt(c.launch, c.at, c.dt);
}

} // namespace
