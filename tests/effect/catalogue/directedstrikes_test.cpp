// The directed strikes on the effect harness: each number's run, 105's
// lances along one direction at every target, a zero direction that keeps
// every piece finite at its point, and a failed mesh that ends a strike.
#include "effect/catalogue/DirectedStrikes.h"

#include <cmath>

#include "tests/effect/catalogue/SecondRun.h"

namespace {

class DirectedStrikesTest : public SecondRunTest {};

TEST_F(DirectedStrikesTest, EveryNumberRunsAndEnds) {
    EffectHarnessRequest along;
    along.direction = D3DXVECTOR3(1, 0, 0);
    CheckRuns({105, LANCE_DURATION, LiveOf<CLanceStrike>, 0.75f, {}, false, 1}, along);
    CheckRuns({106, CONE_BLAST_END, LiveOf<CConeBlast>, 0.85f, {}, false, 1}, along);
    CheckRuns({129, FLAME_CONE_END, LiveOf<CFlameCone>, 0.75f, {"ef44z"}, true, 1}, along);
    CheckRuns({130, SHOCK_RING_END, LiveOf<CShockRing>, 0.95f, {"ef70z"}, true, 1}, along);
}

TEST_F(DirectedStrikesTest, NumbersEightySixAndSevenReachTheConeAndRingUpright) {
    const struct {
        int32_t number;
        int (*live)();
        float size;
    } cases[] = {{86, LiveOf<CShockRing>, 10}, {87, LiveOf<CFlameCone>, 17}};
    for (const auto& c : cases) {
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}, {4, 0, 5}}, .direction = {1, 0, 0}});
        EXPECT_EQ(c.live(), 2) << c.number;
        h.Step();
        for (CShapeEffect* s : LiveShapes()) {
            EXPECT_EQ(s->axis, D3DXVECTOR3(0, 1, 0)) << c.number;
        }
    }
}

TEST_F(DirectedStrikesTest, ConeBlastOpensFourTubesWithTheirGlows) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 106, .targets = {{0, 0, 5}}, .direction = {0, 0, 1}});
        EXPECT_TRUE(h.RunUntilDone(2));
        // The glow's name is written with a capital and its picture found.
        EXPECT_EQ(h.Count(EffectEventKind::Billboard, "Circle_11"), 4);
        EXPECT_EQ(h.Count(EffectEventKind::Shape, "effect01"), 4);
    }
}

TEST_F(DirectedStrikesTest, LancesRunAlongTheOneDirectionAtEveryTarget) {
    const D3DXVECTOR3 d(0.6f, 0, 0.8f);
    const std::vector<D3DXVECTOR3> targets = {{0, 0, 5}, {4, 0, 5}, {-3, 1, 2}};
    EffectHarness h;
    h.Dispatch({.number = 105, .targets = targets, .direction = d});
    h.Step(6);
    const std::vector<CShapeEffect*> shapes = LiveShapes();
    ASSERT_FALSE(shapes.empty());
    for (CShapeEffect* s : shapes) {
        EXPECT_EQ(s->axis, d);
        // Every piece lies on the line through one of the targets.
        bool onALine = false;
        for (const D3DXVECTOR3& t : targets) {
            D3DXVECTOR3 off = s->base.position - t, across;
            D3DXVec3Cross(&across, &off, &d);
            onALine = onALine || D3DXVec3Length(&across) < 1e-4f;
        }
        EXPECT_TRUE(onALine);
    }
}

TEST_F(DirectedStrikesTest, AZeroDirectionKeepsEveryPieceFiniteAtItsPoint) {
    for (int32_t number : {105, 106, 129, 130})
        ExpectZeroDirectionStaysAtItsPoint(number, 4);
}

TEST_F(DirectedStrikesTest, AFailedMeshEndsTheStrikeAndKeepsWhatItMade) {
    const struct {
        int32_t number;
        float at; // a moment with a shape due
    } cases[] = {{105, 0.1f}, {106, 0.1f}, {129, 0.1f}, {130, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        CEffect* made = h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}, .direction = {0, 0, 1}});
        ASSERT_NE(made, nullptr);
        h.Step(2);
        const size_t before = LiveShapes().size();
        EXPECT_FALSE(UpdateWithoutDevice(made, c.at, c.at));
        EXPECT_EQ(LiveShapes().size(), before);
    }
}

} // namespace
