// Shared by the script fuzzers: a throw-away program folder whose script
// folder holds the input, an empty machine and no windows before each input,
// and no log file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/App.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "fuzz/MemoryTempFolder.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "script/CScript.h"
#include "script/AdventureState.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

inline std::filesystem::path g_scriptFuzzRoot;

inline void ScriptFuzz_Write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream f(g_scriptFuzzRoot / "prog" / "script" / (name + ".scr"),
                    std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The windows a script opened (a choice window with its font) go with it:
// left open they would pile up over the inputs and outlive the process.
inline void ScriptFuzz_CloseWindows() {
    UI_DestroyAllWindows();
    Adv.choiceWindow = UIWindowHandle{};
    Adv.campWindow = UIWindowHandle{};
}

inline bool ScriptFuzz_Setup(const char* name) {
    // Saves are flushed to the disk; in memory they cost the fuzzers far less.
    g_scriptFuzzRoot = MemoryTempFolder(name);
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "script");
    std::filesystem::create_directories(g_scriptFuzzRoot / "user");
    Plat_OverrideFolders((g_scriptFuzzRoot / "prog").string(), (g_scriptFuzzRoot / "user").string(),
                         (g_scriptFuzzRoot / "cfg").string());
    // Without a second root and a log in the program folder, lines reach only the sink.
    File_SetSecondRoot("");
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    // The window list is made first, so that the windows the last input left
    // open are closed at the end while it still holds them.
    UI_DestroyAllWindows();
    std::atexit(ScriptFuzz_CloseWindows);
    return true;
}

inline void ScriptFuzz_Fresh() {
    ScriptFuzz_CloseWindows();
    ScriptMachine.Clear();
    Adventure_ModeStack().clear();
    GameMode = GAMEMODE_NONE;
}

inline std::string ScriptFuzz_Path(const char* name) {
    return File_MakePath(PATH_SCRIPT, name);
}
