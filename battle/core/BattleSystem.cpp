/*
 * Runs a battle from construction through its frames to teardown. Update limits the frame time,
 * checks for an end, gives script calls precedence, and otherwise divides the frame into fixed
 * steps before drawing. Steps and window messages reach the battle's pieces through the
 * dispatcher; controls dropped during such a call are freed only after it. An end is requested
 * through endFlag and result, which Update passes to Battle_End.
 */
#include "battle/core/BattleSystem.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/Controls.h"
#include "battle/core/ScriptInterface.h"
#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/media/DirectSound.h"
#include "field/BoardData.h"
#include "field/BoardMesh.h"
#include "field/Collision.h"
#include "field/XModel.h"
#include "platform/win32/clock.h"
#include "script/CScript.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardTexture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Battle time not yet given to the effects starts just above 0.
constexpr double kSmallestTime = 2.2250738585072014e-308;
constexpr double kEpsilon = 2.220446049250313e-16;

// The board data while no field is loaded.
CBoardData& EmptyBoard() {
    // Shared by all battles and not owned by them: TearDown compares boardData with this address
    // before deleting.
    static CBoardData board;
    return board;
}

// The three typed words and the side each wipes out.
struct DebugWord {
    const char* word;
    uint8_t bit;
};
constexpr DebugWord kDebugWords[] = {
    {"quiltfernmaroons", 0x1},
    {"cladmuttonpike", 0x2},
    {"wombatgrindleaf", 0x4},
};

} // namespace

void (*Battle_InterfaceSoundWatch)(const char* name) = nullptr;

void Battle_PlayInterfaceSound(const char* name) {
    if (Battle_InterfaceSoundWatch) Battle_InterfaceSoundWatch(name);
    // Turns a volume of 0 to 10000 into DirectSound attenuation in hundredths of a decibel: 10000
    // gives 0 (full), 7000 gives -3000.
    DS_PlaySound(File_MakePath(PATH_SOUND, name), (SoundVolume * 10000 / 10000) - 10000, nullptr, 0x80);
}

// The registry base is constructed before the members whose addresses it receives, so its
// constructor must not use them yet.
BATTLESYSTEM::BATTLESYSTEM()
    : BTLREGISTRY(this, &dispatcher, &grid, &camera, &follow),
      grid(this, &Battle::DefaultMapRecord, &EmptyBoard()),
      camera(this, &fieldEnv), cameraTimes{kNaN, kNaN, kNaN}, follow(&grid), panel(this, true),
      cursor(this, true), marks(this, true), popups(this, true), effectTime(kSmallestTime),
      mapInfo(&Battle::DefaultMapRecord),
      boardData(&EmptyBoard()), mapBounds{&Battle::DefaultMapRecord, 0, 0} {
    log.SetFontSize(12);
    // The text cursor starts at (0, 80).
    log << "\xFFh0" << '\0' << "\xFFH80" << '\0' << std::flush;
    SetControl(nullptr, false);
}

BATTLESYSTEM::~BATTLESYSTEM() {
    TearDown();
    // With a nonzero count the retired controls would go on waiting, and no later call could free
    // them.
    dispatching = 0;
    FreeRetiredControls();
}

int32_t BATTLESYSTEM::GetControlKind() const {
    const CONTROLSYSTEM* control = GetControl();
    return control ? control->GetKind() : CONTROLKIND_PLAIN;
}

void BATTLESYSTEM::SetCameraShake(float amplitude) {
    shake.Set(amplitude);
}

float BATTLESYSTEM::TakeShake() {
    shownShake = shake.Take();
    return shownShake;
}

// A value below -1 ends the battle but leaves the result alone: Update stores the script's value
// first, then passes -2.
int BATTLESYSTEM::SetEnd(int value) {
    endFlag = true;
    if (value >= -1) result = value;
    return value;
}

bool BATTLESYSTEM::AddTimer(BTLOBJECT* target, const ACTIONRESULTBASE& item) {
    if (!target) return false;
    HITMARKTIMER& timer = timers[target];
    // StepTimers skips a countdown of 0, so a tiny positive one makes the first mark due in the
    // next active step. A target with marks still queued keeps its current wait.
    if (timer.items.empty()) timer.countdown = kSmallestTime;
    timer.items.push_back(item);
    return true;
}

namespace {

// The message of a frame drawn outside the steps: drawing and nothing else.
FRAMEMESSAGE DrawOnlyMessage() {
    FRAMEMESSAGE message;
    message.drawEnabled = true;
    return message;
}

} // namespace

