// A unit on the battle board. Built from its field record in numbered steps
// (a failing step throws a standard exception naming it), it shows itself by
// a sprite visual: display states 0-9 fade it in and out by scale and alpha
// or by alpha alone, the debo form swaps its sprite with a one-second
// cross-fade, its display offset eases toward a target and a facing offset
// turns with it. Every battle step (channel 1) it advances the fades and
// moves the sprite; in the shadow pass (channel 6) it draws its ground
// shadow.
#pragma once

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleObjects.h"
#include "battle/units/BattlePlace.h"
#include "battle/units/Party.h"
#include "battle/units/RouteAgent.h"
#include "battle/units/RulesTables.h"
#include "battle/units/UnitInfo.h"

class ANIMATEOBJECT_BASE;
class BillboardTexture;

// Formats a name from data with one integer: plain text and one %d, %Nd or
// %0Nd (and %% for a percent sign). Anything else is refused (false, logged
// with `where`).
bool Battle_FormatNumberName(const char* format, int32_t value, std::string* out, const char* where);

constexpr double BATTLEUNIT_NAN = std::numeric_limits<double>::quiet_NaN();

class BATTLEUNIT : public BTLPLACE<BTLUNIT>, public ROUTEAGENT {
  public:
    // Throws std::runtime_error "BTLUNIT constructor N" for the failing step;
    // the first text of a failure goes into an empty error stream.
    BATTLEUNIT(BATTLESYSTEM* battle, const Battle::FieldInfo& record, const RaceInfo& race,
               int32_t unitNumber, int32_t extra, std::ostringstream* error);
    ~BATTLEUNIT() override;

    // BTLOBJECT.
    int32_t GetKind() const override { return BTLOBJECT_UNIT; }
    bool IsAlive() const override;
    bool IsDown() const override { return !IsAlive(); }
    float GetSizeInCells() override;
    float GetSize() override;
    float GetUpperLevel() override;
    float GetLowerLevel() override;
    float GetUpperHeight() override;
    float GetLowerHeight() override;
    void SetPosition(const FloatTriple& position, int32_t snapMode, bool force) override;

    // EVENTLISTENER.
    bool OnChannel1(const FRAMEMESSAGE* message) override { return Update(message); }
    bool OnChannel6(bool) override;

