// Thrown weapons on the effect harness: every number over its flight, the
// path and turn of the weapon, the trail and the impacts.
#include "effect/catalogue/ThrownWeapon.h"

#include <cmath>
#include <string>
#include <vector>

#include "effect/framework/EffectBillboard.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

using K = EffectEventKind;

// The place in this list is the weapon's kind, so Numbers[1] is 149 and Numbers[7] is 194. The
// order follows the kinds, not the numbers, and must stay in line with ThrownWeapon_KindOf.
constexpr int32_t Numbers[10] = {174, 149, 150, 175, 176, 177, 193, 194, 195, 196};

// The kinds that end in an impact, numbers 149, 150 and 194. They are gone on arrival with a
// shake, a flash and a fire ring; the others rest at the target for 0.2 s and vanish without any
// of these.
bool Bursts(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 7;
}

class ThrownWeaponTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"throw", "circle_04"});
    }
    // Kept out of SetUp so that a test can leave the models out and see a weapon fly without one.
    void PutModels() {
        for (const char* name : {"arrow01", "kunai", "syuriken", "rock01"})
            folders->Put(std::string("mesh/obj/") + name + ".x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    }
    // The throw starts at x = -10 and the targets stand at x = 0, 4 and 8. Each attach point is
    // two units above its target.
    static EffectHarnessRequest Throw(int32_t number, int points, float flight) {
        EffectHarnessRequest r{.number = number, .timeValue = flight};
        r.sources.push_back(D3DXVECTOR3(-10, 0, 5));
        for (int i = 0; i < points; ++i) {
            r.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
            r.attach.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 2, 5));
        }
        return r;
    }
};

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// Goes by way of a matrix and transforms v as a direction, so the result depends on the rotation
// alone and keeps the length of v.
D3DXVECTOR3 Turned(const D3DXQUATERNION& q, const D3DXVECTOR3& v) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

// Forty runs: each kind with two steps and with one and three targets. Sounds and impacts are
// counted by target, since each target gets a weapon of its own.
TEST_F(ThrownWeaponTest, EveryNumberFliesItsTimeAndEndsAsItsKindSays) {
    PutModels();
    for (int32_t kind = 0; kind < 10; ++kind) {
        for (float step : {1.0f / 60.0f, 0.1f}) {
            for (int points : {1, 3}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " step " + std::to_string(step) + " points " +
                             std::to_string(points));
                EffectHarness h(5489, step);
                EXPECT_NE(h.Dispatch(Throw(Numbers[kind], points, 0.5f)), nullptr);
                EXPECT_EQ(ThrownWeapon_KindOf(Numbers[kind]), kind);
                EXPECT_EQ(LiveOf<CThrownWeapon>(), points);
                const float end = Bursts(kind) ? 0.5f : 0.7f;
                int endFrame = 0;
                // The limit of 100 frames keeps a weapon that never lands from hanging the test;
                // endFrame is then still 0 and the lower bound fails.
                while (LiveOf<CThrownWeapon>() > 0 && h.Frame() < 100) {
                    h.Step();
                    if (LiveOf<CThrownWeapon>() == 0) endFrame = h.Frame();
                }
                // The first frame moves no time, so n frames make n - 1 steps: with a step of 0.1
                // a bursting weapon goes in frame 6, at 0.5 s.
                const float ended = static_cast<float>(endFrame - 1) * step;
                EXPECT_GE(ended + 1e-4f, end);
                EXPECT_LE(ended, end + step + 1e-4f);
                EXPECT_TRUE(h.RunUntilDone(4)) << h.Log();

                const int bursts = Bursts(kind) ? points : 0;
                EXPECT_EQ(h.Count(K::CameraShake), bursts);
                EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), bursts);
                EXPECT_EQ(h.Count(K::Effect, "CFireRing"), bursts);
                const int launchSounds = kind == 1 || kind == 2 ? points : 0;
                EXPECT_EQ(h.Count(K::Sound, "ef037"), launchSounds);
                EXPECT_EQ(h.Count(K::Sound, "ef933"), kind == 1 ? points : 0);
                EXPECT_EQ(h.Count(K::Sound, "ef044"), kind == 2 ? points : 0);
                EXPECT_EQ(h.Count(K::Sound, "ef073"), kind == 1 ? points : 0);
                EXPECT_EQ(h.Count(K::Sound, "ef803"), kind == 2 ? points : 0);
                EXPECT_EQ(h.Count(K::Sound, "ef061"), kind == 1 || kind == 7 ? points : 0);
                EXPECT_EQ(h.Count(K::Billboard, "cross_00") > 0, kind == 1);
            }
        }
    }
}

