/*
 * Dispatches the script's built-in functions by number through one table. CallBuiltin checks the
 * number and passes on the function's own answer, which decides whether the script continues in
 * this frame or yields.
 */
#include "script/ScriptBuiltins.h"

#include "engine/core/Log.h"
#include "script/Builtins.h"

// Scripts call by position, so entries must keep their places and new ones go at the end, with
// SCRIPT_BUILTIN_COUNT raised to match. Numbers 2 and 19 share one function. Slots without an
// initializer are null.
ScriptBuiltinFn ScriptBuiltins[SCRIPT_BUILTIN_COUNT] = {
    CallSystem,               // 0
    Builtin_SetSpeaker,       // 1
    Builtin_WaitClick,        // 2
    Builtin_SetBackground,    // 3
    Builtin_SetStand,         // 4
    Builtin_SetFace,          // 5
    Builtin_Wait,             // 6
    Builtin_Crossfade,        // 7
    Builtin_PlayMusic,        // 8
    Builtin_StopMusic,        // 9
    Builtin_PlaySound,        // 10
    Builtin_StopSound,        // 11
    Builtin_FadeSound,        // 12
    Builtin_FillBackground,   // 13
    Builtin_FadeMusic,        // 14
    Builtin_ReadSetting,      // 15
    Builtin_WriteSetting,     // 16
    Builtin_Random,           // 17
    Builtin_PlayVoice,        // 18
    Builtin_WaitClick,        // 19
    Builtin_Choose,           // 20
    Builtin_ChooseCancelable, // 21
    Builtin_AddChoice,        // 22
    Builtin_Branch,           // 23
    Builtin_SavePoint,        // 24
    Builtin_Shake,            // 25
    Builtin_Curtain,          // 26
    Builtin_BackgroundMotion, // 27
    Builtin_WaitMotion,       // 28
    Builtin_PlayMovie,        // 29
    Builtin_StopMovie,        // 30
    Builtin_SetStandQuick,    // 31
    Builtin_SaveScreen,       // 32
    Builtin_RestoreScreen,    // 33
    Builtin_CaptureScene,     // 34
    Builtin_PrintMessage,     // 35
    Builtin_TintBackground,   // 36
};

// Numbers from 37 up and null slots are both logged and yield, so no call goes through an empty
// pointer.
bool CallBuiltin(uint32_t number, ScriptArgList args, float elapsed) {
    Log_Enable(1);
    if (number < static_cast<uint32_t>(SCRIPT_BUILTIN_COUNT) && ScriptBuiltins[number])
        return ScriptBuiltins[number](args, elapsed);
    Log_Printf("function: error. no(%d)", static_cast<int>(number));
    return false;
}
