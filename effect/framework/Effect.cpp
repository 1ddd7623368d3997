/*
 * Keeps every registered effect in one slot list and runs the frame over it: the view is taken,
 * the effects are updated, the layers are drawn and the frame is closed. The list's callbacks
 * receive only the effect, so the step and the layer being drawn reach them through the manager. A
 * live count per layer, kept in step by Register and Unregister, lets an empty layer be skipped
 * without touching the device. Clearing deletes in rounds, because a destructor may register new
 * effects.
 */
#include "effect/framework/Effect.h"

#include <string>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectResources.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/media/SoundEffect.h"
#include "sprite/DeviceGuards.h"

namespace {

bool Clearing = false;
bool Enabled = true;

// A clear deletes round after round while destructors make new effects;
// past this many rounds what is left is dropped.
constexpr int ClearRounds = 16;

// Guards the per-layer arrays. An effect with a layer outside the range is still listed and
// updated, but neither counted nor drawn.
bool ValidLayer(int32_t layer) {
    return layer >= 0 && layer < EFFECT_LAYER_COUNT;
}

// With this test a pixel of alpha 7 is dropped and one of alpha 8 is blended.
const RenderStateValue LayerZeroStates[] = {
    {D3DRS_ALPHATESTENABLE, TRUE},          {D3DRS_ALPHAREF, 8},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};
const TextureStageStateValue LayerTwoStages[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE2X}};
const RenderStateValue LayerFourStates[] = {
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_LIGHTING, FALSE},
};

struct LayerStates {
    const RenderStateValue* states;
    int stateCount;
    const TextureStageStateValue* stages;
    int stageCount;
};

