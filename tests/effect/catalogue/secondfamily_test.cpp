// The second family's shared timeline pieces: emission with a carried
// remainder, emissions at their own moments, four-float tracks, the
// controllers' one-off sounds and shapes whose mesh cannot be built.
#include "effect/catalogue/SecondFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/framework/EffectTrack.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Checks the arithmetic of timed emission as plain functions, then the parts that need running
// effects. EmitCountWithCarry tells how many emissions fall due in a step and keeps a remainder in
// the caller's carry, and Catalogue_EmitMoment gives each of those emissions its own time. The
// track tests evaluate easings and four-float blends without a fixture. The controller and shape
// tests use an EffectHarness to look at sounds, layers and what stays alive.
TEST(EmitCountWithCarryTest, EdgeCases) {
    struct Case {
        const char* what;
        float interval, end, elapsed, dt, carry;
        uint32_t count;
        float carryAfter;
    };
    // The long step uses 0.125 and 0.5, both exact in binary, so it holds exactly 4 intervals and
    // rounding cannot turn that into 3.
    const Case cases[] = {
        {"interval 0 emits nothing and keeps the carry", 0, 1, 0.5f, 0.03f, 0.07f, 0, 0.07f},
        {"only the part before the end counts", 0.1f, 1, 1.02f, 0.1f, 0.05f, 1, 0.05f},
        {"a long step emits each interval it holds", 0.125f, 10, 0.5f, 0.5f, 0, 4, 0},
        {"the first update emits nothing", 0.1f, 1, 0, 0, 0, 0, 0},
        {"a step wholly past the end emits nothing", 0.1f, 1, 1.5f, 0.2f, 0.09f, 0, 0.09f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function writes the carry back through the pointer, so it works on a copy and the
        // case stays constant.
        float carry = c.carry;
        EXPECT_EQ(EmitCountWithCarry(c.interval, c.end, c.elapsed, c.dt, &carry), c.count);
        EXPECT_NEAR(carry, c.carryAfter, 1e-6f);
    }
}

TEST(EmitCountWithCarryTest, SmallStepsCarryTheRemainder) {
    float carry = 0, elapsed = 0;
    std::vector<uint32_t> counts;
    uint32_t total = 0;
    while (elapsed <= 1.0f) {
        // The elapsed time passed in already includes the step, so a step covers the time from
        // elapsed - dt to elapsed.
        elapsed += 0.03f;
        const uint32_t n = EmitCountWithCarry(0.1f, 1.0f, elapsed, 0.03f, &carry);
        counts.push_back(n);
        total += n;
        // The carry stays below one interval after every step, the one that crosses the end
        // included; a larger one would mean an emission was owed.
        EXPECT_LT(carry, 0.1f);
        EXPECT_GE(carry, 0.0f);
    }
    const std::vector<uint32_t> start(counts.begin(), counts.begin() + 7);
    // The carry grows 0.03, 0.06, 0.09, then 0.12 gives one emission and leaves 0.02; from there
    // 0.05, 0.08, then 0.11 gives the next and leaves 0.01.
    EXPECT_EQ(start, (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 1}));
    // One every 0.1 s of the second before the end (the last at 1.0 may fall
    // either side of it in single precision).
    EXPECT_GE(total, 9u);
    EXPECT_LE(total, 10u);
}

TEST(EmitMomentTest, EachEmissionOfALongStepHasItsOwnMoment) {
    float carry = 0;
    const uint32_t n = EmitCountWithCarry(0.125f, 2.0f, 0.5f, 0.5f, &carry);
    ASSERT_EQ(n, 4u);
    std::vector<float> moments;
    for (uint32_t k = 0; k < n; ++k)
        moments.push_back(Catalogue_EmitMoment(0.5f, 0.5f, k, 0.125f, 2.0f));
    // The step began at 0.5 - 0.5 = 0, and emission k comes k intervals of 0.125 after that.
    EXPECT_EQ(moments, (std::vector<float>{0, 0.125f, 0.25f, 0.375f}));
    // Capped at the controller's length.
    EXPECT_EQ(Catalogue_EmitMoment(0.5f, 0.5f, 3, 0.125f, 0.3f), 0.3f);
}

