/*
 * Drives a battle's flow with a stack of control objects, of which the front one runs the current
 * phase. The usual round is opening, then main, input and action in a circle: main settles deaths,
 * results, defeated sides and units that act by themselves, and action plays the queued
 * animations. A control can be set in place of the front one, or above it and popped later. A
 * replaced control is detached at once but deleted later, because it may still be running the
 * method that replaced it.
 */
#include "battle/core/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/InputControl.h"
#include "battle/core/PlannedAction.h"
#include "battle/core/UnitCommand.h"
#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/core/Rounding.h"
#include "script/CScript.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kModule = "bMain::";
const char* const kSetControl = "BATTLESYSTEM::SetControl";
// Script variable 12 after a side was wiped out: 2 the party lost, 1 the
// enemy side lost; neutral and boss sides leave the round going.
constexpr int32_t kSideEndValue[BATTLE_SIDE_COUNT] = {2, 0, 0, 1};
// The side bits of UNITFILTER for each BATTLE_SIDE.
constexpr uint32_t kSideFilter[BATTLE_SIDE_COUNT] = {UNITFILTER_PARTY, UNITFILTER_NEUTRAL, UNITFILTER_BOSS,
                                                     UNITFILTER_ENEMY};
constexpr float kDegreesPerRadian = 57.2957763671875f;

const char* NameOf(const CONTROLSYSTEM* control) {
    return control ? control->GetName() : "(none)";
}

bool ScriptsBusy(const BATTLESYSTEM* battle) {
    return battle->scriptCalls.Started() || battle->scriptCalls.Pending() > 0;
}

// A battle event script: variable 9 preset to 0 and flag bit 0, so the
// battle draws no extra frame when it starts.
ScriptCallRequest EventScript(const std::string& path, const std::string& label) {
    ScriptCallRequest request;
    request.primary.path = path;
    request.primary.label = label;
    request.primary.presets.emplace_back(SCRIPT_VAR_RESULT, 0);
    request.primary.result = 1;
    return request;
}

std::string FieldLabel(const char* text, int32_t field) {
    char label[96];
    std::snprintf(label, sizeof label, "%s%03d", text, field);
    return label;
}

// Where the camera is heading (variables 13-18) and the caller's six values.
void AddScriptParams(BATTLESYSTEM* battle, ScriptCall& call, const int32_t values[6]) {
    // Uses the targets, not the camera's present place, so a script started during a move sees
    // where the move ends.
    const CameraParam target = battle->camera.GetTargetCamera();
    const FloatTriple at = battle->grid.WorldToGrid3D(target.LookAt, 0);
    // Scripts move the camera anywhere: far values keep to the integer range.
    call.presets.emplace_back(SCRIPT_VAR_BATTLE_CONTROL, 0);
    call.presets.emplace_back(13, SaturatedTrunc(at.x));
    // Ten times the level keeps one decimal in an integer: 1.5 becomes 15.
    call.presets.emplace_back(14, SaturatedTrunc(at.level * 10));
    call.presets.emplace_back(15, SaturatedTrunc(at.z));
    call.presets.emplace_back(16, SaturatedTrunc(target.Yaw * kDegreesPerRadian));
    call.presets.emplace_back(17, SaturatedTrunc(target.Pitch * kDegreesPerRadian));
    call.presets.emplace_back(18, SaturatedTrunc(target.Distance));
    for (int i = 0; i < 6; ++i)
        call.presets.emplace_back(19 + i, values[i]);
}

const GRIDPOINT kOffBoard{-1, -1, 0};

void TakeOffBoard(BTLOBJECT* object) {
    object->SetPosition(FloatTriple::FromIntTriple(kOffBoard), BTLSNAP_CELL, false);
}

