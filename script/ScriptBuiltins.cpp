#include "script/ScriptBuiltins.h"

#include "engine/core/Log.h"

ScriptBuiltinFn ScriptBuiltins[SCRIPT_BUILTIN_COUNT] = {CallSystem};
ScriptBuiltinFn SystemProcedures[SYSTEM_PROCEDURE_COUNT] = {};

bool CallBuiltin(uint32_t number, ScriptArgList args, float elapsed) {
    Log_Enable(1);
    if (number < static_cast<uint32_t>(SCRIPT_BUILTIN_COUNT) && ScriptBuiltins[number])
        return ScriptBuiltins[number](args, elapsed);
    Log_Printf("function: error. no(%d)", static_cast<int>(number));
    return false;
}

bool CallSystem(ScriptArgList args, float elapsed) {
    // Compiled scripts always pass the number; a call without one has nothing to run.
    if (args.empty()) return true;
    const int number = args[0].ToInt16();
    if (number < 0 || number >= SYSTEM_PROCEDURE_COUNT || !SystemProcedures[number]) return true;
    return SystemProcedures[number](args, elapsed);
}
