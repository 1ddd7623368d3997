// The pillars and columns on the effect harness: each number's run, the
// pieces each directed column makes along its direction, 88 reaching the sky
// pillar, a zero direction, the swirl pillar's two first steps and the sky
// pillar at another scale.
#include "effect/catalogue/PillarColumns.h"

#include <cmath>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class PillarColumnsTest : public SecondRunTest {
  protected:
    void SetUp() override {
        SecondRunTest::SetUp();
        // Number 115's tubes use this picture, as its row in the pieces test shows. The base SetUp
        // runs first because folders is dereferenced here.
        EffectHarness::PutPictures(*folders, {"wave00"});
    }
};

TEST_F(PillarColumnsTest, EveryNumberRunsAndEnds) {
    EffectHarnessRequest along;
    // Passed only for the four directed columns, 113, 114, 115 and 122; the swirl and sky pillars
    // run on the default request.
    along.direction = D3DXVECTOR3(0, 0, 1);
    // The swirl pillar's last phase starts after its two first steps.
    CheckRuns({121, SWIRL_PILLAR_END + 1.0f / 60.0f, LiveOf<CSwirlPillar>, 0.95f, {}, false, 1});
    CheckRuns({122, BLAST_COLUMN_END, LiveOf<CBlastColumn>, 1.05f, {}, false, 1}, along);
    CheckRuns({113, LANCE_CONE_END, LiveOf<CLanceCone>, 1.15f, {}, false, 1}, along);
    CheckRuns({114, PIERCING_TUBE_END, LiveOf<CPiercingTube>, 1.05f, {}, false, 1}, along);
    CheckRuns({115, WAVE_PILLAR_END, LiveOf<CWavePillar>, 1.1f, {}, false, 1}, along);
    // 116 and 88 are held to identical values because both must produce a CSkyPillar; they are the
    // only rows here that name a sound.
    CheckRuns({116, SKY_PILLAR_END, LiveOf<CSkyPillar>, 0.65f, {"ef59z"}, true, 1});
    CheckRuns({88, SKY_PILLAR_END, LiveOf<CSkyPillar>, 0.65f, {"ef59z"}, true, 1});
}

TEST_F(PillarColumnsTest, DirectedColumnsMakeTheirPiecesAlongTheDirection) {
    // Unit length (0.36 + 0.64 = 1) and off both axes, so a column that ignored the direction or
    // swapped x and z would fail.
    const D3DXVECTOR3 D(0.6f, 0, 0.8f);
    const D3DXVECTOR3 none(0, 0, 0);
    struct Case {
        int32_t number;
        std::vector<PieceKind> kinds;
    };
    // Each row gives a picture, how many pieces use it, the tube's columns (0 for a billboard),
    // the first and last scale, and the shortest and longest duration. Scales follow the column's
    // size: for 113 at 5.5, 4.4 is 0.8 times it, 35.75 is 6.5 times and 16.5 is 3 times.
    const Case cases[] = {
        {122, // size 20
         {{"effect06", 2, 20, {1, 1, 1}, {3, 27, 3}, 0.65f, 0.65f},
          {"effect01", 8, 26, {0, 3, 0}, {20, 1, 20}, 0.5f, 0.5f},
          {"circle_19", 4, 0, none, {15, 15, 0}, 0.5f, 0.5f},
          {"circle_02", 4, 0, {6, 6, 0}, none, 0.5f, 0.5f}}},
        // Size 5.5; the disc due at 0.54 s falls in the step that reaches
        // 0.55 s, when the discs have stopped.
        {113,
         {{"effect06", 4, 32, {4.4f, 5.5f, 4.4f}, {0, 35.75f, 0}, 0.5f, 0.5f},
          {"effect06", 5, 32, {24.75f, 0, 24.75f}, none, 0.36f, 0.36f},
          {"circle_11", 5, 0, none, {16.5f, 16.5f, 0}, 0.4f, 0.4f}}},
        {114, // size 15
         {{"effect01", 4, 16, {3, 0, 3}, {0, 22, 0}, 0.45f, 0.45f},
          {"effect01", 6, 16, {0, 7, 0}, {15, 0, 15}, 0.5f, 0.5f},
          {"circle_11", 3, 0, none, {11.25f, 11.25f, 0}, 0.5f, 0.5f}}},
        {115, // size 2.5
         {{"wave00", 2, 16, {2.5f, 0, 2.5f}, {2.5f, 23.5f, 2.5f}, 0.8f, 0.8f},
          {"effect06", 8, 16, {2.5f, 6.5f, 2.5f}, {17.5f, 0, 17.5f}, 0.6f, 0.6f},
          {"circle_02", 4, 0, {17.5f, 17.5f, 0}, none, 0.7f, 0.7f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{2, 0, 5}}, .direction = D});
        // Pieces are gathered over the whole run, so those that end early still count towards the
        // totals.
        const std::vector<MadePiece> pieces = PieceWatch().RunToEnd(h, 2);
        EXPECT_TRUE(PiecesAre(pieces, c.kinds));
        EXPECT_TRUE(AllAlong(pieces, D));
    }
}