// The first three steps of HandleDeadUnits: units no longer shown leave the
// board, the others stand; broken objects leave the board.
void TidyBoard(BATTLESYSTEM* battle) {
    // A copy of the list, so both loops visit the same units whatever the calls below do to the
    // battle's own list.
    const std::vector<BTLUNIT*> units = battle->GetUnits();
    for (BTLUNIT* unit : units)
        if (!unit->IsVisible()) {
            unit->SetRemoving(true);
            TakeOffBoard(unit);
            unit->ReleaseThink();
        }
    const UNITFILTER onBoard(UNITFILTER_ON_BOARD);
    for (BTLUNIT* unit : units) {
        if (unit->MatchFilter(onBoard))
            unit->SetAnime(ANIMEID::FromKind(unit->IsNeutral() ? ANIMEKIND_BASIC : ANIMEKIND_STAND), false);
        else
            TakeOffBoard(unit);
    }
    for (BREAKABLE* object : battle->GetBreakables())
        if (!object->IsAlive()) TakeOffBoard(object);
}

} // namespace

// ------------------------------------------------------------ control stack

CONTROLSYSTEM* BATTLESYSTEM::GetControl() const {
    return controls.empty() ? nullptr : controls.front();
}

// The object stays allocated in retired until FreeRetiredControls runs. RunCommands relies on
// this, as it reads its own members after a handler may have replaced it.
void BATTLESYSTEM::DestroyControl(CONTROLSYSTEM* control) {
    if (!control) return;
    control->Detach();
    retired.push_back(control);
}

void BATTLESYSTEM::FreeRetiredControls() {
    // A dispatch in progress may still be inside a retired control, so nothing is freed until it
    // ends.
    if (dispatching > 0) return;
    while (!retired.empty()) {
        std::vector<CONTROLSYSTEM*> batch;
        batch.swap(retired);
        for (CONTROLSYSTEM*& control : batch)
            SafeDelete(control);
    }
}

bool BATTLESYSTEM::SetControl(CONTROLSYSTEM* control, bool keep) {
    if (!control) {
        control = new (std::nothrow) CONTROLSYSTEM(this);
        if (!control) {
            Log_Printf("%s%s Error: Can't create control system.", kModule, kSetControl);
            SetEnd(BATTLE_RESULT_FAILED);
            return false;
        }
    }
    // Keeping the old control puts an empty entry above it for the code below to fill; its group A
    // goes off here and comes back on in PopControl.
    if (keep) {
        if (!controls.empty() && controls.front()) controls.front()->EnableGroupA(false);
        controls.push_front(nullptr);
    }
    // Setting the control that is already in front ends and begins nothing; just the time flags
    // are worked out again.
    if (controls.empty() || controls.front() != control) {
        CONTROLSYSTEM* previous = nullptr;
        if (controls.empty()) {
            controls.push_front(control);
        } else {
            // The old control ends while it is still in front; the new one takes the entry before
            // its Begin, so GetControl already returns it there.
            if (controls.front()) controls.front()->End(control);
            previous = controls.front();
            controls.front() = control;
        }
        control->Attach(&dispatcher);
        if (!control->Begin(previous)) {
            Log_Printf("%s%s Error: Can't begin control %s.", kModule, kSetControl, control->GetName());
            DestroyControl(previous);
            DestroyControl(control);
            controls.pop_front();
            SetEnd(BATTLE_RESULT_FAILED);
            return false;
        }
        const int32_t mode = control->GetInputMode();
        if (mode == 0) Cursor_SetShape(1);
        if (mode == 2) Cursor_SetShape(0);
        // Destroyed only now, because Begin reads the kind of the previous control.
        DestroyControl(previous);
    }
    UpdateTimeFlags(controls.front());
    return true;
}

bool BATTLESYSTEM::SetControlKind(int32_t kind, bool keep) {
    CONTROLSYSTEM* control = nullptr;
    switch (kind) {
    case CONTROLKIND_OPENING:
        control = new (std::nothrow) OPENINGCONTROL(this);
        break;
    case CONTROLKIND_MAIN:
        control = new (std::nothrow) MAINCONTROL(this);
        break;
    case CONTROLKIND_INPUT:
        control = new (std::nothrow) INPUTCONTROL(this);
        break;
    case CONTROLKIND_ACTION:
        control = new (std::nothrow) ACTIONCONTROL(this);
        break;
    case CONTROLKIND_SCRIPT:
        control = new (std::nothrow) SCRIPTCONTROL(this);
        break;
    default:
        break;
    }
    if (!control) {
        Log_Printf("%s%s Error: Can't set new control. (prev control:%s)", kModule, kSetControl,
                   NameOf(GetControl()));
        return DropFrontControl();
    }
    return SetControl(control, keep);
}

