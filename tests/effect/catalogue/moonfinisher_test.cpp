// The moon finisher of number 65 on the effect harness: the crowd it makes
// and where, its dust, the saucer's flight and its animation window, the
// spiral ribbons and the light beam, and the music it turns down and back.
#include "effect/catalogue/MoonFinisher.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/catalogue/ScreenFlash.h"
#include "effect/framework/EffectCamera.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldBoard.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/ShareTextures.h"

namespace {

using K = EffectEventKind;

// Lies away from the origin, so a crowd or ribbon laid out around the origin by mistake would fail
// the distance checks.
const D3DXVECTOR3 Centre(4, 0, 5);

// Matches the whole name, so moon01 does not also pick up moon01b. The events are copied out and
// stay usable after the harness clears its own.
std::vector<EffectEvent> Named(const EffectHarness& h, K kind, const std::string& name) {
    std::vector<EffectEvent> out;
    for (const EffectEvent& e : h.Events(kind))
        if (e.name == name) out.push_back(e);
    return out;
}

// Collects the running effects of type T, including types derived from it, since the match is by
// dynamic_cast. The pointers do not own anything and can dangle as soon as a later update or clear
// ends an effect.
template <class T> std::vector<T*> Live() {
    std::vector<T*> out;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* e = dynamic_cast<T*>(all.Get(i))) out.push_back(e);
    return out;
}

// Height is left out because the disc and the ribbon's spread are measured on the ground.
float DistanceXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Sets up the pictures and a known music volume for each test. The saucer's model and the board
// are made by separate helpers, because the finisher must also work without either, and tests call
// those helpers before the launch.
class MoonFinisherTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"moon01", "moon01b", "musical01", "wind_0", "circle_04"});
        // The timeline test depends on this figure: it expects half of it, 5000, during the
        // finisher and all of it back at the end.
        MusicVolume = 10000;
    }
    void PutSaucer() { folders->Put("mesh/obj/UFO01.x", SceneXText({WallQuad(-1, 1, 0, 2, 0, "")})); }
    // A flat 10 x 8 board of 5-unit cells from (-25, -20) to (25, 20) at
    // height 3 (snapped to 2.5).
    static std::unique_ptr<CBoardMesh> MakeBoard() {
        FieldGridSpec spec;
        spec.height = [](float, float) { return 3.0f; };
        return FieldMakeBoard(spec);
    }
};

TEST_F(MoonFinisherTest, TheCrowdStopsAtThreeHundredWhateverTheStep) {
    struct Case {
        float step;
        float after;
        int32_t count;
    };
    // One runner every 0.003 s: 150 by 0.45 s, all 300 by 0.9 s (the
    // finisher's clock runs a step behind the harness's).
    const Case cases[] = {
        {1.0f / 60.0f, 0.45f, 144},
        {1.0f / 60.0f, 3.0f, 300},
        {0.1f, 3.0f, 300},
        {3.0f, 6.0f, 300},
    };
    // The first case reads 0.45 s after 27 frames, but the finisher's clock has seen 26 of them,
    // 0.433 s, and 0.433 / 0.003 gives 144 runners. In the last case the second 3 s step alone
    // would call for 1000, and the count must still stop at 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.after));
        EffectHarness h(5489, c.step);
        auto* moon = static_cast<CMoonFinisher*>(MoonFinisher_Launch(Centre));
        ASSERT_NE(moon, nullptr);
        h.RunFor(c.after);
        EXPECT_NEAR(moon->count, c.count, 1);
        // The tolerance above would let 301 through, so the limit is checked by itself.
        EXPECT_LE(moon->count, MOON_FINISHER_CROWD);
        Effect_ClearAll();
    }
}

