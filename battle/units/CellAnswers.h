// What the input control asks of a board cell while the player chooses a
// destination or a target: whether it may stop there, whether the cell is in
// the skill's range, the colours of its markers, and whether a living unit
// stands on it. The answers come from the cell table the rules layer filled
// for the unit (its movement range and the marked skill range).
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "platform/win32/types.h"

class UNITCTRL;
struct SkillData;

// The queries.
constexpr int CELLQUERY_BOARD = 1;     // the board cell can be entered
constexpr int CELLQUERY_STOPPABLE = 2; // the unit can end its move there
constexpr int CELLQUERY_IN_RANGE = 3;  // marked in the skill's range
constexpr int CELLQUERY_MARKER = 4;    // a stop marker, with its colour

// Answers 1 and 2 of BtlThinkCellAnswer.
constexpr int CELLANSWER_ALLOWED = 1;
constexpr int CELLANSWER_REFUSED = 2;

// Query 1: 1. Query 2: the cell is stoppable; 3: in range; 4: 1 with the
// colour 0xE04040FF (flag) or 0xFF0040FF for a stoppable cell, else 0. Other
// queries and cells outside the table: 0.
int BtlThinkGetCellInfo(int query, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command,
                        int flag, DWORD* colour);
// 1 (allowed) or 2 (refused): query 1 asks the board (refused when the cell
// is missing, cannot be entered or only flyers may pass), 2 and 3 the table,
// the others BtlThinkGetCellInfo.
int BtlThinkCellAnswer(int query, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command);
bool BtlThinkCellAllowed(int query, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command);
// The cell is marked in the skill's range; false outside the table.
bool BtlThinkIsCellFlagged(int32_t x, int32_t z);
// Query 2: 0xE04040FF (flag) or 0xFF0040FF; 3: 0xC0FF0000 (flag) or
// 0xFFFF4040; others white.
DWORD BtlThinkGetMarkerColor(int query, int flag);
// A living unit stands on the cell.
bool BtlThinkCanTarget(int32_t unitNumber, int32_t x, int32_t z);
// Kind 3 opens the camp status screen of the unit: 1 when it opened.
int BtlThinkCampStatusHook(int32_t unitNumber, int kind);
// The cells an aimed skill of the unit strikes, appended to `out`: none when
// there are no candidate cells; every candidate for a skill with flag 0x80,
// else only (x, z). False, nothing added, when the unit has no such skill.
bool BtlThinkAimCells(std::vector<GRIDPOINT>* out, int32_t unitNumber, const SkillData* parameter, int32_t x,
                      int32_t z, const std::vector<GRIDPOINT>* candidates);