// Main follows opening and action, input follows main, action follows input, and a plain control
// stays. A script control, a null front or an empty stack has no successor here and fails the
// battle.
bool BATTLESYSTEM::ShiftNextControl() {
    const CONTROLSYSTEM* current = GetControl();
    const int32_t kind = current ? current->GetKind() : -1;
    switch (kind) {
    case CONTROLKIND_PLAIN:
        return true;
    case CONTROLKIND_OPENING:
    case CONTROLKIND_ACTION:
        return SetControlKind(CONTROLKIND_MAIN, false);
    case CONTROLKIND_MAIN:
        return SetControlKind(CONTROLKIND_INPUT, false);
    case CONTROLKIND_INPUT:
        return SetControlKind(CONTROLKIND_ACTION, false);
    default:
        break;
    }
    Log_Printf("%s%s Error: Can't select new control. (prev control:%s)", kModule,
               "BATTLESYSTEM::ShiftNextControl", NameOf(current));
    return DropFrontControl();
}

// Returns false in every case, so callers can pass it on as their own failure. The front control's
// End is not called here; MAINCONTROL's destructor clears its banner for such cases.
bool BATTLESYSTEM::DropFrontControl() {
    if (!controls.empty()) {
        CONTROLSYSTEM* front = controls.front();
        controls.pop_front();
        DestroyControl(front);
    }
    SetEnd(BATTLE_RESULT_FAILED);
    return false;
}

bool BATTLESYSTEM::PopControl(CONTROLSYSTEM* named) {
    // The last entry is left alone; ACTIONCONTROL takes the false as its cue to shift to the next
    // control instead.
    if (controls.size() < 2 || !controls.front() || (named && named != controls.front())) return false;
    CONTROLSYSTEM* control = controls.front();
    control->End(nullptr);
    controls.pop_front();
    DestroyControl(control);
    if (controls.front()) controls.front()->EnableGroupA(true);
    UpdateTimeFlags(controls.front());
    return true;
}

void BATTLESYSTEM::UpdateTimeFlags(CONTROLSYSTEM* current) {
    switch (current ? current->GetKind() : CONTROLKIND_PLAIN) {
    case CONTROLKIND_OPENING:
    case CONTROLKIND_MAIN:
        freezeRequest = false;
        timeFrozen = false;
        break;
    case CONTROLKIND_INPUT:
    case CONTROLKIND_ACTION:
        freezeRequest = true;
        timeFrozen = false;
        break;
    case CONTROLKIND_SCRIPT:
        // Takes freezeRequest as an earlier phase left it: a script set over input or action finds
        // true and freezes time, over main or opening it finds false. Popping back to input sets
        // timeFrozen to false again.
        timeFrozen = freezeRequest;
        break;
    default:
        timeFrozen = false;
        break;
    }
}

// ------------------------------------------------------------ CONTROLSYSTEM

CONTROLSYSTEM::CONTROLSYSTEM(BATTLESYSTEM* battle) : BTLLISTENER(battle) {
    EnableChannel(BTLCH_STEP, true);
}

bool CONTROLSYSTEM::Begin(CONTROLSYSTEM* previous) {
    previousKind = previous ? previous->GetKind() : -1;
    return true;
}

// Shows the panel again that the Begins of the phases below hide, so an overriding End has to call
// this too.
void CONTROLSYSTEM::End(CONTROLSYSTEM*) {
    battle->panel.Hide(false);
}

bool CONTROLSYSTEM::OnCommand(const FRAMEMESSAGE*, const BTLCOMMAND&) {
    return true;
}

bool CONTROLSYSTEM::OnCancel(const FRAMEMESSAGE*) {
    return true;
}