TEST_F(MoonFinisherTest, CrowdAndDustLieOnTheBoardOrOnADiscWithoutOne) {
    // A small sprite archive for the runners, with one picture, one piece and two animations. It
    // is written before any launch so that the crowd's sprites can be made.
    Fixture::KgaWriter w("KGA4");
    w.images = {{"a.png", 0}};
    w.pieces.push_back({0, 0, 0, 0, 16, 16, 0, 0});
    w.animes = {{"cast1_1a", "S100 P0"}, {"cast1_3a", "S100 P0"}};
    folders->Put("sprite/unit/ch013.kga", w.Build());
    const Fixture::ShareTextures pictures({"a.png", "unit/a.png"});
    for (bool withBoard : {false, true}) {
        SCOPED_TRACE(withBoard);
        EffectHarness h(5489, 0.1f);
        // Declared inside the loop and after the harness, so the board is destroyed first at the
        // end of a pass and does not carry over to the next.
        std::unique_ptr<CBoardMesh> board;
        if (withBoard) {
            board = MakeBoard();
            ASSERT_NE(board, nullptr);
        }
        // The launch is given no board, so what the finisher can find is the current one. This
        // makes sure that each pass really starts with or without it.
        ASSERT_EQ(CBoardMesh::GetCurrent() != nullptr, withBoard);
        auto* moon = static_cast<CMoonFinisher*>(MoonFinisher_Launch(Centre));
        ASSERT_NE(moon, nullptr);
        // With its clock one step behind, the finisher stands at 0.1 s after two steps, enough for
        // some 33 runners at one every 0.003 s.
        h.Step(2);
        const std::vector<CCharacterSprite*> crowd = Live<CCharacterSprite>();
        ASSERT_FALSE(crowd.empty());
        for (const CCharacterSprite* runner : crowd) {
            // Everyone leaves for the sky point.
            EXPECT_FLOAT_EQ(runner->goal.y, 80.0f);
            EXPECT_FLOAT_EQ(runner->runTime, 2.5f);
            EXPECT_FLOAT_EQ(runner->leaveTime, 1.5f);
            EXPECT_GE(runner->hopHeight, 2.5f);
            EXPECT_LE(runner->hopHeight, 7.5f);
            EXPECT_GE(runner->angle, 0.0f);
            EXPECT_LE(runner->angle, 6.2831855f);
            if (withBoard) {
                // Runners stand at the top of the board, 2.5 here, where the pass without a board
                // expects height 0.
                EXPECT_NEAR(runner->start.y, board->BoundsMax.y, 1e-3f);
                EXPECT_NEAR(runner->turnPoint.y, board->BoundsMax.y, 1e-3f);
                EXPECT_LE(std::fabs(runner->start.x), 25.0f);
                EXPECT_LE(std::fabs(runner->start.z), 20.0f);
                // Within reach of one cell centre.
                EXPECT_LE(DistanceXZ(runner->start, runner->turnPoint), 2.49f + 2.4f + 1e-3f);
            } else {
                // Without a board the crowd starts on a disc of radius 30 around the target, and
                // each runner turns 2 to 5 units from its own start. The small margins take up
                // rounding.
                EXPECT_LE(DistanceXZ(runner->start, Centre), 30.0f + 1e-3f);
                EXPECT_FLOAT_EQ(runner->start.y, 0.0f);
                const float d = DistanceXZ(runner->start, runner->turnPoint);
                EXPECT_GE(d, 2.0f - 1e-3f);
                EXPECT_LE(d, 5.0f + 1e-3f);
            }
        }
        h.RunFor(2.0f);
        const std::vector<EffectEvent> dust = Named(h, K::Billboard, "wind_0");
        // Three fragments every 0.05 s.
        EXPECT_NEAR(static_cast<int>(dust.size()), 3 * 42, 3);
        for (const EffectEvent& e : dust) {
            if (withBoard) {
                EXPECT_LE(std::fabs(e.point.x), 25.0f);
                EXPECT_LE(std::fabs(e.point.z), 20.0f);
                EXPECT_NEAR(e.point.y, board->BoundsMax.y, 1e-3f);
            } else {
                EXPECT_LE(DistanceXZ(e.point, Centre), 30.0f + 1e-3f);
            }
        }
        // Moves the finisher's clock past its dust period by hand. The events are cleared next, so
        // dust from before the jump is not counted against the second that follows.
        moon->elapsed = 2.6f;
        h.ClearEvents();
        h.RunFor(1.0f);
        EXPECT_EQ(h.Count(K::Billboard, "wind_0"), 0);
        Effect_ClearAll();
    }
}

TEST_F(MoonFinisherTest, TheSaucerSpinsOnlyBetweenOneAndAHalfAndThreeAndAHalfSeconds) {
    PutSaucer();
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        auto* ufo = new CUfoFlight({0, 300, 80}, {0, 80, 0}, 1.0f);
        ASSERT_NE(ufo->model, nullptr);
        // Two flags are needed: a saucer that never became active would satisfy the outside check
        // alone.
        bool activeOutside = false, activeInside = false;
        float most = 0;
        // The time limit ends the loop even if the saucer fails to go away.
        while (LiveOf<CUfoFlight>() == 1 && h.Time() < 6) {
            h.Step();
            // The step may have deleted the saucer, so this test has to come before any of its
            // fields are read.
            if (LiveOf<CUfoFlight>() == 0) break;
            // The window includes 1.5 s and excludes 3.5 s. It is judged by the saucer's own
            // clock, since the harness's is a step ahead and would shift both edges.
            const bool inside = ufo->elapsed >= 1.5f && ufo->elapsed < 3.5f;
            activeOutside = activeOutside || (!inside && ufo->active);
            activeInside = activeInside || (inside && ufo->active);
            most = std::max(most, ufo->speed);
        }
        EXPECT_FALSE(activeOutside);
        EXPECT_TRUE(activeInside);
        EXPECT_FLOAT_EQ(most, 1.9f);
        // It goes at the first update at or after 5 s of its own clock,
        // which runs a step behind the harness's.
        EXPECT_GE(h.Time() + 1e-4f, UFO_FLIGHT_END + step);
        EXPECT_LT(h.Time(), UFO_FLIGHT_END + 2 * step + 1e-4f);
        const std::vector<std::string> sounds = {"ef425", "ef048", "ef510"};
        EXPECT_EQ(h.Names(K::Sound), sounds);
    }
}

