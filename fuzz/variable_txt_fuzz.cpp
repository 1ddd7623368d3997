// "variable.txt", the names of the debug window's variables, from arbitrary
// text: parsed and turned into the window's rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/DebugVariables.h"

namespace {

void Expect(bool holds) {
    if (!holds) std::abort();
}

bool Identifier(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<DebugVariable> variables = DebugVariables_Parse(text);
    Expect(variables.size() <= size / 2);
    for (size_t i = 0; i < variables.size(); ++i) {
        const DebugVariable& v = variables[i];
        // Numbered from 0 in file order; "end" ends the list and is none.
        Expect(v.number == static_cast<int32_t>(i));
        Expect(Identifier(v.name) && v.name != "end");
        Expect(v.comment.find_first_of("\r\n") == std::string::npos);
        const std::vector<std::string> row = DebugVariables_Row(v, static_cast<int32_t>(i * 0x9E3779B9u));
        Expect(row.size() == 5 && row[0] == std::to_string(i) && row[1] == v.name && row[3].size() == 8 &&
               row[4] == v.comment);
    }
    return 0;
}
