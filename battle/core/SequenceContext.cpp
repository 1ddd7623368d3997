/*
 * Keeps what the actions of one command share while they are laid: side queues tied to a main
 * queue, voice lists, and a running summary of times. Each action's timing is folded into the
 * summary, which then hands seven of its times out as an array indexed by VOICETIME.
 */
#include "battle/core/SequenceContext.h"

#include "battle/core/BattleSystem.h"
#include "battle/core/Timeline.h"
#include "battle/core/TimelineItems.h"

SEQUENCECONTEXT::SEQUENCECONTEXT(BATTLESYSTEM* battle)
    : battle(battle), setWatch(battle ? std::make_unique<UNITSETWATCH>(battle, true) : nullptr),
      flagWatch(battle ? std::make_unique<UNITFLAGWATCH>(battle, true) : nullptr) {}

ANIMEDIRECTOR* SEQUENCECONTEXT::SideDirector() {
    if (director) return director;
    return battle ? &battle->director : nullptr;
}

// Both queues get a sync item with the same fresh id at t. A missing director or queue returns
// null before an id is used up.
ANIMEQUEUE* SEQUENCECONTEXT::TiedQueue(ANIMEQUEUE* queue, double t) {
    ANIMEDIRECTOR* sides = SideDirector();
    if (!sides || !queue) return nullptr;
    const int32_t id = NextSyncId();
    queue->Add(new ANIMESYNCITEM(id, t));
    ANIMEQUEUE* side = sides->NewQueue();
    side->Add(new ANIMESYNCITEM(id, t));
    return side;
}

void SEQUENCECONTEXT::ClearVoices() {
    for (auto& list : stageVoices)
        list.clear();
    unitVoices.clear();
}

// NaN rather than zero marks a time not yet known, since zero would win the minimum against every
// later time.
void SEQUENCESUMMARY::Clear() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    firstValue = start = secondStart = firstHit = pendingTime = nan;
    lastHit = end = settleTime = nan;
    knockStart = knockEnd = nan;
}

// The knock times are left alone here, as SKILLTIMING is not read for them.
void SEQUENCESUMMARY::Fold(const SKILLTIMING& t) {
    firstValue = MinDoubleNaN(firstValue, t.firstValue);
    start = MinDoubleNaN(start, t.start);
    secondStart = MinDoubleNaN(secondStart, t.secondStart);
    firstHit = MinDoubleNaN(firstHit, t.firstHit);
    pendingTime = MinDoubleNaN(pendingTime, t.pendingTime);
    lastHit = MaxDoubleNaN(lastHit, t.lastHit);
    end = MaxDoubleNaN(end, t.end);
    settleTime = MaxDoubleNaN(settleTime, t.settleTime);
}

void SEQUENCESUMMARY::VoiceTimes(double out[VOICETIME_COUNT]) const {
    out[VOICETIME_FIRST_VALUE] = firstValue;
    out[VOICETIME_START] = start;
    out[VOICETIME_SECOND_START] = secondStart;
    out[VOICETIME_FIRST_HIT] = firstHit;
    out[VOICETIME_LAST_HIT] = lastHit;
    out[VOICETIME_END] = end;
    out[VOICETIME_KNOCK_START] = knockStart;
}
