/*
 * Gives, removes and reads timed statuses. BtlThinkAddStatus is the one writer here: it checks
 * immunity, applies the effect to the unit as a modifier value or a flag bit, and then sets or
 * erases the timer. BtlThinkStatusValue reads the timers alone, and Holds builds on it.
 */
#include "battle/units/Statuses.h"

#include <algorithm>

#include "battle/units/RulesData.h"

namespace {

// The E2 slot that modifier statuses 1-12 write.
constexpr int kModifierSlot[13] = {-1,
                                   STAT_STRENGTH,
                                   STAT_DEFENCE,
                                   STAT_SPIRIT,
                                   STAT_SPELL_DEFENCE,
                                   STAT_HIT,
                                   STAT_EVASION,
                                   STAT_AGILITY,
                                   16,
                                   17,
                                   18,
                                   19,
                                   20};

// Indexed by status minus 13, so the order is fixed: status 20 picks entry 7, UNITFLAG_CHARMED.
constexpr uint32_t kAilmentFlags[] = {UNITFLAG_POISON,  UNITFLAG_WEAK_LOOK, UNITFLAG_BLIND,
                                      UNITFLAG_SILENCE, UNITFLAG_ROOTED,    UNITFLAG_SEALED,
                                      UNITFLAG_FRENZY,  UNITFLAG_CHARMED,   UNITFLAG_DEFORMED};

// Asked before giving and removing alike, so an immune unit refuses both.
bool Immune(const UnitInfo& u, int32_t status) {
    if (u.flags & UNITFLAG_TRANSIENT) switch (status) {
        case 13:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20:
            return true;
        }
    return u.IsBossEnemy() && status >= 19 && status <= 21;
}

bool Holds(int32_t unitNumber, int32_t status) {
    return BtlThinkStatusValue(unitNumber, status) > 0;
}

} // namespace

uint32_t BtlThinkStatusFlag(int32_t status) {
    if (status >= STATUS_FIRST_AILMENT && status <= STATUS_LAST_AILMENT)
        return kAilmentFlags[status - STATUS_FIRST_AILMENT];
    return status == 22 ? UNITFLAG_FLYING : 0;
}

int32_t BtlThinkStatusValue(int32_t unitNumber, int32_t status) {
    auto unit = BtlThinkStatuses.find(unitNumber);
    if (unit == BtlThinkStatuses.end()) return 0;
    const std::map<int32_t, int32_t>& timers = unit->second;
    if (status == STATUS_ANY_AILMENT || status == STATUS_ALL_AILMENTS) {
        // Each timer can be as large as an int32_t, so the sum is kept in 64 bits and capped at
        // the end.
        int64_t sum = 0;
        for (int32_t s = STATUS_FIRST_AILMENT; s <= STATUS_LAST_AILMENT; ++s) {
            auto it = timers.find(s);
            if (it != timers.end() && it->second > 0) sum += it->second;
        }
        return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    }
    auto it = timers.find(status);
    return it != timers.end() && it->second > 0 ? it->second : 0;
}

int BtlThinkAddStatus(int32_t unitNumber, int32_t status, float value, int32_t duration) {
    UnitInfo* u = BtlThinkFindUnit(unitNumber);
    if (!u) return 0;
    if (status < 1 || status > STATUS_LAST) return 1;
    if (Immune(*u, status)) return 0;
    const bool giving = duration >= 1;
    // Status 20 is refused while 19 is held, and giving 19 ends 20 further down, so the two are
    // not held together.
    if (status == 20 && giving && Holds(unitNumber, 19)) return 0;

    int result = 1;
    const uint32_t flag = BtlThinkStatusFlag(status);
    if (status <= 12) {
        // A modifier has no held check: a second one replaces both value and timer. On removal the
        // caller's value is written too, so a caller passes 0 to take the effect away.
        u->battle[kModifierSlot[status]] = value;
    } else if (flag) {
        if (giving) {
            // A condition already held is not renewed; it keeps its remaining turns.
            if (Holds(unitNumber, status)) return 0;
            u->flags |= flag;
            // Control passes from the player: a sleeping party unit loses its
            // charge, and none keeps waiting.
            if (u->IsParty() && !u->IsPlayerControlled()) {
                if (u->flags & UNITFLAG_WEAK_LOOK) u->charge = 0;
                u->flags &= ~UNITFLAG_WAITING;
            }
        } else {
            if (!Holds(unitNumber, status)) return 0;
            u->flags &= ~flag;
        }
        if (status == 22) {
            const RaceData* race = BtlThinkGetRace(u->race);
            // Only the result changes; the timer below is still set or erased.
            if (race && (race->flags & RACE_FLIES)) result = 0;
        }
    }

    auto entry = BtlThinkStatuses.find(unitNumber);
    if (entry == BtlThinkStatuses.end()) {
        if (!giving) return 0;
        entry = BtlThinkStatuses.emplace(unitNumber, std::map<int32_t, int32_t>{}).first;
    }
    // A boss enemy takes conditions and lowering modifiers for a tenth of the time, but at least
    // 1: from 5 turns the tenth is 0.5, and 1 remains.
    if (giving && u->IsBossEnemy() && (flag || value < 0))
        duration = std::max(1, BtlThinkTrunc(duration * 0.1f));
    if (giving) {
        entry->second[status] = duration;
        if (status == 19) BtlThinkAddStatus(unitNumber, 20, 0, 0);
    } else {
        entry->second.erase(status);
    }
    return result;
}
