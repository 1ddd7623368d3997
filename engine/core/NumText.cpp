/*
 * Reads integers and floats from the start of a text that may hold double-byte characters. Both
 * readers skip leading blanks, cut the text at its first double-byte character and look for digits
 * only inside that span. A scan comes before every conversion: it checks the form and finds the
 * pieces, and the conversion then walks them without checking the form again. The yes-or-no tests
 * run the scan alone, so they accept just the texts that convert without an error.
 */
#include "engine/core/NumText.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace {

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsDigitOf(char c, int base) {
    if (base == 2) return c == '0' || c == '1';
    if (base == 16) return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return IsDecimalDigit(c);
}

int DigitValue(char c) {
    if (IsDecimalDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Strict texts end the number at the terminator or a blank; a double-byte
// character right behind the digits does not count as an end.
bool IsStrictEnd(const char* p) {
    return *p == '\0' || *p == ' ' || *p == '\t';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The pieces of a float text, as Num_ParseFloatPrefix found them.
struct FloatParts {
    const char* first = nullptr; // first digit, or the span for a special text
    // Each begin and end pair is half-open and points into the caller's text, which must outlive
    // it; an empty part has both ends equal.
    const char* intBegin = nullptr;
    const char* intEnd = nullptr;
    const char* fracBegin = nullptr;
    const char* fracEnd = nullptr;
    const char* expBegin = nullptr; // exponent digits; empty when there is no exponent
    const char* expEnd = nullptr;
    bool expNegative = false;
    bool negative = false;
    int special = NUM_SPECIAL_NONE;
};

// The order matters: ParseFloat stores the index plus one as the special kind, which TextToDouble
// compares with the NUM_SPECIAL constants.
constexpr const char* kSpecialTexts[] = {"1.#QNAN", "-1.#IND", "1.#INF", "-1.#INF"};

// On failure out holds empty parts, since the pieces found are copied over only once the whole
// form has passed. Special texts leave negative false, because their kind already carries the
// sign.
bool ParseFloat(const char* text, bool strict, FloatParts* out) {
    FloatParts f;
    *out = f;
    if (!text) return false;
    const char* p = Num_SkipBlanks(text);
    const char* end = Num_FindDoubleByte(p);
    if (p >= end) return false;
    size_t spanLength = static_cast<size_t>(end - p);
    // The specials must be tried before the digits, or a loose scan would read 1.#INF as the
    // number 1 with a tail.
    for (int i = 0; i < 4; ++i) {
        size_t n = std::strlen(kSpecialTexts[i]);
        if (spanLength < n || (strict && spanLength != n)) continue;
        if (!EqualNoCase(p, kSpecialTexts[i], n)) continue;
        out->special = i + 1;
        out->first = p;
        return true;
    }
    int c = Num_CharClass(p, end);
    if (c == NUM_CLASS_PLUS) {
        ++p;
    } else if (c == NUM_CLASS_MINUS) {
        ++p;
        f.negative = true;
    }
    f.intBegin = p;
    while (p < end && IsDecimalDigit(*p))
        ++p;
    f.intEnd = p;
    f.fracBegin = f.fracEnd = p;
    if (p < end && *p == '.') {
        ++p;
        f.fracBegin = p;
        while (p < end && IsDecimalDigit(*p))
            ++p;
        f.fracEnd = p;
    }
    if (f.intEnd > f.intBegin)
        f.first = f.intBegin;
    else if (f.fracEnd > f.fracBegin)
        f.first = f.fracBegin;
    else
        return false;
    f.expBegin = f.expEnd = p;
    if (Num_CharClass(p, end) == NUM_CLASS_EXPONENT) {
        // q looks ahead, and p follows only once an exponent digit is found. So "2e+" leaves p at
        // the e: a loose scan reads 2, a strict one fails because e is no end.
        const char* q = p + 1;
        bool expNegative = false;
        int sign = Num_CharClass(q, end);
        if (sign == NUM_CLASS_PLUS || sign == NUM_CLASS_MINUS) {
            expNegative = sign == NUM_CLASS_MINUS;
            ++q;
        }
        const char* digits = q;
        while (q < end && IsDecimalDigit(*q))
            ++q;
        if (q > digits) {
            f.expBegin = digits;
            f.expEnd = q;
            f.expNegative = expNegative;
            p = q;
        }
    }
    if (strict && !IsStrictEnd(p)) return false;
    *out = f;
    return true;
}

// The decimal value of validated parts, rounded to nearest as the C runtime's
// atof does, but independent of the C locale. Overflow gives infinity and
// underflow zero, both with the text's sign, as atof does.
double ConvertDecimal(const FloatParts& f) {
    std::string s;
    s.reserve(
        static_cast<size_t>((f.intEnd - f.intBegin) + (f.fracEnd - f.fracBegin) + (f.expEnd - f.expBegin)) +
        4);
    if (f.intEnd == f.intBegin) s.push_back('0');
    s.append(f.intBegin, f.intEnd);
    if (f.fracEnd > f.fracBegin) {
        s.push_back('.');
        s.append(f.fracBegin, f.fracEnd);
    }
    if (f.expEnd > f.expBegin) {
        // The text may have used d as its exponent letter, which from_chars would not take. A plus
        // sign is not carried over either, and the number's own minus is applied at the end.
        s.push_back('e');
        if (f.expNegative) s.push_back('-');
        s.append(f.expBegin, f.expEnd);
    }
    double value = 0.0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // from_chars reports both directions with this one code and leaves value unchanged, so the
    // digits themselves have to tell them apart.
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal exponent of
        // the first significant digit.
        long long position = f.intEnd - f.intBegin; // digits before the point
        // An index over all digits, with the point left out. For 0.001e-400 the first nonzero
        // digit has index 3, and 1 - 3 - 1 - 400 = -403 means underflow; for 1e400 the sum is 1 -
        // 0 - 1 + 400 = 400, an overflow.
        long long significant = -1;
        long long index = 0;
        for (const char* p = f.intBegin; p < f.intEnd && significant < 0; ++p, ++index)
            if (*p != '0') significant = index;
        for (const char* p = f.fracBegin; p < f.fracEnd && significant < 0; ++p, ++index)
            if (*p != '0') significant = index;
        long long exponent = 0;
        for (const char* p = f.expBegin; p < f.expEnd; ++p) {
            exponent = exponent * 10 + (*p - '0');
            if (exponent > 1'000'000'000) break; // far beyond any double's range
        }
        if (f.expNegative) exponent = -exponent;
        long long scientific = position - significant - 1 + exponent;
        value = (significant >= 0 && scientific >= 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return f.negative ? -value : value;
}

} // namespace

const char* Num_SkipBlanks(const char* text) {
    if (!text) return nullptr;
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// Stops at the lead byte or at the terminator. A lead byte directly before the terminator counts
// as a single byte, so the terminator is never taken for the second half of a character.
const char* Num_FindDoubleByte(const char* text) {
    if (!text) return nullptr;
    while (*text != '\0') {
        if (IsLeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') break;
        ++text;
    }
    return text;
}

// Digits other than 0 come back as NUM_CLASS_OTHER, and b, d and e get marker classes although
// they are hex digits too; digits are therefore tested with IsDigitOf. With a null spanEnd only
// the terminator ends the text.
int Num_CharClass(const char* p, const char* spanEnd) {
    if (!p) return NUM_CLASS_NULL;
    if (spanEnd && p >= spanEnd) return NUM_CLASS_END;
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLeadByte(c) && p[1] != '\0') return NUM_CLASS_DOUBLE_BYTE;
    switch (c) {
    case '\0':
        return NUM_CLASS_END;
    case '\t':
    case ' ':
        return NUM_CLASS_BLANK;
    case '+':
        return NUM_CLASS_PLUS;
    case '-':
        return NUM_CLASS_MINUS;
    case '.':
        return NUM_CLASS_POINT;
    case 'D':
    case 'E':
    case 'd':
    case 'e':
        return NUM_CLASS_EXPONENT;
    case '0':
        return NUM_CLASS_ZERO;
    case 'B':
    case 'b':
        return NUM_CLASS_BINARY;
    case 'X':
    case 'x':
        return NUM_CLASS_HEX;
    default:
        return NUM_CLASS_OTHER;
    }
}

// Returns the first digit behind the sign and any 0x or 0b, so the caller needs negative and base
// to read on: "-0x1F" gives the 1, with base 16. On failure base is left unwritten.
const char* Num_ParseIntPrefix(const char* text, bool strict, bool* negative, int* base) {
    if (negative) *negative = false;
    if (!text) return nullptr;
    const char* p = Num_SkipBlanks(text);
    const char* end = Num_FindDoubleByte(p);
    if (p >= end) return nullptr;
    bool isNegative = false;
    int c = Num_CharClass(p, end);
    if (c == NUM_CLASS_PLUS) {
        ++p;
    } else if (c == NUM_CLASS_MINUS) {
        ++p;
        isNegative = true;
    }
    if (p >= end) return nullptr;
    int digitBase = 10;
    if (*p == '0') {
        int next = Num_CharClass(p + 1, end);
        if (next == NUM_CLASS_BINARY) {
            digitBase = 2;
            p += 2;
        } else if (next == NUM_CLASS_HEX) {
            digitBase = 16;
            p += 2;
        }
    }
    const char* first = p;
    while (p < end && IsDigitOf(*p, digitBase))
        ++p;
    // "0x" without a hex digit behind it fails here; it does not fall back to a plain 0.
    if (p == first) return nullptr;
    if (strict && !IsStrictEnd(p)) return nullptr;
    if (negative) *negative = isNegative;
    if (base) *base = digitBase;
    return first;
}

// The result marks a digit, not the start of the number: for "-.5" it is the 5, with the sign in
// negative and the point already passed.
const char* Num_ParseFloatPrefix(const char* text, bool strict, bool* negative, int* special) {
    if (negative) *negative = false;
    if (special) *special = NUM_SPECIAL_NONE;
    FloatParts f;
    if (!ParseFloat(text, strict, &f)) return nullptr;
    if (negative) *negative = f.negative;
    if (special) *special = f.special;
    return f.first;
}

bool IsIntText(const char* text, bool strict) {
    bool negative;
    int base;
    return Num_ParseIntPrefix(text, strict, &negative, &base) != nullptr;
}

bool IsFloatText(const char* text, bool strict) {
    bool negative;
    int special;
    return Num_ParseFloatPrefix(text, strict, &negative, &special) != nullptr;
}

// A text that fails also gives 0, so only error tells it from a real zero.
int64_t TextToInt64(const char* text, bool strict, int* error) {
    bool negative = false;
    int base = 10;
    const char* p = Num_ParseIntPrefix(text, strict, &negative, &base);
    if (!p) {
        if (error) *error = 1;
        return 0;
    }
    if (error) *error = 0;
    const char* end = Num_FindDoubleByte(p);
    uint64_t magnitude = 0;
    if (base == 10) {
        // Decimal texts saturate at the 64-bit limits, as the C runtime's
        // 64-bit conversion does; the sign is taken into account so that the
        // smallest value is reachable.
        constexpr uint64_t kLimit = uint64_t{1} << 63;
        bool overflow = false;
        for (; p < end && IsDecimalDigit(*p); ++p) {
            unsigned digit = static_cast<unsigned>(*p - '0');
            // Tested before multiplying, so magnitude never passes 2^63: after 922337203685477580
            // a digit 8 still fits and gives exactly 2^63, while a 9 is an overflow.
            if (magnitude > (kLimit - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        // 2^63 has no positive int64_t, so it is caught before the cast; with a minus sign it is
        // exactly the smallest value.
        if (negative)
            return (overflow || magnitude >= kLimit) ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(magnitude);
        return (overflow || magnitude >= kLimit) ? std::numeric_limits<int64_t>::max()
                                                 : static_cast<int64_t>(magnitude);
    }
    // Binary and hexadecimal texts are bit patterns: they keep the low 64 bits.
    unsigned shift = base == 2 ? 1 : 4;
    for (; p < end && IsDigitOf(*p, base); ++p)
        magnitude = (magnitude << shift) | static_cast<unsigned>(DigitValue(*p));
    // Negates in two's complement while still unsigned: "-0x1" becomes 64 set bits, which the cast
    // turns into -1.
    if (negative) magnitude = ~magnitude + 1;
    return static_cast<int64_t>(magnitude);
}

double TextToDouble(const char* text, bool strict, int* error) {
    FloatParts f;
    if (!ParseFloat(text, strict, &f)) {
        if (error) *error = 1;
        return 0.0;
    }
    if (error) *error = 0;
    // Specials are single-precision values widened to double.
    switch (f.special) {
    case NUM_SPECIAL_QNAN:
        return static_cast<double>(std::bit_cast<float>(0x7FC00000u));
    case NUM_SPECIAL_IND:
        return static_cast<double>(std::bit_cast<float>(0xFFC00000u));
    case NUM_SPECIAL_INF:
        return std::numeric_limits<double>::infinity();
    case NUM_SPECIAL_NEG_INF:
        return -std::numeric_limits<double>::infinity();
    default:
        return ConvertDecimal(f);
    }
}
