// The pentagram ritual of number 75 and its smoke emitters on the effect
// harness: the star's strokes, the board smoke with and without a board,
// its sounds, and the emitters' streams.
#include "effect/catalogue/PentagramRitual.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

using K = EffectEventKind;

std::vector<EffectEvent> Named(const EffectHarness& h, K kind, const std::string& name) {
    std::vector<EffectEvent> out;
    for (const EffectEvent& e : h.Events(kind))
        if (e.name == name) out.push_back(e);
    return out;
}

class PentagramRitualTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"smoke"});
    }
    // A flat 10 x 8 board of 5-unit cells from (-25, -20) to (25, 20) at
    // height `height`.
    static std::unique_ptr<CBoardMesh> MakeBoard(float height) {
        FieldGridSpec spec;
        spec.height = [height](float, float) { return height; };
        return FieldMakeBoard(spec);
    }
};

TEST_F(PentagramRitualTest, TheStarIsDrawnStrokeByStroke) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        auto* ritual = PentagramRitual_Launch({0, 0, 5}, 1.0f, true);
        std::vector<float> at;
        for (int i = 0; i < 400 && at.size() < 5; ++i) {
            const uint32_t before = ritual->strokes;
            h.Step();
            if (ritual->strokes != before) at.push_back(ritual->elapsed);
        }
        ASSERT_EQ(at.size(), 5u);
        for (size_t i = 0; i < at.size(); ++i) {
            const float want = 0.5f * static_cast<float>(i + 1);
            EXPECT_GE(at[i] + 1e-3f, want);
            // The step whose clock reaches the time (a float clock may fall just
            // short of it and take one more step).
            EXPECT_LE(at[i], want + step + 1e-3f);
        }
        EXPECT_EQ(h.Count(K::Effect, "CSmokeTrail"), 5);
    }
}

TEST_F(PentagramRitualTest, AStepPastTwoStrokeTimesDrawsOneStroke) {
    // Steps of 1.2 s pass two or three of the stroke times each: one stroke a
    // step, so the star is finished in the fifth step.
    EffectHarness h(5489, 1.2f);
    auto* ritual = PentagramRitual_Launch({0, 0, 5}, 1.0f, false);
    h.Step();
    for (uint32_t n = 1; n <= 5; ++n) {
        h.Step();
        EXPECT_EQ(ritual->strokes, n);
        EXPECT_EQ(h.Count(K::Effect, "CSmokeTrail"), static_cast<int>(n));
    }
    h.Step();
    EXPECT_EQ(h.Count(K::Effect, "CSmokeTrail"), 5);
}

