/*
 * Turns a list of unit commands into timed items on an anime director's queues, carrying the
 * commands out in the battle's logic on the way. ANIMEDIRECTOR::BuildSequence gives each living
 * unit a queue and runs RegistMoveFromCommand and RegistSkillFromCommand on it, the move before or
 * after the action as the command asks. Units change at once while the queues describe when it is
 * seen, so later commands are worked out against the state earlier ones left. Queues are kept in
 * step through the context's registries: a unit reads from `visible` what was written before it
 * and writes its own times to `current`. Sequence_Frame comes last, because it derives camera,
 * light and hide items from the times of items already laid.
 */
#include "battle/core/Sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "battle/core/ActionArea.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/Direction.h"
#include "battle/core/HitItems.h"
#include "battle/core/MoveItems.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/ShotItems.h"
#include "battle/core/SkillItems.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/UnitCommand.h"
#include "battle/core/UnitStateStack.h"
#include "engine/core/WrapFloat.h"
#include "engine/graphics/Math3D.h"

namespace {

// NaN marks a time or coordinate that is not set. MinDoubleNaN and MaxDoubleNaN let it give way to
// a real number, so a running minimum or maximum can start from it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// The charge-up effect and the reaction reference of a kind-5 shot.
constexpr int32_t kChargeUpEffect = 82;
constexpr int32_t kShotReactionEffect = 990020;

// A skill record's first word is its command number.
int32_t CommandOf(const SkillData* skill) {
    // Copying the bytes needs no knowledge of the record's layout. A null skill gives command 0.
    int32_t command = 0;
    if (skill) std::memcpy(&command, static_cast<const void*>(skill), sizeof command);
    return command;
}

double QueueEnd(const ANIMEQUEUE* queue) {
    return queue->EndTime(0.0);
}

// The level is left out on purpose: two points on the same column and row count as one cell
// whatever their heights.
bool SameColumnRow(const GRIDPOINT& a, const GRIDPOINT& b) {
    return a.x == b.x && a.z == b.z;
}

// The smallest and largest trigger time of an effect record (its list ends
// at the first NaN); NaN for an empty list.
std::pair<double, double> TriggerSpan(const Battle::BTEFFECT_RECORD* r) {
    // Times of 0.4, 0.1, NaN, 0.9 give the span 0.1 to 0.4: the value after the NaN is not looked
    // at.
    double low = kNaN, high = kNaN;
    for (float v : r->times) {
        if (std::isnan(v)) break;
        low = MinDoubleNaN(low, v);
        high = MaxDoubleNaN(high, v);
    }
    return {low, high};
}

// Only the first character is tested, so any name that begins with '*' is refused, not just "*"
// alone.
bool UsableName(std::string_view name) {
    return !name.empty() && name[0] != '*';
}

// How long a result stays on show: the push (and fall) of a result step.
double ResultTime(const ACTIONRESULT& result) {
    // A result that is not a step has no push and counts as 0 seconds.
    const ACTIONRESULTSTEP* step = ActionResult_AsStep(&result);
    return step ? step->knockBack.totalTime : 0.0;
}

// A plan cut after `keep` steps; the walk and settle lengths after the last
// step are kept.
void CutPlan(ROUTERESULT* plan, size_t keep) {
    // Nothing to cut when the plan is already that short. The case of 0 has to be handled apart,
    // because the code below reads the last remaining step.
    if (keep >= plan->steps.size()) return;
    if (keep == 0) {
        plan->Clear();
        return;
    }
    // Both lengths must be taken before the steps are dropped. With the last step ending at 2.0,
    // lastStepEnd 2.2 and endTime 2.5, a cut to a step that ends at 1.0 gives lastStepEnd 1.2 and
    // endTime 1.5.
    const double stop = plan->lastStepEnd - plan->steps.back().t[3];
    const double settle = plan->endTime - plan->lastStepEnd;
    plan->steps.resize(keep);
    const MOVEPLANSTEP& last = plan->steps.back();
    plan->end = FloatTriple{static_cast<float>(last.x), static_cast<float>(last.z), last.height};
    plan->lastStepEnd = last.t[3] + stop;
    plan->endTime = plan->lastStepEnd + settle;
}

GRIDPOINT StepCell(const MOVEPLANSTEP& step) {
    return GRIDPOINT{step.x, step.z, step.height};
}

} // namespace

// -------------------------------------------------------------- framing

