// The element auras on the effect harness: every colour's number, the
// shared white runes, where the rune streaks, the rising crosses and the
// falling swirls start.
#include "effect/catalogue/ElementAuras.h"

#include <cmath>
#include <vector>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/ControllerKit.h"
#include "effect/framework/BillboardGroup.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

class ElementAurasTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"recite_1"});
    }
};

// Distance from the vertical axis, with height left out, so that falling or rising does not change
// it.
float Level(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

TEST_F(ElementAurasTest, EveryNumberRunsItsCourse) {
    // The controller stops after 0.7 s, but what it made may live on to 2.4 s, so the two times
    // are checked apart.
    for (int32_t number : {28, 31, 34, 37, 40, 43, 58, 169, 170, 171, 172, 173, 197, 198})
        CheckRuns({.number = number,
                   .controllerTime = 0.7f,
                   .controllers = LiveOf<CRisingRunes>,
                   .longestLife = 2.4f,
                   .sounds = {"ef109"},
                   .flashesPerPoint = 1});
    // These have a second sound and a shake at each point, which the runes' request leaves at its
    // default.
    for (int32_t number : {32, 35, 38, 41, 44, 199, 200})
        CheckRuns({.number = number,
                   .controllerTime = 0.9f,
                   .controllers = LiveOf<CFallingSwirls>,
                   .longestLife = 2.9f,
                   .sounds = {"ef098", "ef045z"},
                   .flashesPerPoint = 1,
                   .shakesPerPoint = 1});
}

TEST_F(ElementAurasTest, EachNumberHasItsElementColour) {
    struct Case {
        int32_t number;
        D3DCOLOR colour;
        D3DCOLOR fade; // 0: the runes
    };
    // A fade has half the colour's alpha and, in all but one case, 0.4 of each channel, such as
    // 200, 100, 50 to 80, 40, 20. Number 200 is the exception, with 30, 145, 255 for 95, 190, 255,
    // so a fade cannot be derived from its colour.
    const Case cases[] = {
        {31, Kit_Argb(100, 200, 100, 50), 0},
        {32, Kit_Argb(100, 200, 100, 50), Kit_Argb(50, 80, 40, 20)},
        {34, Kit_Argb(100, 100, 100, 200), 0},
        {172, Kit_Argb(100, 100, 100, 200), 0},
        {35, Kit_Argb(100, 100, 100, 200), Kit_Argb(50, 40, 40, 80)},
        {37, Kit_Argb(100, 150, 150, 50), 0},
        {171, Kit_Argb(100, 150, 150, 50), 0},
        {38, Kit_Argb(100, 150, 150, 50), Kit_Argb(50, 60, 60, 20)},
        {40, Kit_Argb(100, 100, 50, 150), 0},
        {170, Kit_Argb(100, 100, 50, 150), 0},
        {41, Kit_Argb(100, 100, 50, 150), Kit_Argb(50, 40, 20, 60)},
        {43, Kit_Argb(100, 50, 200, 50), 0},
        {169, Kit_Argb(100, 50, 200, 50), 0},
        {44, Kit_Argb(100, 50, 200, 50), Kit_Argb(50, 20, 80, 20)},
        // One white aura under three numbers, and no white swirls.
        {28, Kit_Argb(100, 255, 255, 255), 0},
        {58, Kit_Argb(100, 255, 255, 255), 0},
        {173, Kit_Argb(100, 255, 255, 255), 0},
        {197, Kit_Argb(100, 200, 100, 150), 0},
        {199, Kit_Argb(100, 200, 100, 150), Kit_Argb(50, 80, 40, 60)},
        {198, Kit_Argb(100, 95, 190, 255), 0},
        {200, Kit_Argb(100, 95, 190, 255), Kit_Argb(50, 30, 145, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        CEffect* made = h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}, .scale = 2.0f});
        // A nonzero fade marks a swirl case and decides which type is expected. The casts give
        // null if the number launched the other kind.
        if (c.fade) {
            auto* swirls = dynamic_cast<CFallingSwirls*>(made);
            ASSERT_NE(swirls, nullptr);
            EXPECT_EQ(swirls->colour, c.colour);
            EXPECT_EQ(swirls->fadeColour, c.fade);
            EXPECT_FLOAT_EQ(swirls->size, 3.0f); // the dispatcher passes scale 1
        } else {
            auto* runes = dynamic_cast<CRisingRunes*>(made);
            ASSERT_NE(runes, nullptr);
            EXPECT_EQ(runes->colour, c.colour);
            // The requested scale of 2 is not applied here either, or this would be 4.3.
            EXPECT_FLOAT_EQ(runes->size, 2.15f);
        }
    }
}