bool CONTROLSYSTEM::OnChannel1(const FRAMEMESSAGE* message) {
    RunCommands(message);
    return true;
}

// Returns false when a handler refused to go on or replaced this control; the opening and main
// controls then leave the step at once. Events that are neither in the tested range nor a cancel
// are taken off the queue and ignored.
bool CONTROLSYSTEM::RunCommands(const FRAMEMESSAGE* message) {
    BTLPANEL& panel = battle->panel;
    BTLCOMMAND command;
    // Each event is taken off the queue before its handler runs: a handler
    // that stops the queue has still used its own event.
    while (panel.PopCommand(&command, true)) {
        bool accepted = true;
        if (command.kind >= BTLCOMMAND_CELL && command.kind <= BTLCOMMAND_OUTSIDE)
            accepted = OnCommand(message, command);
        else if (command.kind == BTLCOMMAND_CANCEL)
            accepted = OnCancel(message);
        if (!accepted) return false;
        // A handler that replaced this control ends its work for the step.
        if (battle->GetControl() != this) return false;
    }
    return true;
}

// ----------------------------------------------------------- OPENINGCONTROL

bool OPENINGCONTROL::Begin(CONTROLSYSTEM* previous) {
    ScriptCallList& runner = battle->scriptCalls;
    if (Battle_HasEventLabel(16)) {
        // The field's own label is run first. If nothing starts, the common script is added
        // without being run here, and OnChannel1 waits while it is pending.
        runner.Add(EventScript("", FieldLabel(Battle_Text(16), battle->fieldNumber)));
        int32_t flags = 0;
        if (!runner.Run(true, &flags)) runner.Add(EventScript(Battle_Text(15), Battle_Text(16)));
    }
    battle->panel.Hide(true);
    battle->cursor.SetCell(kOffBoard, true);
    battle->panel.RefreshTurnList();
    battle->marks.EnableGroupB(false);
    battle->RefreshSecretItems(nullptr, nullptr);
    return CONTROLSYSTEM::Begin(previous);
}

bool OPENINGCONTROL::OnChannel1(const FRAMEMESSAGE* message) {
    if (!RunCommands(message)) return true;
    if (ScriptsBusy(battle) || !message->logicActive || GameMode == GAMEMODE_ADVENTURE) {
        // The 0.3 seconds must pass in one piece: a script, inactive logic or adventure mode
        // starts the count again.
        elapsed = 0;
        return true;
    }
    elapsed += message->stepLength;
    if (elapsed <= 0.3) return true;
    if (!battle->openingMayEnd && !Battle_PlayVoiceForSide(1, false)) Battle_PlayVoiceForSide(1, true);
    TidyBoard(battle);
    battle->ShiftNextControl();
    return true;
}

// -------------------------------------------------------------- MAINCONTROL

MAINCONTROL::MAINCONTROL(BATTLESYSTEM* battle)
    : CONTROLSYSTEM(battle), setWatch(battle, false), flagWatch(battle, false) {}

// Covers a control deleted without End, as after DropFrontControl; bannerShown keeps the banner
// from being cleared twice.
MAINCONTROL::~MAINCONTROL() {
    if (bannerShown) {
        bannerShown = false;
        BattleSeam.BtlThinkEndTurnBanner(0);
    }
}

bool MAINCONTROL::Begin(CONTROLSYSTEM* previous) {
    battle->panel.Hide(true);
    battle->cursor.SetCell(kOffBoard, true);
    battle->panel.RefreshTurnList();
    battle->popups.ResetQueues();
    state = 1;
    return CONTROLSYSTEM::Begin(previous);
}

void MAINCONTROL::End(CONTROLSYSTEM* next) {
    if (bannerShown) {
        bannerShown = false;
        BattleSeam.BtlThinkEndTurnBanner(0);
    }
    CONTROLSYSTEM::End(next);
}

// Moves state 4 on to 5. OnChannel1 does not leave state 4 by itself, so without this call the
// turn would not go on.
bool MAINCONTROL::Resume() {
    if (state != 4) return false;
    state = 5;
    if (bannerShown) {
        bannerShown = false;
        BattleSeam.BtlThinkEndTurnBanner(1);
    }
    return true;
}

