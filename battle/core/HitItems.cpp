/*
 * Turns the outcome of one action, its hit times and the rules layer's results, into timed items
 * on an animation queue. HitItems_QueueAction runs the steps in order: hit windows, appearances
 * and defeats, hit effects, reactions with knock-backs, then units that came or went. The steps
 * share the SEQUENCECONTEXT, whose timing the reactions extend before folding it into the summary,
 * and an ACTIONSTATE that lasts for one action. Voices are only gathered as candidates on the way;
 * HitItems_QueueVoices lays them out afterwards at times taken from the summary.
 * HitItems_QueueActorVoices sets flags that the reactions read, so it has to come before them.
 */
#include "battle/core/HitItems.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/MoveItems.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/TimelineItems.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace {

// A piece decides over a position: two points on the same unit match whatever their coordinates,
// and a point on a piece does not match a bare position.
bool SamePoint(const EFFECTPOINT& a, const EFFECTPOINT& b) {
    if (a.piece || b.piece) return a.piece == b.piece;
    return a.position == b.position;
}

// A NaN x stands for no point, the same test HitItems_QueueWindows applies to its ground point.
EFFECTPOINT NoPoint() {
    return EFFECTPOINT::At(D3DXVECTOR3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
}

} // namespace

void HitItems_QueueWindows(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                           const ActionInfo* action, const D3DXVECTOR3& groundPoint) {
    const SKILLTIMING& timing = context->timing;
    // Records for each struck point the earliest hit that names it: a unit named by hits at 1.0
    // and 1.4 keeps 1.0. The reactions later start from this time instead of the action's first
    // hit. Windows already in the context are kept and merged.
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
    // The ground effect needs a real ground point, an action without flag 0x80 and an effect that
    // can be found; it is then queued once per hit.
    if (std::isnan(groundPoint.x) || (flags2 & 0x80) || !Battle_FindEffectCached(HIT_GROUND_EFFECT)) return;
    for (const auto& [t, hit] : timing.hits)
        queue->Add(
            new ANIMEEFFECTITEM(actor, EFFECTPOINT::At(groundPoint), NoPoint(), HIT_GROUND_EFFECT, 0, t, 1));
}

// Chooses the effect ids for the two target groups, with 0 for an empty slot. With the pair (7,
// 9), mode 3 gives both groups 7 and 9, mode 4 gives group 0 only 7 and group 1 both, and an
// unlisted mode gives 7 to group 0 and 9 to group 1.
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
        // Two separate draws, so the groups may get different ids; the parity of the number picks
        // the entry. The caller asks again for each hit that has targets, so the choice can change
        // from hit to hit.
        group0[0] = pair[Rand_BelowScaled(10) & 1];
        group1[0] = pair[Rand_BelowScaled(10) & 1];
        break;
    default:
        group0[0] = pair[0];
        group1[0] = pair[1];
        break;
    }
}

// Queues what is seen and heard at each hit: popups, effects on the struck units, the sound and
// the shake. It runs after the appearances because these write the numbers of summoned units into
// the results that are looked up here.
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
            // Counted before the unit is looked up, so a result whose unit is not found still gets
            // its popup.
            ++counted;
            BTLUNIT* unit = context->battle ? context->battle->FindUnit(result->unitNumber) : nullptr;
            if (!unit) continue;
            anchored = true;
            const EFFECTPOINT anchor = EFFECTPOINT::On(unit);
            // A hit without points applies to the units of all amount results; otherwise a unit
            // must be among the hit's points. The low bit of sort then picks the group and with it
            // the effect ids.
            const bool named =
                hit.points.empty() || std::any_of(hit.points.begin(), hit.points.end(),
                                                  [&](const auto& p) { return SamePoint(p, anchor); });
            if (named) groups[(result->sort & 1) ? 1 : 0].push_back(anchor);
        }
        // With flag 0x4 the context's own targets stand in, but only when no amount result led to
        // a unit. A unit that was found but is not named by this hit still blocks them.
        if ((flags2 & 0x4) && !anchored) groups[0] = context->hitTargets;

        // Popups come before the check for empty groups, so they appear even at a hit without
        // targets. Several are spread 0.1 apart: three results at a hit at 2.0 pop up at 2.0, 2.1
        // and 2.2.
        if (popups) {
            if (counted < 1)
                queue->Add(new ANIMEPOPUPITEM(0, 0, h));
            else
                for (int32_t i = 0; i < counted; ++i)
                    queue->Add(new ANIMEPOPUPITEM(0, std::numeric_limits<int32_t>::max(), h + 0.1 * i));
        }
        // Without a target the hit gets no effect, and its sound and shake are left out as well.
        if (groups[0].empty() && groups[1].empty()) continue;

        int32_t ids[2][2];
        HitItems_EffectIds(mode, pair, ids[0], ids[1]);
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t id : ids[g]) {
                if (id == 0 || !Battle_FindEffectCached(id)) continue;
                for (const EFFECTPOINT& anchor : groups[g]) {
                    queue->Add(new ANIMEEFFECTITEM(actor, anchor, NoPoint(), id, 0, h, 1));
                    // Counts the effects placed on targets, not the popup items above.
                    ++context->popupCount;
                }
            }

        // A sound name starting with an asterisk is not played, nor is any sound under flag 0x2.
        if (!(flags2 & 0x2) && hit.sound && !sound.empty() && sound[0] != '*')
            queue->Add(new ANIMESOUNDITEM(sound, h));
        // Flag 0x1 shakes at each hit that has targets and takes precedence; flag 0x200 gives one
        // stronger, longer shake at the last hit. The exact comparison holds because lastTime is a
        // copy of one of these keys.
        if (flags2 & 0x1)
            queue->Add(new ANIMESHAKEITEM(1.0f, h, h + 1.0, true));
        else if ((flags2 & 0x200) && h == lastTime)
            queue->Add(new ANIMESHAKEITEM(2.0f, h, h + 1.5, true));
    }
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t SHOT_RECORD = 990020;
constexpr uint32_t ACTION_CALLS = 0x1F; // action flag bits 0-4: the action has calls

