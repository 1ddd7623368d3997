// Loads arbitrary bytes as the settings file, reads every value the program
// knows and applies what it read as the game does (the entry's options, the
// start-up dialog on the null adapter, the window's place, the volumes and
// filters the game computes), checking that each value lies in its range;
// then checks that saving is a fixed point: what was kept saves and reloads
// to the same file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/app/StartupDialog.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/MusicPlayer.h"
#include "engine/media/SoundEffect.h"
#include "fuzz/MemoryTempFolder.h"
#include "platform/d3d9/adapter.h"
#include "platform/d3d9/d3d9.h"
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
    Plat_UseNullDevice(true);
    Plat_D3DEnableAllFormats();
    if (!D3D_CreateApplication()) std::abort();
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

void Check(bool inRange) {
    if (!inRange) std::abort();
}

// What the game does with the values: every one it computes with lies in its
// range, and the arithmetic it does with them holds.
void ApplyEverything() {
    for (std::size_t i = 0; i < OptionTableCount; ++i) {
        const OptionInfo& o = OptionTable[i];
        if (o.type == REG_DWORD) Check(Opt_InRange(o, Opt_ReadMain(o.name)));
        if (o.global) Check(Opt_InRange(o, static_cast<DWORD>(*o.global)));
    }
    int voice = 0;
    for (const char* name : {OPT_VOICE_MALE, OPT_VOICE_FEMALE}) {
        Opt_ReadVoiceSwitch(name, voice);
        Check(voice == 0 || voice == 1);
    }
    for (const char* name : {"BattleEffects", "FrameTimes"})
        Check(Opt_ReadMainSwitch(name, 0) <= 1);

    sink = static_cast<DWORD>(Music_VolumeToAttenuation(MusicVolume));
    sink = static_cast<DWORD>(Sound_EffectAttenuation(100));
    DWORD anisotropy = 0;
    sink = App_FilterFromLevel(TextureFilterMin, &anisotropy);
    sink = App_FilterFromLevel(TextureFilterMag, &anisotropy);
    int hue = 0, saturation = 0, value = 0, alpha = 0;
    Color_ToHsva(static_cast<DWORD>(WndColor), &hue, &saturation, &value, &alpha);
    sink = Color_FromHsva(hue, saturation, value, alpha);

    // The start-up dialog started without a view: the stored display
    // settings give the screen and the window.
    StartupDialogBasic page;
    page.Init();
    page.Finish();
    Check(ScreenWidth >= 800 && ScreenHeight >= 600);
    sink = static_cast<DWORD>(App_ComputeTextSizeBase(ScreenWidth, ScreenHeight));
    const POINT place = Opt_ReadWindowPlace(ScreenWidth, ScreenHeight, 1920, 1080);
    Check(place.x >= 0 && place.x <= std::max(0, 1920 - ScreenWidth));
    Check(place.y >= 0 && place.y <= std::max(0, 1080 - ScreenHeight));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    LogEnabled = 1;
    LogFirstWrite = 1;
    if (!WriteBytes(g_file, data, size)) return 0;
    Plat_RegistryUseFile(g_file);
    ReadEverything();
    const D3DPRESENT_PARAMETERS present = PresentParameters;
    ApplyEverything();
    PresentParameters = present;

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