// The states run downwards from 1 to 10, and several can pass in one step. A return before the
// state changes makes the next step try the same one again. Scripts started by a state hold the
// method at the ScriptsBusy test until they are done.
bool MAINCONTROL::OnChannel1(const FRAMEMESSAGE* message) {
    if (!RunCommands(message)) return true;
    if (ScriptsBusy(battle) || battle->endFlag) return true;
    if (state == 1) {
        static constexpr struct {
            uint8_t bit;
            int32_t side;
        } kWipes[] = {{0x1, BATTLE_SIDE_PARTY}, {0x2, BATTLE_SIDE_BOSS}, {0x4, BATTLE_SIDE_ENEMY}};
        // The debug bits 0x1, 0x2 and 0x4 defeat the party, boss and enemy sides. A true result
        // means this control has been replaced, so it must return.
        for (const auto& wipe : kWipes)
            if ((battle->debugWords.bits & wipe.bit) && WipeOutSide(wipe.side)) return true;
        state = 2;
    }
    if (state == 2) {
        // A boss side that is present without a living unit means the bosses fell; the enemies
        // left are then defeated as well.
        if (battle->IsSidePresent(BATTLE_SIDE_BOSS)) {
            std::vector<BTLUNIT*> bosses;
            battle->CollectUnits(&bosses, UNITFILTER(UNITFILTER_BOSS | UNITFILTER_ALIVE));
            if (bosses.empty() && WipeOutSide(BATTLE_SIDE_ENEMY)) return true;
        }
        state = 3;
    }
    if (state == 3) {
        const int32_t count = battle->turnAdvanceCount;
        if (count < 1) {
            state = 6;
        } else {
            battle->turnAdvanceCount = 0;
            HandleDeadUnits(-1);
            // The watches are refreshed before the turn advances and updated in state 5 after it;
            // Battle_QueueResultItems then reads what they found, so this order has to stay.
            setWatch.Refresh();
            flagWatch.Refresh();
            if (BattleSeam.BtlThinkAdvanceTurn(count)) {
                state = 4;
                bannerShown = true;
                return true;
            }
            state = 5;
        }
    }
    if (state == 4) {
        // While time stands, the messages are still updated, on a copy of the frame message with a
        // step of 0.
        FRAMEMESSAGE turn = *message;
        if (!(message->logicActive && message->timeRuns)) turn.stepLength = 0;
        if (BattleSeam.BtlThinkUpdateTurnMessages(&turn)) return true;
        if (battle->GetControl() != this || state == 4) return true;
    }
    if (state == 5) {
        // Mode 1 runs the death scripts without tidying the board. If one starts, a later step
        // comes back here, finds the deaths list emptied and goes on.
        if (!HandleDeadUnits(1)) return true;
        battle->RefreshUnits();
        flagWatch.Update(nullptr);
        setWatch.Update(nullptr);
        ANIMEQUEUE* queue = battle->director.NewQueue();
        std::vector<VOICECANDIDATE> candidates;
        Battle_QueueResultItems(battle, &setWatch, &flagWatch, &candidates, queue, kNaN);
        // Something is left to play, so the action control takes over; the main control that
        // follows it starts again at state 1.
        if (!battle->director.AllFinished()) {
            battle->SetControlKind(CONTROLKIND_ACTION, false);
            return true;
        }
        // Nothing to show: the empty queue is no queue.
        auto& queues = battle->director.queues;
        if (queue->Empty() && queue->markers.empty()) {
            queues.erase(std::remove(queues.begin(), queues.end(), queue), queues.end());
            delete queue;
        }
        if (!HandleDeadUnits(0)) return true;
        state = 6;
        side = 0;
        pass = 0;
        winBarkDone = false;
    }
    if (state == 6) {
        if (!SideEndScripts()) return true;
        state = 7;
    }
    if (state == 7) {
        if (GameMode != GAMEMODE_BATTLE) return true;
        state = 8;
    }
    if (state == 8) {
        if (AutoTurn()) return true;
        state = 9;
        battle->popups.ResetQueues();
    }
    if (state == 9) {
        if (battle->popups.IsBusy()) return true;
        state = 10;
    }
    if (state == 10) battle->ShiftNextControl();
    return true;
}

