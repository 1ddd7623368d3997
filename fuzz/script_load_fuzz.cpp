// Compiled scripts from outside: the bytes are loaded as the global file and
// as a script at a label and without one, and the loaded code's labels are
// looked up.
#include "fuzz/script_fuzz_common.h"

namespace {
volatile uintptr_t sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = ScriptFuzz_Setup("script_load_fuzz");
    (void)ready;
    ScriptFuzz_Write("fuzz", data, size);
    const std::string path = ScriptFuzz_Path("fuzz");

    ScriptFuzz_Fresh();
    sink = sink + ScriptMachine.LoadGlobal(path.c_str());
    sink = sink + ScriptMachine.Load(path.c_str(), "top");
    if (ScriptMachine.Load(path.c_str(), nullptr)) {
        ScriptCode* code = ScriptMachine.Frames().back()->code;
        for (const auto& [name, position] : code->labels) {
            sink = sink + static_cast<uintptr_t>(code->FindLabel(name.c_str()) != position);
            const char* near = code->LabelAtOrBefore(static_cast<uint32_t>(position));
            sink = sink + (near ? std::strlen(near) : 0);
        }
        sink = sink + static_cast<uintptr_t>(ScriptMachine.JumpToLabel("TOP"));
        // A second frame shares the code and takes its own locals.
        sink = sink + ScriptMachine.Load(path.c_str(), nullptr);
    }
    for (uint32_t i = 0; i < 4; ++i) sink = sink + static_cast<uintptr_t>(ScriptMachine.GetVar(i));
    ScriptMachine.ResetScript();
    return 0;
}
