/*
 * Walks the format once, copying plain characters and rebuilding each accepted conversion before
 * snprintf sees it. Parse splits a conversion into flags, width, precision and letter;
 * Script_Format then takes values from left to right: star width, star precision, then the value
 * to convert. KindOf tells whether that value suits the letter, and a misfit puts the written
 * characters back. The length modifier stays out of the rebuilt text, so Append must be given
 * exactly an int, unsigned, double or const char*.
 */
#include "script/ScriptFormat.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxField = 4095;

enum class ValueKind { Integer, Float, Text };

// Whatever is neither float nor text counts as an integer, so a reference is formatted as the
// number its variable holds, read through ToInt32.
ValueKind KindOf(const ScriptValue& v) {
    if (v.Type() == SVT_FLOAT) return ValueKind::Float;
    if (v.Type() == SVT_TEXT) return ValueKind::Text;
    return ValueKind::Integer;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits into a field, capped so that no width or precision can ask
// for more than the message can hold.
int ReadNumber(const char* s, size_t& i) {
    int n = 0;
    while (IsDigit(s[i])) {
        // The cap is tested before the digit is added, so n never exceeds 4094 * 10 + 9 = 40949
        // and cannot overflow; digits past the cap are still consumed.
        n = n >= kMaxField ? kMaxField : n * 10 + (s[i] - '0');
        ++i;
    }
    return n > kMaxField ? kMaxField : n;
}

// One conversion as the formatter reads it.
struct Conversion {
    std::string flags;
    bool starWidth = false, starPrecision = false;
    // -1 means not given; a precision of 0 is a request of its own.
    int width = -1, precision = -1;
    int shortBits = 0; // 8 (hh) or 16 (h)
    char letter = '\0';
};

// Parses the conversion after the '%' at format[start]; i ends after it.
// False when the format ends inside it.
bool Parse(const char* f, size_t start, size_t& i, Conversion& c) {
    i = start + 1;
    // strchr also finds the terminating zero, so f[i] must be tested first.
    while (f[i] && std::strchr("-+ #0", f[i]))
        c.flags += f[i++];
    if (f[i] == '*') {
        c.starWidth = true;
        ++i;
    } else if (IsDigit(f[i])) {
        c.width = ReadNumber(f, i);
    }
    if (f[i] == '.') {
        ++i;
        if (f[i] == '*') {
            c.starPrecision = true;
            ++i;
        } else {
            // No digits after the '.' give 0, so "%.f" prints no decimals.
            c.precision = ReadNumber(f, i);
        }
    }
    if (f[i] == 'h') {
        ++i;
        c.shortBits = 16;
        if (f[i] == 'h') {
            ++i;
            c.shortBits = 8;
        }
    } else if (f[i] == 'l') {
        ++i;
        if (f[i] == 'l') ++i;
    } else if (f[i] == 'I') {
        ++i;
        if ((f[i] == '6' && f[i + 1] == '4') || (f[i] == '3' && f[i + 1] == '2')) i += 2;
    } else if (f[i] && std::strchr("Lqjzt", f[i])) {
        ++i;
    }
    // i stays on the terminator here, so the caller copies the tail and its loop ends.
    if (!f[i]) return false;
    c.letter = f[i++];
    return true;
}

// An integer for a width, a precision or an integer conversion; false for a text.
bool IntegerOf(const ScriptValue& v, int32_t& out) {
    switch (KindOf(v)) {
    case ValueKind::Float:
        out = Script_FloatToInt(v.ToFloat());
        return true;
    case ValueKind::Integer:
        out = v.ToInt32();
        return true;
    default:
        return false;
    }
}

template <class T> void Append(std::string& out, const std::string& spec, T value) {
    char small[256];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the zero byte: 255 characters fit, 256 need the
    // second pass into a string of 257.
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

} // namespace

std::string Script_Format(const char* format, std::span<const ScriptValue> values) {
    std::string out;
    if (!format) return out;
    size_t next = 0;
    auto take = [&]() -> const ScriptValue* { return next < values.size() ? &values[next++] : nullptr; };
    for (size_t i = 0; format[i];) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const size_t start = i;
        Conversion c;
        const bool complete = Parse(format, start, i, c);
        const std::string written(format + start, i - start);
        const bool isInteger = c.letter && std::strchr("diuoxXc", c.letter);
        const bool isFloat = c.letter && std::strchr("eEfFgGaA", c.letter);
        const bool isText = c.letter == 's';
        if (!complete || !(isInteger || isFloat || isText)) {
            out += written;
            continue;
        }
        bool usable = true;
        int32_t star = 0;
        if (c.starWidth) {
            const ScriptValue* v = take();
            usable = v && IntegerOf(*v, star);
            // A negative width is a left-justified one, as printf has it.
            if (usable && star < 0) {
                // A star value of -5 turns "%*d" into "%-5d"; INT32_MIN has no positive
                // counterpart and goes straight to the cap.
                c.flags += '-';
                star = star == INT32_MIN ? kMaxField : -star;
            }
            c.width = star > kMaxField ? kMaxField : star;
        }
        if (c.starPrecision) {
            // The value is taken even if the width was unusable, which keeps later conversions in
            // step with their values.
            const ScriptValue* v = take();
            usable = usable && v && IntegerOf(*v, star);
            // A negative precision counts as none given.
            c.precision = star < 0 ? -1 : (star > kMaxField ? kMaxField : star);
        }
        const ScriptValue* value = take();
        if (!usable || !value) {
            out += written;
            continue;
        }
        std::string spec(1, '%');
        spec += c.flags;
        if (c.width >= 0) spec += std::to_string(c.width);
        if (c.precision >= 0) {
            spec += '.';
            spec += std::to_string(c.precision);
        }
        spec += c.letter;
        const ValueKind kind = KindOf(*value);
        if (isText) {
            if (kind != ValueKind::Text) {
                out += written;
                continue;
            }
            Append(out, spec, value->TextValue().c_str());
        } else if (kind == ValueKind::Text) {
            out += written;
        } else if (isFloat) {
            // ToFloat would reinterpret an integer's bits, so integers are widened from ToInt32
            // instead.
            const double d = kind == ValueKind::Float ? static_cast<double>(value->ToFloat())
                                                      : static_cast<double>(value->ToInt32());
            Append(out, spec, d);
        } else {
            int32_t n = 0;
            IntegerOf(*value, n);
            const bool isSigned = c.letter == 'd' || c.letter == 'i';
            if (c.letter == 'c') {
                // Append adds by length, so a character of 0 still puts its zero byte into the
                // result.
                Append(out, spec, static_cast<int>(static_cast<unsigned char>(n)));
            } else if (isSigned) {
                if (c.shortBits == 16) n = static_cast<int16_t>(n);
                // With hh, 300 prints as 44 and 200 as -56.
                if (c.shortBits == 8) n = static_cast<int8_t>(n);
                Append(out, spec, static_cast<int>(n));
            } else {
                auto u = static_cast<uint32_t>(n);
                if (c.shortBits == 16) u = static_cast<uint16_t>(u);
                if (c.shortBits == 8) u = static_cast<uint8_t>(u);
                Append(out, spec, static_cast<unsigned>(u));
            }
        }
    }
    return out;
}