// The roles the hit road reads of a result of the rules layer: record A
// places a summoned unit, record B a new breakable object; the extra flag
// asks for the unit's defeat; a traced step carries the knock-back (its
// total time is the result's display time, its mode the knock-back kind).
const BTLMESSAGE* SummonOf(const ACTIONRESULT& r) {
    return r.messageA.get();
}
const BTLMESSAGE* BreakableOf(const ACTIONRESULT& r) {
    return r.messageB.get();
}
bool DefeatOf(const ACTIONRESULT& r) {
    return r.extra != 0;
}
// Null unless the result is a step whose knock-back has a non-zero kind. QueueKnockBack relies on
// its caller having checked this.
const ACTIONRESULTSTEP* KnockStepOf(const ACTIONRESULT& r) {
    const ACTIONRESULTSTEP* step = ActionResult_AsStep(&r);
    return step && step->knockBack.kind != 0 ? step : nullptr;
}
int32_t KnockKindOf(const ACTIONRESULT& r) {
    const ACTIONRESULTSTEP* step = KnockStepOf(r);
    return step ? step->knockBack.mode : 0;
}

// A placement of the rules layer as a field-information record: id, flags
// (kind), level, facing, column, row and the name.
Battle::FieldInfo Placement(const BTLMESSAGE& m) {
    Battle::FieldInfo f{};
    f.id = m.values[0];
    // The copy takes the full size of the name field, so the last byte is overwritten to keep the
    // string terminated.
    std::memcpy(f.name, m.name, sizeof f.name);
    f.name[sizeof f.name - 1] = '\0';
    // The two layouts differ in order: facing is value 5 of the message but goes in before column
    // and row. A direction that converts to a negative number becomes 0.
    f.values[0] = m.values[1];
    f.values[1] = m.values[2];
    f.values[2] = std::max(0, Battle_DirFromScript(m.values[5]));
    f.values[3] = m.values[3];
    f.values[4] = m.values[4];
    return f;
}

void LogMakeFailure(const std::ostringstream& error) {
    Log_Printf("%s%s %s", "bSystem::", "RegistSkillFromCommand error.", error.str().c_str());
}

// The watch sees only what is already in appeared, so that entry has to be changed before this
// call.
void UpdateSetWatch(SEQUENCECONTEXT* context) {
    if (context->setWatch) context->setWatch->Update(&context->appeared);
}

bool SawDisappear(const SEQUENCECONTEXT* context, const BTLUNIT* unit) {
    return context->setWatch && context->setWatch->marks.IsClear(unit);
}

// Keeps each unit once, in the order of first touch; null is ignored.
void Touch(SEQUENCECONTEXT* context, BTLUNIT* unit) {
    if (unit && std::find(context->touched.begin(), context->touched.end(), unit) == context->touched.end())
        context->touched.push_back(unit);
}

// Adds a candidate and plays nothing. A null unit is skipped, so callers may pass an actor that is
// absent.
void Voice(std::vector<VOICECANDIDATE>& list, const BTLUNIT* unit, int32_t kind) {
    if (unit) list.emplace_back(unit, kind);
}

// The first half of a recorded flag change holds the flags that were set, the second those
// cleared. Without a watch both read as 0.
uint32_t FlagsSet(const SEQUENCECONTEXT* context, const BTLUNIT* unit) {
    return context->flagWatch ? static_cast<uint32_t>(context->flagWatch->changes.GetFirst(unit)) : 0u;
}
uint32_t FlagsCleared(const SEQUENCECONTEXT* context, const BTLUNIT* unit) {
    return context->flagWatch ? static_cast<uint32_t>(context->flagWatch->changes.GetSecond(unit)) : 0u;
}

