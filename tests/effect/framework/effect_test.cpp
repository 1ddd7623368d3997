// The effect manager: registration and slots, the order and steps of one
// effect frame, the layers and their states, and clearing at battle end.
#include "effect/framework/Effect.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/core/EffectRequest.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectResources.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/Weather.h"
#include "engine/graphics/D3DTexture.h"
#include "tests/effect/EffectFixture.h"

namespace {

std::vector<std::string> Events;

// An effect that writes what happens to it into Events and does what its
// test gives it.
class Probe : public CEffect {
  public:
    Probe(std::string name, int32_t layer, float start = 0.0f)
        : CEffect(layer, start, true), name(std::move(name)) {}
    ~Probe() override {
        Events.push_back("delete " + name);
        if (onDelete) onDelete();
    }
    bool Update(float dt) override {
        steps.push_back(dt);
        Events.push_back("update " + name + " " + std::to_string(dt));
        return onUpdate ? onUpdate(dt) : true;
    }
    bool Draw() override {
        Events.push_back("draw " + name);
        if (onDraw) onDraw();
        return true;
    }

    std::string name;
    std::vector<float> steps;
    std::function<bool(float)> onUpdate;
    std::function<void()> onDraw;
    std::function<void()> onDelete;
};

class EffectManagerTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Events.clear();
    }
    static int32_t Slots() { return Effect_Manager().effects.Count(); }
    static bool Has(const std::string& event) {
        for (const std::string& e : Events)
            if (e == event) return true;
        return false;
    }
};

TEST_F(EffectManagerTest, SlotsAreReusedEarliestFirstExceptByLayerOne) {
    auto* a = new Probe("a", 0);
    auto* b = new Probe("b", 2);
    auto* c = new Probe("c", 3);
    EXPECT_EQ(a->slot, 0);
    EXPECT_EQ(b->slot, 1);
    EXPECT_EQ(c->slot, 2);
    delete c;
    delete a;
    // Layer 1 always appends; the others take the earliest freed slot.
    auto* one = new Probe("one", 1);
    EXPECT_EQ(one->slot, 3);
    auto* d = new Probe("d", 2);
    EXPECT_EQ(d->slot, 2);
    auto* e = new Probe("e", 6);
    EXPECT_EQ(e->slot, 0);
    EXPECT_EQ(Slots(), 4);
    // A freed layer-1 slot serves the others.
    delete one;
    auto* f = new Probe("f", 4);
    EXPECT_EQ(f->slot, 3);
    const int32_t* live = Effect_Manager().liveCount;
    EXPECT_EQ(live[0] + live[1] + live[3] + live[5], 0);
    EXPECT_EQ(live[2], 2);
    EXPECT_EQ(live[4], 1);
    EXPECT_EQ(live[6], 1);
    // Moving layers registers again.
    b->SetLayer(5);
    EXPECT_EQ(live[2], 1);
    EXPECT_EQ(live[5], 1);
}

TEST_F(EffectManagerTest, EffectsMadeDuringTheWalkWaitOrRunByWhereTheyLand) {
    // Slots 0..3; slot 2 freed before the frame.
    auto* a = new Probe("a", 2);
    auto* b = new Probe("b", 2);
    auto* gone = new Probe("gone", 2);
    new Probe("d", 2);
    delete gone;
    Probe* above = nullptr;
    Probe* beyond = nullptr;
    a->onUpdate = [&](float) {
        if (!above) above = new Probe("above", 2); // takes freed slot 2, ahead of the walk
        return true;
    };
    b->onUpdate = [&](float) {
        if (!beyond) beyond = new Probe("beyond", 2); // appended at 4, past the count taken
        return true;
    };
    Effect_UpdateAll(0.25f);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->slot, 2);
    EXPECT_EQ(above->steps, std::vector<float>({0.0f}));
    EXPECT_EQ(beyond->slot, 4);
    EXPECT_TRUE(beyond->steps.empty());

    // Below the walk: a freed slot 0 taken by an effect that b makes.
    Probe* below = nullptr;
    a->onUpdate = [](float) { return false; };
    b->onUpdate = [&](float) {
        if (!below) below = new Probe("below", 2);
        return true;
    };
    Effect_UpdateAll(0.5f);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->slot, 0);
    EXPECT_TRUE(below->steps.empty());
    EXPECT_EQ(beyond->steps, std::vector<float>({0.0f}));
    Effect_UpdateAll(0.5f);
    EXPECT_EQ(below->steps, std::vector<float>({0.0f}));
    EXPECT_EQ(beyond->steps, std::vector<float>({0.0f, 0.5f}));
}

