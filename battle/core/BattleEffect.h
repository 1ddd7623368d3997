// The battle's road to the visual effects. The battle names an effect by its
// BtEffect.dat id; a BTLEFFECT reads the record, works out where the effect
// starts and hits, fills the launch record the effects read (EFFECTREQUEST),
// plays the record's sound at once or after a delay, darkens the field while
// the effect plays (FIELDDIMMER) and hands the request to the effects. It
// lives only until its sound has played; the effect itself belongs to the
// effects.
//
// Also the footstep marks of units ("step_splash" and the water splashes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/EffectRequest.h"
#include "battle/core/EventChannels.h"
#include "engine/core/RefCounted.h"

class BATTLESYSTEM;
class BTLEFFECT;
class BTLOBJECT;
class BTLUNIT;
class CEffect;
class FloatListMin;

// The launch record inside a BTLEFFECT: it answers for the units of the
// effect's battle.
class BTLEFFECTREQUEST : public EFFECTREQUEST {
  public:
    explicit BTLEFFECTREQUEST(BTLEFFECT* owner) : owner(owner) {}
    BTLEFFECTREQUEST(const BTLEFFECTREQUEST&) = delete;
    BTLEFFECTREQUEST& operator=(const BTLEFFECTREQUEST&) = delete;

    void Destroy() override;
    bool HasUnit(int32_t unit) override;
    D3DXVECTOR3* UnitCentre(int32_t unit, D3DXVECTOR3* out) override;
    D3DXVECTOR3* UnitTop(int32_t unit, D3DXVECTOR3* out) override;
    D3DXVECTOR3* UnitFacing(int32_t unit, D3DXVECTOR3* out) override;
    // 1.0 for an unknown unit.
    float UnitSize(int32_t unit) override;
    float UnitHeight(int32_t unit) override;
    int32_t Notify(int32_t code, int32_t a, int32_t b, int32_t c) override;

  private:
    BTLUNIT* Find(int32_t unit) const;

    BTLEFFECT* owner;
};

// One request for an effect. Built from its record; the caller may still
// change the points and the request before Start. Once started it stays
// attached until its sound has played, then deletes itself.
class BTLEFFECT : public BTLLISTENER {
  public:
    // IsBuilt is false when `id` has no record; the points are copied.
    BTLEFFECT(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target, const EFFECTPOINT* source);
    BTLEFFECT(const BTLEFFECT&) = delete;
    BTLEFFECT& operator=(const BTLEFFECT&) = delete;

    bool IsBuilt() const { return record != nullptr; }
    // The record of the id it was built for.
    const Battle::BTEFFECT_RECORD* GetRecord() const { return record; }
    // Hands the request to the effects; false when it was started before,
    // names no effect, or the effects made nothing. The owner deletes an
    // object whose start failed.
    bool Start();
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    BTLEFFECTREQUEST request;
    std::vector<EFFECTPOINT> sources;
    std::vector<EFFECTPOINT> targets;
    std::vector<EFFECTPOINT> extras;
    std::string soundName;  // empty: none
    double soundDelay = -1; // -1 none or played, 0 at the start, > 0 after that long
    int32_t hookRecordId = 0;
    CEffect* effect = nullptr;
    double life = 0;

    // What the request points into.
    std::vector<BTLOBJECT*> sourceUnits;
    std::vector<D3DXVECTOR3> sourcePoints;
    std::vector<BTLOBJECT*> targetUnits;
    std::vector<D3DXVECTOR3> targetPoints;
    std::vector<D3DXVECTOR3> extraPoints;

  private:
    void PlaySound() const;
    void End();

    const Battle::BTEFFECT_RECORD* record = nullptr;
};

// Darkens the field while an effect plays: fades the field's light to 0, holds
// it and brings it back over the last fade-out seconds, then deletes itself.
class FIELDDIMMER : public BTLLISTENER {
  public:
    FIELDDIMMER(BATTLESYSTEM* battle, FloatListMin* lights, double duration, double fadeIn, double fadeOut);
    ~FIELDDIMMER() override;

    bool Detach() override;
    bool OnChannel0() override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    FloatListMin* lights;
    double elapsed = 0;
    double duration;
    double fadeIn;
    double fadeOut;
    int32_t key = -1; // the light request, -1 before the first step

  private:
    void DropKey();
};

// What a caller may hand the spawn functions to change a BTLEFFECT's points
// and request after it is built and before it starts.
class EFFECTHOOK : public RefCounted {
  public:
    int32_t AddRef() { return ++RefCount; }
    virtual void OnCreated(BTLEFFECT* effect) = 0;
};

// The skill effect items' hooks read the item's unit, its offset on the board
// (column and row) and its time.
struct EFFECTHOOKITEM {
    BTLUNIT* unit = nullptr;
    FloatTriple offset{0, 0, 0};
    double time = 0;
};

// Every target becomes a fixed point moved by the offset, as high above the
// ground as before.
class OFFSETEFFECTHOOK : public EFFECTHOOK {
  public:
    explicit OFFSETEFFECTHOOK(const EFFECTHOOKITEM& item) : item(item) {}
    void OnCreated(BTLEFFECT* effect) override;
    EFFECTHOOKITEM item;
};

// One source and one (moved) target, the item's unit where a list is empty,
// and an extra point 15 to 25 above the middle between them: a thrown arc.
class ARCEFFECTHOOK : public EFFECTHOOK {
  public:
    explicit ARCEFFECTHOOK(const EFFECTHOOKITEM& item) : item(item) {}
    void OnCreated(BTLEFFECT* effect) override;
    EFFECTHOOKITEM item;
};

// The source raised by 6.5 over one (moved) target.
class RAISEDSOURCEEFFECTHOOK : public EFFECTHOOK {
  public:
    explicit RAISEDSOURCEEFFECTHOOK(const EFFECTHOOKITEM& item) : item(item) {}
    void OnCreated(BTLEFFECT* effect) override;
    EFFECTHOOKITEM item;
};

// A target 50 and an extra point 25 above the unit's top.
class RAISEDPOINTSEFFECTHOOK : public EFFECTHOOK {
  public:
    explicit RAISEDPOINTSEFFECTHOOK(BTLUNIT* unit) : unit(unit) {}
    void OnCreated(BTLEFFECT* effect) override;
    BTLUNIT* unit;
};

// Start the effect of BtEffect `id` on the target (null: none); `value` is the
// request's value where the record takes the caller's (the unit hit, an
// amount). False, leaving nothing behind, when the id has no record or the
// effect does not start.
bool Battle_SpawnEffect(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target, uint32_t value,
                        EFFECTHOOK* hook);
// The same; a given position becomes the request's vector.
bool Battle_SpawnEffectAt(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target,
                          const D3DXVECTOR3* position, uint32_t value, EFFECTHOOK* hook);
// The same from a source point.
bool Battle_SpawnEffectFrom(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target,
                            const EFFECTPOINT* source, uint32_t value, EFFECTHOOK* hook);

// A unit's footstep at the position (null: where its sprite stands), by the
// ground under it: a "step_splash" sprite on kind 1, the splash effect on
// kinds 4 and 5 (179 with the variant, else 180). False on other ground.
bool StepSplash(BTLUNIT* unit, const D3DXVECTOR3* position, bool variant);
// An animation event of the unit: code 1 leaves one "step_splash" until the
// ground under the unit changes. False for other codes.
bool StepSplash_AnimeEvent(BTLUNIT* unit, int32_t code);
