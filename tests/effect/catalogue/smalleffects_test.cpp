// The short effects, the fallback smoke and the shared utilities on the
// effect harness.
#include "effect/catalogue/SmallEffects.h"

#include <climits>
#include <cmath>

#include "effect/catalogue/SmokeRings.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// The base fixture supplies the picture folders and the CheckRuns helper that the tests below use.
class SmallEffectsTest : public CatalogueRunTest {};

TEST_F(SmallEffectsTest, EachNumberRunsItsCourse) {
    CheckRuns({.number = 33,
               .controllerTime = 0.96f,
               .controllers = LiveOf<CHeartPulse>,
               .longestLife = 3.5f,
               .sounds = {"ef053", "ef108", "ef109", "ef810"},
               .flashesPerPoint = 1,
               .shakesPerPoint = 1});
    CheckRuns({.number = 201,
               .controllerTime = 0.96f,
               .controllers = LiveOf<CShrinkingRingPulse>,
               .longestLife = 1.6f});
    CheckRuns({.number = 24,
               .controllerTime = 0.7f,
               .controllers = LiveOf<CDustCloud>,
               .sounds = {"ef060", "ef064", "ef073", "ef447", "ef447", "ef447", "ef447"},
               .flashesPerPoint = 1,
               .shakesPerPoint = 1});
    // Over the targets and then the sources, the last of each loop sounding.
    CheckRuns({.number = 82,
               .withSources = true,
               .controllerTime = 0.2f,
               .controllers = LiveOf<CDoubleShockRing>,
               .longestLife = 1.3f,
               .sounds = {"ef802", "ef802"},
               .flashesPerPoint = 1});
    CheckRuns({.number = 145,
               .controllerTime = 0.4f,
               .controllers = LiveOf<CSmokeRing>,
               .longestLife = 1.4f,
               .sounds = {"ef060", "ef073"},
               .flashesPerPoint = 1,
               .shakesPerPoint = 1});
    // The second argument sets the launch values. Style 0 in timeAmount gives a billboard rather
    // than a shock ring, and the colour needs the cast because 0xFF80FF80 is above the largest
    // int32_t.
    CheckRuns({.number = 136, .controllerTime = 0, .controllers = LiveOf<CRingFlash>, .longestLife = 0.8f},
              {.scale = 3, .timeAmount = 0, .variant = static_cast<int32_t>(0xFF80FF80)});
}

