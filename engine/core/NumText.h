// Number texts: deciding whether a code-page-936 byte string holds an integer
// or a float, and converting it. The conversion does not depend on the C
// locale. The number's span starts at the first character that is not a space
// or tab and ends at the first double-byte character or the terminator.
#pragma once

#include <cstdint>

// Character classes of Num_CharClass.
enum : int {
    NUM_CLASS_NULL = -10,
    NUM_CLASS_DOUBLE_BYTE = -9,
    NUM_CLASS_END = 0,
    NUM_CLASS_OTHER = 1,
    NUM_CLASS_BLANK = 2,
    NUM_CLASS_PLUS = 3,
    NUM_CLASS_MINUS = 4,
    NUM_CLASS_POINT = 5,
    NUM_CLASS_EXPONENT = 6, // D E d e
    NUM_CLASS_ZERO = 7,
    NUM_CLASS_BINARY = 8, // B b
    NUM_CLASS_HEX = 9,    // X x
};

// Special float texts of Num_ParseFloatPrefix.
enum : int {
    NUM_SPECIAL_NONE = 0,
    NUM_SPECIAL_QNAN = 1,    // "1.#QNAN"
    NUM_SPECIAL_IND = 2,     // "-1.#IND"
    NUM_SPECIAL_INF = 3,     // "1.#INF"
    NUM_SPECIAL_NEG_INF = 4, // "-1.#INF"
};

// First character that is not a space or tab; null for a null text.
const char* Num_SkipBlanks(const char* text);
// First double-byte character (lead byte 0x81-0xFE followed by a non-zero
// byte) or the terminator; null for a null text.
const char* Num_FindDoubleByte(const char* text);
// Class of the character at p within a span ending at spanEnd (null: the span
// runs to the terminator).
int Num_CharClass(const char* p, const char* spanEnd);

// Returns the first digit, or null when the text is no integer text. base gets
// 10, 2 ("0b") or 16 ("0x").
const char* Num_ParseIntPrefix(const char* text, bool strict, bool* negative, int* base);
// Returns the first digit (of the fraction when the integer part is empty), or
// the span start for a special text, or null when the text is no float text.
const char* Num_ParseFloatPrefix(const char* text, bool strict, bool* negative, int* special);

bool IsIntText(const char* text, bool strict);
bool IsFloatText(const char* text, bool strict);
// error (may be null) gets 1 and the result is 0 when the text is no number.
int64_t TextToInt64(const char* text, bool strict, int* error);
double TextToDouble(const char* text, bool strict, int* error);
