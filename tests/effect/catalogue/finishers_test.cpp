// The cinematic finishers on the effect harness: the intro that leads into
// them, the camera they hold and the field light they dim and give back, the
// tornado and ice finishers, the music fade and the field-start camera keys.
#include <cmath>
#include <string>
#include <vector>

#include "effect/catalogue/CharacterCutIn.h"
#include "effect/catalogue/Finisher.h"
#include "effect/catalogue/MeshFinishers.h"
#include "effect/catalogue/MoonFinisher.h"
#include "effect/catalogue/PentagramRitual.h"
#include "effect/framework/EffectCamera.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "field/FieldEnv.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

using K = EffectEventKind;

// Takes the finishers from dispatch through their one-second intro to the end, checking that
// camera, field light and music come back as they were. The intro holds the camera, swings it to
// the targets' centre and hands over to the finisher, which goes on holding it until it ends. Some
// tests launch a finisher or fade directly, so its clock starts without the intro. The camera, the
// music volume, the effect services and the field below are shared by all tests, so each has to
// begin from known values.
FieldEnv StartField;
// Hands out the shared object itself, so a test changes what the effects see by writing to
// StartField.
const FieldEnv* FakeFieldEnvironment() {
    return &StartField;
}

class FinisherTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"ice_04", "ice_05", "smoke", "magic_00", "cutin"});
        // Tests write to this global's camera, and it outlives them, so each test starts with a
        // fresh one.
        StartField = FieldEnv();
        MusicVolume = 10000;
        folders->Put("mesh/obj/UFO01.x", SceneXText({WallQuad(-1, 1, 0, 2, 0, "")}));
    }
    // An upright mesh 8 high under the effect mesh folder, drawn with the
    // picture "<name>".
    void PutMesh(const std::string& name) {
        // Two walls 4 wide and 8 high, half a unit apart, give the mesh a known size of 4 by 8 by
        // 0.5. The tornado's expected height and radius are worked out from it.
        folders->Put("mesh/effect/" + name + ".x", SceneXText({WallQuad(-2, 2, 0, 8, 0, name + ".png"),
                                                               WallQuad(-2, 2, 0, 8, 0.5f, name + ".png")}));
        folders->Put("mesh/effect/" + name + ".txt", "@texture " + name + ".png @blend add\n");
        folders->Put("mesh/effect/" + name + ".png", WritePngSolid(2, 2, 0xFFFFFFFF));
    }
    static std::vector<D3DXVECTOR3> Targets(int n) { return CatalogueTargets(n); }
    static bool LightIsDimmed(const EffectHarness& h) { return CatalogueLightDimmed(h); }
};

// One finisher's timeline, with both times counted from the dispatch and so including the intro's
// second.
struct FinisherRun {
    int32_t number;
    float end;     // when the finisher proper ends, from the dispatch
    float longest; // when nothing is left
    int (*live)();
};

int LiveFinishers() {
    // Counting by the base class lets one function serve the tornado, ice, moon and pentagram rows
    // alike.
    return LiveOf<CFinisher>();
}

const std::vector<FinisherRun>& Runs() {
    static const std::vector<FinisherRun> runs = {
        {55, 1.0f + TORNADO_FINISHER_END, 9.5f, LiveFinishers},
        {60, 1.0f + ICE_FINISHER_END, 9.5f, LiveFinishers},
        {65, 1.0f + MOON_FINISHER_END, 1.2f + MOON_FINISHER_LONGEST, LiveFinishers},
        {75, 1.0f + PENTAGRAM_RITUAL_END, 12.8f, LiveFinishers},
    };
    return runs;
}

