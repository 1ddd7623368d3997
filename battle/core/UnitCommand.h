// Records that the battle core and the rules layer fill for each other: the
// command record of one unit's turn (its route and its planned actions), the
// target record of an action, knock-back settings and the rules
// layer's message record.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/UnitStateStack.h"

class BATTLESYSTEM;
class BTLUNIT;
struct ActionInfo;
struct SkillData;

// A cell of an action's target list with the unit standing there (0 = none).
struct TARGETCELL {
    GRIDPOINT cell;
    int32_t unitNumber;
};

// Where an action is aimed. Kinds 2-4 are the skill types it serves (3 a line
// of `length` cells from `origin`); 0 none.
class TARGETSPEC {
  public:
    virtual ~TARGETSPEC() = default;
    // Kind, cell, weight 0 and the description emptied.
    virtual void Clear();
    // For a skill of type 2, 3 or 4: the kind becomes the type, the
    // description is copied from `description`, the weight is 0 (types 2 and
    // 4) or, for type 3, 2.0 when the description is in use and else 1.0; the
    // cell is stored. Other skills (or none) clear it: false. Defined by the
    // rules layer, which knows the skill types.
    bool Set(const SkillData* skill, const TARGETSPEC& description, int32_t x, int32_t z);
    // Set with the cell of the unit of that number in the current battle;
    // cleared, false, when there is none.
    bool SetUnitByName(const SkillData* skill, const TARGETSPEC& description, int32_t unitNumber);
    // The script direction 1-4 from the record's cell toward (x, z); 0 for the same cell.
    int32_t GetDirectionTo(int32_t x, int32_t z) const;

    int32_t kind = 0;
    int32_t x = 0;
    int32_t z = 0;
    float weight = 0;
    // The caller's description of the target.
    int32_t unitNumber = 0;
    float length = 0;
    GRIDPOINT origin{-1, -1, 0};
    bool inUse = false;
};

// A target record with the skill it is for.
class TARGETHOLDER {
  public:
    virtual ~TARGETHOLDER() = default;
    virtual void Reset();

    const SkillData* skill = nullptr;
    TARGETSPEC spec;
    int32_t value = 0;
};

// One planned action of a unit.
struct PLANNEDACTION {
    const SkillData* parameter = nullptr; // the command parameter
    TARGETSPEC target;
    const ActionInfo* action = nullptr;
};

// The move part of a command record.
struct UNITROUTEPART {
    int32_t moveSet = 0;
    int32_t value = 0;
    std::vector<GRIDPOINT> cells; // the route
    float cost = 0;
    int32_t facing = 0; // wanted facing as a script direction 1-5, 0 none
    GRIDPOINT lastCell{-1, -1, 0};

    void Reset();
};

// The action part of a command record.
struct UNITACTIONPART {
    int32_t targetX = -1;
    int32_t targetZ = -1;
    float aim[3]; // aim point; NaN x = none
    std::vector<TARGETCELL> targets;
    float ground[3]; // NaN x = none
    std::vector<PLANNEDACTION> actions;

    UNITACTIONPART() { Reset(); }
    void Reset();
};

// The command record of one unit for its turn.
class UNITCTRL {
  public:
    virtual ~UNITCTRL() = default;
    // Both parts emptied; the unit wants to move again.
    virtual void Reset();

    int32_t unitNumber = 0;
    uint32_t moveWanted = 1;
    UNITROUTEPART route;
    UNITACTIONPART action;
};

// The command record the input control makes for a player's unit.
class UNITACTIONCTRL : public UNITCTRL {
  public:
    UNITACTIONCTRL(BATTLESYSTEM* battle, BTLUNIT* unit, int32_t unitNumber, const GRIDPOINT& startCell);
    void Reset() override;

    BATTLESYSTEM* battle;
    BTLUNIT* unit;
    GRIDPOINT startCell;
    bool moved = false;
    TARGETHOLDER target;
    // The action being chosen.
    const SkillData* choosingParameter = nullptr;
    const ActionInfo* choosingAction = nullptr;
    // The board before the preview move and before the preview turn.
    UNITSTATESTACK beforeMove;
    UNITSTATESTACK beforeFacing;

    void ResetChoosing() {
        choosingParameter = nullptr;
        choosingAction = nullptr;
    }
    // Whether the move was given before the actions: the move-wanted word,
    // which the sequencer plays the move first by.
    bool MoveFirst() const { return moveWanted != 0; }
    void SetMoveFirst(bool first) { moveWanted = first ? 1 : 0; }
};

// Knock-back modes.
constexpr int32_t KNOCKBACK_NO_PUSH = 2;
constexpr int32_t KNOCKBACK_PUSH = 3;
constexpr int32_t KNOCKBACK_HOLD = 4;

struct KNOCKBACKENTRY {
    int32_t unitNumber;
    int32_t state;
};

// The knock-back settings of an action and the knock-backs it already caused.
struct KNOCKBACKINFO {
    int32_t mode = KNOCKBACK_NO_PUSH;
    bool strong = false;
    bool onceOnly = false;
    bool pushAnyway = false;
    std::vector<KNOCKBACKENTRY> earlier;
    int32_t value = 0;
};

// The rules layer's message record; results copy it whole.
struct BTLMESSAGE {
    int32_t values[8];
    char name[32];
};
static_assert(sizeof(BTLMESSAGE) == 64);
