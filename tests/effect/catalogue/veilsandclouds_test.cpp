// The smoke veils, prism burst, poison cloud, flake shower and star column
// on the effect harness: every number's course, the veils' times and
// layers, the veil's smoke at far cameras, the poison cloud's puffs and
// interval, and the star column's rings.
#include "effect/catalogue/VeilsAndClouds.h"

#include <cmath>
#include <vector>

#include "effect/catalogue/ControllerKit.h"
#include "effect/framework/ShapeEffect.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

class VeilsAndCloudsTest : public CatalogueRunTest {
  protected:
    // The base SetUp has to come first because it provides the folders that the pictures are put
    // into. The flake and ring tests later count events under the names kyper0 and effect01.
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"kyper0", "effect01", "circle_02.png"});
    }
};

// Copies the events of one kind whose name matches exactly, in log order. The copies stay valid
// after the harness clears its log, as the poison cloud loop does on every turn.
std::vector<EffectEvent> Named(const EffectHarness& h, K kind, const std::string& name) {
    std::vector<EffectEvent> out;
    for (const EffectEvent& e : h.Events(kind))
        if (e.name == name) out.push_back(e);
    return out;
}

// ef048 is expected twice, once near the start and once at the end, so the repeated entry must
// stay.
const std::vector<std::string> PrismSounds = {"ef808z", "ef048",  "ef104",  "ef040z",
                                              "ef081z", "ef084z", "ef074z", "ef048"};

TEST_F(VeilsAndCloudsTest, EveryNumberRunsItsCourse) {
    CheckRuns({.number = 36,
               .controllerTime = 1.5f,
               .controllers = LiveOf<CSmokeVeil>,
               .longestLife = 3.0f,
               .sounds = {"ef163z"},
               .shakesPerPoint = 1});
    CheckRuns({.number = 39,
               .controllerTime = 1.5f,
               .controllers = LiveOf<CSmokeVeil>,
               .longestLife = 3.1f,
               .sounds = {"ef077"},
               .shakesPerPoint = 1});
    CheckRuns({.number = 42,
               .controllerTime = 1.3f,
               .controllers = LiveOf<CPrismBurst>,
               .longestLife = 2.1f,
               .sounds = PrismSounds,
               .flashesPerPoint = 1,
               .shakesPerPoint = 1});
    CheckRuns({.number = 45,
               .controllerTime = 1.3f,
               .controllers = LiveOf<CPoisonCloud>,
               .longestLife = 3.1f,
               .sounds = {"ef048", "ef073", "ef148", "ef249z"},
               .flashesPerPoint = 1,
               .shakesPerPoint = 1});
    CheckRuns({.number = 29,
               .controllerTime = 1.7f,
               .controllers = LiveOf<CFlakeShower>,
               .longestLife = 3.0f,
               .sounds = {"ef107", "ef103", "ef103", "ef112z"},
               .flashesPerPoint = 2});
    // 30 and 59 share one row. It differs from the row of 29 in its controller type and in
    // expecting ef112z a second time, right after ef107.
    for (int32_t number : {30, 59})
        CheckRuns({.number = number,
                   .controllerTime = 1.7f,
                   .controllers = LiveOf<CStarColumn>,
                   .longestLife = 3.0f,
                   .sounds = {"ef107", "ef112z", "ef103", "ef103", "ef112z"},
                   .flashesPerPoint = 2});
}