void Sequence_Frame(ANIMEDIRECTOR* director, BATTLESYSTEM* battle) {
    // Starting from infinity lets the first marked item win. The comparisons below are strict, so
    // of two items with the same start the one found first keeps its place.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double e1 = kInf, e2 = kInf;
    BTLUNIT* u1 = nullptr;
    BTLUNIT* u2 = nullptr;
    double s = kNaN, e = kNaN;
    // Gathered here and queued after the loop, so that the director's list of queues does not
    // change while it is being walked.
    std::vector<std::pair<double, double>> spans;
    for (const ANIMEQUEUE* queue : director->queues) {
        if (!queue) continue;
        for (const ANIMEITEM* item : queue->items) {
            if (!item || item->kind == ANIMEKIND_SYNC) continue;
            const double st = item->StartTime();
            const double en = item->EndTime();
            // Only units are looked at.
            BTLUNIT* unit = dynamic_cast<BTLUNIT*>(item->unit);
            // Option bits 0x2 and 0x4 each ask the camera to follow the item's unit; for each bit
            // the earliest such item decides which unit and when.
            if (unit && (item->option & 0x2) && e1 > st) {
                e1 = st;
                u1 = unit;
            }
            if (unit && (item->option & 0x4) && e2 > st) {
                e2 = st;
                u2 = unit;
            }
            // Bit 0x1 widens the single span of the light change, which runs from the earliest
            // start to the latest end of the items so marked.
            if (item->option & 0x1) {
                s = MinDoubleNaN(s, st);
                e = MaxDoubleNaN(e, en);
            }
            // Each item with bit 0x8 gets a hide span of its own, a little wider than itself: 2.0
            // to 3.0 becomes 1.5 to 3.8. Items without length are passed over.
            if ((item->option & 0x8) && st < en) spans.emplace_back(st - 0.5, en + 0.8);
        }
    }

    // The first follow is dropped when the second starts within a second of it, which spares the
    // camera two quick turns. Starts at 3.0 and 3.8 leave the second alone; 3.0 and 4.5 keep both.
    if (u1 && !(u2 && std::fabs(e1 - e2) <= 1.0))
        director->NewQueue()->Add(new ANIMEFOLLOWITEM(u1, kNaN, false, e1));
    if (u2) director->NewQueue()->Add(new ANIMEFOLLOWITEM(u2, kNaN, false, e2));

    // A marked span of 1.0 to 2.0 gives the four times 0.7, 0.95, 2.3 and 2.9. The start is not
    // let below 0, and the end is held at least 0.25 after the start so that the four times stay
    // in order. Without a known end the director's own end is used.
    if (!std::isnan(s)) {
        s = std::max(0.0, s - 0.3);
        e = (std::isnan(e) ? director->EndTime(0.0) : e) + 0.3;
        e = std::max(e, s + 0.25);
        ANIMEQUEUE* light = director->NewQueue();
        light->Add(new ANIMELIGHTITEM(false, 0.0f, s, s + 0.25, e, e + 0.6));
        light->Add(new ANIMELIGHTITEM(true, 0.5f, s, s + 0.25, e, e + 0.6));
    }

    if (!spans.empty()) {
        ANIMEQUEUE* hide = director->NewQueue();
        for (const auto& [from, to] : spans)
            hide->Add(new ANIMEHIDEITEM(battle, from, to));
    }
}

// ------------------------------------------------------------------- move