// With a flight time of 0 there is no duration to divide by. The weapon must count as arrived in
// the first update, although that update has a step of 0 itself.
TEST_F(ThrownWeaponTest, AFlightOfNoTimeArrivesAtTheFirstUpdate) {
    PutModels();
    for (int32_t kind = 0; kind < 10; ++kind) {
        SCOPED_TRACE(kind);
        EffectHarness h;
        auto* weapon = static_cast<CThrownWeapon*>(h.Dispatch(Throw(Numbers[kind], 1, 0)));
        ASSERT_NE(weapon, nullptr);
        h.Step();
        if (Bursts(kind)) {
            EXPECT_EQ(LiveOf<CThrownWeapon>(), 0);
            EXPECT_EQ(h.Count(K::CameraShake), 1);
        } else {
            ASSERT_EQ(LiveOf<CThrownWeapon>(), 1);
            // Resting at the end, nose and all finite.
            const D3DXVECTOR3 at(weapon->world._41, weapon->world._42, weapon->world._43);
            // The model's origin does not rest on the target itself but ahead of it along the
            // heading, by a fifth of modelOffset times size. The check takes that shift into
            // account.
            const D3DXVECTOR3 lift = weapon->heading * ((1 - 0.8f) * weapon->modelOffset * weapon->size);
            EXPECT_LT(Distance(at, D3DXVECTOR3(0, 0, 5) + lift), 1e-3f);
            // The rest lasts 0.2 s: the weapon must still lie there after 0.15 s and be gone after
            // 0.25 s.
            h.RunFor(0.15f);
            EXPECT_EQ(LiveOf<CThrownWeapon>(), 1);
            h.RunFor(0.1f);
            EXPECT_EQ(LiveOf<CThrownWeapon>(), 0);
            EXPECT_EQ(h.Count(K::CameraShake), 0);
        }
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

TEST_F(ThrownWeaponTest, TheBendShapesThePath) {
    EffectHarness h;
    const D3DXVECTOR3 start(-10, 0, 5), end(10, 0, 5);
    // A bend at the middle: a straight flight at even speed.
    auto* straight = new CThrownWeapon(3, 1, start, (start + end) * 0.5f, end, 1);
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 1.0f})
        EXPECT_LT(Distance(straight->PathPoint(t), start + (end - start) * t), 1e-4f) << t;
    // A bend above the target: the weapon comes down onto it (past it and
    // back, the second half's control point lying beyond the target).
    auto* arc = new CThrownWeapon(0, 1, start, end + D3DXVECTOR3(0, 2, 0), end, 1);
    // The path is at the bend when half the time is gone. The second half therefore starts two
    // units above the target and ends on it.
    EXPECT_LT(Distance(arc->PathPoint(0.5f), end + D3DXVECTOR3(0, 2, 0)), 1e-4f);
    EXPECT_LT(Distance(arc->PathPoint(1.0f), end), 1e-4f);
    EXPECT_GT(arc->PathPoint(0.9f).y, 0.1f);
    h.Step();
    h.RunFor(0.9f);
    ASSERT_EQ(LiveOf<CThrownWeapon>(), 2);
    // At 0.9 s of a one-second flight the arc is on its way down, so its heading points below the
    // horizon, while the straight throw still heads along x.
    EXPECT_LT(arc->heading.y, -0.1f);
    EXPECT_NEAR(straight->heading.x, 1.0f, 1e-4f);
    EXPECT_TRUE(h.RunUntilDone(2));
}

TEST_F(ThrownWeaponTest, TheNoseFollowsThePathAndLandsInOneOfTwoTurns) {
    // Of unit length, as 0.36 + 0.64 = 1, so it can be compared directly with a turned unit
    // vector.
    const D3DXVECTOR3 dir(0.6f, 0, 0.8f);
    for (int32_t kind : {0, 4}) {
        for (float flight : {0.3f, 0.51f, 1.0f}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(flight));
            EffectHarness h;
            const CThrownWeapon& w = *new CThrownWeapon(kind, flight, {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, 1);
            const D3DXVECTOR3 nose = kind == 4 ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
            // The star spins flat about its sky axis; the others about the nose.
            EXPECT_LT(Distance(Turned(w.Orientation(dir, kind == 4 ? 0.0f : 0.4f), nose), dir), 1e-4f);
            // At the arrival the spin has made whole half turns.
            const D3DXVECTOR3 side = kind == 4 ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 0, 1);
            const D3DXVECTOR3 a = Turned(w.Orientation(dir, 0), side);
            const D3DXVECTOR3 b = Turned(w.Orientation(dir, 1), side);
            const float rate = kind == 4 ? 16 : 64;
            // The half turns are cut to a whole number, so the side ends where it began or exactly
            // opposite. Kind 0 at 0.3 s makes 19.2, cut to 19, and ends reversed; kind 4 at 0.3 s
            // makes 4.8, cut to 4, and ends as it began.
            const bool even = static_cast<int>(std::trunc(flight * rate)) % 2 == 0;
            EXPECT_LT(Distance(b, even ? a : -a), 1e-3f);
        }
    }
    // The star lies flat in the flight: its +Y is the sky's share across the path.
    EffectHarness h;
    const CThrownWeapon& star = *new CThrownWeapon(4, 0.25f, {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, 1);
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_NEAR(Turned(star.Orientation(dir, t), D3DXVECTOR3(0, 1, 0)).y, 1.0f, 1e-4f);
}

