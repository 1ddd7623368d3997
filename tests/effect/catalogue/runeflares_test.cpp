// The rune flare and impact bursts on the effect harness: each number's run,
// the pieces each makes at its size with its rings turned to the viewer, the
// rays spread round the point, the stacked pairs at the second number's
// size, 99's two ring bursts and two of a burst's moments crossed in one
// step.
#include "effect/catalogue/RuneFlares.h"

#include <cmath>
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

TEST_F(RuneFlaresTest, EachBurstMakesItsPiecesWithItsRingsTurnedToTheViewer) {
    const D3DXVECTOR3 eye(0, 6, -3), at(2, 0, 5);
    SetCamera(eye, at);
    D3DXVECTOR3 view = at - eye;
    D3DXVec3Normalize(&view, &view);
    const float A = AnyValue;
    const D3DXVECTOR3 none(0, 0, 0), anySize(A, A, 0), ray(A, 0, 0);
    // Rings (tubes of 20 or 16 columns) and emitters (rays: width, length,
    // duration).
    auto rays = [](int n, float width, float length, float duration) {
        return PieceKind{"rays", n, 0, {width, length, 0}, {width, length, 0}, duration, duration};
    };
    struct Case {
        int32_t number;
        std::vector<PieceKind> kinds;
    };
    const Case cases[] = {
        {89, // size 6
         {{"shine_00", 2, 0, none, {7.2f, 7.2f, 0}, 0.5f, 0.5f},
          {"recite_1", 16, 0, ray, {3.5f, 3.9f, 0}, 0.5f, 0.6f},
          {"circle_04", 1, 0, none, {6, 6, 0}, 0.625f, 0.625f},
          {"spark", 20, 0, anySize, anySize, 0.4f, 0.6f}}},
        {97, // 89 at size 15 with its extra runes and sparks
         {{"shine_00", 2, 0, none, {18, 18, 0}, 0.5f, 0.5f},
          {"recite_1", 16, 0, ray, {3.5f, 9.75f, 0}, 0.5f, 0.6f},
          {"recite_1", 16, 0, ray, {2, 10.5f, 0}, 0.5f, 0.6f},
          {"circle_04", 1, 0, none, {15, 15, 0}, 0.625f, 0.625f},
          {"spark", 40, 0, anySize, anySize, 0.4f, 0.6f}}},
        {90, // size 5
         {{"circle_11", 1, 0, none, {5, 5, 0}, 0.6f, 0.6f}, {"spark", 20, 0, anySize, anySize, 0.4f, 0.6f}}},
        {98, // 90 at size 14, then runes and sparks, a second glow and three ray bursts
         {{"circle_11", 2, 0, none, {14, 14, 0}, 0.6f, 0.6f},
          {"recite_1", 16, 0, ray, {2, 9.8f, 0}, 0.5f, 0.6f},
          {"spark", 40, 0, anySize, anySize, 0.4f, 0.6f},
          rays(1, 0.25f, 11.2f, 0.03f),
          rays(1, 0.31f, 11.2f, 0.04f),
          rays(1, 0.22f, 11.2f, 0.02f)}},
        {91, // size 7: a glow and two rings, each ring with sixteen sparks
         {{"circle_18", 1, 0, none, {4.2f, 4.2f, 0}, 0.4f, 0.4f},
          {"effect06", 2, 20, {2.1f, 0, 2.1f}, {7, 0, 7}, 0.4f, 0.4f},
          {"spark", 32, 0, anySize, anySize, 0.4f, 0.6f}}},
        {99, // two ring bursts of 91, at 9 then 18, each with three ray bursts
         {{"circle_18", 1, 0, none, {5.4f, 5.4f, 0}, 0.4f, 0.4f},
          {"circle_18", 1, 0, none, {10.8f, 10.8f, 0}, 0.4f, 0.4f},
          {"effect06", 2, 20, {2.7f, 0, 2.7f}, {9, 0, 9}, 0.4f, 0.4f},
          {"effect06", 2, 20, {5.4f, 0, 5.4f}, {18, 0, 18}, 0.4f, 0.4f},
          {"spark", 64, 0, anySize, anySize, 0.4f, 0.6f},
          rays(2, 0.19f, 10.8f, 0.02f),
          rays(2, 0.15f, 10.8f, 0.02f),
          rays(2, 0.17f, 10.8f, 0.02f)}},
        {92, // size 4.5: two glows, two rings with ten sparks each
         {{"circle_11", 2, 0, none, {4.5f, 4.5f, 0}, 0.5f, 0.5f},
          {"effect06", 2, 20, {4.5f, 0, 4.5f}, {9, 0, 9}, 0.5f, 0.5f},
          {"spark", 20, 0, anySize, anySize, 0.45f, 0.6f}}},
        {93, // size 18: two halos, five rays of each kind every 0.024 s
         {{"circle_10", 2, 0, none, {18, 18, 0}, 0.5f, 0.5f},
          {"ball_03", 50, 0, ray, {0.2f, A, 0}, 0.5f, 0.5f},
          {"ball_05", 50, 0, ray, {0.22f, A, 0}, 0.5f, 0.5f}}},
        {94, // size 5: two rings and a halo every 0.049 s, twenty sparks
         {{"effect06", 10, 16, {1.5f, 1.75f, 1.5f}, {5, 0, 5}, 0.35f, 0.35f},
          {"circle_02", 5, 0, {5, 5, 0}, none, 0.45f, 0.45f},
          {"spark", 20, 0, anySize, anySize, 0.45f, 0.6f}}},
        {95, // size 1 (star size 4): three bars, six rays, sixteen sparks
         {{"circle_04", 3, 0, {2, 0.3f, 0}, {0.6f, 0.6f, 0}, 0.6f, 0.6f},
          {"ball_03", 6, 0, none, {0.15f, 2.6f, 0}, 0.5f, 0.5f},
          {"spark", 16, 0, anySize, anySize, 0.4f, 0.6f}}},
        {103, // 95 at size 4 (star size 16), then twice three ray bursts
         {{"circle_04", 3, 0, {8, 1.2f, 0}, {2.4f, 2.4f, 0}, 0.6f, 0.6f},
          {"ball_03", 6, 0, none, {0.15f, 10.4f, 0}, 0.5f, 0.5f},
          {"spark", 16, 0, anySize, anySize, 0.4f, 0.6f},
          rays(6, 0.15f, 11.2f, 0.03f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{2, 0, 5}}});
        const std::vector<MadePiece> pieces = PieceWatch().RunToEnd(h, 2);
        EXPECT_TRUE(PiecesAre(pieces, c.kinds));
        EXPECT_TRUE(AllAlong(pieces, view));
    }
}