bool RegistMoveFromCommand(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* unit,
                           const UNITROUTEPART* route, bool beforeActions) {
    // The result tells BuildSequence whether the unit may go on to its action after moving first.
    // It is false when the unit was pushed, bumped, blocked or killed, and also when an argument
    // is missing.
    BATTLESYSTEM* battle = context->battle;
    if (!battle || !unit || !queue) return false;
    // With no route there is nothing to lay, yet a unit that was pushed earlier still answers
    // false and so loses an action that was to follow the move.
    if (!route || route->cells.empty()) return !context->pushed[unit];
    double t = QueueEnd(queue);
    // Tells BuildSequence that there is something to frame, so that Sequence_Frame runs at the
    // end.
    context->dimPass = true;
    const GRIDPOINT startCell = unit->GetCell();

    ROUTERESULT plan;
    BREAKABLE* blocker = nullptr;
    BattleSeam.PlanRoute(battle, unit, &route->cells, startCell, &plan, &blocker);

    // Wait for what earlier units did to this unit and to the cells it crosses.
    SYNCSLOT wait;
    context->visible.ReadUnit(2, unit, &wait);
    context->visible.ReadUnit(4, unit, &wait);
    for (const MOVEPLANSTEP& step : plan.steps) {
        // Knock-backs leave their cells at level 0.
        context->visible.ReadCell(1, GRIDPOINT{step.x, step.z, 0}, &wait);
    }
    // The move begins half a second after the latest thing it waits for. If nothing was found the
    // wait time is NaN and the queue's own end stands.
    t = MaxDoubleNaN(t, wait.time + 0.5);

    // A taken end cell: the move stops on the last free cell before it.
    bool bumped = false;
    // Works back from the end of the route. If others stand on steps 3 and 4 of four, steps 1 and
    // 2 remain. A unit in the middle of the route does not matter as long as the end is free,
    // since the loop stops at the first free cell.
    if (!blocker && !plan.steps.empty()) {
        size_t keep = plan.steps.size();
        while (keep > 0) {
            BTLUNIT* there = battle->FindUnitAt(StepCell(plan.steps[keep - 1]), UNITFILTER(), 0);
            if (!there || there == unit) break;
            --keep;
            bumped = true;
        }
        if (bumped) {
            CutPlan(&plan, keep);
        } else if (context->pushed[unit]) {
            // Knocked away earlier in this command: the route ends where it stands.
            bumped = true;
            const GRIDPOINT here = unit->GetCell();
            // The last step over the unit's own column and row becomes the end. If the route never
            // crosses it, `at` stays 0, the plan is emptied and no walk is queued.
            size_t at = 0;
            for (size_t i = 0; i < plan.steps.size(); ++i)
                if (SameColumnRow(StepCell(plan.steps[i]), here)) at = i + 1;
            CutPlan(&plan, at);
        }
    }

    GRIDPOINT current = startCell;
    const GRIDPOINT end = plan.steps.empty() ? startCell : StepCell(plan.steps.back());
    // A route that ends on the column and row it began on gets no walk item, and the unit keeps
    // its start cell.
    if (!SameColumnRow(end, startCell)) {
        queue->Add(new ANIMEMOVEITEM(unit, t, plan));
        t = QueueEnd(queue);
        current = end;
    }

    // The charge can only go down: a cost of 3 adds -3, while a negative cost is held to 0. The
    // full cost of the route is taken even when the plan was cut above.
    BattleSeam.BtlThinkAddCharge(unit->GetUnitNumber(), std::min(-route->cost, 0.0f));
    // The unit stands on its new cell at once, although the walk is shown later. The move record
    // and the commands after this one count on that.
    unit->SetCell(current, BTLSNAP_NONE, true);

    // Facing: the wanted one, else along the last step.
    int32_t facing = -1;
    // A move that was cut short or blocked leaves the facing at -1: no turn is queued and the
    // unit's direction stays as it is.
    if (!bumped && !blocker) {
        facing = Battle_DirFromScript(route->facing);
        if (facing < 0 && !plan.steps.empty()) {
            // With a single step the direction runs from the start cell, as there is no step
            // before it.
            const GRIDPOINT from =
                plan.steps.size() >= 2 ? StepCell(plan.steps[plan.steps.size() - 2]) : startCell;
            const D3DXVECTOR3 a = battle->grid.CellToWorld(from, 0);
            const D3DXVECTOR3 b = battle->grid.CellToWorld(StepCell(plan.steps.back()), 0);
            const D3DXVECTOR3 way = b - a;
            facing = Battle_AngleToDir(Math_HeadingXZ(&way));
        }
        if (facing >= 0) {
            queue->Add(ANIMETURNITEM::ToDirection(unit, facing, t));
            t = QueueEnd(queue);
            // The queued turn is what will be seen; this sets the unit's direction now for the
            // logic that follows.
            unit->SetDirection(facing, false);
        }
    }

    int32_t bumpValue = 0;
    if (blocker) {
        ANIMEBUMPITEM* bump = HitItems_NewBump(unit, t);
        // Read before the bump is handed to the queue; the move record needs it further down.
        bumpValue = bump->spec.motion;
        queue->Add(new ANIMEBREAKITEM(battle, blocker, t, kNaN));
        // The bump is not in the queue yet, so its end is taken from the item itself and compared
        // with the end of the breaking object. The transition has to last until the later of the
        // two.
        const double e = std::max(bump->EndTime(), QueueEnd(queue));
        const double from = t - 2.220446e-16;
        queue->Add(new ANIMETRANSITIONITEM(unit, 0, e - from, from, false));
        queue->Add(bump);
        queue->Add(new ANIMEVOICEITEM({VOICECANDIDATE(unit, 5)}, t));
        t = e;
    }

    queue->Add(ANIMEUNITCALLITEM::ApplyState(unit, 0, t));
    // Lets later commands wait for this move. The entry without a cell is the one the sequence's
    // first action reads, so that it does not start before the move is done.
    context->current.WriteUnit(2, unit, t, context, queue);
    context->current.WriteCell(3, SYNCREGISTRY::NoCell(), t, context, queue);
    context->current.WriteUnit(0, unit, t + 0.3, context, queue);

    // The watches must exist before the move is accepted. What differs after the refresh is then
    // the outcome of this move, and that is what gets queued as results.
    UNITSETWATCH setWatch(battle, true);
    UNITFLAGWATCH flagWatch(battle, true);
    MOVERECORD record;
    record.unitNumber = unit->GetUnitNumber();
    record.start = startCell;
    record.end = current;
    record.route = route;
    record.beforeActions = beforeActions;
    record.facing = Battle_DirToScript(facing);
    record.bump = bumpValue;
    if (BattleSeam.BtlThinkAcceptMove(&record)) {
        battle->RefreshUnits();
        flagWatch.Update(nullptr);
        setWatch.Update(nullptr);
        Battle_QueueResultItems(battle, &setWatch, &flagWatch, &record.candidates, queue, t);
    }

    // Checked after the move was accepted, since its outcome may have killed the unit.
    if (!unit->IsAlive()) return false;
    if (!bumped && !blocker) return !context->pushed[unit];
    return false;
}

// ------------------------------------------------------------------ skill

