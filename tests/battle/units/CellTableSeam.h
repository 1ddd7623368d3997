// The input control rebuilds the rules layer's cell table when it begins;
// tests that start one without a loaded map let that step succeed while the
// guard lives.
#pragma once

#include "battle/core/BattleSeams.h"

struct CellTableSeam {
    CellTableSeam() : saved(BattleSeam.BtlThinkRebuildCellTable) {
        BattleSeam.BtlThinkRebuildCellTable = [] { return 1; };
    }
    ~CellTableSeam() { BattleSeam.BtlThinkRebuildCellTable = saved; }
    CellTableSeam(const CellTableSeam&) = delete;
    CellTableSeam& operator=(const CellTableSeam&) = delete;

    int (*saved)();
};