TEST_F(VeilsAndCloudsTest, TheLightVeilIsLaidAtOnceTheDarkOneLater) {
    // time is the earliest age at which the wash may be laid and colour is the wash's own.
    // alphaMax bounds the smoke: its alpha runs from half of alphaMax up to, but not including,
    // alphaMax.
    struct Case {
        int32_t number;
        float time;
        int layer;
        D3DCOLOR colour;
        uint32_t alphaMax;
    };
    // 36 lays a white wash in layer 2 almost at once, 39 a black one in layer 1 after 0.3 s.
    const Case cases[] = {{36, 0.01f, 2, Kit_Argb(60, 255, 255, 255), 40},
                          {39, 0.3f, 1, Kit_Argb(100, 0, 0, 0), 80}};
    for (const Case& c : cases)
        for (float step : {1.0f / 60.0f, 0.1f}) {
            SCOPED_TRACE(testing::Message() << c.number << " step " << step);
            EffectHarness h(5489, step);
            // The wash and smoke of 39 lie in layer 1, so that layer is switched on for both
            // numbers.
            h.drawLayerOne = true;
            h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
            EXPECT_TRUE(h.RunUntilDone(3.5f));
            // The wash is found under the name (none), the smoke under its picture's name. Exactly
            // one wash must be laid, however many smoke puffs there are.
            const std::vector<EffectEvent> washes = Named(h, K::Billboard, "(none)");
            ASSERT_EQ(washes.size(), 1u);
            const float at = washes[0].time - step; // the first step has no length
            // The wash comes with the first step that reaches its time, so it may be late by up to
            // one step: for 39 at a step of 0.1 s, anywhere from 0.3 to 0.4 s.
            EXPECT_GE(at + 1e-4f, c.time);
            EXPECT_LE(at, c.time + step + 1e-4f);
            EXPECT_EQ(washes[0].layer, c.layer);
            EXPECT_EQ(washes[0].colour, c.colour);
            EXPECT_EQ(washes[0].values, (std::vector<float>{2.7f, 1024, 1024}));
            const std::vector<EffectEvent> smoke = Named(h, K::Billboard, "smoke_00");
            ASSERT_FALSE(smoke.empty());
            for (const EffectEvent& s : smoke) {
                EXPECT_EQ(s.layer, c.layer);
                // The mask drops alpha, so smoke and wash must agree in red, green and blue alone.
                EXPECT_EQ(s.colour & 0x00FFFFFFu, c.colour & 0x00FFFFFFu);
                // For 36 this allows smoke alphas from 20 to 39, for 39 from 40 to 79.
                EXPECT_GE(s.colour >> 24, c.alphaMax / 2);
                EXPECT_LT(s.colour >> 24, c.alphaMax);
            }
        }
}

TEST_F(VeilsAndCloudsTest, VeilSmokeGrowsWithTheCameraOnlyBeyondEighty) {
    struct Case {
        // k is the factor expected on distance and size: 1 up to and including 80, beyond that the
        // distance over 80, so 100 gives 1.25.
        float distance, k;
    };
    for (const Case& c : {Case{10, 1}, Case{80, 1}, Case{100, 1.25f}}) {
        SCOPED_TRACE(c.distance);
        // The camera stands on the z axis at the wanted distance from the veil: for 100 it is at z
        // = -95, looking at z = 5.
        SetCamera(D3DXVECTOR3(0, 0, 5 - c.distance), D3DXVECTOR3(0, 0, 5));
        EffectHarness h;
        const D3DXVECTOR3 at(0, 0, 5);
        SmokeVeil_Launch(at, 1.0f, Kit_Argb(60, 255, 255, 255), 40, 2, false);
        h.RunFor(0.5f);
        const std::vector<EffectEvent> smoke = Named(h, K::Billboard, "smoke_00");
        ASSERT_FALSE(smoke.empty());
        for (const EffectEvent& s : smoke) {
            const D3DXVECTOR3 d = s.point - at;
            // Distance and both sizes grow by the same k. At a camera distance of 100 the smoke
            // lies 30 from the centre instead of 24, and its first size runs from 6.25 to about
            // 10.94 instead of from 5 to 8.75.
            EXPECT_NEAR(D3DXVec3Length(&d), 24 * c.k, 1e-3f);
            EXPECT_GE(s.values[1], 0.8f * 6.25f * c.k - 1e-4f);
            EXPECT_LE(s.values[1], 1.4f * 6.25f * c.k + 1e-4f);
            EXPECT_GE(s.values[2], 0.8f * 2.5f * c.k - 1e-4f);
            EXPECT_LE(s.values[2], 1.4f * 2.5f * c.k + 1e-4f);
        }
    }
}