    // BTLUNIT.
    int32_t GetUnitNumber() const override { return fieldInfo.number; }
    const Battle::FieldInfo& GetFieldInfo() const override { return fieldInfo; }
    const RaceInfo* GetRaceInfo() const override { return &raceInfo; }
    const UnitInfo* GetUnitInfo() const override { return &unitInfo; }
    void LoadUnitInfo() override;
    void ReleaseThink() override;
    bool IsParty() const override;
    bool IsEnemy() const override;
    bool IsBoss() const override;
    bool IsNeutral() const override;
    bool IsBossOrFlagged() const override;
    bool IsFriendlyTo(const BTLUNIT* other) const override;
    bool IsHostileTo(const BTLUNIT* other) const override;
    int32_t GetAllegiance() const override;
    int32_t GetControlMode() const override;
    void SetState(int32_t state, bool apply) override;
    int32_t GetState() const override { return state; }
    bool UpdateState(bool force) override;
    void SetFadeTiming(bool quick, double fadeIn, double fadeOut) override;
    void SetWeakLook(bool on, bool apply) override;
    void SetDebo(bool on, bool apply) override;
    bool GetDebo() const override { return deboWanted; }
    bool IsRemoving() const override { return removed; }
    void SetRemoving(bool on) override { removed = on; }
    bool IsLowHealth() const override { return weakLook; }
    void SetAnime(const ANIMEID& anime, bool hold) override;
    bool PlayAnime(const ANIMEID& anime) override;
    bool PlayTransition(int32_t index, double seconds) override;
    const ANIMEID& GetCurrentAnime() const override { return currentAnime; }
    double GetAnimeLength(const ANIMEID& anime) override;
    void GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                         std::vector<ANIMEMARKER>* out) override;
    bool HasSprite() const override;
    ANIMATEOBJECT* GetVisual() const override;
    int32_t GetSpriteMode() const override;
    void SetDirection(int32_t direction, bool force) override;
    void SetDirectionFromVector(const D3DXVECTOR3& vector) override;
    void SetDirectionByAngle(float angle) override;
    int32_t GetDirection() const override { return direction; }
    float GetDirectionAngle() const override;
    void SetVisible(bool on) override;
    bool IsVisible() const override { return shown; }
    void SetAlpha(float alpha) override;
    void SetDisplayOffset(const FloatTriple& offset) override;
    FloatTriple GetDisplayOffset() const override { return currentOffset; }
    D3DXVECTOR3* GetDisplayAnchor(D3DXVECTOR3* out) override;
    float GetDisplayHeight() const override;
    void IncHoldCount() override;
    void DecHoldCount() override;
    void DrawSpriteQuad(const D3DXVECTOR2& position, const RECT& source, const D3DXVECTOR2& size) override;

    // ROUTEAGENT.
    bool CanStopAt(const GRIDPOINT& cell, int context) override;
    bool CanEnter(const GRIDPOINT& cell, int context) override;
    FloatTriple GetAgentPosition() const override { return position; }
    GRIDPOINT GetAgentCell() const override { return cell; }
    double GetAnimeLengthOf(const ANIMEID& anime) override { return GetAnimeLength(anime); }
    float GetWalkTime() const override { return raceInfo.walkTime; }
    float GetJumpTime(float heightDifference) const override;
    float GetFlyTime(float heightDifference) const override;

    // The rest of the unit's operations.
    bool PlayIdleAnime();
    bool CreateSprite(bool place, std::ostringstream* error);
    bool Update(const FRAMEMESSAGE* message);
    void SetScale(float x, float y);
    void SetSpriteOption(int32_t value);
    void SetFadeByScale(bool on) { fadeByScale = on; }
    void SetFacingOffset(const FloatTriple& offset) { facingOffset = offset; }
    void SetDirection(int32_t value) { SetDirection(value, false); }
    void SetDirectionByAngle(float angle, bool force);
    void SetDirectionFromVector(const D3DXVECTOR3& vector, bool force);

    bool IsRegistered() const { return registered; }
    ANIMATEOBJECT_BASE* GetSpriteVisual() const { return sprite; }
    ANIMATEOBJECT_BASE* GetPreviousVisual() const { return previous; }
    float GetAlpha() const override { return alpha; }
    D3DXVECTOR2 GetScale() const { return scale; }
    float GetFadeValue() const { return fadeValue; }
    double GetFadeCountdown() const { return fadeCountdown; }
    bool GetQuickFades() const { return quickFades; }
    double GetFadeInTime() const { return fadeInTime; }
    double GetFadeOutTime() const { return fadeOutTime; }
    double GetTransitionCountdown() const { return transitionCountdown; }
    double GetCrossFadeCountdown() const { return crossFadeCountdown; }
    float GetCrossFadeFactor() const { return crossFadeFactor; }
    int32_t GetHoldCount() const override { return holdCount; }
    FloatTriple GetTargetOffset() const { return targetOffset; }
    FloatTriple GetDisplayPosition() const { return displayPosition; }
    int32_t GetSpriteOption() const { return spriteOption; }
    bool IsIdleAnimeActive() const { return idleAnimeActive; }
    const ANIMEID& GetRequestedAnime() const { return requestedAnime; }
    const ANIMEID& GetLastRequestedAnime() const { return lastRequested; }
    const std::string& GetSpriteName() const { return spriteName; }
    BillboardTexture* GetFaceTexture() const { return face; }
    // "[FieldInfo:id:number:name]" and "[RaceInfo:id:picture]".
    std::string FieldInfoText() const;
    std::string RaceInfoText() const;

  protected:
    FloatTriple PlaceOffset() const override { return currentOffset; }

  private:
    // The race record the sizes read (race 86 in the debo form).
    const RaceInfo& SizeRace() const;
    void PushAlphas();
    void ApplyFade();
    void Show(bool on);
    void Construct(int32_t extra, std::ostringstream* error);
    // Gives back the rules record, the face and both visuals.
    void ReleaseHeld();

    RaceData raceData{};
    UnitInfo unitInfo{};
    float cachedSizeInCells = std::numeric_limits<float>::quiet_NaN();
    Battle::FieldInfo fieldInfo{};
    RaceInfo raceInfo{};
    bool registered = false;
    FloatTriple displayPosition{0, 0, 0};
    bool positionDirty = true;
    bool offsetEasing = true;
    FloatTriple targetOffset{0, 0, 0};
    FloatTriple currentOffset{0, 0, 0};
    int32_t holdCount = 0;
    int32_t state = 0;
    bool weakLook = false;
    bool deboWanted = false;
    bool deboCurrent = false;
    FloatTriple facingOffset{0, 0, 0};
    FloatTriple rotatedOffset{0, 0, 0};
    int32_t direction = -1;
    D3DXVECTOR2 scale{0, 0};
    float alpha = 1.0f;
    int32_t spriteOption = 0;
    bool shown = true;
    bool removed = false;
    bool visible = true;
    BillboardTexture* face = nullptr;
    std::string spriteName;
    ANIMATEOBJECT_BASE* sprite = nullptr;   // owned
    ANIMATEOBJECT_BASE* previous = nullptr; // owned: the form being left
    ANIMEID lastRequested;
    ANIMEID currentAnime;
    bool animeRequested = false;
    bool animePlayed = false;
    bool hold = false;
    ANIMEID requestedAnime = ANIMEID::FromKind(ANIMEKIND_STAND);
    bool idleAnimeActive = false;
    ANIMEID transitionAnime = ANIMEID::FromKind(ANIMEKIND_DAMAGE);
    double transitionCountdown = BATTLEUNIT_NAN;
    double fadeInTime = 1.0;
    double fadeOutTime = 1.0;
    bool quickFades = false; // the last reaction's timing flag
    double fadeCountdown = BATTLEUNIT_NAN;
    bool fadeByScale = true;
    float fadeValue = 1.0f;
    double crossFadeCountdown = BATTLEUNIT_NAN;
    float crossFadeFactor = 1.0f;
};

// Transition times 0 (DAMAGE) and 1 (DEFENSE): BtConfig values 24 and 25,
// read once.
double GetAnimeTransitionTime(int32_t index);
// Forgets them (a new battle's tables).
void ResetAnimeTransitionTimes();
