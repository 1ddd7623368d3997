// The finishers of numbers 181-183 on the effect harness: the camera the
// gather blast and the thunder column hold (one hold per gather blast) and
// give back, also when the battle's end clears them; the field light and the
// sounds; the gather blast's "ef104" cue; the thunder column's swirl and
// lightning times; and the chain strike's sweep and strike times.
#include "effect/catalogue/StrikeFinishers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/ThunderStrikes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/Lightning.h"
#include "field/BoardMesh.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

using K = EffectEventKind;

// The caster's place for the tests that give one. It shares z = 5 with the points Targets makes,
// so three targets stand 4, 8 and 12 units from it, each at its own distance.
const D3DXVECTOR3 Source(-4, 0, 5);

std::vector<D3DXVECTOR3> Targets(int n) {
    std::vector<D3DXVECTOR3> out;
    for (int i = 0; i < n; ++i)
        out.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
    return out;
}

// Repeats the whole list, not each name in turn: {"a", "b"} twice gives a, b, a, b. That is the
// order heard when one target's sounds finish before the next target's begin.
std::vector<std::string> Repeat(const std::vector<std::string>& names, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), names.begin(), names.end());
    return out;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// Whether a bolt with its depth test off (the thunder column finisher's own
// lightning, not the column's) is alive now.
bool FinisherBoltAlive() {
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* bolt = dynamic_cast<CTravellingBolt*>(all.Get(i)); bolt && bolt->depthTest == 0)
            return true;
    return false;
}

class StrikeFinisherTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        // The base set-up runs first because the pictures are written through the folders it
        // keeps.
        EffectHarness::PutPictures(*folders, {"ring00", "wave00", "effect01"});
    }
};

// One row of the table that the camera test runs through. The two function pointers take lambdas
// without captures only, so a row can depend on nothing but the target count handed to it.
struct StrikeRun {
    int32_t number;
    float end;     // when its controllers end
    float longest; // when nothing is left
    int (*live)();
    bool holds; // the camera
    // The sounds for the target count, in order.
    std::vector<std::string> (*sounds)(int targets);
};

const std::vector<StrikeRun>& Runs() {
    static const std::vector<StrikeRun> runs = {
        {181, GATHER_BLAST_END, 10.0f, [] { return LiveOf<CGatherBlastFinisher>(); }, true,
         [](int n) {
             // Each target's finisher is heard, the halo three times.
             std::vector<std::string> out = Repeat({"ef075", "ef104"}, n);
             // The finishers run in step, so at each of the two later cue times all of them play
             // "ef104" before any moves on. For two targets the constructors give ef075, ef104,
             // ef075, ef104, and these loops then add four more ef104.
             for (const char* cue : {"ef104", "ef104"})
                 for (int i = 0; i < n; ++i)
                     out.push_back(cue);
             for (int i = 0; i < 3 * n; ++i)
                 out.push_back("ef082");
             // Here each finisher plays its three sounds in one go, so the names alternate by
             // target instead of being grouped as the cues above are.
             const std::vector<std::string> blast = Repeat({"ef929", "ef078", "ef079"}, n);
             out.insert(out.end(), blast.begin(), blast.end());
             return out;
         }},
        {182, THUNDER_COLUMN_FINISHER_END, 9.0f, [] { return LiveOf<CThunderColumnFinisher>(); }, true,
         [](int) {
             // One controller serves all the targets, so the list is the same for one target and
             // for three.
             return std::vector<std::string>{"ef077b", "ef374", "ef434",  "ef437", "ef077b", "ef363",
                                             "ef077b", "ef363", "ef929b", "ef078", "ef079"};
         }},
        {183, 1.0f, 3.0f, [] { return LiveOf<CChainStrike>(); }, false,
         [](int n) {
             // Three sounds at the launch are heard once, then four for each strike. With three
             // targets the strikes fall at 1/3, 2/3 and 1 s, far enough apart for the groups of
             // four not to mix.
             std::vector<std::string> out = {"ef031", "ef044", "ef933"};
             const std::vector<std::string> strikes = Repeat({"ef020", "ef153", "ef060", "ef061"}, n);
             out.insert(out.end(), strikes.begin(), strikes.end());
             return out;
         }},
    };
    return runs;
}

