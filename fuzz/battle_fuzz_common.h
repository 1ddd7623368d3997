// Shared by the battle fuzzers: the sample game's pack in a throw-away
// program folder, the program's wiring on the recording null device, the
// fake clock, the offline sound backend and the scripted keyboard; the
// story's battle on field 1 entered from its scene, frames of the program's
// own tick, and the game reset as for a new game after each input.
//
// Every unit is the computer's: the party's units take their turns as the
// enemies take theirs, so a battle plays to its end without a player. A
// window or a message that waits for the player gets Enter.
//
// The pack is the one the build with the sample game made (QUORIN_SAMPLE_PACK,
// given by the build); the fuzz preset builds no sample and reads the debug
// build's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/FrameTick.h"
#include "app/Wiring.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/units/BattleFactories.h"
#include "battle/units/Turn.h"
#include "effect/framework/Effect.h"
#include "effect/framework/Weather.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/File.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/data/PathKind.h"
#include "engine/media/DIApplication.h"
#include "engine/media/DirectSound.h"
#include "platform/d3d9/null_device.h"
#include "platform/dinput/script.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/backend.h"
#include "platform/win32/registry.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/CScript.h"
#include "script/GameHooks.h"
#include "script/ScriptSeams.h"
#include "sprite/SpriteAnime.h"
#include "sprite/UIWindow.h"
#include "tests/fixtures/TestWindow.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryTempFolder.h"

#ifndef QUORIN_SAMPLE_PACK
#define QUORIN_SAMPLE_PACK ""
#endif

namespace BattleFuzz {

inline std::filesystem::path g_root;

// The frames an input plays at most: a battle of the sample's runs to its
// end in far fewer, and an input stays well inside the fuzz tests' time.
constexpr int kFrameLimit = 1500;

// The computer's decisions an input lets the battle make at most: a table
// that leaves the computer nothing to do (no actions) has it decide again
// and again, several times a frame, and the frame limit alone let such an
// input run for many seconds.
constexpr int kDecisionLimit = 300;

inline int g_decisions = 0;
inline int (*g_decide)(std::vector<UNITCTRL*>* commands) = nullptr;

// The program's decision maker, counted.
inline int CountedDecision(std::vector<UNITCTRL*>* commands) {
    ++g_decisions;
    return g_decide ? g_decide(commands) : 0;
}

// Whether the input has had all the computer's decisions it may.
inline bool OutOfDecisions() {
    return g_decisions >= kDecisionLimit;
}

// An input's head: the seed of the generator (a byte), then the frames the
// battle plays on at the end (a byte: 16 for each step, at most the limit).
struct Head {
    uint8_t seed;
    int frames;
};

inline Head TakeHead(FuzzInput& in) {
    Head head;
    head.seed = in.Take<uint8_t>();
    head.frames = std::min(16 * (1 + in.Take<uint8_t>()), kFrameLimit);
    return head;
}

// The program's unit factory, with the party's units played by the computer.
inline BTLUNIT* CreateComputerUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                                   const Battle::BTMAP_RECORD* map, std::ostringstream* error) {
    return CreateUnitWith(battle, record, extra, map, error, UnitControl::Computer);
}

inline std::filesystem::path ProgramFolder() {
    return g_root / "prog";
}

// Log lines go to standard error when QUORIN_FUZZ_LOG is set, else nowhere.
inline void Sink(const char* text, void*) {
    static const bool shown = std::getenv("QUORIN_FUZZ_LOG") != nullptr;
    if (shown) std::fputs(text, stderr);
}

inline IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// The device of the program's own present parameters (800 x 600, windowed,
// with a depth buffer) in the start-up dialog's 32-bit format, on the
// recording null device.
inline bool CreateDevice() {
    Plat_UseNullDevice(true);
    if (!D3D_CreateApplication()) return false;
    PresentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    return SUCCEEDED(D3DApp->SetDevice(nullptr, &PresentParameters, 0, D3DDEVTYPE_HAL, 0x44));
}

