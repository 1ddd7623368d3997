#include "engine/core/Options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"

int MusicDevice = 1;
int MsgSkipUnseen = 0;
int MsgUseRuby = 1;
int MsgAutoInterval = 500;
int VoiceSkip = 0;
int WndColor = static_cast<int>(0x80000000u);
int SoundVolume = 10000;
int MusicVolume = 10000;
int VoiceVolume = 10000;
int AdvEffectEnable = 1;
int ComboSlowMotion = 0;
int LimitVisualPart = 0;
int BaloonEnable = 1;
int BaloonTime = 1000;
int CursorAutoMove = 1;
int CursorSpeed = 4;
int TextureFilterMin = 1;
int TextureFilterMag = 1;
int ReflectLevel = 1;
int BumpMap = 1;

namespace {

constexpr DWORD OPT_TEXT_SIZE = 260; // the longest text value, with its zero byte

constexpr OptionRange Span(int low, int high) {
    return {OptionRangeKind::Span, low, high};
}
constexpr OptionRange Flag() {
    return {OptionRangeKind::Flag, 0, 1};
}
template <std::size_t N> constexpr OptionRange Choice(const int (&values)[N]) {
    return {OptionRangeKind::Choice, 0, 0, values, N};
}
constexpr OptionRange Any() {
    return {};
}

constexpr OptionInfo Dword(const char* name, DWORD value, int* global, OptionRange range) {
    return OptionInfo{name, REG_DWORD, 4, value, true, global, nullptr, range};
}

constexpr int kMusicDevices[] = {1, 2};          // PCM, CD
constexpr int kDeviceTypes[] = {1, 2, 3, 4};     // hardware, reference, software, null reference
constexpr int kDepthFormats[] = {0, 80, 77, 71}; // automatic, D16, D24X8, D32
// The largest back buffer a stored size may ask for; the start-up dialog
// takes the display's modes and the desktop from there.
constexpr int kLargestScreenSide = 16384;

} // namespace

// Readers and writers of each value:
//   SafetyQuit: entry / entry, crash notice. WindowRect: window creation and
//   style change / close confirmation while windowed. MusicDevice: entry /
//   sound page. MsgSkipUnseen to CursorSpeed: entry / their option page.
//   MsgUseRuby: nobody / message page. TextureFilterMin, TextureFilterMag:
//   entry, system page / system page. ReflectLevel, BumpMap: entry / nobody.
//   DevType to Fullcolor: start-up dialog or format selection / start-up dialog.
//   WebPage: menu command / nobody. SupportMail: crash notice / nobody.
const OptionInfo OptionTable[] = {
    // Any non-zero value marks a run that did not end; it is read before the
    // log starts, so that the crash notice still sends the last run's log.
    Dword("SafetyQuit", 0, nullptr, Any()),
    // Kept on the screen as it is read (Opt_ReadWindowPlace).
    {"WindowRect", REG_BINARY, 16, 0, false, nullptr, nullptr},
    Dword("MusicDevice", 1, &MusicDevice, Choice(kMusicDevices)),
    Dword("MsgSkipUnseen", 0, &MsgSkipUnseen, Flag()),
    Dword("MsgUseRuby", 1, &MsgUseRuby, Flag()),
    Dword("MsgAutoInterval", 500, &MsgAutoInterval, Span(0, 3000)),
    Dword("VoiceSkip", 0, &VoiceSkip, Flag()),
    Dword("WndColor", 0x80000000u, &WndColor, Any()), // every ARGB is a colour
    Dword("SoundVolume", 10000, &SoundVolume, Span(0, 10000)),
    Dword("MusicVolume", 10000, &MusicVolume, Span(0, 10000)),
    Dword("VoiceVolume", 10000, &VoiceVolume, Span(0, 10000)),
    Dword("AdvEffectEnable", 1, &AdvEffectEnable, Flag()),
    Dword("ComboSlowMotion", 0, &ComboSlowMotion, Flag()),
    Dword("LimitVisualPart", 0, &LimitVisualPart, Flag()),
    Dword("BaloonEnable", 1, &BaloonEnable, Flag()),
    Dword("BaloonTime", 1000, &BaloonTime, Span(0, 3000)),
    Dword("CursorAutoMove", 1, &CursorAutoMove, Flag()),
    Dword("CursorSpeed", 4, &CursorSpeed, Span(1, 4)),
    Dword("TextureFilterMin", 1, &TextureFilterMin, Span(0, 5)), // point, linear, anisotropic x2..x16
    Dword("TextureFilterMag", 1, &TextureFilterMag, Span(0, 5)),
    Dword("ReflectLevel", 1, &ReflectLevel, Span(0, 3)), // off, reflection images of 256, 512, 1024
    Dword("BumpMap", 1, &BumpMap, Flag()),
    Dword("DevType", 1, nullptr, Choice(kDeviceTypes)),
    Dword("Fullscreen", 1, nullptr, Flag()),
    Dword("Vsync", 1, nullptr, Flag()),
    Dword("HWCursor", 1, nullptr, Flag()),
    Dword("SkipOp", 0, nullptr, Flag()),
    Dword("DrawMode", 0, nullptr, Span(0, 4)),
    Dword("ScreenWidth", 800, nullptr, Span(800, kLargestScreenSide)),
    Dword("ScreenHeight", 600, nullptr, Span(600, kLargestScreenSide)),
    Dword("RefreshRate", 0, nullptr, Span(0, 1000)), // 0: the desktop's
    Dword("FieldReduce", 0, nullptr, Span(0, 2)),
    Dword("CharReduce", 0, nullptr, Span(0, 1)),
    Dword("DepthFormat", 0, nullptr, Choice(kDepthFormats)),
    Dword("Fullcolor", 0, nullptr, Flag()),
    {"WebPage", REG_SZ, OPT_TEXT_SIZE, 0, true, nullptr, "https://www.velmora.example/quorin/"},
    {"SupportMail", REG_SZ, OPT_TEXT_SIZE, 0, true, nullptr, "mailto:support@velmora.example"},
};
const std::size_t OptionTableCount = sizeof(OptionTable) / sizeof(OptionTable[0]);

