// The effect camera: keys and their angles, the path through them, holding
// the battle camera, the view it sets (shaken or not), the finishers' camera
// scripts and the camera effects of numbers 140-160.
#include "effect/framework/EffectCamera.h"

#include <cmath>

#include "effect/framework/EffectDispatch.h"
#include "engine/graphics/D3DObject.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr float kPi = 3.1415927f;

// Every test works on the one shared camera and on launcher tables that outlive a test, so SetUp
// and TearDown both clear them and no test depends on the one before it.
class EffectCameraTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Effect_ClearLaunchers();
        Effect_SetModelBurstMaker(nullptr);
        harness = std::make_unique<EffectHarness>(5489, 1.0f / 60.0f, false);
        // The camera is a single instance that lives through the whole run. Without this reset, a
        // test would start with whatever its predecessor left in it.
        camera().Reset();
    }
    void TearDown() override {
        // The harness goes before the base fixture's own TearDown, the reverse of the order they
        // were set up in.
        harness.reset();
        Effect_ClearLaunchers();
        Effect_SetModelBurstMaker(nullptr);
        EffectFixture::TearDown();
    }
    static CEffectCamera& camera() { return CEffectCamera::GetInstance(); }
    // A key looking at (x, 0, 0) from 10 away along -z.
    static CameraKey At(float x) {
        // Yaw and pitch keep their defaults, so keys made here differ only in x and a path through
        // them can be checked by lookAt.x alone. Sync comes last because the setters do not move
        // the eye themselves; it ends up at (x, 0, -10).
        CameraKey k;
        k.SetLookAt(x, 0, 0);
        k.SetDistance(10);
        k.Sync();
        return k;
    }
    std::unique_ptr<EffectHarness> harness;
};