bool IsShotRecordAction(const ActionInfo* action) {
    return action && BattleSeam.ActionInfo_GetKind(action) == 5 && Battle_FindEffectCached(SHOT_RECORD);
}

// What one action keeps between its steps.
struct ACTIONSTATE {
    std::vector<bool> shown; // per result: the unit's reaction is shown
    // Units whose closing mark is queued from a blank status; filled by QueueAppearances and read
    // by QueueReactionsOf.
    std::vector<const BTLUNIT*> marked;
    // Set by QueueKnockBack; it drops the extra settle time and makes the summary take the knock's
    // end.
    bool knocked = false;
    bool Marked(const BTLUNIT* unit) const {
        return std::find(marked.begin(), marked.end(), unit) != marked.end();
    }
};

// Summoned units, new breakable objects and defeats.
void QueueAppearances(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action,
                      ACTIONSTATE* state) {
    BATTLESYSTEM* battle = context->battle;
    const SKILLTIMING& t = context->timing;
    const uint32_t flags = action ? BattleSeam.ActionInfo_GetFlags(action) : 0;
    const bool shotRecord = IsShotRecordAction(action);
    auto& results = context->results.results;
    state->shown.assign(results.size(), false);
    for (size_t i = 0; i < results.size(); ++i) {
        ACTIONRESULT* r = results[i].get();
        if (!r || !battle) continue;
        if (const BTLMESSAGE* m = SummonOf(*r)) {
            std::ostringstream error;
            BTLUNIT* made = battle->AddUnit(Placement(*m), &error, actor ? actor->GetUnitNumber() : 0);
            if (made) {
                // TiedQueue may give no queue. The unit then gets no entrance item but is still
                // entered in the context below.
                if (ANIMEQUEUE* side = context->TiedQueue(queue, t.firstHit))
                    side->Add(new ANIMEREACTIONITEM(battle, made, 1, true, false, t.firstHit, kNaN));
                context->appeared[made] = true;
                UpdateSetWatch(context);
                Touch(context, made);
                context->newUnits[made] = true;
                // From here on the result points at the summoned unit, so the lookup below and the
                // later steps treat it as this result's unit.
                r->unitNumber = made->GetUnitNumber();
            } else {
                LogMakeFailure(error);
            }
        }
        if (const BTLMESSAGE* m = BreakableOf(*r)) {
            std::ostringstream error;
            if (BREAKABLE* made = battle->AddBreakable(Placement(*m), &error)) {
                if (ANIMEQUEUE* side = context->TiedQueue(queue, t.firstHit))
                    side->Add(new ANIMESHOWITEM(made, 0, t.firstHit, kNaN));
            } else {
                LogMakeFailure(error);
            }
        }
        BTLUNIT* unit = battle->FindUnit(r->unitNumber);
        if (!unit) continue;
        // A unit that is no longer alive still reacts if the watch saw it disappear.
        state->shown[i] = unit->IsAlive() || SawDisappear(context, unit);
        if (!DefeatOf(*r)) continue;
        // The defeat starts at the first hit; for a shot record action the special time is weighed
        // in, so the unit does not fall before that moment.
        double at = t.firstHit;
        if (shotRecord) at = MaxDoubleNaN(at, t.specialTime);
        if (ANIMEQUEUE* side = context->TiedQueue(queue, at))
            side->Add(new ANIMEREACTIONITEM(battle, unit, 5, true, true, at, kNaN));
        // The removal is under way, so shown is cleared to keep the reaction step from giving the
        // unit a hit reaction as well. The watch is updated at once so that the later steps find
        // the unit gone.
        unit->SetRemoving(true);
        state->shown[i] = false;
        context->appeared[unit] = false;
        UpdateSetWatch(context);
        if (flags & 0x100) {
            if (shotRecord) {
                Voice(context->stageVoices[VOICETIME_END], actor, 28);
                state->marked.push_back(actor);
            } else {
                Voice(context->VoicesOf(unit)[VOICETIME_SECOND_START], actor, 28);
                state->marked.push_back(unit);
            }
        }
    }
}

// The result entry of a unit: among the step's further records first, then
// among the action's results.
const ACTIONRESULT* ResultOf(const SEQUENCECONTEXT* context, const ACTIONRESULTSTEP* step, int32_t number) {
    if (step)
        for (const ACTIONRESULT& f : step->further)
            if (f.unitNumber == number) return &f;
    for (const auto& r : context->results.results)
        if (r && r->unitNumber == number) return r.get();
    return nullptr;
}

// Mode 0 is none of the grid's ground adjusting modes, so the level follows the point's own
// height.
FloatTriple GridOf(BATTLESYSTEM* battle, const D3DXVECTOR3& w) {
    return battle->grid.WorldToGrid3D(w, 0);
}

