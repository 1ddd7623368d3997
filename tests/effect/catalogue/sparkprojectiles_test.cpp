// The spark projectile of number 158 and the storm's spark bolt on the effect
// harness: a missile and two hits for each target, the sounds of each, a
// flight time of 0 and a source on its target, and where a bolt bursts.
#include "effect/catalogue/SparkProjectiles.h"

#include <cmath>
#include <string>
#include <vector>

#include "effect/framework/ShapeEffect.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

// The source stands 4 units before the first target at x = 0, so a point near it cannot be
// mistaken for one at a target.
const D3DXVECTOR3 Source(-4, 0, 5);

// Matches keep the order in which the harness logged them, which callers rely on when they take
// the first glow or the last copy.
std::vector<EffectEvent> Named(const EffectHarness& h, K kind, const std::string& name) {
    std::vector<EffectEvent> out;
    for (const EffectEvent& e : h.Events(kind))
        if (e.name == name) out.push_back(e);
    return out;
}

int LiveProjectiles() {
    return LiveOf<CSparkProjectile>();
}

int LiveBolts() {
    return LiveOf<CSparkBoltStrike>();
}

// The difference needs a named variable because D3DXVec3Length takes a pointer.
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// Compares each component within 1e-4 and does not stop the test on a mismatch, so later checks
// still report.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class SparkProjectileTest : public SecondRunTest {
  protected:
    // The base set-up runs first, and then the hit glow's picture is added to the folders, since
    // the tests look the glows up by that name.
    void SetUp() override {
        SecondRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"circle_10"});
    }
};

TEST_F(SparkProjectileTest, EachTargetGetsItsMissileItsTwoHitsAndItsSounds) {
    const float flight = 0.5f;
    // Ends 0.1 s after the flight; the last sparks live 0.45 s.
    const RunCourse course{158, true, flight + SPARK_PROJECTILE_SECOND_HIT, LiveProjectiles, 1.1f, 2, 3};
    CheckCourses(
        course, {1, 3}, {.timeValue = flight}, [](int points) { return points; },
        [](const EffectHarness& h, int points) {
            // Opening and hit sounds for every target.
            for (const char* name : {"ef061", "ef084z", "ef044", "ef048", "ef24z"})
                EXPECT_EQ(h.Count(K::Sound, name), points) << name;
            // The total rules out any sound beyond the five named ones: three targets must give
            // exactly 15.
            EXPECT_EQ(h.Count(K::Sound), 5 * points);
            // A missile from the source for each target, and two hit glows
            // at each target.
            const std::vector<EffectEvent> balls = Named(h, K::Billboard, "ball_05");
            const std::vector<EffectEvent> glows = Named(h, K::Billboard, "circle_10");
            ASSERT_EQ(glows.size(), static_cast<size_t>(2 * points));
            for (int i = 0; i < points; ++i) {
                // Targets are expected 4 units apart along x, so the 1e-4 radius assigns each glow
                // to one target only. With the total fixed at two per target, two at each leaves
                // none elsewhere.
                const D3DXVECTOR3 target(static_cast<float>(4 * i), 0, 5);
                int at = 0;
                for (const EffectEvent& g : glows)
                    at += Distance(g.point, target) < 1e-4f;
                EXPECT_EQ(at, 2) << i;
            }
            // The same picture is also used for the copies left along the flight, so only
            // billboards logged in frame 0, before any step, count as missiles leaving the source.
            int fromSource = 0;
            for (const EffectEvent& b : balls)
                fromSource += b.frame == 0 && Distance(b.point, Source) < 1e-4f;
            EXPECT_EQ(fromSource, points);
        });
}