// Pass 0 tries the field's own script for each defeated side, pass 1 the common one. side and pass
// are members, so after a false the next call continues with the next side; true means both passes
// are through.
bool MAINCONTROL::SideEndScripts() {
    std::vector<BTLUNIT*> live;
    battle->CollectUnits(&live, UNITFILTER(UNITFILTER_ALIVE));
    for (; pass <= 1; ++pass, side = 0) {
        for (; side < BATTLE_SIDE_COUNT; ++side) {
            // A side that does not take part has no living units either, and must not count as
            // defeated.
            if (!battle->IsSidePresent(side)) continue;
            const bool standing =
                std::any_of(live.begin(), live.end(), [this](const BTLUNIT* u) { return u->TestSide(side); });
            if (standing) continue;
            battle->marks.EnableGroupB(false);
            ScriptCallRequest request =
                pass == 0 ? EventScript("", FieldLabel(Battle_Text(17 + side), battle->fieldNumber))
                          : EventScript(Battle_Text(15), Battle_Text(17 + side));
            if (pass == 1) {
                // When both the boss and the enemy side have fallen, winBarkDone lets just one
                // victory voice through.
                if (side == BATTLE_SIDE_PARTY) {
                    Battle_PlayVoiceForSide(3, false);
                } else if (side != BATTLE_SIDE_NEUTRAL && !winBarkDone && Battle_PlayVoiceForSide(3, true)) {
                    winBarkDone = true;
                }
            }
            static const int32_t kNone[6] = {0, 0, 0, 0, 0, 0};
            AddScriptParams(battle, request.primary, kNone);
            if (Battle_HasEventLabel(17 + side)) battle->scriptCalls.Add(request);
            int32_t flags = 0;
            const bool started = battle->scriptCalls.Run(true, &flags);
            if (started || pass == 1) {
                // Set after Run, since the request presets the same variable to 0. In pass 1 it is
                // set even when no script started, so the outcome is recorded in either case.
                ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, kSideEndValue[side]);
                ++side;
                battle->marks.EnableGroupB(false);
                return false;
            }
        }
    }
    return true;
}

// Returns true only when the action control has been called in to show the defeat; the caller then
// has to stop at once.
bool MAINCONTROL::WipeOutSide(int32_t which) {
    if (which < 0 || which >= BATTLE_SIDE_COUNT) return false;
    std::vector<BTLUNIT*> units;
    battle->CollectUnits(&units, UNITFILTER(kSideFilter[which] | UNITFILTER_ALIVE));
    if (units.empty()) return false;
    ANIMEQUEUE* queue = battle->director.NewQueue();
    for (BTLUNIT* unit : units) {
        unit->SetRemoving(true);
        const UNITSTATUS status(unit, false);
        if (unit->IsBossOrFlagged()) {
            queue->Add(new ANIMEDISPLAYITEM(unit, 0, 9, 0, kNaN, &status));
        } else {
            queue->Add(new ANIMETRANSITIONITEM(unit, 0, 2.0, 0, true));
            queue->Add(new ANIMEREACTIONITEM(battle, unit, 7, false, true, 0, 1.0, &status));
        }
    }
    if (!battle->director.AllFinished()) {
        battle->SetControlKind(CONTROLKIND_ACTION, false);
        return true;
    }
    return false;
}