// The knock-back of X by r: its flight, what it runs into, the cells it
// crosses and its landing. Returns the reaction time of r.
double QueueKnockBack(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, BTLUNIT* unit,
                      const ACTIONRESULT& r, ANIMEITEM* earlier, ACTIONSTATE* state) {
    BATTLESYSTEM* battle = context->battle;
    SKILLTIMING& t = context->timing;
    const ACTIONRESULTSTEP* step = KnockStepOf(r);
    const KNOCKBACKRECORD& k = step->knockBack;
    // For mode 4 with display mode 3 the knock continues an earlier one, and the old anime must
    // make way for it. The caller passes the last reaction as the fallback for when no flight is
    // open.
    const int32_t knockKind = k.mode;
    bool followUp = false;
    if (knockKind == 4 && r.displayMode == 3) {
        // A still open flight, else the last reaction anime, ends at this hit.
        if (auto open = context->reactions[0].find(unit); open != context->reactions[0].end())
            earlier = open->second;
        if (earlier) {
            const double from = earlier->StartTime();
            if (earlier->kind == ANIMEKIND_TRANSITION) {
                // A pose that began at 1.0 for 2.0 seconds with the last hit at 2.2 is cut to 1.2
                // seconds; one that began after the last hit shrinks to 0.
                auto* pose = static_cast<ANIMETRANSITIONITEM*>(earlier);
                if (from + pose->duration > t.lastHit) pose->duration = std::max(0.0, t.lastHit - from);
            }
            // The end moves forward to the last hit but not before the item's own start.
            if (earlier->end > t.lastHit) earlier->end = std::max(from, t.lastHit);
        }
        followUp = true;
    }
    context->pushed[unit] = true;

    BUMPSPEC spec;
    spec.kind = k.kind;
    spec.motion = 3;
    spec.landing = GridOf(battle, k.landing);
    spec.intermediate = GridOf(battle, k.settle);
    spec.arcLength[0] = static_cast<float>(k.pushTime);
    spec.arcLength[1] = static_cast<float>(k.fallTime);

    // What the knock runs into: the struck object, and the unit it is pushed into.
    std::vector<BTLOBJECT*> into;
    if (k.struckPiece) into.push_back(k.struckPiece);
    // The collided unit may be the struck piece itself; it is entered once so that its voice and
    // mark are not doubled.
    if (BTLUNIT* hit = k.collidedUnit ? battle->FindUnit(k.collidedUnit) : nullptr)
        if (std::find(into.begin(), into.end(), hit) == into.end()) into.push_back(hit);
    for (BTLOBJECT* piece : into)
        if (piece->GetKind() == BTLOBJECT_BREAKABLE && !piece->IsAlive()) {
            // The flight stops where the object stood, then falls to its landing.
            const FloatTriple at = piece->GetPosition();
            // For kinds above 2 the stop is the intermediate point and the landing stays as
            // recorded; for the others the landing itself moves. Only column and row change, the
            // level is kept.
            FloatTriple& stop = spec.kind > 2 ? spec.intermediate : spec.landing;
            stop = {at.x, at.z, stop.level};
        }

    auto* knock = new ANIMEBUMPITEM(unit, spec, t.lastHit, t.resultEnd);
    queue->Add(knock);
    // Remembered as the unit's open flight, so that a follow-up knock can shorten it.
    context->reactions[0][unit] = knock;
    const double ks = knock->StartTime();
    state->knocked = true;

    // The unit a fall lands on once the object under it is gone.
    if (BTLUNIT* below = k.struckUnit ? battle->FindUnit(k.struckUnit) : nullptr) {
        // The unit underneath reacts when the fall is over, at resultEnd, with a half second pose
        // and a bump on its own place.
        queue->Add(new ANIMETRANSITIONITEM(below, 0, 0.5, t.resultEnd, false));
        queue->Add(HitItems_NewBump(below, t.resultEnd));
        context->pushed[below] = true;
    }

    // The crossed cells wait for the knock to end.
    const FloatTriple from = GridOf(battle, k.start);
    const FloatTriple to = GridOf(battle, k.landing);
    // Samples the straight path every 0.33 cells and clamps the last sample to the landing. A path
    // of length 1 is sampled at 0, 0.33, 0.66, 0.99 and 1. With no distance the fraction is 1 at
    // once, so the landing cell is written a single time and nothing is divided by zero.
    const float length = std::hypot(to.x - from.x, to.z - from.z);
    for (float along = 0;; along += 0.33f) {
        const float f = length > 0 ? std::min(along / length, 1.0f) : 1.0f;
        const GRIDPOINT cell =
            GRIDPOINT::FromFloats(from.x + (to.x - from.x) * f, from.z + (to.z - from.z) * f, 0.0f);
        context->current.WriteCell(SYNCREGISTRY::CELL1, cell, t.resultEnd, context, queue);
        if (f >= 1.0f) break;
    }

    context->summary.knockStart = MinDoubleNaN(context->summary.knockStart, ks);
    FloatTriple landing = to;
    // The ground's level, raised cells included, replaces the level converted from the recorded
    // landing.
    landing.level = battle->grid.LevelAt(landing, true);
    double rt = t.end;
    // The reaction time is halfway through the knock, or the action's end if that is earlier: with
    // a last hit at 2.0 and a result end at 3.0 it is 2.5 at the latest.
    rt = MinDoubleNaN(rt, t.lastHit + (t.resultEnd - t.lastHit) * 0.5);

    bool struck = false;
    for (BTLOBJECT* piece : into) {
        ++context->popupCount;
        struck = true;
        // Marks on what was struck wait for the knock and the action to end, and come at least 0.3
        // after the knocked unit's own reaction time.
        const double markAt = std::max(MaxDoubleNaN(t.resultEnd, t.end), rt + 0.3);
        if (piece->GetKind() == BTLOBJECT_UNIT) {
            auto* other = static_cast<BTLUNIT*>(piece);
            Voice(context->VoicesOf(other)[VOICETIME_KNOCK_START], other, 5);
            const double until = MaxDoubleNaN(t.lateEnd, t.resultEnd);
            queue->Add(new ANIMETRANSITIONITEM(other, 0, until - ks + 0.01, ks, false));
            // The struck unit gets a mark only if the results hold an entry for it.
            if (const ACTIONRESULT* entry = ResultOf(context, step, other->GetUnitNumber()))
                queue->Add(new ANIMEHITMARKITEM(actor, other, *entry, markAt));
        } else if (piece->GetKind() == BTLOBJECT_BREAKABLE && !piece->IsAlive()) {
            auto* object = dynamic_cast<BREAKABLE*>(piece);
            queue->Add(new ANIMEBREAKITEM(battle, object, ks, kNaN));
            // A broken object is marked with the base part of the knocked unit's result.
            queue->Add(new ANIMEHITMARKITEM(actor, piece, ACTIONRESULTBASE(r), markAt));
        }
    }
    const bool strong = r.displayMode >= 4 && r.displayMode <= 5;
    // Struck pieces were counted in the loop, so one is added here only when there were none. The
    // shake also needs a fall or a struck piece; the voice does not.
    if (struck || strong || (r.displayMode == 3 && followUp)) {
        if (!struck) ++context->popupCount;
        if (k.fallTime > 0 || struck) queue->Add(new ANIMESHAKEITEM(1.0f, ks, ks + 0.5, true));
        Voice(context->VoicesOf(unit)[VOICETIME_KNOCK_START], unit, 5);
    }
    if (knockKind == 2) context->continueNext = true;
    // The unit stands on its landing cell as soon as the items are queued, before the flight
    // plays, so later steps read the new position.
    unit->SetPosition(landing, BTLSNAP_CELL, true);
    context->nextStart = MaxDoubleNaN(context->nextStart, t.resultEnd);
    return rt;
}

