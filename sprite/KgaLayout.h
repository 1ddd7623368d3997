// The byte layout of KGA/KGX animation files, read through one bounds-checked
// reader for both players of the files: the billboard reader and the
// SpriteAnime player (the layout is described in BillboardShare.h). Every
// reader here answers false rather than read past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/bytes.h"

constexpr std::size_t KGA_HEADER_SIZE = 12;
constexpr std::size_t KGA_IMAGE_RECORD_SIZE = 256;
constexpr std::size_t KGA_IMAGE_NAME_SIZE = 252;
constexpr std::size_t KGA_PIECE_RECORD_SIZE = 16;
constexpr std::size_t KGA_TRANSFORM_RECORD_SIZE = 28;
constexpr std::size_t KGA_ANIME_RECORD_SIZE = 36;
constexpr std::size_t KGA_ANIME_NAME_SIZE = 32;
constexpr uint32_t KGA_NO_POINT = 0x7FFF7FFFu;

struct KgaHeader {
    int version = -1; // 0 to 3
    bool kgx = false;
    int16_t images = 0;
    int16_t pieces = 0;
    int16_t pages = 0;
    int16_t animes = 0;
    // Version 3: where each table starts.
    uint32_t imageTable = 0;
    uint32_t pointTable = 0;
    uint32_t pieceTable = 0;
    uint32_t transformTable = 0;
    uint32_t animeTable = 0;
};

struct KgaPoint {
    int16_t x;
    int16_t y;
};

struct KgaPieceRecord {
    uint16_t image;
    uint16_t page;
    int16_t x, y, width, height; // of the image rectangle
    int16_t offsetX, offsetY;    // of its top left on the page
};

// False for a block shorter than the header or a magic of no version.
bool Kga_ReadHeader(const Plat_ByteReader& r, KgaHeader& h);
// Where the image table starts (the tables follow the header unless version 3 places them).
inline std::size_t Kga_FirstTable(const KgaHeader& h) {
    return h.version == 3 ? h.imageTable : KGA_HEADER_SIZE;
}
// A zero-terminated name within a fixed field; false when the field holds no terminator.
bool Kga_ReadName(const Plat_ByteReader& r, std::size_t offset, std::size_t field, std::string& out);
// Count records of a size from offset, for a count read from the file.
bool Kga_HasRecords(const Plat_ByteReader& r, std::size_t offset, int64_t count, std::size_t size);
// The point table at cursor, one list per page (none before version 1);
// cursor moves past it.
bool Kga_ReadPoints(const Plat_ByteReader& r, const KgaHeader& h, std::size_t& cursor,
                    std::vector<std::vector<KgaPoint>>& pages);
// A piece record whose place the caller checked with Kga_HasRecords.
KgaPieceRecord Kga_ReadPiece(const Plat_ByteReader& r, std::size_t offset);
// An animation record: its name (not empty) and the place of its text, which
// lies inside the data.
bool Kga_ReadAnime(const Plat_ByteReader& r, std::size_t offset, std::string& name, uint16_t& textOffset,
                   uint16_t& textLength);
