// Loads arbitrary bytes as the settings file, reads every value the program
// knows, then checks that saving is a fixed point: what was kept saves and
// reloads to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "fuzz/MemoryTempFolder.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"

namespace {

std::string g_folder;
std::string g_file;

void Discard(const char*, void*) {}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

void Setup() {
    if (!g_folder.empty()) return;
    // Every save is flushed: a memory file system keeps that cheap.
    g_folder = MemoryTempFolder("settings_fuzz").string() + "/";
    Plat_OverrideFolders(g_folder, g_folder, g_folder);
    Plat_SetDebugOutputSink(Discard, nullptr);
    g_file = g_folder + "settings.reg";
}

volatile DWORD sink;

void ReadEverything() {
    for (std::size_t i = 0; i < OptionTableCount; ++i)
        sink = Opt_ReadMain(OptionTable[i].name);
    Opt_ReadMusicDevice();
    Opt_ReadStartOptions();
    Opt_ReadDisplayOptions();
    RECT rect{};
    sink = Opt_ReadWindowRect(rect);
    GUID guid{};
    sink = Opt_ReadPadGuid(guid);
    int voice = 0;
    sink = Opt_ReadVoiceSwitch(OPT_VOICE_MALE, voice);
    sink = Opt_ReadVoiceSwitch(OPT_VOICE_FEMALE, voice);
    char text[64];
    DWORD size = 0, type = 0;
    sink = Reg_Read("Main", "SafetyQuit", text, 0, &size);
    sink = Reg_QueryValueInfo(nullptr, "", &type);
    sink = Reg_ReadDword("", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    LogEnabled = 1;
    LogFirstWrite = 1;
    if (!WriteBytes(g_file, data, size)) return 0;
    Plat_RegistryUseFile(g_file);
    ReadEverything();

    if (Reg_WriteDword("main", "SafetyQuit", 1)) {
        std::string first = ReadBytes(g_file);
        Plat_RegistryUseFile(g_file);
        ReadEverything();
        if (!Plat_RegistryTakeLoadProblem().empty()) std::abort(); // a saved file always reads cleanly
        if (!Reg_WriteDword("main", "SafetyQuit", 1)) std::abort();
        if (ReadBytes(g_file) != first) std::abort();
    }
    return 0;
}
