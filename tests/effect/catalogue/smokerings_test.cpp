// Smoke rings, fire rings and the fire vortex on the effect harness.
#include "effect/catalogue/SmokeRings.h"

#include <cmath>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectHandle.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

class SmokeRingsTest : public CatalogueRunTest {};

TEST_F(SmokeRingsTest, Number180RunsItsCourse) {
    CheckRuns({.number = 180, .controllerTime = 0.4f, .controllers = LiveOf<CSmokeRing>, .longestLife = 1.3f},
              {.scale = 2});
}

TEST_F(SmokeRingsTest, TheRingsColourComesFromTheVariant) {
    struct Case {
        int32_t variant;
        D3DCOLOR rgb;
        bool visible;
    };
    for (const Case& c : {Case{-1, 0xFFFFFF, true}, Case{0x00FF0000, 0xFF0000, false}}) {
        EffectHarness h;
        h.Dispatch({.number = 180, .targets = {{0, 0, 5}}, .scale = 2, .variant = c.variant});
        h.RunFor(0.5f);
        const std::vector<EffectEvent> puffs = h.Events(K::Billboard);
        ASSERT_FALSE(puffs.empty());
        for (const EffectEvent& p : puffs) {
            EXPECT_EQ(p.name, "smoke_00");
            EXPECT_EQ(p.layer, 1);
            EXPECT_EQ(p.colour & 0xFFFFFF, c.rgb);
            if (c.visible)
                EXPECT_GE(p.colour >> 24, 204u); // 255 x [0.8, 1.2], kept in a byte
            else
                EXPECT_EQ(p.colour >> 24, 0u);
        }
    }
}

TEST_F(SmokeRingsTest, TheShortFormPuffsForOnlyFourTenths) {
    for (bool shortForm : {true, false}) {
        EffectHarness h(5489, 0.01f);
        EffectHandle<CSmokeRing> ring(SmokeRing_Launch({0, 0, 5}, 2, 0xFFFFFFFF, shortForm));
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->elapsed, shortForm ? 0.2f : 0.0f);
        while (ring)
            h.Step();
        const std::vector<EffectEvent> puffs = h.Events(K::Billboard);
        // 0.4 s at 0.012 s; 0.6 s at 0.016 s. A puff shows in the step that
        // made it, one step after the effect's clock.
        const int expected = shortForm ? 33 : 37;
        EXPECT_NEAR(static_cast<int>(puffs.size()), expected, 1);
        EXPECT_LE(puffs.back().time, (shortForm ? 0.4f : 0.6f) + 0.021f);
    }
}

TEST_F(SmokeRingsTest, AVortexThatJumpsPastItsEndBurstsOnce) {
    for (float step : {0.5f, 1.0f / 60.0f}) {
        EffectHarness h(5489, step);
        ASSERT_NE(FireVortex_Launch({0, 0, 5}, true), nullptr);
        EXPECT_TRUE(h.RunUntilDone(6));
        EXPECT_EQ(h.Count(K::Effect, "CFireBlast"), 1) << step;
        EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef072", "ef063", "ef064"}));
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 2);
        EXPECT_EQ(h.Count(K::CameraShake), 2);
        EXPECT_EQ(h.Count(K::Billboard, "wind_00"), 4);
        EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 1);
    }
    // Not the last: no sounds.
    EffectHarness h;
    FireVortex_Launch({0, 0, 5}, false);
    EXPECT_TRUE(h.RunUntilDone(6));
    EXPECT_EQ(h.Count(K::Sound), 0);
    const EffectEvent* blast = h.First(K::Effect, "CFireBlast");
    ASSERT_NE(blast, nullptr);
    // Shown one step after the clock of the emission that reaches 0.4 s.
    EXPECT_NEAR(blast->time, 0.42f + 1.0f / 60.0f, 1.0f / 60.0f + 1e-4f);
}

TEST_F(SmokeRingsTest, AFireRingWidensInItsPlane) {
    EffectHarness h(5489, 0.1f);
    ASSERT_NE(FireRing_Launch(1.0f, {0, 2, 5}, 1, 1, 5, 0), nullptr);
    EXPECT_TRUE(h.RunUntilDone(3));
    const std::vector<EffectEvent> puffs = h.Events(K::Billboard);
    // 4 every 0.1 s for 1 s (the summed clock may pass 1.0 a step late).
    ASSERT_GE(puffs.size(), 40u);
    ASSERT_LE(puffs.size(), 44u);
    for (const EffectEvent& p : puffs) {
        EXPECT_EQ(p.name, "explo_00");
        EXPECT_EQ(p.point.y, 2);
        EXPECT_EQ(p.colour & 0xFFFFFF, 0xC85032u);
        const float r = std::hypot(p.point.x, p.point.z - 5);
        // Seen one step after its moment; the summed clock may lag a step.
        EXPECT_GE(r, 0.8f * (1 + (p.time - 0.2f) * 4) - 1e-3f);
        EXPECT_LE(r, 1.2f * (1 + (p.time - 0.1f) * 4) + 1e-3f);
    }
}

} // namespace
