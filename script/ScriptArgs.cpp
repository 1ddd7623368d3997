/*
 * Reads script arguments by index and converts them to the wanted type. The typed getters go
 * through GetParam, which falls back to the default when Present finds no argument or a conversion
 * throws.
 */
#include "script/ScriptArgs.h"

#include <exception>

#include "engine/core/Log.h"

// With required = 2 and a list of two values, index 2 is logged as missing, while index 3 quietly
// takes its default.
bool ScriptArgs::Present(int index) const {
    if (index >= 0 && static_cast<size_t>(index) < args.size()) return true;
    if (index <= required) Log_Printf("Error: Script parameters are insufficient. (%s index:%d)", name, index);
    return false;
}

uint32_t ScriptArgs::GetRaw(int index, uint32_t def) const {
    return Present(index) ? args[static_cast<size_t>(index)].GetPayload() : def;
}

void ScriptArgs::GetParam(ScriptParamEx& result, int index, const ScriptParamEx& def) const {
    if (!Present(index)) {
        result = def;
        return;
    }
    try {
        const ScriptValue& v = args[static_cast<size_t>(index)];
        // Floats and texts keep their type; a reference is followed to its variable and gives that
        // variable's integer value.
        if (v.Kind() == SVK_FLOAT)
            result.SetFloat(v.PayloadFloat());
        else if (v.Type() == SVT_TEXT)
            result.SetText(v.TextValue().c_str());
        else if (v.Kind() == SVK_REF)
            result.SetInt(ScriptMachine.GetVar(v.GetPayload()));
        else
            result.SetInt(static_cast<int32_t>(v.GetPayload()));
    } catch (const std::exception&) {
        // Caught here, so a bad argument costs a log line and not the script's run.
        Log_Printf("Error: A type does not suit. (%s index:%d)", name, index);
        result = def;
    }
}

int32_t ScriptArgs::GetInt(int index, int32_t def) const {
    ScriptParamEx p;
    GetParam(p, index, ScriptParamEx(def));
    return p.ToInt();
}

float ScriptArgs::GetFloat(int index, float def) const {
    ScriptParamEx p;
    GetParam(p, index, ScriptParamEx(def));
    return ScriptParam_NarrowFloat(p.ToFloat());
}

void ScriptArgs::GetString(std::string& result, int index, const char* def) const {
    ScriptParamEx p;
    GetParam(p, index, ScriptParamEx(def));
    result = p.ToString();
}