TEST_F(PillarColumnsTest, AZeroDirectionKeepsEveryShapeFiniteAtItsPoint) {
    for (int32_t number : {113, 114, 115, 122})
        ExpectZeroDirectionStaysAtItsPoint(number, 6);
}

// The set-up is counted in steps, not seconds: even at 0.5 s a step, the tubes, the rings and the
// wind must not collapse into one update.
TEST_F(PillarColumnsTest, SwirlPillarTakesTwoStepsEvenWhenTheFirstIsLong) {
    for (float step : {1.0f / 60.0f, 0.5f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 121, .targets = {{0, 0, 5}}});
        h.Step();
        // Stops the test here on a wrong count, since the loop below would pass unnoticed on an
        // empty list.
        ASSERT_EQ(LiveShapes().size(), 2u); // the tall tubes
        for (CShapeEffect* s : LiveShapes())
            EXPECT_EQ(s->base.scale, D3DXVECTOR3(0, 10, 0));
        h.Step();
        EXPECT_EQ(LiveShapes().size(), 4u); // and the rings
        EXPECT_EQ(LiveOf<CSwirlPillar>(), 1);
        // Wind may appear only once both set-up steps are over, hence the zero here and the three
        // further steps before it is expected.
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
    // Runs one sky pillar to its end on a fresh harness, so neither scale's events leak into the
    // other's count. The pillar pointer is read only before the first step, because the loop lasts
    // until the pillar is gone.
    auto run = [&](float scale) {
        EffectHarness h;
        CSkyPillar* pillar = SkyPillar_Launch(D3DXVECTOR3(0, 0, 5), scale);
        EXPECT_EQ(pillar->size, 2.5f * scale);
        Seen seen{0, 0};
        while (LiveOf<CSkyPillar>() > 0) {
            h.Step();
            // The column is picked out from the other shapes by its vMax of 0.85. If none ever
            // matched, height would stay 0 and fail the check for 28.
            for (CShapeEffect* s : LiveShapes())
                if (s->base.uv.vMax == 0.85f) seen.height = s->scaleTrack.first.y;
        }
        seen.streaks = h.Count(K::Billboard, "ball_03");
        return seen;
    };
    const Seen one = run(1), two = run(2);
    EXPECT_FLOAT_EQ(one.height, 28);
    EXPECT_FLOAT_EQ(two.height, 56);
    // Without this, zero streaks at both scales would satisfy the doubling check below.
    EXPECT_GT(one.streaks, 0);
    // Twice the size: streaks twice as often (within one emission pair).
    EXPECT_NEAR(two.streaks, 2 * one.streaks, 4);
}

TEST_F(PillarColumnsTest, AFailedMeshEndsTheColumn) {
    // Every number of this group except 88, which makes the same CSkyPillar as 116.
    for (int32_t number : {113, 114, 115, 116, 121, 122}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        CEffect* made = h.Dispatch({.number = number, .targets = {{0, 0, 5}}, .direction = {1, 0, 0}});
        ASSERT_NE(made, nullptr);
        // A false return means the column ends itself, and the empty list after it shows that no
        // half-made shapes stay alive.
        EXPECT_FALSE(UpdateWithoutDevice(made, 0.15f, 0.15f));
        EXPECT_TRUE(LiveShapes().empty());
    }
}

} // namespace