TEST_F(EffectManagerTest, StartTimeHoldsThroughTheFirstUpdate) {
    auto* p = new Probe("p", 6, 1.5f);
    Effect_UpdateAll(0.1f);
    EXPECT_FLOAT_EQ(p->elapsed, 1.5f);
    Effect_UpdateAll(0.1f);
    EXPECT_FLOAT_EQ(p->elapsed, 1.6f);
    ASSERT_EQ(p->steps.size(), 2u);
    EXPECT_EQ(p->steps[0], 0.0f);
    EXPECT_FLOAT_EQ(p->steps[1], 0.1f);
    EXPECT_EQ(Effect_Manager().stepTime, 0.0f);
}

TEST_F(EffectManagerTest, AMomentTheClockPassesIsCountedInOneFrameOnly) {
    // At 1/60 s the float clock reaches 0.1 a hair above it, and the next
    // clock minus the full step lands a hair below: the step an effect sees
    // is how far its clock really moved.
    struct Counter : CEffect {
        Counter() : CEffect(6, 0.0f, true) {}
        bool Update(float dt) override {
            passed += EmitCountThisFrame(0.1, elapsed, dt);
            crossed += CrossedThisFrame(0.1f, elapsed, dt) ? 1 : 0;
            return true;
        }
        int passed = 0, crossed = 0;
    };
    for (float step : {1.0f / 60.0f, 1.0f / 24.0f, 0.05f, 0.1f}) {
        SCOPED_TRACE(step);
        Effect_ClearAll();
        auto* c = new Counter;
        for (int i = 0; i <= static_cast<int>(3.0f / step); ++i)
            Effect_UpdateAll(step);
        // The counts add up to the multiples the clock has passed.
        EXPECT_EQ(c->passed, static_cast<int>(static_cast<double>(c->elapsed) * 10.0));
        EXPECT_EQ(c->crossed, 1);
    }
}

TEST_F(EffectManagerTest, FinishedEffectsAreDeletedOrLeftToTheirOwner) {
    auto* once = new Probe("once", 2);
    once->onUpdate = [](float) { return false; };
    auto* kept = new Probe("kept", 2);
    kept->flags |= EFFECT_FLAG_KEEP;
    kept->onUpdate = [](float) { return false; };
    Effect_UpdateAll(0.1f);
    Effect_DrawLayer(2);
    // Ended in its first update: deleted, never drawn.
    EXPECT_TRUE(Has("delete once"));
    EXPECT_FALSE(Has("draw once"));
    EXPECT_FALSE(Has("delete kept"));
    EXPECT_EQ(kept->flags & (EFFECT_FLAG_REGISTERED | EFFECT_FLAG_UPDATED), EFFECT_FLAG_UPDATED);
    EXPECT_EQ(Effect_Manager().liveCount[2], 0);
    delete kept;
}

TEST_F(EffectManagerTest, EffectsAreDrawnFromTheirFirstUpdateOnInTheirLayerOnly) {
    new Probe("a", 2);
    Effect_UpdateAll(0.1f);
    new Probe("late", 2); // made between update and draw
    new Probe("other", 3);
    Effect_DrawLayer(2);
    EXPECT_TRUE(Has("draw a"));
    EXPECT_FALSE(Has("draw late"));
    EXPECT_FALSE(Has("draw other"));
    EXPECT_EQ(Effect_Manager().drawLayer, 2);
}

TEST_F(EffectManagerTest, LayersDrawUnderTheirStatesAndPutEverythingBack) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, 96);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    D3DApp->SetTransform(D3DTS_WORLD, &world);
    const Plat_D3DState before = Null()->State();

    struct Case {
        int layer;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        DWORD colorOp;
    };
    const Case cases[] = {
        {0,
         {{D3DRS_ALPHATESTENABLE, 1},
          {D3DRS_ALPHAREF, 8},
          {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
          {D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}},
         D3DTOP_MODULATE},
        {1, {{D3DRS_ALPHAREF, 96}, {D3DRS_LIGHTING, 1}}, D3DTOP_MODULATE},
        {2, {{D3DRS_ALPHAREF, 96}, {D3DRS_LIGHTING, 1}}, D3DTOP_MODULATE2X},
        {3, {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_FOGENABLE, 1}}, D3DTOP_MODULATE},
        {4, {{D3DRS_SPECULARENABLE, 0}, {D3DRS_FOGENABLE, 0}, {D3DRS_LIGHTING, 0}}, D3DTOP_MODULATE},
        {5, {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_SPECULARENABLE, 1}}, D3DTOP_MODULATE},
    };
    for (const Case& c : cases) {
        auto* p = new Probe("p" + std::to_string(c.layer), c.layer);
        bool drawn = false;
        p->onDraw = [&] {
            drawn = true;
            for (auto [state, value] : c.states) {
                DWORD v = 0;
                device->GetRenderState(state, &v);
                EXPECT_EQ(v, value) << "layer " << c.layer << " state " << state;
            }
            DWORD op = 0;
            device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
            EXPECT_EQ(op, c.colorOp) << "layer " << c.layer;
            D3DXMATRIX moved;
            D3DXMatrixTranslation(&moved, 9, 9, 9);
            D3DApp->SetTransform(D3DTS_WORLD, &moved);
        };
        Effect_UpdateAll(0);
        Effect_DrawLayer(c.layer);
        EXPECT_TRUE(drawn) << "layer " << c.layer;
        const Plat_D3DState& after = Null()->State();
        EXPECT_EQ(std::memcmp(after.renderStates, before.renderStates, sizeof before.renderStates), 0)
            << "layer " << c.layer;
        EXPECT_EQ(std::memcmp(after.stageStates, before.stageStates, sizeof before.stageStates), 0);
        EXPECT_EQ(std::memcmp(&after.world[0], &before.world[0], sizeof(D3DMATRIX)), 0);
        delete p;
    }
    // A layer out of range draws nothing.
    auto* controller = new Probe("controller", 6);
    Effect_UpdateAll(0);
    EXPECT_TRUE(Effect_DrawLayer(7));
    EXPECT_TRUE(Effect_DrawLayer(-1));
    EXPECT_FALSE(Has("draw controller"));
    delete controller;
}

