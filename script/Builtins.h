// The built-in functions 1-36 of the script machine, by number, and the
// argument readers they share. Each returns true to let the script go on in
// the same frame and false to end its turn (it yields); results go to script
// variables (9 result, 10 chosen value, 11 music number).
//
// Arguments are read as the compiled scripts pass them; one that is missing
// reads as 0, the empty text or none where the built-in has no default of its
// own, so a short call never reads past the argument list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/CScript.h"

// ---- Argument readers (a default where the argument is missing).
inline int32_t Builtin_Int(ScriptArgList args, size_t i, int32_t def = 0) {
    return i < args.size() ? args[i].ToInt32() : def;
}
inline int16_t Builtin_Int16(ScriptArgList args, size_t i, int16_t def = 0) {
    return i < args.size() ? args[i].ToInt16() : def;
}
inline uint8_t Builtin_Byte(ScriptArgList args, size_t i, uint8_t def = 0) {
    return i < args.size() ? args[i].ToUInt8() : def;
}
inline float Builtin_Float(ScriptArgList args, size_t i, float def = 0.0f) {
    return i < args.size() ? args[i].ToFloat() : def;
}
// Null for a missing argument and for a variable reference (no text).
inline const char* Builtin_Text(ScriptArgList args, size_t i) {
    return i < args.size() ? args[i].GetText() : nullptr;
}
// The same, with the empty text in place of none.
inline const char* Builtin_TextOrEmpty(ScriptArgList args, size_t i) {
    const char* t = Builtin_Text(args, i);
    return t ? t : "";
}

// ---- Scene: speaker, waits, pictures, shake, curtain, motion, screens.
bool Builtin_SetSpeaker(ScriptArgList args, float elapsed);       // 1
bool Builtin_WaitClick(ScriptArgList args, float elapsed);        // 2, 19
bool Builtin_SetBackground(ScriptArgList args, float elapsed);    // 3
bool Builtin_SetStand(ScriptArgList args, float elapsed);         // 4
bool Builtin_SetFace(ScriptArgList args, float elapsed);          // 5
bool Builtin_Wait(ScriptArgList args, float elapsed);             // 6
bool Builtin_Crossfade(ScriptArgList args, float elapsed);        // 7
bool Builtin_FillBackground(ScriptArgList args, float elapsed);   // 13
bool Builtin_Shake(ScriptArgList args, float elapsed);            // 25
bool Builtin_Curtain(ScriptArgList args, float elapsed);          // 26
bool Builtin_BackgroundMotion(ScriptArgList args, float elapsed); // 27
bool Builtin_WaitMotion(ScriptArgList args, float elapsed);       // 28
bool Builtin_SetStandQuick(ScriptArgList args, float elapsed);    // 31
bool Builtin_SaveScreen(ScriptArgList args, float elapsed);       // 32
bool Builtin_RestoreScreen(ScriptArgList args, float elapsed);    // 33
bool Builtin_CaptureScene(ScriptArgList args, float elapsed);     // 34
bool Builtin_PrintMessage(ScriptArgList args, float elapsed);     // 35
bool Builtin_TintBackground(ScriptArgList args, float elapsed);   // 36

// ---- Media: music, sounds, voices, movies.
bool Builtin_PlayMusic(ScriptArgList args, float elapsed); // 8
bool Builtin_StopMusic(ScriptArgList args, float elapsed); // 9
bool Builtin_PlaySound(ScriptArgList args, float elapsed); // 10
bool Builtin_StopSound(ScriptArgList args, float elapsed); // 11
bool Builtin_FadeSound(ScriptArgList args, float elapsed); // 12
bool Builtin_FadeMusic(ScriptArgList args, float elapsed); // 14
bool Builtin_PlayVoice(ScriptArgList args, float elapsed); // 18
bool Builtin_PlayMovie(ScriptArgList args, float elapsed); // 29
bool Builtin_StopMovie(ScriptArgList args, float elapsed); // 30

// ---- Game: settings, random numbers, choices, branches, the save point.
bool Builtin_ReadSetting(ScriptArgList args, float elapsed);      // 15
bool Builtin_WriteSetting(ScriptArgList args, float elapsed);     // 16
bool Builtin_Random(ScriptArgList args, float elapsed);           // 17
bool Builtin_Choose(ScriptArgList args, float elapsed);           // 20
bool Builtin_ChooseCancelable(ScriptArgList args, float elapsed); // 21
bool Builtin_AddChoice(ScriptArgList args, float elapsed);        // 22
bool Builtin_Branch(ScriptArgList args, float elapsed);           // 23
bool Builtin_SavePoint(ScriptArgList args, float elapsed);        // 24

// The value name under which a setting that a script names is stored: bytes
// the settings file cannot hold in a name (control bytes) and the escape
// byte "%" itself become "%" and two upper-case hex digits.
std::string Builtin_SettingName(const char* name);
// The save point's title for chapter and section numbers (variables 25, 26).
std::string Builtin_SavePointTitle(int32_t chapter, int32_t section, const char* text);