// PutSaucer is not called, so the model pointer stays null. The saucer is tried alone first and
// then as part of the whole finisher.
TEST_F(MoonFinisherTest, ASaucerWithoutItsModelEndsAtItsFirstUpdate) {
    EffectHarness h(5489, 0.1f);
    auto* ufo = new CUfoFlight({0, 300, 80}, {0, 80, 0}, 1.0f);
    EXPECT_EQ(ufo->model, nullptr);
    h.Step();
    EXPECT_EQ(LiveOf<CUfoFlight>(), 0);
    auto* moon = static_cast<CMoonFinisher*>(MoonFinisher_Launch(Centre));
    ASSERT_NE(moon, nullptr);
    h.RunFor(2.15f);
    EXPECT_EQ(LiveOf<CUfoFlight>(), 0);
    // The rest of the finisher goes on.
    EXPECT_EQ(LiveOf<CLightBeam>(), 1);
    EXPECT_EQ(h.Count(K::Billboard, "moon01"), 1);
    EXPECT_TRUE(h.RunUntilDone(MOON_FINISHER_LONGEST)) << h.Log();
    // ef048 is among the sounds of a saucer that has its model, so its absence shows that no
    // flight took place.
    EXPECT_EQ(h.Count(K::Sound, "ef048"), 0);
}

TEST_F(MoonFinisherTest, TheTimelineRunsItsCuesOnceAndGivesTheMusicBack) {
    PutSaucer();
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        ASSERT_NE(MoonFinisher_Launch(Centre), nullptr);
        // The camera is held from the launch itself, before the first step.
        EXPECT_EQ(h.CameraHolds(), 1);
        // Three seconds in, the finisher is in full course: the music is at half, the field is
        // dimmed and its parts have been launched.
        h.RunFor(3.0f);
        EXPECT_EQ(h.MusicVolume(), 5000);
        EXPECT_LT(h.FieldLight(), 0.5f);
        EXPECT_EQ(h.Count(K::Effect, "CSpiralRibbon"), 2);
        EXPECT_EQ(h.Count(K::Effect, "CUfoFlight"), 1);
        EXPECT_EQ(h.Count(K::Effect, "CLightBeam"), 1);
        EXPECT_GT(h.Count(K::Billboard, "musical01"), 0);
        EXPECT_GT(h.Count(K::Shape, "effect09"), 0);
        EXPECT_GT(h.Count(K::Billboard, "circle_04"), 0);
        EXPECT_TRUE(h.RunUntilDone(MOON_FINISHER_LONGEST)) << h.Log();
        // Counted after the run has ended, so a cue that fired a second time late on would be
        // caught.
        for (const char* sound : {"ef509", "ef371", "ef372", "ef425", "ef048", "ef510", "ef103"})
            EXPECT_EQ(h.Count(K::Sound, sound), 1) << sound;
        EXPECT_EQ(h.Count(K::Billboard, "cross_01"), 2);
        EXPECT_EQ(h.Count(K::Billboard, "moon01b"), 1);
        // Everything the finisher borrowed must be returned by its end: the camera hold, the
        // field's light and the music volume.
        EXPECT_EQ(h.CameraHolds(), 0);
        EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
        EXPECT_EQ(h.MusicVolume(), 10000);
    }
}

TEST_F(MoonFinisherTest, ASpiralRibbonWidensAndRisesAlongItsTurn) {
    EffectHarness h;
    // The checks below bear out the figures given here: a rise of 20, a final radius of 60 and a
    // turn of 4 pi from direction 0.
    auto* ribbon =
        new CSpiralRibbon("ball_03", 4.0f, Centre, 20, 60, 0, 4 * 3.1415927f, 3, 0xFF6464C8, 0xFF643296);
    EXPECT_NE(ribbon->ribbon.Get(), nullptr);
    // PointAt takes the fraction of the way along the spiral, 0 at the centre and 1 at the outer
    // end.
    const D3DXVECTOR3 start = ribbon->PointAt(0), end = ribbon->PointAt(1);
    EXPECT_NEAR(DistanceXZ(start, Centre), 0, 1e-4f);
    EXPECT_NEAR(DistanceXZ(end, Centre), 60, 1e-3f);
    EXPECT_NEAR(end.y, 20, 1e-4f);
    // Two full turns end where the first direction points.
    EXPECT_NEAR(end.x, Centre.x + 60, 1e-2f);
    // The climb is faster at first: a quarter of the way along, the ribbon is already at half of
    // its 20 units, as the square root of 0.25 is 0.5.
    EXPECT_NEAR(ribbon->PointAt(0.25f).y, 10, 1e-4f);
    // The ribbon's points outlive the spiral by twice its length.
    EXPECT_TRUE(h.RunUntilDone(12.5f)) << h.Log();
}

} // namespace
