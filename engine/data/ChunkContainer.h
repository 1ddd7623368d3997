// A small container of identified chunks, optionally scrambled.
//
// Layout (little-endian, offsets from the container's start):
//   0 u32 container identifier   4 u32 total size, a multiple of 4
//   8 u32 scramble mode          12 u32 scramble seed
//  16 u32 version (1)            20 u32 chunk count
//  24 chunks: u32 identifier, u32 data size, data; then zero padding.
// Scrambling covers offset 16 to the end.
#pragma once

#include <vector>

#include "platform/win32/types.h"

inline constexpr DWORD CHUNK_HEADER_SIZE = 24;
inline constexpr DWORD CHUNK_VERSION = 1;

// ChunkWriter flags.
inline constexpr DWORD CHUNK_SORT = 1;     // chunks in identifier order
inline constexpr DWORD CHUNK_SCRAMBLE = 2; // mode 2 with the writer's seed

// How ChunkWriter releases a chunk's data.
enum ChunkDeleter {
    CHUNK_KEEP = 0,       // the caller keeps it
    CHUNK_FREE = 1,       // C runtime free
    CHUNK_LOCALFREE = 2,  // LocalFree
    CHUNK_GLOBALFREE = 3, // GlobalFree
};

class ChunkWriter {
  public:
    ChunkWriter(DWORD identifier, DWORD flags, DWORD seed);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The writer takes the data (released by its deleter kind); null data is
    // written as an empty chunk.
    void Add(DWORD identifier, DWORD size, void* data, int deleter);
    // Appends the container; false (output unchanged) when it would not fit
    // the 32-bit total.
    bool Write(std::vector<BYTE>& output);

  private:
    struct Item {
        DWORD identifier;
        DWORD size;
        void* data;
        int deleter;
    };
    DWORD identifier;
    DWORD flags;
    DWORD seed;
    std::vector<Item> items;
};

struct ChunkEntry {
    DWORD identifier;
    const BYTE* data;
    DWORD size;
};

class ChunkReader {
  public:
    // Without owned, the range is copied first. With owned, the range is the
    // reader's to change (it is descrambled in place) and outlives the reader.
    ChunkReader(BYTE* begin, BYTE* end, DWORD identifier, bool owned);
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    bool IsValid() const { return valid; }
    // The first chunk with the identifier, or null.
    const ChunkEntry* Find(DWORD identifier) const;
    const std::vector<ChunkEntry>& Chunks() const { return index; }

  private:
    bool Parse(BYTE* data, size_t length, DWORD identifier);

    std::vector<BYTE> copy;
    std::vector<ChunkEntry> index; // by identifier, file order among equals
    bool valid = false;
};
