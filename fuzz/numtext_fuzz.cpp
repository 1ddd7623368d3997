// Feeds arbitrary bytes to the number-text parser, strict and lenient,
// through every entry point. Texts are NUL-terminated copies of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/NumText.h"

// One NUL-terminated copy of the input goes through each parser function, and the answers are
// checked against the bounds of the text and against each other. The prefix parsers, the yes/no
// tests and the converters must agree, in lenient mode and then in strict; a mismatch aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    const char* end = s + text.size();

    const char* span = Num_SkipBlanks(s);
    const char* spanEnd = Num_FindDoubleByte(span);
    if (span < s || span > end || spanEnd < span || spanEnd > end) std::abort();
    // The range includes the terminator at end, so even an empty text is classified once.
    for (const char* p = s; p <= end; ++p) {
        int c = Num_CharClass(p, spanEnd);
        if (c < -10 || c > 9) std::abort();
    }

    for (bool strict : {false, true}) {
        bool negative = false;
        int base = 0;
        const char* first = Num_ParseIntPrefix(s, strict, &negative, &base);
        // A prefix must start before end; base counts only when one was found.
        if (first && (first < s || first >= end || (base != 2 && base != 10 && base != 16))) std::abort();
        int special = -1;
        const char* firstFloat = Num_ParseFloatPrefix(s, strict, &negative, &special);
        if (firstFloat && (firstFloat < s || firstFloat >= end || special < 0 || special > 4)) std::abort();

        bool isInt = IsIntText(s, strict);
        bool isFloat = IsFloatText(s, strict);
        int error = -1;
        int64_t i = TextToInt64(s, strict, &error);
        // Starting error at -1 exposes a converter that never sets it. Refused text must give 1
        // and the value 0.
        if (error != (isInt ? 0 : 1) || (!isInt && i != 0)) std::abort();
        error = -1;
        double d = TextToDouble(s, strict, &error);
        if (error != (isFloat ? 0 : 1) || (!isFloat && d != 0.0)) std::abort();
        // A strict decimal integer text is also a strict float text.
        if (strict && isInt && base == 10 && !isFloat) std::abort();
    }
    return 0;
}