// Once per process; false (with a line on standard error) when the pack is
// missing or the device cannot be made.
inline bool Setup(const char* name) {
    const std::filesystem::path pack = QUORIN_SAMPLE_PACK;
    std::error_code ec;
    if (pack.empty() || !std::filesystem::is_regular_file(pack, ec)) {
        std::fprintf(
            stderr, "%s: no sample pack at \"%s\"; the debug build makes it (cmake --build --preset debug)\n",
            name, pack.c_str());
        return false;
    }
    // Saves and loose tables go to memory where the machine has it.
    g_root = MemoryTempFolder(name);
    std::filesystem::create_directories(g_root / "prog" / "data");
    std::filesystem::create_directories(g_root / "user");
    std::filesystem::copy_file(pack, g_root / "prog" / "game00.dat", ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot copy the sample pack: %s\n", name, ec.message().c_str());
        return false;
    }
    Plat_OverrideFolders((g_root / "prog").string(), (g_root / "user").string(), (g_root / "cfg").string());
    Plat_RegistryUseFile((g_root / "user" / "settings.reg").string());
    File_SetSecondRoot("");
    Plat_SetDebugOutputSink(Sink, nullptr);
    LogEnabled = std::getenv("QUORIN_FUZZ_LOG") != nullptr;

    Plat_UseTestWindowBackend();
    Plat_UseFakeClock(true);
    Plat_AdvanceFakeClock(10.0); // the frame clock takes 0 for "no tick yet"
    // A message box takes its default button at once, display or not.
    Plat_SetMessageBoxAnswerer([](const std::string&, const std::string&, UINT type) {
        Plat_MessageBoxButtons buttons;
        return Plat_MessageBoxLayout(type, &buttons) ? buttons.defaultId : IDOK;
    });
    // The sound and the input devices' owner.
    const HWND window = TestWindow_Create(DefWindowProcA);
    if (!window) return false;
    if (!CreateDevice()) return false;
    Plat_DsoundUseOfflineBackend();
    if (FAILED(DS_Create(window, nullptr))) return false;
    Plat_DInputUseScripted();
    if (DI_Create(nullptr) != DI_OK) return false;
    DIApplication::SetKeyboardDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIApplication::SetMouseDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    SetCursorPos(-50, -50);

    App_WireLibraries();
    g_decide = BattleSeam.BtlThinkDecideCommand;
    BattleSeam.BtlThinkDecideCommand = CountedDecision;
    BattleSeam.CreateUnit = CreateComputerUnit;
    return true;
}

// One turn of the program's message loop after `dt` seconds: the messages
// that came (the timers that let go of played sounds among them), the
// devices, then the tick.
inline void Frame(double dt) {
    Plat_AdvanceFakeClock(dt);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DIApplication::Poll(DI_ALL);
    App_Tick(1);
    // Sounds that were started play out.
    int16_t mixed[2 * 4096];
    Plat_DsoundRender(mixed, std::min<size_t>(4096, static_cast<size_t>(dt * 44100)));
    // Nothing reads the device's record of the draws; a battle's would fill memory.
    if (Plat_NullDevice* null = Plat_NullDevice::From(Device())) null->ClearRecords();
}

// A key held for one frame and let go in the next.
inline void Tap(int dik, double dt) {
    Plat_DInputScriptKey(dik, true);
    Frame(dt);
    Plat_DInputScriptKey(dik, false);
    Frame(dt);
}

// Whether something waits for the player: a window with the focus (the
// turn messages, a menu) or a message waiting for its click.
inline bool Waiting() {
    return UI_GetFocusWindow() != nullptr || Adv.waitingClick;
}

// The battle played on for at most `frames` frames of the longest step the
// tick gives and while the computer may decide, Enter answering whatever
// waits for the player; the frames played.
inline int PlayOn(int frames) {
    int played = 0;
    while (played < frames && Battle_Get() && !OutOfDecisions()) {
        if (Waiting()) {
            Tap(DIK_RETURN, FRAME_STEP_MAX);
            played += 2;
        } else {
            Frame(FRAME_STEP_MAX);
            ++played;
        }
    }
    return played;
}

// A new game's state and the story's global variables, then scene three's
// battle label, whose battle command starts the battle on field 1. True
// when a battle runs.
inline bool Start(uint32_t seed) {
    Rand_SeedFixed(seed);
    ScriptMachine.Clear();
    if (!ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global"))) return false;
    ScriptMachine.ResetGlobals();
    ScriptRules.ClearParty();
    g_decisions = 0;
    GameMode = GAMEMODE_ADVENTURE;
    if (!StartScript(File_MakePath(PATH_SCRIPT, "scene3"), "battle")) return false;
    Frame(1.0 / 60);
    return Battle_Get() != nullptr;
}

// The game as a new game finds it: no battle, scene, windows, effects,
// weather or party.
inline void Finish() {
    for (int key = 0; key < 256; ++key)
        Plat_DInputScriptKey(key, false);
    ResetGame(RESET_FOR_SHUTDOWN);
    Battle_Instance(BATTLE_INSTANCE_DELETE);
    Weather_Stop();
    Effect_ClearAll();
    ScriptMachine.Clear();
    GameMode = GAMEMODE_NONE;
    if (Plat_NullDevice* null = Plat_NullDevice::From(Device())) null->ClearRecords();
}

} // namespace BattleFuzz
