// The weather on the recording null device: its start with and without the
// prewarm, its duration, the board surface under its spawn box, its
// parameters as scripts set them (system procedures 100-103), and its
// batched draw.
#include "effect/framework/Weather.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/framework/EffectBillboard.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptSeams.h"
#include "script/ScriptValue.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

class WeatherTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Weather_Params() = WeatherParams{};
        EffectView().BeginFrame();
    }
    void TearDown() override {
        Weather_Stop();
        Weather_Params() = WeatherParams{};
        ScriptWeather = {};
        EffectFixture::TearDown();
    }
    static CWeatherEffect* W() { return CWeatherEffect::GetCurrent(); }
    // Frames of dt until `seconds` have passed.
    static void Run(float seconds, float dt = 0.1f) {
        Effect_UpdateAll(0); // the first update of a new effect is a step of 0
        for (float t = 0; t < seconds - 1e-4f; t += dt)
            Effect_UpdateAll(dt);
    }
    // A flat 10 x 8 board of 5-unit cells from (-25, -20) to (25, 20) at
    // height 2; columns 0-4 have no surface when `halfHoled`.
    static std::unique_ptr<CBoardMesh> MakeBoard(bool halfHoled) {
        FieldGridSpec spec;
        spec.height = [](float, float) { return 2.0f; };
        // Keep the grid's full bounds with a corner cell of the holed half.
        if (halfHoled)
            spec.hole = [](int column, int row) { return column < 5 && !(column == 0 && row == 0); };
        return FieldMakeBoard(spec);
    }
    std::vector<Plat_NullDrawRecord> DrawFrame() const {
        Null()->ClearRecords();
        Effect_DrawLayer(2);
        return Null()->Draws();
    }
};

TEST_F(WeatherTest, ThePrewarmFillsTheSkyAtEachTypesRateOnItsOwnClock) {
    struct Case {
        int type;
        size_t least, most; // live particles right after the start
    };
    // Type 0: 150 steps of 0.1 s at 0.05 s a particle, none yet landed (they
    // fall 150 units at about 1 unit a second, over a quarter of that).
    // Type 1: 5 s at 0.15 s a particle, living 2-5 s: some have died.
    // Type 3: 1 s at 0.005 s a particle, all still falling.
    const Case cases[] = {{0, 298, 302}, {1, 10, 34}, {2, 290, 302}, {3, 198, 202}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Weather_SetParams(c.type, 1.0f, 1.0f, 1.0f, nullptr);
        Weather_Start(1, 0.0f, 1);
        ASSERT_NE(W(), nullptr);
        EXPECT_EQ(W()->elapsed, 0.0f);
        EXPECT_GE(W()->LiveCount(), c.least);
        EXPECT_LE(W()->LiveCount(), c.most);
        Weather_Stop();
        EXPECT_EQ(W(), nullptr);
    }
}

TEST_F(WeatherTest, TheInitialTypeRunsWithoutParticles) {
    Weather_Start(1, 0.0f, 0);
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(Weather_Params().type, WEATHER_NONE);
    Run(2.0f);
    EXPECT_TRUE(W()->IsActive());
    EXPECT_TRUE(W()->Particles().empty());
    EXPECT_TRUE(DrawFrame().empty());
}

TEST_F(WeatherTest, ALimitedDurationEndsTheEffectOnlyWithoutKeepRunning) {
    Weather_SetParams(0, 1.0f, 1.0f, 1.0f, nullptr);
    Weather_Start(0, 5.0f, 1);
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->LiveCount(), 0u); // no prewarm with value 0
    Run(4.9f);
    ASSERT_NE(W(), nullptr);
    EXPECT_GT(W()->LiveCount(), 0u);
    Effect_UpdateAll(0.1f);
    Effect_UpdateAll(0.1f);
    EXPECT_EQ(W(), nullptr);

    Weather_Start(1, 5.0f, 0);
    Run(6.0f);
    ASSERT_NE(W(), nullptr);
    EXPECT_TRUE(W()->IsActive());
    EXPECT_EQ(W()->Duration(), 0.0f);

    // Value 0 and no duration: stays registered, inactive and empty.
    Weather_Start(0, 0.0f, 1);
    ASSERT_NE(W(), nullptr);
    EXPECT_FALSE(W()->IsActive());
    EXPECT_TRUE(W()->Particles().empty());
}

