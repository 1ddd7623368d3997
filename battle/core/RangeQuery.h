// What the battle panel asks about the cells while a range is shown: whether
// a cell counts, its cursor kind and the cells a command there would affect.
// The input control fills the real query; the panel's default counts every
// cell.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "platform/win32/types.h"

class RANGEQUERY {
  public:
    virtual ~RANGEQUERY() = default;
    virtual bool IsInRange(const GRIDPOINT& cell) = 0;
    // 1 a cell the command takes, 2 one it does not (0 off the rules' table).
    virtual int32_t GetCellKind(const GRIDPOINT& cell) = 0;
    // Appends the cells the command would affect; the marker colour, 0 none.
    virtual DWORD GetAffectedCells(const GRIDPOINT& cell, std::vector<GRIDPOINT>* out) = 0;
};