TEST_F(ElementAurasTest, SwirlsLandOnTheCircleNeverInside) {
    // At 0.1 s two swirls fall due in one step, and the counts below must come out as at 1/60 s.
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        const D3DXVECTOR3 at(1, 2, 5);
        FallingSwirls_Launch(at, 1.0f, false, Kit_Argb(100, 200, 100, 50), Kit_Argb(50, 80, 40, 20));
        EXPECT_TRUE(h.RunUntilDone(3.0f));
        int swirls = 0, sparks = 0;
        for (const EffectEvent& e : h.Events(K::Billboard)) {
            if (e.name != "wind_00" && e.name != "ball_05") continue;
            // Sparks and their still copies fall straight down.
            EXPECT_NEAR(Level(e.point - at), 3.0f, 1e-4f) << e.Text();
            // Both kinds start at most 2.5 sizes up. Only the swirls have a lower bound, of 2
            // sizes, because a spark's copies are dropped on the way down.
            EXPECT_LE(e.point.y, at.y + 7.5f + 1e-4f);
            if (e.name == "wind_00") {
                EXPECT_GE(e.point.y, at.y + 6.0f - 1e-4f);
                ++swirls;
            } else {
                ++sparks;
            }
        }
        // A swirl every 0.05 s and two sparks every 0.14 s, until 0.9 s (the
        // last swirl at 0.9 itself may fall to the float clock).
        EXPECT_GE(swirls, 17);
        EXPECT_LE(swirls, 18);
        // Six pairs fit, the last at 6 x 0.14 = 0.84 s. There is no upper bound, because the
        // sparks' copies are counted as well.
        EXPECT_GE(sparks, 12);
    }
}

TEST_F(ElementAurasTest, RunesStartOnAShellAndCrossesFillADisc) {
    EffectHarness h;
    const D3DXVECTOR3 at(-2, 1, 5);
    RisingRunes_Launch(at, 1.0f, false, Kit_Argb(100, 50, 200, 50));
    int trails = 0;
    // Trails are inspected while the controller runs, because the events read later do not give a
    // copy's lifetime.
    while (LiveOf<CRisingRunes>() > 0) {
        h.Step();
        // The crosses leave copies a third of their life long.
        if (CBillboardGroup* group = CBillboardGroup::Get(2))
            for (int32_t i = 0; i < group->billboards.Count(); ++i)
                if (auto* t = dynamic_cast<CBillboardTrail*>(group->billboards.Get(i))) {
                    // One trail is met again in each frame it lives, so the count is of sightings
                    // and only says that the check ran at all.
                    EXPECT_FLOAT_EQ(t->copyLifetime, t->lifetime / 3);
                    ++trails;
                }
    }
    EXPECT_GT(trails, 0);
    const float size = 2.15f;
    int runes = 0;
    for (const EffectEvent& e : h.Events(K::Billboard)) {
        const D3DXVECTOR3 d = e.point - at;
        if (e.name == "recite_1") {
            // The shell is stretched by 1.05 in height, so y is divided by that before measuring.
            // The radius then lies between 2.15 and 2.58.
            const float r = std::sqrt(d.x * d.x + (d.y / 1.05f) * (d.y / 1.05f) + d.z * d.z);
            EXPECT_GE(r, size - 1e-4f);
            EXPECT_LE(r, 1.2f * size + 1e-4f);
            ++runes;
        } else if (e.name == "cross_00") {
            // The disc reaches 1.8 x 2.15 = 3.87 from the axis. Crosses only rise, so neither they
            // nor their copies start below the point.
            EXPECT_LE(Level(d), 1.8f * size + 1e-4f);
            EXPECT_GE(d.y, -1e-4f);
        }
    }
    // One streak every 0.034 s until 0.7 s.
    EXPECT_EQ(runes, 20);
}

} // namespace
