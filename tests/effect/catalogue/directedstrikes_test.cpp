// The directed strikes on the effect harness: each number's run, the pieces
// each makes along its direction, 105's lances along one direction at every
// target, a zero direction that keeps every piece finite at its point, and a
// failed mesh that ends a strike.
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

TEST_F(DirectedStrikesTest, EachStrikeMakesItsPiecesAlongTheDirection) {
    const D3DXVECTOR3 D(0.6f, 0, 0.8f), P(2, 0, 5);
    const float A = AnyValue;
    const D3DXVECTOR3 none(0, 0, 0);
    struct Case {
        int32_t number;
        std::vector<PieceKind> kinds;
        D3DXVECTOR3 opening; // where the first shape stands
    };
    const Case cases[] = {
        // Length 15, over 0.3 s: the head, a trail piece each 0.029 s
        // thinning along the path, a ring each 0.059 s.
        {105,
         {{"effect06", 1, 16, {2, 10, 2}, {2, 10, 2}, 0.3f, 0.3f},
          {"effect06", 10, 8, {0.6f, A, 0.6f}, {0, 7, 0}, 0.1f, 0.1f},
          {"effect06", 5, 32, {0, A, 0}, {A, A, A}, 0.35f, 0.35f}},
         P},
        // Size 5.5: two cones opening behind the target, a cone each 0.09 s
        // and four tubes with their glows.
        {106,
         {{"effect06", 2, 16, {0, 3, 0}, {19.25f, 3, 19.25f}, 0.6f, 0.6f},
          {"effect06", 3, 20, {0, 2, 0}, {A, 2, A}, 0.45f, 0.45f},
          {"effect01", 4, 16, {5.5f, 0, 5.5f}, {0, 33, 0}, 0.4f, 0.4f},
          {"Circle_11", 4, 0, none, {7.15f, 7.15f, 0}, 0.4f, 0.4f}},
         P - D * 2.25f},
        // Size 17: one cone, a flat plane each 0.09 s.
        {129,
         {{"effect01", 1, 32, {0, 4, 0}, {17, 4, 17}, 0.5f, 0.5f},
          {"circle_19", 3, 1, none, {15.3f, 0, 15.3f}, 0.4f, 0.4f}},
         P},
        // Size 10: a ring and its halo each 0.09 s.
        {130,
         {{"effect06", 3, 16, {2, 3.5f, 2}, {10, 0, 10}, 0.5f, 0.5f},
          {"circle_02", 3, 0, {6, 6, 0}, none, 0.6f, 0.6f}},
         P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {P}, .direction = D});
        const std::vector<MadePiece> pieces = PieceWatch().RunToEnd(h, 2);
        EXPECT_TRUE(PiecesAre(pieces, c.kinds));
        EXPECT_TRUE(AllAlong(pieces, D));
        for (const MadePiece& p : pieces)
            if (p.columns > 0) {
                const D3DXVECTOR3 off = p.position - c.opening;
                EXPECT_LT(D3DXVec3Length(&off), 1e-5f) << "the first shape stands away from its place";
                break;
            }
    }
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
