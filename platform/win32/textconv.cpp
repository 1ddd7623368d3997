#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "platform/win32/winstate.h"

namespace {

// Length of the UTF-8 sequence a byte starts (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// An unconvertible character becomes '?' and conversion goes on past it.
std::string Convert(const char* to, const char* from, const char* text, bool fromUtf8) {
    std::string out;
    if (!text || !*text) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    char buffer[256];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) break; // cut short at the end
        // EILSEQ: skip the offending character.
        size_t skip = fromUtf8 ? Utf8Length(static_cast<unsigned char>(*in))
                               : (static_cast<unsigned char>(*in) >= 0x81 && inLeft > 1 ? 2 : 1);
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        out.push_back('?');
    }
    iconv_close(cd);
    return out;
}

} // namespace

namespace platwin {

std::string Utf8ToCp936(const char* text) {
    return Convert("CP936", "UTF-8", text, true);
}
std::string Cp936ToUtf8(const char* text) {
    return Convert("UTF-8", "CP936", text, false);
}

} // namespace platwin
