// What an action's hits show at each hit time once the rules layer has
// carried it out: the hit effects on the struck units in two groups, the
// released pop-up numbers, the action's sound and camera shakes, and the
// ground effect under a shot's landing point. Hit times come from the
// action's timing record.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

class ANIMEBUMPITEM;
class ANIMEQUEUE;
class BTLUNIT;
struct ActionInfo;
struct SEQUENCECONTEXT;
struct SkillData;

// The skill road's three calls (one command, one actor A):
//  - HitItems_QueueActorVoices once per command, when the first planned
//    action is about to lay its name window: A's calls into stage list 2;
//  - HitItems_QueueAction for every planned action after its own items, its
//    late time, its pop-up counters and its pending marker: everything its
//    results show, then its times folded into the command summary;
//  - HitItems_QueueVoices after the last planned action: the voice items.

// When context->firstCommand is set (it is then cleared): A's calls by the
// action's flag word and the results of the action just carried out (a
// friendly unit hit, a weakened or status-changed unit, the combo count, a
// unit of race record value 4) into stage list 2, and the answers it asks of
// the struck units (context's follow-up and voice flags).
void HitItems_QueueActorVoices(SEQUENCECONTEXT* context, BTLUNIT* actor, const ActionInfo* action);

// One carried-out action: hit windows and the ground effect; summoned units,
// new breakable objects and defeats on side queues tied to `queue` by sync
// pairs; the items of every hit time; the reactions, knock-backs and
// collisions of the struck units with their voice candidates and state
// changes; status marks; the settle time; the fold of the timing record into
// context->summary; the changes of units that appeared or disappeared.
// `groundPoint` is the action holder's ground point (NaN x: none). Sets
// context->nextStart (the actor's next action waits for its knock-backs) and
// context->continueNext (a unit was knocked away).
void HitItems_QueueAction(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                          const ActionInfo* action, const SkillData* parameter,
                          const D3DXVECTOR3& groundPoint);

// The end of the command: the stage lists, then every unit's lists, become
// voice items in `queue` at the summary's seven times.
void HitItems_QueueVoices(SEQUENCECONTEXT* context, ANIMEQUEUE* queue);
// The same; the candidates carry their units, so the actor adds nothing.
inline void HitItems_QueueVoiceBarks(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT*) {
    HitItems_QueueVoices(context, queue);
}

// A unit's short hop in place (a lift back onto its ground), as a unit that
// something runs into shows it: HIT_BUMP_TIME seconds from `start`.
constexpr double HIT_BUMP_TIME = 0.5;
ANIMEBUMPITEM* HitItems_NewBump(BTLUNIT* unit, double start);

// The effect shown at the ground point at every hit time.
constexpr int32_t HIT_GROUND_EFFECT = 990010;

// Notes the first hit time of every struck point and lays the ground effect
// (when the ground point's x is not NaN).
void HitItems_QueueWindows(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                           const ActionInfo* action, const D3DXVECTOR3& groundPoint);
// The items of every hit time.
void HitItems_QueueHits(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action,
                        const SkillData* parameter);
// The reactions of the struck units that are alive or seen going: their hit
// or guard anime from their first hit (a guarding unit turns to the actor
// first; a unit that goes keeps the pose), knock-backs and what they run
// into, result marks, voice candidates, weak looks and forms, status marks;
// then the actor's status marks, the settle time and the fold of the timing
// record into the command summary. (Part of HitItems_QueueAction.)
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