// Runs each number with a fine and a coarse step and with one and three targets, twelve runs in
// all. Each run is followed from the dispatch to the last effect, so a hold, a dimmed light or an
// effect left over shows at the end.
TEST_F(StrikeFinisherTest, EachNumberHoldsOrLeavesTheCameraAndLeavesNothingBehind) {
    for (const StrikeRun& run : Runs())
        for (float step : {1.0f / 60.0f, 0.1f})
            for (int points : {1, 3}) {
                SCOPED_TRACE("number " + std::to_string(run.number) + " step " + std::to_string(step) +
                             " points " + std::to_string(points));
                EffectHarness h(5489, step);
                h.Dispatch({.number = run.number,
                            .targets = Targets(points),
                            .sources = {Source},
                            .timeValue = 1.0f});
                // Number 181 makes a controller for each target; the other two make a single one
                // however many targets there are.
                const int finishers = run.number == 181 ? points : 1;
                EXPECT_EQ(run.live(), finishers);
                // The camera counts the holds themselves, three for a gather blast on three
                // targets, while the harness reports only whether the camera is held, which stays
                // at 1.
                EXPECT_EQ(CEffectCamera::GetInstance().holdCount, run.holds ? finishers : 0);
                EXPECT_EQ(h.CameraHolds(), run.holds ? 1 : 0);
                bool heldThroughout = true;
                int endFrame = 0;
                // The frame limit stops a controller that never ends from hanging the test.
                // endFrame then stays 0, which makes the end time negative and fails the lower
                // bound below.
                while (run.live() > 0 && h.Frame() < 2000) {
                    h.Step();
                    // The frame in which the last controller goes is left out, since the camera is
                    // given back in that same frame.
                    if (run.live() > 0)
                        heldThroughout = heldThroughout && h.CameraHolds() == (run.holds ? 1 : 0);
                    else
                        endFrame = h.Frame();
                }
                EXPECT_TRUE(heldThroughout);
                // The first update has step 0: the frame whose clock reaches
                // the end ends it.
                const float ended = static_cast<float>(endFrame - 1) * step;
                EXPECT_GE(ended + 1e-3f, run.end);
                // One whole step is allowed on top because the clock is a sum of floats: it may
                // stop just short of the end and need another frame.
                EXPECT_LE(ended, run.end + step + 1e-3f);
                EXPECT_EQ(h.CameraHolds(), 0);
                EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
                // The allowance counts from the dispatch, so the time already run is taken off.
                // Rings, bolts and other leftovers may outlive their controller, but not past this
                // time.
                EXPECT_TRUE(h.RunUntilDone(run.longest - h.Time())) << h.Log();
                EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
                // Dimmed while it ran, or left alone.
                bool dimmed = false;
                for (const EffectEvent& e : h.Events(K::FieldLight))
                    dimmed = dimmed || e.values[0] < 0.5f;
                EXPECT_EQ(dimmed, run.holds);
                // Stacked holds make one event when the first is taken and one when the last is
                // given back, so three finishers still count as one.
                EXPECT_EQ(h.Count(K::CameraHold), run.holds ? 1 : 0);
                EXPECT_EQ(h.Count(K::CameraRelease), run.holds ? 1 : 0);
                EXPECT_EQ(h.Count(K::CameraPath) > 0, run.holds);
                // Compares the order as well as the names, so a sound that moves to another moment
                // fails here even if the totals agree.
                EXPECT_EQ(h.Names(K::Sound), run.sounds(points));
                EXPECT_GT(h.Count(K::Billboard) + h.Count(K::Shape), 0);
            }
}

// Clears at an early and a late moment, so that the clean-up is tried in different stages of each
// finisher. Nothing is stepped after the clearing, so all that it gives back must come back at
// once.
TEST_F(StrikeFinisherTest, ClearingTheEffectsMidwayReleasesTheCameraAndBringsTheLightBack) {
    for (int32_t number : {181, 182, 183})
        for (float at : {0.5f, 4.6f}) {
            SCOPED_TRACE("number " + std::to_string(number) + " at " + std::to_string(at));
            EffectHarness h(5489, 0.1f);
            // The long time value matters to number 183 only: its strikes then fall at 2, 4 and 6
            // s, so it is still at work when cleared at 4.6 s.
            h.Dispatch({.number = number, .targets = Targets(3), .sources = {Source}, .timeValue = 6.0f});
            h.RunFor(at);
            const bool holds = number != 183;
            EXPECT_EQ(h.CameraHolds(), holds ? 1 : 0);
            if (holds) {
                EXPECT_LT(h.FieldLight(), 1.0f);
            }
            Effect_ClearAll();
            EXPECT_EQ(h.CameraHolds(), 0);
            EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
            // With three gather blasts this must drop from 3 to 0 in one call, so each finisher
            // has to give up its own hold when it is removed early.
            EXPECT_EQ(CEffectCamera::GetInstance().holdCount, 0);
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
            EXPECT_EQ(h.LiveEffects(), 0);
        }
}