// Steps of one result's voice candidates.
void QueueResultVoices(SEQUENCECONTEXT* context, BTLUNIT* actor, BTLUNIT* unit, const ACTIONRESULT& r,
                       uint32_t flags, const SkillData* parameter) {
    const bool calls = (flags & ACTION_CALLS) != 0;
    if ((r.kind == ACTIONRESULT_MISS || KnockKindOf(r) == 2) && calls && actor &&
        actor->MatchFilter(UNITFILTER(UNITFILTER_RELATIVE | UNITFILTER_ENEMY, unit)))
        Voice(context->stageVoices[VOICETIME_LAST_HIT], actor, 6);
    // allyVoice and rivalVoice come from HitItems_QueueActorVoices. The actor's line arms the
    // matching answer, which stays set in the context for the struck units checked further down
    // and for later results.
    if (context->allyVoice && unit != actor) {
        Voice(context->stageVoices[VOICETIME_SECOND_START], actor, 14);
        context->allyAnswer = true;
    }
    if (context->rivalVoice && unit != actor) {
        Voice(context->stageVoices[VOICETIME_SECOND_START], actor, 27);
        context->rivalAnswer = true;
    }
    VOICELISTS& own = context->VoicesOf(unit);
    if (r.hit) {
        if (r.kind == ACTIONRESULT_NONE && unit != actor) {
            if (context->allyAnswer) Voice(own[VOICETIME_END], unit, 15);
            if (context->rivalAnswer) Voice(own[VOICETIME_FIRST_HIT], unit, 1);
        }
        // The mask covers bits 17, 22 and 23. Follow-up B goes before A and speaks at the end, A
        // at the first hit.
        if (FlagsSet(context, unit) & 0xC20000) {
            if (context->statusFollowUpB)
                Voice(own[VOICETIME_END], unit, 25);
            else if (context->statusFollowUpA)
                Voice(own[VOICETIME_FIRST_HIT], unit, 25);
        }
        static const int32_t kStatusKinds[8] = {17, 18, 19, 20, 21, 22, 23, 26};
        const uint32_t second = FlagsCleared(context, unit);
        // Flags that were cleared pick the line by position: bit 18 takes entry 2, kind 19.
        // Several cleared flags give several candidates.
        for (int bit = 16; bit <= 23; ++bit)
            if (second & (1u << bit)) Voice(own[VOICETIME_END], unit, kStatusKinds[bit - 16]);
        if (parameter && (BattleSeam.SkillData_GetFlags(parameter) & 1) && actor && context->battle)
            context->battle->TouchRecentUnit(actor);
    }
    if (unit->IsAlive() && calls && !(context->setWatch && context->setWatch->marks.Find(unit).first))
        Voice(own[VOICETIME_END], unit, 8);
}

