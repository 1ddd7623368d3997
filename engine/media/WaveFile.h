// The layout of a RIFF WAVE image: its format and where its samples are. The
// chunks are walked by name, so a file with other chunks before its samples
// (lists, cue points, fact) plays from the right byte.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

enum WaveResult {
    WAVE_OK = 0,
    WAVE_NOT_RIFF,   // no "RIFF" ... "WAVE" header
    WAVE_NO_FORMAT,  // no whole "fmt " chunk before the image ends
    WAVE_NO_DATA,    // no "data" chunk header before the image ends
    WAVE_NOT_PCM,    // compressed samples
    WAVE_BAD_FORMAT, // PCM that no sound buffer takes (channels, bits, rate, block size)
};

struct WaveInfo {
    WORD formatTag;
    WORD channels;
    DWORD samplesPerSec;
    DWORD avgBytesPerSec;
    WORD blockAlign;
    WORD bitsPerSample;
    DWORD dataOffset;  // first sample byte from the start of the file
    DWORD dataSize;    // as the data chunk declares it
    DWORD dataInImage; // of those, the bytes present in the image
};

// Reads the layout from the first bytes of a file (the whole file or only its
// head). Only WAVE_OK fills the whole record.
WaveResult Wave_Parse(const void* image, size_t size, WaveInfo* info);
// A short English text for the log.
const char* Wave_ResultText(WaveResult result);
