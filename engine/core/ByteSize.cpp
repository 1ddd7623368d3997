/*
 * Turns a byte count into short text, dividing by 1024 until the value is below 1024 or the unit
 * is TB.
 */
#include "engine/core/ByteSize.h"

#include <cstdio>

namespace {
const char* const kUnits[] = {"byte", "KB", "MB", "GB", "TB"};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
constexpr int kRing = 4;
char g_text[kRing][32];
int g_next = 0;
} // namespace

const char* FormatByteSize(ULONGLONG bytes) {
    ULONGLONG count = bytes;
    ULONGLONG fraction = 0;
    int unit = 0;
    if (count >= 1024) {
        while (unit + 1 < kUnitCount) {
            // Must precede the division, which drops the remainder. For 1572864 bytes the second
            // pass has 1536 KB: 512 * 100 / 1024 = 50, giving "1.50MB".
            fraction = ((count % 1024) * 100) / 1024;
            count /= 1024;
            ++unit;
            if (count < 1024) break;
        }
    }
    // The returned text is overwritten by the fourth later call.
    char* text = g_text[g_next];
    g_next = (g_next + 1) % kRing;
    if (unit >= 2)
        std::snprintf(text, sizeof g_text[0], "%llu.%02llu%s", static_cast<unsigned long long>(count),
                      static_cast<unsigned long long>(fraction), kUnits[unit]);
    else
        std::snprintf(text, sizeof g_text[0], "%llu%s", static_cast<unsigned long long>(count), kUnits[unit]);
    return text;
}
