#include "engine/core/Options.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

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

constexpr OptionInfo Dword(const char* name, DWORD value, int* global) {
    return OptionInfo{name, REG_DWORD, 4, value, true, global};
}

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
    Dword("SafetyQuit", 0, nullptr),
    {"WindowRect", REG_BINARY, 16, 0, false, nullptr},
    Dword("MusicDevice", 1, &MusicDevice),
    Dword("MsgSkipUnseen", 0, &MsgSkipUnseen),
    Dword("MsgUseRuby", 1, &MsgUseRuby),
    Dword("MsgAutoInterval", 500, &MsgAutoInterval),
    Dword("VoiceSkip", 0, &VoiceSkip),
    Dword("WndColor", 0x80000000u, &WndColor),
    Dword("SoundVolume", 10000, &SoundVolume),
    Dword("MusicVolume", 10000, &MusicVolume),
    Dword("VoiceVolume", 10000, &VoiceVolume),
    Dword("AdvEffectEnable", 1, &AdvEffectEnable),
    Dword("ComboSlowMotion", 0, &ComboSlowMotion),
    Dword("LimitVisualPart", 0, &LimitVisualPart),
    Dword("BaloonEnable", 1, &BaloonEnable),
    Dword("BaloonTime", 1000, &BaloonTime),
    Dword("CursorAutoMove", 1, &CursorAutoMove),
    Dword("CursorSpeed", 4, &CursorSpeed),
    Dword("TextureFilterMin", 1, &TextureFilterMin),
    Dword("TextureFilterMag", 1, &TextureFilterMag),
    Dword("ReflectLevel", 1, &ReflectLevel),
    Dword("BumpMap", 1, &BumpMap),
    Dword("DevType", 1, nullptr),
    Dword("Fullscreen", 1, nullptr),
    Dword("Vsync", 1, nullptr),
    Dword("HWCursor", 1, nullptr),
    Dword("SkipOp", 0, nullptr),
    Dword("DrawMode", 0, nullptr),
    Dword("ScreenWidth", 800, nullptr),
    Dword("ScreenHeight", 600, nullptr),
    Dword("RefreshRate", 0, nullptr),
    Dword("FieldReduce", 0, nullptr),
    Dword("CharReduce", 0, nullptr),
    Dword("DepthFormat", 0, nullptr),
    Dword("Fullcolor", 0, nullptr),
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

// Reads one DWORD option into its global; a missing value keeps the global.
void ReadInto(const char* name) {
    const OptionInfo* o = Opt_Find(name);
    if (o && o->global) Reg_Read(OPT_KEY_MAIN, name, *o->global, 0, nullptr);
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
    Reg_Read(OPT_KEY_MAIN, name, value, 0, nullptr);
    return value;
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
    return Reg_Read(OPT_KEY_VOICE, name, value, 0, nullptr) != 0;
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
