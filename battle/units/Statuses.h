// Statuses: timed effects on one unit. Ids 1-12 modify a statistic or a
// resistance through the unit's battle modifier block E2; ids 13-22 are
// conditions carried as flag bits of the unit (13-21 are the nine ailments);
// 23 is a timer only. The timers live in BtlThinkStatuses for one battle.
#pragma once

#include <cstdint>

constexpr int32_t STATUS_FIRST_AILMENT = 13;
constexpr int32_t STATUS_LAST_AILMENT = 21;
constexpr int32_t STATUS_LAST = 23;
// Asked of BtlThinkStatusValue, these give the sum over the nine ailments.
constexpr int32_t STATUS_ANY_AILMENT = 27;
constexpr int32_t STATUS_ALL_AILMENTS = 28;

// Gives (duration above 0) or removes (duration 0 or less) a status: 1 when
// done, also for ids it ignores (0 or less, above 23); 0 when the unit is
// unknown or immune, already holds it (giving), does not hold it (removing),
// and for flying given to a race that flies by nature (the flag is set all
// the same).
int BtlThinkAddStatus(int32_t unitNumber, int32_t status, float value, int32_t duration);
// Remaining turns, 0 when not held.
int32_t BtlThinkStatusValue(int32_t unitNumber, int32_t status);
// The flag bit of a status, 0 for ids without one.
uint32_t BtlThinkStatusFlag(int32_t status);