bool BATTLESYSTEM::Update(double dt, bool battleMode, bool sceneMode, D3DTexture* target) {
    // The guard's destructor writes to the battle after Battle_End has run, so the object must
    // outlive this call.
    BATTLEBUSY hold(this);
    // A playing action overrides an interrupting scene, so its logic keeps running.
    if (dt > 0 && GetControlKind() == CONTROLKIND_ACTION) {
        battleMode = true;
        sceneMode = false;
    }
    if (fastForward && (KeyDown(29) || KeyDown(157))) dt *= 3;
    // Applied after the fast-forward tripling: with a shortest page of 0.04 s, a frame of 0.016 s
    // becomes 0.048 and is cut to 0.04. NaN needs its own test because it fails every comparison.
    const double cap = std::max(BillboardCore::Instance().GetShortestPageTime(), kEpsilon);
    if (std::isnan(dt) || dt > cap) dt = cap;

    if (GameMode == GAMEMODE_BATTLE) {
        // 0 means no request, 3 lets the opening end, and other values become the battle's result.
        const int32_t v = ScriptMachine.GetVar(SCRIPT_VAR_BATTLE_CONTROL);
        if (v == 3) {
            openingMayEnd = true;
        } else if (v != 0) {
            // The result waits while a scene runs: this frame is only drawn, and the variable is
            // read again next time.
            if (sceneMode) {
                const FRAMEMESSAGE message = DrawOnlyMessage();
                Draw(&message, target);
                return true;
            }
            SetResult(v);
            SetEnd(-2);
        }
    }

    if (endFlag) {
        SetControl(nullptr, false);
        const FRAMEMESSAGE message = DrawOnlyMessage();
        Draw(&message, target);
        Battle_End(result);
        return false;
    }

    int32_t flags = 0;
    // While script calls run, no fixed steps are taken. Bit 0 of flags suppresses the drawing
    // here.
    if (scriptCalls.Run(battleMode, &flags)) {
        if (!(flags & 1)) {
            const FRAMEMESSAGE message = DrawOnlyMessage();
            Draw(&message, target);
        }
        const CONTROLSYSTEM* current = GetControl();
        if (!current ||
            (current->GetKind() != CONTROLKIND_SCRIPT && current->GetKind() != CONTROLKIND_OPENING))
            SetControlKind(CONTROLKIND_SCRIPT, true);
    } else {
        // Pops the script control only when another lies beneath it, so the stack is not left
        // empty.
        if (!scriptCalls.Started() && controls.size() >= 2 && GetControlKind() == CONTROLKIND_SCRIPT)
            PopControl(nullptr);

        FRAMEMESSAGE message;
        message.logicActive = message.panelInput = battleMode && !sceneMode;
        message.timeRuns = !timeFrozen;
        message.drawEnabled = true;

        // Set before the steps so that code called during them can clear it and skip this frame's
        // drawing.
        drawWanted = true;
        BillboardCore::Instance().CountFrame();
        if (message.timeRuns) effectTime += dt;

        FixedStepFrame frame{};
        if (frameTimer.Advance(&frame, dt)) {
            while (frameTimer.Step(&frame)) {
                message.frameTime = frame.Time;
                message.stepLength = frame.Step;
                message.stepIndex = frame.Index;
                message.lastStep = frame.Last != 0;
                Step(&message);
                // The frame's remaining steps are dropped, but it is still drawn if wanted before
                // the battle ends below.
                if (endFlag) break;
            }
        }
        message.frameTime = frame.Time;
        message.stepLength = 0;
        message.lastStep = true;

        BillboardCore::Instance().SetUpdateFlag(1);
        BattleSeam.BtlThinkUpdate(battleMode ? dt : 0);
        if (drawWanted) Draw(&message, target);
    }
    FreeRetiredControls();

    if (endFlag) {
        Battle_End(result);
        return false;
    }
    // Very short frames yield the processor: 0.003 s sleeps, 0 does not.
    if (kEpsilon < dt && dt < 0.005) Sleep(5);
    return true;
}

bool BATTLESYSTEM::Step(FRAMEMESSAGE* message) {
    BATTLEBUSY hold(this);
    ++stepCount;
    const double step = message->stepLength;
    if (message->timeRuns) BillboardCore::Instance().Advance(step, 0);
    // Handlers may drop the very control that is running; the raised count keeps it allocated
    // until the channel call returns.
    ++dispatching;
    dispatcher.FireChannel1(message);
    --dispatching;
    FreeRetiredControls();
    if (!timers.empty() && message->logicActive && message->timeRuns) StepTimers(*message);
    // The camera follows on the first and last step only: in a three-step frame, step 1 is
    // skipped.
    if (message->stepIndex == 0 || message->lastStep) follow.Step(&camera, step);
    StepDebugWords();
    if (message->timeRuns && fieldModel) fieldModel->AdvanceTime(step);
    return true;
}