// The reactions of the struck units, their marks, the actor's marks and the
// action's settle time; the timing folded into the summary.
void QueueReactionsOf(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action,
                      const SkillData* parameter, ACTIONSTATE* state) {
    // A reference on purpose: the loop extends lateEnd, and the longer time carries over to the
    // results after it, to QueueUnitChanges and to the summary.
    SKILLTIMING& t = context->timing;
    const uint32_t flags = action ? BattleSeam.ActionInfo_GetFlags(action) : 0;
    auto& results = context->results.results;
    if (state->shown.size() < results.size()) {
        // Without the appearance step: a unit is shown while alive or seen going.
        state->shown.resize(results.size(), false);
        for (size_t i = 0; i < results.size(); ++i) {
            BTLUNIT* u =
                results[i] && context->battle ? context->battle->FindUnit(results[i]->unitNumber) : nullptr;
            state->shown[i] = u && (u->IsAlive() || SawDisappear(context, u));
        }
    }
    for (size_t i = 0; i < results.size(); ++i) {
        const ACTIONRESULT* r = results[i].get();
        BTLUNIT* unit = r && context->battle ? context->battle->FindUnit(r->unitNumber) : nullptr;
        if (!unit) continue;
        // Done before the check of shown, so units that get no reaction are recorded as touched
        // too.
        Touch(context, unit);
        if (!state->shown[i]) continue;

        // A new amount result closes the unit's open flight. A follow-up knock of the same result
        // then falls back on the last reaction.
        if (r->kind == ACTIONRESULT_AMOUNT) context->reactions[0].erase(unit);

        double from = t.firstHit;
        double until = t.lateEnd;
        const EFFECTPOINT anchor = EFFECTPOINT::On(unit);
        // The unit's own first hit replaces the action's, and lateEnd is pushed back if that hit
        // lies beyond it.
        for (const auto& [point, first] : context->hitWindows)
            if (SamePoint(point, anchor)) {
                from = first;
                t.lateEnd = MaxDoubleNaN(t.lateEnd, from);
            }
        // The knock's times are used only if both are numbers and in order; otherwise the pose
        // ends with the action's late end.
        const bool timedByKnock = r->displayMode >= 1 && r->displayMode <= 6 && !std::isnan(t.lastHit) &&
                                  !std::isnan(t.resultEnd) && t.lastHit < t.resultEnd;
        if (timedByKnock) {
            from = MinDoubleNaN(from, t.lastHit);
            until = MaxDoubleNaN(until, t.resultEnd);
        } else {
            t.lateEnd = MaxDoubleNaN(t.lateEnd, t.pendingTime);
            until = t.lateEnd;
        }
        const double length = until - from;

        // Has to be read before the new reaction takes this slot, since QueueKnockBack shortens
        // the previous one.
        ANIMEITEM* earlier = nullptr;
        if (auto found = context->reactions[1].find(unit); found != context->reactions[1].end())
            earlier = found->second;
        if (r->kind == ACTIONRESULT_AMOUNT || r->kind == ACTIONRESULT_MISS) {
            const int32_t index = r->kind == ACTIONRESULT_AMOUNT ? 0 : 1;
            VOICELISTS& own = context->VoicesOf(unit);
            if (index == 0)
                Voice(own[VOICETIME_FIRST_HIT], unit, 5);
            else if (flags & ACTION_CALLS)
                Voice(own[VOICETIME_FIRST_HIT], unit, 4);
            // On a miss the unit turns to face the actor.
            if (index == 1 && actor) queue->Add(ANIMETURNITEM::ToUnit(unit, actor->GetUnitNumber(), from));
            // A unit seen disappearing holds its pose without end. Otherwise the pose runs
            // slightly past its window: from 1.0 to 2.5 gives 1.51.
            const double duration =
                SawDisappear(context, unit) ? std::numeric_limits<double>::infinity() : length + 0.01;
            auto* reaction = new ANIMETRANSITIONITEM(unit, index, duration, from, true);
            queue->Add(reaction);
            context->reactions[1][unit] = reaction;
        }

        // The unit's result mark comes at the action's end, or at the time the knock-back returns.
        double rt = t.end;
        if (timedByKnock && KnockStepOf(*r) && context->battle)
            rt = QueueKnockBack(context, queue, actor, unit, *r, earlier, state);
        queue->Add(new ANIMEHITMARKITEM(unit, unit, *r, rt));

        QueueResultVoices(context, actor, unit, *r, flags, parameter);

        if (const UnitInfo* info = unit->GetUnitInfo()) {
            const uint32_t word = UnitInfo_Word(info, UNITINFO_FLAGS);
            const bool weak = (word & UNITFLAG_WEAK_LOOK) != 0;
            const bool deformed = (word & UNITFLAG_DEFORMED) != 0;
            // The look is switched only where the unit's present state differs from the flag in
            // its information.
            if (unit->IsLowHealth() != weak)
                queue->Add(new ANIMEDISPLAYITEM(unit, 2, weak, t.firstHit, kNaN));
            if (unit->GetDebo() != deformed)
                queue->Add(new ANIMEDISPLAYITEM(unit, 1, deformed, t.firstHit, kNaN));
        }

        // The unit's closing mark waits for the action and for the knock's times, unlike the
        // actor's below, which comes at the action's end.
        const double markAt = MaxDoubleNaN(MaxDoubleNaN(t.end, t.lastHit), t.resultEnd);
        if (state->Marked(unit)) {
            // A status with nothing but the unit filled in takes the place of the unit itself.
            UNITSTATUS none;
            none.unit = unit;
            queue->Add(new ANIMEMARKITEM(none, markAt));
        } else {
            queue->Add(new ANIMEMARKITEM(unit, markAt));
        }
    }
    if (actor) {
        if (state->Marked(actor)) {
            UNITSTATUS none;
            none.unit = actor;
            queue->Add(new ANIMEMARKITEM(none, t.end));
        } else {
            queue->Add(new ANIMEMARKITEM(actor, t.end));
        }
    }
    // Comes after the loop because the units may have extended the times, and before the fold so
    // that the summary takes the finished ones. Without a knock-back, half a second is added to
    // settle.
    t.FinishTimes(action);
    if (!state->knocked) t.settleTime += 0.5;
    context->summary.Fold(t);
    if (state->knocked) context->summary.knockEnd = MaxDoubleNaN(context->summary.knockEnd, t.resultEnd);
}

