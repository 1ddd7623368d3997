#include "script/ScriptBuiltins.h"

#include "engine/core/Log.h"

ScriptBuiltinFn ScriptBuiltins[SCRIPT_BUILTIN_COUNT] = {CallSystem};

bool CallBuiltin(uint32_t number, ScriptArgList args, float elapsed) {
    Log_Enable(1);
    if (number < static_cast<uint32_t>(SCRIPT_BUILTIN_COUNT) && ScriptBuiltins[number])
        return ScriptBuiltins[number](args, elapsed);
    Log_Printf("function: error. no(%d)", static_cast<int>(number));
    return false;
}
