/*
 * Answers the input control's questions about a board cell, mostly from BtlThinkCells, which must
 * already be filled for the unit being moved or aimed. Entry and occupancy checks go to the live
 * battle instead, and aiming works from the unit's own skill record and a caller's candidate list.
 * Apart from that list, nothing here changes the table or the board.
 */
#include "battle/units/CellAnswers.h"

#include "battle/units/CampMenus.h"

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/CampMenus.h"
#include "battle/units/Cells.h"
#include "battle/units/Evaluate.h"
#include "battle/units/RulesData.h"

namespace {

constexpr DWORD kStopFlagged = 0xE04040FF;
constexpr DWORD kStop = 0xFF0040FF;
constexpr DWORD kRangeFlagged = 0xC0FF0000;
constexpr DWORD kRange = 0xFFFF4040;

// Refuses when there is no battle or no such cell, and when either flag is set in the cell's
// effective terrain.
bool BoardAllows(int32_t x, int32_t z) {
    BATTLESYSTEM* battle = Battle_Get();
    const GRIDCELL* cell = battle ? battle->grid.GetCell(x, z) : nullptr;
    if (!cell) return false;
    return !(static_cast<uint32_t>(cell->effective.terrainFlags) &
             (CELLFLAG_IMPASSABLE | CELLFLAG_FLYERS_ONLY));
}

} // namespace

int BtlThinkGetCellInfo(int query, int32_t x, int32_t z, int32_t, const UNITCTRL*, int flag, DWORD* colour) {
    const BTLTHINKCELL* cell = BtlThinkCells.At(x, z);
    if (!cell) return 0;
    switch (query) {
    case CELLQUERY_BOARD:
        return 1;
    case CELLQUERY_STOPPABLE:
        return cell->stoppable ? 1 : 0;
    case CELLQUERY_IN_RANGE:
        return cell->inRange ? 1 : 0;
    case CELLQUERY_MARKER:
        // A refused marker leaves the caller's colour untouched, so it must not be read after a 0.
        if (!cell->stoppable) return 0;
        if (colour) *colour = flag ? kStopFlagged : kStop;
        return 1;
    default:
        return 0;
    }
}

// Both answers are nonzero, so compare with CELLANSWER_ALLOWED rather than testing for truth: an
// unknown query 7 gives 0 below and comes back as 2.
int BtlThinkCellAnswer(int query, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command) {
    bool allowed = false;
    switch (query) {
    case CELLQUERY_BOARD:
        allowed = BoardAllows(x, z);
        break;
    case CELLQUERY_STOPPABLE:
    case CELLQUERY_IN_RANGE: {
        const BTLTHINKCELL* cell = BtlThinkCells.At(x, z);
        allowed = cell && (query == CELLQUERY_STOPPABLE ? cell->stoppable : cell->inRange);
        break;
    }
    default: {
        DWORD colour = 0;
        allowed = BtlThinkGetCellInfo(query, x, z, unitNumber, command, 0, &colour) != 0;
        break;
    }
    }
    return allowed ? CELLANSWER_ALLOWED : CELLANSWER_REFUSED;
}

bool BtlThinkCellAllowed(int query, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command) {
    return BtlThinkCellAnswer(query, x, z, unitNumber, command) == CELLANSWER_ALLOWED;
}

bool BtlThinkIsCellFlagged(int32_t x, int32_t z) {
    const BTLTHINKCELL* cell = BtlThinkCells.At(x, z);
    return cell && cell->inRange;
}

DWORD BtlThinkGetMarkerColor(int query, int flag) {
    if (query == CELLQUERY_STOPPABLE) return flag ? kStopFlagged : kStop;
    if (query == CELLQUERY_IN_RANGE) return flag ? kRangeFlagged : kRange;
    return 0xFFFFFFFF;
}

// The unit number is ignored, so the unit's own cell counts too.
bool BtlThinkCanTarget(int32_t, int32_t x, int32_t z) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle && battle->FindUnitAt(GRIDPOINT{x, z, 0}, UNITFILTER(UNITFILTER_ALIVE), 0) != nullptr;
}

int BtlThinkCampStatusHook(int32_t unitNumber, int kind) {
    if (kind != 3) return 0;
    return BtlThinkOpenCampStatus(unitNumber) ? 1 : 0;
}

bool BtlThinkAimCells(std::vector<GRIDPOINT>* out, int32_t unitNumber, const SkillData* parameter, int32_t x,
                      int32_t z, const std::vector<GRIDPOINT>* candidates) {
    SkillData skill;
    if (!out || !parameter || !BtlThinkGetUnitSkill(&skill, unitNumber, parameter->id)) return false;
    // Tested after the skill lookup, so an unknown skill fails even with no candidates.
    if (!candidates || candidates->empty()) return true;
    // The flag bit that spares the skill its reaction records also lets it
    // strike every candidate.
    if (skill.flags & SKILL_NO_REACTION) {
        out->insert(out->end(), candidates->begin(), candidates->end());
        return true;
    }
    GRIDPOINT cell{x, z, 0};
    // The level comes from the last candidate at the same x and z: aiming at (4, 5) with candidate
    // (4, 5, 1) adds level 1. Without a match the cell is still added, at level 0.
    for (const GRIDPOINT& c : *candidates)
        if (c.x == x && c.z == z) cell.level = c.level;
    out->push_back(cell);
    return true;
}
