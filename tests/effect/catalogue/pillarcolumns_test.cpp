// The pillars and columns on the effect harness: each number's run, 88
// reaching the sky pillar, a zero direction, the swirl pillar's two first
// steps and the sky pillar at another scale.
#include "effect/catalogue/PillarColumns.h"

#include <cmath>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class PillarColumnsTest : public SecondRunTest {
  protected:
    void SetUp() override {
        SecondRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"wave00"});
    }
};

TEST_F(PillarColumnsTest, EveryNumberRunsAndEnds) {
    EffectHarnessRequest along;
    along.direction = D3DXVECTOR3(0, 0, 1);
    // The swirl pillar's last phase starts after its two first steps.
    CheckRuns({121, SWIRL_PILLAR_END + 1.0f / 60.0f, LiveOf<CSwirlPillar>, 0.95f, {}, false, 1});
    CheckRuns({122, BLAST_COLUMN_END, LiveOf<CBlastColumn>, 1.05f, {}, false, 1}, along);
    CheckRuns({113, LANCE_CONE_END, LiveOf<CLanceCone>, 1.15f, {}, false, 1}, along);
    CheckRuns({114, PIERCING_TUBE_END, LiveOf<CPiercingTube>, 1.05f, {}, false, 1}, along);
    CheckRuns({115, WAVE_PILLAR_END, LiveOf<CWavePillar>, 1.1f, {}, false, 1}, along);
    CheckRuns({116, SKY_PILLAR_END, LiveOf<CSkyPillar>, 0.65f, {"ef59z"}, true, 1});
    CheckRuns({88, SKY_PILLAR_END, LiveOf<CSkyPillar>, 0.65f, {"ef59z"}, true, 1});
}

TEST_F(PillarColumnsTest, AZeroDirectionKeepsEveryShapeFiniteAtItsPoint) {
    for (int32_t number : {113, 114, 115, 122})
        ExpectZeroDirectionStaysAtItsPoint(number, 6);
}

TEST_F(PillarColumnsTest, SwirlPillarTakesTwoStepsEvenWhenTheFirstIsLong) {
    for (float step : {1.0f / 60.0f, 0.5f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 121, .targets = {{0, 0, 5}}});
        h.Step();
        ASSERT_EQ(LiveShapes().size(), 2u); // the tall tubes
        for (CShapeEffect* s : LiveShapes())
            EXPECT_EQ(s->base.scale, D3DXVECTOR3(0, 10, 0));
        h.Step();
        EXPECT_EQ(LiveShapes().size(), 4u); // and the rings
        EXPECT_EQ(LiveOf<CSwirlPillar>(), 1);
        EXPECT_EQ(h.Count(K::Billboard, "wind_00"), 0);
        h.Step(3);
        EXPECT_GT(h.Count(K::Billboard, "wind_00"), 0);
    }
}

TEST_F(PillarColumnsTest, SkyPillarScalesItsColumnStreakRateAndReach) {
    struct Seen {
        int streaks;
        float height;
    };
    auto run = [&](float scale) {
        EffectHarness h;
        CSkyPillar* pillar = SkyPillar_Launch(D3DXVECTOR3(0, 0, 5), scale);
        EXPECT_EQ(pillar->size, 2.5f * scale);
        Seen seen{0, 0};
        while (LiveOf<CSkyPillar>() > 0) {
            h.Step();
            for (CShapeEffect* s : LiveShapes())
                if (s->base.uv.vMax == 0.85f) seen.height = s->scaleTrack.first.y;
        }
        seen.streaks = h.Count(K::Billboard, "ball_03");
        return seen;
    };
    const Seen one = run(1), two = run(2);
    EXPECT_FLOAT_EQ(one.height, 28);
    EXPECT_FLOAT_EQ(two.height, 56);
    EXPECT_GT(one.streaks, 0);
    // Twice the size: streaks twice as often (within one emission pair).
    EXPECT_NEAR(two.streaks, 2 * one.streaks, 4);
}

TEST_F(PillarColumnsTest, AFailedMeshEndsTheColumn) {
    for (int32_t number : {113, 114, 115, 116, 121, 122}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        CEffect* made = h.Dispatch({.number = number, .targets = {{0, 0, 5}}, .direction = {1, 0, 0}});
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(UpdateWithoutDevice(made, 0.15f, 0.15f));
        EXPECT_TRUE(LiveShapes().empty());
    }
}

} // namespace
