// The helix gather spell of 19-21, 68 and 161-168 on the effect harness: the
// controllers each strength builds, the helix's three phases, its points in
// a long step, the rising columns, and the descending orb's ground rings.
#include "effect/catalogue/HelixGather.h"

#include <cmath>
#include <vector>

#include "effect/catalogue/ControllerKit.h"
#include "effect/framework/ShapeEffect.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

// Launches the helix gather spells and their single controllers on an EffectHarness, steps its
// clock, and compares the recorded events and the controllers' own fields with known values. Tests
// that use Dispatch go through the launcher and see the layers of a spell together; tests that use
// Controller_Launch watch one controller alone. All reads the live effects out of the manager in
// slot order, and the tests index its result as the order of creation. CrossHeights turns the
// recorded crosses of one frame back into points of the spiral. Timing tests repeat with several
// step lengths, because the results must not hang on the frame rate.
class HelixGatherTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        // The orb test counts billboards of both pictures. The base SetUp runs first, since
        // folders is used here.
        EffectHarness::PutPictures(*folders, {"shine_00", "circle_04"});
    }
    // Collects the live effects of type T in slot order. The pointers are borrowed from the
    // manager, so fetch them again after a step that may end an effect.
    template <class T> static std::vector<T*> All() {
        std::vector<T*> out;
        SlotList<CEffect>& all = Effect_Manager().effects;
        // A failed cast gives null, which skips effects of other types and would skip a null slot
        // too.
        for (int32_t i = 0; i < all.Count(); ++i)
            if (auto* e = dynamic_cast<T*>(all.Get(i))) out.push_back(e);
        return out;
    }
};

// Order counts, since the names are compared as whole vectors. The swarm's list is the helix's
// with ef112z in second place.
const std::vector<std::string> HelixSounds = {"ef071z", "ef107", "ef108"};
const std::vector<std::string> SwarmSounds = {"ef071z", "ef112z", "ef107", "ef108"};

TEST_F(HelixGatherTest, EveryNumberRunsItsCourse) {
    for (int32_t number : {19, 161, 165})
        CheckRuns({.number = number, .longestLife = 3.6f, .sounds = HelixSounds, .flashesPerPoint = 1});
    // From here each group watches its topmost layer: columns to 0.9 s, swarm to 0.95 s, orb to
    // 2.0 s. The longest life stays 3.6 s, whichever layer is on top.
    for (int32_t number : {20, 68, 162, 166})
        CheckRuns({.number = number,
                   .controllerTime = 0.9f,
                   .controllers = LiveOf<CRisingLightColumns>,
                   .longestLife = 3.6f,
                   .sounds = HelixSounds,
                   .flashesPerPoint = 1});
    for (int32_t number : {21, 163, 167})
        CheckRuns({.number = number,
                   .controllerTime = 0.95f,
                   .controllers = LiveOf<CCrossFlareSwarm>,
                   .longestLife = 3.6f,
                   .sounds = SwarmSounds,
                   .flashesPerPoint = 1});
    for (int32_t number : {164, 168})
        CheckRuns({.number = number,
                   .controllerTime = 2.0f,
                   .controllers = LiveOf<CDescendingOrb>,
                   .longestLife = 3.6f,
                   .sounds = SwarmSounds,
                   .flashesPerPoint = 1});
}

