// What the board panel asks about the cell under the cursor while a range is
// shown: whether the cell is in range, its kind, and the cells an action
// would affect from it. The input control's query answers through the rules
// layer's cell table.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"

class BATTLESYSTEM;
class BTLUNIT;
class UNITACTIONCTRL;
struct SkillData;

class RANGEQUERY {
  public:
    virtual ~RANGEQUERY() = default;
    virtual bool IsInRange(const GRIDPOINT& cell) = 0;
    // 0 outside the rules' cell table, 1 or 2 inside (see the rules layer).
    virtual int32_t GetCellKind(const GRIDPOINT& cell) = 0;
    // Appends the affected cells; the marker colour for them, 0 for none.
    virtual DWORD GetAffectedCells(const GRIDPOINT& cell, std::vector<GRIDPOINT>* out) = 0;
};

// Range modes: 1 units, 2 move destinations, 3 action targets, 4 range view.
class INPUTRANGEQUERY : public RANGEQUERY {
  public:
    explicit INPUTRANGEQUERY(BATTLESYSTEM* battle) : battle(battle) {}

    void Set(int32_t mode, BTLUNIT* unit, UNITACTIONCTRL* record, const SkillData* parameter);
    bool IsInRange(const GRIDPOINT& cell) override;
    int32_t GetCellKind(const GRIDPOINT& cell) override;
    DWORD GetAffectedCells(const GRIDPOINT& cell, std::vector<GRIDPOINT>* out) override;

    BATTLESYSTEM* battle;
    int32_t mode = 0;
    BTLUNIT* unit = nullptr;
    UNITACTIONCTRL* record = nullptr;
    const SkillData* parameter = nullptr;

  private:
    int32_t UnitNumber() const;
};