bool RegistSkillFromCommand(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* unit,
                            UNITACTIONPART* actions, UNITCTRL* record, const std::vector<UNITCTRL*>*) {
    BATTLESYSTEM* battle = context->battle;
    // Missing arguments count as done, not as a failure; BuildSequence does not look at the
    // answer.
    if (!battle || !unit || !queue || !actions) return true;
    const RaceInfo* race = unit->GetRaceInfo();
    const int32_t raceId = race ? race->id : 0;

    // The action records of the planned actions.
    for (PLANNEDACTION& a : actions->actions)
        a.action = a.parameter ? BattleSeam.FindUnitAction(raceId, CommandOf(a.parameter), 0) : nullptr;

    // The aim of the first action that can be carried out decides the
    // command's aim and target cells.
    GRIDPOINT target{actions->targetX, actions->targetZ, 0};
    if (!actions->actions.empty()) {
        target.level = battle->grid.CellHeight(target, true);
        for (PLANNEDACTION& a : actions->actions) {
            // Actions without a parameter or a record are passed over. The first complete one
            // settles the aim, and the loop ends there even if ChooseAim finds nothing.
            if (!a.parameter || !a.action) continue;
            D3DXVECTOR3 ground;
            std::vector<GRIDPOINT> cells;
            float chosen[3];
            if (ChooseAim(battle, unit, record, &a, target, &ground, &cells, chosen)) {
                // The aim is stored as column, height, row, while grid points take column, row,
                // level; hence the swapped indices here and below.
                const GRIDPOINT was =
                    GRIDPOINT::FromFloats(actions->aim[0], actions->aim[2], actions->aim[1]);
                const GRIDPOINT now = GRIDPOINT::FromFloats(chosen[0], chosen[2], chosen[1]);
                // While the aim stays on the same column and row the planned target cells are
                // kept. They are replaced only when it moves to another cell.
                if (!SameColumnRow(was, now)) {
                    actions->targets.clear();
                    for (const GRIDPOINT& c : cells)
                        actions->targets.push_back({c, 0});
                    std::copy(chosen, chosen + 3, actions->aim);
                }
                actions->ground[0] = ground.x;
                actions->ground[1] = ground.y;
                actions->ground[2] = ground.z;
            }
            break;
        }
    }

    // The command.
    context->ClearVoices();
    context->firstCommand = true;
    context->targetCell = target;
    // An aim whose first value is NaN was never set, and the target cell serves in its place.
    context->aimPoint = std::isnan(actions->aim[0])
                            ? FloatTriple::FromIntTriple(target)
                            : FloatTriple{actions->aim[0], actions->aim[2], actions->aim[1]};
    const GRIDPOINT aimCell = GRIDPOINT::FromFloats(context->aimPoint);
    context->request.aimX = aimCell.x;
    context->request.aimZ = aimCell.z;
    context->request.targets = actions->targets;
    const D3DXVECTOR3 groundPoint(actions->ground[0], actions->ground[1], actions->ground[2]);
    context->summary.Clear();

    // Effects of the action itself start at its last hit.
    const double atLastHit = kNaN;
    // Their final time is known only after all actions are laid, so they are kept here and moved
    // at the end.
    std::vector<ANIMESYNCITEM*> pendingMarkers;
    bool laid = false;
    const size_t count = actions->actions.size();
    for (size_t index = 0; index < count; ++index) {
        PLANNEDACTION& a = actions->actions[index];
        if (!a.parameter || !a.action) continue;
        const ActionInfo* info = a.action;
        // First and last go by the place in the planned list, so an action that is passed over
        // still takes up its place.
        const bool first = index == 0;
        const bool last = index + 1 == count;
        const int32_t command = CommandOf(a.parameter);
        const uint32_t flags2 = BattleSeam.ActionInfo_GetFlags2(info);
        const uint32_t flags3 = BattleSeam.ActionInfo_GetFlags3(info);
        laid = true;

        // The executor's request.
        ACTIONEXECREQUEST& request = context->request;
        request.command = command;
        request.parameter = a.parameter;
        request.target = (a.target.kind >= 2 && a.target.kind <= 4) ? &a.target : nullptr;
        request.lastAction = last;
        for (TARGETCELL& cell : request.targets) {
            // Looked up again for every action, because the one before may have moved or removed
            // units. Bit 0x10 leaves the acting unit out of its own targets.
            BTLUNIT* there = battle->FindUnitAt(cell.cell, UNITFILTER(UNITFILTER_ON_BOARD), 0);
            cell.unitNumber = there && !((flags2 & 0x10) && there == unit) ? there->GetUnitNumber() : 0;
        }

        // Carry it out.
        const GRIDPOINT own = unit->GetCell();
        // Nearest cells come first, by squared distance in columns and rows. From (5, 5), cell (6,
        // 6) at 2 goes before (7, 5) at 4. The sort is stable, so cells equally far away keep
        // their order.
        std::stable_sort(request.targets.begin(), request.targets.end(),
                         [&](const TARGETCELL& l, const TARGETCELL& r) {
                             const int64_t dl = int64_t(l.cell.x - own.x) * (l.cell.x - own.x) +
                                                int64_t(l.cell.z - own.z) * (l.cell.z - own.z);
                             const int64_t dr = int64_t(r.cell.x - own.x) * (r.cell.x - own.x) +
                                                int64_t(r.cell.z - own.z) * (r.cell.z - own.z);
                             return dl < dr;
                         });
        context->results.Reset(command);
        context->timing.Reset();
        // Refreshed right before the action is executed, so that the updates below find this
        // action's changes and not those of earlier ones.
        context->setWatch->Refresh();
        context->flagWatch->Refresh();
        context->results.chain = 0;
        BattleSeam.BtlThinkExecuteAction(&request, &context->results);
        battle->RefreshUnits();
        context->flagWatch->Update(nullptr);
        context->setWatch->Update(&context->appeared);

        // Combo.
        context->combo = context->results.chain ? context->combo + 1 : 1;
        if (context->combo == 1) context->popupCount = 0;
        // Only a unit's first action can join on to an earlier unit's; its later ones follow in
        // the same queue anyway.
        const bool chain = context->results.chain && first;

        // Where the effects aim.
        context->hitTargets.clear();
        std::vector<BTLUNIT*> resultUnits;
        // A result whose unit can no longer be found gives no aim point.
        for (const auto& result : context->results.results) {
            BTLUNIT* hit = result ? battle->FindUnit(result->unitNumber) : nullptr;
            if (!hit) continue;
            resultUnits.push_back(hit);
            context->hitTargets.push_back(EFFECTPOINT::On(hit));
        }
        // Nobody was hit: aim at the ground point if there is one, else at the aim point, with its
        // height taken from the ground of the cell below it.
        if (context->hitTargets.empty()) {
            if (!std::isnan(groundPoint.x)) {
                context->hitTargets.push_back(EFFECTPOINT::At(groundPoint));
            } else {
                const FloatTriple& p = context->aimPoint;
                const GRIDPOINT c = GRIDPOINT::FromFloats(p);
                D3DXVECTOR3 w = battle->grid.GridToWorld3D(p, 0);
                w.y = battle->grid.CellToWorld(GRIDPOINT{c.x, c.z, battle->grid.CellHeight(c, false)}, 0).y;
                context->hitTargets.push_back(EFFECTPOINT::At(w));
            }
        }

        // Wait for what earlier units did to the units this action touches.
        const int32_t unitMap = chain ? 4 : 2;
        const int32_t cellMap = chain ? 5 : 3;
        SYNCSLOT wait;
        auto read = [&](BTLUNIT* u) {
            context->visible.ReadUnit(unitMap, u, &wait);
            context->visible.ReadCell(cellMap, u->GetCell(), &wait);
            context->visible.ReadUnit(0, u, &wait);
        };
        for (BTLUNIT* u : resultUnits)
            read(u);
        read(unit);
        // Until one action has been laid, the entries under no unit and no cell count as well; a
        // move writes the latter.
        if (context->firstAction && !chain) {
            context->visible.ReadUnit(2, nullptr, &wait);
            context->visible.ReadCell(3, SYNCREGISTRY::NoCell(), &wait);
        }

        // The anime of its place in the unit's actions.
        std::string name;
        // A usable name replaces the one before, and an unusable one leaves it. Entry 0 is thus
        // the fallback for 1 (first of several), 2 (in between) and 3 (last). A single action uses
        // entry 0 alone. The parameter hides the loop's `index`.
        auto pick = [&](int index) {
            const std::string_view n = BattleSeam.ActionInfo_GetAnimeName(info, index);
            if (UsableName(n)) name.assign(n);
        };
        pick(0);
        if (first && !last) pick(1);
        if (!first && !last) pick(2);
        if (!first && last) pick(3);
        const ANIMEID anime = ANIMEID::FromName(name.c_str());

        // Start.
        double t;
        context->dimPass = true;
        // The first action turns the unit and begins 0.1 later. Those after it begin where the
        // previous one left nextStart, or at the queue's end if that is not set.
        if (first) {
            t = QueueEnd(queue);
            queue->Add(ANIMETURNITEM::ToCell(unit, aimCell, t));
            t += 0.1;
        } else {
            t = std::isnan(context->nextStart) ? QueueEnd(queue) : context->nextStart;
        }

        // Charge-up.
        if ((flags2 & 0x800) && Battle_FindEffectCached(kChargeUpEffect)) {
            const Battle::BTEFFECT_RECORD* r = Battle_FindEffectCached(kChargeUpEffect);
            // The effect is started early so that its first trigger falls on t, and the action
            // then waits until the effect is over. With a trigger at 0.2, a duration of 1.0 and t
            // at 3.0, the effect starts at 2.8 and the action at 3.8.
            double earliest = TriggerSpan(r).first;
            if (std::isnan(earliest)) earliest = 0;
            const EFFECTPOINT none = EFFECTPOINT::At(D3DXVECTOR3(kNaNf, 0, 0));
            queue->Add(
                new ANIMEEFFECTITEM(unit, EFFECTPOINT::On(unit), none, kChargeUpEffect, 0, t - earliest, 1));
            t += std::max(0.0, r->duration - earliest);
        }

        // The actor's voices, once per command.
        HitItems_QueueActorVoices(context, unit, info);

        queue->Add(new ANIMEACTIONNAMEITEM(unit->GetUnitNumber(), command, t));

        // The action's own item.
        const int32_t kind = BattleSeam.ActionInfo_GetKind(info);
        SKILLTIMING& timing = context->timing;
        ANIMEITEM* item = nullptr;
        double stateTime = kNaN;
        double dimStart = kNaN;
        // Taken and then cleared, so that the flag holds for one action only.
        const bool continued = !first && context->continueNext;
        context->continueNext = false;
        auto bothEffects = [&] {
            QueueActionEffect(context, queue, unit, BattleSeam.ActionInfo_GetValue152(info), 0, atLastHit,
                              nullptr, nullptr, nullptr, (flags2 & 0x400) != 0, false);
            QueueActionEffect(context, queue, unit, context->results.effectId, command, atLastHit, nullptr,
                              nullptr, nullptr, false, false);
        };
        switch (kind) {
        case 1:
        case 2: {
            const double hold = last ? BattleSeam.ActionInfo_GetOffset164(info) : 0.0;
            item = new SKILLANIMEITEM(unit, context->hitTargets, &timing, a.parameter, info, anime, hold,
                                      continued, t);
            queue->Add(item);
            bothEffects();
            context->nextStart = timing.end;
            // When the action continues the one before, the return to state 0 is set half a second
            // before its end.
            stateTime = continued ? timing.end - 0.5 : timing.end;
            if (context->firstAction) dimStart = MinDoubleNaN(dimStart, timing.firstHit);
            if (kind == 2) {
                const std::string_view sound = BattleSeam.ActionInfo_GetText192(info);
                if (!sound.empty() && sound != "*")
                    for (const auto& [h, hit] : timing.hits)
                        if (hit.sound) queue->Add(new ANIMESOUNDITEM(std::string(sound), h));
            }
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7: {
            const int32_t effectId = BattleSeam.ActionInfo_GetEffectId(info);
            const Battle::BTEFFECT_RECORD* own = Battle_FindEffectCached(effectId);
            // An effect marked as single is shot once at the ground instead of once at each unit
            // hit, unless bit 0x2 of the third flags forbids it.
            if (!(flags3 & 0x2) && own && (own->flags & Battle::BTEFFECT_FLAG_SINGLE)) {
                D3DXVECTOR3 ground = groundPoint;
                if (std::isnan(ground.x)) {
                    const GRIDPOINT c = GRIDPOINT::FromFloats(context->aimPoint);
                    ground =
                        battle->grid.CellToWorld(GRIDPOINT{c.x, c.z, battle->grid.CellHeight(c, false)}, 0);
                }
                context->hitTargets = {EFFECTPOINT::At(ground)};
            }
            item = new ANIMESHOTITEM(ANIMESHOTITEM::KindOfAction(kind), battle, unit, context->hitTargets,
                                     &timing, info, t);
            queue->Add(item);
            bothEffects();
            const Battle::BTEFFECT_RECORD* reaction = Battle_FindEffectCached(kShotReactionEffect);
            if (kind == 5 && reaction) {
                // With the shot ending at 4.0, an own offset of 0.2 and a reaction offset of 0.1,
                // the reaction effect is queued for 4.2 and specialTime becomes 4.3. A shot
                // without an effect record has offset 0.
                const double o = own ? own->reactionOffset : 0.0;
                timing.specialTime = timing.end + o + reaction->reactionOffset;
                const EFFECTPOINT on = EFFECTPOINT::On(unit);
                QueueActionEffect(context, queue, unit, kShotReactionEffect, 0, timing.end + o, &on, nullptr,
                                  nullptr, false, true);
            }
            context->nextStart = stateTime = timing.end;
            break;
        }
        case 9: {
            // Creating the item also fills this list with the effects it asks for. They are queued
            // here one by one, and the target list `to` lasts no longer than its own turn of the
            // loop.
            std::vector<SKILLREQUEST> requests;
            item = SKILLEFFECTITEM::Create(battle, unit, context->hitTargets, anime, a.parameter, info,
                                           &timing, &requests, t, 0, aimCell);
            queue->Add(item);
            for (const SKILLREQUEST& r : requests) {
                std::vector<EFFECTPOINT> to;
                if (r.hasTarget) to.push_back(r.target);
                QueueActionEffect(context, queue, unit, r.id, 0, r.time, r.hasSource ? &r.source : nullptr,
                                  r.hasTarget ? &to : nullptr, r.payload, false, false);
            }
            bothEffects();
            // The end is raised before nextStart takes it, so the next action also respects the
            // minimum length from the action's record.
            timing.end = MaxDoubleNaN(timing.end, t + BattleSeam.ActionInfo_GetValue164(info));
            if (context->firstAction) dimStart = MinDoubleNaN(dimStart, timing.secondStart);
            context->nextStart = stateTime = timing.end;
            break;
        }
        // Other kinds have no item of their own: nextStart keeps its value, and with stateTime and
        // dimStart unset there is neither a return to state 0 nor a camera turn here.
        default:
            break;
        }

        context->firstAction = false;
        // This is the bit Sequence_Frame looks for when it lays its hide spans.
        if (item && (flags2 & 0x100)) item->option |= 0x8;
        if (!std::isnan(stateTime) && last) queue->Add(ANIMEUNITCALLITEM::ApplyState(unit, 0, stateTime));

        // The camera turns to the results when the first blow lands.
        ANIMEQUEUE* camera = std::isnan(dimStart) ? nullptr : context->TiedQueue(queue, dimStart);
        if (camera) {
            std::vector<EFFECTPOINT> points;
            for (BTLUNIT* u : resultUnits)
                points.push_back(EFFECTPOINT::On(u));
            if (points.empty()) points = context->hitTargets;
            camera->Add(new ANIMELOOKATITEM(std::move(points), kNaN, dimStart, kNaN));
        }

        // How long the action lingers.
        double w = BattleSeam.ActionInfo_GetValue208(info);
        if (kind >= 3 && kind <= 9)
            if (const Battle::BTEFFECT_RECORD* r =
                    Battle_FindEffectCached(BattleSeam.ActionInfo_GetEffectId(info))) {
                // How long the effect goes on after its last trigger. For a duration of 2.0 and a
                // last trigger at 0.5, no late time gives 1.7, a late time of 0.8 gives 0.8
                // itself, and -0.3 gives 1.8.
                const double latest = TriggerSpan(r).second;
                const double late = r->lateTime;
                double c;
                if (std::isnan(late))
                    c = r->duration - latest + 0.2;
                else if (late > 0)
                    c = late;
                else
                    c = r->duration - latest - late;
                w = MaxDoubleNaN(w, c);
            }
        // The longest push among the results with display modes 1 to 6; the others do not hold the
        // action up.
        double shown = kNaN;
        for (const auto& result : context->results.results)
            if (result && result->displayMode >= 1 && result->displayMode <= 6)
                shown = MaxDoubleNaN(shown, ResultTime(*result));
        timing.SetResultAfterHit(std::isnan(shown) ? 0.0 : shown);
        timing.SetLateAfterHit(w);
        // Comes after the result and late lengths are set and before the lines that read the
        // finished times.
        timing.FinishTimes(info);
        timing.firstValue = timing.secondStart;
        // The late end is kept at least 0.2 after the action's end.
        timing.lateEnd = MaxDoubleNaN(timing.lateEnd, timing.end + 0.2);

        // Pop-up counters.
        if (context->combo <= 1 && first) queue->Add(new ANIMEPOPUPITEM(0, 0, timing.start));
        queue->Add(new ANIMEPOPUPITEM(1, context->combo, timing.firstHit));

        if (!std::isnan(wait.time)) {
            auto* marker = new ANIMESYNCITEM(wait.id, timing.pendingTime);
            // A marker the queue does not take must not be touched later, so it is not remembered.
            if (queue->Add(marker)) pendingMarkers.push_back(marker);
        }

        HitItems_QueueAction(context, queue, unit, info, a.parameter, groundPoint);
    }

    // Nothing was laid, so the timing is not this unit's and no sync times may be written from it.
    if (!laid) return true;

    // When the unit is done with what it touched.
    const SKILLTIMING& t = context->timing;
    // r is the early time, when hold, settling and results are over; e is the late one and never
    // lies before r. With no hold, settling at 3.0, results ending at 2.5, the action at 3.2 and
    // lateEnd at 4.0, r is 3.0 and e is 4.0.
    double r = (std::isnan(t.hold) ? 0.0 : t.hold) + t.settleTime;
    r = MaxDoubleNaN(r, t.resultEnd);
    double e = MaxDoubleNaN(r, t.end);
    const double l = t.lateEnd;
    if (e < l) e += std::max(0.0, l - e) * 0.75;
    e = MaxDoubleNaN(e, l);
    e = MaxDoubleNaN(e, t.resultEnd);
    // In a combo whose results outlast the last hit by more than 0.1, e leaves two more seconds:
    // results ending at 2.5 after a last hit at 2.0 put it at 4.5 or later.
    if (t.resultEnd - t.lastHit > 0.1 && context->combo >= 2) e = MaxDoubleNaN(e, t.resultEnd + 2.0);

    std::vector<BTLUNIT*> touched = context->touched;
    // Sorted only so that duplicates lie side by side and can be dropped; a unit touched by
    // several actions is written once.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    auto write = [&](const BTLUNIT* u, const GRIDPOINT& cell, double late, double early) {
        context->current.WriteUnit(2, u, late, context, queue);
        context->current.WriteCell(3, cell, late, context, queue);
        context->current.WriteUnit(4, u, early, context, queue);
        context->current.WriteCell(5, cell, early, context, queue);
    };
    for (BTLUNIT* u : touched)
        write(u, u->GetCell(), e, r);
    // The target cell is written even when nobody stood there, so a later action on it has
    // something to wait for. The acting unit itself is free as soon as its last action ends.
    write(nullptr, context->targetCell, e, r);
    write(unit, SYNCREGISTRY::NoCell(), t.end, t.end);

    // The markers were laid with provisional times; all of them now move to the time summed up
    // over the whole command.
    for (ANIMESYNCITEM* marker : pendingMarkers)
        marker->start = marker->end = context->summary.pendingTime;
    HitItems_QueueVoices(context, queue);
    // What the hit road handed on belongs to this unit's actions only.
    context->nextStart = kNaN;
    context->continueNext = false;
    return true;
}