TEST_F(WeatherTest, ParticlesSpawnOnlyAboveTheBoardSurface) {
    for (bool holed : {false, true}) {
        SCOPED_TRACE(holed);
        std::unique_ptr<CBoardMesh> board = MakeBoard(holed);
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(CBoardMesh::GetCurrent(), board.get());
        Weather_SetParams(3, 1.0f, 1.0f, 1.0f, nullptr);
        Weather_Start(1, 0.0f, 1);
        ASSERT_NE(W(), nullptr);
        size_t leftHalf = 0, live = 0;
        float height = NAN;
        for (const CBillboard* p : W()->Particles()) {
            if (!p || !(p->flags & BILLBOARD_FLAG_IN_GROUP)) continue;
            ++live;
            if (std::isnan(height)) height = p->base.position.y;
            EXPECT_NEAR(p->base.position.y, height, 1e-3); // the flat surface + extents 50
            EXPECT_GT(p->base.position.y, 49.0f);
            EXPECT_GE(p->base.position.x, -25.0f);
            EXPECT_LE(p->base.position.x, 25.0f);
            if (p->base.position.x < 0 && !(p->base.position.x < -20 && p->base.position.z < -15)) ++leftHalf;
        }
        EXPECT_GT(live, 50u);
        if (holed)
            EXPECT_EQ(leftHalf, 0u);
        else
            EXPECT_GT(leftHalf, 20u);
        Weather_Stop();
    }
}

TEST_F(WeatherTest, ParamsSetTheExtentsOfTheTypeAndNameTheTexture) {
    Weather_SetExtents(1, 2, 3);
    Weather_SetParams(1, 1, 1, 1, "rain");
    EXPECT_EQ(Weather_Params().extents, D3DXVECTOR3(50, 20, 50));
    Weather_SetExtents(7, 8, 9);
    EXPECT_EQ(Weather_Params().extents, D3DXVECTOR3(7, 8, 9));
    Weather_SetParams(0, 1, 1, 1, "rain");
    EXPECT_EQ(Weather_Params().extents, D3DXVECTOR3(50, 50, 50));
    Weather_SetExtents(7, 8, 9);
    Weather_SetParams(5, 0, 0, 0, "rain"); // no builder: extents stay
    EXPECT_EQ(Weather_Params().extents, D3DXVECTOR3(7, 8, 9));

    const std::string longName(3000, 'x');
    struct Case {
        const char* name;
        std::string stored;
    };
    const Case names[] = {{nullptr, "ball_02"},
                          {"", "ball_02"},
                          {"*", "ball_02"},
                          {"*a", "*a"},
                          {"snow\\flake", "snow\\flake"},
                          {"..\\..\\secret", "..\\..\\secret"},
                          {longName.c_str(), longName}};
    for (const Case& c : names) {
        SCOPED_TRACE(c.stored.substr(0, 20));
        Weather_SetParams(0, 1, 1, 1, c.name);
        EXPECT_EQ(Weather_Params().textureName, c.stored);
    }
}

