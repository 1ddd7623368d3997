// The sigil, glyph and vortex spells on the effect harness: every number's
// run, the two green sigils of 53, the crosses of a long step, the vortex's
// doubled rate, the fountain's fixed sizes and a tube that cannot be built.
#include "effect/catalogue/SigilSpells.h"

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectTrack.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

// Launches the spells by number and judges them by what can be observed: live objects, sounds,
// shapes and billboards. CheckRuns takes every number through a whole run against a row of
// expected values, and the other tests each look closer at one behaviour. The emission tests count
// what a known stretch of time produced. The last test launches a sigil directly and calls its
// update itself, outside the normal stepping.
class SigilSpellsTest : public SecondRunTest {};

TEST_F(SigilSpellsTest, EveryNumberRunsAndEnds) {
    CheckRuns({25, SPINNING_SIGIL_END, LiveOf<CSpinningSigil>, 2.2f, {"ef046z", "ef096z"}, false, 1, 0});
    CheckRuns({26, SPINNING_SIGIL_END, LiveOf<CSpinningSigil>, 2.2f, {"ef045z", "ef099z"}, false, 1, 0});
    CheckRuns({18,
               GLYPH_RAIN_END,
               LiveOf<CChantGlyphRain>,
               2.8f,
               {"ef108", "ef048", "ef098", "ef081z"},
               false,
               2,
               0,
               1,
               true});
    CheckRuns({27,
               BLUE_FOUNTAIN_END,
               LiveOf<CRisingBlueFountain>,
               2.3f,
               {"ef075", "ef048", "ef248z", "ef44z"},
               false,
               1,
               0});
    // Two sigils per target, both shaking the camera, the small one silent.
    CheckRuns({53, GREEN_SIGIL_END, LiveOf<CGreenSigil>, 2.3f, {"ef045z", "ef046z"}, false, 1, 1, 2});
    CheckRuns(
        {54, WIND_VORTEX_END, LiveOf<CWindVortex>, 2.1f, {"ef075", "ef109", "ef048", "ef090z"}, false, 1, 0});
}

TEST_F(SigilSpellsTest, GreenSigilsAreASmallAndALargeOne) {
    EffectHarness h;
    h.Dispatch({.number = 53, .targets = {{0, 0, 5}}});
    std::vector<float> sizes;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* g = dynamic_cast<CGreenSigil*>(all.Get(i)))
            sizes.push_back(g->playSounds ? g->size : -g->size);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<float>{-3.25f, 9.75f}));
}

// Counts the trails now in layer 2. A missing group ends the loop at once and gives 0, and the
// cast leaves out empty slots and other billboards.
int TrailsNow() {
    CBillboardGroup* group = CBillboardGroup::Get(2);
    int n = 0;
    for (int32_t i = 0; group && i < group->billboards.Count(); ++i)
        if (dynamic_cast<CBillboardTrail*>(group->billboards.Get(i))) ++n;
    return n;
}

TEST_F(SigilSpellsTest, EveryDueCrossEmissionMakesOnePair) {
    for (float step : {1.0f / 60.0f, 0.3f, 0.5f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 18, .targets = {{0, 0, 5}}, .sources = {{-6, 0, 5}}});
        h.Step(); // the first update, of step 0
        float carry = 0;
        // The expected number comes from the shared emission function, so rounding at a whole
        // number of intervals, as in 0.3 / 0.075, falls the same way here as in a spell that uses
        // it. A 0.5 step holds six intervals and so twelve trails; a step of 1/60 has none due.
        const uint32_t due = EmitCountWithCarry(0.075f, GLYPH_RAIN_END, step, step, &carry);
        h.Step();
        EXPECT_EQ(TrailsNow(), static_cast<int>(2 * due));
    }
}

TEST_F(SigilSpellsTest, VortexEmitsTwiceAsOftenAfterSevenTenths) {
    EffectHarness h;
    h.Dispatch({.number = 54, .targets = {{0, 0, 5}}});
    h.RunFor(1.3f);
    int early = 0, late = 0;
    for (const EffectEvent& e : h.Events(K::Billboard)) {
        if (e.name != "wind_00") continue;
        // Two windows of equal length, 0.4 s, one on each side of the change at 0.7. Twenty in the
        // first is one every 0.02 s, forty in the second one every 0.01 s. The small slack keeps a
        // frame on an edge from being misplaced by rounding.
        if (e.time > 0.2f + 1e-3f && e.time <= 0.6f + 1e-3f) ++early;
        if (e.time > 0.8f + 1e-3f && e.time <= 1.2f + 1e-3f) ++late;
    }
    EXPECT_NEAR(early, 20, 1);
    EXPECT_NEAR(late, 40, 2);
}

TEST_F(SigilSpellsTest, FountainSizesDoNotFollowAScale) {
    // The same bounds hold for both scales, so a size that followed the scale would fail at 3.
    for (float scale : {1.0f, 3.0f}) {
        EffectHarness h;
        h.Dispatch({.number = 27, .targets = {{0, 0, 5}}, .scale = scale});
        h.RunFor(0.5f);
        for (const EffectEvent& e : h.Events(K::Billboard)) {
            if (e.name == "circle_19") {
                EXPECT_FLOAT_EQ(e.values[1], 4.5f);
            }
            if (e.name == "kyper0") {
                EXPECT_GE(e.values[1], 1.0f);
                EXPECT_LE(e.values[1], 1.3f);
            }
        }
        // Without this the loop above would also pass when no such billboard was made.
        EXPECT_GT(h.Count(K::Billboard, "circle_19"), 0);
    }
}

TEST_F(SigilSpellsTest, AGreenSigilTubeThatCannotBeBuiltEndsIt) {
    EffectHarness h;
    CGreenSigil* sigil = GreenSigil_Launch({0, 0, 5}, 1.0f, true);
    h.Step();
    // The shapes of the first update are counted beforehand, so the failed one can be shown to add
    // none.
    const size_t shapes = LiveShapes().size();
    EXPECT_FALSE(UpdateWithoutDevice(sigil, 0.2f, 0.2f));
    EXPECT_EQ(LiveShapes().size(), shapes);
    // The false answer went to the test and not to the effects' own update, so nothing else has
    // deleted the sigil.
    delete sigil;
}

} // namespace