const OptionInfo* Opt_Find(const char* name) {
    if (!name) return nullptr;
    for (const OptionInfo& o : OptionTable)
        if (strcasecmp(o.name, name) == 0) return &o;
    return nullptr;
}

namespace {

// One line for a value taken back, however often the same value is read
// again (the start-up dialog reads its values at every change).
void LogTakenBack(const std::string& name, const std::string& stored, const std::string& range,
                  const std::string& used) {
    static std::map<std::string, std::string> lastLogged;
    std::string& last = lastLogged[name];
    if (last == stored) return;
    last = stored;
    Log_Printf("Settings: \"%s\" is %s, out of range (%s); using %s.", name.c_str(), stored.c_str(),
               range.c_str(), used.c_str());
}

std::string RangeText(const OptionRange& range) {
    if (range.kind != OptionRangeKind::Choice)
        return std::to_string(range.low) + ".." + std::to_string(range.high);
    std::string text;
    for (std::size_t i = 0; i < range.choiceCount; ++i) {
        if (i > 0) text += i + 1 == range.choiceCount ? " or " : ", ";
        text += std::to_string(range.choices[i]);
    }
    return text;
}

bool InRange(const OptionRange& range, int value) {
    switch (range.kind) {
    case OptionRangeKind::Span:
    case OptionRangeKind::Flag:
        return value >= range.low && value <= range.high;
    case OptionRangeKind::Choice:
        return std::find(range.choices, range.choices + range.choiceCount, value) !=
               range.choices + range.choiceCount;
    default:
        return true;
    }
}

int LimitValue(const OptionRange& range, int value, int fallback) {
    if (InRange(range, value)) return value;
    switch (range.kind) {
    case OptionRangeKind::Span:
        return std::clamp(value, range.low, range.high);
    case OptionRangeKind::Flag:
        return 1;
    default:
        return fallback;
    }
}

DWORD Limit(const std::string& name, const OptionRange& range, DWORD stored, DWORD fallback) {
    const int value = static_cast<int>(stored);
    const int used = LimitValue(range, value, static_cast<int>(fallback));
    if (used != value) LogTakenBack(name, std::to_string(value), RangeText(range), std::to_string(used));
    return static_cast<DWORD>(used);
}

// Reads one DWORD option into its global; a missing value keeps the global.
void ReadInto(const char* name) {
    const OptionInfo* o = Opt_Find(name);
    DWORD stored = 0;
    if (o && o->global && Reg_Read(OPT_KEY_MAIN, name, stored, 0, nullptr))
        *o->global = static_cast<int>(Opt_Limit(*o, stored));
}

int WriteGlobals(std::initializer_list<const char*> names) {
    int ok = 1;
    for (const char* name : names) {
        const OptionInfo* o = Opt_Find(name);
        if (!o || !o->global) continue;
        if (!Opt_WriteMain(name, static_cast<DWORD>(*o->global))) ok = 0;
    }
    return ok;
}

} // namespace

DWORD Opt_ReadMain(const char* name) {
    const OptionInfo* o = Opt_Find(name);
    DWORD value = o && o->hasDefault ? o->defaultValue : 0;
    if (Reg_Read(OPT_KEY_MAIN, name, value, 0, nullptr) && o) return Opt_Limit(*o, value);
    return value;
}

DWORD Opt_Limit(const OptionInfo& option, DWORD stored) {
    return Limit(option.name, option.range, stored, option.defaultValue);
}

bool Opt_InRange(const OptionInfo& option, DWORD value) {
    return InRange(option.range, static_cast<int>(value));
}

int Opt_WriteMain(const char* name, DWORD value) {
    return Reg_WriteDword(OPT_KEY_MAIN, name, value);
}

DWORD Opt_ReadSafetyQuit() {
    return Reg_ReadDword(OPT_KEY_MAIN, "SafetyQuit");
}

int Opt_WriteSafetyQuit(DWORD value) {
    return Opt_WriteMain("SafetyQuit", value);
}