TEST_F(StrikeFinisherTest, GatherBlastsStackOneHoldEachAndTheCameraReturnsAfterTheLast) {
    EffectHarness h(5489, 0.1f);
    h.Dispatch({.number = 181, .targets = Targets(1)});
    h.RunFor(1.0f);
    h.Dispatch({.number = 181, .targets = Targets(2)});
    // One hold from the first dispatch and two from the second, which came a second later.
    EXPECT_EQ(CEffectCamera::GetInstance().holdCount, 3);
    // The first ends at 7.5 s, the other two a second later.
    h.RunFor(7.0f);
    // The harness stands at 8.0 s: the first blast is over, and the other two run until about 8.5
    // s. Their holds must keep the camera from returning, so no release event may have come yet.
    EXPECT_EQ(LiveOf<CGatherBlastFinisher>(), 2);
    EXPECT_EQ(CEffectCamera::GetInstance().holdCount, 2);
    EXPECT_EQ(h.CameraHolds(), 1);
    EXPECT_EQ(h.Count(K::CameraRelease), 0);
    // This takes the harness to 9.2 s, past the end of the later pair. Only now does the count
    // reach 0 and the single release event appear.
    h.RunFor(1.2f);
    EXPECT_EQ(LiveOf<CGatherBlastFinisher>(), 0);
    EXPECT_EQ(h.CameraHolds(), 0);
    EXPECT_EQ(h.Count(K::CameraHold), 1);
    EXPECT_EQ(h.Count(K::CameraRelease), 1);
}

TEST_F(StrikeFinisherTest, AStepAcrossOneAndTwoSecondsPlaysTheGatherCueOnce) {
    struct Case {
        float step;
        int ef104; // the constructor's and the cues'
    };
    // A step of 2.5 s passes both cue times at once.
    for (const Case& c : {Case{1.0f / 60.0f, 3}, Case{0.1f, 3}, Case{2.5f, 2}}) {
        SCOPED_TRACE(c.step);
        EffectHarness h(5489, c.step);
        h.Dispatch({.number = 181, .targets = Targets(1)});
        h.RunFor(2.9f);
        EXPECT_EQ(h.Count(K::Sound, "ef104"), c.ef104);
        // A typed null, so that auto gives the finisher's pointer type. One target means one
        // finisher, so the search below has a single match.
        auto* blast = static_cast<CGatherBlastFinisher*>(nullptr);
        SlotList<CEffect>& all = Effect_Manager().effects;
        for (int32_t i = 0; i < all.Count(); ++i)
            if (auto* b = dynamic_cast<CGatherBlastFinisher*>(all.Get(i))) blast = b;
        ASSERT_NE(blast, nullptr);
        EXPECT_EQ(blast->phase, 1);
        // The blast is still running at this point; it is removed so that the next round starts
        // with no finisher or hold from this one.
        Effect_ClearAll();
    }
}

