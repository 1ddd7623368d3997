// A breakable object on the board: a 3D model that a unit can break. It
// stands hidden until shown, then, once broken, swaps to its broken model,
// plays the break anime and sound, leaves its cell, fades from the fade start
// and is removed from the battle when the break time has passed. The rules
// layer keeps its record ({id, kind, factor}) while it stands.
#pragma once

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "battle/core/BattleObjects.h"
#include "battle/units/BattlePlace.h"

class ANIMATEOBJECT_BASE;

enum BREAKSTATE : int32_t {
    BREAKSTATE_NEW = 0,
    BREAKSTATE_SHOWN = 1,
    BREAKSTATE_BROKEN = 2,
    BREAKSTATE_GONE = 3,
};

// What the rules layer is given when a breakable registers.
struct BREAKABLESETUP {
    int32_t unitNumber;
    int32_t flags;
    int32_t level;
    int32_t cellX;
    int32_t cellZ;
    int32_t direction; // 1-4 as scripts count
    int32_t type;
    int32_t rulesValue;
};

class BATTLEBREAKABLE : public BTLPLACE<BREAKABLE> {
  public:
    // Throws std::runtime_error "BREAKABLE constructor" when any step fails;
    // the causes are appended to `error`.
    BATTLEBREAKABLE(BATTLESYSTEM* battle, const Battle::FieldInfo& record, const BreakableInfo& info,
                    int32_t unitNumber, std::ostringstream* error);
    ~BATTLEBREAKABLE() override;

    // BTLOBJECT.
    int32_t GetKind() const override { return BTLOBJECT_BREAKABLE; }
    bool IsAlive() const override;
    bool IsDown() const override { return !IsAlive(); }
    float GetSize() override { return info->size; }
    float GetUpperLevel() override { return info->height; }
    float GetLowerLevel() override { return 0; }
    float GetUpperHeight() override;
    float GetLowerHeight() override;
    void SetPosition(const FloatTriple& position, int32_t snapMode, bool force) override;

    // EVENTLISTENER.
    bool OnChannel1(const FRAMEMESSAGE* message) override { return Update(message); }
    bool OnChannel6(bool) override;

    // BREAKABLE.
    int32_t GetObjectNumber() const override { return fieldInfo.number; }
    const Battle::FieldInfo& GetFieldInfo() const override { return fieldInfo; }
    const BreakableInfo* GetBreakableInfo() const override { return info; }
    void Show() override;
    void Break() override;
    double GetBreakTime() override;
    void Release() override;

    bool PrepareBrokenModel();
    bool Update(const FRAMEMESSAGE* message);
    void SetScale(float x, float y);
    void SetAlpha(float alpha);

    bool IsRegistered() const { return registered; }
    int32_t GetBreakState() const { return breakState; }
    double GetFadeStart() const { return fadeStart; }
    double GetElapsed() const { return elapsed; }
    float GetFadeFactor() const { return fadeFactor; }
    ANIMATEOBJECT_BASE* GetModel() const { return intact; }
    ANIMATEOBJECT_BASE* GetBrokenModel() const { return broken; }
    // "[FieldInfo:id:number:name]".
    std::string FieldInfoText() const;

  private:
    void Construct(std::ostringstream* error);
    void SetBreakTimes(ANIMATEOBJECT_BASE* model);
    void ReleaseHeld();
    // A new model loaded from the name, or null (logged).
    ANIMATEOBJECT_BASE* MakeBrokenModel();

    Battle::FieldInfo fieldInfo{};
    const BreakableInfo* info;
    bool registered = false;
    int32_t breakState = BREAKSTATE_NEW;
    float scaleX = 1.0f, scaleY = 1.0f;
    float alpha = 1.0f;
    float fadeFactor = 1.0f;
    double breakTime = std::numeric_limits<double>::quiet_NaN();
    double fadeStart = std::numeric_limits<double>::quiet_NaN();
    double elapsed = 0;
    ANIMATEOBJECT_BASE* intact = nullptr; // owned
    ANIMATEOBJECT_BASE* broken = nullptr; // owned
};

// The break sound's attenuation: the sound-effect volume (0-10000) - 10000.
int32_t Breakable_SoundAttenuation();

// The rules layer's side of a breakable: its record {unit number, kind,
// factor} under its number (an existing entry stays); 0 for a null record.
int BtlThinkInitializeBreakable(const BREAKABLESETUP* setup);
void BtlThinkReleaseBreakable(int32_t unitNumber);
