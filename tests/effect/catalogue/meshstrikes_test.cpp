// Falling and rising mesh strikes on the effect harness.
#include "effect/catalogue/MeshStrikes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectResources.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "platform/d3d9/null_device.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

using K = EffectEventKind;

// Launches the mesh strikes on an EffectHarness and checks what they play, shake, draw and leave
// behind. Some tests dispatch a strike by its number and read the events the harness recorded;
// others construct or launch one strike directly and read its fields between updates. SetUp
// supplies pictures but no meshes, so a test that needs a mesh calls PutMeshes before anything is
// launched, and one test leaves that call out to see a strike fail to find its model.
class MeshStrikesTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"circle_18", "effect09"});
    }
    // Writes the same flat two by two quad under all five names, because these tests need models
    // that load and not particular shapes.
    void PutMeshes() {
        for (const char* name : {"crush_break", "meteo_break", "ice_rock01_baek", "divo01", "space_stone01"})
            folders->Put(std::string("mesh/obj/") + name + ".x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    }
    // Whole effect frames without any layer drawn.
    static void UpdateOnly(float dt, int frames) {
        // Begins, updates and ends each frame but draws nothing in between, so whatever happens
        // here comes from the updates alone.
        for (int i = 0; i < frames; ++i) {
            Effect_BeginFrame();
            Effect_UpdateAll(dt);
            Effect_EndFrame();
        }
    }
};

// The sounds of one strike in playing order. The lists are compared whole, so a repeated name such
// as ef376, first and last here, has to be heard twice.
const std::vector<std::string> IceSounds = {"ef376", "ef093", "ef095", "ef376"};
const std::vector<std::string> SpikeSounds = {"ef073", "ef060", "ef060", "ef061"};
const std::vector<std::string> MeteorSounds = {"ef073", "ef060", "ef061", "ef803"};

TEST_F(MeshStrikesTest, EachNumberRunsItsCourse) {
    PutMeshes();
    // In each of the three runs longestLife lies beyond controllerTime, here 3.6 against 3.05,
    // since what a strike sets off can outlast the strike itself.
    CheckRuns({.number = 11,
               .controllerTime = 3.05f,
               .controllers = LiveOf<CFallingIceRock>,
               .longestLife = 3.6f,
               .sounds = IceSounds,
               .flashesPerPoint = 2,
               .shakesPerPoint = 2});
    // Number 5 expects one flash and two shakes and number 6 the reverse, so counts swapped
    // between the two would show.
    CheckRuns({.number = 5,
               .controllerTime = 2.45f,
               .controllers = LiveOf<CRisingRockSpike>,
               .longestLife = 3.0f,
               .sounds = SpikeSounds,
               .flashesPerPoint = 1,
               .shakesPerPoint = 2});
    CheckRuns({.number = 6,
               .controllerTime = 2.5f,
               .controllers = LiveOf<CFallingMeteor>,
               .longestLife = 3.1f,
               .sounds = MeteorSounds,
               .flashesPerPoint = 2,
               .shakesPerPoint = 1});
}

TEST_F(MeshStrikesTest, TheMeshesDrawInTheirLayers) {
    PutMeshes();
    struct Case {
        int32_t number;
        int layer;
    };
    // Half a second falls well inside each strike's run, whose controllers last 2.45 s or more, so
    // the mesh is still there to be drawn.
    for (const Case& c : {Case{5, 0}, Case{6, 0}, Case{11, 2}}) {
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
        h.RunFor(0.5f);
        int meshDraws = 0;
        // Draws recorded under "(none)" are taken as the mesh's own. The strike's other draws are
        // passed over, as they may belong to another layer.
        for (const EffectEvent& d : h.Events(K::Draw))
            if (d.name == "(none)") {
                EXPECT_EQ(d.layer, c.layer) << c.number;
                ++meshDraws;
            }
        // Without this count the layer check would also pass for a strike that drew no mesh at
        // all.
        EXPECT_GT(meshDraws, 0) << c.number;
    }
}

// PutMeshes is left out here, so the launches find no model. One step must be enough to remove the
// strike, while the effects and sounds begun at its start carry on.
TEST_F(MeshStrikesTest, AStrikeWithoutItsMeshEndsAtOnceButItsStartStillShows) {
    for (int32_t number : {5, 6, 11, 152}) {
        SCOPED_TRACE(number);
        EffectHarness h;
        h.Dispatch({.number = number, .targets = {{0, 0, 5}}});
        h.Step();
        EXPECT_EQ(LiveOf<CMeshStrike>(), 0);
        // These are the first two of the four SpikeSounds; the later two belong to the part of the
        // strike that is cut off.
        if (number == 5) {
            EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef073", "ef060"}));
        }
        if (number == 6 || number == 11) {
            EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 1);
            EXPECT_EQ(h.Count(K::Shape, "effect06"), 1); // the falling glow
        }
        // The remaining start effects must still finish by themselves within the limit of 4.
        EXPECT_TRUE(h.RunUntilDone(4));
    }
}