TEST_F(VeilsAndCloudsTest, ThePoisonCloudThickensAsItAges) {
    struct Case {
        float elapsed;
        uint32_t puffs;
    };
    // The puff count rises at each third of 1.3 s, at about 0.433 and 0.867, and the pairs of
    // times sit just either side of those borders. The last two cases show that it stays at 3 from
    // 1.3 s on and does not reach 4.
    const Case cases[] = {{0, 1},     {0.43f, 1}, {0.44f, 2}, {0.86f, 2},
                          {0.87f, 3}, {1.29f, 3}, {1.3f, 3},  {1.45f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(PoisonCloud_PuffsAt(c.elapsed), c.puffs) << c.elapsed;
    // Scale 1 to the power 1 is 1; other scales raise themselves.
    EXPECT_FLOAT_EQ(PoisonCloud_Interval(1.0f), 0.025f);
    // The interval is 0.025 over the scale raised to itself: 2 gives 0.025 / 4 = 0.00625 s, and
    // 0.5 gives 0.025 / 0.707, about 0.035 s.
    EXPECT_FLOAT_EQ(PoisonCloud_Interval(2.0f), 0.025f / 4);
    EXPECT_FLOAT_EQ(PoisonCloud_Interval(0.5f), 0.025f / std::sqrt(0.5f));

    // Launched: every frame's puffs are whole emissions of the age's size,
    // rising from a patch that spreads to the cloud's size.
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.drawLayerOne = true;
        const D3DXVECTOR3 at(2, 0, 5);
        PoisonCloud_Launch(at, 1.0f, false);
        int total = 0;
        while (LiveOf<CPoisonCloud>() > 0) {
            // Clearing before each step leaves only this frame's puffs in the log, so they can be
            // compared with the count for this one age.
            h.ClearEvents();
            h.Step();
            // The first step has no length for the effect, so the cloud's age trails the harness
            // clock by one step.
            const float elapsed = h.Time() - step;
            const std::vector<EffectEvent> puffs = Named(h, K::Billboard, "explo_00");
            const int m = static_cast<int>(PoisonCloud_PuffsAt(elapsed));
            // (Our clock may differ from the cloud's in the last bits at a border.)
            const bool border =
                std::fabs(elapsed - 1.3f / 3) < 1e-3f || std::fabs(elapsed - 2.6f / 3) < 1e-3f;
            if (!border) {
                // Several emissions can fall in one frame, about four at a step of 0.1 s, so the
                // number of puffs must be a multiple of m, not m itself.
                EXPECT_EQ(puffs.size() % m, 0u) << elapsed;
            }
            for (const EffectEvent& p : puffs) {
                EXPECT_EQ(p.layer, 1);
                const D3DXVECTOR3 d = p.point - at;
                // The patch radius follows the square root of the age and stops growing at 13: at
                // 0.325 s, a quarter of 1.3 s, the limit is 6.5. Height is left out of the
                // distance because the puffs rise.
                EXPECT_LE(std::sqrt(d.x * d.x + d.z * d.z),
                          std::sqrt(std::fmin(elapsed / 1.3f, 1.0f)) * 13 + 1e-3f);
            }
            total += static_cast<int>(puffs.size());
        }
        // 52 emissions in 1.3 s: 17 of one puff, 17 of two, 18 of three,
        // give or take the float clock at the two borders.
        EXPECT_GE(total, 100);
        // 17 + 34 + 54 makes 105 puffs, so the two limits leave five either way.
        EXPECT_LE(total, 110);
    }
}

TEST_F(VeilsAndCloudsTest, TheStarColumnEndsInWideningRings) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        const D3DXVECTOR3 at(0, 0, 5);
        StarColumn_Launch(at, 1.0f, true);
        while (LiveOf<CStarColumn>() > 0) {
            h.Step();
            // The rings are read from the live effect list because their colours, base scale and
            // scale track are looked at directly. dynamic_cast gives null for a null entry as well
            // as for another type, so both are passed over.
            SlotList<CEffect>& all = Effect_Manager().effects;
            for (int32_t i = 0; i < all.Count(); ++i)
                if (auto* r = dynamic_cast<CShapeEffect*>(all.Get(i))) {
                    // No ring may exist before the effect is 1.1 s old; the step is taken off for
                    // the first update of no length.
                    EXPECT_GT(h.Time() - step, 1.1f);
                    // Both colours have the same red, green and blue; only alpha differs, 0 in the
                    // one and 100 in the other.
                    EXPECT_EQ(r->base.colourA, Kit_Argb(0, 100, 100, 200));
                    EXPECT_EQ(r->base.colourB, Kit_Argb(100, 100, 100, 200));
                    // The track holds the target and base the start: the ring widens from 2.1 to
                    // 7.5 while its height sinks from 4 to 0.
                    EXPECT_EQ(r->scaleTrack.first, D3DXVECTOR3(7.5f, 0, 7.5f));
                    EXPECT_EQ(r->base.scale, D3DXVECTOR3(2.1f, 4, 2.1f));
                }
        }
        // One every 0.15 s from 1.1 s to 1.7 s.
        EXPECT_GE(h.Count(K::Shape, "effect01"), 3);
        // The 0.6 s hold four intervals of 0.15 s; a last ring due right at the end may be missed,
        // so three pass as well.
        EXPECT_LE(h.Count(K::Shape, "effect01"), 4);
        // Star flares: two crosses and a glow each, two flares every 0.1 s.
        EXPECT_EQ(h.Count(K::Billboard, "cross_01"), 2 * h.Count(K::Billboard, "circle_01"));
        // Launched directly, the column plays ef112z once; the other sounds in the row for 30 and
        // 59 do not come from this call.
        EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef112z"}));
    }
}

