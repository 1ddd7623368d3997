// What an action's hits show at each hit time once the rules layer has
// carried it out: the hit effects on the struck units in two groups, the
// released pop-up numbers, the action's sound and camera shakes, and the
// ground effect under a shot's landing point. Hit times come from the
// action's timing record.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

class ANIMEQUEUE;
class BTLUNIT;
struct ActionInfo;
struct SEQUENCECONTEXT;
struct SkillData;

// The effect shown at the ground point at every hit time.
constexpr int32_t HIT_GROUND_EFFECT = 990010;

// Notes the first hit time of every struck point and lays the ground effect
// (when the ground point's x is not NaN).
void HitItems_QueueWindows(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                           const ActionInfo* action, const D3DXVECTOR3& groundPoint);
// The items of every hit time.
void HitItems_QueueHits(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action,
                        const SkillData* parameter);
// The reactions of the struck units that are still standing: their hit or
// guard anime from their first hit to the end of the action's reactions (a
// guarding unit turns to the actor first), their result marks and status
// marks; then the actor's status marks and the action's settle times.
void HitItems_QueueReactions(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                             const ActionInfo* action);
// What an action makes its actor call out, and the answers it asks of the
// units it strikes.
struct ACTORVOICES {
    std::vector<int32_t> kinds; // bark kinds, in the order they are tried
    bool statusFollowUpA = false;
    bool statusFollowUpB = false;
    bool allyVoice = false;
    bool rivalVoice = false;
};
// `flags` the action's flag word; `raceFour` a result unit of race record
// value 4; `status` a struck unit's status changed.
ACTORVOICES HitItems_ActorVoices(uint32_t flags, bool friendlyHit, bool weakened, int32_t combo,
                                 bool raceFour, bool status);
// The ids of the two groups by the action's effect mode (0 = none).
void HitItems_EffectIds(int32_t mode, const int32_t pair[2], int32_t group0[2], int32_t group1[2]);