// Indexed by layer number. The counts are written by hand and must match the lengths of the arrays
// above.
constexpr LayerStates StatesOfLayer[EFFECT_LAYER_COUNT] = {
    {LayerZeroStates, 6, nullptr, 0}, {nullptr, 0, nullptr, 0},         {nullptr, 0, LayerTwoStages, 1},
    {nullptr, 0, nullptr, 0},         {LayerFourStates, 3, nullptr, 0}, {nullptr, 0, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

} // namespace

EffectManager& Effect_Manager() {
    static EffectManager manager;
    return manager;
}

// ---- CEffect ----------------------------------------------------------------

CEffect::CEffect(int32_t layer, float startTime, bool registerNow) : layer(layer), elapsed(startTime) {
    // The list gets the pointer before the derived constructor has run, so the effects must not be
    // walked until construction is complete.
    if (registerNow) Register();
}

CEffect::~CEffect() {
    life.reset();
    Unregister();
}

std::weak_ptr<const void> CEffect::Life() {
    // The number is never read; only the lifetime of the shared object matters to those who hold
    // the weak pointer.
    if (!life) life = std::make_shared<int>(0);
    return life;
}

bool CEffect::Draw() {
    return true;
}

bool CEffect::Accept(int32_t) {
    return true;
}

void CEffect::Register() {
    // A second registration would take another slot and count the effect twice.
    if (flags & EFFECT_FLAG_REGISTERED) return;
    EffectManager& m = Effect_Manager();
    flags |= EFFECT_FLAG_REGISTERED;
    // Layer 1 keeps creation order: it never takes a freed entry.
    slot = layer == 1 ? m.effects.Append(this) : m.effects.Add(this);
    if (ValidLayer(layer)) ++m.liveCount[layer];
}

void CEffect::Unregister() {
    if (!(flags & EFFECT_FLAG_REGISTERED)) return;
    EffectManager& m = Effect_Manager();
    flags &= ~EFFECT_FLAG_REGISTERED;
    if (m.effects.Get(slot) == this) m.effects.Remove(slot);
    if (ValidLayer(layer)) --m.liveCount[layer];
}

void CEffect::SetLayer(int32_t newLayer) {
    if (flags & EFFECT_FLAG_REGISTERED) {
        // Unregistering comes before the change, so that the count of the old layer is the one
        // lowered.
        Unregister();
        layer = newLayer;
        Register();
    } else {
        layer = newLayer;
    }
}

// ---- The effect frame -------------------------------------------------------

bool Effect_BeginFrame() {
    if (Enabled && !Effect_Manager().effects.IsEmpty()) EffectView().BeginFrame();
    return true;
}

bool Effect_UpdateAll(float dt) {
    CEffectCamera& camera = CEffectCamera::GetInstance();
    camera.Step(dt);
    camera.Apply();
    EffectManager& m = Effect_Manager();
    m.stepTime = dt;
    // Effects appended during the walk wait for the next frame.
    m.effects.ForEach([](CEffect* e) { Effect_UpdateOne(e); }, 0, m.effects.Count());
    m.stepTime = 0;
    return true;
}

bool Effect_UpdateOne(CEffect* effect) {
    if (!effect) return false;
    // An effect that has not been updated yet gets step 0, so its first update sees its start
    // time.
    const float step = (effect->flags & EFFECT_FLAG_UPDATED) ? Effect_Manager().stepTime : 0.0f;
    const float before = effect->elapsed;
    // At a clock of 16777216 a float cannot hold one more: a step of 1 leaves the clock where it
    // was, and Update is given 0, not 1.
    effect->elapsed += step;
    // The step the effect sees is how far its clock moved after rounding, so
    // that elapsed - dt is the previous clock exactly and a moment the
    // clock passes is counted in one frame only.
    if (effect->Update(effect->elapsed - before)) {
        effect->flags |= EFFECT_FLAG_UPDATED;
        return true;
    }
    if (effect->flags & EFFECT_FLAG_KEEP) {
        effect->Unregister();
        // Set even when the first update ended the effect, so if its owner registers it again it
        // goes on with full steps.
        effect->flags |= EFFECT_FLAG_UPDATED;
    } else {
        // The destructor unregisters, which empties the slot while the list is being walked.
        delete effect;
    }
    return false;
}

bool Effect_DrawLayer(int32_t layer) {
    EffectManager& m = Effect_Manager();
    if (!ValidLayer(layer) || m.liveCount[layer] == 0 || m.effects.IsEmpty()) return true;
    const TransformGuard world(D3DTS_WORLD);
    m.drawLayer = layer;
    {
        const LayerStates& l = StatesOfLayer[layer];
        const RenderStateSetter states(l.states, l.stateCount);
        const TextureStageStateSetter stages(l.stages, l.stageCount);
        m.effects.ForEach(Effect_DrawOne, 0, m.effects.Count());
    }
    return true;
}

void Effect_DrawOne(CEffect* effect) {
    // An effect made since the last update is not drawn until its own first update has run.
    if (effect && effect->layer == Effect_Manager().drawLayer && (effect->flags & EFFECT_FLAG_UPDATED))
        effect->Draw();
}

bool Effect_EndFrame() {
    EffectView().EndFrame();
    return true;
}

// ---- Battle start and end ---------------------------------------------------

void Effect_ResetForBattle() {
    Effect_ClearAll();
    Enabled = true;
}

void Effect_SetEnabled(bool on) {
    // The switch changes only after the clear, so destructors still find the effects enabled.
    if (!on && Enabled && !Effect_Manager().effects.IsEmpty()) Effect_ClearAll();
    Enabled = on;
}

bool Effect_IsEnabled() {
    return Enabled;
}

bool Effect_IsClearing() {
    return Clearing;
}

void Effect_ClearAll() {
    EffectManager& m = Effect_Manager();
    // A nested call from a destructor must leave the flag up for the outer call, which is still
    // deleting.
    const bool outer = !Clearing;
    Clearing = true;
    // An effect whose destructor makes a fade goes in one round and the fade in the next, since a
    // round covers only the entries counted at its start.
    for (int round = 0; round < ClearRounds && !m.effects.IsEmpty(); ++round)
        m.effects.ForEach([](CEffect* e) { delete e; }, 0, m.effects.Count());
    // Whatever is still there after the last round is dropped, not deleted:
    // it no longer counts as registered.
    m.effects.ForEach(
        [](CEffect* e) {
            // Without this, a later delete of a dropped effect would lower a live count that has
            // already been set to zero.
            if (e) e->flags &= ~EFFECT_FLAG_REGISTERED;
        },
        0, m.effects.Count());
    m.effects.Clear();
    for (int32_t& count : m.liveCount)
        count = 0;
    if (outer) Clearing = false;
    // The shared textures go last, after the destructors of the effects that used them.
    Effect_FreeBattleTextures();
    Effect_ForgetTextureFormats();
    EffectView().ReleaseTarget();
    Sound_StopFadingSounds();
    CEffectCamera::GetInstance().Reset();
}

EffectResourceList& Effect_GetBattleResources() {
    static EffectResourceList list;
    return list;
}

void Effect_LoadBattleTextures() {
    Effect_KeepBattleTextures();
    EffectResourceList& list = Effect_GetBattleResources();
    list.AddTexture("btltex05", EFFECT_DIVISOR_NONE);
    list.AddTexture("btltex06", EFFECT_DIVISOR_NONE);
    // A mesh whose file is missing is left to its launch, which reports it.
    char path[PATH_BUFFER_SIZE];
    // The path serves only to test that the file exists; the mesh is added by name.
    for (const std::string& name : Effect_BattleMeshes())
        if (Effect_FindMeshFile(path, name.c_str())) list.AddMesh(name.c_str(), name.c_str());
}

void Effect_FreeBattleTextures() {
    Effect_GetBattleResources().Clear();
    Effect_ReleaseKeptTextures();
}
