// The second family's particle recipes and its ray emitter on the effect
// harness.
#include "effect/catalogue/SecondSpawners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/framework/BillboardGroup.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Checks what the spawners write into their billboards by reading base values and tracks straight
// from a layer's group, not from a drawn frame. Layer collects those billboards while the harness
// of the test is still alive, and the harness's events give the names and counts. RunRays takes
// the ray emitter from launch to end in a harness of its own, checks the rays still in the layer
// and hands the totals to the table of cases.
class SecondSpawnersTest : public CatalogueRunTest {};

// Collects the billboards now in a layer's group, skipping empty slots. The pointers are borrowed
// from the group, and a layer without a group gives an empty list.
std::vector<CBillboard*> Layer(int layer) {
    std::vector<CBillboard*> out;
    if (CBillboardGroup* g = CBillboardGroup::Get(layer))
        g->billboards.ForEach(
            [&](CBillboard* b) {
                if (b) out.push_back(b);
            },
            0, g->billboards.Count());
    return out;
}

TEST_F(SecondSpawnersTest, RandomAlphasStayBelowFull) {
    EffectHarness h;
    const D3DXVECTOR3 p(0, 0, 5), up(0, 1, 0);
    // Three spawners over 300 rounds give 900 alphas for the 127 values from 128 to 254, enough to
    // expect both ends to turn up. The colours passed have a zero alpha byte, so what is read back
    // is the spawner's own.
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(SpawnSparkBurst(0.5f, p, 2, 0.3f, 0x00FF8040, 1), nullptr);
        ASSERT_NE(SpawnSparkCone(p, 0.5f, 0.3f, 2, 0x00FF8040, up), nullptr);
        ASSERT_NE(SpawnBallisticParticle("ball_02", p, 0.5f, 0.3f, 0x00FF8040, 1), nullptr);
    }
    uint32_t low = 255, high = 0;
    for (CBillboard* b : Layer(2)) {
        const uint32_t a = b->base.colour >> 24;
        low = std::min(low, a);
        high = std::max(high, a);
        EXPECT_EQ(b->base.colour & 0xFFFFFF, 0xFF8040u);
    }
    // Equality, not a bound: the lowest and the highest value must both have occurred, and 255
    // must not.
    EXPECT_EQ(low, 128u);
    EXPECT_EQ(high, 254u);
}

TEST_F(SecondSpawnersTest, AFailedAddLeavesNothing) {
    EffectHarness h;
    const D3DXVECTOR3 p(0, 0, 5), up(0, 1, 0);
    // No group can be had for a layer that does not exist: the billboard is
    // deleted and no track is set on it (the sanitizers watch the rest).
    for (int32_t layer : {-1, BILLBOARD_LAYER_COUNT}) {
        SCOPED_TRACE(layer);
        EXPECT_EQ(SpawnGrowingFlare("ball_03", p, 1, 2, 0xFFFFFFFF, layer, Ease_Sqrt), nullptr);
        EXPECT_EQ(SpawnFadingFlare("ball_03", p, 1, 2, 0xFFFFFFFF, layer, Ease_Sqrt), nullptr);
        // The world flare takes its axis by pointer, and the failed add must behave the same with
        // an axis and with null.
        EXPECT_EQ(SpawnSwellingFlareWorld("ball_03", 1, p, 1, 2, 0, 0xFFFFFFFF, layer, &up), nullptr);
        EXPECT_EQ(SpawnSwellingFlareWorld("ball_03", 1, p, 1, 2, 0, 0xFFFFFFFF, layer, nullptr), nullptr);
        EXPECT_EQ(SpawnSpinningFlare("ball_03", 1, p, 1, 2, 0xFFFFFFFF, layer), nullptr);
        EXPECT_EQ(SpawnSpinningFlareWorld("ball_03", 1, p, 1, 2, 0xFFFFFFFF, layer, nullptr), nullptr);
        EXPECT_EQ(SpawnSwellingFlare("ball_03", 1, p, 1, 2, 0, 0xFFFFFFFF, layer), nullptr);
        EXPECT_EQ(SpawnGrowingFlareWorld("ball_03", 1, p, 2, 0xFFFFFFFF, layer, Ease_Sqrt), nullptr);
        EXPECT_EQ(SpawnFadingFlareWorld("ball_03", 1, p, 2, 0xFFFFFFFF, layer), nullptr);
    }
    EXPECT_EQ(h.LiveEffects(), 0);
    EXPECT_EQ(h.Count(K::Billboard), 0);
}

