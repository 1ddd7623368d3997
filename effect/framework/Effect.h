// The effect framework: `CEffect`, the base of every battle visual effect,
// and the one manager that owns every live effect, advances them once per
// effect frame (a new effect's first update gets a step of 0) and draws them
// in the layers the battle calls at fixed points of its frame:
//   0 end of the field's first pass, after layer 4 (alpha test 8, blending)
//   1 the second pass, when the battle has items there (creation order kept)
//   2 the third pass, stage 0 colour MODULATE2X (the usual particle layer)
//   3 the fourth, darkening pass (billboards premultiply their colour)
//   4 end of the first pass, before layer 0 (specular, fog, lighting off)
//   5 after the whole scene (cut-in pictures)
//   6 never drawn (controllers, lights, camera scripts)
#pragma once

#include <cstdint>
#include <memory>

#include "effect/framework/SlotList.h"

class EffectResourceList;

constexpr uint32_t EFFECT_FLAG_REGISTERED = 0x1;
constexpr uint32_t EFFECT_FLAG_UPDATED = 0x2; // has had its first update
constexpr uint32_t EFFECT_FLAG_KEEP = 0x4;    // when finished, only unregistered: its owner deletes it

constexpr int32_t EFFECT_LAYER_COUNT = 7;

class CEffect {
  public:
    // Launchers register at once; a class may register later.
    CEffect(int32_t layer, float startTime, bool registerNow);
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // dt is 0 at the first update; false ends the effect.
    virtual bool Update(float dt) = 0;
    virtual bool Draw();
    virtual bool Accept(int32_t value);

    void Register();
    void Unregister();
    // A registered effect registers again in the new layer (it may move).
    void SetLayer(int32_t newLayer);
    // Expires when the effect is deleted: what others who keep the effect
    // test before they reach it (EffectHandle.h).
    std::weak_ptr<const void> Life();

    int32_t slot = -1;
    uint32_t flags = 0;
    int32_t layer;
    float elapsed; // the start time plus every step after the first

  private:
    std::shared_ptr<const void> life; // made on the first Life()
};

struct EffectManager {
    SlotList<CEffect> effects;
    int32_t liveCount[EFFECT_LAYER_COUNT] = {};
    int32_t drawLayer = 0;
    float stepTime = 0; // only inside Effect_UpdateAll
};

EffectManager& Effect_Manager();

// The battle's per-frame calls.
bool Effect_BeginFrame();
bool Effect_UpdateAll(float dt);
bool Effect_UpdateOne(CEffect* effect);
bool Effect_DrawLayer(int32_t layer);
void Effect_DrawOne(CEffect* effect);
bool Effect_EndFrame();

// Battle start and end. The reset switches the effects on.
void Effect_ResetForBattle();
// The effects' switch. While off no effect frame begins, the dispatcher
// launches nothing (it answers null as for an unknown number), no secret item
// gets its mark and no weather starts; the battle plays on without them.
// Switching off deletes the live effects, which would otherwise be drawn
// with a view no frame updates.
void Effect_SetEnabled(bool on);
bool Effect_IsEnabled();
// Deletes every effect, whatever its flags, until none is left: effects that
// a destructor makes (fades back to normal) are deleted too, after making
// theirs take effect at once (see Effect_IsClearing).
void Effect_ClearAll();
// True while Effect_ClearAll deletes: a fade made then sets its target at
// once, since it will never run.
bool Effect_IsClearing();
EffectResourceList& Effect_GetBattleResources();
// "btltex05" and "btltex06" of the effect folder, full size, and the
// registered battle meshes (Effect_RegisterBattleMesh); from then on every
// effect picture loaded is kept for the battle (Effect_KeepBattleTextures).
void Effect_LoadBattleTextures();
// All of that let go (Effect_ClearAll does it).
void Effect_FreeBattleTextures();
