#include "battle/core/HitItems.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/TimelineItems.h"
#include "engine/core/Random.h"

namespace {

bool SamePoint(const EFFECTPOINT& a, const EFFECTPOINT& b) {
    if (a.piece || b.piece) return a.piece == b.piece;
    return a.position == b.position;
}

EFFECTPOINT NoPoint() {
    return EFFECTPOINT::At(D3DXVECTOR3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
}

} // namespace

void HitItems_QueueWindows(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                           const ActionInfo* action, const D3DXVECTOR3& groundPoint) {
    const SKILLTIMING& timing = context->timing;
    for (const auto& [t, hit] : timing.hits)
        for (const EFFECTPOINT& p : hit.points) {
            auto found = std::find_if(context->hitWindows.begin(), context->hitWindows.end(),
                                      [&](const auto& w) { return SamePoint(w.first, p); });
            if (found == context->hitWindows.end())
                context->hitWindows.emplace_back(p, t);
            else
                found->second = std::min(found->second, t);
        }
    const uint32_t flags2 = action ? BattleSeam.ActionInfo_GetFlags2(action) : 0;
    if (std::isnan(groundPoint.x) || (flags2 & 0x80) || !Battle_FindEffectCached(HIT_GROUND_EFFECT)) return;
    for (const auto& [t, hit] : timing.hits)
        queue->Add(
            new ANIMEEFFECTITEM(actor, EFFECTPOINT::At(groundPoint), NoPoint(), HIT_GROUND_EFFECT, 0, t, 1));
}

void HitItems_EffectIds(int32_t mode, const int32_t pair[2], int32_t group0[2], int32_t group1[2]) {
    group0[0] = group0[1] = group1[0] = group1[1] = 0;
    switch (mode) {
    case 1:
        group0[0] = group1[0] = pair[0];
        break;
    case 2:
        group0[0] = group1[0] = pair[1];
        break;
    case 3:
        group0[0] = group1[0] = pair[0];
        group0[1] = group1[1] = pair[1];
        break;
    case 4:
        group0[0] = group1[0] = pair[0];
        group1[1] = pair[1];
        break;
    case 5:
        group0[0] = pair[Rand_BelowScaled(10) & 1];
        group1[0] = pair[Rand_BelowScaled(10) & 1];
        break;
    default:
        group0[0] = pair[0];
        group1[0] = pair[1];
        break;
    }
}

void HitItems_QueueHits(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action,
                        const SkillData* parameter) {
    const SKILLTIMING& timing = context->timing;
    const uint32_t flags2 = action ? BattleSeam.ActionInfo_GetFlags2(action) : 0;
    const bool popups = parameter && (BattleSeam.SkillData_GetFlags(parameter) & 1);
    const int32_t pair[2] = {action ? BattleSeam.ActionInfo_GetPair184(action, 0) : 0,
                             action ? BattleSeam.ActionInfo_GetPair184(action, 1) : 0};
    const int32_t mode = action ? static_cast<int32_t>(BattleSeam.ActionInfo_GetValue180(action)) : 0;
    const std::string sound = action ? std::string(BattleSeam.ActionInfo_GetText192(action)) : std::string();
    const double lastTime = timing.hits.empty() ? 0.0 : timing.hits.rbegin()->first;

    for (const auto& [h, hit] : timing.hits) {
        std::vector<EFFECTPOINT> groups[2];
        int32_t counted = 0;
        bool anchored = false;
        for (const auto& result : context->results.results) {
            if (!result || result->kind != ACTIONRESULT_AMOUNT) continue;
            ++counted;
            BTLUNIT* unit = context->battle ? context->battle->FindUnit(result->unitNumber) : nullptr;
            if (!unit) continue;
            anchored = true;
            const EFFECTPOINT anchor = EFFECTPOINT::On(unit);
            const bool named =
                hit.points.empty() || std::any_of(hit.points.begin(), hit.points.end(),
                                                  [&](const auto& p) { return SamePoint(p, anchor); });
            if (named) groups[(result->sort & 1) ? 1 : 0].push_back(anchor);
        }
        if ((flags2 & 0x4) && !anchored) groups[0] = context->hitTargets;

        if (popups) {
            if (counted < 1)
                queue->Add(new ANIMEPOPUPITEM(0, 0, h));
            else
                for (int32_t i = 0; i < counted; ++i)
                    queue->Add(new ANIMEPOPUPITEM(0, std::numeric_limits<int32_t>::max(), h + 0.1 * i));
        }
        if (groups[0].empty() && groups[1].empty()) continue;

        int32_t ids[2][2];
        HitItems_EffectIds(mode, pair, ids[0], ids[1]);
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t id : ids[g]) {
                if (id == 0 || !Battle_FindEffectCached(id)) continue;
                for (const EFFECTPOINT& anchor : groups[g]) {
                    queue->Add(new ANIMEEFFECTITEM(actor, anchor, NoPoint(), id, 0, h, 1));
                    ++context->popupCount;
                }
            }

        if (!(flags2 & 0x2) && hit.sound && !sound.empty() && sound[0] != '*')
            queue->Add(new ANIMESOUNDITEM(sound, h));
        if (flags2 & 0x1)
            queue->Add(new ANIMESHAKEITEM(1.0f, h, h + 1.0, true));
        else if ((flags2 & 0x200) && h == lastTime)
            queue->Add(new ANIMESHAKEITEM(2.0f, h, h + 1.5, true));
    }
}