TEST_F(EffectManagerTest, AnEmptyLayerLeavesTheDeviceAlone) {
    new Probe("busy", 2);
    Effect_UpdateAll(0);
    const size_t draws = Null()->Draws().size();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 4, 5, 6);
    D3DApp->SetTransform(D3DTS_WORLD, &world);
    D3DApp->Device->SetRenderState(D3DRS_ALPHAREF, 77);
    for (int layer : {0, 1, 3, 4, 5})
        EXPECT_TRUE(Effect_DrawLayer(layer));
    EXPECT_FALSE(Has("draw busy"));
    EXPECT_EQ(Null()->Draws().size(), draws);
    DWORD ref = 0;
    D3DApp->Device->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(ref, 77u);
}

TEST_F(EffectManagerTest, TheFrameSnapshotIsTakenOnlyWithEffects) {
    EXPECT_TRUE(Effect_BeginFrame());
    EXPECT_FALSE(EffectView().Began());
    new Probe("p", 6);
    EXPECT_TRUE(Effect_BeginFrame());
    EXPECT_TRUE(EffectView().Began());
    EXPECT_TRUE(Effect_EndFrame());
    EXPECT_FALSE(EffectView().Began());
}

// Switched off, the effects make nothing the battle could wait for or draw:
// what lives goes, no frame begins, the dispatcher launches neither the
// number's launcher nor the fallback and no weather starts. The next
// battle's reset switches them on again.
TEST_F(EffectManagerTest, SwitchedOffTheEffectsLaunchNothingUntilTheNextBattle) {
    static int launches;
    launches = 0;
    Effect_RegisterLauncher(7, [](const EffectLaunch&) -> CEffect* {
        ++launches;
        return new Probe("launched", 6);
    });
    Effect_SetFallbackLauncher([](const D3DXVECTOR3&) -> CEffect* {
        ++launches;
        return new Probe("smoke", 6);
    });
    const D3DXVECTOR3 target(1, 2, 3);
    EFFECTREQUEST request;
    request.targetCount = 1;
    request.targetPoints = &target;

    new Probe("live", 6);
    Effect_SetEnabled(false);
    EXPECT_FALSE(Effect_IsEnabled());
    EXPECT_TRUE(Has("delete live"));
    EXPECT_TRUE(Effect_Manager().effects.IsEmpty());
    for (int32_t number : {7, 3}) { // a launcher's number, one left to the fallback
        request.effectNumber = number;
        EXPECT_EQ(Effect_Dispatch(&request), nullptr) << number;
    }
    EXPECT_EQ(launches, 0);
    Weather_Start(1, 0.0f, 0);
    EXPECT_EQ(CWeatherEffect::GetCurrent(), nullptr);
    new Probe("made directly", 6);
    EXPECT_TRUE(Effect_BeginFrame());
    EXPECT_FALSE(EffectView().Began());
    Effect_SetEnabled(false); // already off: nothing more is deleted
    EXPECT_FALSE(Has("delete made directly"));

    Effect_ResetForBattle();
    EXPECT_TRUE(Effect_IsEnabled());
    EXPECT_TRUE(Has("delete made directly"));
    for (int32_t number : {7, 3}) {
        request.effectNumber = number;
        EXPECT_NE(Effect_Dispatch(&request), nullptr) << number;
    }
    EXPECT_EQ(launches, 2);
    EXPECT_TRUE(Effect_BeginFrame());
    EXPECT_TRUE(EffectView().Began());
    Effect_EndFrame();
    Weather_Start(1, 0.0f, 0);
    EXPECT_NE(CWeatherEffect::GetCurrent(), nullptr);
    Weather_Stop();
    Effect_ClearLaunchers();
}