// Mode -1 only tidies the board, 0 tidies and runs the death scripts, 1 runs the scripts alone.
// False means a script started and the caller has to wait.
bool MAINCONTROL::HandleDeadUnits(int32_t mode) {
    if (mode < 1) TidyBoard(battle);
    if (mode < 0) return true;
    if (battle->deaths.empty()) return true;
    while (!battle->deaths.empty()) {
        const DEATHRECORD death = battle->deaths.front();
        battle->deaths.pop_front();
        if (!death.victim) continue;
        char label[96];
        // For field 7 and a victim named X the label is BtlDead007_X.
        std::snprintf(label, sizeof label, "BtlDead%03d_%s", battle->fieldNumber,
                      std::string(Battle::FieldText(death.victim->GetFieldInfo().name)).c_str());
        ScriptCallRequest request = EventScript("", label);
        // These become script variables 19 to 24: 21 is the killer's number, or 0 without a
        // killer, and 22 the victim's.
        const int32_t values[6] = {death.values[0],
                                   death.values[1],
                                   death.killer ? death.killer->GetUnitNumber() : 0,
                                   death.victim->GetUnitNumber(),
                                   1,
                                   0};
        AddScriptParams(battle, request.primary, values);
        battle->scriptCalls.Add(request);
    }
    int32_t flags = 0;
    if (battle->scriptCalls.Run(true, &flags)) {
        battle->marks.EnableGroupB(false);
        return false;
    }
    return true;
}

// Plans a turn without input when the first unit in the turn list is not in control mode 1. True
// means this control has been replaced; false leaves the turn to the input control, the next
// phase.
bool MAINCONTROL::AutoTurn() {
    BTLPANEL& panel = battle->panel;
    panel.SetOrderMarks(nullptr);
    panel.RefreshTurnList();
    BTLUNIT* first = panel.GetFirstTurnUnit();
    std::vector<BTLUNIT*> group;
    if (first && first->GetControlMode() != 1) panel.GetTurnUnits(&group);
    // records owns the plans and plans points into it, so records has to live until the sequence
    // is built.
    std::vector<std::unique_ptr<UNITCTRL>> records;
    std::vector<UNITCTRL*> plans;
    UNITSTATESTACK states(battle);
    if (!group.empty()) {
        for (BTLUNIT* unit : group) {
            records.push_back(std::make_unique<UNITCTRL>());
            records.back()->unitNumber = unit->GetUnitNumber();
            plans.push_back(records.back().get());
        }
        // The unit states are pushed before planning and restored whether or not a plan comes out,
        // so nothing the planner tried out stays on the board.
        states.Push();
        if (!BattleSeam.BtlThinkDecideCommand(&plans)) {
            states.Restore();
            plans.clear();
        }
    }
    if (plans.empty()) {
        state = 9;
        battle->popups.ResetQueues();
        return false;
    }
    states.Restore();
    std::vector<UNITCTRL*> kept;
    for (UNITCTRL* plan : plans) {
        if (!plan) continue;
        // A plan that only moves is still a turn: the unit walks and pays.
        const bool moves = plan->route.moveSet != 0 && !plan->route.cells.empty();
        if (plan->action.actions.empty() && !moves) continue;
        // Plans with NaN in aim[0] have their actions executed here; the Restore after the loop
        // puts the units back before the sequence is built.
        if (std::isnan(plan->action.aim[0]))
            for (PLANNEDACTION& action : plan->action.actions)
                Battle_ExecutePlannedAction(battle, plan, &action, &plans, nullptr);
        kept.push_back(plan);
    }
    // The unit whose turn it is neither moves nor acts: it waits, and its
    // turn is paid like any other, or the same unit would stay first in the
    // turn list for ever.
    if (kept.empty() && plans.front() && plans.front()->unitNumber == first->GetUnitNumber())
        kept.push_back(plans.front());
    states.Restore();
    battle->marks.ResetRotation();
    battle->marks.Refresh(nullptr, true, false);
    if (battle->director.BuildSequence(battle, kept, 0)) {
        battle->SetControl(new ACTIONCONTROL(battle), false);
    } else {
        // With nothing to show, the turn is still paid: a group of 3 sets the count to 3, and
        // state 3 of the new main control advances by it.
        battle->turnAdvanceCount = static_cast<int32_t>(group.size());
        battle->SetControl(new MAINCONTROL(battle), false);
    }
    return true;
}

// ------------------------------------------------------------ ACTIONCONTROL