TEST_F(RuneFlaresTest, RaysSpreadRoundTheirPoint) {
    constexpr float Pi = 3.1415927f;
    // 89's sixteen rune rays: two in each eighth of the circle.
    {
        EffectHarness h;
        h.Dispatch({.number = 89, .targets = {{0, 0, 5}}});
        int eighths[8] = {};
        for (const MadePiece& p : PieceWatch().RunToEnd(h, 2))
            if (p.name == "recite_1") {
                const int k = static_cast<int>(std::floor(p.rotation / (Pi / 4)));
                ASSERT_TRUE(k >= 0 && k < 8) << p.rotation;
                ++eighths[k];
            }
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(eighths[k], 2) << k;
    }
    // 95's three bars and six rays: a sixth of a turn apart from one angle.
    EffectHarness h;
    h.Dispatch({.number = 95, .targets = {{0, 0, 5}}});
    std::vector<float> bars, rays;
    for (const MadePiece& p : PieceWatch().RunToEnd(h, 2)) {
        if (p.name == "circle_04") bars.push_back(p.rotation);
        if (p.name == "ball_03") rays.push_back(p.rotation);
    }
    ASSERT_EQ(bars.size(), 3u);
    ASSERT_EQ(rays.size(), 6u);
    for (size_t d = 0; d < bars.size(); ++d)
        EXPECT_NEAR(bars[d], bars[0] + static_cast<float>(d) * Pi / 3, 1e-4f);
    for (size_t e = 0; e < rays.size(); ++e)
        EXPECT_NEAR(rays[e], bars[0] + static_cast<float>(e) * Pi / 3, 1e-4f);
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
