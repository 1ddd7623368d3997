/*
 * Collects the moments of one action and derives from them the times that later work waits for.
 * The start goes in before the ends, because the end setters clamp against the start stored at
 * that moment. FinishTimes reads the gathered values last. An unset time is NaN and gives way to
 * the other operand in the min and max helpers.
 */
#include "battle/core/SkillTiming.h"

#include <cmath>
#include <limits>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/Timeline.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

void SKILLTIMING::Reset() {
    firstValue = start = secondStart = firstHit = lastHit = end = kNaN;
    lateEnd = resultEnd = hold = pendingTime = settleTime = specialTime = kNaN;
    hits.clear();
}

void SKILLTIMING::SetStart(double t) {
    start = secondStart = t;
    end = MaxDoubleNaN(t, end);
}

void SKILLTIMING::SetSecondStart(double t) {
    secondStart = MaxDoubleNaN(t, start);
}

void SKILLTIMING::SetFirstHit(double t) {
    firstHit = hits.empty() ? t : MinDoubleNaN(t, firstHit);
}

void SKILLTIMING::SetLastHit(double t) {
    lastHit = hits.empty() ? t : MaxDoubleNaN(t, lastHit);
}

// Replaces the former end, even by an earlier one, but not by one before the start; a NaN gives
// the start itself.
void SKILLTIMING::SetEnd(double t) {
    end = MaxDoubleNaN(t, start);
}

void SKILLTIMING::SetLateEnd(double t) {
    // NaN has to survive here: the max alone would turn it into the start, and FinishTimes would
    // take that for a real late end.
    lateEnd = std::isnan(t) ? kNaN : MaxDoubleNaN(t, start);
}

void SKILLTIMING::SetResultEnd(double t) {
    resultEnd = std::isnan(t) ? kNaN : MaxDoubleNaN(t, start);
}

void SKILLTIMING::AddHit(double t, BTLUNIT* unit, bool sound) {
    // A NaN key would break the map's order.
    if (std::isnan(t)) return;
    SKILLHIT& hit = hits[t];
    if (unit) hit.points.push_back(EFFECTPOINT::On(unit));
    // Marker hits name no unit but still ask for the action's sound.
    hit.sound = hit.sound || sound;
    firstHit = MaxDoubleNaN(firstHit, hits.begin()->first);
    lastHit = MaxDoubleNaN(lastHit, hits.rbegin()->first);
}

void SKILLTIMING::FinishTimes(const ActionInfo* action) {
    const uint32_t flags2 = action ? BattleSeam.ActionInfo_GetFlags2(action) : 0;
    pendingTime = (flags2 & 0x8) ? secondStart : firstHit;
    settleTime = lastHit;
    // A result end takes precedence over a late end. With a last hit at 2.0, no result end and a
    // late end of 3.0, the settle time is max(2.0, 2.4) = 2.4.
    if (!std::isnan(resultEnd))
        settleTime = MaxDoubleNaN(settleTime, resultEnd);
    else if (!std::isnan(lateEnd))
        settleTime = MaxDoubleNaN(settleTime, lateEnd - 0.6);
}

void SKILLTIMING::Shift(double dt) {
    for (double* t : {&start, &secondStart, &firstValue, &firstHit, &lastHit, &end, &lateEnd, &resultEnd,
                      &hold, &pendingTime, &settleTime})
        *t += dt;
    // Map keys cannot change in place, so the hits are rebuilt under their new times.
    std::map<double, SKILLHIT> moved;
    for (auto& [t, hit] : hits)
        moved.emplace(t + dt, std::move(hit));
    hits.swap(moved);
}