// The units that appeared or disappeared during the action.
void QueueUnitChanges(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, const ActionInfo* action) {
    UNITSETWATCH* watch = context->setWatch.get();
    if (!watch || !context->battle) return;
    const SKILLTIMING& t = context->timing;
    bool other = false;
    for (const auto& [seen, present] : watch->marks) {
        BTLUNIT* unit = const_cast<BTLUNIT*>(seen);
        // The entrance or exit runs from the last hit to the late end, which the reactions may
        // have extended by now. Its voices go into the unit's own lists.
        Timeline_QueueReaction(context->battle, queue, unit, present != 0, false, false, t.lastHit, t.lateEnd,
                               &context->VoicesOf(unit)[VOICETIME_LAST_HIT], context->SideDirector());
        if (unit != actor) other = true;
    }
    const uint32_t flags = action ? BattleSeam.ActionInfo_GetFlags(action) : 0;
    // The closing lines need a change in some unit besides the actor, a living actor, an action
    // with calls and a boss side that has not vanished.
    if (!other || watch->sideVanished[BATTLE_SIDE_BOSS] || !actor || !actor->IsAlive() ||
        !(flags & ACTION_CALLS))
        return;
    bool opposedGone = false, hostileGone = false;
    for (const auto& [seen, present] : watch->marks) {
        if (present) continue;
        // A party actor looks for vanished enemies, another actor for vanished party units. The
        // relative filter below judges hostility separately, so both lines can be asked for.
        if (actor->IsParty() ? seen->IsEnemy() : seen->IsParty()) opposedGone = true;
        if (seen->MatchFilter(UNITFILTER(UNITFILTER_RELATIVE | UNITFILTER_ENEMY, actor))) hostileGone = true;
    }
    if (opposedGone) {
        Voice(context->stageVoices[VOICETIME_END], actor, 3);
        if (actor->IsEnemy()) {
            std::vector<BTLUNIT*> allies;
            context->battle->CollectUnits(
                &allies, UNITFILTER(UNITFILTER_RELATIVE | UNITFILTER_ALIVE | UNITFILTER_PARTY, actor));
            // The actor already has this line in the stage lists, so it is left out among its
            // allies.
            for (BTLUNIT* ally : allies)
                if (ally != actor) Voice(context->VoicesOf(ally)[VOICETIME_END], ally, 3);
        }
    }
    if (hostileGone) Voice(context->stageVoices[VOICETIME_END], actor, 7);
}

} // namespace

// Runs the reaction step alone: with a fresh state no appearance step has filled shown, so it is
// worked out from the units, and no unit is marked blank.
void HitItems_QueueReactions(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                             const ActionInfo* action) {
    ACTIONSTATE state;
    QueueReactionsOf(context, queue, actor, action, nullptr, &state);
}