void HitItems_QueueReactions(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                             const ActionInfo* action) {
    SKILLTIMING& t = context->timing;
    for (const auto& result : context->results.results) {
        BTLUNIT* unit = result && context->battle ? context->battle->FindUnit(result->unitNumber) : nullptr;
        if (!unit || !unit->IsAlive()) continue;

        double from = t.firstHit;
        double until = t.lateEnd;
        const EFFECTPOINT anchor = EFFECTPOINT::On(unit);
        for (const auto& [point, first] : context->hitWindows)
            if (SamePoint(point, anchor)) {
                from = first;
                t.lateEnd = MaxDoubleNaN(t.lateEnd, from);
            }
        const bool knocked = result->displayMode >= 1 && result->displayMode <= 6 && !std::isnan(t.lastHit) &&
                             !std::isnan(t.resultEnd) && t.lastHit < t.resultEnd;
        if (knocked) {
            from = MinDoubleNaN(from, t.lastHit);
            until = MaxDoubleNaN(until, t.resultEnd);
        } else {
            t.lateEnd = MaxDoubleNaN(t.lateEnd, t.pendingTime);
            until = t.lateEnd;
        }
        const double length = until - from;

        if (result->kind == ACTIONRESULT_AMOUNT || result->kind == ACTIONRESULT_MISS) {
            const int32_t index = result->kind == ACTIONRESULT_AMOUNT ? 0 : 1;
            if (index == 1 && actor) queue->Add(ANIMETURNITEM::ToUnit(unit, actor->GetUnitNumber(), from));
            queue->Add(new ANIMETRANSITIONITEM(unit, index, length + 0.01, from, true));
        }
        queue->Add(new ANIMEHITMARKITEM(unit, unit, *result, t.end));
        queue->Add(new ANIMEMARKITEM(unit, MaxDoubleNaN(MaxDoubleNaN(t.end, t.lastHit), t.resultEnd)));
    }
    if (actor) queue->Add(new ANIMEMARKITEM(actor, t.end));
    t.FinishTimes(action);
    t.settleTime += 0.5;
}

ACTORVOICES HitItems_ActorVoices(uint32_t flags, bool friendlyHit, bool weakened, int32_t combo,
                                 bool raceFour, bool status) {
    ACTORVOICES v;
    auto bit = [&](int n) { return (flags >> n) & 1u; };
    if (friendlyHit && (bit(11) || (bit(9) && weakened))) v.kinds.push_back(24);
    if (combo >= 2) v.kinds.push_back(16);
    const int32_t plain[5] = {10, 11, 12, 13, 29};
    for (int n = 0; n < 5; ++n)
        if (bit(n)) v.kinds.push_back(plain[n]);
    if (bit(10) && raceFour) v.kinds.push_back(30);
    if (bit(5)) v.kinds.push_back(29);
    v.statusFollowUpA = status && bit(12);
    v.statusFollowUpB = status && bit(13);
    v.allyVoice = bit(6);
    v.rivalVoice = bit(7);
    return v;
}
