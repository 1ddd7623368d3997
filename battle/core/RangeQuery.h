// What the battle panel asks about the cells while a range is shown: whether
// a cell counts, its cursor kind and the cells a command there would affect.
// The input control fills the real query; the panel's default counts every
// cell.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "platform/win32/types.h"

class BATTLESYSTEM;
class BTLUNIT;
class UNITACTIONCTRL;
struct SkillData;

class RANGEQUERY {
  public:
    virtual ~RANGEQUERY() = default;
    virtual bool IsInRange(const GRIDPOINT& cell) = 0;
    // 1 a cell the command takes, 2 one it does not (0 off the rules' table).
    virtual int32_t GetCellKind(const GRIDPOINT& cell) = 0;
    // Appends the cells the command would affect; the marker colour, 0 none.
    virtual DWORD GetAffectedCells(const GRIDPOINT& cell, std::vector<GRIDPOINT>* out) = 0;
};

// The input control's query, through the rules layer's cell table. Range
// modes: 1 units, 2 move destinations, 3 action targets, 4 range view.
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
