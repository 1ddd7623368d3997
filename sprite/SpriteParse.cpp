/*
 * Turns text into numbers and comma-separated fields. Scan makes the single pass over the
 * characters and keeps sign, integer part and fraction apart; the integer and float parsers each
 * build their result from those pieces. The comma readers copy a field into a string of its own
 * before parsing it, and the caller's position carries the progress from one field to the next.
 */
#include "sprite/SpriteParse.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/win32/codepage.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The shared scan: sign, integer digits, then "." and fraction digits.
struct ScannedNumber {
    const char* next = nullptr; // null: no number
    bool negative = false;
    double integer = 0;
    double fraction = 0; // the fraction digits as a whole number
    int fractionDigits = 0;
    int64_t wholeInteger = 0; // saturated at 2^31
};

ScannedNumber Scan(const char* text, const char* end) {
    ScannedNumber n;
    if (!text || (end && text >= end)) return n;
    const char* p = text;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
    if (!IsDigit(*p)) return n;
    constexpr int64_t kSaturate = int64_t{1} << 31;
    for (; IsDigit(*p); ++p) {
        n.integer = n.integer * 10 + (*p - '0');
        // Growth stops once the value reaches 2^31. The last step starts below that, so it ends
        // under about 2.2e10 and cannot overflow 64 bits.
        if (n.wholeInteger < kSaturate) n.wholeInteger = n.wholeInteger * 10 + (*p - '0');
    }
    if (n.wholeInteger > kSaturate) n.wholeInteger = kSaturate;
    if (*p == '.') {
        ++p;
        // Digits past the double's precision only lengthen the scan.
        for (; IsDigit(*p); ++p) {
            if (n.fractionDigits < 18) {
                n.fraction = n.fraction * 10 + (*p - '0');
                ++n.fractionDigits;
            }
        }
    }
    if (end && p > end) return n;
    n.next = p;
    return n;
}

float ToFloat(double v) {
    // Casting a double beyond the float range is undefined, so such values become infinity first.
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace

const char* ParseInteger(const char* text, int32_t* out, const char* end) {
    const ScannedNumber n = Scan(text, end);
    int64_t v = 0;
    if (n.next) {
        v = n.negative ? -n.wholeInteger : n.wholeInteger;
        // Only the upper side needs a clamp: the scan saturates at 2^31, and -2^31 is itself a
        // valid int32_t.
        if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    }
    if (out) *out = static_cast<int32_t>(v);
    return n.next;
}

const char* ParseFloat(const char* text, float* out, const char* end) {
    const ScannedNumber n = Scan(text, end);
    double v = 0;
    if (n.next) {
        // For "12.05" the scan gives integer 12, fraction 5 and 2 digits, so v is 12 + 5 / 100.
        v = n.integer + n.fraction / std::pow(10.0, n.fractionDigits);
        if (n.negative) v = -v;
    }
    if (out) *out = ToFloat(v);
    return n.next;
}

int ReadCommaField(std::string& out, const char* text, int start) {
    out.clear();
    if (!text || start < 0) return 0;
    const int length = static_cast<int>(std::strlen(text));
    if (start >= length) return 0;
    const char* p = text + start;
    while (*p && *p != ',')
        p = CharNextA(p);
    out.assign(text + start, p);
    // For "a,b", start 0 returns 2, start 2 returns 3 (the length) and start 3 returns 0.
    return *p == ',' ? static_cast<int>(p - text) + 1 : length;
}

namespace {

template <class T>
bool ReadCommaNumber(const char* text, int& position, T* out,
                     const char* (*parse)(const char*, T*, const char*)) {
    std::string field;
    const int next = ReadCommaField(field, text, position);
    if (next == 0) {
        if (out) *out = 0;
        return false;
    }
    // The position moves on even when the parse below fails, so a caller can step over a field
    // that is not a number.
    position = next;
    return parse(field.c_str(), out, nullptr) != nullptr;
}

} // namespace

bool ReadCommaInteger(const char* text, int& position, int32_t* out) {
    return ReadCommaNumber(text, position, out, ParseInteger);
}

bool ReadCommaFloat(const char* text, int& position, float* out) {
    return ReadCommaNumber(text, position, out, ParseFloat);
}