// Each target's timer counts down separately, and one that reaches 0 with an empty queue stays
// idle until AddTimer starts it again.
void BATTLESYSTEM::StepTimers(const FRAMEMESSAGE& message) {
    for (auto& [target, timer] : timers) {
        if (!(timer.countdown > 0)) continue;
        timer.countdown -= message.stepLength;
        if (timer.countdown > 0) continue;
        timer.countdown = 0;
        // Marks without an effect, or whose effect fails to spawn, are discarded without a wait.
        // With a queue of no effect, A, B, this shows A now and B a second later.
        while (!timer.items.empty()) {
            const ACTIONRESULTBASE item = timer.items.front();
            timer.items.pop_front();
            const int32_t effect = ActionResult_HitMarkEffect(item);
            const EFFECTPOINT point = EFFECTPOINT::On(target, EFFECTPOINT_TARGET);
            if (effect != 0 &&
                Battle_SpawnEffect(this, effect, &point, static_cast<uint32_t>(item.amount), nullptr)) {
                timer.countdown = 1.0;
                break;
            }
        }
    }
}

void BATTLESYSTEM::StepDebugWords() {
    for (const DebugWord& word : kDebugWords) {
        if (!TypedKeys_Match(word.word)) continue;
        Battle_PlayInterfaceSound("se001");
        debugWords.bits |= word.bit;
        SetControlKind(CONTROLKIND_MAIN, false);
    }
}

// The BtlThink seam sees the message before channel 2 does; false means one of them stopped it.
bool BATTLESYSTEM::OnWindowMessage(const WINDOWMESSAGE& message) {
    BATTLEBUSY hold(this);
    if (!BattleSeam.BtlThinkOnMessage(message.window, message.message, message.wParam, message.lParam))
        return false;
    ++dispatching;
    const bool passed = dispatcher.FireChannel2(&message);
    --dispatching;
    FreeRetiredControls();
    if (!passed) return false;
    // Fetched after the dispatch because a handler may have changed the stack. 0x200 is the
    // Windows mouse-move message.
    const CONTROLSYSTEM* control = GetControl();
    if (message.message == 0x200 && control && control->GetInputMode() < 2) Cursor_SetShape(1);
    return true;
}

void BATTLESYSTEM::TearDown() {
    if (tornDown) return;
    // Set first, so a nested call from a handler or a control's End returns at once.
    tornDown = true;
    // A later battle's queue may come to lie at the same address.
    Battle_ForgetScriptQueue();
    gameMode.Leave();
    // Listeners hear of the end while controls and units still exist.
    dispatcher.FireChannel0();
    while (PopControl(nullptr)) {
    }
    SetControl(nullptr, false);
    if (thinkReady) BattleSeam.BtlThinkTerminate(1);
    while (!controls.empty()) {
        CONTROLSYSTEM* control = controls.front();
        // Taken off the stack before End runs, so End cannot find the dying control there.
        controls.pop_front();
        if (control) {
            control->End(nullptr);
            DestroyControl(control);
        }
    }
    FreeRetiredControls();
    DeleteSecretItems();
    BattleSeam.Weather_Stop();
    BattleSeam.Effect_ClearAll();
    director.Clear();
    DeleteUnits();
    DeleteBreakables();
    if (thinkReady) {
        thinkReady = false;
        BattleSeam.BtlThinkTerminate(0);
    }
    // These pieces are members and live as long as the battle object, so they must leave their
    // channels explicitly.
    panel.Detach();
    cursor.Detach();
    marks.Detach();
    popups.Detach();
    follow.Clear();
    camera.Detach();
    shake = SHAKEREQUEST();
    shownShake = 0;
    shakeOffset = D3DXVECTOR3(0, 0, 0);
    if (battleTexture) {
        battleTexture->Release();
        battleTexture = nullptr;
    }
    // The grid lets go of the map and board before the board data is deleted below.
    grid.SetMapInfo(nullptr, nullptr, nullptr);
    mapInfo = &Battle::DefaultMapRecord;
    fieldNumber = -1;
    Collision_Release();
    SafeDelete(boardMesh);
    if (fieldModel) {
        GuardedRelease(fieldModel, [](CXModel* model) { model->Release(); });
    }
    if (boardData != &EmptyBoard()) {
        SafeDelete(boardData);
        boardData = &EmptyBoard();
    }
    Battle_ResetVoiceBarks();
    // Comes after units and the battle texture are gone, so textures they held can count as
    // unused.
    BillboardTextureManager::Instance().FreeUnused(true);
    BillboardCore::Instance().ClearSounds();
    BattleSeam.RoutePools_Clear();
    // The keys point to deleted units by now; clearing does not dereference them.
    timers.clear();
}
