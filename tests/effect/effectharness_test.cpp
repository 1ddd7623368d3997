// The effect harness the catalogue's tests build on: a stand-in effect that
// does one of everything, and the log the harness keeps of it.
#include "tests/fixtures/EffectHarness.h"

#include "effect/catalogue/LightFlash.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ShapeEffect.h"
#include "tests/effect/EffectFixture.h"

namespace {

// Sounds at once, then half a second of camera, music and field light.
class Everything : public CEffect {
  public:
    // The single requests sit in the constructor, so they happen during Dispatch, before the first
    // step. The test relies on that when it expects the sound in frame 0.
    explicit Everything(const D3DXVECTOR3& at) : CEffect(6, 0.0f, true), at(at) {
        // Paired with the Release in the destructor; the log must show exactly one of each.
        CEffectCamera::GetInstance().Hold();
        EffectCamera_PlayScript(70, at, 1, 0, 0);
        Effect_PlaySound("ef037");
        auto* ring = new CShapeEffect(ShapeDesc(at, 2.0f, 0, 0x80FF0000, {0, 0, 1, 1}), 0.3f, 2);
        // Eight segments in one band give 8 * 2 = 16 triangles, the number the draw check looks
        // for.
        ring->mesh.BuildTube(8, 1, 1, 0.5f);
        ring->LoadTexture("ring_01");
        CBillboardGroup::AddWithTexture(
            "ball_02", new CBillboard(BillboardDesc(at, {1, 1}, 0, 0xFFFFFFFF, {0, 0, 1, 1}), 0.2f, 3));
        LightFlash(0.1f, 0.1f, 0.1f, at, LightFlash_Colour(0xFFFFFF), 10);
    }
    // Runs when the effect ends: it lets go of the camera and puts the field light back to 1, the
    // second of the two field light events expected.
    ~Everything() override {
        CEffectCamera::GetInstance().Release();
        EffectServices.SetFieldLight(1.0f);
    }
    bool Update(float) override {
        // elapsed is 0 only in the first update, which has no length. Setting the light in every
        // update would break the expected count of two changes.
        if (elapsed == 0) {
            EffectServices.SetMusicVolume(5000);
            EffectServices.SetFieldLight(0.4f);
        }
        // Returning false ends the effect, here in the first update that finds it at least 0.5 s
        // old.
        return elapsed < 0.5f;
    }
    D3DXVECTOR3 at;
};

// Has the signature Effect_RegisterLauncher takes. It uses only the launch's point and returns the
// new effect, so that Dispatch yields something other than null.
CEffect* LaunchEverything(const EffectLaunch& launch) {
    return new Everything(launch.point);
}

class EffectHarnessTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectHarness::PutPictures(*folders, {"ring_01", "ball_02"});
    }
    void TearDown() override {
        // Registered launchers outlive a harness, so they are cleared after each test and cannot
        // answer a number in the next one.
        Effect_ClearLaunchers();
        EffectFixture::TearDown();
    }
};

TEST_F(EffectHarnessTest, TheLogHoldsWhatAnEffectDid) {
    EffectHarness h;
    ASSERT_TRUE(Effect_RegisterLauncher(24, LaunchEverything));
    ASSERT_NE(h.Dispatch({.number = 24, .targets = {{0, 0, 5}}}), nullptr);
    EXPECT_TRUE(h.RunUntilDone(5));
    using K = EffectEventKind;
    EXPECT_EQ(h.Count(K::Launch, "P"), 1);
    EXPECT_EQ(h.First(K::Launch)->number, 24);
    EXPECT_EQ(h.First(K::Launch)->values[1], 1); // is last
    EXPECT_EQ(h.Names(K::Sound), std::vector<std::string>{"ef037"});
    EXPECT_EQ(h.First(K::Sound)->frame, 0);
    EXPECT_EQ(h.Names(K::Shape), std::vector<std::string>{"ring_01"});
    EXPECT_EQ(h.First(K::Shape)->layer, 2);
    // The values are the ring's life of 0.3 s, then the 8 and the 1 given to BuildTube.
    EXPECT_EQ(h.First(K::Shape)->values, (std::vector<float>{0.3f, 8, 1}));
    EXPECT_EQ(h.Names(K::Billboard), std::vector<std::string>{"ball_02"});
    EXPECT_EQ(h.Count(K::Effect, "Everything"), 1);
    EXPECT_EQ(h.Count(K::Effect, "CPointLight"), 1);
    EXPECT_EQ(h.Count(K::LightOn), 1);
    EXPECT_EQ(h.Count(K::LightOff), 1);
    EXPECT_EQ(h.Count(K::CameraHold), 1);
    EXPECT_EQ(h.Count(K::CameraRelease), 1);
    EXPECT_EQ(h.First(K::CameraPath)->values, (std::vector<float>{4, 8.15f}));
    EXPECT_EQ(h.Count(K::CameraShake), 1);
    EXPECT_EQ(h.MusicVolume(), 5000);
    EXPECT_EQ(h.Names(K::FieldLight).size(), 2u);
    // The destructor's value has to be the last one; a final 0.4 would mean that the light was not
    // put back.
    EXPECT_EQ(h.FieldLight(), 1.0f);
    // Draws by layer and texture: the ring in layer 2, the particle in 3.
    bool ring = false, particle = false;
    // A draw is logged for each frame a thing is visible, so the loop asks whether a matching one
    // exists instead of counting them.
    for (const EffectEvent& d : h.Events(K::Draw)) {
        ring = ring || (d.name == "ring_01" && d.layer == 2 && d.values[0] == 16);
        particle = particle || (d.name == "ball_02" && d.layer == 3);
    }
    EXPECT_TRUE(ring);
    EXPECT_TRUE(particle);
    // One line an event; the draws only when asked.
    const std::string log = h.Log();
    EXPECT_NE(log.find("0 0s launch P #24[0] at (0, 0, 5) 0 1 0 0 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("0 0s sound ef037 100\n"), std::string::npos) << log;
    // The default log leaves draws out, and only Log(true) lists them.
    EXPECT_EQ(log.find(" draw "), std::string::npos);
    EXPECT_NE(h.Log(true).find(" draw ring_01 layer 2 16 322"), std::string::npos);
}

TEST_F(EffectHarnessTest, RequestsReachTheDispatcherAsTheBattleLaysThemOut) {
    EffectHarness h(7, 0.1f, false);
    // static, because a lambda that captures nothing can become a plain function pointer and still
    // write to it.
    static EffectLaunch seen;
    Effect_RegisterLauncher(136, [](const EffectLaunch& l) {
        seen = l;
        // A launcher may return null; this one only records the launch it was given and makes no
        // effect.
        return static_cast<CEffect*>(nullptr);
    });
    h.Dispatch({.number = 136,
                .targets = {{1, 2, 3}},
                .direction = {0, 1, 0},
                .scale = 2,
                .timeValue = 1.5f,
                .variant = 4});
    EXPECT_EQ(seen.point, D3DXVECTOR3(1, 2, 3));
    // The request names no sources, so the launch must carry the zero vector here.
    EXPECT_EQ(seen.source, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(seen.direction, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(seen.scale, 2);
    EXPECT_EQ(seen.timeValue, 1.5f);
    EXPECT_EQ(seen.variant, 4);
    h.RunFor(1.0f);
    // Time passes though no effect is alive: 1 s at a step of 0.1 s makes ten frames.
    EXPECT_EQ(h.Frame(), 10);
    EXPECT_FLOAT_EQ(h.Time(), 1.0f);
}

} // namespace
