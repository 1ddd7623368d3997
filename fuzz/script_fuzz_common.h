// Shared by the script fuzzers: a throw-away program folder whose script
// folder holds the input, an empty machine before each input, and no log file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/app/App.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "script/CScript.h"
#include "script/AdventureState.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

inline std::filesystem::path g_scriptFuzzRoot;

inline void ScriptFuzz_RemoveRoot() {
    UI_DestroyAllWindows();
    std::error_code ec;
    std::filesystem::remove_all(g_scriptFuzzRoot, ec);
}

inline void ScriptFuzz_Write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream f(g_scriptFuzzRoot / "prog" / "script" / (name + ".scr"), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Saves are flushed to the disk; in memory they cost the fuzzers far less.
inline std::filesystem::path ScriptFuzz_TempFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
}

inline bool ScriptFuzz_Setup(const char* name) {
    g_scriptFuzzRoot =
        ScriptFuzz_TempFolder() / (std::string("quorin_") + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "script");
    std::filesystem::create_directories(g_scriptFuzzRoot / "user");
    Plat_OverrideFolders((g_scriptFuzzRoot / "prog").string(), (g_scriptFuzzRoot / "user").string(),
                         (g_scriptFuzzRoot / "cfg").string());
    // Without a second root and a log in the program folder, lines reach only the sink.
    File_SetSecondRoot("");
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    // The window list is made first, so that the windows a script left open
    // (a choice) are closed at the end while it still holds them.
    UI_DestroyAllWindows();
    std::atexit(ScriptFuzz_RemoveRoot);
    return true;
}

inline void ScriptFuzz_Fresh() {
    UI_DestroyAllWindows();
    ScriptMachine.Clear();
    Adventure_ModeStack().clear();
    GameMode = GAMEMODE_NONE;
}

inline std::string ScriptFuzz_Path(const char* name) {
    return File_MakePath(PATH_SCRIPT, name);
}