TEST_F(StrikeFinisherTest, TheThunderColumnSwirlsFromTwoPointOneAndThrowsLightningFromTwoPointEight) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 182, .targets = Targets(3)});
        // A negative time stands for no bolt seen yet, so only the first sighting is kept.
        float firstBolt = -1;
        // Two steps are added to 4.9 s: one because the finisher's clock is behind, the other
        // because an event waits for the frame that passes its time. The loop thus ends just after
        // the fire blast.
        while (h.Time() < 4.9f + 2 * step + 1e-3f) {
            h.Step();
            if (firstBolt < 0 && FinisherBoltAlive()) firstBolt = h.Time();
        }
        // The finisher's clock runs a step behind the harness's.
        const EffectEvent* swirl = h.First(K::Billboard, "wind_00");
        ASSERT_NE(swirl, nullptr);
        // With a step of 0.1 the swirl may appear from 2.2 to 2.3 s on the harness's clock, the
        // first frame in which the finisher's clock has reached 2.1 s.
        EXPECT_GE(swirl->time, 2.1f + step - 1e-3f);
        EXPECT_LE(swirl->time, 2.1f + 2 * step + 1e-3f);
        EXPECT_GE(firstBolt, 2.8f + step - 1e-3f);
        EXPECT_LE(firstBolt, 2.8f + 4 * step + 0.1f); // each interval makes a bolt at even chance
        // The fire blast at 4.9 s: two rings whose puffs show through.
        EXPECT_EQ(h.Count(K::Effect, "CFireRing"), 2);
        // The count above tells how many rings were made; this one tells that both are still
        // alive, so the loop below does examine two.
        EXPECT_EQ(LiveOf<CFireRing>(), 2);
        SlotList<CEffect>& all = Effect_Manager().effects;
        for (int32_t i = 0; i < all.Count(); ++i)
            if (auto* ring = dynamic_cast<CFireRing*>(all.Get(i))) {
                EXPECT_EQ(ring->puffDepthTest, 0);
                EXPECT_NEAR(ring->duration, 1.4f, 1e-5f);
            }
        // The column's rings and the white flash at 6.3 s.
        EXPECT_EQ(h.Count(K::Shape, "wave00"), 6);
        // Goes on to about 6.4 s plus two steps, which leaves room for the flash at 6.3 s to come
        // late by the same two steps.
        h.RunFor(1.5f);
        const EffectEvent* flash = h.First(K::Effect, "CScreenFlash");
        ASSERT_NE(flash, nullptr);
        EXPECT_NEAR(flash->time, 6.3f + step, step + 1e-3f);
        Effect_ClearAll();
    }
}

TEST_F(StrikeFinisherTest, TheColumnsRingsFadeOutwardsOrToBothEdges) {
    EffectHarness h;
    // Built directly, without the finisher, so that the only shapes alive are its own rings. It
    // comes down from y = 108 to y = 48 in 7 s; the effect manager steps it and removes it, so the
    // test never deletes it.
    auto* column = new CThunderColumn(7.0f, D3DXVECTOR3(0, 108, 0), D3DXVECTOR3(0, 48, 0), Ease_Sqrt, 60);
    struct Ring {
        int32_t layer;
        D3DCOLOR colour;
        uint32_t inner, middle, outer; // the rows' alphas
    };
    // The grey rings are opaque inside and fade outwards. The coloured ones are clear at both
    // edges and reach their colour's own alpha in the middle: 0xA0 is 160 and 0x8C is 140. The
    // rows follow the order in which the rings stand in the effect list.
    const Ring expected[6] = {
        {1, 0xFF141414, 255, 127, 0}, {1, 0xFF3C3C3C, 255, 127, 0}, {2, 0xA03232C8, 0, 160, 0},
        {2, 0xA0643296, 0, 160, 0},   {2, 0x8C3232C8, 0, 140, 0},   {2, 0x8C643296, 0, 140, 0},
    };
    std::vector<CShapeEffect*> rings;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* ring = dynamic_cast<CShapeEffect*>(all.Get(i))) rings.push_back(ring);
    ASSERT_EQ(rings.size(), 6u);
    for (size_t r = 0; r < rings.size(); ++r) {
        SCOPED_TRACE(r);
        CShapeEffect& ring = *rings[r];
        EXPECT_EQ(ring.layer, expected[r].layer);
        EXPECT_EQ(ring.base.colourA, expected[r].colour);
        EXPECT_EQ(ring.faceCamera, 1);
        EXPECT_EQ(ring.depthTest, 0);
        ASSERT_EQ(ring.mesh.rows, 16);
        const UINT stride = static_cast<UINT>(ring.mesh.columns + 1);
        ShapeVertex* v = ring.mesh.buffers->LockVertices(0, stride * 17, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[0].colour >> 24, expected[r].inner);
        // Half of 255 is not a whole number, so the middle line may be one off through rounding.
        EXPECT_NEAR(static_cast<double>(v[8 * stride].colour >> 24), expected[r].middle, 1.0);
        EXPECT_EQ(v[16 * stride].colour >> 24, expected[r].outer);
        ring.mesh.buffers->UnlockVertices();
    }
    // The column comes down with its rings.
    h.RunFor(3.5f);
    // The column's clock is a step behind, at about 3.483 s. The square root of 3.483 / 7 is about
    // 0.705, so the column has fallen some 42.3 units, to about y = 65.7.
    EXPECT_NEAR(column->Point().y, 108 - 60 * std::sqrt((3.5f - 1.0f / 60) / 7), 0.05f);
    // The column falls about 0.1 a frame at this moment, so the tolerance covers a ring that
    // follows it a few frames late.
    for (CShapeEffect* ring : rings)
        EXPECT_NEAR(ring->position.y, column->Point().y, 0.5f);
    EXPECT_GT(h.Count(K::Effect, "CTravellingBolt"), 0);
    EXPECT_TRUE(h.RunUntilDone(4.0f)) << h.Log();
}