TEST_F(SecondSpawnersTest, FlaresSwellAndShrinkBackWithTheirGlow) {
    EffectHarness h;
    SpawnCrossFlare(1.0f, D3DXVECTOR3(0, 0, 5), 4, 0.5f, 0xC8FF0000);
    SpawnStarFlare(1.0f, D3DXVECTOR3(0, 0, 5), 4, 0.5f, 0xC8FF0000);
    h.Step();
    // The first call gives one cross with its round glow, the second two crosses with theirs.
    EXPECT_EQ(h.Names(K::Billboard),
              (std::vector<std::string>{"cross_01", "circle_01", "cross_01", "cross_01", "circle_01"}));
    std::vector<float> rotations;
    std::vector<uint32_t> glowAlpha;
    for (CBillboard* b : Layer(2)) {
        // The base size tells the two kinds apart: crosses grow from 0 to the full 4, while glows
        // start at a fifth of it, 0.8, and head for three tenths, 1.2.
        if (b->base.size.x == 0) {
            rotations.push_back(b->base.rotation);
            EXPECT_EQ(b->sizeTrack.first, D3DXVECTOR2(4, 4));
        } else {
            glowAlpha.push_back(b->base.colour >> 24);
            EXPECT_FLOAT_EQ(b->base.size.x, 0.8f);
            EXPECT_FLOAT_EQ(b->sizeTrack.first.x, 1.2f);
        }
        EXPECT_EQ(b->sizeTrack.Easing(), &Ease_Sine);
    }
    std::sort(rotations.begin(), rotations.end());
    std::sort(glowAlpha.begin(), glowAlpha.end());
    EXPECT_EQ(rotations.size(), 3u);
    // The star's second cross is turned by a further eighth of a circle, pi / 4, from the 0.5
    // given; after sorting it comes last.
    EXPECT_FLOAT_EQ(rotations.back(), 0.5f + 0.7853982f);
    EXPECT_EQ(glowAlpha, (std::vector<uint32_t>{80, 140})); // 200 x 0.4 and 200 x 0.7
}

TEST_F(SecondSpawnersTest, TwinkleCrossFlickersTowardItsFloor) {
    EffectHarness h;
    CBillboard* b = SpawnTwinkleCross(D3DXVECTOR3(0, 0, 5), 1.0f, 3.0f, 2.0f, 0xFFFFFFFF);
    ASSERT_NE(b, nullptr);
    // The floor is drawn at random for each cross, so it is read from the track and the flicker is
    // checked against it.
    const float floor = b->alphaTrack.first;
    EXPECT_GE(floor, 80 / 255.0f);
    EXPECT_LT(floor, 130 / 255.0f);
    float alpha = 1;
    b->alphaTrack.Evaluate(&alpha, &b->alpha0, 1.0f / 30, 1.0f); // a pulse's peak
    EXPECT_NEAR(alpha, floor, 1e-4f);
    b->alphaTrack.Evaluate(&alpha, &b->alpha0, 1.0f / 15, 1.0f); // between pulses
    EXPECT_NEAR(alpha, 1.0f, 1e-4f);
    EXPECT_GE(b->base.size.x, 1.2f);
    EXPECT_LE(b->base.size.x, 1.6f);
    // The rise is random too, but at least 0.8 of the 3 asked for: 2.4.
    EXPECT_GE(b->positionTrack.first.y, 0.8f * 3.0f);
}

