// The table of every registry value of the program and the option globals
// that hold the values of sub-key "main" while the game runs.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/types.h"

// Option globals; each starts at its default and keeps it when the registry
// has no value.
extern int MusicDevice;     // 1 streamed PCM files, 2 audio CD
extern int MsgSkipUnseen;   // skip mode may skip text not read before
extern int MsgUseRuby;      // never read: each run starts with 1
extern int MsgAutoInterval; // auto mode wait, ms
extern int VoiceSkip;       // a click may cut the playing voice
extern int WndColor;        // message window background, ARGB
extern int SoundVolume;     // 0..10000
extern int MusicVolume;     // 0..10000
extern int VoiceVolume;     // 0..10000
extern int AdvEffectEnable;
extern int ComboSlowMotion;
extern int LimitVisualPart;
extern int BaloonEnable;
extern int BaloonTime; // ms
extern int CursorAutoMove;
extern int CursorSpeed;
extern int TextureFilterMin; // 0 point, 1 linear, n >= 2 anisotropic 2^(n-1)
extern int TextureFilterMag;
extern int ReflectLevel;
extern int BumpMap;

// The values the program computes with. A stored value outside them is
// taken back as it is read, with one log line for each value taken back.
enum class OptionRangeKind : unsigned char {
    Any,    // every value means something (a colour, the run mark, a text)
    Span,   // low..high: a value outside takes the nearer end
    Flag,   // 0 off, 1 on: any other value is on
    Choice, // one of the listed values: any other takes the default
};

struct OptionRange {
    OptionRangeKind kind = OptionRangeKind::Any;
    int low = 0; // Span
    int high = 0;
    const int* choices = nullptr; // Choice
    std::size_t choiceCount = 0;
};

struct OptionInfo {
    const char* name;
    DWORD type;
    DWORD size;                        // bytes of the stored value
    DWORD defaultValue;                // REG_DWORD values only
    bool hasDefault;                   // false: the program has no value of its own
    int* global;                       // the option global, or null
    const char* defaultText = nullptr; // REG_SZ values only
    OptionRange range = {};            // REG_DWORD values
};

// Every value of sub-key "main", in the table's order.
extern const OptionInfo OptionTable[];
extern const std::size_t OptionTableCount;
// The entry of a value name (without case), or null.
const OptionInfo* Opt_Find(const char* name);

// Sub-keys and the values outside "main".
inline constexpr const char* OPT_KEY_MAIN = "main";
inline constexpr const char* OPT_KEY_VOICE = "voice";
inline constexpr const char* OPT_KEY_CUSTOM = "custom";
inline constexpr const char* OPT_VOICE_MALE = "male";
inline constexpr const char* OPT_VOICE_FEMALE = "female";
inline constexpr int OPT_VOICE_DEFAULT = 1;

// A DWORD of sub-key "main": the stored value taken into its range, else the
// table's default (0 for names the table lacks, whose values are taken as
// stored). The start-up dialog reads its values so.
DWORD Opt_ReadMain(const char* name);
// The value the program computes with for a stored value of that entry; a
// value taken back is logged once, however often it is read again.
DWORD Opt_Limit(const OptionInfo& option, DWORD stored);
// Whether a value lies in the entry's range.
bool Opt_InRange(const OptionInfo& option, DWORD value);
// Writes a DWORD of sub-key "main"; 1 on success.
int Opt_WriteMain(const char* name, DWORD value);

// Readers of the entry, each into its globals, in the entry's order.
DWORD Opt_ReadSafetyQuit();
int Opt_WriteSafetyQuit(DWORD value);
void Opt_ReadMusicDevice();
// "MsgSkipUnseen" to "CursorSpeed", at the end of start-up.
void Opt_ReadStartOptions();
// "TextureFilterMin", "TextureFilterMag", "ReflectLevel", "BumpMap".
void Opt_ReadDisplayOptions();

// The REG_SZ values "WebPage" (the menu's web page, an https: link) and
// "SupportMail" (the crash notice's mail address, a mailto: link): the stored
// text, else the table's default.
std::string Opt_ReadWebPage();
std::string Opt_ReadSupportMail();

// "WindowRect" (16 bytes): true when read; a missing or larger value leaves
// the rectangle untouched.
bool Opt_ReadWindowRect(RECT& rect);
// Where a window of that size goes on a screen of that size: the stored
// left and top (0, 0 without one), kept where the whole window shows, or at
// 0 on a side where it is larger than the screen.
POINT Opt_ReadWindowPlace(int width, int height, int screenWidth, int screenHeight);
int Opt_WriteWindowRect(const RECT& rect);

// "PadGUID" of sub-key "custom" (16 bytes): true when read; the GUID is
// untouched otherwise.
bool Opt_ReadPadGuid(GUID& guid);
int Opt_WritePadGuid(const GUID& guid);

// A switch of sub-key "voice" ("male", "female" or a character's name):
// value = the stored switch (0 or 1) or 1; returns whether the value was
// stored.
bool Opt_ReadVoiceSwitch(const char* name, int& value);
// A switch of sub-key "main" that the table leaves out (the battle's
// developer switches): the stored switch as 0 or 1, else the fallback.
DWORD Opt_ReadMainSwitch(const char* name, DWORD fallback);
int Opt_WriteVoiceSwitch(const char* name, int value);

// Writers of the option sheet's pages, called when a page closes; each
// writes all its values and returns 1 when every write succeeded.
int Opt_WriteSoundPage();   // "MusicVolume", "SoundVolume", "VoiceVolume", "MusicDevice"
int Opt_WriteMessagePage(); // "MsgSkipUnseen", "MsgUseRuby", "MsgAutoInterval", "WndColor", "VoiceSkip"
int Opt_WriteOtherPage();   // "BaloonEnable", "BaloonTime", "AdvEffectEnable", "CursorAutoMove",
                            // "CursorSpeed", "ComboSlowMotion", "LimitVisualPart"
