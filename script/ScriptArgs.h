// Typed access to the arguments of a numbered system procedure, with defaults:
// a missing argument up to the required count and a value that cannot be read
// are logged with the procedure's name and the argument's index.
#pragma once

#include <cstdint>
#include <string>

#include "engine/data/ScriptParam.h"
#include "script/CScript.h"

class ScriptArgs {
  public:
    // index 0 of the list holds the procedure number; required is the highest
    // index whose absence is reported.
    ScriptArgs(const char* name, ScriptArgList args, int required)
        : name(name ? name : ""), args(args), required(required) {}

    // The raw payload: a float gives its bits, a reference its variable index.
    uint32_t GetRaw(int index, uint32_t def) const;
    void GetParam(ScriptParamEx& result, int index, const ScriptParamEx& def) const;
    int32_t GetInt(int index, int32_t def) const;
    float GetFloat(int index, float def) const;
    void GetString(std::string& result, int index, const char* def) const;

  private:
    bool Present(int index) const;

    const char* name;
    ScriptArgList args;
    int required;
};