void Opt_ReadMusicDevice() {
    ReadInto("MusicDevice");
}

void Opt_ReadStartOptions() {
    for (const char* name : {"MsgSkipUnseen", "MsgAutoInterval", "VoiceSkip", "SoundVolume", "MusicVolume",
                             "VoiceVolume", "AdvEffectEnable", "ComboSlowMotion", "LimitVisualPart",
                             "WndColor", "BaloonEnable", "BaloonTime", "CursorAutoMove", "CursorSpeed"})
        ReadInto(name);
}

void Opt_ReadDisplayOptions() {
    for (const char* name : {"TextureFilterMin", "TextureFilterMag", "ReflectLevel", "BumpMap"})
        ReadInto(name);
}

namespace {

std::string ReadText(const char* name) {
    char text[OPT_TEXT_SIZE] = {};
    DWORD size = 0;
    DWORD type = 0;
    // A value of another type, an empty or an over-long text keeps the default.
    if (Reg_QueryValueInfo(OPT_KEY_MAIN, name, &type) > 1 && type == REG_SZ &&
        Reg_Read(OPT_KEY_MAIN, name, text, 0, &size) && size > 0) {
        text[size < OPT_TEXT_SIZE ? size : OPT_TEXT_SIZE - 1] = '\0';
        return text;
    }
    const OptionInfo* o = Opt_Find(name);
    return o && o->defaultText ? o->defaultText : "";
}

} // namespace

std::string Opt_ReadWebPage() {
    return ReadText("WebPage");
}

std::string Opt_ReadSupportMail() {
    return ReadText("SupportMail");
}

bool Opt_ReadWindowRect(RECT& rect) {
    return Reg_Read(OPT_KEY_MAIN, "WindowRect", rect, 16, nullptr) != 0;
}

POINT Opt_ReadWindowPlace(int width, int height, int screenWidth, int screenHeight) {
    RECT stored{0, 0, 0, 0};
    Opt_ReadWindowRect(stored);
    // In 64 bits: a window larger than any screen is still placed.
    const auto highest = [](int window, int screen) {
        return static_cast<int>(
            std::clamp<long long>(static_cast<long long>(screen) - window, INT32_MIN, INT32_MAX));
    };
    // A window larger than the screen keeps its top-left on it, where its
    // caption and menu bar are.
    const int right = std::max(0, highest(width, screenWidth));
    const int bottom = std::max(0, highest(height, screenHeight));
    const POINT place{std::clamp<LONG>(stored.left, 0, right), std::clamp<LONG>(stored.top, 0, bottom)};
    if (place.x != stored.left || place.y != stored.top) {
        char was[32], range[64], used[32];
        std::snprintf(was, sizeof was, "(%d, %d)", stored.left, stored.top);
        std::snprintf(range, sizeof range, "0..%d, 0..%d", right, bottom);
        std::snprintf(used, sizeof used, "(%d, %d)", place.x, place.y);
        LogTakenBack("WindowRect", was, range, used);
    }
    return place;
}

int Opt_WriteWindowRect(const RECT& rect) {
    return Reg_Write(OPT_KEY_MAIN, "WindowRect", REG_BINARY, &rect, sizeof rect);
}

bool Opt_ReadPadGuid(GUID& guid) {
    return Reg_Read(OPT_KEY_CUSTOM, "PadGUID", guid, 16, nullptr) != 0;
}

int Opt_WritePadGuid(const GUID& guid) {
    return Reg_Write(OPT_KEY_CUSTOM, "PadGUID", REG_BINARY, &guid, sizeof guid);
}

bool Opt_ReadVoiceSwitch(const char* name, int& value) {
    value = OPT_VOICE_DEFAULT;
    DWORD stored = 0;
    if (!Reg_Read(OPT_KEY_VOICE, name, stored, 0, nullptr)) return false;
    value =
        static_cast<int>(Limit(std::string(OPT_KEY_VOICE) + '\\' + (name ? name : ""), Flag(), stored, 1));
    return true;
}

DWORD Opt_ReadMainSwitch(const char* name, DWORD fallback) {
    DWORD stored = 0;
    if (!Reg_Read(OPT_KEY_MAIN, name, stored, 0, nullptr)) return fallback;
    return Limit(name ? name : "", Flag(), stored, fallback);
}

int Opt_WriteVoiceSwitch(const char* name, int value) {
    return Reg_WriteDword(OPT_KEY_VOICE, name, static_cast<DWORD>(value));
}

int Opt_WriteSoundPage() {
    return WriteGlobals({"MusicVolume", "SoundVolume", "VoiceVolume", "MusicDevice"});
}

int Opt_WriteMessagePage() {
    return WriteGlobals({"MsgSkipUnseen", "MsgUseRuby", "MsgAutoInterval", "WndColor", "VoiceSkip"});
}

int Opt_WriteOtherPage() {
    return WriteGlobals({"BaloonEnable", "BaloonTime", "AdvEffectEnable", "CursorAutoMove", "CursorSpeed",
                         "ComboSlowMotion", "LimitVisualPart"});
}