void HitItems_QueueAction(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor,
                          const ActionInfo* action, const SkillData* parameter,
                          const D3DXVECTOR3& groundPoint) {
    if (!context || !queue) return;
    ACTIONSTATE state;
    // Windows come first because the reactions read them. Appearances follow, since they renumber
    // results and decide which units still react.
    HitItems_QueueWindows(context, queue, actor, action, groundPoint);
    QueueAppearances(context, queue, actor, action, &state);
    HitItems_QueueHits(context, queue, actor, action, parameter);
    QueueReactionsOf(context, queue, actor, action, parameter, &state);
    QueueUnitChanges(context, queue, actor, action);
}

void HitItems_QueueActorVoices(SEQUENCECONTEXT* context, BTLUNIT* actor, const ActionInfo* action) {
    if (!context || !context->firstCommand) return;
    // Cleared on the first run, so the actor's opening lines are chosen once until the flag is set
    // again.
    context->firstCommand = false;
    bool friendly = false, weakened = false, status = false, raceFour = false;
    // Gathers over all results: one friendly, weakened, status or race 4 unit is enough to set its
    // condition for the whole action.
    for (const auto& r : context->results.results) {
        BTLUNIT* unit = r && context->battle ? context->battle->FindUnit(r->unitNumber) : nullptr;
        if (!unit) continue;
        if (actor && unit != actor && unit->IsFriendlyTo(actor)) friendly = true;
        const uint32_t set = FlagsSet(context, unit);
        weakened = weakened || (set & UNITFLAG_WEAK_LOOK);
        status = status || (set & 0xC20000);
        if (const RaceInfo* race = unit->GetRaceInfo()) raceFour = raceFour || race->id == 4;
    }
    const uint32_t flags = action ? BattleSeam.ActionInfo_GetFlags(action) : 0;
    const ACTORVOICES v = HitItems_ActorVoices(flags, friendly, weakened, context->combo, raceFour, status);
    for (int32_t kind : v.kinds)
        Voice(context->stageVoices[VOICETIME_SECOND_START], actor, kind);
    // Kept in the context for QueueResultVoices, which reads them for each struck unit.
    context->statusFollowUpA = v.statusFollowUpA;
    context->statusFollowUpB = v.statusFollowUpB;
    context->allyVoice = v.allyVoice;
    context->rivalVoice = v.rivalVoice;
}

void HitItems_QueueVoices(SEQUENCECONTEXT* context, ANIMEQUEUE* queue) {
    if (!context || !queue) return;
    double times[VOICETIME_COUNT];
    // The times come from the summary, so the actions to be voiced must have been folded into it
    // before.
    context->summary.VoiceTimes(times);
    const auto lay = [&](VOICELISTS& lists) {
        std::vector<VOICECANDIDATE> copy[VOICETIME_COUNT];
        // The candidates are moved out into the array handed on, which leaves the context's lists
        // to be emptied by ClearVoices at the end.
        for (int i = 0; i < VOICETIME_COUNT; ++i)
            copy[i] = std::move(lists[static_cast<size_t>(i)]);
        Timeline_QueueVoiceItems(queue, copy, times);
    };
    lay(context->stageVoices);
    for (auto& [unit, lists] : context->unitVoices)
        lay(lists);
    context->ClearVoices();
}

// A bump on the spot: the landing is the unit's own position, so it does not travel. The new item
// is handed to the caller, who passes it to a queue.
ANIMEBUMPITEM* HitItems_NewBump(BTLUNIT* unit, double start) {
    BUMPSPEC spec;
    spec.motion = 2;
    if (unit) spec.landing = unit->GetPosition();
    return new ANIMEBUMPITEM(unit, spec, start, start + HIT_BUMP_TIME);
}
// Chooses the actor's lines from the action flags and what was hit, in a fixed order. Flags 0x841
// (bits 0, 6 and 11) with a friendly unit hit and a combo of 1 give kinds 24 and 10 and set
// allyVoice.
ACTORVOICES HitItems_ActorVoices(uint32_t flags, bool friendlyHit, bool weakened, int32_t combo,
                                 bool raceFour, bool status) {
    ACTORVOICES v;
    auto bit = [&](int n) { return (flags >> n) & 1u; };
    // Bit 11 is enough for a friendly hit; bit 9 also needs a unit that was weakened.
    if (friendlyHit && (bit(11) || (bit(9) && weakened))) v.kinds.push_back(24);
    if (combo >= 2) v.kinds.push_back(16);
    const int32_t plain[5] = {10, 11, 12, 13, 29};
    for (int n = 0; n < 5; ++n)
        if (bit(n)) v.kinds.push_back(plain[n]);
    if (bit(10) && raceFour) v.kinds.push_back(30);
    if (bit(5)) v.kinds.push_back(29);
    // The follow-ups need a status change as well as their bit; if both are set, QueueResultVoices
    // prefers B.
    v.statusFollowUpA = status && bit(12);
    v.statusFollowUpB = status && bit(13);
    v.allyVoice = bit(6);
    v.rivalVoice = bit(7);
    return v;
}
