// State blocks from outside (the script part of a save): read in full and in
// partial form over a global file and two scripts; a block that reads back in
// full must write itself again unchanged after one more round.
#include <cstring>
#include <vector>

#include "fuzz/script_fuzz_common.h"

namespace {

volatile uintptr_t sink;

void Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// "SCR " with the given global and local values and a little code.
void WriteScript(const char* name, std::initializer_list<uint32_t> globals, std::initializer_list<uint32_t> locals) {
    std::vector<uint8_t> f = {'S', 'C', 'R', ' '};
    Put(f, {0, static_cast<uint32_t>(globals.size() * 4)});
    Put(f, globals);
    Put(f, {static_cast<uint32_t>(locals.size() * 4)});
    Put(f, locals);
    Put(f, {2});
    f.insert(f.end(), {1, 3});
    Put(f, {0});
    const char label[] = "top";
    Put(f, {sizeof label + 4});
    f.insert(f.end(), label, label + sizeof label);
    Put(f, {1});
    ScriptFuzz_Write(name, f.data(), f.size());
}

bool Setup() {
    ScriptFuzz_Setup("script_state_fuzz");
    WriteScript("global", {1, 2, 3, 4}, {});
    WriteScript("main", {}, {10, 11});
    WriteScript("sub", {}, {20});
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    ScriptFuzz_Fresh();
    if (!ScriptMachine.LoadGlobal(ScriptFuzz_Path("global").c_str())) std::abort();
    sink = sink + ScriptMachine.SetData(data, size, false);
    if (ScriptMachine.SetData(data, size, true)) {
        std::vector<uint8_t> first, second;
        ScriptMachine.GetData(first);
        if (!ScriptMachine.SetData(first.data(), first.size(), true)) std::abort();
        ScriptMachine.GetData(second);
        if (first != second) std::abort();
    }
    ScriptMachine.ResetScript();
    return 0;
}