TEST_F(SparkProjectileTest, TheMissileFliesToItsTargetInTheFlightTime) {
    EffectHarness h;
    const D3DXVECTOR3 target(8, 2, 5);
    CSparkProjectile* p = SparkProjectile_Launch(Source, target, 0.5f, 1.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->size, 8.5f);
    // From (-4, 0, 5) to (8, 2, 5) is (12, 2, 0), whose squared length is 144 + 4 = 148.
    ExpectNear(p->direction, D3DXVECTOR3(12, 2, 0) / std::sqrt(148.0f));
    // Copies left behind every 0.025 s, each living 0.2 s.
    h.RunFor(0.3f);
    const std::vector<EffectEvent> copies = Named(h, K::Billboard, "ball_05");
    // 0.3 s at one copy per 0.025 s gives about twelve, so asking for more than eight leaves room
    // for frame timing.
    ASSERT_GT(copies.size(), 8u);
    EXPECT_NEAR(copies.back().values[0], 0.2f, 1e-5f);
    // Each copy lies on the way.
    for (const EffectEvent& c : copies) {
        const D3DXVECTOR3 along = c.point - Source;
        // The dot product gives the distance travelled along the path, which is right only because
        // direction has unit length. What remains after removing that part is the sideways error.
        const float u = D3DXVec3Dot(&along, &p->direction);
        const D3DXVECTOR3 off = along - p->direction * u;
        EXPECT_LT(D3DXVec3Length(&off), 1e-3f);
    }
    EXPECT_EQ(p->hits, 0);
    // This brings the clock to about 0.55 s, after the first hit at 0.5 and before the second at
    // 0.6. The projectile ends with the second hit, so p may still be read here but not after the
    // next run.
    h.RunFor(0.25f);
    EXPECT_EQ(p->hits, 1);
    EXPECT_TRUE(h.RunUntilDone(1.0f)) << h.Log();
}

TEST_F(SparkProjectileTest, EveryFlightTimeAndStepEndsAfterTwoHits) {
    struct Case {
        float flight;
        float step;
        int firstHitFrame; // the harness's frame of the first hit
    };
    // A flight of 0 strikes at the first update; a step past both moments
    // strikes twice in it.
    const Case cases[] = {
        {0, 1.0f / 60.0f, 1},
        {0, 0.1f, 1},
        {0.05f, 0.25f, 2},
        {0.5f, 0.1f, 6},
    };
    // Frame 1 has clock 0, so frame n stands at (n - 1) steps. A flight of 0.5 in steps of 0.1
    // first hits in frame 6. A flight of 0.05 in steps of 0.25 reaches 0.25 in frame 2, past both
    // 0.05 and 0.15, so both hits fall there.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flight) + " " + std::to_string(c.step));
        EffectHarness h(5489, c.step);
        h.Dispatch({.number = 158, .targets = {{0, 0, 5}}, .sources = {Source}, .timeValue = c.flight});
        EXPECT_EQ(LiveProjectiles(), 1);
        int frames = 0;
        while (LiveProjectiles() > 0 && frames++ < 100)
            h.Step();
        EXPECT_EQ(LiveProjectiles(), 0);
        const std::vector<EffectEvent> glows = Named(h, K::Billboard, "circle_10");
        ASSERT_EQ(glows.size(), 2u);
        EXPECT_EQ(glows[0].frame, c.firstHitFrame);
        // The sound plays once per target although there are two hit glows, even when both hits
        // share an update.
        EXPECT_EQ(h.Count(K::Sound, "ef044"), 1);
        // The end comes 0.1 s after the flight, late by at most one step, since hits are noticed
        // only at updates.
        EXPECT_LE(static_cast<float>(h.Frame() - 1) * c.step, c.flight + 0.1f + c.step + 1e-4f);
        EXPECT_TRUE(h.RunUntilDone(1.0f)) << h.Log();
    }
}

TEST_F(SparkProjectileTest, ASourceOnItsTargetFliesAndFlaresUpright) {
    EffectHarness h;
    const D3DXVECTOR3 at(3, 1, 5);
    CSparkProjectile* p = SparkProjectile_Launch(at, at, 0.3f, 1.0f);
    ASSERT_NE(p, nullptr);
    // Source and target coincide, so there is no direction to normalise and straight up takes its
    // place.
    ExpectNear(p->direction, D3DXVECTOR3(0, 1, 0));
    const std::vector<CShapeEffect*> flares = LiveShapes();
    ASSERT_EQ(flares.size(), 2u);
    for (const CShapeEffect* s : flares) {
        // The flares sit 0.8 along the direction of flight, here straight above the source.
        ExpectNear(s->base.position, at + D3DXVECTOR3(0, 0.8f, 0));
        ExpectNear(s->axis, D3DXVECTOR3(0, 1, 0));
    }
    h.Step();
    const std::vector<EffectEvent> glows = Named(h, K::Billboard, "circle_02");
    EXPECT_EQ(glows.size(), 2u);
    for (const EffectEvent& e : glows)
        ExpectNear(e.point, at + D3DXVECTOR3(0, 0.65f, 0));
    // Flight and second hit take 0.4 s together, so the projectile is gone after this and p must
    // not be read again.
    h.RunFor(0.5f);
    EXPECT_EQ(LiveProjectiles(), 0);
    // Dividing by the zero distance would spread non-finite numbers into every point derived from
    // the direction, so the whole log is checked.
    for (const EffectEvent& e : h.Events(K::Billboard))
        EXPECT_TRUE(std::isfinite(e.point.x) && std::isfinite(e.point.y) && std::isfinite(e.point.z));
    EXPECT_TRUE(h.RunUntilDone(1.0f)) << h.Log();
}