TEST_F(SecondSpawnersTest, ConeSparksLeanOntoTheirAxis) {
    EffectHarness h;
    // The axis is 2 long, not a unit vector, and the sparks must lean along it all the same.
    const D3DXVECTOR3 p(0, 0, 5), axis(0, 0, -2);
    for (int i = 0; i < 100; ++i)
        SpawnSparkCone(p, 0.5f, 0.3f, 2, 0xFFFFFF, axis);
    for (CBillboard* b : Layer(2)) {
        const D3DXVECTOR3 d = b->positionTrack.first - p;
        EXPECT_LE(d.z, 1e-4f); // along -Z
        EXPECT_EQ(b->depthTest, 0);
    }
}

struct RayRun {
    int rays = 0;
    int endFrame = 0;
};

// Runs one emitter to its end and checks its rays. The shrink flag picks which end of the size
// track is zero.
RayRun RunRays(float duration, float interval, float step, uint8_t shrink) {
    EffectHarness h(5489, step);
    CRayBurstEmitter* e =
        RayBurstEmitter_Launch(duration, interval, D3DXVECTOR3(0, 0, 5), 3, 1, 0x123456, shrink, 0, 1, 0);
    EXPECT_NE(e, nullptr);
    RayRun run;
    // The frame is noted after each step, so the last one kept is that in which the emitter went.
    // The limit of 100 stops an emitter that never ends.
    while (LiveOf<CRayBurstEmitter>() > 0 && h.Frame() < 100) {
        h.Step();
        run.endFrame = h.Frame();
    }
    for (CBillboard* b : Layer(2)) {
        const uint32_t a = b->base.colour >> 24;
        EXPECT_GE(a, 200u);
        EXPECT_LT(a, 255u);
        EXPECT_EQ(b->base.colour & 0xFFFFFF, 0x123456u);
        EXPECT_GE(b->base.pivot.y, 1.1f);
        EXPECT_LE(b->base.pivot.y, 1.8f);
        EXPECT_GE(b->lifetime, 0.3f);
        EXPECT_LE(b->lifetime, 0.5f);
        EXPECT_EQ(b->depthTest, 0);
        if (shrink) {
            // A shrinking ray starts at its random length of up to 3 and goes to 0; a growing one
            // does the reverse, with another easing.
            EXPECT_LE(b->base.size.y, 3.0f);
            EXPECT_EQ(b->sizeTrack.first.y, 0.0f);
            EXPECT_EQ(b->sizeTrack.Easing(), &Ease_Cube);
        } else {
            EXPECT_EQ(b->base.size.y, 0.0f);
            EXPECT_LE(b->sizeTrack.first.y, 3.0f);
            EXPECT_EQ(b->sizeTrack.Easing(), &Ease_Sqrt);
        }
    }
    // Counted from the events, because a ray lives 0.5 s at most and early ones may have left the
    // layer by now.
    run.rays = h.Count(K::Billboard);
    return run;
}

TEST_F(SecondSpawnersTest, RayBurstEmitterCountsItsRays) {
    struct Case {
        const char* what;
        float duration, interval, step;
        int rays;
        int endFrame; // frame 1 is the first update, at elapsed 0
    };
    // At a 0.25 step the frames stand at 0, 0.25, 0.5, 0.75 and 1, so durations of 1 and 0.9 both
    // end on frame 5. In 0.9 s there is room for 0.9 / 0.125 = 7.2 rays, hence 7.
    const Case cases[] = {
        {"interval 0 emits nothing and ends at its duration", 1.0f, 0, 0.25f, 0, 5},
        {"two a step until the end", 1.0f, 0.125f, 0.25f, 8, 5},
        {"only the part of the last step before the end", 0.9f, 0.125f, 0.25f, 7, 5},
        {"one a frame at 1/60", 0.5f, 1.0f / 60, 1.0f / 60, 30, 31},
    };
    for (const Case& c : cases) {
        for (uint8_t shrink : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (shrink ? " shrinking" : " growing"));
            const RayRun run = RunRays(c.duration, c.interval, c.step, shrink);
            // At 1/60 neither the step nor the interval is exact in binary, so one ray or frame
            // either way is allowed; the coarse cases must match exactly.
            EXPECT_NEAR(run.rays, c.rays, c.step < 0.1f ? 1 : 0);
            EXPECT_NEAR(run.endFrame, c.endFrame, c.step < 0.1f ? 1 : 0);
        }
    }
}

} // namespace