TEST_F(SmallEffectsTest, TheRingFlashStyleChoosesItsPicture) {
    // The two extreme styles below end at picture 99, so that picture is put in place before a
    // case asks for it.
    EffectHarness::PutPictures(*folders, {"circle_99"});
    struct Case {
        int32_t style;
        D3DXVECTOR3 direction;
        const char* billboard; // null: a shock ring
        int layer;
    };
    // Styles 1 and 2 make a shock ring, with or without a direction. Other styles name a picture
    // by their magnitude, held to 99: -3 gives circle_03 and INT_MAX gives circle_99. Style 0
    // gives circle_11. INT_MIN is here because its magnitude does not fit in an int, so a plain
    // negation would overflow.
    const Case cases[] = {
        {0, {0, 0, 0}, "circle_11", 2},       {-3, {0, 0, 0}, "circle_03", 2},
        {3, {1, 0, 0}, "circle_03", 2},       {INT_MIN, {0, 0, 0}, "circle_99", 2},
        {INT_MAX, {0, 1, 0}, "circle_99", 2}, {1, {0, 0, 0}, nullptr, 2},
        {1, {0, 0, 1}, nullptr, 2},           {2, {0, 0, 0}, nullptr, 2},
        {2, {1, 0, 0}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EffectHarness h;
        h.Dispatch({.number = 136,
                    .targets = {{0, 0, 5}},
                    .direction = c.direction,
                    .scale = 4,
                    .timeAmount = c.style,
                    .variant = static_cast<int32_t>(0xC0102030)});
        h.RunFor(0.1f);
        // The effect itself is already gone by now; what it spawned lives on and is given a
        // further second to end below.
        EXPECT_EQ(LiveOf<CRingFlash>(), 0);
        if (c.billboard) {
            ASSERT_EQ(h.Count(K::Billboard), 1) << h.Log();
            const EffectEvent* e = h.First(K::Billboard);
            EXPECT_EQ(e->name, c.billboard);
            EXPECT_EQ(e->layer, c.layer);
            // Only the low 24 bits are compared, so the row's alpha of 0xC0 is not checked here.
            EXPECT_EQ(e->colour & 0xFFFFFF, 0x102030u);
            EXPECT_EQ(h.Count(K::Shape), 0);
        } else {
            EXPECT_EQ(h.Count(K::Billboard), 0);
            ASSERT_EQ(h.Count(K::Shape), 1) << h.Log();
            EXPECT_EQ(h.First(K::Shape)->name, "effect06");
        }
        EXPECT_TRUE(h.RunUntilDone(1.0f));
    }
    EXPECT_EQ(RingFlash_PictureNumber(0), 11);
    EXPECT_EQ(RingFlash_PictureNumber(-17), 17);
    EXPECT_EQ(RingFlash_PictureNumber(INT_MIN), 99);
}

TEST_F(SmallEffectsTest, APulseMakesAtMostFourRingsHoweverLongTheStep) {
    // The longest step, 2 s, is longer than the whole 0.96 s course that the first test gives for
    // both numbers, so a single update has to catch up on everything without going past four
    // rings.
    for (float step : {1.0f / 60.0f, 0.1f, 0.35f, 2.0f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 201, .targets = {{0, 0, 5}}});
        EXPECT_TRUE(h.RunUntilDone(20));
        EXPECT_EQ(h.Count(K::Billboard, "circle_10"), 4);
        EffectHarness g(5489, step);
        g.Dispatch({.number = 33, .targets = {{0, 0, 5}}});
        EXPECT_TRUE(g.RunUntilDone(20));
        int rings = 0;
        // Only heart_01 billboards whose second value is 15 count as rings. The size is tested
        // first so that a shorter value list is not read past its end.
        for (const EffectEvent& e : g.Events(K::Billboard))
            if (e.name == "heart_01" && e.values.size() > 1 && e.values[1] == 15) ++rings;
        EXPECT_LE(rings, 4);
        // The burst comes exactly once at every step length, while the rings above have only an
        // upper bound.
        EXPECT_EQ(g.Count(K::Effect, "CHeartBurst"), 1);
    }
}