TEST_F(SparkProjectileTest, ABoltBurstsTwoAndAHalfSizesBeyondWhereItIsAimed) {
    struct Case {
        D3DXVECTOR3 from, to;
        float size;
        bool sounds;
        D3DXVECTOR3 burst;
    };
    // The burst lies 2.5 sizes past the aim along the flight. In the first case the bolt falls
    // from 60 to 13.5 with size 5, and 12.5 further down is 1. In the second it flies towards -x
    // with size 2 and bursts 5 beyond x = 0.
    const Case cases[] = {
        {{0, 60, 0}, {0, 13.5f, 0}, 5, true, {0, 1, 0}},
        {{10, 20, 0}, {0, 20, 0}, 2, false, {-5, 20, 0}},
        // Aimed at where it is: it bursts straight above.
        {{1, 2, 3}, {1, 2, 3}, 2, true, {1, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.burst.x);
        EffectHarness h(5489, 0.1f);
        CSparkBoltStrike* bolt = SparkBoltStrike_Launch(c.from, c.to, 0.5f, c.size, c.sounds);
        ASSERT_NE(bolt, nullptr);
        ExpectNear(bolt->BurstPoint(), c.burst);
        // The first update has no time in it, so the bolt is still drawn at its starting point.
        h.Step();
        const EffectEvent* flying = h.First(K::Billboard, "spark_ball");
        ASSERT_NE(flying, nullptr);
        ExpectNear(flying->point, c.from);
        int frames = 0;
        while (LiveBolts() > 0 && frames++ < 20)
            h.Step();
        // It ends with its burst at the flight time.
        EXPECT_NEAR(static_cast<float>(h.Frame() - 1) * 0.1f, 0.5f, 1e-4f);
        const std::vector<EffectEvent> ring = Named(h, K::Shape, "effect01");
        ASSERT_EQ(ring.size(), 1u);
        ExpectNear(ring[0].point, c.burst);
        const std::vector<EffectEvent> sparks = Named(h, K::Billboard, "ball_03");
        EXPECT_EQ(sparks.size(), 8u);
        for (const EffectEvent& s : sparks)
            ExpectNear(s.point, c.burst);
        // The list is compared whole and in order, so a silent bolt must log no sound at all and a
        // sounding one no extra.
        const std::vector<std::string> heard =
            c.sounds ? std::vector<std::string>{"ef084", "ef101z", "ef24z", "ef933"}
                     : std::vector<std::string>{};
        EXPECT_EQ(h.Names(K::Sound), heard);
        EXPECT_TRUE(h.RunUntilDone(1.0f)) << h.Log();
    }
}

TEST_F(SparkProjectileTest, ABoltFromTheSkyFallsOntoItsPointWithItsSounds) {
    EffectHarness h(5489, 0.1f);
    const D3DXVECTOR3 point(5, 2, -3);
    CSparkBoltStrike* bolt = LaunchSparkBoltFromSky(point, 2.0f);
    ASSERT_NE(bolt, nullptr);
    // Height and flight time vary from launch to launch, so they are checked as ranges, while the
    // aim and size are fixed by the point and the scale.
    EXPECT_GE(bolt->position.y, point.y + 100 - 1e-3f);
    EXPECT_LE(bolt->position.y, point.y + 150 + 1e-3f);
    EXPECT_FLOAT_EQ(bolt->position.x, point.x);
    // The aim is 27 above the point because a bolt of size 10 bursts 2.5 * 10 = 25 beyond it,
    // which leaves the burst 2 above the point.
    ExpectNear(bolt->to, point + D3DXVECTOR3(0, 27, 0));
    EXPECT_FLOAT_EQ(bolt->size, 10.0f);
    EXPECT_GE(bolt->flightTime, 0.8f);
    EXPECT_LE(bolt->flightTime, 1.2f);
    ExpectNear(bolt->BurstPoint(), point + D3DXVECTOR3(0, 2, 0));
    EXPECT_TRUE(h.RunUntilDone(2.0f)) << h.Log();
    EXPECT_EQ(h.Count(K::Sound, "ef933"), 1);
}

} // namespace
