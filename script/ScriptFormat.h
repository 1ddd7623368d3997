// printf-style formatting of a format text that a script supplies, against the
// script's own values. Every conversion is checked against the value it would
// take, so no format can read past the values or take one as another type:
//   - "%%" gives "%" and takes no value;
//   - d i u o x X c take an integer (a float is truncated toward zero);
//     e E f F g G a A take a float (an integer is widened); s takes a text;
//     a "*" width or precision takes an integer (a float is truncated);
//   - the length modifiers hh and h cut the integer to 8 or 16 bits; every
//     other one (l ll L q j z t I I32 I64) is accepted and changes nothing;
//   - a conversion whose value is missing, or a text where a number belongs
//     or the other way round, is copied as written (its value is used up);
//   - n, p and any other conversion letter, and a format that ends inside a
//     conversion, are copied as written and take no value;
//   - widths and precisions above 4095 count as 4095.
// Floats are values of type 9, texts of type 10, everything else an integer.
#pragma once

#include <span>
#include <string>

#include "script/ScriptValue.h"

std::string Script_Format(const char* format, std::span<const ScriptValue> values);
