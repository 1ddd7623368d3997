// The built-in functions (instruction 12) and the numbered system procedures
// that built-in 0 runs. Each table slot holds the function of that number;
// an empty slot is a number the game does not know yet.
#pragma once

#include <cstdint>

#include "script/CScript.h"

// A built-in or system procedure: true lets the script go on in the same
// frame, false ends its turn (it yields). Results go to script variables.
using ScriptBuiltinFn = bool (*)(ScriptArgList args, float elapsed);

constexpr int SCRIPT_BUILTIN_COUNT = 37;
constexpr int SYSTEM_PROCEDURE_COUNT = 433;

extern ScriptBuiltinFn ScriptBuiltins[SCRIPT_BUILTIN_COUNT];
extern ScriptBuiltinFn SystemProcedures[SYSTEM_PROCEDURE_COUNT];

// Runs built-in number with the arguments; an unknown number logs
// "function: error. no(%d)" and yields.
bool CallBuiltin(uint32_t number, ScriptArgList args, float elapsed);
// Built-in 0: the first argument (16 bits) names the system procedure, its own
// arguments follow. Unknown numbers do nothing and continue.
bool CallSystem(ScriptArgList args, float elapsed);
