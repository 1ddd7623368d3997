// Formats a format text of arbitrary bytes against values of every kind, as
// PrintMessage does with a script's format: never a read past the values, and
// never more output than the widths allow.
//
// Input: a count byte (values, up to 7), then per value a kind byte (0
// integer, 1 float, 2 text) with 4 payload bytes, or for a text a length
// byte and that many bytes; the rest is the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/ScriptFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    auto more = [&](size_t n) { return size - pos >= n; };
    if (!more(1)) return 0;
    const int count = data[pos++] % 8;
    std::vector<ScriptValue> values;
    size_t textBytes = 0;
    for (int i = 0; i < count && more(1); ++i) {
        const int kind = data[pos++] % 3;
        if (kind == 2) {
            if (!more(1)) break;
            const size_t n = data[pos++];
            if (!more(n)) break;
            values.push_back(ScriptValue::Text(reinterpret_cast<const char*>(data + pos), n));
            textBytes += n;
            pos += n;
            continue;
        }
        if (!more(4)) break;
        uint32_t bits;
        std::memcpy(&bits, data + pos, 4);
        pos += 4;
        if (kind == 0) {
            values.push_back(ScriptValue::Int32(static_cast<int32_t>(bits)));
        } else {
            float f;
            std::memcpy(&f, &bits, 4);
            values.push_back(ScriptValue::Float(f));
        }
    }
    const std::string format(reinterpret_cast<const char*>(data + pos), size - pos);
    const std::string out = Script_Format(format.c_str(), values);
    // A conversion gives at most its width or precision (4095) plus a float's
    // digits, or its text; anything else is a byte of the format.
    const size_t bound = std::strlen(format.c_str()) * (4095 + 400) + textBytes;
    if (out.size() > bound) std::abort();
    return 0;
}