// A strike comes at the time value times the target's distance over the farthest distance. For
// distances 2, 4 and 6 and a time of 1.2 s that gives 0.4, 0.8 and 1.2 s. The cases also cover the
// inputs for which this division or the sweep has nothing to work with.
TEST_F(StrikeFinisherTest, TheChainStrikeStrikesEachTargetInProportionToItsDistance) {
    struct Case {
        const char* name;
        float time;
        std::vector<D3DXVECTOR3> offsets; // from the source, in list order
        std::vector<double> strikes;      // the strike times, in list order
        float sweep;                      // how far the sweep goes
    };
    const Case cases[] = {
        {"farthest last", 1.2f, {{2, 0, 0}, {0, 0, 4}, {-6, 0, 0}}, {0.4, 0.8, 1.2}, 6},
        // The sweep still reaches the farther target listed before the last.
        {"farther target not last", 1.2f, {{2, 0, 0}, {0, 0, 6}, {-4, 0, 0}}, {0.4, 1.2, 0.8}, 6},
        // The last target stands at the source: struck at once.
        {"last at the source", 1.0f, {{0, 0, 5}, {0, 0, 0}}, {1.0, 0.0}, 5},
        // No distance to divide by: everyone at the time value.
        {"all at the source", 0.6f, {{0, 0, 0}, {0, 0, 0}}, {0.6, 0.6}, 0},
        {"one target", 0.5f, {{3, 0, 4}}, {0.5}, 5},
        {"no time", 0.0f, {{3, 0, 4}, {6, 0, 8}}, {0.0, 0.0}, 0},
    };
    for (const Case& c : cases)
        for (float step : {1.0f / 60.0f, 0.1f}) {
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            EffectHarness h(5489, step);
            std::vector<D3DXVECTOR3> targets;
            for (const D3DXVECTOR3& o : c.offsets)
                targets.push_back(Source + o);
            auto* chain = static_cast<CChainStrike*>(
                h.Dispatch({.number = 183, .targets = targets, .sources = {Source}, .timeValue = c.time}));
            ASSERT_NE(chain, nullptr);
            ASSERT_EQ(chain->strikeTimes.size(), c.strikes.size());
            // Read before the first frame, so the times must be settled when the strike is
            // created, in the order of the target list.
            for (size_t i = 0; i < c.strikes.size(); ++i)
                EXPECT_NEAR(chain->strikeTimes[i], c.strikes[i], 1e-5);
            EXPECT_TRUE(h.RunUntilDone(3.0f)) << h.Log();
            // Every target struck once, each at its time (the clock a step
            // behind the harness's).
            std::vector<float> struck;
            for (const EffectEvent& e : h.Events(K::Effect))
                if (e.name == "CReciteCircle") struck.push_back(e.time);
            std::vector<double> expected = c.strikes;
            // The events come in order of time, the expected strikes in order of the list. Sorting
            // turns 0.4, 1.2, 0.8 of the second case into the order in which they are seen.
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(struck.size(), expected.size());
            for (size_t i = 0; i < struck.size(); ++i) {
                EXPECT_GE(struck[i] + 1e-3f, expected[i] + step);
                EXPECT_LE(struck[i], expected[i] + 2 * step + 1e-3f);
            }
            EXPECT_EQ(h.Count(K::Effect, "CLightningEmitter"), static_cast<int>(expected.size()));
            EXPECT_EQ(h.Count(K::CameraShake), static_cast<int>(expected.size()));
            // The sweep runs from the source out to the farthest target.
            float reach = 0;
            for (const EffectEvent& e : h.Events(K::Shape))
                if (e.name == "effect01") reach = std::max(reach, Distance(e.point, Source));
            if (c.sweep > 0) {
                EXPECT_GE(reach, c.sweep - 0.3f);
                // The sweep moves c.sweep / c.time units a second and may overrun by a step and
                // one 0.05 s interval between its points. For 6 units in 1.2 s with a step of 0.1
                // the limit is 6.75. The rows with a sweep all have a time above 0, so the
                // division holds.
                EXPECT_LE(reach, c.sweep * (1 + (step + 0.05f) / c.time) + 1e-3f);
            } else {
                EXPECT_NEAR(reach, 0, 1e-4f);
            }
            EXPECT_EQ(h.Count(K::CameraHold), 0);
            EXPECT_EQ(h.Count(K::CameraPath), 0);
        }
}

