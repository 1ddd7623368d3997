// Lightning bolts, the emitter, ribbons and the tween quad on the recording
// null device: segment counts, jitter over time, the travelling stretch,
// strips broken behind the camera, ribbons that fill up and fade.
#include "effect/framework/Lightning.h"

#include <cmath>

#include "effect/framework/EffectHandle.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"

namespace {

using K = EffectEventKind;

// Stores the pictures the bolts and ribbons load once the base fixture is set up, and adds up the
// draw events a harness has recorded.
class LightningTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectHarness::PutPictures(*folders, {"thunder_00", "thunder_08", "ball_02", "ball_05", "ball_03"});
    }
    // Draw calls and primitives of a texture this far.
    static std::pair<int, int> Draws(const EffectHarness& h, const std::string& name, int fromFrame = 0) {
        // A draw event carries the texture in name and the primitive count in values[0], so one
        // pass over the draw events gives both sums. With fromFrame left at 0 the whole run
        // counts.
        int calls = 0, primitives = 0;
        for (const EffectEvent& e : h.Events(K::Draw))
            if (e.name == name && e.frame >= fromFrame) {
                ++calls;
                primitives += static_cast<int>(e.values[0]);
            }
        return {calls, primitives};
    }
};

TEST_F(LightningTest, SegmentCounts) {
    struct Case {
        float length, width;
        int32_t expected;
    };
    // The expected counts fit one segment for every five widths of length, cut to a whole number
    // and capped at 32: 10 / (5 x 0.1) is 20, 1000 / 5 is cut to 32 and 3 / 5 gives 0. Width 0
    // takes the cap unless the length is 0 too.
    for (const Case& c : {Case{10, 1, 2}, Case{10, 0.1f, 20}, Case{1000, 1, 32}, Case{10, 0, 32},
                          Case{0, 0, 0}, Case{3, 1, 0}})
        EXPECT_EQ(CLightningBolt::AutoSegments(c.length, c.width), c.expected) << c.length << " " << c.width;

    EffectHarness h;
    // 0 segments over 10 units at width 1.
    CJitterBolt* bolt = JitterBolt_Launch(1, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 1, false, 0, 0);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->segments, 2);
    // Two segments join three points, so the last visible index equals the segment count.
    EXPECT_EQ(bolt->lastVisible, 2);
    // The 0 passed before the segment count asks for a derived jitter: width 1 x length 10 x 0.1
    // is 1.
    EXPECT_FLOAT_EQ(bolt->jitter, 1 * 10 * 0.1f);
    // More than 32 asked for.
    EXPECT_EQ(JitterBolt_Launch(1, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 1, false, 0, 50)->segments, 32);
    // Width 0: 32 segments, no jitter, every point on the curve and finite.
    CJitterBolt* flat = JitterBolt_Launch(1, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0, false, 0, 0);
    EXPECT_EQ(flat->segments, 32);
    // 32 segments have 33 points, hence the inclusive bound. The middle control point lies halfway
    // between the ends, so x grows evenly along the curve: point 8 is at 2.5.
    for (int i = 0; i <= 32; ++i) {
        EXPECT_TRUE(std::isfinite(flat->points[i].x));
        EXPECT_NEAR(flat->points[i].x, 10.0f * static_cast<float>(i) / 32, 1e-4);
    }
    // A bolt of no length and no width still has one segment.
    EXPECT_EQ(JitterBolt_Launch(1, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, false, 0, 0)->segments, 1);
    h.Step(2);
    EXPECT_GT(Draws(h, "thunder_00").first, 0);
}