TEST_F(SmallEffectsTest, TheFallbackSmokesForOneAndAHalfSecondsAtEveryPoint) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        EffectHarness h(5489, step);
        const std::vector<D3DXVECTOR3> targets = {{0, 0, 5}, {20, 0, 5}};
        const std::vector<D3DXVECTOR3> sources = {{-20, 0, 5}};
        // A number without a launcher: the dispatcher's fallback.
        int32_t unregistered = 1;
        // The search takes the lowest number without a launcher, so registering another effect
        // does not break the test. If every number up to 201 has one, the loop stops at 202 and
        // the assertion below fails.
        while (unregistered <= 201 && Effect_HasLauncher(unregistered))
            ++unregistered;
        ASSERT_LE(unregistered, 201);
        h.Dispatch({.number = unregistered, .targets = targets, .sources = sources});
        // Two targets and one source make three launches, so sources get smoke as well as targets.
        EXPECT_EQ(h.Count(K::Launch, "fallback"), 3);
        EXPECT_EQ(LiveOf<CFallbackSmoke>(), 3);
        int endFrame = 0;
        // The frame cap keeps a smoke that never ends from hanging the test.
        while (LiveOf<CFallbackSmoke>() > 0 && h.Frame() < 100000)
            h.Step();
        endFrame = h.Frame();
        // One frame is taken off before comparing, with a step of tolerance either way. At 0.1 s,
        // an end at frame 16 gives 15 x 0.1 = 1.5 s.
        EXPECT_NEAR(static_cast<float>(endFrame - 1) * step, 1.5f, step + 1e-3f);
        // Puffs at every point, none far from one.
        int near[3] = {};
        for (const EffectEvent& e : h.Events(K::Billboard)) {
            EXPECT_EQ(e.layer, 1);
            const D3DXVECTOR3 points[3] = {sources[0], targets[0], targets[1]};
            bool found = false;
            // Distance is measured on the ground plane, ignoring height. The points are 20 apart,
            // so circles of radius 4.01 cannot overlap and a puff counts for one point at most.
            for (int i = 0; i < 3; ++i)
                if (std::hypot(e.point.x - points[i].x, e.point.z - points[i].z) <= 4.01f) {
                    ++near[i];
                    found = true;
                }
            EXPECT_TRUE(found) << e.Text();
        }
        // At 0.1 s there are only about 15 steps in 1.5 s, so more than 30 puffs at a point needs
        // over two a step on average: long steps must make up the puffs they span.
        for (int n : near)
            EXPECT_GT(n, 30);
        EXPECT_TRUE(h.RunUntilDone(5));
        EXPECT_EQ(h.Count(K::Sound), 0);
    }
}

TEST_F(SmallEffectsTest, TheEasingsAndTheImpactPillar) {
    EXPECT_FLOAT_EQ(Ease_Pow12(0), 0);
    EXPECT_FLOAT_EQ(Ease_Pow12(1), 1);
    // The expected value is 0.5 to the power 1.2.
    EXPECT_NEAR(Ease_Pow12(0.5f), 0.43528f, 1e-4f);
    // These three values fit |sin(10 pi t)|: a quarter turn at 0.05 gives 1, a half turn at 0.1
    // gives 0, and at 0.15 the sine is -1, which the absolute value turns back to 1.
    EXPECT_NEAR(Ease_AbsSine10(0.05f), 1, 1e-5f);
    EXPECT_NEAR(Ease_AbsSine10(0.1f), 0, 1e-5f);
    EXPECT_NEAR(Ease_AbsSine10(0.15f), 1, 1e-5f);

    {
        EffectHarness h;
        // The last argument picks the pillar's form. With true it throws sixteen stones and starts
        // a fire ring; with false, further down, it makes eight ball_02 glows and a circle_10
        // instead. A single step is enough for all of them to appear.
        SpawnImpactPillar(0.5f, {0, 0, 5}, 2, 18, true);
        h.Step();
        EXPECT_EQ(h.Count(K::Billboard, "ball_05"), 1);
        EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 1);
        EXPECT_EQ(h.Count(K::Billboard, "stone_06"), 8);
        EXPECT_EQ(h.Count(K::Billboard, "stone_07"), 8);
        EXPECT_EQ(h.Count(K::Effect, "CFireRing"), 1);
        EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 0);
        EXPECT_TRUE(h.RunUntilDone(4));
    }
    EffectHarness h;
    SpawnImpactPillar(0.5f, {0, 0, 5}, 2, 18, false);
    h.Step();
    EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 8);
    EXPECT_EQ(h.Count(K::Billboard, "circle_10"), 1);
    EXPECT_EQ(h.Count(K::Billboard, "stone_06"), 0);
    EXPECT_EQ(h.Count(K::Effect, "CFireRing"), 0);
    // The streak narrows from a flat flash, anchored at its end.
    const EffectEvent* streak = h.First(K::Billboard, "ball_05");
    ASSERT_NE(streak, nullptr);
    // As alpha, red, green and blue this is 100, 200, 100 and 50.
    EXPECT_EQ(streak->colour, 0x64C86432u);
    EXPECT_TRUE(h.RunUntilDone(4));
}

} // namespace