// -------------------------------------------------------------- sequence

bool ANIMEDIRECTOR::BuildSequence(BATTLESYSTEM* battle, const std::vector<UNITCTRL*>& commands, int flags) {
    if (commands.empty() || !battle) return false;
    const bool lookAtFirst = flags != 0;

    UNITSTATESTACK snapshot(battle);
    // Taken before the hook and the commands below change any unit.
    snapshot.Push();
    BattleSeam.BtlThinkPreActionHook();
    battle->panel.Hide(true);
    for (double& time : battle->cameraTimes)
        time = kNaN;

    // The opening camera: the facing nearest the current yaw, seen from a
    // little aside.
    const CameraParam aim = battle->camera.GetTargetCamera();
    // The yaw is moved on by 45 degrees and wrapped into one full turn before its direction is
    // looked up. The camera then stands 50 degrees short of that direction's angle.
    const float wrapped = WrapFloat(aim.Yaw + 0.7853982f, 0.0f, 6.2831855f);
    const float yaw = Battle_DirAngle(Battle_AngleToDir(wrapped)) - 0.87266463f;
    ANIMEQUEUE* opening = NewQueue();
    opening->Add(new ANIMEFOLLOWITEM(0.0));
    opening->Add(new ANIMECAMERAITEM(yaw, aim.Pitch, aim.Distance, kNaN, kNaN, 0.0, 0.0));

    // One context serves all commands. The combo, the pushed units and the first-action mark carry
    // over from unit to unit through it.
    SEQUENCECONTEXT context(battle);
    context.director = this;

    int32_t count = 0;
    // The count goes up in the loop header, so entries that are skipped are counted too: five
    // commands with two dead units still give 5.
    for (size_t i = 0; i < commands.size(); ++i, ++count) {
        if (!commands[i]) continue;
        // Worked on as a copy, because the skill step rewrites the action records, the aim and the
        // target cells.
        UNITCTRL entry(*commands[i]);
        BTLUNIT* unit = battle->FindUnit(entry.unitNumber);
        // An earlier command may have removed or killed the unit, so it is looked up and tested
        // when its turn comes.
        if (!unit || !unit->IsAlive()) continue;

        ANIMEQUEUE* queue = NewQueue();
        if (lookAtFirst && i == 0) queue->Add(new ANIMEFOLLOWITEM(unit, kNaN, false, 0.0));

        GRIDPOINT cell = unit->GetCell();
        context.request.unitNumber = unit->GetUnitNumber();
        context.request.unitX = cell.x;
        context.request.unitZ = cell.z;
        context.request.lastUnit = i + 1 == commands.size();
        context.request.reserved = 0;
        context.request.lastAction = false;
        // What the previous unit wrote becomes readable, and this unit writes into an emptied
        // registry. It therefore does not wait for its own entries.
        context.visible = context.current;
        context.current.Clear();

        const bool moveFirst = entry.moveWanted != 0;
        bool go = true;
        // When the move comes first and fails, the action is dropped, but the turn's cost further
        // down is still charged.
        if (moveFirst && !RegistMoveFromCommand(&context, queue, unit, &entry.route, true)) go = false;
        if (go) {
            battle->RefreshUnits();
            if (!unit->IsAlive()) go = false;
        }
        if (go) {
            // Read again, since the move may have changed the cell that the executor is told.
            cell = unit->GetCell();
            context.request.unitX = cell.x;
            context.request.unitZ = cell.z;
            queue->Add(new ANIMEFOLLOWITEM(unit, kNaN, false, QueueEnd(queue)));
            RegistSkillFromCommand(&context, queue, unit, &entry.action, &entry, &commands);
            battle->RefreshUnits();
            // The move after the action is made only if the unit lived through its own action and
            // has not moved already.
            if (unit->IsAlive() && !moveFirst &&
                RegistMoveFromCommand(&context, queue, unit, &entry.route, false))
                battle->RefreshUnits();
        }

        // The turn's cost.
        UNITSETWATCH setWatch(battle, true);
        UNITFLAGWATCH flagWatch(battle, true);
        // Results of the turn's cost are shown after everything else in this unit's queue.
        const double t = QueueEnd(queue);
        TURNRECORD turn;
        turn.unitNumber = entry.unitNumber;
        turn.command = &entry;
        if (BattleSeam.BtlThinkSpendTurn(&turn)) {
            battle->RefreshUnits();
            flagWatch.Update(nullptr);
            setWatch.Update(nullptr);
            Battle_QueueResultItems(battle, &setWatch, &flagWatch, &turn.candidates, queue, t);
        }
    }

    battle->turnAdvanceCount = count;
    BattleSeam.BtlThinkPostActionHook();
    battle->RefreshUnits();
    // Done before the framing, which reads the queues that remain and then adds its own.
    Prune(true);

    // Without a laid action or a move along a route there is nothing to frame, and the opening
    // camera stands alone.
    if (context.dimPass) Sequence_Frame(this, battle);
    return true;
}
