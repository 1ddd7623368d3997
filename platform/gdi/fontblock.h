// The block of font records that the game carries in its program file and
// that the font chooser rewrites. Both programs find it by its marker, so the
// block may sit anywhere in the file.
//
// Layout, little-endian, 264 bytes:
//     0  16 bytes  marker
//    16  uint32    version (FONTBLOCK_VERSION)
//    20  uint32    record count (FONTBLOCK_RECORDS)
//    24  4 x 60    LOGFONTA records: message font, menu font, window font and
//                  the status font, which the chooser leaves alone
//
// A sound block is the only one in its file, has this version and count, the
// same character set 128, 134 or 136 in its first three records, and a NUL in
// every record's 32-byte face field.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/gdi/gdi.h"

constexpr DWORD FONTBLOCK_VERSION = 1;
constexpr DWORD FONTBLOCK_RECORDS = 4;
constexpr DWORD FONTBLOCK_REWRITTEN = 3; // the first three records' faces
constexpr size_t FONTBLOCK_MARKER_SIZE = 16;

struct FontBlock {
    unsigned char marker[FONTBLOCK_MARKER_SIZE];
    DWORD version;
    DWORD count;
    LOGFONTA records[FONTBLOCK_RECORDS];
};
static_assert(sizeof(FontBlock) == 264);
static_assert(offsetof(FontBlock, records) == 24);
static_assert(std::endian::native == std::endian::little);

enum class FontBlockStatus {
    Ok,
    NoBlock,
    TwoBlocks,
    Truncated,
    BadVersion,
    BadCount,
    BadCharset,
    BadFace,
    NoFace,
    FaceTooLong,
    ReadFailed,
    WriteFailed,
};
const char* Plat_FontBlockStatusText(FontBlockStatus status);

namespace fontblock_detail {
// The marker is kept masked so that no other place of a program holds it.
inline constexpr unsigned char kMaskedMarker[FONTBLOCK_MARKER_SIZE] = {
    0x0D, 0x29, 0x33, 0x2E, 0x35, 0x32, 0x1A, 0x33, 0x32, 0x28, 0x2F, 0x5C, 0x22, 0x8D, 0x64, 0xFA};
inline constexpr unsigned char kMask = 0x5C;
} // namespace fontblock_detail

// The block of the program that carries the records; evaluate it at compile
// time only.
consteval FontBlock Plat_MakeFontBlock(const LOGFONTA (&records)[FONTBLOCK_RECORDS]) {
    FontBlock block{};
    for (size_t i = 0; i < FONTBLOCK_MARKER_SIZE; ++i)
        block.marker[i] =
            static_cast<unsigned char>(fontblock_detail::kMaskedMarker[i] ^ fontblock_detail::kMask);
    block.version = FONTBLOCK_VERSION;
    block.count = FONTBLOCK_RECORDS;
    for (DWORD i = 0; i < FONTBLOCK_RECORDS; ++i)
        block.records[i] = records[i];
    return block;
}

// Finds the one block in a file's bytes and checks it; on success copies it
// and its offset out.
FontBlockStatus Plat_FindFontBlock(const unsigned char* data, size_t size, FontBlock* block, size_t* offset);
// The same for a file by its native name.
FontBlockStatus Plat_ReadFontBlock(const char* path, FontBlock* block);
// Writes the face (code page 936, at most 31 bytes) and a NUL into the first
// three records' face fields; the bytes behind the NUL keep their values.
// The file is checked first and left unchanged on any failure; the new file
// replaces it by a rename and keeps its mode. Failures are logged.
FontBlockStatus Plat_WriteFontFaces(const char* path, const char* face);
