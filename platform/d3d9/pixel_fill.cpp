/*
 * Writes one pixel pattern over a rectangle: when no bit is to be kept it builds the first row and
 * copies it down, otherwise it merges each row with what the memory already holds.
 */
#include "platform/d3d9/pixel_fill.h"

#include <cstdint>
#include <cstring>
#include <vector>

void Plat_D3DFillPixels(BYTE* first, size_t pitch, size_t width, size_t height, UINT bpp, const BYTE* set,
                        const BYTE* keep) {
    if (width == 0 || height == 0 || bpp == 0) return;
    bool keepsAny = false;
    for (UINT i = 0; i < bpp; ++i)
        keepsAny |= keep[i] != 0;
    const size_t rowBytes = width * bpp;
    if (!keepsAny) {
        // The first row from the pixel by doubling, then copied to the others.
        std::memcpy(first, set, bpp);
        for (size_t done = bpp; done < rowBytes;) {
            // Copying what is already filled doubles it each round, and n never exceeds done, so
            // source and target do not overlap: 5 pixels of 4 bytes grow as 4, 8, 16, 20.
            const size_t n = done < rowBytes - done ? done : rowBytes - done;
            std::memcpy(first + done, first, n);
            done += n;
        }
        for (size_t y = 1; y < height; ++y)
            std::memcpy(first + y * pitch, first, rowBytes);
        return;
    }
    // The row's pattern once, then eight bytes at a time.
    std::vector<BYTE> setRow(rowBytes);
    std::vector<BYTE> keepRow(rowBytes);
    for (size_t at = 0; at < rowBytes; ++at) {
        setRow[at] = set[at % bpp];
        keepRow[at] = keep[at % bpp];
    }
    for (size_t y = 0; y < height; ++y) {
        BYTE* p = first + y * pitch;
        size_t at = 0;
        for (; at + 8 <= rowBytes; at += 8) {
            std::uint64_t v, k, b;
            std::memcpy(&v, p + at, 8);
            std::memcpy(&k, keepRow.data() + at, 8);
            std::memcpy(&b, setRow.data() + at, 8);
            // Bits in neither mask become 0: a byte 0xAB with keep 0xF0 and set 0x05 gives 0xA5.
            v = (v & k) | b;
            std::memcpy(p + at, &v, 8);
        }
        for (; at < rowBytes; ++at)
            p[at] = static_cast<BYTE>((p[at] & keepRow[at]) | setRow[at]);
    }
}
