// Number and field readers of the animation texts and their layering rules.
//
// A number starts exactly where it is read: an optional "+" or "-", then at
// least one decimal digit, then optionally "." and more digits. The integer
// reader drops the fraction. Texts are zero-terminated code-page-936 bytes.
#pragma once

#include <cstdint>
#include <string>

// The position after the number, or null (out 0) when no digit follows the
// sign, text is null or at or past end, or the number runs past end (end null:
// the text's terminator). Values beyond the 32-bit range saturate.
const char* ParseInteger(const char* text, int32_t* out, const char* end = nullptr);
const char* ParseFloat(const char* text, float* out, const char* end = nullptr);

// Copies the field at start (up to the next comma, found character by
// character, or the end of the text) into out. Returns the position after the
// field's comma, the text's length after the last field, or 0 (out empty) when
// start is at or past the end.
int ReadCommaField(std::string& out, const char* text, int start);
// Reads the field at position and parses it; position moves past the field.
// False when no field is left or it does not start with a number.
bool ReadCommaInteger(const char* text, int& position, int32_t* out);
bool ReadCommaFloat(const char* text, int& position, float* out);
