/*
 * Finds the format and the samples in a WAVE image by stepping from chunk to chunk until both are
 * known, then checks that the format is plain mono or stereo PCM. Nothing is copied but the header
 * fields; the samples are described by offset and length, so the head of a file can be enough.
 */
#include "engine/media/WaveFile.h"

#include <cstring>

namespace {

constexpr WORD kFormatPcm = 1;
constexpr WORD kFormatExtensible = 0xFFFE;

// Built byte by byte, so the address needs no alignment. The top byte is widened to DWORD first,
// as shifting it as an int could reach the sign bit.
DWORD U32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD U16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

} // namespace

WaveResult Wave_Parse(const void* image, size_t size, WaveInfo* info) {
    const BYTE* b = static_cast<const BYTE*>(image);
    if (!b || size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return WAVE_NOT_RIFF;
    WaveInfo w{};
    bool haveFormat = false, haveData = false;
    size_t pos = 12;
    // pos never passes size, so the subtraction cannot wrap; a tail shorter than a chunk header
    // ends the walk.
    while (!(haveFormat && haveData) && size - pos >= 8) {
        const BYTE* chunk = b + pos;
        const DWORD length = U32(chunk + 4);
        const size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the declared length and the bytes present must cover the 16 bytes read below.
            if (length < 16 || size - body < 16) return WAVE_NO_FORMAT;
            const BYTE* f = b + body;
            w.formatTag = U16(f);
            w.channels = U16(f + 2);
            w.samplesPerSec = U32(f + 4);
            w.avgBytesPerSec = U32(f + 8);
            w.blockAlign = U16(f + 12);
            w.bitsPerSample = U16(f + 14);
            // An extensible header is PCM when its sub-format GUID begins with 1.
            if (w.formatTag == kFormatExtensible && length >= 40 && size - body >= 26 &&
                U16(f + 24) == kFormatPcm)
                w.formatTag = kFormatPcm;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // In the common layout the format body starts at 20 and is 16 long, so the data header
            // is at 36 and this offset is 44.
            w.dataOffset = static_cast<DWORD>(body);
            w.dataSize = length;
            const size_t present = size - body;
            // For a 4096-byte head with samples at 44 and 100000 declared, this is 4052.
            w.dataInImage = present < length ? static_cast<DWORD>(present) : length;
            haveData = true;
            if (!haveFormat) {
                // The format may follow the samples; only a whole image can tell.
                if (present < length) break;
            }
        }
        // Chunks are padded to even lengths; a length past the image ends the walk.
        const size_t next = static_cast<size_t>(length) + (length & 1);
        // Compared by subtraction to keep pos inside the image. Data already recorded stays valid
        // when this ends the walk, as with a cut-off sample block.
        if (next > size - body) break;
        pos = body + next;
    }
    if (!haveFormat) return WAVE_NO_FORMAT;
    if (!haveData) return WAVE_NO_DATA;
    if (w.formatTag != kFormatPcm) return WAVE_NOT_PCM;
    // The block size must agree with the other fields: 16-bit stereo needs 4. The average byte
    // rate is passed on unchecked.
    if (w.channels < 1 || w.channels > 2 || (w.bitsPerSample != 8 && w.bitsPerSample != 16) ||
        w.samplesPerSec < 100 || w.samplesPerSec > 200000 || w.blockAlign != w.channels * w.bitsPerSample / 8)
        return WAVE_BAD_FORMAT;
    // A null info asks for the verdict alone, and a failed parse leaves the caller's record
    // untouched.
    if (info) *info = w;
    return WAVE_OK;
}

const char* Wave_ResultText(WaveResult result) {
    switch (result) {
    case WAVE_OK:
        return "ok";
    case WAVE_NOT_RIFF:
        return "not a RIFF WAVE file";
    case WAVE_NO_FORMAT:
        return "no format chunk";
    case WAVE_NO_DATA:
        return "no data chunk";
    case WAVE_NOT_PCM:
        return "not PCM data";
    case WAVE_BAD_FORMAT:
        return "unsupported PCM format";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}