TEST(FourFloatTrackTest, LerpVec4IsTheColourRuleForRectanglesAndColours) {
    // Addresses are compared, not results: both names must lead to one and the same function.
    EXPECT_EQ(&Track_LerpVec4<UVRect>, &Track_LerpUV);
    EXPECT_EQ(&Track_LerpVec4<D3DXCOLOR>, &Track_LerpColor);

    EffectTrack<UVRect> uv;
    uv.SetColor(UVRect{1, 2, 3, 4}, Ease_Square, &Track_LerpVec4<UVRect>);
    EXPECT_EQ(uv.Easing(), &Ease_Square);
    const UVRect base{0, 0, 1, 1};
    UVRect out = base;
    uv.Evaluate(&out, &base, 0.5f, 1.0f);
    // Squared easing turns 0.5 into 0.25, so each float goes a quarter of the way: the third from
    // 1 toward 3 gives 1.5, the fourth from 1 toward 4 gives 1.75.
    EXPECT_EQ(out, (UVRect{0.25f, 0.5f, 1.5f, 1.75f}));

    EffectTrack<D3DXCOLOR> colour;
    // A null easing means a linear track, so a quarter of the time is a quarter of the way.
    colour.SetColor(D3DXCOLOR(1, 1, 0, 0), nullptr, &Track_LerpVec4<D3DXCOLOR>);
    const D3DXCOLOR from(0, 0, 1, 1);
    D3DXCOLOR c = from;
    colour.Evaluate(&c, &from, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(c.r, 0.25f);
    EXPECT_FLOAT_EQ(c.b, 0.75f);
}

TEST(FourFloatTrackTest, AbsSine15PulsesFifteenTimes) {
    EXPECT_NEAR(Ease_AbsSine15(0), 0, 1e-6f);
    // Fifteen pulses in a unit of time are 1/15 long each, with the peak in the middle at 1/30.
    EXPECT_NEAR(Ease_AbsSine15(1.0f / 30), 1, 1e-5f);
    EXPECT_NEAR(Ease_AbsSine15(1.0f / 15), 0, 1e-5f);
    EXPECT_NEAR(Ease_AbsSine15(1.0f - 1.0f / 30), 1, 1e-4f);
}

class SecondFamilyTest : public CatalogueRunTest {};

class SoundOnce : public CCatalogueController {
  public:
    // The flag passed to the base decides whether PlaySounds is heard, so of several controllers
    // launched together one can sound for all.
    SoundOnce(const D3DXVECTOR3& p, bool last) : CCatalogueController(p, 2.0f, last) {
        PlaySounds({"ef001", "ef002"});
        Catalogue_Sound("ef003"); // always
    }
    bool Update(float) override { return elapsed < 0.5f; }
};

TEST_F(SecondFamilyTest, ControllersSoundOnceAndLiveOnLayerSix) {
    EffectHarness h;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Controller_Launch<SoundOnce>(D3DXVECTOR3(0, 0, 5), i == 2), nullptr);
    // The first two controllers give just the unconditional sound; the third, launched as the
    // last, plays its pair before it.
    EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef003", "ef003", "ef001", "ef002", "ef003"}));
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* c = dynamic_cast<SoundOnce*>(all.Get(i))) {
            EXPECT_EQ(c->layer, 6);
            EXPECT_EQ(c->size, 2.0f);
        }
    EXPECT_TRUE(h.RunUntilDone(1.0f));
}

TEST_F(SecondFamilyTest, AShapeWhoseMeshCannotBeBuiltIsGone) {
    EffectHarness h;
    const ShapeDesc desc(D3DXVECTOR3(0, 0, 5), 1.0f, 0, 0xFFFFFFFF, UVRect{0, 0, 1, 1});
    // The failing calls pass a count of 0; the tube built below differs from the first in its
    // counts alone, so the description and the texture are not the cause.
    EXPECT_EQ(Catalogue_Tube(desc, 1.0f, 2, 0, 1, 0.5f, 1.0f, "effect06"), nullptr);
    EXPECT_EQ(Catalogue_SphereBand(desc, 1.0f, 2, 8, 0, 0, 1.0f, "effect06"), nullptr);
    // A null result must also leave no half-made effect among the live ones.
    EXPECT_EQ(h.LiveEffects(), 0);
    CShapeEffect* tube = Catalogue_Tube(desc, 1.0f, 2, 16, 2, 0.5f, 1.0f, "effect06");
    ASSERT_NE(tube, nullptr);
    EXPECT_NE(tube->texture, nullptr);
    EXPECT_EQ(h.LiveEffects(), 1);
}

} // namespace