TEST_F(ThrownWeaponTest, TheTrailEmitsOneBatchPerStep) {
    PutModels();
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch(Throw(149, 1, 1.0f));
        h.Step(); // the first update has no step
        EXPECT_EQ(h.Count(K::Billboard, "cross_00"), 0);
        int steps = 0, batches = 0;
        for (int i = 0; i < 5; ++i) {
            const int before = h.Count(K::Billboard, "cross_00");
            h.Step();
            ++steps;
            const int made = h.Count(K::Billboard, "cross_00") - before;
            // A frame adds one batch at most, even if its step is long enough for several; the
            // trail never catches up on missed batches.
            EXPECT_TRUE(made == 0 || made == 2) << made;
            if (made) ++batches;
        }
        // A step of 0.1 s is long enough to earn a batch in each frame. At 1/60 s some frames must
        // pass without one.
        if (step > 0.02f)
            EXPECT_EQ(batches, steps);
        else
            EXPECT_LT(batches, steps);
        // A batch holds two crosses and one ball, so the totals keep this ratio at either step.
        EXPECT_EQ(h.Count(K::Billboard, "cross_00"), 2 * h.Count(K::Billboard, "ball_02"));
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

// Source, target and attach point coincide, so the path has no direction to normalise. The heading
// must then fall back to straight up instead of turning into NaN and spoiling the world matrix.
TEST_F(ThrownWeaponTest, ASourceOnTheTargetKeepsAFiniteNose) {
    PutModels();
    for (int32_t kind : {0, 1, 4, 6}) {
        SCOPED_TRACE(kind);
        EffectHarness h;
        EffectHarnessRequest r{.number = Numbers[kind], .timeValue = 0.5f};
        r.sources = {{0, 0, 5}};
        r.targets = {{0, 0, 5}};
        r.attach = {{0, 0, 5}};
        auto* weapon = static_cast<CThrownWeapon*>(h.Dispatch(r));
        ASSERT_NE(weapon, nullptr);
        h.Step(10);
        // The matrix elements lie one after another from _11, so the index reaches all 16.
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite((&weapon->world._11)[i])) << i;
        EXPECT_LT(Distance(weapon->heading, D3DXVECTOR3(0, 1, 0)), 1e-6f);
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

// PutModels is deliberately not called, so the weapon has no mesh. The rest of the throw must not
// depend on it: the same trail, the same sounds in order and one impact.
TEST_F(ThrownWeaponTest, AMissingModelFliesUnseenWithItsTrailSoundsAndImpact) {
    EffectHarness h;
    auto* weapon = static_cast<CThrownWeapon*>(h.Dispatch(Throw(149, 1, 0.3f)));
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->model, nullptr);
    EXPECT_TRUE(h.RunUntilDone(4));
    EXPECT_GT(h.Count(K::Billboard, "cross_00"), 0);
    EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef933", "ef037", "ef073", "ef060", "ef061"}));
    EXPECT_EQ(h.Count(K::CameraShake), 1);
}

TEST_F(ThrownWeaponTest, TheModelAndGlowDrawInTheKindsLayer) {
    PutModels();
    struct Case {
        int32_t number;
        int layer;
        const char* glow; // null: none
    };
    // The three cases cover a model with a glow, a model alone, and a glow alone: number 194 shows
    // the "throw" picture and has no model.
    for (const Case& c : {Case{149, 2, "ball_02"}, Case{174, 0, nullptr}, Case{194, 0, "throw"}}) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        auto* weapon = static_cast<CThrownWeapon*>(h.Dispatch(Throw(c.number, 1, 1.0f)));
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->layer, c.layer);
        EXPECT_EQ(weapon->model != nullptr, c.glow == nullptr || std::string(c.glow) == "ball_02");
        // Drops what the launch recorded, so that only draws made during the flight are counted.
        h.ClearEvents();
        h.RunFor(0.3f);
        int meshDraws = 0, glowDraws = 0;
        for (const EffectEvent& d : h.Events(K::Draw)) {
            // A draw of the model is recognised by having no picture name, and it counts only in
            // the layer expected for its kind.
            if (d.name == "(none)" && d.layer == c.layer) ++meshDraws;
            if (c.glow && d.name == c.glow && d.layer == c.layer && d.values[0] == 2) ++glowDraws;
        }
        EXPECT_EQ(meshDraws > 0, weapon->model != nullptr);
        EXPECT_EQ(glowDraws > 0, c.glow != nullptr);
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

} // namespace