TEST_F(WeatherTest, TextureNamesLoadFromTheEffectFolderAndNeverLeaveIt) {
    PutEffectPng("ball_02", 0xFFFFFFFF);
    PutEffectPng("flake", 0xFFFFFFFF);
    struct Case {
        const char* name;
        bool loads;
    };
    const std::string longName(3000, 'y');
    const Case cases[] = {{nullptr, true},        {"flake", true},           {"..\\..\\flake", false},
                          {"/etc/passwd", false}, {longName.c_str(), false}, {"nothing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 20) : "null");
        Weather_SetParams(0, 1, 1, 1, c.name);
        Weather_Start(1, 0, 0);
        ASSERT_NE(W(), nullptr);
        EXPECT_EQ(W()->Texture() != nullptr, c.loads);
        Weather_Stop();
    }
}

TEST_F(WeatherTest, UnusableRatesAreRefusedAndThePreviousOnesKept) {
    Weather_SetParams(0, 2, 3, 4, "a");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float rates[][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {-1, 1, 1}, {1, nan, 1}, {1, 1, inf}};
    for (const auto& r : rates) {
        folders->ClearLog();
        Weather_SetParams(3, r[0], r[1], r[2], "b");
        const WeatherParams& p = Weather_Params();
        EXPECT_EQ(p.type, 0u);
        EXPECT_EQ(p.rate1, 2.0f);
        EXPECT_EQ(p.rate2, 3.0f);
        EXPECT_EQ(p.rate3, 4.0f);
        EXPECT_EQ(p.textureName, "a");
        EXPECT_NE(folders->captured.find("Weather_SetParams: rates"), std::string::npos);
    }
    // The initial rates of 0 never build a particle, even with a type set.
    Weather_Params().type = 0;
    Weather_Params().rate1 = Weather_Params().rate2 = Weather_Params().rate3 = 0;
    Weather_Start(1, 0, 1);
    Run(1.0f);
    EXPECT_TRUE(W()->Particles().empty());
}

TEST_F(WeatherTest, TheParticleListStopsAtItsCap) {
    Weather_SetParams(3, 0.01f, 1.0f, 100.0f, nullptr); // 20,000 a step, slow to land
    Weather_Start(1, 0, 0);
    Run(0.6f);
    EXPECT_EQ(W()->Particles().size(), WEATHER_PARTICLE_CAP);
    EXPECT_EQ(W()->LiveCount(), WEATHER_PARTICLE_CAP);
}

TEST_F(WeatherTest, AHugeRateFillsTheListInOneStepAndGoesOn) {
    // Billions due each step: a step tries at most a full list's worth.
    for (int32_t prewarm : {0, 1}) {
        SCOPED_TRACE(prewarm);
        Weather_SetParams(3, 0.01f, 1.0f, 1e30f, nullptr);
        Weather_Start(1, 0, prewarm);
        Run(0.2f);
        EXPECT_EQ(W()->Particles().size(), WEATHER_PARTICLE_CAP);
        EXPECT_EQ(W()->LiveCount(), WEATHER_PARTICLE_CAP);
        Weather_Stop();
    }
}

TEST_F(WeatherTest, AStartTriesAtMostAFullListWhateverTheRate) {
    // Every kind at a rate that makes thousands due each prewarm step, with
    // particles that land within a step (fast) or stay up (slow): the start
    // tries one list's worth, then frames go on at their own rate.
    const std::unique_ptr<CBoardMesh> board = MakeBoard(false);
    for (int type : {0, 1, 2, 3})
        for (float fall : {1e4f, 0.01f}) {
            SCOPED_TRACE(testing::Message() << type << " " << fall);
            Weather_SetParams(type, fall, 1.0f, 1e5f, nullptr);
            Weather_Start(1, 0, 1);
            EXPECT_GT(W()->SpawnTries(), WEATHER_PARTICLE_CAP / 2);
            EXPECT_LE(W()->SpawnTries(), WEATHER_PARTICLE_CAP);
            Effect_UpdateAll(0);
            Effect_UpdateAll(0.1f);
            EXPECT_GT(W()->SpawnTries(), WEATHER_PARTICLE_CAP);
            Weather_Stop();
        }
    // At the sample's rate the whole prewarm runs: the snow already lies
    // from the top of its box to near the ground, each flake where its age puts it.
    Weather_SetParams(0, 1.0f, 1.0f, 1.0f, nullptr);
    Weather_SetExtents(30, 40, 30);
    Weather_Start(1, 0, 1);
    EXPECT_GE(W()->SpawnTries(), 298u); // 150 steps of two
    EXPECT_LE(W()->SpawnTries(), 302u);
    float lowest = 1e9f, highest = -1e9f;
    for (const CBillboard* p : W()->Particles())
        if (p && (p->flags & BILLBOARD_FLAG_IN_GROUP)) {
            lowest = std::min(lowest, p->current.position.y);
            highest = std::max(highest, p->current.position.y);
        }
    EXPECT_LT(lowest, 12.0f);
    EXPECT_GT(highest, 38.0f);
}

TEST_F(WeatherTest, DeadParticlesAreRecycled) {
    Weather_SetParams(3, 50.0f, 1.0f, 0.1f, nullptr); // 0.05 s a particle, each 0.03 s
    Weather_Start(1, 0, 0);
    Run(3.0f, 0.05f);
    EXPECT_LE(W()->Particles().size(), 2u);
}

TEST_F(WeatherTest, ASpawnTakesOverTheEarliestDeadParticle) {
    // One particle a second, each living hundreds of seconds.
    Weather_SetParams(3, 0.001f, 1.0f, 0.005f, nullptr);
    Weather_Start(1, 0, 0);
    Run(10.0f, 1.0f);
    const std::vector<CBillboard*> made = W()->Particles();
    ASSERT_EQ(made.size(), 10u);
    for (size_t i : {6, 2, 8})
        made[i]->lifetime = 0;
    Effect_UpdateAll(0.001f); // they die; nothing spawns
    EXPECT_EQ(W()->LiveCount(), 7u);
    struct Spawn {
        float dt;
        size_t at;   // where the new particle lives
        size_t live; // live particles after it
    };
    // The earliest first, whatever the order they died in; then the list grows.
    for (const Spawn& s : {Spawn{0.999f, 2, 8}, Spawn{1.0f, 6, 9}, Spawn{1.0f, 8, 10}, Spawn{1.0f, 10, 11}}) {
        SCOPED_TRACE(s.at);
        Effect_UpdateAll(s.dt);
        ASSERT_EQ(W()->Particles().size(), std::max<size_t>(10, s.at + 1));
        EXPECT_TRUE(W()->Particles()[s.at]->flags & BILLBOARD_FLAG_IN_GROUP);
        if (s.at < 10) {
            EXPECT_EQ(W()->Particles()[s.at], made[s.at]);
        }
        EXPECT_EQ(W()->LiveCount(), s.live);
    }
}

TEST_F(WeatherTest, OverABatchOfParticlesIsDrawnInSeveralCalls) {
    SetCamera(D3DXVECTOR3(0, 0, -30), D3DXVECTOR3(0, 0, 0));
    EffectView().BeginFrame();
    Weather_SetParams(0, 1.0f, 1.0f, 4.0f, nullptr);
    Weather_SetExtents(5, 5, 5);
    Weather_Start(1, 0, 1);
    Run(0.1f);
    const size_t live = W()->LiveCount();
    ASSERT_GT(live, 256u);
    const std::vector<Plat_NullDrawRecord> draws = DrawFrame();
    ASSERT_GE(draws.size(), 2u);
    UINT vertices = 0;
    for (const Plat_NullDrawRecord& d : draws) {
        EXPECT_EQ(d.kind, Plat_D3DDrawKind::IndexedPrimitiveUP);
        EXPECT_EQ(d.fvf, BILLBOARD_SCREEN_FVF);
        EXPECT_LE(d.vertexCount, 1024u);
        EXPECT_EQ(d.primitiveCount * 2, d.vertexCount);
        vertices += d.vertexCount;
    }
    EXPECT_EQ(draws.front().vertexCount, 1024u);
    EXPECT_EQ(vertices, 4 * live);

    W()->SetEnabled(false);
    EXPECT_TRUE(DrawFrame().empty());
}

// The script's procedures reach the weather through the table the program
// sets at start-up.
TEST_F(WeatherTest, SystemProcedures100To103DriveTheWeather) {
    ScriptWeather = {Weather_Stop, Weather_Start, Weather_SetParams, Weather_SetExtents};
    const auto call = [](std::vector<ScriptValue> args) { CallSystem(ScriptArgList(args), 0.016f); };
    using V = ScriptValue;
    call({V::Literal(102), V::Literal(0), V::Float(1.0f), V::Float(1.0f), V::Float(1.0f)});
    EXPECT_EQ(Weather_Params().textureName, "ball_02");
    call({V::Literal(103), V::Float(4), V::Literal(6), V::Float(8)});
    EXPECT_EQ(Weather_Params().extents, D3DXVECTOR3(4, 6, 8));
    call({V::Literal(101), V::Literal(1)}); // duration 0, prewarm 1
    ASSERT_NE(W(), nullptr);
    EXPECT_GT(W()->LiveCount(), 50u);
    call({V::Literal(102), V::Literal(0), V::Literal(0), V::Float(1.0f), V::Float(1.0f)});
    EXPECT_EQ(Weather_Params().rate1, 1.0f);
    call({V::Literal(100)});
    EXPECT_EQ(W(), nullptr);
    call({V::Literal(100)}); // twice is harmless
}

} // namespace

// The flutter: a straight fall plus a vertical circle at the phase's angle.
TEST(WeatherFlutter, FallsStraightWhileCircling) {
    const D3DXVECTOR3 base(0, 10, 0), target(0, 0, 0);
    const D3DXVECTOR3 wave(3.1415927f, 0.5f, 0.0f); // half a turn a second, radius 0.5, along x
    D3DXVECTOR3 at;
    Track_WeatherFlutter(&at, &base, 0.0f, 2.0f, &Ease_Linear, &target, &wave);
    EXPECT_NEAR(at.x, 0.5f, 1e-5);
    EXPECT_NEAR(at.y, 10.0f, 1e-5);
    Track_WeatherFlutter(&at, &base, 1.0f, 2.0f, &Ease_Linear, &target, &wave);
    EXPECT_NEAR(at.x, -0.5f, 1e-5);
    EXPECT_NEAR(at.y, 5.0f, 1e-5);
    EXPECT_NEAR(at.z, 0.0f, 1e-5);
}
