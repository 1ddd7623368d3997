// What the battle core knows of the pieces on the board: units, breakable
// objects and secret items, and the animation objects that show them. The
// rules layer builds the real classes on these interfaces and hands them to
// the core through its factories (BattleSeams.h); the core owns, steps and
// queries them only through what is declared here.
//
// Positions are float board positions (column, row, level), cells integer
// ones; world points are (x, y, z) with y up.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"
#include "battle/core/UnitRecords.h"
#include "platform/d3dx9/math.h"
#include "platform/win32/types.h"

// The rules layer's records. UnitInfo is its 624-byte record of one unit (the
// same bytes as in the save data); the core reads single words of it.
struct UnitInfo;
struct RaceData;
struct SkillData;

// Word indexes of UnitInfo that the core reads.
enum UNITINFO_WORD : int {
    UNITINFO_NUMBER = 0,
    UNITINFO_RACE = 1,    // race or character id
    UNITINFO_FLAGS = 2,   // UNITFLAGS
    UNITINFO_STATUS = 48, // first of the status values
    UNITINFO_MAX_HP = 69,
    UNITINFO_MAX_MP = 70,
    UNITINFO_HP = 90,
    UNITINFO_MP = 91,
    UNITINFO_CHARGE = 94,
    UNITINFO_WORD_COUNT = 156,
};
constexpr size_t UNITINFO_SIZE = 624;

// UNITFLAGS bits the core reads.
constexpr uint32_t UNITFLAG_PARTY = 0x1;
constexpr uint32_t UNITFLAG_ENEMY = 0x2;
constexpr uint32_t UNITFLAG_BOSS = 0x4;
constexpr uint32_t UNITFLAG_WEAK_LOOK = 0x20000;
constexpr uint32_t UNITFLAG_DEFORMED = 0x1000000;
constexpr uint32_t UNITFLAG_FLYING = 0x4000000;

// Word `index` (0-155) of a unit record as stored, 0 for a null record or
// an index outside it.
uint32_t UnitInfo_Word(const UnitInfo* info, int index);
float UnitInfo_Float(const UnitInfo* info, int index);

// Kinds of board pieces.
enum BTLOBJECT_KIND : int32_t {
    BTLOBJECT_UNIT = 0,
    BTLOBJECT_BREAKABLE = 1,
    BTLOBJECT_SECRETITEM = 2,
};

// Snap modes of SetPosition and SetCell.
enum BTLSNAP : int32_t {
    BTLSNAP_NONE = 0,
    BTLSNAP_CELL = 2,  // onto the grid cell of the position
    BTLSNAP_BOARD = 3, // dropped onto the cell's board value
};

// Every piece on the board.
class BTLOBJECT {
  public:
    virtual ~BTLOBJECT() = default;

    virtual int32_t GetKind() const = 0; // BTLOBJECT_KIND
    virtual bool IsAlive() const = 0;
    virtual bool IsDown() const = 0;
    virtual float GetSizeInCells() = 0;
    virtual float GetSize() = 0; // world units
    virtual float GetUpperLevel() = 0;
    virtual float GetLowerLevel() = 0;
    virtual float GetUpperHeight() = 0; // world units above the ground
    virtual float GetLowerHeight() = 0;
    virtual FloatTriple GetLastBoardPosition() const = 0;
    virtual FloatTriple GetPosition() const = 0;
    virtual GRIDPOINT GetCell() const = 0;
    virtual void SetPosition(const FloatTriple& position, int32_t snapMode, bool force) = 0;
    virtual void SetCell(const GRIDPOINT& cell, int32_t snapMode, bool force) = 0;
    // Board positions (level third) of the upper reference height, the middle
    // between the two and the lower reference height.
    virtual FloatTriple* GetUpperPoint(FloatTriple* out) = 0;
    virtual FloatTriple* GetMiddlePoint(FloatTriple* out) = 0;
    virtual FloatTriple* GetLowerPoint(FloatTriple* out) = 0;
    // The same as world points.
    virtual D3DXVECTOR3* GetUpperWorldPoint(D3DXVECTOR3* out) = 0;
    virtual D3DXVECTOR3* GetMiddleWorldPoint(D3DXVECTOR3* out) = 0;
    virtual D3DXVECTOR3* GetLowerWorldPoint(D3DXVECTOR3* out) = 0;
    // Where the piece's actions start from; pieces without their own launch
    // point launch from their middle.
    virtual D3DXVECTOR3* GetLaunchWorldPoint(D3DXVECTOR3* out) { return GetMiddleWorldPoint(out); }
};