TEST_F(HelixGatherTest, EachStrengthAddsALayerInItsScheme) {
    // The counts are for one target; the checks multiply them by the three targets dispatched.
    struct Case {
        int32_t number;
        int columns, swarms, orbs;
        D3DCOLOR crosses, sparks, layer; // layer: the colour of the top layer
    };
    constexpr D3DCOLOR BlueCross = Kit_Argb(120, 100, 100, 200), BlueSpark = Kit_Argb(150, 50, 50, 200);
    constexpr D3DCOLOR PurpleCross = Kit_Argb(120, 100, 50, 150), PurpleSpark = Kit_Argb(150, 100, 50, 150);
    constexpr D3DCOLOR Swarm = Kit_Argb(180, 255, 255, 255);
    // Layers pile up: a number with an orb also has the swarm and the columns. Rows 19 and 165
    // have no layer above the helix, and their layer colour of 0 is not read.
    const Case cases[] = {
        {19, 0, 0, 0, BlueCross, BlueSpark, 0},
        {68, 1, 0, 0, BlueCross, BlueSpark, Kit_Argb(75, 100, 100, 200)},
        {21, 1, 1, 0, BlueCross, BlueSpark, Swarm},
        {163, 1, 1, 0, BlueCross, BlueSpark, Swarm},
        {164, 1, 1, 1, BlueCross, BlueSpark, Kit_Argb(120, 100, 100, 200)},
        {165, 0, 0, 0, PurpleCross, PurpleSpark, 0},
        {166, 1, 0, 0, PurpleCross, PurpleSpark, Kit_Argb(100, 100, 50, 150)},
        {167, 1, 1, 0, PurpleCross, PurpleSpark, Swarm},
        {168, 1, 1, 1, PurpleCross, PurpleSpark, Kit_Argb(200, 100, 50, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        // With three targets the first and last controllers differ, which the sound checks below
        // rely on.
        CEffect* made = h.Dispatch({.number = c.number, .targets = {{0, 0, 5}, {4, 0, 5}, {8, 0, 5}}});
        const auto helices = All<CHelixGatherBurst>();
        // Must stop the test on a mismatch, because elements 0 and 2 are read below.
        ASSERT_EQ(helices.size(), 3u);
        EXPECT_EQ(helices[0]->crossColour, c.crosses);
        EXPECT_EQ(helices[0]->sparkColour, c.sparks);
        EXPECT_FLOAT_EQ(helices[0]->size, 3.5f);
        EXPECT_EQ(All<CRisingLightColumns>().size(), 3u * c.columns);
        EXPECT_EQ(All<CCrossFlareSwarm>().size(), 3u * c.swarms);
        EXPECT_EQ(All<CDescendingOrb>().size(), 3u * c.orbs);
        // The launcher hands back the top layer of the last target.
        if (c.orbs) {
            // The branches go from the top layer down, since number 164 has orb, swarm and columns
            // at once and only the orb is handed back.
            EXPECT_EQ(made, All<CDescendingOrb>().back());
            EXPECT_EQ(All<CDescendingOrb>()[0]->colour, c.layer);
            EXPECT_FLOAT_EQ(All<CDescendingOrb>()[0]->size, 5.5f);
        } else if (c.swarms) {
            EXPECT_EQ(made, All<CCrossFlareSwarm>().back());
            EXPECT_EQ(All<CCrossFlareSwarm>()[0]->colour, c.layer);
        } else if (c.columns) {
            EXPECT_EQ(made, All<CRisingLightColumns>().back());
            EXPECT_EQ(All<CRisingLightColumns>()[0]->colour, c.layer);
        } else {
            EXPECT_EQ(made, helices.back());
        }
        // Only the last target's controllers are heard.
        EXPECT_EQ(helices[0]->playSounds, 0);
        EXPECT_EQ(helices[2]->playSounds, 1);
    }
}

TEST_F(HelixGatherTest, TheHelixGathersBurstsAndTwinklesOnItsOwnClock) {
    for (float step : {1.0f / 60.0f, 0.1f, 0.3f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        // The alphas 0x78 and 0x96 are the 120 and 150 of the cross and spark colours in the table
        // above.
        CHelixGatherBurst* helix = Controller_Launch<CHelixGatherBurst>(D3DXVECTOR3(0, 0, 5), 1.0f, true,
                                                                        0x78FF0000u, 0x9600FF00u, false);
        std::vector<float> changes;
        int32_t phase = 0;
        // The limit of 200 frames keeps a helix that never ends from hanging the test.
        while (LiveOf<CHelixGatherBurst>() > 0 && h.Frame() < 200) {
            h.Step();
            // The count is tested first: once the helix has ended, its pointer must not be read.
            // The end itself is recorded as the last change.
            if (LiveOf<CHelixGatherBurst>() == 0 || helix->phase != phase) {
                changes.push_back(h.Time() - step); // the first step has no length
                if (LiveOf<CHelixGatherBurst>() > 0) phase = helix->phase;
            }
        }
        // The three changes are phase 0 to 1, phase 1 to 2, and the end.
        ASSERT_EQ(changes.size(), 3u);
        const float length[3] = {0.9f, 0.25f, 0.8f};
        float from = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(changes[i] - from + 1e-4f, length[i]) << i;
            // A phase ends in the first step that reaches its length, so it may run over by up to
            // one step. With steps of 0.1 s the 0.25 s phase takes about 0.3 s.
            EXPECT_LE(changes[i] - from, length[i] + step + 1e-4f) << i;
            // The next phase is measured from the change as it happened, not from the ideal sum of
            // lengths.
            from = changes[i];
        }
        // The ring at the gather's end, the burst's 31 crosses at once.
        EXPECT_EQ(h.Count(K::Billboard, "circle_17"), 1);
        int fountain = 0; // the burst's crosses live 1.1 s or more, the helix's less
        for (const EffectEvent& e : h.Events(K::Billboard))
            if (e.name == "cross_00" && e.values[0] >= 1.1f) {
                EXPECT_EQ(e.point, D3DXVECTOR3(0, 0, 5));
                ++fountain;
            }
        EXPECT_EQ(fountain, 31);
        EXPECT_EQ(h.Names(K::Sound), HelixSounds);
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 0);
    }
}

TEST_F(HelixGatherTest, TheSpiralRunsDownToTheTarget) {
    struct Case {
        float u;
        D3DXVECTOR3 centre, radial;
    };
    const float r = 3.5f;
    // The centre sinks evenly from 5 above the target to the target in 0.9 s, with a turn every
    // 0.6 s. The radius shrinks with the square root of the time left: at 0.45 s it is 3.5 times
    // the root of 0.5, about 2.47.
    const Case cases[] = {
        {0.0f, {1, 5, 5}, {r, 0, 0}},
        {0.3f, {1, 5 * (2 / 3.0f), 5}, {-r * std::sqrt(2 / 3.0f), 0, 0}}, // half a turn
        {0.45f, {1, 2.5f, 5}, {0, 0, -r * std::sqrt(0.5f)}},              // three quarters
        {0.9f, {1, 0, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        D3DXVECTOR3 centre, radial;
        // The target stands off the origin to show that centre is a world position while radial is
        // only an offset from it.
        HelixGather_Point(D3DXVECTOR3(1, 0, 5), r, c.u, &centre, &radial);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(centre[i], c.centre[i], 1e-4f) << i;
            EXPECT_NEAR(radial[i], c.radial[i], 1e-4f) << i;
        }
    }
}

// The heights of the cross pairs of the frame: each pair's two strands lie
// about the spiral's centre at one height.
std::vector<float> CrossHeights(const EffectHarness& h, int frame, const D3DXVECTOR3& position) {
    // Give it a frame that holds helix crosses only. The final burst uses the same picture, and
    // its crosses would be paired as well.
    std::vector<float> heights;
    std::vector<EffectEvent> crosses;
    for (const EffectEvent& e : h.Events(K::Billboard))
        if (e.frame == frame && e.name == "cross_00") crosses.push_back(e);
    // Relies on the two strands of a pair being recorded one after the other. No crosses give an
    // empty result, so callers check the size.
    for (size_t i = 0; i + 1 < crosses.size(); i += 2) {
        // The strands stand at opposite offsets, which cancel in the mean and leave the centre
        // whatever the radius.
        const D3DXVECTOR3 mid = (crosses[i].point + crosses[i + 1].point) * 0.5f;
        EXPECT_NEAR(mid.x, position.x, 1e-4f);
        EXPECT_NEAR(mid.z, position.z, 1e-4f);
        EXPECT_FLOAT_EQ(crosses[i].point.y, crosses[i + 1].point.y);
        heights.push_back(crosses[i].point.y);
    }
    return heights;
}

TEST_F(HelixGatherTest, ALongStepSpacesItsPointsAlongTheSpiral) {
    // Three emissions of 0.03 s in a step of 0.1 s from the top of the spiral.
    EffectHarness h(5489, 0.1f);
    const D3DXVECTOR3 at(0, 0, 5);
    Controller_Launch<CHelixGatherBurst>(at, 1.0f, false, 0x78FF0000u, 0x9600FF00u, false);
    // The first step has no length, so the second, frame 2, covers the whole 0.1 s.
    h.Step(2);
    const std::vector<float> heights = CrossHeights(h, 2, at);
    ASSERT_EQ(heights.size(), 3u);
    // The k-th point belongs to its own moment within the step, giving heights 5, 4.833 and 4.667
    // instead of three crosses at one height.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(heights[k], 5 * (1 - 0.03f * static_cast<float>(k) / 0.9f), 1e-4f) << k;
}

TEST_F(HelixGatherTest, AStepPastTheGatherEmitsTheRestDownToTheTarget) {
    // One step of 1 s: the points due before 0.9 s (17 at 0.0525 s), the
    // lowest at the target, none below it; then the burst.
    EffectHarness h(5489, 1.0f);
    // A target at height 2 shows that the heights are measured from the target and not from zero.
    const D3DXVECTOR3 at(0, 2, 5);
    CHelixGatherBurst* helix =
        Controller_Launch<CHelixGatherBurst>(at, 1.0f, false, 0x78FF0000u, 0x9600FF00u, false);
    h.Step(2);
    const std::vector<float> heights = CrossHeights(h, 2, at);
    ASSERT_EQ(heights.size(), 17u);
    // Past 0.9 s the square root in the radius would have a negative argument, and the centre
    // would sink below the target.
    for (float y : heights) {
        EXPECT_TRUE(std::isfinite(y));
        EXPECT_GE(y, at.y - 1e-4f);
    }
    // The last of the 17 points is due at 16 times 0.0525, or 0.84 s, which puts it a third of a
    // unit above the target.
    EXPECT_NEAR(heights.back(), at.y + 5 * (1 - 16 * 0.0525f / 0.9f), 1e-4f);
    EXPECT_EQ(helix->phase, 1);
    EXPECT_EQ(h.Count(K::Billboard, "circle_17"), 1);
}

TEST_F(HelixGatherTest, TheColumnsRiseOnceAfterTheGather) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        const D3DCOLOR colour = Kit_Argb(75, 100, 100, 200);
        Controller_Launch<CRisingLightColumns>(D3DXVECTOR3(0, 0, 5), 1.0f, true, colour);
        // Stops one step short of 0.9 s, when no tube may exist yet.
        h.RunFor(0.9f - step);
        EXPECT_EQ(h.Count(K::Shape), 0);
        // Runs past 0.9 s by about two steps, so a controller that built its tubes again would
        // exceed the count of three.
        h.RunFor(3 * step);
        ASSERT_EQ(h.Count(K::Shape, "effect09"), 3);
        const float heights[3] = {3.2f, 2.5f, 2.0f};
        const float spins[3] = {-3.1415927f / 20, 3.1415927f / 20, -3.1415927f / 20};
        std::vector<CShapeEffect*> shapes;
        SlotList<CEffect>& all = Effect_Manager().effects;
        for (int32_t i = 0; i < all.Count(); ++i)
            if (auto* s = dynamic_cast<CShapeEffect*>(all.Get(i))) shapes.push_back(s);
        ASSERT_EQ(shapes.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // Heights are scaled by 3.5, so the first tube is 11.2 high. The index relies on slots
            // following the order of building.
            EXPECT_FLOAT_EQ(shapes[i]->scaleTrack.first.y, heights[i] * 3.5f);
            EXPECT_FLOAT_EQ(shapes[i]->rotationTrack.first, spins[i]);
            // One end colour of the tube is fully clear and the other is the given colour.
            EXPECT_EQ(shapes[i]->base.colourA >> 24, 0u);
            EXPECT_EQ(shapes[i]->base.colourB, colour);
        }
        EXPECT_EQ(h.Count(K::Sound), 0);
        EXPECT_TRUE(h.RunUntilDone(2.5f));
    }
}

