// The interpreter on a script from outside: the bytes are loaded and run for a
// bounded number of instructions per step and a few steps. A few stand-in
// built-ins ask for retries, save and restore the machine, and jump to labels.
#include <cstring>
#include <vector>

#include "fuzz/script_fuzz_common.h"
#include "script/ScriptBuiltins.h"

namespace {

volatile uintptr_t sink;

bool RetryOnOdd(ScriptArgList args, float) {
    if (!args.empty() && (args[0].ToInt32() & 1)) Script_RequestRetry();
    return !args.empty() && args[0].ToBool();
}

bool SaveAndRestore(ScriptArgList args, float) {
    std::vector<uint8_t> block;
    ScriptMachine.GetData(block);
    const bool full = !args.empty() && args[0].ToBool();
    return ScriptMachine.SetData(block.data(), block.size(), full);
}

bool JumpTo(ScriptArgList args, float) {
    if (args.empty()) return true;
    const char* text = args.back().GetText();
    sink = sink + static_cast<uintptr_t>(ScriptMachine.JumpToLabel(text ? text : ""));
    return true;
}

bool ReadArguments(ScriptArgList args, float) {
    for (const ScriptValue& v : args) {
        sink = sink + v.ToUInt8() + static_cast<uintptr_t>(v.ToInt16()) + v.ToUInt32();
        sink = sink + static_cast<uintptr_t>(v.ToFloat() != 0.0f) + v.GetPayload();
        const char* t = v.GetText();
        sink = sink + (t ? std::strlen(t) : 0);
    }
    return true;
}

bool Setup() {
    ScriptFuzz_Setup("script_run_fuzz");
    ScriptBuiltins[1] = RetryOnOdd;
    ScriptBuiltins[2] = SaveAndRestore;
    ScriptBuiltins[3] = JumpTo;
    ScriptBuiltins[4] = ReadArguments;
    SystemProcedures[1] = ReadArguments;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    ScriptFuzz_Write("fuzz", data, size);
    ScriptFuzz_Fresh();
    if (!ScriptMachine.Load(ScriptFuzz_Path("fuzz").c_str(), nullptr)) return 0;
    for (int step = 0; step < 4 && ScriptMachine.HasFrames(); ++step) {
        ScriptMachine.fuzzBudget = 4096;
        ScriptMachine.RunScripts(1.0f / 60);
    }
    ScriptMachine.fuzzBudget = 0;
    ScriptMachine.ResetScript();
    ScriptFuzz_CloseWindows();
    return 0;
}