TEST_F(PentagramRitualTest, BoardSmokeRisesFromCellsOnlyWithABoard) {
    struct Case {
        const char* name;
        bool board;
        float height;
        float low, high;
    };
    const Case cases[] = {
        {"no board", false, 0, 0, 0},
        {"a low board: up to 35", true, 2, 2, 35},
        {"a high board: up to its own top", true, 50, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBoardMesh> board;
        if (c.board) {
            board = MakeBoard(c.height);
            ASSERT_NE(board, nullptr);
            ASSERT_EQ(CBoardMesh::GetCurrent(), board.get());
        } else {
            ASSERT_EQ(CBoardMesh::GetCurrent(), nullptr);
        }
        EffectHarness h(5489, 0.1f);
        PentagramRitual_Launch({0, 0, 5}, 1.0f, true);
        h.RunFor(4.0f);
        h.ClearEvents();
        h.RunFor(3.4f);
        // Plumes made from 4 s to 7.3 s come from the board alone.
        const std::vector<EffectEvent> smoke = Named(h, K::Billboard, "smoke");
        if (!c.board) {
            EXPECT_EQ(h.Count(K::Effect, "CSmokePlume"), 0);
        } else {
            // One every 0.07 s.
            EXPECT_NEAR(h.Count(K::Effect, "CSmokePlume"), 47, 1);
            int onBoard = 0;
            for (const EffectEvent& e : smoke) {
                if (std::fabs(e.point.x) < 1e-3f && std::fabs(e.point.z - 5) < 1e-3f)
                    continue; // the centre's
                ++onBoard;
                EXPECT_GE(e.point.x, -25.0f);
                EXPECT_LE(e.point.x, 25.0f);
                EXPECT_GE(e.point.z, -20.0f);
                EXPECT_LE(e.point.z, 20.0f);
                EXPECT_GE(e.point.y, c.low - 1e-3f);
                EXPECT_LE(e.point.y, c.high + 1e-3f);
            }
            EXPECT_GT(onBoard, 0);
        }
        // Everything else runs: the fire cloud started at 4.5 s.
        EXPECT_EQ(h.Count(K::Effect, "CFireCloud"), 1);
        EXPECT_GT(h.Count(K::Billboard, "explo_00"), 0);
        Effect_ClearAll();
    }
}

TEST_F(PentagramRitualTest, ItsSoundsPlayOnlyWhenAsked) {
    for (bool sounds : {true, false}) {
        SCOPED_TRACE(sounds);
        EffectHarness h(5489, 1.0f / 60.0f);
        PentagramRitual_Launch({0, 0, 5}, 1.0f, sounds);
        EXPECT_TRUE(h.RunUntilDone(13.0f));
        if (!sounds) {
            EXPECT_EQ(h.Count(K::Sound), 0);
            continue;
        }
        EXPECT_EQ(h.Count(K::Sound, "ef073"), 1);
        // Five strokes and the pair at 3 s.
        EXPECT_EQ(h.Count(K::Sound, "ef101z"), 6);
        EXPECT_EQ(h.Count(K::Sound, "ef105z"), 6);
        // Every 0.8 s from 3 s until 7.6 s, every 0.1 s from 4.5 s until 9.6 s.
        EXPECT_EQ(h.Count(K::Sound, "ef106z"), 5);
        EXPECT_EQ(h.Count(K::Sound, "ef148"), 5);
        EXPECT_NEAR(h.Count(K::Sound, "ef060"), 51, 1);
    }
}

TEST_F(PentagramRitualTest, APlumeGlowsLongerThanItPuffsAndThrowsItsSparks) {
    struct Case {
        int32_t sparks;
        int puffs;
    };
    for (const Case& c : {Case{0, 5}, Case{2, 5}}) {
        SCOPED_TRACE(c.sparks);
        EffectHarness h(5489, 1.0f / 60.0f);
        SmokePlume_Launch({0, 0, 5}, 0.5f, 0.09f, 4.0f, 0xC8C85032, c.sparks, true);
        EXPECT_TRUE(h.RunUntilDone(3.0f));
        ASSERT_EQ(h.Count(K::Billboard, "smoke"), c.puffs);
        // The glow is the first "ball_05" and lives the plume's time and 1.2 s.
        const EffectEvent* glow = h.First(K::Billboard, "ball_05");
        ASSERT_NE(glow, nullptr);
        EXPECT_NEAR(glow->values[0], 1.7f, 1e-5f);
        EXPECT_NEAR(glow->values[1], 1.7f * 4, 1e-4f);
        EXPECT_EQ(h.Count(K::Billboard, "ball_02") + h.Count(K::Billboard, "ball_05"),
                  1 + c.sparks * c.puffs);
        for (const EffectEvent& e : Named(h, K::Billboard, "smoke")) {
            // Alphas between half the colour's and its own.
            EXPECT_GE(e.colour >> 24, 100u);
            EXPECT_LT(e.colour >> 24, 200u);
        }
    }
}

TEST_F(PentagramRitualTest, ATrailLeavesShortPlumesAlongItsLine) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        SmokeTrail_Launch({0, 0, 5}, {10, 0, 5}, 0.5f, 0.03f, 2.0f, 0x64C85032, 1, false, 1);
        EXPECT_TRUE(h.RunUntilDone(3.0f));
        // One plume every 0.03 s of the half second.
        EXPECT_NEAR(h.Count(K::Effect, "CSmokePlume"), 16, 1);
        for (const EffectEvent& e : Named(h, K::Billboard, "ball_05")) {
            if (std::fabs(e.values[0] - 1.4f) > 1e-4f) continue; // a spark
            EXPECT_GE(e.point.x, -1e-4f);
            EXPECT_LE(e.point.x, 10 + 1e-4f);
            EXPECT_NEAR(e.point.z, 5, 1e-4f);
        }
        EXPECT_GT(h.Count(K::Billboard, "smoke"), 0);
    }
}

TEST_F(PentagramRitualTest, TheFireCloudKeepsARemainderForEachStream) {
    // The wind swirls come every 0.05 s whatever the puffs' interval; the
    // puffs double from halfway.
    struct Case {
        float interval;
        int puffs;
    };
    for (const Case& c : {Case{0.035f, 206}, Case{0.2f, 36}, Case{0.0f, 0}})
        for (float step : {1.0f / 60.0f, 0.1f}) {
            SCOPED_TRACE(std::to_string(c.interval) + " " + std::to_string(step));
            EffectHarness h(5489, step);
            FireCloud_Launch({0, 0, 5}, 4.8f, c.interval, 7, 55, 12, true);
            EXPECT_TRUE(h.RunUntilDone(7.0f));
            EXPECT_NEAR(h.Count(K::Billboard, "wind_00"), 96, 1);
            EXPECT_NEAR(h.Count(K::Billboard, "explo_00"), c.puffs, 3);
        }
}

} // namespace