TEST_F(StrikeFinisherTest, TheSweepLiesOnTheBoard) {
    FieldGridSpec spec;
    // The whole board is level at 3 while source and target stay at y = 0, so the height checked
    // below can only come from the board.
    spec.height = [](float, float) { return 3.0f; };
    std::unique_ptr<CBoardMesh> board = FieldMakeBoard(spec);
    ASSERT_NE(board, nullptr);
    EffectHarness h(5489, 1.0f / 60.0f);
    h.Dispatch({.number = 183, .targets = {{10, 0, 5}}, .sources = {Source}, .timeValue = 1.0f});
    EXPECT_TRUE(h.RunUntilDone(3.0f)) << h.Log();
    // Twenty sweep points, two tubes each, five spikes a tube.
    EXPECT_EQ(h.Count(K::Effect, "CTrailTube"), 40);
    // Only one tube of each pair draws "effect01": 20 points times five spikes make 100, not the
    // 200 that all 40 tubes would give.
    EXPECT_EQ(h.Count(K::Shape, "effect01"), 100);
    for (const EffectEvent& e : h.Events(K::Shape))
        if (e.name == "effect01") {
            EXPECT_NEAR(e.point.y, board->BoundsMax.y + 0.1f, 1e-3f);
            EXPECT_EQ(e.layer, 3);
        }
}

TEST_F(StrikeFinisherTest, ATrailTubeMakesFiveSpikesWithGlowsOfDoubledAlpha) {
    struct Case {
        int32_t kind;
        D3DCOLOR colour;
        const char* spike;
        const char* glow;
        D3DCOLOR glowColour;
    };
    // Doubling touches the alpha byte alone: 0x50 becomes 0xA0 and the colour stays. 0xC0 doubled
    // would be 0x180, which must not spill out of its byte, so it stops at 0xFF.
    const Case cases[] = {
        {3, 0x50FFFFFF, "effect01", "ball_03", 0xA0FFFFFF},
        {2, 0x50643296, "effect09", "ball_02", 0xA0643296},
        // An alpha that doubles past a byte stops at 255.
        {2, 0xC0643296, "effect09", "ball_02", 0xFF643296},
    };
    for (float step : {1.0f / 60.0f, 0.1f})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.kind) + " step " + std::to_string(step));
            EffectHarness h(5489, step);
            (void)new CTrailTube(D3DXVECTOR3(1, 2, 3), 2.0f, c.colour, c.kind);
            EXPECT_TRUE(h.RunUntilDone(1.0f)) << h.Log();
            const std::vector<EffectEvent> spikes = h.Events(K::Shape), glows = h.Events(K::Billboard);
            ASSERT_EQ(spikes.size(), 5u);
            ASSERT_EQ(glows.size(), 5u);
            for (const EffectEvent& e : spikes) {
                EXPECT_EQ(e.name, c.spike);
                EXPECT_EQ(e.layer, c.kind);
                EXPECT_FLOAT_EQ(e.values[0], 0.4f);
            }
            for (const EffectEvent& e : glows) {
                EXPECT_EQ(e.name, c.glow);
                EXPECT_EQ(e.layer, c.kind);
                EXPECT_EQ(e.colour, c.glowColour);
                EXPECT_NEAR(e.values[1], 5 * 2 * 1.6666666f, 1e-3f);
            }
        }
}

} // namespace
