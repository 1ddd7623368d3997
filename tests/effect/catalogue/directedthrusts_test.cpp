// The directed thrusts on the effect harness: both numbers' runs with their
// sounds at every target, the rings of one long step spread along the
// path, a spindle placed past the path's end at size 0, the spindles
// stopping before the rings, the glow picture named in two cases, and a
// zero direction.
#include "effect/catalogue/DirectedThrusts.h"

#include <algorithm>
#include <cmath>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class DirectedThrustsTest : public SecondRunTest {};

TEST_F(DirectedThrustsTest, EveryNumberRunsAndEnds) {
    EffectHarnessRequest along;
    along.direction = D3DXVECTOR3(1, 0, 0);
    CheckRuns({143, THRUST_WAVE_END, LiveOf<CThrustWave>, 0.7f, {"ef808z", "ef810", "ef931"}, true, 1, 1},
              along);
    CheckRuns({159, LANCE_THRUST_END, LiveOf<CLanceThrust>, 1.45f, {"ef933", "ef083z", "ef249z"}, true, 1, 1},
              along);
}

// The rings of the thrust wave: "effect06" tubes of 0.25 s.
std::vector<CShapeEffect*> Rings() {
    std::vector<CShapeEffect*> out;
    for (CShapeEffect* s : LiveShapes())
        if (s->lifetime == 0.25f) out.push_back(s);
    return out;
}

TEST_F(DirectedThrustsTest, OneLongStepSpreadsTheRingsAlongThePath) {
    EffectHarness h(5489, 0.3f);
    const D3DXVECTOR3 P(0, 0, 5), D(0, 0, 1);
    h.Dispatch({.number = 143, .targets = {P}, .direction = D});
    h.Step(2);
    std::vector<float> us;
    for (CShapeEffect* ring : Rings()) {
        us.push_back((ring->base.position.z - P.z) / (0.85f * 15));
        EXPECT_NEAR(ring->base.position.x, 0, 1e-5f);
        // Smaller the further along: w = 1 - u.
        EXPECT_NEAR(ring->base.scale.x, 0.25f * (1 - us.back()) * 15, 1e-3f);
    }
    std::sort(us.begin(), us.end());
    ASSERT_EQ(us.size(), 4u);
    const float want[4] = {0, 0.2433f, 0.4867f, 0.73f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(us[i], want[i], 1e-3f);
}

TEST_F(DirectedThrustsTest, ASpindlePastThePathsEndStartsAndStaysAtSizeZero) {
    // 0.255 s from the start: 17 spindles due, the last at 16 x 0.02 s, past
    // the 0.3 s path.
    EffectHarness h(5489, 0.255f);
    const D3DXVECTOR3 P(0, 0, 5), D(1, 0, 0);
    h.Dispatch({.number = 143, .targets = {P}, .direction = D});
    h.Step(2);
    int atEnd = 0;
    for (CShapeEffect* s : LiveShapes()) {
        if (s->lifetime != 0.1f) continue;
        const float u = (s->base.position.x - P.x - 2) / 15;
        EXPECT_LE(u, 1.0f + 1e-5f);
        if (s->base.scale.y == 0.0f) {
            ++atEnd;
            EXPECT_FLOAT_EQ(u, 1.0f);
            EXPECT_FALSE(s->scaleTrack.IsSet());
        }
    }
    EXPECT_GT(atEnd, 0);
}

TEST_F(DirectedThrustsTest, SpindlesStopBeforeTheRings) {
    EffectHarness h;
    h.Dispatch({.number = 143, .targets = {{0, 0, 5}}, .direction = {1, 0, 0}});
    float lastSpindle = -1, lastRing = -1;
    while (LiveOf<CThrustWave>() > 0) {
        h.Step();
        const float e = h.Time() - h.StepLength();
        for (CShapeEffect* s : LiveShapes()) {
            if (s->elapsed != 0) continue; // made this step
            if (s->lifetime == 0.1f) lastSpindle = e;
            if (s->lifetime == 0.25f) lastRing = e;
        }
    }
    EXPECT_GT(lastSpindle, 0.2f);
    EXPECT_LT(lastSpindle, 0.26f);
    EXPECT_GT(lastRing, 0.26f);
}

TEST_F(DirectedThrustsTest, BothGlowNamesReachOnePicture) {
    EffectHarness h;
    h.Dispatch({.number = 159, .targets = {{0, 0, 5}}, .direction = {1, 0, 0}});
    h.RunFor(0.4f);
    EXPECT_GT(h.Count(K::Billboard, "circle_11"), 0);
    EXPECT_EQ(h.Count(K::Billboard, "(none)"), 0);
}

TEST_F(DirectedThrustsTest, AZeroDirectionKeepsEverythingAtTheTargetAndUpright) {
    for (int32_t number : {143, 159}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        const D3DXVECTOR3 P(2, 1, 5);
        h.Dispatch({.number = number, .targets = {P}, .direction = {0, 0, 0}});
        for (int i = 0; i < 20; ++i) {
            h.Step();
            for (CShapeEffect* s : LiveShapes()) {
                const D3DXVECTOR3 off = s->base.position - P;
                EXPECT_NEAR(D3DXVec3Length(&off), 0, 1e-5f);
                const D3DXMATRIX m = s->WorldMatrix();
                for (int k = 0; k < 16; ++k)
                    EXPECT_TRUE(std::isfinite(m.m[k / 4][k % 4]));
                // +Y stays +Y: the row's y axis has no x or z part.
                EXPECT_NEAR(m._21, 0, 1e-4f);
                EXPECT_NEAR(m._23, 0, 1e-4f);
            }
        }
        for (const EffectEvent& e : h.Events(K::Billboard))
            EXPECT_TRUE(std::isfinite(e.point.x) && std::isfinite(e.point.y) && std::isfinite(e.point.z));
        EXPECT_TRUE(h.RunUntilDone(2.0f));
    }
}

} // namespace

namespace {

TEST_F(DirectedThrustsTest, ATubeThatCannotBeBuiltEndsTheThrust) {
    const struct {
        CEffect* (*launch)();
    } cases[] = {
        {[]() -> CEffect* {
            return ThrustWave_Launch({0, 0, 5}, {1, 0, 0}, 1);
        }},
        {[]() -> CEffect* {
            return LanceThrust_Launch({0, 0, 5}, {1, 0, 0}, 1);
        }},
    };
    for (const auto& c : cases)
        ExpectAFailedShapeEndsIt(c.launch, 0.1f, 0.1f);
}

} // namespace
