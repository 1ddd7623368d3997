/*
 * Applies the XOR stream in place, one word at a time, and reports through done whether anything
 * was changed. The two wrappers differ in when they zero the caller's key.
 */
#include "engine/data/Scramble.h"

namespace {

// Built from single bytes, so data needs no alignment and the host's byte order does not matter.
DWORD ReadWord(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void WriteWord(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

} // namespace

bool Descramble(const SCRAMBLEKEY* key, DWORD length, void* data, int* done) {
    if (done) *done = 0;
    if (!data || !key) return false;
    const DWORD mode = key->mode;
    if (mode == SCRAMBLE_NONE) return true;
    if (mode != SCRAMBLE_STREAM1 && mode != SCRAMBLE_STREAM2) return false;

    BYTE* bytes = static_cast<BYTE*>(data);
    const DWORD words = length / 4;
    DWORD c = key->seed;
    for (DWORD i = 0; i < words; ++i) {
        // In mode 1 the seed counts only as zero or not: seed 0 gives c = 1 and a first XOR value
        // of 0x9E3779BA, any other seed 0x9E3779B9.
        if ((i & (SCRAMBLE_BLOCK_WORDS - 1)) == 0) c = mode == SCRAMBLE_STREAM1 ? (c == 0 ? 1u : 0u) : ~c;
        c += SCRAMBLE_ADDEND;
        WriteWord(bytes + i * 4, ReadWord(bytes + i * 4) ^ c);
    }
    if (done) *done = 1;
    return true;
}

bool DescrambleKeepKey(SCRAMBLEKEY* key, DWORD length, void* data, int* done) {
    int applied = 0;
    const bool ok = Descramble(key, length, data, &applied);
    if (done) *done = applied;
    if (!applied && key) {
        key->mode = 0;
        key->seed = 0;
    }
    return ok;
}

bool DescrambleClearKey(SCRAMBLEKEY* key, DWORD length, void* data, int* done) {
    const bool ok = Descramble(key, length, data, done);
    // Success implies a key that is not null, so it needs no test here.
    if (ok) {
        key->mode = 0;
        key->seed = 0;
    }
    return ok;
}