TEST_F(FinisherTest, EachFinisherHoldsTheCameraFromStartToEndAndGivesTheFieldBack) {
    // Without their meshes the tornado and ice finishers would end on their first update, and the
    // times below would not hold.
    PutMesh("eftest_tornad");
    PutMesh("ice04");
    for (const FinisherRun& run : Runs())
        for (float step : {1.0f / 60.0f, 0.1f})
            for (int points : {1, 3}) {
                SCOPED_TRACE("number " + std::to_string(run.number) + " step " + std::to_string(step) +
                             " points " + std::to_string(points));
                EffectHarness h(5489, step);
                h.Dispatch({.number = run.number, .targets = Targets(points)});
                // Launched once at the targets' centre.
                EXPECT_EQ(h.Count(K::Launch), 1);
                // The hold is already there before the first step, so the battle's camera has no
                // frame in between.
                EXPECT_EQ(h.CameraHolds(), 1);
                bool heldThroughout = true, sawFinisher = false;
                // Stops two steps early so that rounding in the summed time cannot bring the
                // finisher's end into this loop.
                while (h.Time() < run.end - 2 * step) {
                    h.Step();
                    heldThroughout = heldThroughout && h.CameraHolds() == 1;
                    // Makes sure the intro did hand over; the camera alone could stay held without
                    // any finisher appearing.
                    sawFinisher = sawFinisher || run.live() > 0;
                }
                EXPECT_TRUE(heldThroughout);
                EXPECT_TRUE(sawFinisher);
                EXPECT_TRUE(LightIsDimmed(h));
                // The finisher's first update comes the frame after the
                // intro's last: it ends within two steps of its time.
                while (run.live() > 0 && h.Time() < run.end + 3 * step) {
                    // For as long as a finisher is alive the hold must last, also in the last
                    // frames around its end.
                    EXPECT_EQ(h.CameraHolds(), 1);
                    h.Step();
                }
                EXPECT_GE(h.Time() + 1e-3f, run.end);
                EXPECT_EQ(run.live(), 0);
                // No step lies between the finisher's end and this check, so the release belongs
                // to the ending itself.
                EXPECT_EQ(h.CameraHolds(), 0);
                EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
                // What is left of the time counted from the dispatch, since the run starts its own
                // count here.
                EXPECT_TRUE(h.RunUntilDone(run.longest - h.Time())) << h.Log();
                // Checked only now because the light was still dimmed shortly before the end and
                // needs time to come back.
                EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
                EXPECT_EQ(h.MusicVolume(), 10000);
                // Intro and finisher together make one hold and one release, so the hand-over must
                // not give the camera back in between.
                EXPECT_EQ(h.Count(K::CameraHold), 1);
                EXPECT_EQ(h.Count(K::CameraRelease), 1);
            }
}

TEST_F(FinisherTest, ClearingTheEffectsMidwayReleasesTheCameraAndBringsTheLightBack) {
    PutMesh("eftest_tornad");
    PutMesh("ice04");
    for (const FinisherRun& run : Runs())
        for (float at : {0.5f, 3.0f}) {
            SCOPED_TRACE("number " + std::to_string(run.number) + " at " + std::to_string(at));
            EffectHarness h(5489, 0.1f);
            h.Dispatch({.number = run.number, .targets = Targets(3)});
            h.RunFor(at);
            EXPECT_EQ(h.CameraHolds(), 1);
            EXPECT_LT(h.FieldLight(), 1.0f);
            // The checks below follow without a step: camera, light and music must be back at
            // once, not faded back over later frames.
            Effect_ClearAll();
            EXPECT_EQ(h.CameraHolds(), 0);
            EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
            EXPECT_EQ(h.MusicVolume(), 10000);
            EXPECT_EQ(h.LiveEffects(), 0);
        }
}

TEST_F(FinisherTest, TheIntroPlaysTheCutInSwingsTheCameraAndHandsOver) {
    PutMesh("eftest_tornad");
    EffectHarness h;
    h.Dispatch({.number = 55, .targets = Targets(3)});
    EXPECT_EQ(LiveOf<CFinisherIntro>(), 1);
    EXPECT_EQ(LiveOf<CCharacterCutIn>(), 1);
    const CEffectCamera& camera = CEffectCamera::GetInstance();
    // The second key is read by index below, so the test has to stop here if it is absent.
    ASSERT_EQ(camera.keys.size(), 2u);
    EXPECT_FLOAT_EQ(camera.totalTime, 1.0f);
    // The swing ends on the targets' centre.
    EXPECT_FLOAT_EQ(camera.keys[1].lookAt.x, 4.0f);
    EXPECT_FLOAT_EQ(camera.keys[1].lookAt.z, 5.0f);
    // Just past the intro's second, enough for the intro to go and the tornado to take its place.
    h.RunFor(1.05f);
    EXPECT_EQ(LiveOf<CFinisherIntro>(), 0);
    EXPECT_EQ(LiveOf<CTornadoFinisher>(), 1);
    const std::vector<std::string> opening = {"ef104", "ef720", "ef077b"};
    // The opening sounds must come in this order, each once, with the intro's "ef104" first.
    EXPECT_EQ(h.Names(K::Sound), opening);
    // The tornado's own path replaced the swing.
    EXPECT_GT(CEffectCamera::GetInstance().keys.size(), 2u);
}