TEST_F(LightningTest, AShapeChangesOnlyWhileItReJitters) {
    for (bool rejitter : {false, true}) {
        // The step of 0.01 s is finer than the 0.03 s between two shapes, so no change can hide
        // inside a single frame.
        EffectHarness h(5489, 0.01f);
        EffectHandle<CJitterBolt> bolt(
            JitterBolt_Launch(1, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0.5f, rejitter, 0, 8));
        // Point 4 of 8 segments is the middle of the bolt.
        D3DXVECTOR3 before = bolt->points[4];
        int changes = 0, lateChanges = 0;
        while (bolt) {
            h.Step();
            // The step may have ended the bolt, which empties the handle, so it is tested again
            // before it is used.
            if (!bolt) break;
            if (bolt->points[4] != before) {
                ++changes;
                // The limit is one step past 0.8 s, so a last change that lands just after 0.8
                // through rounding is not counted as late.
                if (bolt->elapsed > 0.81f) ++lateChanges;
            }
            before = bolt->points[4];
            // The life is 1 s, so elapsed is also the fraction of it that has passed: at 0.5 the
            // alpha is trunc(127.5) = 127. The min keeps the difference from going negative, which
            // could not be converted to an unsigned value.
            EXPECT_EQ(bolt->colour >> 24, static_cast<uint32_t>((1 - std::min(bolt->elapsed, 1.0f)) * 255));
        }
        EXPECT_EQ(lateChanges, 0);
        // 0.8 / 0.03 is 26.7, so 26 whole intervals fit, and the tolerance of one takes up the
        // rounding of the summed steps.
        if (rejitter)
            EXPECT_NEAR(changes, 26, 1); // every 0.03 s up to 0.8 s
        else
            EXPECT_EQ(changes, 0);
    }
}

TEST_F(LightningTest, TheTravellingStretchEntersAndLeaves) {
    EffectHarness h(5489, 0.05f);
    EffectHandle<CTravellingBolt> bolt(
        TravellingBolt_Launch(1, 0.5f, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0.5f, false, 0.1f, 20));
    ASSERT_TRUE(bolt);
    EXPECT_EQ(bolt->taperedEnds, 1);
    while (bolt) {
        h.Step();
        if (!bolt) break;
        // With a life of 1 s the elapsed time is the fraction of the journey.
        const float f = bolt->elapsed;
        auto clamp = [](float x) { return std::clamp(static_cast<int>(std::trunc(x)), 0, 20); };
        // The stretch covers half the bolt, so its head has to travel 1.5 lengths for the tail to
        // leave as well. At f = 0.5 the visible points run from 5 to 15; the head reaches point 20
        // at f = 2/3, and at f = 1 the tail is there too and nothing is left to see.
        EXPECT_EQ(bolt->firstVisible, clamp(20 * (1.5f * f - 0.5f))) << f;
        EXPECT_EQ(bolt->lastVisible, clamp(1.5f * 20 * f)) << f;
    }
    // The loop also stops if the bolt dies early, so this makes sure that it lived its full
    // second.
    EXPECT_GE(h.Time(), 1.0f);
}

TEST_F(LightningTest, ABoltBehindTheCameraIsDrawnAsTwoStrips) {
    {
        EffectHarness h;
        // Camera at z -10: the bend far behind it.
        CJitterBolt* bolt = JitterBolt_Launch(1, {-5, 0, 0}, {0, 0, -40}, {5, 0, 0}, 0.2f, false, 1e-6f, 16);
        ASSERT_NE(bolt, nullptr);
        h.Step();
        const auto [calls, primitives] = Draws(h, "thunder_00");
        // Both ends lie at z 0 in front of the camera and only the bend is behind it. The visible
        // points therefore form two separate runs, and each takes its own draw call.
        EXPECT_EQ(calls, 2);
        EXPECT_GT(primitives, 0);
    }
    // In front: one strip of every point.
    EffectHarness h2;
    // The 1e-6 keeps the bolt practically on its curve. A 0 here would ask for the derived jitter
    // instead, as in SegmentCounts.
    JitterBolt_Launch(1, {-5, 0, 0}, {0, 0, 5}, {5, 0, 0}, 0.2f, false, 1e-6f, 16);
    h2.Step();
    // 16 segments have 17 points with two vertices each, and a strip of 34 vertices makes 34 - 2 =
    // 32 triangles.
    EXPECT_EQ(Draws(h2, "thunder_00"), (std::pair<int, int>{1, 2 * 17 - 2}));
}