// A piece that takes part in the frame: a listener whose shadow pass (channel
// 6) runs at priority 80000.
class BTLPIECE : public EVENTLISTENER, public BTLOBJECT {
  public:
    BTLPIECE() { SetPriority(BTLCH_SHADOW, 80000); }
};

class BTLUNIT;

// Selects units. Side bits: 1 party, 2 enemy, 4 boss, 8 neutral; 0x10 alive,
// 0x20 down, 0x100 alive or staying on the board when down. With bit 31 the
// side bits 0 and 1 mean friendly and hostile to the reference unit. A flag
// word of 0 matches every unit not excluded.
struct UNITFILTER {
    uint32_t flags = 0;
    const BTLUNIT* reference = nullptr;
    std::vector<const BTLUNIT*> exclude;

    UNITFILTER() = default;
    explicit UNITFILTER(uint32_t flags, const BTLUNIT* reference = nullptr)
        : flags(flags), reference(reference) {}
};

constexpr uint32_t UNITFILTER_PARTY = 0x1;
constexpr uint32_t UNITFILTER_ENEMY = 0x2;
constexpr uint32_t UNITFILTER_BOSS = 0x4;
constexpr uint32_t UNITFILTER_NEUTRAL = 0x8;
constexpr uint32_t UNITFILTER_ALIVE = 0x10;
constexpr uint32_t UNITFILTER_DOWN = 0x20;
constexpr uint32_t UNITFILTER_ON_BOARD = 0x100;
constexpr uint32_t UNITFILTER_RELATIVE = 0x80000000;

// An event marker of an anime and its time after the anime's start.
struct ANIMEMARKER {
    int32_t marker;
    double time;
};

// The visual of a piece: a sprite or a 3D model running anime functions.
class ANIMATEOBJECT : public BTLLISTENER {
  public:
    using BTLLISTENER::BTLLISTENER;

    // Seconds; 0 when the anime is unknown.
    virtual double GetAnimeLength(const ANIMEID& anime) = 0;
    virtual double GetAnimeLength(const char* name) = 0;
    // Up to 8 marker numbers (-1 = an empty place): the (marker, time) pairs
    // of the anime, sorted by time.
    virtual void GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                                 std::vector<ANIMEMARKER>* out) = 0;

    // Marks of anime events by key: a footstep leaves one under key 0 until
    // the ground under the piece changes.
    std::map<int32_t, std::vector<double>> eventMap;
};

class BTLUNIT : public BTLPIECE {
  public:
    // The unit number the battle gave (FieldInfo's second word).
    virtual int32_t GetUnitNumber() const = 0;
    virtual const Battle::FieldInfo& GetFieldInfo() const = 0;
    virtual const RaceInfo* GetRaceInfo() const = 0;
    // The unit's copy of its rules record, or null.
    virtual const UnitInfo* GetUnitInfo() const = 0;
    // Re-reads the copy from the rules layer.
    virtual void LoadUnitInfo() = 0;
    // Lets the rules layer forget the unit before it leaves the board.
    virtual void ReleaseThink() = 0;

    virtual bool IsParty() const = 0;
    virtual bool IsEnemy() const = 0;
    virtual bool IsBoss() const = 0;
    virtual bool IsNeutral() const = 0;
    // The race stays on the board when down, or a boss.
    virtual bool IsBossOrFlagged() const = 0;
    virtual bool IsFriendlyTo(const BTLUNIT* other) const = 0;
    virtual bool IsHostileTo(const BTLUNIT* other) const = 0;
    // 1 party ... 6; the control mode follows from it (1 = the player commands).
    virtual int32_t GetAllegiance() const = 0;
    virtual int32_t GetControlMode() const = 0;

    // Display state 0-9 (5-8 become 9 for a unit that stays on the board).
    virtual void SetState(int32_t state, bool apply) = 0;
    virtual int32_t GetState() const = 0;
    virtual bool UpdateState(bool force) = 0;
    // A reaction's timing: the flag chooses the quick fades, and the unit
    // fades in and out over the two times from then on.
    virtual void SetFadeTiming(bool quick, double fadeIn, double fadeOut) = 0;
    virtual void SetWeakLook(bool on, bool apply) = 0;
    virtual void SetDebo(bool on, bool apply) = 0;
    virtual bool GetDebo() const = 0;
    // Set when a defeat of the unit has been queued.
    virtual bool IsRemoving() const = 0;
    virtual void SetRemoving(bool on) = 0;
    virtual bool IsLowHealth() const = 0;