TEST_F(VeilsAndCloudsTest, FlakesFallOntoTheTargetThenFlyOut) {
    EffectHarness h;
    // The target stands at y = 1, so a height measured from the ground instead of from the target
    // would fail the checks below.
    const D3DXVECTOR3 at(0, 1, 5);
    FlakeShower_Launch(at, 1.0f, false);
    EXPECT_TRUE(h.RunUntilDone(3.0f));
    // High over the disc of the size they fall from; from the ring round it
    // they fly up.
    int falling = 0, rising = 0;
    for (const EffectEvent& f : Named(h, K::Billboard, "kyper0")) {
        const D3DXVECTOR3 d = f.point - at;
        const float r = std::sqrt(d.x * d.x + d.z * d.z);
        // The starting height tells the two phases apart: falling flakes begin between 9.35 and
        // 10.2 above the target, rising ones exactly at its level.
        if (d.y > 0) {
            EXPECT_LE(r, 3 + 1e-4f);
            EXPECT_GE(d.y, 1.1f * 8.5f - 1e-4f);
            EXPECT_LE(d.y, 1.2f * 8.5f + 1e-4f);
            // Falling flakes stop starting at 1.2 s, with two steps allowed for the late clock,
            // while rising ones begin after 1.1 s, so the phases may overlap briefly.
            EXPECT_LE(f.time, 1.2f + 2 * h.StepLength());
            ++falling;
        } else {
            // Rising flakes start in a ring from 2.4 to 3.9 round the target, whereas falling ones
            // stay within a disc of radius 3.
            EXPECT_GE(r, 0.8f * 3 - 1e-4f);
            EXPECT_LE(r, 1.3f * 3 + 1e-4f);
            EXPECT_FLOAT_EQ(d.y, 0);
            EXPECT_GT(f.time, 1.1f);
            ++rising;
        }
    }
    // Without these two counts the loop would also pass if one phase, or both, made no flakes.
    EXPECT_GT(falling, 0);
    EXPECT_GT(rising, 0);
    EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 2);
}

TEST_F(VeilsAndCloudsTest, ARingThatCannotBeBuiltEndsTheStarColumn) {
    EffectHarness h;
    CStarColumn* column = StarColumn_Launch({0, 0, 5}, 1.0f, false);
    // 1.2 s is past the start of the rings at 1.1 s and before the column's end at 1.7 s, so the
    // column is still alive for the update made by hand.
    h.RunFor(1.2f);
    // Shapes already alive are counted first, so the later comparison shows only what the failed
    // update added.
    const size_t shapes = LiveShapes().size();
    // A false result is how an update ends its effect; the shape count must then be unchanged, so
    // no half-built ring stays behind.
    EXPECT_FALSE(UpdateWithoutDevice(column, 1.5f, 0.3f));
    EXPECT_EQ(LiveShapes().size(), shapes);
    // The false went to the test and not to the effect manager, so the test has to delete the
    // column itself.
    delete column;
}

} // namespace