::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float e = 1e-4f) {
    // The tolerance applies to each component by itself, not to the distance between the points. A
    // NaN component fails, because every comparison with it is false.
    if (std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

TEST_F(EffectCameraTest, KeysDeriveAnglesFromTheEyeOrTheEyeFromTheAngles) {
    // The fixture's camera: from (0, 0, -10) at the origin.
    CameraKey k;
    k.FromDeviceCamera();
    // The angles were just derived from the eye, so no change is waiting for Sync.
    EXPECT_EQ(k.anglesChanged, 0);
    EXPECT_FLOAT_EQ(k.distance, 10);
    EXPECT_FLOAT_EQ(k.yaw, 0);
    EXPECT_FLOAT_EQ(k.pitch, 0);
    EXPECT_EQ(k.up, D3DXVECTOR3(0, 1, 0));

    struct Case {
        float yaw, pitch, distance;
        D3DXVECTOR3 eye;
    };
    // These rows fix the angle convention: eye offset = distance * (-sin yaw * cos pitch, sin
    // pitch, -cos yaw * cos pitch). For yaw pi, pitch pi/4 and distance 2 that is (0, 1.414,
    // 1.414). At yaw 0 and pitch 0 the eye sits on the -z side.
    for (const Case& c :
         {Case{0, 0, 10, {0, 0, -10}}, Case{kPi / 2, 0, 4, {-4, 0, 0}}, Case{0, kPi / 2, 3, {0, 3, 0}},
          Case{kPi, kPi / 4, 2, {0, 1.4142135f, 1.4142135f}}}) {
        // The look-at (1, 2, 3) is away from the origin, so a result that left it out would fail.
        EXPECT_TRUE(Near(CameraKey::EyeFromAngles({1, 2, 3}, c.yaw, c.pitch, c.distance),
                         c.eye + D3DXVECTOR3(1, 2, 3)));
        // And back: the angles of that eye.
        CameraKey back;
        back.SetLookAt(1, 2, 3);
        // Here the eye is what was set, so Sync works the other way round: it derives the distance
        // and angles from the eye and leaves the eye alone.
        back.SetEye(c.eye + D3DXVECTOR3(1, 2, 3));
        back.Sync();
        EXPECT_NEAR(back.distance, c.distance, 1e-5);
        EXPECT_NEAR(back.pitch, c.pitch, 1e-5);
        // Yaw is compared by its cosine because pi and -pi are the same heading, and the way back
        // from an eye may give either.
        EXPECT_NEAR(std::cos(back.yaw), std::cos(c.yaw), 1e-5);
    }

    // Setters flag the angles; Sync then moves the eye.
    k.SetPitch(kPi / 2);
    EXPECT_EQ(k.anglesChanged, 1);
    k.Sync();
    // The distance of 10 read from the device camera is kept, so a pitch of pi/2 puts the eye
    // straight above the origin.
    EXPECT_TRUE(Near(k.eye, {0, 10, 0}));
    // The shorter way round: from 0.1 to 2 pi - 0.1 is a turn of -0.2.
    k.yaw = 0.1f;
    k.TurnYawTo(2 * kPi - 0.1f);
    // 0.1 - 0.2 gives -0.1, not 6.18: yaw is not wrapped into the range 0 to 2 pi.
    EXPECT_NEAR(k.yaw, -0.1f, 1e-5);
    // TurnYaw is relative and applies the amount as given: -0.1 + 1 = 0.9.
    k.TurnYaw(1);
    EXPECT_NEAR(k.yaw, 0.9f, 1e-5);
    // An eye on its look-at point has no angles to give.
    CameraKey same;
    same.Sync();
    // The direction from the eye to the look-at has no length here. Both values must come out as
    // plain zeros; a NaN from a division by the distance would fail these checks.
    EXPECT_EQ(same.distance, 0);
    EXPECT_EQ(same.pitch, 0);
}

TEST_F(EffectCameraTest, ThePathRunsThroughItsKeys) {
    CEffectCamera& c = camera();
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> keys; // look-at x, step
        // A share of the whole path, 0 at the first key and 1 at the last. Values outside that
        // range are allowed and clamp to the end keys.
        float t;
        float x;
    };
    // For the three keys the times are 0, 1 and 3, so t = 0.5 is time 1.5, a quarter of the way
    // from 3 to 7, which gives 4. A step of 0 puts two keys at the same time and makes a cut: with
    // times 0, 1, 1, 2 the path reaches 3.92 at 0.49 and jumps to 100 at 0.5. When all steps are 0
    // the path has no length and the last key wins.
    const Case cases[] = {
        {"one key at any time", {{3, 0}}, 0.7f, 3},
        {"one key at the end", {{3, 0}}, 1.0f, 3},
        {"two keys take the raw path time", {{0, 0}, {8, 2.0f}}, 0.25f, 2},
        {"three keys by their times", {{0, 0}, {3, 1.0f}, {7, 2.0f}}, 0.5f, 4},
        {"before a cut", {{0, 0}, {4, 1.0f}, {100, 0}, {200, 1.0f}}, 0.49f, 3.92f},
        {"a cut: the later key wins", {{0, 0}, {4, 1.0f}, {100, 0}, {200, 1.0f}}, 0.5f, 100},
        {"after the end", {{0, 0}, {4, 1.0f}, {6, 1.0f}}, 1.5f, 6},
        {"before the start", {{1, 0}, {4, 1.0f}, {6, 1.0f}}, -0.5f, 1},
        {"all keys at one time", {{1, 0}, {4, 0}, {6, 0}}, 0.5f, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.ClearKeys();
        for (auto [x, step] : k.keys)
            c.AddKey(At(x), step);
        // Play must follow the last AddKey, because it works out the duration and the normalised
        // times that Evaluate reads.
        c.Play();
        // Clears the pose of the case before, so an Evaluate that wrote nothing could not pass on
        // an old value.
        c.current = CameraKey();
        c.Evaluate(k.t);
        EXPECT_NEAR(c.current.lookAt.x, k.x, 1e-4);
    }
    // The first key's step is ignored.
    c.ClearKeys();
    c.AddKey(At(0), 5);
    c.AddKey(At(1), 1);
    // Had the step of 5 counted, the times would be 5 and 6 and the path would not start at 0.
    EXPECT_EQ(c.keyTimes, (std::vector<float>{0, 1}));
    c.Play();
    EXPECT_EQ(c.duration, 1);
    EXPECT_EQ(c.normTimes, (std::vector<float>{0, 1}));
}

TEST_F(EffectCameraTest, HoldsCountAndOnlyTheLastReleaseFreesTheBattleCamera) {
    CEffectCamera& c = camera();
    // An unmatched Release must not take the count below zero, or the next Hold would not count as
    // the first.
    c.Release(); // nothing to release
    EXPECT_EQ(harness->Count(EffectEventKind::CameraRelease), 0);
    c.Hold();
    c.Hold();
    EXPECT_EQ(c.holdCount, 2);
    // Only the step from no holder to one takes the battle camera; the second Hold just raises the
    // count.
    EXPECT_EQ(harness->CameraHolds(), 1);
    c.ClearKeys();
    c.AddKey(At(1), 0);
    c.Release();
    EXPECT_EQ(harness->CameraHolds(), 1);
    // The remaining holder may still be using the path, so the keys survive until the count
    // reaches zero.
    EXPECT_EQ(c.keys.size(), 1u);
    c.Release();
    EXPECT_EQ(harness->CameraHolds(), 0);
    EXPECT_TRUE(c.keys.empty());
    c.Release();
    // Two holds and four releases leave exactly one event of each kind, so taking and giving back
    // the battle camera stay paired.
    EXPECT_EQ(harness->Count(EffectEventKind::CameraHold), 1);
    EXPECT_EQ(harness->Count(EffectEventKind::CameraRelease), 1);
}

TEST_F(EffectCameraTest, WithoutShakeTheViewIsTheKeysPoseAndTheLastKeyStays) {
    CEffectCamera& c = camera();
    c.Hold();
    c.ClearKeys();
    CameraKey first = At(0), last = At(0);
    last.SetLookAt(4, 1, 2);
    last.SetPitch(0.3f);
    last.TurnYaw(0.5f);
    last.SetDistance(12);
    // One Sync after the last setter is enough, however many values were changed.
    last.Sync();
    c.AddKey(first, 0);
    c.AddKey(last, 0.5f);
    c.Play();
    // The path lasts 0.5 seconds and sixty steps of 1/60 run well past its end. Playing stops
    // there but holding does not, and it is the hold that keeps the view in place.
    harness->Step(60);
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_TRUE(c.IsHeld());
    // Exactly the pose: no shake, no random offset.
    EXPECT_EQ(D3DApp->LookAt, last.lookAt);
    // The expected eye comes from the same function with the same angles, so exact equality is
    // fair. Even a tiny offset would show.
    EXPECT_EQ(D3DApp->Eye, CameraKey::EyeFromAngles(last.lookAt, last.yaw, last.pitch, last.distance));
    EXPECT_EQ(EffectView().LookAt(), last.lookAt);
    // The view stays there while held, even if something else moved it.
    const D3DXVECTOR3 eye(0, 50, 0), at(0, 0, 0), up(0, 0, 1);
    D3D_SetCamera(&eye, &at, &up);
    // A single step is enough, because the camera writes its view again on each step while it is
    // held, also after the path has ended.
    harness->Step();
    EXPECT_EQ(D3DApp->LookAt, last.lookAt);
    // Given back, the camera leaves the view alone.
    c.Release();
    // The foreign view has to be set again, since the held camera overwrote it in the step before.
    D3D_SetCamera(&eye, &at, &up);
    harness->Step();
    EXPECT_EQ(D3DApp->LookAt, at);
}

TEST_F(EffectCameraTest, TheBattlesShakeJittersTheLookAtWithinItsAmplitude) {
    CEffectCamera& c = camera();
    c.Hold();
    c.ClearKeys();
    // A single key gives a path that stands still, so any movement of the look-at away from x = 2
    // comes from the shake.
    c.AddKey(At(2), 0);
    c.Play();
    ShakeBattleCamera(1.0, 0.5f);
    ASSERT_EQ(harness->Count(EffectEventKind::CameraShake), 1);
    bool moved = false;
    for (int i = 0; i < 30; ++i) {
        harness->Step();
        const D3DXVECTOR3 offset = D3DApp->LookAt - D3DXVECTOR3(2, 0, 0);
        // The bound is the shake the harness reports after the same step, not the 0.5 passed in,
        // so it follows any change of the amplitude over time. The small addition allows for
        // rounding.
        EXPECT_LE(D3DXVec3Length(&offset), harness->CameraShake() + 1e-5f);
        moved = moved || D3DXVec3Length(&offset) > 0;
        // The eye keeps its distance to the shaken look-at.
        const D3DXVECTOR3 d = D3DApp->Eye - D3DApp->LookAt;
        EXPECT_NEAR(D3DXVec3Length(&d), 10, 1e-4);
    }
    // Without this check a camera that ignored the shake would pass, because an offset of zero is
    // within any amplitude.
    EXPECT_TRUE(moved);
}

TEST_F(EffectCameraTest, ASecondHolderReplacesTheKeysAndTheClearFreesEverything) {
    CEffectCamera& c = camera();
    c.Hold();
    c.ClearKeys();
    c.AddKey(At(1), 0);
    c.AddKey(At(2), 1);
    c.Play();
    // Runs partway into the first path, so its time is no longer 0 when the second holder comes.
    harness->Step(30);
    c.Hold();
    c.ClearKeys();
    // ClearKeys also rewinds the path. Otherwise the new holder's keys would start at the time the
    // old path had reached.
    EXPECT_EQ(c.pathTime, 0);
    c.AddKey(At(10), 0);
    c.Play();
    harness->Step();
    EXPECT_EQ(D3DApp->LookAt, D3DXVECTOR3(10, 0, 0));
    c.Release();
    EXPECT_EQ(harness->CameraHolds(), 1);
    harness->Step();
    // The keys still belong to the path set last, whichever holder let go, so the view does not
    // return to the first holder's keys.
    EXPECT_EQ(D3DApp->LookAt, D3DXVECTOR3(10, 0, 0));
    // This makes two open holds, so the clear has to drop the whole count at once and not just one
    // of them.
    c.Hold();
    Effect_ClearAll();
    EXPECT_EQ(c.holdCount, 0);
    EXPECT_EQ(harness->CameraHolds(), 0);
    EXPECT_TRUE(c.keys.empty());
    EXPECT_FALSE(c.IsPlaying());
    // A second clear has nothing to give back.
    Effect_ClearAll();
    EXPECT_EQ(harness->Count(EffectEventKind::CameraRelease), 1);
}

TEST_F(EffectCameraTest, TheFinishersScriptsStartAtTheViewAndPlayAtOnce) {
    struct Case {
        int32_t number;
        float s, h, T;
        size_t keys;
        float total;
        float shake; // seconds; 0 = none
    };
    const Case cases[] = {
        {70, 1, 0, 0, 4, 8.15f, 0.06f},   {50, 1, 200, 0, 9, 8.5f, 0}, {55, 1.5f, 60, 0, 5, 8.1f, 0.8f},
        {60, 1.4f, 84, 0, 8, 6.2f, 0.5f}, {65, 1, 80, 0, 6, 9.0f, 0},  {181, 2, 0, 0, 9, 7.5f, 0},
        {182, 60, 0, 7, 5, 7.0f, 0},      {75, 2, 0, 0, 8, 10.6f, 0},
    };
    const D3DXVECTOR3 P(5, 0, 5);
    CEffectCamera& c = camera();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        harness->ClearEvents();
        // A leftover time, so the zero checked below must come from the script's own start.
        c.pathTime = 3;
        ASSERT_TRUE(EffectCamera_PlayScript(k.number, P, k.s, k.h, k.T));
        ASSERT_EQ(c.keys.size(), k.keys);
        EXPECT_NEAR(c.totalTime, k.total, 1e-4);
        // The test never calls Play here; a duration equal to the total shows that the script did.
        EXPECT_EQ(c.duration, c.totalTime);
        EXPECT_EQ(c.pathTime, 0);
        // The first key is the device camera's view.
        EXPECT_TRUE(Near(c.keys[0].lookAt, {0, 0, 0}));
        EXPECT_TRUE(Near(c.keys[0].eye, {0, 0, -10}));
        const std::vector<EffectEvent> shakes = harness->Events(EffectEventKind::CameraShake);
        if (k.shake > 0) {
            ASSERT_EQ(shakes.size(), 1u);
            EXPECT_FLOAT_EQ(shakes[0].values[0], k.shake);
            EXPECT_FLOAT_EQ(shakes[0].values[1], 0.5f);
        } else {
            EXPECT_TRUE(shakes.empty());
        }
        // Every key's eye matches its angles.
        for (const CameraKey& key : c.keys)
            EXPECT_TRUE(Near(key.eye, key.EyeFromAngles(), 1e-2f));
    }
    // A number that has no script answers false, and the caller has to check for that.
    EXPECT_FALSE(EffectCamera_PlayScript(76, P, 1, 1, 1));
    // Script 75's distances do not follow the size; its look-at rises with it.
    ASSERT_TRUE(EffectCamera_PlayScript(75, P, 2, 0, 0));
    EXPECT_FLOAT_EQ(c.keys[1].distance, 155);
    EXPECT_TRUE(Near(c.keys[4].lookAt, P + D3DXVECTOR3(0, 32, 0)));
    EXPECT_EQ(c.keys[7].lookAt, P);

    // Script 70's keys: turns add up from the view's yaw; the look-at is P.
    ASSERT_TRUE(EffectCamera_PlayScript(70, P, 1, 0, 0));
    EXPECT_EQ(c.keys[1].lookAt, P);
    EXPECT_FLOAT_EQ(c.keys[1].distance, 160);
    EXPECT_FLOAT_EQ(c.keys[2].pitch, static_cast<float>(0.4 * 3.14159265358979));
    // More than two full turns from the view's yaw of 0. The sum is kept unwrapped, so the camera
    // really makes those turns between its keys.
    EXPECT_NEAR(c.keys[3].yaw, static_cast<float>(-4.075 * 3.14159265358979), 1e-4);
    // Script 65's fourth key keeps the third key's eye and looks higher.
    ASSERT_TRUE(EffectCamera_PlayScript(65, P, 1, 80, 0));
    EXPECT_TRUE(Near(c.keys[4].eye, c.keys[3].eye, 1e-3f));
    EXPECT_EQ(c.keys[4].lookAt, P + D3DXVECTOR3(0, 320, 80));
    // The fourth key's distance was derived again from its kept eye and its new look-at, and the
    // fifth key is measured from that value.
    EXPECT_FLOAT_EQ(c.keys[5].distance, 0.95f * c.keys[4].distance);
    // Its second key turned the shorter way to -0.1 pi.
    EXPECT_NEAR(std::cos(c.keys[2].yaw), std::cos(-0.1f * kPi), 1e-5);
}

// Stand-ins for the catalogue's launchers: they note the call and answer a
// made-up effect pointer that is only compared.
std::vector<EffectLaunch> Launched;
// The address contains the launch number, so the returned pointer alone tells which launch it came
// from. It must never be dereferenced.
CEffect* Marker(const EffectLaunch& launch) {
    Launched.push_back(launch);
    return reinterpret_cast<CEffect*>(static_cast<uintptr_t>(0x1000 + launch.number));
}

ModelBurstDesc Burst;
D3DObject* BurstMesh = nullptr;
// The maker answers with the address of a mesh slot, and the launching code fills that slot. This
// is why BurstMesh is set only after the launch has returned.
CEffect* MakeBurst(const ModelBurstDesc& desc, D3DObject*** mesh) {
    Burst = desc;
    *mesh = &BurstMesh;
    return reinterpret_cast<CEffect*>(uintptr_t{0x2000});
}

TEST_F(EffectCameraTest, CameraEffectsGoToTheirNumbersLaunchersAndTheModelBurst) {
    Launched.clear();
    for (int32_t n : {140, 144, 148, 156, 160})
        ASSERT_TRUE(Effect_RegisterLauncher(n, Marker));
    EXPECT_FALSE(Effect_RegisterLauncher(152, Marker)); // the model burst's own
    const D3DXVECTOR3 p(1, 2, 3);
    // 4 is left out because its number, 152, belongs to the model burst and takes no launcher.
    // Only 6 is launched as the last, so both values of the flag are covered.
    for (int32_t k : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(k);
        CEffect* made = Effect_LaunchCameraEffect(k, p, k == 6);
        ASSERT_EQ(Launched.size(), 1u);
        EXPECT_EQ(Launched[0].number, Effect_CameraEffectNumber(k));
        EXPECT_EQ(made, reinterpret_cast<CEffect*>(static_cast<uintptr_t>(0x1000 + Launched[0].number)));
        EXPECT_EQ(Launched[0].form, EffectForm::CAM);
        EXPECT_EQ(Launched[0].script, k);
        EXPECT_EQ(Launched[0].point, p);
        EXPECT_EQ(Launched[0].IsLast(), k == 6);
        Launched.clear();
    }
    // 0 and 7 lie just outside the valid scripts 1 to 6. They make nothing and reach no launcher.
    EXPECT_EQ(Effect_LaunchCameraEffect(0, p, true), nullptr);
    EXPECT_EQ(Effect_LaunchCameraEffect(7, p, true), nullptr);
    EXPECT_TRUE(Launched.empty());

    // The model burst needs the squash drop's maker.
    EXPECT_FALSE(Effect_HasCameraEffect(4));
    EXPECT_EQ(Effect_LaunchCameraEffect(4, p, true), nullptr);
    // The mesh has to be in the test folders before the launch that loads it.
    folders->Put("mesh/obj/divo01.x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    Effect_SetModelBurstMaker(MakeBurst);
    EXPECT_TRUE(Effect_HasCameraEffect(4));
    EXPECT_EQ(Effect_LaunchCameraEffect(4, p, true), reinterpret_cast<CEffect*>(uintptr_t{0x2000}));
    // x and z come from the launch point, but y comes out as 1 and not the point's 2.
    EXPECT_EQ(Burst.ground, D3DXVECTOR3(1, 1, 3));
    EXPECT_FLOAT_EQ(Burst.fallTime, 1.0f);
    EXPECT_EQ(Burst.dropHeight, 40);
    EXPECT_EQ(Burst.size, D3DXVECTOR3(3.3f, 3.3f, 3.3f));
    EXPECT_EQ(Burst.startYaw, 0);
    EXPECT_FLOAT_EQ(Burst.spin, 2 * kPi);
    EXPECT_TRUE(Burst.isLast);
    EXPECT_FALSE(Burst.cameraPath);
    ASSERT_NE(BurstMesh, nullptr);
    EXPECT_STREQ(BurstMesh->Name, "divo01");
    // The slot holds a reference that is the test's to give back. Clearing the pointer keeps a
    // dead mesh from staying in the global.
    BurstMesh->Release();
    BurstMesh = nullptr;
}

} // namespace