TEST_F(FinisherTest, TheIntroLoadsWhatItsFinisherWillNeed) {
    PutMesh("eftest_tornad");
    PutMesh("ice04");
    for (const char* name : {"UFO01", "space_stone01", "space_stone02"})
        folders->Put(std::string("mesh/obj/") + name + ".x", SceneXText({WallQuad(-1, 1, 0, 2, 0, "")}));
    // What the intro should have loaded for the number: its own mesh, and how many meshes and
    // textures its resources hold.
    struct Case {
        int32_t number;
        int32_t cutIn;
        bool mesh;
        size_t meshes, textures;
    };
    const Case cases[] = {
        {50, 0, false, 0, 0}, {55, 1, true, 0, 0},  {60, 2, true, 0, 0},
        {65, 3, false, 1, 0}, {70, 4, false, 2, 1}, {75, 5, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        // Launched without the dispatch so that the intro itself comes back and its fields can be
        // read.
        auto* intro = FinisherIntro_Launch(c.number, {0, 0, 5});
        ASSERT_NE(intro, nullptr);
        EXPECT_EQ(intro->cutIn, c.cutIn);
        EXPECT_EQ(intro->delay, 1.0f);
        EXPECT_EQ(intro->mesh.model != nullptr, c.mesh);
        EXPECT_EQ(intro->resources.Meshes().size(), c.meshes);
        EXPECT_EQ(intro->resources.Textures().size(), c.textures);
        // The cut-in also appears for number 50, whose cutIn is 0, so 0 does not mean that there
        // is none.
        EXPECT_EQ(LiveOf<CCharacterCutIn>(), 1);
        EXPECT_EQ(h.Count(K::Sound, "ef104"), 1);
    }
    // A number without an intro gives null instead of an intro that leads nowhere.
    EXPECT_EQ(FinisherIntro_Launch(80, {0, 0, 5}), nullptr);
}

TEST_F(FinisherTest, AnIntroWithNothingToHandOverToGivesTheFieldBack) {
    // A tornado whose mesh is missing cannot be handed over to.
    for (int32_t number : {55}) {
        SCOPED_TRACE(number);
        EffectHarness h(5489, 0.1f);
        // No mesh was put in the folder, so the intro takes camera and light but reaches its end
        // with no tornado to pass them to.
        h.Dispatch({.number = number, .targets = Targets(1)});
        EXPECT_TRUE(h.RunUntilDone(4.0f)) << h.Log();
        EXPECT_EQ(h.CameraHolds(), 0);
        EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
    }
}

TEST_F(FinisherTest, TheIntroAlwaysTurnsAtLeastALittle) {
    // The fixture's camera looks from (0, 0, -10) at the origin: yaw 0,
    // pitch 0, distance 10.
    struct Case {
        const char* name;
        bool field;
        float startYaw;
        float wantTurn;
    };
    // A turn of 0 becomes the minimum and 0.05 has the minimum added, while 1.0 is left alone. For
    // 3.5 the way round is shorter backwards: 3.5 - 6.283 = -2.783.
    const Case cases[] = {
        {"yaw already the field's", true, 0.0f, FINISHER_INTRO_MIN_TURN},
        {"a small turn grows", true, 0.05f, 0.05f + FINISHER_INTRO_MIN_TURN},
        {"a large turn stays", true, 1.0f, 1.0f},
        {"the shorter way round", true, 3.5f, 3.5f - 2 * D3DX_PI},
        {"no field", false, 0.0f, FINISHER_INTRO_MIN_TURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectHarness h;
        // Set for the row without a field too, which shows that these values are not used unless
        // the services offer the field.
        StartField.Camera.Set(D3DXVECTOR3(1, 2, 3), c.startYaw, 0.4f, 55.0f);
        // Comes after the new harness, which the last row relies on to start without the field
        // that earlier rows installed.
        if (c.field) EffectServices.GetFieldEnvironment = FakeFieldEnvironment;
        h.Dispatch({.number = 65, .targets = {{0, 0, 5}}});
        const CEffectCamera& camera = CEffectCamera::GetInstance();
        ASSERT_EQ(camera.keys.size(), 2u);
        const CameraKey& from = camera.keys[0];
        const CameraKey& to = camera.keys[1];
        EXPECT_NEAR(from.yaw, 0.0f, 1e-6f);
        EXPECT_NEAR(from.distance, 10.0f, 1e-5f);
        EXPECT_NEAR(to.yaw - from.yaw, c.wantTurn, 1e-6f);
        // Pitch and distance end at the field's values; without a field they stay at the fixture
        // camera's 0 and 10.
        EXPECT_FLOAT_EQ(to.pitch, c.field ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ(to.distance, c.field ? 55.0f : 10.0f);
        EXPECT_EQ(to.roll, 0.0f);
        // The swing's eye is where its angles put it.
        const D3DXVECTOR3 eye = CameraKey::EyeFromAngles(to.lookAt, to.yaw, to.pitch, to.distance);
        EXPECT_NEAR(to.eye.x, eye.x, 1e-4f);
        EXPECT_NEAR(to.eye.y, eye.y, 1e-4f);
        EXPECT_NEAR(to.eye.z, eye.z, 1e-4f);
    }
}

TEST_F(FinisherTest, AnglesFromTheEyeUndoEyeFromAngles) {
    // Eyes all round a look-at point: the angles taken back from each give
    // the same eye again (yaw from the eye toward the look-at point).
    const D3DXVECTOR3 at(3, 1, -2);
    // The yaws stay within half a turn either way and the pitches within a right angle, since
    // other angles could give the same eye and would not come back unchanged. 2.5 and -1.9 test
    // the quadrants behind the point.
    for (float yaw : {0.0f, 0.7f, 2.5f, -1.9f})
        for (float pitch : {-0.6f, 0.0f, 0.3f, 1.2f}) {
            SCOPED_TRACE(std::to_string(yaw) + " " + std::to_string(pitch));
            CameraKey key;
            key.lookAt = at;
            key.eye = CameraKey::EyeFromAngles(at, yaw, pitch, 20);
            // Overwrites yaw, pitch and distance using only the eye and the look-at point.
            key.AnglesFromEye();
            EXPECT_NEAR(key.yaw, yaw, 1e-5f);
            EXPECT_NEAR(key.pitch, pitch, 1e-5f);
            EXPECT_NEAR(key.distance, 20.0f, 1e-4f);
        }
    // A positive pitch puts the eye above the look-at point.
    const D3DXVECTOR3 eye = CameraKey::EyeFromAngles(at, 0, 0.5f, 10);
    EXPECT_GT(eye.y, at.y);
    // Yaw 0 looks along positive z, so the eye stands on the negative side of the point.
    EXPECT_LT(eye.z, at.z);
}

TEST_F(FinisherTest, FieldStartKeyOperations) {
    StartField.Camera.Set(D3DXVECTOR3(7, 8, 9), -3.0f, 0.5f, 120.0f);
    CameraKey key(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 1, 0), 3.0f, 0.1f, 0.2f, 10);
    // Without a field only the roll changes.
    EffectServices.GetFieldEnvironment = [] { return static_cast<const FieldEnv*>(nullptr); };
    key.SetFieldStartLookAt();
    key.TurnToFieldStartYaw();
    key.SetFieldStartPitch();
    key.SetFieldStartDistance();
    // None of the four calls may mark the key as changed when there is no field to copy from.
    EXPECT_EQ(key.anglesChanged, 0);
    EXPECT_EQ(key.yaw, 3.0f);
    key.ClearRoll();
    EXPECT_EQ(key.roll, 0.0f);
    EXPECT_EQ(key.anglesChanged, 1);

    EffectServices.GetFieldEnvironment = FakeFieldEnvironment;
    // Cleared so that the next check sees the mark made by the look-at call and not the one left
    // by the roll.
    key.anglesChanged = 0;
    key.SetFieldStartLookAt();
    EXPECT_EQ(key.anglesChanged, 1);
    EXPECT_EQ(key.lookAt, D3DXVECTOR3(7, 8, 9));
    // From 3.0 the shorter way to -3.0 passes pi.
    key.TurnToFieldStartYaw();
    // Going straight to -3.0 would turn by 6. The same direction written as 3.283 is only 0.283
    // away, so the yaw may end above pi.
    EXPECT_NEAR(key.yaw, -3.0f + 2 * D3DX_PI, 1e-5f);
    key.SetFieldStartPitch();
    key.SetFieldStartDistance();
    EXPECT_EQ(key.pitch, 0.5f);
    EXPECT_EQ(key.distance, 120.0f);
    // This test makes no harness, so it has to take the fake field out of the shared services
    // itself.
    EffectServices_Reset();
}

TEST_F(FinisherTest, TwoFinishersStackTheirHolds) {
    PutMesh("eftest_tornad");
    EffectHarness h(5489, 0.1f);
    h.Dispatch({.number = 55, .targets = Targets(1)});
    // The first finisher is past its intro, so the second dispatch adds its hold to one that a
    // finisher already has.
    h.RunFor(2.0f);
    h.Dispatch({.number = 55, .targets = Targets(2)});
    EXPECT_EQ(CEffectCamera::GetInstance().holdCount, 2);
    // The first ends at 8 s, the second at 10 s: the battle has the camera
    // back only then.
    h.RunFor(7.0f);
    EXPECT_EQ(LiveOf<CTornadoFinisher>(), 1);
    // At 9 s the first tornado has given up its own hold and only the second's remains.
    EXPECT_EQ(CEffectCamera::GetInstance().holdCount, 1);
    EXPECT_EQ(h.CameraHolds(), 1);
    // A hold that ends while another remains must not reach the battle as a release.
    EXPECT_EQ(h.Count(K::CameraRelease), 0);
    // Brings the time to 10.2 s, past the second tornado's end at 10 s.
    h.RunFor(1.2f);
    EXPECT_EQ(LiveOf<CTornadoFinisher>(), 0);
    EXPECT_EQ(h.CameraHolds(), 0);
    // The battle sees the two overlapping holds as one, from the first taken to the last given up.
    EXPECT_EQ(h.Count(K::CameraHold), 1);
    EXPECT_EQ(h.Count(K::CameraRelease), 1);
}

TEST_F(FinisherTest, TheTornadoShowsTopDownAndLeavesItsTopOnTheLastFrame) {
    PutMesh("eftest_tornad");
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        // Launched without the intro, so the tornado's clock starts with the first step.
        auto* tornado = static_cast<CTornadoFinisher*>(TornadoFinisher_Launch({0, 0, 5}));
        ASSERT_NE(tornado->mesh.model, nullptr);
        // The mesh is 8 high and drawn at 1.5 times its size, which makes 12.
        EXPECT_NEAR(tornado->height, 1.5f * 8, 1e-4f);
        // Half of the scaled diagonal of the 4 by 0.5 base: 0.5 * 1.5 * 4.031, about 3.02.
        EXPECT_NEAR(tornado->radius, 0.5f * 1.5f * std::sqrt(16.0f + 0.25f), 1e-4f);
        h.Step();
        h.RunFor(0.8f + 0.5f);
        // Half a second in: the band has come down to 0.75 at the top.
        EXPECT_GT(tornado->mesh.alphaTop, 0.5f);
        EXPECT_LT(tornado->mesh.alphaTop, 1.0f);
        // The bottom stays exactly 2 below the top, so the band moves without changing its slope.
        EXPECT_EQ(tornado->mesh.alphaBottom, tornado->mesh.alphaTop - 2);
        float top = 0, bottom = 0, last = 0;
        while (LiveOf<CTornadoFinisher>() > 0 && h.Frame() < 2000) {
            // Copied before each step because the step that ends the tornado also removes it.
            // After the loop these are the values of its last frame.
            top = tornado->mesh.alphaTop;
            bottom = tornado->mesh.alphaBottom;
            last = tornado->elapsed;
            h.Step();
        }
        EXPECT_LT(last, TORNADO_FINISHER_END);
        // About 1.2 at the top and -0.8 at the bottom: the upper part shows.
        EXPECT_NEAR(top, 1.2f, 1.5f * step + 1e-3f);
        // The band moves 1.5 a second, so the last frame may be off by one step's worth: 0.15 at a
        // step of 0.1 s.
        EXPECT_NEAR(bottom, -0.8f, 1.5f * step + 1e-3f);
        EXPECT_GT(h.Count(K::Draw, "eftest_tornad"), 0);
        EXPECT_GT(h.Count(K::Effect, "CJitterBolt"), 0);
    }
}

TEST_F(FinisherTest, TheIceCrystalGoesAtItsTimeAndTheEffectLater) {
    PutMesh("ice04");
    for (float step : {1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        auto* ice = static_cast<CIceFinisher*>(IceFinisher_Launch({0, 0, 5}));
        float lastDraw = -1, clock = 0;
        // Index of the first event not yet looked at, so each crystal draw is matched with the
        // clock of the frame that recorded it.
        size_t seen = 0;
        while (h.Frame() < 2000) {
            h.Step();
            // Leaves before ice is read again, since the step just taken has removed it.
            if (LiveOf<CIceFinisher>() == 0) break;
            // The clock of this frame's update and draw.
            clock = ice->elapsed;
            const std::vector<EffectEvent>& all = h.Events();
            for (; seen < all.size(); ++seen)
                if (all[seen].kind == K::Draw && all[seen].name == "ice04") lastDraw = clock;
        }
        // The update whose clock reached the end removed it.
        const float ended = clock + step;
        EXPECT_LT(lastDraw, ICE_FINISHER_CRYSTAL_END);
        // The crystal must be drawn up to the last frame before its end; stopping more than one
        // step early would fail.
        EXPECT_GE(lastDraw, ICE_FINISHER_CRYSTAL_END - step - 1e-3f);
        EXPECT_GE(ended + 1e-3f, ICE_FINISHER_END);
        EXPECT_LE(ended, ICE_FINISHER_END + step + 1e-3f);
        // Shards, the shatter's trails and ice pieces, and its rising streaks.
        EXPECT_GT(h.Count(K::Billboard, "cross_00"), 64);
        EXPECT_GT(h.Count(K::Billboard, "ice_04") + h.Count(K::Billboard, "ice_05"), 0);
        // The total is exact at both steps, so a long frame neither loses nor adds ice pieces.
        EXPECT_EQ(h.Count(K::Billboard, "ice_04") + h.Count(K::Billboard, "ice_05"), 64);
        EXPECT_EQ(h.Count(K::Sound, "ef382"), 1);
        // One "ef005" for each twentieth of a second from 2.9 to 3.7 s.
        EXPECT_NEAR(h.Count(K::Sound, "ef005"), 16, 1);
    }
}

TEST_F(FinisherTest, AFinisherWhoseMeshIsMissingOnlyHoldsAndReleases) {
    struct Case {
        const char* name;
        CEffect* (*launch)(const D3DXVECTOR3&);
        std::vector<std::string> sounds;
        int flashes;
    };
    const Case cases[] = {
        {"tornado", TornadoFinisher_Launch, {}, 0},
        // The ice finisher's flash and opening sound still play.
        {"ice", IceFinisher_Launch, {"ef077b"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectHarness h;
        c.launch({0, 0, 5});
        // One update is enough for a finisher without its mesh to end.
        h.Step();
        EXPECT_EQ(LiveOf<CFinisher>(), 0);
        EXPECT_EQ(h.Count(K::CameraHold), 1);
        // Hold and release must still come as a pair, or the battle would never get its camera
        // back.
        EXPECT_EQ(h.Count(K::CameraRelease), 1);
        // No path is started and the light is left alone, so nothing has to be undone after this
        // early end.
        EXPECT_EQ(h.Count(K::CameraPath), 0);
        EXPECT_FALSE(LightIsDimmed(h));
        EXPECT_EQ(h.Names(K::Sound), c.sounds);
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), c.flashes);
    }
}

TEST_F(FinisherTest, TheMusicFadeMovesTheVolumeAndAZeroFadeSetsItsTarget) {
    // The fade's from and to are shares of this volume, so 0.5 means 4000. A value other than
    // 10000 shows that the setting is used.
    MusicVolume = 8000;
    struct Case {
        float duration, from, to;
        std::vector<int> volumes; // at steps of 0.25 s
    };
    // Half of 8000 over four quarter-second steps is 1000 a step, and the starting volume is set
    // too, which makes five values. With no duration only the target is set, once, even where from
    // and to are equal.
    const Case cases[] = {
        {1.0f, 1.0f, 0.5f, {8000, 7000, 6000, 5000, 4000}},
        {0.5f, 0.5f, 1.0f, {4000, 6000, 8000}},
        {0.0f, 1.0f, 0.5f, {4000}},
        {0.0f, 0.5f, 0.5f, {4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        EffectHarness h(5489, 0.25f);
        ASSERT_NE(MusicVolumeFade_Launch(c.duration, c.from, c.to), nullptr);
        EXPECT_TRUE(h.RunUntilDone(3.0f));
        std::vector<int> volumes;
        // Takes every volume set, in order, so an extra or repeated setting fails the comparison
        // as well.
        for (const EffectEvent& e : h.Events(K::Music))
            volumes.push_back(static_cast<int>(e.values[0]));
        EXPECT_EQ(volumes, c.volumes);
    }
    // The volume is global, so it is put back to the value the other tests start from.
    MusicVolume = 10000;
}

} // namespace
