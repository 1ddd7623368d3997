// The fuzzers' reading of their input, front to back: what is not there
// reads as zeros; and a script argument made from it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/ScriptValue.h"

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return size == 0; }
    template <class T> T Take() {
        T v{};
        const size_t n = std::min(sizeof v, size);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
    // A length byte (taken modulo most + 1), then as many bytes as are left of it.
    std::string Bytes(size_t most) {
        const size_t n = std::min<size_t>(Take<uint8_t>() % (most + 1), size);
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }

  private:
    const uint8_t* data;
    size_t size;
};

// An argument as a script may pass it, of the kind (modulo 4): an integer, a
// float (NaN, infinities, huge values), a text of any bytes up to `most`
// long, or a small integer.
inline ScriptValue FuzzScriptArgument(FuzzInput& in, uint8_t kind, size_t most) {
    switch (kind % 4) {
    case 0:
        return ScriptValue::Literal(in.Take<int32_t>());
    case 1:
        return ScriptValue::Float(in.Take<float>());
    case 2: {
        const std::string text = in.Bytes(most);
        return ScriptValue::Text(text.data(), text.size());
    }
    default:
        return ScriptValue::Int8(in.Take<int8_t>());
    }
}
