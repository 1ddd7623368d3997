// The data files' XOR stream. Record tables and command containers may keep
// their contents scrambled, keyed by a mode and a seed stored in their header.
//
// Stream (modes 1 and 2): the data is taken as little-endian 32-bit words; a
// 32-bit state c starts as the seed. Before every word whose index is a
// multiple of SCRAMBLE_BLOCK_WORDS, c is replaced: mode 1 by its logical
// negation (c == 0 ? 1 : 0), mode 2 by its bitwise complement. Then
// c += SCRAMBLE_ADDEND (wrapping) and the word is XORed with c. 1 to 3 trailing
// bytes are left as they are. The pass is its own inverse.
#pragma once

#include "platform/win32/types.h"

// Every scrambled data file ever written depends on these two values: they
// must never change.
inline constexpr DWORD SCRAMBLE_BLOCK_WORDS = 256; // a power of two
inline constexpr DWORD SCRAMBLE_ADDEND = 0x9E3779B9u;
static_assert((SCRAMBLE_BLOCK_WORDS & (SCRAMBLE_BLOCK_WORDS - 1)) == 0);

inline constexpr DWORD SCRAMBLE_NONE = 0;
inline constexpr DWORD SCRAMBLE_STREAM1 = 1;
inline constexpr DWORD SCRAMBLE_STREAM2 = 2;

// As stored in a file header: mode, then seed.
struct SCRAMBLEKEY {
    DWORD mode;
    DWORD seed;
};
static_assert(sizeof(SCRAMBLEKEY) == 8);

// False for null data or key, or an invalid mode (the data is then untouched).
// done (optional) becomes 1 only when mode 1 or 2 was applied.
bool Descramble(const SCRAMBLEKEY* key, DWORD length, void* data, int* done);
// As Descramble; zeroes the key when nothing was applied (for writers).
bool DescrambleKeepKey(SCRAMBLEKEY* key, DWORD length, void* data, int* done);
// As Descramble; zeroes the key after every successful call, so that the image
// reads as plain afterwards (for readers).
bool DescrambleClearKey(SCRAMBLEKEY* key, DWORD length, void* data, int* done);