TEST_F(LightningTest, TheEmitterEndsAfterItsBolts) {
    EffectHarness h;
    ASSERT_NE(LightningEmitter_Launch(0.2f, {0, 0, 5}, 18, 1, true), nullptr);
    // The counts are taken after everything has ended, so the last bolt is among them.
    EXPECT_TRUE(h.RunUntilDone(3));
    EXPECT_EQ(h.Count(K::Effect, "CJitterBolt"), 7); // trunc(0.2 x 35)
    // Two billboards for each of the 7 bolts.
    EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 14);
    // Too short for one bolt: it ends at once.
    EffectHarness h2;
    // 0.01 x 35 is 0.35, which truncates to no bolts.
    EffectHandle<CLightningEmitter> brief(LightningEmitter_Launch(0.01f, {0, 0, 5}, 18, 1, false));
    h2.Step();
    EXPECT_FALSE(brief);
}

TEST_F(LightningTest, RibbonsFillUpShiftAndFade) {
    EffectHarness h(5489, 0.1f);
    EffectHandle<CTrailRibbon> trail(new CTrailRibbon(0xFFFFFFFF, 0.5f, 0.5f, true));
    trail->LoadTexture("ball_03");
    for (int i = 0; i < 200; ++i)
        trail->AddPoint(D3DXVECTOR3(static_cast<float>(i) * 0.01f, 0, 0));
    // The ribbon holds 129 points, and once full each new one pushes out the oldest. Of 200 points
    // the first 71 are gone, so index 0 holds point 71 at x 0.71 and index 128 the newest at 1.99.
    EXPECT_EQ(trail->lastIndex, RIBBON_MAX_POINTS - 1);
    EXPECT_FLOAT_EQ(trail->position[0].x, 0.71f);
    EXPECT_FLOAT_EQ(trail->position[128].x, 1.99f);
    // The texture coordinate grows with the distance covered, here 0.01 divided by twice 0.5, so
    // it rises by 0.01 a point.
    EXPECT_NEAR(trail->coordinate[128] - trail->coordinate[127], 0.01f * 1 / (2 * 0.5f), 1e-5);
    // No new points: gone once the newest is older than the point lifetime.
    int frames = 0;
    // The bound of 20 frames keeps a ribbon that never ends from hanging the test.
    while (trail && frames < 20) {
        h.Step();
        ++frames;
    }
    EXPECT_FALSE(trail);
    // A point lifetime of 0.5 s is five frames of 0.1 s; two more are allowed for rounding and for
    // the frame that removes the ribbon.
    EXPECT_LE(frames, 7);
    EXPECT_GT(Draws(h, "ball_03").first, 0);

    EffectHarness h2(5489, 0.1f);
    EffectHandle<CGradientRibbon> gradient(new CGradientRibbon(0xFFFF0000, 0xFF0000FF, 0.3f, 0.4f, false));
    gradient->LoadTexture("ball_05");
    for (int i = 0; i < 5; ++i)
        gradient->AddPoint(D3DXVECTOR3(0, static_cast<float>(i), 5), i == 4 ? 0.5f : 0.0f);
    // The last argument of AddPoint starts a point part of the way through its life: 0.5 of 0.4 s
    // is an age of 0.2.
    EXPECT_FLOAT_EQ(gradient->age[4], 0.2f);
    // The length is that of a single piece between neighbouring points; a running total would be 2
    // here.
    EXPECT_FLOAT_EQ(gradient->length[2], 1.0f);
    h2.Step();
    // Five points give ten vertices, and a strip of ten has 8 triangles.
    EXPECT_EQ(Draws(h2, "ball_05"), (std::pair<int, int>{1, 8}));
    EXPECT_TRUE(h2.RunUntilDone(1));
}

TEST_F(LightningTest, ATweenQuadRunsItsDuration) {
    EffectHarness h(5489, 0.1f);
    EffectHandle<CTweenQuad> quad(TweenQuad_Launch({0, 0, 5}, 2));
    ASSERT_TRUE(quad);
    // At evaluates the quad for a given fraction, here before any frame has run. Half of 255
    // truncates to an alpha of 127.
    const TweenQuadState half = quad->At(0.5f);
    EXPECT_FLOAT_EQ(half.position.y, 10);
    EXPECT_EQ(half.colour >> 24, 127u);
    h.Step(3);
    EXPECT_EQ(Draws(h, "ball_05").first, 3);
    EXPECT_TRUE(h.RunUntilDone(2));
    // The end is only noticed on a whole step of 0.1 s, so the time may be off by just over one
    // step.
    EXPECT_NEAR(h.Time(), 1.2f, 0.11f);
}

} // namespace