TEST_F(HelixGatherTest, TheOrbMakesTwoGroundRings) {
    // Steps of 0.6 s pass both ring times in one step.
    for (float step : {1.0f / 60.0f, 0.1f, 0.6f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        // The colour is that of number 168's orb: alpha 200, then 100, 50, 150.
        Controller_Launch<CDescendingOrb>(D3DXVECTOR3(0, 0, 5), 1.0f, 0xC8643296u, true);
        EXPECT_TRUE(h.RunUntilDone(4.5f));
        const std::vector<EffectEvent> rings = [&] {
            std::vector<EffectEvent> out;
            for (const EffectEvent& e : h.Events(K::Billboard))
                if (e.name == "circle_04") out.push_back(e);
            return out;
        }();
        // A controller that made at most one ring a step would fail here at 0.6 s.
        ASSERT_EQ(rings.size(), 2u);
        EXPECT_EQ(rings[0].point, D3DXVECTOR3(0, 0.1f, 5));
        EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 1);
        EXPECT_EQ(h.Count(K::Billboard, "shine_00"), 1);
        EXPECT_GT(h.Count(K::Billboard, "cross_01"), 0);
        EXPECT_EQ(h.Count(K::Sound), 0);
    }
}

TEST_F(HelixGatherTest, AColumnThatCannotBeBuiltEndsTheColumns) {
    EffectHarness h;
    CRisingLightColumns* columns =
        Controller_Launch<CRisingLightColumns>(D3DXVECTOR3(0, 0, 5), 1.0f, true, 0x4B6464C8u);
    h.Step();
    // Before 0.9 s nothing is built; after it the first failed tube ends it
    // with nothing left.
    EXPECT_TRUE(UpdateWithoutDevice(columns, 0.5f, 0.1f));
    // The step at 0.95 s has passed the end of the gather, so the first tube is tried and fails.
    EXPECT_FALSE(UpdateWithoutDevice(columns, 0.95f, 0.1f));
    EXPECT_TRUE(LiveShapes().empty());
    // The update was called by hand, so the controller still exists after returning false and the
    // test frees it.
    delete columns;
}

} // namespace
