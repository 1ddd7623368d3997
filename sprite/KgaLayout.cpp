/*
 * Decodes the header, names, points, pieces and animation records of a KGA or KGX block from fixed
 * byte offsets. Kga_ReadHeader comes first, because the version it finds decides the form of the
 * point table and whether table offsets exist. Field reads whose result is ignored rely on a range
 * check made earlier, by the same function or by its caller.
 */
#include "sprite/KgaLayout.h"

#include <cstring>

namespace {

// Magic words by version, the KGX one first.
const char* const Magics[4][2] = {{"KGX0", "KGA2"}, {"KGX3", "KGA3"}, {"KGX4", "KGA4"}, {"KGX5", "KGA5"}};

// The low half is x and the high half y, both signed: 0xFFF60014 gives x 20 and y -10.
KgaPoint PointFromWord(uint32_t word) {
    return KgaPoint{static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)};
}

} // namespace

bool Kga_ReadHeader(const Plat_ByteReader& r, KgaHeader& h) {
    if (!r.Has(0, KGA_HEADER_SIZE)) return false;
    // The search runs only while the version is negative, so the header must arrive freshly
    // initialised. The inner break leaves one loop; this condition ends the other.
    for (int v = 0; v < 4 && h.version < 0; ++v)
        for (int k = 0; k < 2; ++k)
            if (std::memcmp(r.Data(), Magics[v][k], 4) == 0) {
                h.version = v;
                h.kgx = k == 0;
                break;
            }
    if (h.version < 0) return false;
    r.I16(4, h.images);
    r.I16(6, h.pieces);
    r.I16(8, h.pages);
    r.I16(10, h.animes);
    if (h.version < 3) return true;
    // These offsets reach byte 36, beyond the 12 bytes checked above, so each read has to be
    // tested.
    return r.U32(16, h.imageTable) && r.U32(20, h.pointTable) && r.U32(24, h.pieceTable) &&
           r.U32(28, h.transformTable) && r.U32(32, h.animeTable);
}

bool Kga_ReadName(const Plat_ByteReader& r, std::size_t offset, std::size_t field, std::string& out) {
    if (!r.Has(offset, field)) return false;
    const void* end = std::memchr(r.Data() + offset, 0, field);
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(r.Data() + offset),
               static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (r.Data() + offset)));
    return true;
}

bool Kga_HasRecords(const Plat_ByteReader& r, std::size_t offset, int64_t count, std::size_t size) {
    // A negative count is refused before the cast, which would turn it into a huge unsigned one.
    return count >= 0 && r.Has(offset, static_cast<std::size_t>(count) * size);
}

bool Kga_ReadPoints(const Plat_ByteReader& r, const KgaHeader& h, std::size_t& cursor,
                    std::vector<std::vector<KgaPoint>>& pages) {
    pages.clear();
    // A negative page count leaves no lists: version 1 then fails its record check, while later
    // versions succeed with nothing read.
    if (h.pages > 0) pages.resize(static_cast<std::size_t>(h.pages));
    if (h.version == 1) {
        if (!Kga_HasRecords(r, cursor, h.pages, 8)) return false;
        for (auto& points : pages) {
            uint32_t first = 0, second = 0;
            r.U32(cursor, first);
            r.U32(cursor + 4, second);
            cursor += 8;
            // An absent first point leaves the page empty, whatever the second word holds.
            if (first == KGA_NO_POINT) continue;
            points.push_back(PointFromWord(first));
            if (second != KGA_NO_POINT) points.push_back(PointFromWord(second));
        }
    } else if (h.version >= 2) {
        for (auto& points : pages) {
            uint32_t count = 0;
            if (!r.U32(cursor, count)) return false;
            cursor += 4;
            // Checked before the reserve, so a damaged count cannot demand memory the data could
            // not fill. On failure the cursor and the lists stay as far as they got.
            if (!Kga_HasRecords(r, cursor, count, 4)) return false;
            points.reserve(count);
            for (uint32_t i = 0; i < count; ++i, cursor += 4) {
                KgaPoint p{0, 0};
                r.I16(cursor, p.x);
                r.I16(cursor + 2, p.y);
                points.push_back(p);
            }
        }
    }
    return true;
}

KgaPieceRecord Kga_ReadPiece(const Plat_ByteReader& r, std::size_t offset) {
    KgaPieceRecord p{};
    r.U16(offset, p.image);
    r.U16(offset + 2, p.page);
    r.I16(offset + 4, p.x);
    r.I16(offset + 6, p.y);
    r.I16(offset + 8, p.width);
    r.I16(offset + 10, p.height);
    r.I16(offset + 12, p.offsetX);
    r.I16(offset + 14, p.offsetY);
    return p;
}

bool Kga_ReadAnime(const Plat_ByteReader& r, std::size_t offset, std::string& name, uint16_t& textOffset,
                   uint16_t& textLength) {
    if (!Kga_ReadName(r, offset, KGA_ANIME_NAME_SIZE, name) || name.empty()) return false;
    textOffset = textLength = 0;
    r.U16(offset + KGA_ANIME_NAME_SIZE, textOffset);
    r.U16(offset + KGA_ANIME_NAME_SIZE + 2, textLength);
    // The text offset counts from the start of the data, not from this record.
    return r.Has(textOffset, textLength);
}