// A battle loads the strikes' meshes at its start (those whose files exist):
// a strike launched later shares the loaded mesh instead of reading its file,
// and the battle's clear lets them go.
TEST_F(MeshStrikesTest, TheBattleLoadsTheMeshesThatItsStrikesShare) {
    PutMeshes();
    EffectHarness h;
    Effect_LoadBattleTextures();
    const std::vector<D3DObject*>& loaded = Effect_GetBattleResources().Meshes();
    // PutMeshes writes five files, but the battle loads three of them: divo01 and space_stone01
    // are not in its set.
    ASSERT_EQ(loaded.size(), 3u); // no thrown weapon's model is in this folder
    for (const char* name : {"crush_break", "meteo_break", "ice_rock01_baek"}) {
        D3DObject* mesh = D3D_FindObject(name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), mesh), loaded.end()) << name;
    }
    auto* strike = static_cast<CMeshStrike*>(FallingIceRock_Launch(D3DXVECTOR3(0, 0, 5), true));
    ASSERT_NE(strike, nullptr);
    // Comparing pointers shows that the strike uses the very object the battle loaded, not a
    // second copy under the same name.
    EXPECT_EQ(strike->mesh, D3D_FindObject("ice_rock01_baek"));
    // The clear ends the strike as well as the battle's hold on the meshes, so the name can no
    // longer be found afterwards. The strike pointer must not be read past this point.
    Effect_ClearAll();
    EXPECT_TRUE(Effect_GetBattleResources().Meshes().empty());
    EXPECT_EQ(D3D_FindObject("ice_rock01_baek"), nullptr);
}

TEST_F(MeshStrikesTest, AStepPastBothBurstsFiresBothInOrder) {
    PutMeshes();
    // The long step jumps over both bursts at once and the short one meets them separately. Both
    // have to give the same totals.
    for (float step : {2.0f, 1.0f / 60.0f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        h.Dispatch({.number = 11, .targets = {{0, 0, 5}}});
        // Two steps of 2 s make 4 s, past the strike's 3.05 s, so everything has fired by now. Two
        // short steps make a thirtieth of a second, which is why the checks below apply to the
        // long step alone.
        h.Step(2);
        if (step == 2.0f) {
            EXPECT_EQ(h.Names(K::Sound), IceSounds);
            const std::vector<EffectEvent> shakes = h.Events(K::CameraShake);
            ASSERT_EQ(shakes.size(), 2u);
            // The differing strengths, 0.6 and then 1.0, show that the first burst was handled
            // before the second.
            EXPECT_FLOAT_EQ(shakes[0].values[0], 0.6f);
            EXPECT_FLOAT_EQ(shakes[1].values[0], 1.0f);
        }
        EXPECT_TRUE(h.RunUntilDone(20));
        EXPECT_EQ(h.Names(K::Sound), IceSounds);
        // Totals over the whole run: a burst skipped or fired twice at either step length would
        // change them.
        EXPECT_EQ(h.Count(K::Billboard, "circle_11"), 2);
        EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 12);
    }
}

TEST_F(MeshStrikesTest, TheMeshAnimationWaitsForTheSecondBurst) {
    PutMeshes();
    EffectHarness h;
    auto* rock = static_cast<CFallingIceRock*>(FallingIceRock_Launch({0, 0, 5}, true));
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(rock->mesh, nullptr);
    bool burst = false;
    float afterBurst = 0;
    for (int i = 0; i < 150 && LiveOf<CFallingIceRock>() > 0; ++i) {
        h.Step();
        if (!rock->secondBurst) {
            EXPECT_EQ(rock->postClock, 0);
        } else {
            // The frame in which the burst is first seen adds nothing, so the expected clock
            // starts at 0 there and gains one step length in each later frame. Three frames after
            // the burst it stands at three steps.
            if (burst) afterBurst += h.StepLength();
            burst = true;
            EXPECT_NEAR(rock->postClock, afterBurst, 1e-4f);
        }
    }
    EXPECT_TRUE(burst);
}

TEST_F(MeshStrikesTest, FramesWithoutADrawLoseNothing) {
    PutMeshes();
    struct Case {
        int32_t number;
        std::vector<std::string> sounds;
        int shakes;
    };
    for (const Case& c : {Case{11, IceSounds, 2}, Case{5, SpikeSounds, 2}, Case{6, MeteorSounds, 1}}) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
        // 240 frames of a sixtieth make 4 s, longer than the 3.6 s of the longest strike, so all
        // of them must be over without a single draw.
        UpdateOnly(1.0f / 60.0f, 240);
        EXPECT_EQ(LiveOf<CMeshStrike>(), 0);
        EXPECT_EQ(h.Names(K::Sound), c.sounds);
        EXPECT_EQ(h.Count(K::CameraShake), c.shakes);
    }
}