TEST_F(EffectManagerTest, TheUpdateStepsAndAppliesTheEffectCameraFirst) {
    // A held camera on a path from x = 0 to x = 10 over one second: the
    // effects of a frame already see the view the camera moved to.
    CEffectCamera& camera = CEffectCamera::GetInstance();
    camera.Hold();
    camera.ClearKeys();
    CameraKey key;
    key.SetDistance(10);
    key.Sync();
    camera.AddKey(key, 0);
    key.SetLookAt(10, 0, 0);
    key.Sync();
    camera.AddKey(key, 1.0f);
    camera.Play();
    static float seen;
    seen = -1;
    auto* p = new Probe("p", 6);
    p->onUpdate = [](float) {
        seen = D3DApp->LookAt.x;
        return true;
    };
    Effect_UpdateAll(0.5f);
    EXPECT_FLOAT_EQ(seen, 5.0f);
    EXPECT_FLOAT_EQ(EffectView().LookAt().x, 5.0f);
    Effect_ClearAll();
    EXPECT_FALSE(camera.IsHeld());
    EXPECT_TRUE(camera.keys.empty());
}

// A music fade back to normal, as the finishers make in their destructors:
// it moves the volume over its life, or sets it at once when it will not run.
float Volume = 0.5f;
class Fade : public CEffect {
  public:
    explicit Fade(float target) : CEffect(6, 0.0f, true), target(target) {
        if (Effect_IsClearing()) Volume = target;
    }
    bool Update(float) override {
        Volume = target;
        return false;
    }
    float target;
};

TEST_F(EffectManagerTest, ClearingDeletesEverythingIncludingWhatDestructorsMake) {
    Volume = 0.5f;
    auto* finisher = new Probe("finisher", 6);
    finisher->onDelete = [] { new Fade(1.0f); };
    auto* kept = new Probe("kept", 2);
    kept->flags |= EFFECT_FLAG_KEEP;
    // A chain: the first destructor makes an effect whose destructor makes another.
    auto* chain = new Probe("chain", 3);
    chain->onDelete = [] {
        auto* next = new Probe("next", 3);
        next->onDelete = [] { new Probe("last", 1); };
    };
    Effect_UpdateAll(0.1f);
    EXPECT_FALSE(Effect_IsClearing());
    Effect_ClearAll();
    EXPECT_FALSE(Effect_IsClearing());
    EXPECT_TRUE(Has("delete finisher"));
    EXPECT_TRUE(Has("delete kept"));
    EXPECT_TRUE(Has("delete next"));
    EXPECT_TRUE(Has("delete last"));
    EXPECT_FLOAT_EQ(Volume, 1.0f);
    EXPECT_TRUE(Effect_Manager().effects.IsEmpty());
    EXPECT_EQ(Slots(), 0);
    for (int32_t n : Effect_Manager().liveCount)
        EXPECT_EQ(n, 0);
}

// Each one deleted makes another.
struct Hydra : CEffect {
    Hydra() : CEffect(6, 0.0f, true) { last = this; }
    ~Hydra() override {
        if (++deaths < 1000) new Hydra();
    }
    bool Update(float) override { return true; }
    static inline int deaths = 0;
    static inline Hydra* last = nullptr;
};

TEST_F(EffectManagerTest, AnEffectThatKeepsMakingEffectsCannotHoldTheClearForever) {
    Hydra::deaths = 0;
    new Hydra();
    Effect_ClearAll();
    EXPECT_EQ(Slots(), 0);
    EXPECT_LT(Hydra::deaths, 1000);
    // The one dropped is the program's to delete now.
    Hydra::deaths = 1000;
    EXPECT_FALSE(Hydra::last->flags & EFFECT_FLAG_REGISTERED);
    delete Hydra::last;
    // What was dropped no longer counts as registered anywhere.
    new Probe("after", 2);
    EXPECT_EQ(Effect_Manager().liveCount[2], 1);
}

TEST_F(EffectManagerTest, BattleTexturesLoadFullSizeAndGoWithTheClear) {
    FieldReduce = 2;
    const std::vector<std::uint8_t> png = WritePngSolid(8, 8, 0xFF00FF00);
    for (const char* name : {"btltex05", "btltex06"})
        folders->Put(std::string("bmp/effect/") + name + ".png", png);
    Effect_ResetForBattle();
    Effect_LoadBattleTextures();
    const std::vector<D3DTexture*>& textures = Effect_GetBattleResources().Textures();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0]->ImageWidth, 8u);
    EXPECT_EQ(textures[1]->ImageWidth, 8u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    Effect_ClearAll();
    EXPECT_TRUE(Effect_GetBattleResources().Textures().empty());
}

} // namespace