bool ACTIONCONTROL::Begin(CONTROLSYSTEM* previous) {
    elapsed = 0;
    director.Clear();
    // Takes over the queues waiting in the battle's director and leaves that one empty, so what is
    // queued during the action does not mix with what is playing. Both have changed content, hence
    // both need linking.
    director.Swap(battle->director);
    director.Prune(false);
    director.needsLinking = true;
    battle->director.needsLinking = true;
    battle->fastForward = true;
    battle->panel.Hide(true);
    battle->popups.ResetQueues();
    return CONTROLSYSTEM::Begin(previous);
}

bool ACTIONCONTROL::OnChannel1(const FRAMEMESSAGE* message) {
    if (!(message->logicActive && message->timeRuns)) return true;
    stepCounter.Bump();
    elapsed += message->stepLength;
    const ANIMECONTEXT context{this, battle, &director, &elapsed, message};
    if (director.Step(context, stepCounter)) return true;
    director.Clear();
    // The animations are over, but an effect may still hold the camera; the control stays in front
    // until it is released.
    if (battle->camera.IsHeld()) return true;
    // A control set above another goes back to that one; otherwise main follows.
    if (!battle->PopControl(this)) battle->ShiftNextControl();
    return true;
}

void ACTIONCONTROL::End(CONTROLSYSTEM* next) {
    CONTROLSYSTEM::End(next);
    battle->popups.ResetQueues();
    battle->fastForward = false;
    battle->follow.Clear();
    for (BTLUNIT* unit : battle->GetUnits())
        unit->UpdateState(false);
}

// ------------------------------------------------------------ SCRIPTCONTROL

bool SCRIPTCONTROL::Begin(CONTROLSYSTEM* previous) {
    battle->panel.Hide(true);
    return CONTROLSYSTEM::Begin(previous);
}

// -------------------------------------------------------------- round items

bool Battle_QueueResultItems(BATTLESYSTEM* battle, UNITSETWATCH* setWatch, UNITFLAGWATCH* flagWatch,
                             std::vector<VOICECANDIDATE>* candidates, ANIMEQUEUE* queue, double start) {
    // A NaN start means after what is already queued: the items begin at the director's end time.
    // Any other start is used as given.
    const bool after = std::isnan(start);
    double t = after ? battle->director.EndTime(0.0) : start;
    if (flagWatch)
        for (const auto& [unit, words] : flagWatch->changes) {
            BTLUNIT* u = const_cast<BTLUNIT*>(unit);
            // The second word holds the flags that were cleared; each of the two tested here adds
            // its own display item, so a unit losing both gets two.
            const uint32_t cleared = static_cast<uint32_t>(words.second);
            if (cleared & UNITFLAG_WEAK_LOOK) queue->Add(new ANIMEDISPLAYITEM(u, 2, 0, t, kNaN));
            if (cleared & UNITFLAG_DEFORMED) queue->Add(new ANIMEDISPLAYITEM(u, 1, 0, t, kNaN));
        }
    if (setWatch)
        for (const auto& [unit, flag] : setWatch->marks)
            Timeline_QueueReaction(battle, queue, const_cast<BTLUNIT*>(unit), flag != 0, false, false, t, t,
                                   candidates, &battle->director);
    // In this case the voices also wait for the reactions queued above.
    if (after) t = MaxDoubleNaN(t, battle->director.EndTime(kNaN));
    if (candidates && !candidates->empty()) {
        // unique drops equal neighbours only, so the list is sorted first. The caller's own list
        // is changed.
        std::sort(candidates->begin(), candidates->end());
        candidates->erase(std::unique(candidates->begin(), candidates->end()), candidates->end());
        queue->Add(new ANIMEVOICEITEM(*candidates, t));
    }
    return true;
}

bool Battle_MainControlResume() {
    BATTLESYSTEM* battle = Battle_Get();
    CONTROLSYSTEM* control = battle ? battle->GetControl() : nullptr;
    // The kind is tested before the cast; without a battle, or with another control in front,
    // nothing is resumed.
    if (!control || control->GetKind() != CONTROLKIND_MAIN) return false;
    return static_cast<MAINCONTROL*>(control)->Resume();
}
