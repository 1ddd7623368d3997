/*
 * Owns the one current battle and offers the rest of the program plain functions to start, end,
 * drive and query it. Starting or ending a battle goes through Battle_Instance, and the others
 * fetch the current battle and do nothing much without one. A battle may be ended from inside its
 * own update or message handler; it then waits in a retired list, which is swept after those calls
 * and before a new battle is made. Key polling with press detection stands at the end.
 */
#include "battle/core/Battle.h"

#include <algorithm>
#include <new>
#include <vector>

#include "battle/core/BattleInput.h"
#include "battle/core/BattleSystem.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DIApplication.h"
#include "script/CScript.h"

namespace {

BATTLESYSTEM* g_battle = nullptr;
// Battles ended inside one of their own calls: torn down, freed once the
// call has returned.
std::vector<BATTLESYSTEM*> g_retired;

void FreeRetired() {
    for (size_t i = 0; i < g_retired.size();) {
        // A battle still inside a call is kept for a later sweep.
        if (g_retired[i]->IsBusy()) {
            ++i;
            continue;
        }
        BATTLESYSTEM* battle = g_retired[i];
        // Erasing moves the next entry into place i, so the index must not advance here. The entry
        // also leaves the list before its battle is destroyed.
        g_retired.erase(g_retired.begin() + static_cast<std::ptrdiff_t>(i));
        SafeDelete(battle);
    }
}

void DeleteCurrent() {
    BATTLESYSTEM* battle = g_battle;
    // Cleared before anything is torn down, so code that runs during the teardown and asks for the
    // current battle gets null.
    g_battle = nullptr;
    if (!battle) return;
    if (battle->IsBusy()) {
        GuardedRelease(battle, [](BATTLESYSTEM* b) {
            g_retired.push_back(b);
            b->TearDown();
        });
        return;
    }
    SafeDelete(battle);
}

} // namespace

BATTLESYSTEM* Battle_Instance(int mode) {
    switch (mode) {
    // The old battle goes before the new one is made, but if it is busy its object outlives this
    // call in the retired list.
    case BATTLE_INSTANCE_CREATE:
        DeleteCurrent();
        FreeRetired();
        if (D3DApp && D3DApp->Device) D3DApp->Device->EvictManagedResources();
        g_battle = new (std::nothrow) BATTLESYSTEM();
        return g_battle;
    case BATTLE_INSTANCE_DELETE:
        DeleteCurrent();
        return nullptr;
    default:
        return g_battle;
    }
}

BATTLESYSTEM* Battle_Get() {
    return Battle_Instance(0);
}

int Battle_Begin(int field, int voiceA, int voiceB) {
    // The event script of a battle's opening that gives the battle command
    // would replace the battle it belongs to, and with it the opening that
    // runs the script again: the battle goes on and the command fails.
    if (const BATTLESYSTEM* running = Battle_Get();
        running && running->GetControlKind() == CONTROLKIND_OPENING && running->scriptCalls.Started()) {
        Log_Printf("bMain::Battle_Begin Error: a battle is opening. Field:%d", field);
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, BATTLE_RESULT_FAILED);
        return 0;
    }
    ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, 0);
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
    Battle_InputReset();
    BATTLESYSTEM* battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
    if (battle && battle->Initialize(field, voiceA, voiceB)) return 1;
    // Covers both a failed allocation, where there is nothing to delete, and a failed Initialize.
    Battle_Instance(BATTLE_INSTANCE_DELETE);
    // Set after the deletion, so nothing the teardown writes to this variable can hide the
    // failure.
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, BATTLE_RESULT_FAILED);
    return 0;
}

void Battle_End(int result) {
    Battle_Instance(BATTLE_INSTANCE_DELETE);
    Battle_InputReset();
    // Written last, so the caller's result is what remains after the teardown.
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, result);
}

int Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BATTLESYSTEM* battle = Battle_Get();
    // Without a battle the message counts as passed on, the same answer as when the battle lets it
    // through.
    if (!battle) return 1;
    const bool passed = battle->OnWindowMessage(WINDOWMESSAGE{window, message, wParam, lParam});
    // The handler may have ended its own battle, and this sweep may free it, so the pointer must
    // not be used from here on.
    FreeRetired();
    return passed ? 1 : 0;
}

namespace {

int Tick(double elapsed, bool battleMode, bool sceneMode, D3DTexture* target) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    const bool goesOn = battle->Update(elapsed, battleMode, sceneMode, target);
    // As with window messages, the update may have retired its own battle; the answer is already
    // held in a local.
    FreeRetired();
    return goesOn ? 1 : 0;
}

} // namespace

int Battle_Frame(double elapsed, D3DTexture* target) {
    return Tick(elapsed, true, false, target);
}

int Battle_SceneFrame(double elapsed, D3DTexture* target) {
    return Tick(elapsed, false, true, target);
}

bool Battle_HoldCamera() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle && battle->camera.Hold();
}

bool Battle_ReleaseCamera() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle && battle->camera.Release();
}

bool Battle_ShakeCamera(double seconds, float amplitude) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return false;
    return BTLCAMERASHAKE::Start(battle, battle, &battle->dispatcher, seconds, amplitude) != nullptr;
}

float Battle_GetCameraShake() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->ShownShake() : 0.0f;
}

namespace {

// Keys that stand for both of a pair: right and left Shift, Ctrl, Alt, and
// the numeric pad's Enter with Enter.
constexpr int kKeyPairs[][2] = {{54, 42}, {157, 29}, {184, 56}, {156, 28}};

// Set while a key was last seen up.
uint8_t g_keyLatch[256];

} // namespace

bool KeyDown(int code) {
    // Asking for either code of a pair gives the same answer: 54 and 42 are both down while one of
    // the two keys is held.
    for (const auto& pair : kKeyPairs)
        if (code == pair[0] || code == pair[1])
            return DIApplication::IsKeyDown(pair[0]) || DIApplication::IsKeyDown(pair[1]);
    return DIApplication::IsKeyDown(code) != 0;
}

// Reports a press once per hold: a poll that sees the key up arms the latch, the next poll that
// sees it down returns true and disarms it. A key already held at its first poll therefore reports
// nothing until released. The latch is shared by all callers asking for the same code, so the
// first one takes the press.
bool KeyPressed(int code) {
    uint8_t& latch = g_keyLatch[code & 0xFF];
    if (!KeyDown(code)) {
        latch = 1;
        return false;
    }
    if (!latch) return false;
    latch = 0;
    return true;
}
