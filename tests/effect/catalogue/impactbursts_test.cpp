// The impact and shock-ring bursts on the effect harness: every number's
// run with its sounds at every target, the impact made whole in its first
// step, the two shock rings, and the ring emitter that outlives the cross
// burst that started it.
#include "effect/catalogue/ImpactBursts.h"

#include "effect/framework/BillboardGroup.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class ImpactBurstsTest : public SecondRunTest {};

TEST_F(ImpactBurstsTest, EveryNumberRunsAndEnds) {
    for (int32_t n : {137, 141, 146, 153, 157})
        CheckRuns({n, 0, LiveOf<CImpactBurst>, 0.65f, {"ef061"}, true, 1, 1});
    CheckRuns({138, BLUE_SHOCK_END, LiveOf<CBlueShockRing>, 0.85f, {"ef060", "ef064", "ef073"}, true, 1, 1});
    CheckRuns({142, CROSS_BURST_END, LiveOf<CCrossBurst>, 1.0f, {"ef025z", "ef048", "ef44z"}, true, 1, 1});
}

TEST_F(ImpactBurstsTest, FiveTargetsBurstTogether) {
    const struct {
        int32_t number;
        D3DCOLOR colour;
    } cases[] = {
        {137, 0xAA145014}, {141, 0xC83C3C14}, {146, 0xB4C83232}, {153, 0x96C86432}, {157, 0xC83232C8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch(
            {.number = c.number, .targets = {{0, 0, 5}, {4, 0, 5}, {8, 0, 5}, {12, 0, 5}, {16, 0, 5}}});
        h.Step();
        const std::vector<EffectEvent> sounds = h.Events(K::Sound);
        ASSERT_EQ(sounds.size(), 5u);
        for (const EffectEvent& e : sounds) {
            EXPECT_EQ(e.name, "ef061");
            EXPECT_EQ(e.frame, 0);
        }
        // The whole of each burst in its first step, which ends it.
        EXPECT_EQ(LiveOf<CImpactBurst>(), 0);
        EXPECT_EQ(h.Count(K::Shape, "effect06"), 10);
        EXPECT_EQ(h.Count(K::Billboard, "circle_18"), 5);
        EXPECT_EQ(h.First(K::Billboard, "circle_18")->colour, c.colour);
        for (const EffectEvent& e : h.Events(K::Billboard))
            EXPECT_LE(e.frame, 1);
        // Its pieces live on after it.
        h.RunFor(0.4f);
        EXPECT_GT(CBillboardGroup::Get(2)->billboards.Count(), 0);
        EXPECT_TRUE(h.RunUntilDone(0.5f));
    }
}

TEST_F(ImpactBurstsTest, ExactlyTwoShockRingsAtAnyStep) {
    for (float step : {1.0f / 60.0f, 0.1f, 0.3f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 138, .targets = {{0, 0, 5}}});
        int endFrame = 0;
        while (LiveOf<CBlueShockRing>() > 0 && h.Frame() < 100) {
            h.Step();
            endFrame = h.Frame();
        }
        ASSERT_TRUE(h.RunUntilDone(2.0f));
        EXPECT_EQ(h.Count(K::Shape, "effect06"), 2);
        EXPECT_EQ(h.Count(K::Billboard, "ball_03") + h.Count(K::Billboard, "ball_05"), 20);
        // Wind flares only up to the step that ends it.
        int last = -1;
        for (const EffectEvent& e : h.Events(K::Billboard))
            if (e.name == "wind_00") last = e.frame;
        EXPECT_GT(last, 0);
        EXPECT_LE(last, endFrame);
    }
}

TEST_F(ImpactBurstsTest, TheSecondRingEmitterOutlivesTheCrossBurst) {
    EffectHarness h;
    h.Dispatch({.number = 142, .targets = {{0, 0, 5}}});
    float burstEnd = -1, emittersEnd = -1;
    int most = 0;
    for (int i = 0; i < 60; ++i) {
        h.Step();
        const float t = h.Time() - h.StepLength();
        if (burstEnd < 0 && LiveOf<CCrossBurst>() == 0) burstEnd = t;
        most = std::max(most, LiveOf<CRingPulseEmitter>());
        if (emittersEnd < 0 && burstEnd >= 0 && LiveOf<CRingPulseEmitter>() == 0) emittersEnd = t;
    }
    EXPECT_NEAR(burstEnd, CROSS_BURST_END, h.StepLength() + 1e-4f);
    EXPECT_NEAR(emittersEnd, 0.4f, h.StepLength() + 1e-4f);
    EXPECT_EQ(most, 2);
    // Two rings per pulse, one pulse every 0.06 s for 0.25 s, from each.
    EXPECT_EQ(h.Count(K::Shape, "effect06"), 2 * 2 * 4);
}

} // namespace

namespace {

TEST_F(ImpactBurstsTest, ATubeThatCannotBeBuiltEndsTheBurst) {
    const struct {
        CEffect* (*launch)();
        float at, dt;
    } cases[] = {
        {[]() -> CEffect* {
             return ImpactBurst_Launch({0, 0, 5}, 1, 0xFFFFFFFF);
         },
         0, 0},
        {[]() -> CEffect* {
             return BlueShockRing_Launch({0, 0, 5}, 1);
         },
         0.12f, 0.02f},
        {[]() -> CEffect* {
             return RingPulseEmitter_Launch({0, 0, 5}, 5, 0.25f, 0.06f);
         },
         0.06f, 0.06f},
    };
    for (const auto& c : cases) {
        EffectHarness h;
        CEffect* made = c.launch();
        ASSERT_NE(made, nullptr);
        const size_t shapes = LiveShapes().size();
        CBillboardGroup* group = CBillboardGroup::Get(2);
        const int billboards = group ? group->billboards.Count() : 0;
        EXPECT_FALSE(UpdateWithoutDevice(made, c.at, c.dt));
        // Nothing after the failed ring: no flash, sparks or rays.
        EXPECT_EQ(LiveShapes().size(), shapes);
        group = CBillboardGroup::Get(2);
        EXPECT_EQ(group ? group->billboards.Count() : 0, billboards);
        delete made;
    }
}

} // namespace