TEST_F(MeshStrikesTest, TheModelBurstDropsAndSquashes) {
    PutMeshes();
    // The list of sounds is the same for one point and for three, so it is played once per launch,
    // while the shakes are counted per point.
    for (int points : {1, 3}) {
        EffectHarness h(5489, 0.05f);
        EffectHarnessRequest r{.number = 152};
        for (int i = 0; i < points; ++i)
            r.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
        h.Dispatch(r);
        ASSERT_EQ(LiveOf<CSquashDrop>(), points);
        EXPECT_TRUE(h.RunUntilDone(4));
        // The tolerance allows for about two of the 0.05 s steps.
        EXPECT_NEAR(h.Time(), 2.55f, 0.11f);
        EXPECT_EQ(h.Names(K::Sound), (std::vector<std::string>{"ef073", "ef060", "ef061", "ef803", "ef084"}));
        EXPECT_EQ(h.Count(K::CameraShake), points);
        EXPECT_EQ(h.Count(K::CameraHold), 0);
    }
    struct Case {
        float c;
        D3DXVECTOR3 factor;
    };
    // The factor runs in straight lines between its corners at 0, 0.2, 0.5 and 0.7 s. At 0.1 it is
    // halfway from 1 to 2 across and from 1 to 0.5 in height, giving 1.5 and 0.75. At 0.35,
    // halfway between squashed and stretched, every axis is (2 + 0.5) / 2 = 1.25. From 0.7 on the
    // shape is unchanged.
    const Case cases[] = {{0, {1, 1, 1}},          {0.1f, {1.5f, 0.75f, 1.5f}},
                          {0.2f, {2, 0.5f, 2}},    {0.35f, {1.25f, 1.25f, 1.25f}},
                          {0.5f, {0.5f, 2, 0.5f}}, {0.6f, {0.75f, 1.5f, 0.75f}},
                          {0.7f, {1, 1, 1}},       {3.0f, {1, 1, 1}}};
    for (const Case& c : cases) {
        const D3DXVECTOR3 f = CSquashDrop::SquashFactor(c.c);
        EXPECT_NEAR(f.x, c.factor.x, 1e-5f) << c.c;
        EXPECT_NEAR(f.y, c.factor.y, 1e-5f) << c.c;
        EXPECT_NEAR(f.z, c.factor.z, 1e-5f) << c.c;
    }
}

TEST_F(MeshStrikesTest, AMeteorWithItsCameraPathHoldsAndGivesTheCameraBack) {
    PutMeshes();
    EffectHarness h;
    auto* meteor = new CFallingMeteor({0, 0, 5}, 40, {3.3f, 6.6f, 3.3f}, true, false);
    // No update has run yet, so the constructor itself has to take the camera and lay down the
    // path, 1.02 s long.
    EXPECT_TRUE(CEffectCamera::GetInstance().IsHeld());
    EXPECT_EQ(CEffectCamera::GetInstance().keys.size(), 4u);
    EXPECT_FLOAT_EQ(CEffectCamera::GetInstance().totalTime, 0.5f + 0.35f + 0.17f);
    // The path has not been played at all, so the camera can come back only through the meteor's
    // destruction.
    delete meteor;
    EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
}

TEST_F(MeshStrikesTest, ARisingStoneShowsAboveItsPlaneOnly) {
    PutMeshes();
    EffectHarness h;
    // The plane keeps points where y - 0.5 is at least 0, the part of the stone above height 0.5.
    const float plane[4] = {0, 1, 0, -0.5f};
    auto* stone = new CRisingStone("space_stone01", 1.0f, {2, 2, 2}, {0, -4, 5}, 6, 1.0f, plane);
    ASSERT_NE(stone->mesh, nullptr);
    // A first update of no length starts the stone, so the half second that follows counts in
    // full.
    Effect_UpdateAll(0);
    Effect_UpdateAll(0.5f);
    // The rise is eased by the square of the time: halfway through, 0.5 * 0.5 = 0.25 of the 6
    // units are covered, which puts the stone at -2.5.
    EXPECT_NEAR(stone->current.y, -4 + 0.25f * 6, 1e-4f);
    Plat_NullDevice* device = Plat_NullDevice::From(D3DApp->Device);
    // Dropping the earlier records leaves the stone's own draws as the ones examined below.
    device->ClearRecords();
    D3DApp->Device->BeginScene();
    stone->Draw();
    D3DApp->Device->EndScene();
    ASSERT_FALSE(device->Draws().empty());
    for (const Plat_NullDrawRecord& d : device->Draws()) {
        // The render state is a mask of planes; this value means that plane 0 and no other was
        // clipping.
        EXPECT_EQ(d.state.renderStates[D3DRS_CLIPPLANEENABLE], static_cast<DWORD>(D3DCLIPPLANE0));
        EXPECT_EQ(d.state.clipPlanes[0][1], 1.0f);
        EXPECT_EQ(d.state.clipPlanes[0][3], -0.5f);
    }
    // Starts as 1 so that the check cannot pass on a value that was not written. Clipping has to
    // be off again after the draw, or whatever is drawn next would be cut by the stone's plane.
    DWORD enabled = 1;
    D3DApp->Device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
    // This brings the stone to its full 1 s, at which it must be gone.
    Effect_UpdateAll(0.5f);
    EXPECT_EQ(LiveOf<CRisingStone>(), 0);
}

} // namespace
