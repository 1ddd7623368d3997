/*
 * Walks text one character at a time, taking two bytes for a double-byte character and lowering A
 * to Z elsewhere. Both comparisons share one loop, and the folded copy follows the same lead-byte
 * range.
 */
#include "platform/win32/mbstring.h"

namespace {

bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

int Compare(const unsigned char* a, const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        unsigned char ca = a[i], cb = b[i];
        if (IsLead(ca) && IsLead(cb) && a[i + 1] && b[i + 1]) {
            if (ca != cb) return ca < cb ? -1 : 1;
            // The count ends inside this character, so equal lead bytes are enough.
            if (i + 1 >= n) return 0;
            unsigned char ta = a[i + 1], tb = b[i + 1];
            if (ta != tb) return ta < tb ? -1 : 1;
            i += 2;
            continue;
        }
        // A lead byte never equals a folded single-byte character, so a
        // mismatch of kinds ends the comparison here.
        unsigned char fa = (IsLead(ca) && a[i + 1]) ? ca : Lower(ca);
        unsigned char fb = (IsLead(cb) && b[i + 1]) ? cb : Lower(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
        if (fa == 0) return 0;
        ++i;
    }
    return 0;
}

} // namespace

int _mbsicmp(const unsigned char* a, const unsigned char* b) {
    // The largest count leaves the terminating zero to end the loop.
    return Compare(a, b, static_cast<std::size_t>(-1));
}

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t count) {
    return Compare(a, b, count);
}

// Writes exactly `length` bytes and no terminator.
void Plat_MbsFold(const char* text, std::size_t length, char* out) {
    std::size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte in the last position has no trail byte and is copied as a single byte.
        if (IsLead(c) && i + 1 < length) {
            out[i] = text[i];
            out[i + 1] = text[i + 1];
            i += 2;
            continue;
        }
        out[i] = static_cast<char>(Lower(c));
        ++i;
    }
}
