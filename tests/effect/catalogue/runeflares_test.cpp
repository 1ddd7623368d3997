// The rune flare and impact bursts on the effect harness: each number's run,
// the stacked pairs at the second number's size, 99's two ring bursts and
// two of a burst's moments crossed in one step.
#include "effect/catalogue/RuneFlares.h"

#include <set>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class RuneFlaresTest : public SecondRunTest {
  protected:
    void SetUp() override {
        SecondRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"shine_00", "circle_10"});
    }
};

template <class T> std::vector<T*> AllOf() {
    std::vector<T*> out;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* t = dynamic_cast<T*>(all.Get(i))) out.push_back(t);
    return out;
}

TEST_F(RuneFlaresTest, EveryNumberRunsAndEnds) {
    // The stacked numbers are followed by their second controller.
    CheckRuns({89, 0, LiveOf<CRuneFlareBurst>, 0.75f, {}, false, 1});
    CheckRuns({97, 0, LiveOf<CRuneSparkBurst>, 0.75f, {}, false, 1});
    CheckRuns({90, 0, LiveOf<CRingSparkBurst>, 0.75f, {}, false, 1});
    CheckRuns({98, RUNE_RAY_END, LiveOf<CRuneRayBurst>, 0.9f, {}, false, 1});
    CheckRuns({91, 0, LiveOf<CRingSpinBurst>, 0.75f, {}, false, 1});
    CheckRuns({99, DOUBLE_RING_END, LiveOf<CDoubleRingRays>, 0.95f, {}, false, 1});
    CheckRuns({92, RING_PULSE_END, LiveOf<CRingPulse>, 0.95f, {}, false, 1});
    CheckRuns({93, HALO_RAYS_END, LiveOf<CHaloRays>, 0.85f, {}, false, 1});
    CheckRuns({94, RING_VOLLEY_END, LiveOf<CRingVolley>, 0.95f, {}, false, 1});
    CheckRuns({95, 0, LiveOf<CStarRays>, 0.75f, {}, false, 1});
    CheckRuns({103, RAY_BURSTS_END, LiveOf<CRayBursts>, 0.9f, {}, false, 1});
}

TEST_F(RuneFlaresTest, StackedNumbersRunTheFirstAtTheirOwnSize) {
    const struct {
        int32_t number;
        float size;
        int (*first)();
        int (*second)();
    } cases[] = {
        {97, 15, LiveOf<CRuneFlareBurst>, LiveOf<CRuneSparkBurst>},
        {98, 14, LiveOf<CRingSparkBurst>, LiveOf<CRuneRayBurst>},
        {103, 4, LiveOf<CStarRays>, LiveOf<CRayBursts>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        CEffect* last = h.Dispatch({.number = c.number, .targets = {{0, 0, 5}, {4, 0, 5}}});
        EXPECT_EQ(c.first(), 2);
        EXPECT_EQ(c.second(), 2);
        ASSERT_NE(dynamic_cast<CCatalogueController*>(last), nullptr);
        for (int32_t i = 0; i < Effect_Manager().effects.Count(); ++i)
            if (auto* k = dynamic_cast<CCatalogueController*>(Effect_Manager().effects.Get(i))) {
                EXPECT_EQ(k->size, c.size);
            }
        // Only the first of each pair lights the target.
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 2);
    }
}

TEST_F(RuneFlaresTest, NinetyNineBurstsTwiceTheFirstAtHalfSize) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 99, .targets = {{0, 0, 5}}});
        // Each burst's two rings start at three tenths of its size.
        std::vector<std::pair<float, float>> bursts; // seen at, size
        std::set<CShapeEffect*> seen;
        while (LiveOf<CDoubleRingRays>() + LiveOf<CRingSpinBurst>() > 0) {
            h.Step();
            float size = 0;
            for (CShapeEffect* s : LiveShapes())
                if (seen.insert(s).second) size = s->base.scale.x / 0.3f;
            if (size > 0) bursts.emplace_back(h.Time(), size);
        }
        ASSERT_EQ(bursts.size(), 2u);
        EXPECT_FLOAT_EQ(bursts[0].second, 9.0f);
        EXPECT_FLOAT_EQ(bursts[1].second, 18.0f);
        EXPECT_NEAR(bursts[1].first - bursts[0].first, 0.15f, step + 1e-4f);
        // 91's own burst lights its target; 99's bursts leave that to it.
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 1);
    }
}

TEST_F(RuneFlaresTest, AStepCrossingTwoMomentsDoesBoth) {
    const struct {
        float step;
        int glows, rings; // after the first step that moves
    } cases[] = {{1.0f / 60.0f, 1, 0}, {0.12f, 1, 1}, {0.2f, 2, 1}, {0.3f, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EffectHarness h(5489, c.step);
        h.Dispatch({.number = 92, .targets = {{0, 0, 5}}});
        h.Step(2); // the harness's first frame is still
        EXPECT_EQ(h.Count(K::Billboard, "circle_11"), c.glows);
        EXPECT_EQ(static_cast<int>(LiveShapes().size()), c.rings);
    }
}

TEST_F(RuneFlaresTest, AFailedRingEndsTheBurst) {
    for (int32_t number : {91, 92, 94}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        CEffect* made = h.Dispatch({.number = number, .targets = {{0, 0, 5}}});
        EXPECT_FALSE(UpdateWithoutDevice(made, 0.12f, 0.12f));
        EXPECT_TRUE(LiveShapes().empty());
    }
}

} // namespace
