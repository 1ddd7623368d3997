// Multibyte text comparison in the system code page (936): letters of the
// single-byte range compare without case; a double-byte character (lead byte
// 0x81-0xFE) compares as it stands, so its trail byte is never case-folded.
#pragma once

#include <cstddef>

int _mbsicmp(const unsigned char* a, const unsigned char* b);
// Compares at most count bytes.
int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t count);

// The same on plain char texts.
inline int Plat_MbsICmp(const char* a, const char* b) {
    return _mbsicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
}
inline int Plat_MbsNbICmp(const char* a, const char* b, std::size_t count) {
    return _mbsnbicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b),
                      count);
}
// Case-folded copy of a text, for use as a lookup key.
void Plat_MbsFold(const char* text, std::size_t length, char* out);
