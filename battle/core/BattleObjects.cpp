/*
 * Reads single words out of a unit's raw record and decides whether a unit fits a side number or a
 * UNITFILTER. The tests rest on the unit's own virtual queries, so nothing is cached here and an
 * answer follows the unit's present state.
 */
#include "battle/core/BattleObjects.h"

#include <algorithm>
#include <cstring>

uint32_t UnitInfo_Word(const UnitInfo* info, int index) {
    if (!info || index < 0 || index >= UNITINFO_WORD_COUNT) return 0;
    uint32_t word;
    // Copying bytes needs neither a definition of UnitInfo nor an aligned record: index 90 starts
    // at byte 360, and index 155 ends exactly at 624.
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(info) + static_cast<size_t>(index) * 4, 4);
    return word;
}

float UnitInfo_Float(const UnitInfo* info, int index) {
    const uint32_t word = UnitInfo_Word(info, index);
    float value;
    // Keeps the bits and converts nothing: word 0x3F800000 gives 1.0.
    std::memcpy(&value, &word, 4);
    return value;
}

bool BTLUNIT::TestSide(int32_t side) const {
    switch (side) {
    case BATTLE_SIDE_PARTY:
        return IsParty();
    case BATTLE_SIDE_NEUTRAL:
        return IsNeutral();
    case BATTLE_SIDE_BOSS:
        return IsBoss();
    case BATTLE_SIDE_ENEMY:
        return IsEnemy();
    default:
        return false;
    }
}

bool BTLUNIT::MatchFilter(const UNITFILTER& filter) const {
    const uint32_t f = filter.flags;
    if (f) {
        if ((f & UNITFILTER_ALIVE) && !IsAlive()) return false;
        if ((f & UNITFILTER_DOWN) && !IsDown()) return false;
        if ((f & UNITFILTER_ON_BOARD) && !IsAlive() && !IsBossOrFlagged()) return false;
        if (f & UNITFILTER_RELATIVE) {
            if ((f & UNITFILTER_PARTY) && !IsFriendlyTo(filter.reference)) return false;
            if ((f & UNITFILTER_ENEMY) && !IsHostileTo(filter.reference)) return false;
        } else {
            // The bits are joined by AND, so PARTY with ENEMY but without RELATIVE matches no
            // unit.
            if ((f & UNITFILTER_PARTY) && IsEnemy()) return false;
            if ((f & UNITFILTER_ENEMY) && !IsEnemy()) return false;
        }
        if ((f & UNITFILTER_BOSS) && !IsBoss()) return false;
        if ((f & UNITFILTER_NEUTRAL) && !IsNeutral()) return false;
    }
    return std::find(filter.exclude.begin(), filter.exclude.end(), this) == filter.exclude.end();
}