    virtual void SetAnime(const ANIMEID& anime, bool hold) = 0;
    virtual bool PlayAnime(const ANIMEID& anime) = 0;
    // Transition 0 (DAMAGE) or 1 (DEFENSE) for a time; NaN = the anime's own.
    virtual bool PlayTransition(int32_t index, double seconds) = 0;
    virtual const ANIMEID& GetCurrentAnime() const = 0;
    virtual double GetAnimeLength(const ANIMEID& anime) = 0;
    virtual void GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                                 std::vector<ANIMEMARKER>* out) = 0;
    virtual bool HasSprite() const = 0;
    virtual ANIMATEOBJECT* GetVisual() const = 0;
    // The first value of the sprite's direction pair.
    virtual int32_t GetSpriteMode() const = 0;

    // Facing 0-3 (-1 changes nothing; an unchanged one only when forced).
    virtual void SetDirection(int32_t direction, bool force) = 0;
    virtual void SetDirectionFromVector(const D3DXVECTOR3& vector) = 0;
    virtual void SetDirectionByAngle(float angle) = 0;
    virtual int32_t GetDirection() const = 0;
    virtual float GetDirectionAngle() const = 0;

    virtual void SetVisible(bool on) = 0;
    // Whether the unit is still shown (a unit that vanished leaves the board
    // at the next round).
    virtual bool IsVisible() const { return true; }
    virtual void SetAlpha(float alpha) = 0;
    // The alpha last set (a move that hides the unit gives it back).
    virtual float GetAlpha() const { return 1.0f; }
    virtual void SetDisplayOffset(const FloatTriple& offset) = 0;
    virtual FloatTriple GetDisplayOffset() const = 0;
    virtual D3DXVECTOR3* GetDisplayAnchor(D3DXVECTOR3* out) = 0;
    virtual float GetDisplayHeight() const = 0;
    // Timeline items that hold the display offset.
    virtual void IncHoldCount() = 0;
    virtual void DecHoldCount() = 0;
    // While positive the display offset is held (units sharing a cell are
    // not spread).
    virtual int32_t GetHoldCount() const { return 0; }
    // The current sprite frame as one white quad from `position` to
    // `position` + `size`, with the texels of `source`.
    virtual void DrawSpriteQuad(const D3DXVECTOR2& position, const RECT& source, const D3DXVECTOR2& size) = 0;

    // Side 0 party, 1 neutral, 2 boss, 3 enemy.
    bool TestSide(int32_t side) const;
    bool MatchFilter(const UNITFILTER& filter) const;
};

class BREAKABLE : public BTLPIECE {
  public:
    // The number the battle gave (FieldInfo's second word).
    virtual int32_t GetObjectNumber() const = 0;
    virtual const Battle::FieldInfo& GetFieldInfo() const = 0;
    virtual const BreakableInfo* GetBreakableInfo() const = 0;
    // Shows the intact model.
    virtual void Show() = 0;
    // Switches to the broken model, plays the break sound and leaves the cell.
    virtual void Break() = 0;
    virtual double GetBreakTime() = 0;
    // Lets the rules layer forget the object before it leaves the board.
    virtual void Release() = 0;
};

// The placement record of a secret item, as the rules layer receives and
// answers it. Its first word is the item's position key.
struct SecretItemSpec {
    int16_t column;
    int16_t row;
    int32_t reserved;
    int32_t param[2];
    float rate;     // the rules layer's answer: visibility 0-1; FLT_MAX removes
    uint32_t color; // low 24 bits RGB: the mark's colour, the answer's source
    int32_t cellX;
    int32_t cellZ;
};
static_assert(sizeof(SecretItemSpec) == 32);

class SECRETITEM : public BTLPIECE {
  public:
    virtual const SecretItemSpec& GetSpec() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual void SetSource(uint32_t color) = 0;
    virtual void SetRate(float rate) = 0; // clamped to 0-1
    virtual float GetRate() const = 0;
    virtual void SetParam(int32_t index, int32_t value) = 0;
};
