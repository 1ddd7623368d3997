/*
 * Reads BMP files into top-down B G R A rows and writes such rows back out as bottom-up BMP.
 * ReadBmp first runs ParseHeader, which checks the header and reduces its variants to one
 * BmpHeader, then DecodePixels if pixels are wanted. DecodePixels relies on those checks: a
 * nonzero size within the limits, a known bit count and a palette that lies inside the file.
 * Plat_EncodeBmp stands apart and shares only the header constants.
 */
#include <bit>
#include <cstring>
#include <new>

#include "platform/d3dx9/bytes.h"
#include "platform/d3dx9/image_codecs.h"

namespace {

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_ALPHABITFIELDS = 6;
constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::size_t INFO_HEADER_SIZE = 40;

// One colour channel packed under a bit mask.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds the lowest set bit and the length of the run of ones from there: 0x07E0 gives shift 5
    // and 6 bits. Ones above a gap in the mask are not counted. A zero mask returns early, as a
    // shift by 32 would be undefined.
    explicit Channel(DWORD m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::countr_one(m >> shift);
    }
    // Brings the channel to 8 bits; a channel without a mask gives the value of missing.
    BYTE Extract(DWORD px, BYTE missing) const {
        if (!mask) return missing;
        // The 64-bit one keeps the shift defined for a channel of 32 bits.
        const std::uint64_t v = (px >> shift) & ((std::uint64_t{1} << bits) - 1);
        // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 255.
        if (bits >= 8) return static_cast<BYTE>(v >> (bits - 8));
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        // Narrow channels are scaled with rounding so that full stays full: for 5 bits, 31 gives
        // 7920 / 31 = 255 and 16 gives 4095 / 31 = 132.
        return static_cast<BYTE>((v * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    UINT width = 0;
    UINT height = 0;
    bool topDown = false;
    UINT bitCount = 0;
    bool bitfields = false;
    Channel r, g, b, a;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntrySize = 4;
    UINT paletteCount = 0;
    std::size_t pixelOffset = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

HRESULT Fail(const char* reason) {
    d3dx_image::LogFailure("BMP", reason);
    return D3DXERR_INVALIDDATA;
}

// Names the format in the file for the description; the decoded pixels are 32-bit whatever it
// says. Masks that match no listed layout are reported as A8R8G8B8 or X8R8G8B8, depending on
// whether there is an alpha mask.
D3DFORMAT FormatOf(const BmpHeader& h) {
    if (h.bitCount <= 8) return D3DFMT_P8;
    if (h.bitCount == 24) return D3DFMT_R8G8B8;
    const DWORD r = h.r.mask, g = h.g.mask, b = h.b.mask, a = h.a.mask;
    if (h.bitCount == 16) {
        if (r == 0xF800 && g == 0x07E0 && b == 0x001F && !a) return D3DFMT_R5G6B5;
        if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (r == 0x0F00 && g == 0x00F0 && b == 0x000F) return a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        return a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
    if (r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000) return a ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
    return a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// Offsets here count from the start of the file, so a field of the info header lies 14 bytes
// further than in the header itself. h may be partly filled when this fails.
HRESULT ParseHeader(const Plat_ByteReader& r, BmpHeader& h) {
    std::uint32_t offBits = 0, headerSize = 0;
    if (!r.U32(10, offBits) || !r.U32(FILE_HEADER_SIZE, headerSize)) return Fail("truncated header");
    h.pixelOffset = offBits;

    // Wider than the fields in the file, so the most negative 32-bit height can be negated below
    // without overflow.
    std::int64_t width = 0, height = 0;
    DWORD compression = BI_RGB;
    DWORD colorsUsed = 0;
    std::size_t masksOffset = 0;
    std::size_t maskCount = 0;
    if (headerSize == 12) {
        // The old core header: 16-bit sizes and 3-byte palette entries.
        std::uint16_t w, hh, bpp;
        if (!r.U16(18, w) || !r.U16(20, hh) || !r.U16(24, bpp)) return Fail("truncated header");
        width = w;
        height = hh;
        h.bitCount = bpp;
        h.paletteEntrySize = 3;
        h.paletteOffset = FILE_HEADER_SIZE + 12;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        std::int32_t w, hh;
        std::uint16_t bpp;
        if (!r.Has(FILE_HEADER_SIZE, headerSize) || !r.I32(18, w) || !r.I32(22, hh) || !r.U16(28, bpp) ||
            !r.U32(30, compression) || !r.U32(46, colorsUsed))
            return Fail("truncated header");
        width = w;
        height = hh;
        h.bitCount = bpp;
        // The palette follows the header at its stated size, so a 40-byte header puts it at 54.
        h.paletteOffset = FILE_HEADER_SIZE + headerSize;
        if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
            maskCount = compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (headerSize >= 52) {
                // Larger headers hold the masks inside, at the offset where a plain header ends.
                // The palette offset therefore stays as it is, and from 56 bytes on the fourth
                // mask is alpha.
                masksOffset = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
                if (headerSize >= 56) maskCount = 4;
            } else {
                // The masks follow a plain info header, ahead of any palette.
                masksOffset = h.paletteOffset;
                // Three masks move the palette from 54 to 66, four to 70.
                h.paletteOffset += maskCount * 4;
            }
        }
    } else {
        return Fail("unknown header size");
    }

    // A negative height marks rows stored top first; only its magnitude is kept.
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    if (width <= 0 || height == 0) return Fail("empty picture");
    if (!d3dx_image::CheckSize("BMP", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return D3DXERR_INVALIDDATA;
    h.width = static_cast<UINT>(width);
    h.height = static_cast<UINT>(height);

    // After this switch the bit count is one of six known values, which the palette shift below
    // and the pixel switch in DecodePixels depend on. Masks are accepted for 16 and 32 bits only.
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (compression != BI_RGB) return Fail("unsupported compression");
        break;
    case 16:
    case 32:
        if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
            return Fail("unsupported compression");
        break;
    default:
        return Fail("unsupported bit count");
    }

    if (maskCount) {
        h.bitfields = true;
        std::uint32_t m[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < maskCount; ++i)
            if (!r.U32(masksOffset + i * 4, m[i])) return Fail("truncated header");
        // A 16-bit pixel has nothing above bit 15, so mask bits up there are dropped before the
        // shifts and widths are worked out.
        if (h.bitCount == 16)
            for (auto& v : m)
                v &= 0xFFFF;
        h.r = Channel(m[0]), h.g = Channel(m[1]), h.b = Channel(m[2]), h.a = Channel(m[3]);
    } else if (h.bitCount == 16) {
        // Default layout without masks: 5 bits each. The alpha channel keeps its zero mask, so bit
        // 15 is ignored and pixels come out opaque.
        h.r = Channel(0x7C00), h.g = Channel(0x03E0), h.b = Channel(0x001F);
    } else if (h.bitCount == 32) {
        // The top byte gets no mask here, so its content does not reach the alpha.
        h.r = Channel(0x00FF0000), h.g = Channel(0x0000FF00), h.b = Channel(0x000000FF);
    }

    if (h.bitCount <= 8) {
        const UINT maxColors = 1u << h.bitCount;
        // A count of 0 means a full palette, and a larger one is cut to what the bit count can
        // address: at 4 bits, 0 and 300 both give 16.
        h.paletteCount = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        if (!r.Has(h.paletteOffset, h.paletteCount * h.paletteEntrySize)) return Fail("truncated palette");
    }
    h.format = FormatOf(h);
    return D3D_OK;
}

// Expands the rows of a parsed header into the image. The whole extent is checked once up front,
// so the pixel loop reads without further tests.
HRESULT DecodePixels(const Plat_ByteReader& r, const BmpHeader& h, Plat_Image* image) {
    const std::uint64_t rowBits = std::uint64_t{h.width} * h.bitCount;
    // Rows are padded to 4 bytes. Three pixels at 24 bits are 72 bits: the stride is 12, of which
    // 9 bytes are used, so two rows need 12 + 9 = 21 bytes.
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    // The last row may go without its padding.
    const std::uint64_t needed = stride * (h.height - 1) + rowBytes;
    // The offset is compared first so that the subtraction cannot wrap.
    if (h.pixelOffset > r.Size() || needed > r.Size() - h.pixelOffset) return Fail("truncated pixel data");

    // Full 256 entries, whatever the file's count, so an 8-bit index is always inside the table.
    BYTE palette[256][4] = {};
    for (UINT i = 0; i < h.paletteCount; ++i) {
        const BYTE* e = r.Data() + h.paletteOffset + i * h.paletteEntrySize;
        // Entries are stored blue, green, red, the order of the output. A fourth byte, where there
        // is one, is not used as alpha.
        palette[i][0] = e[0], palette[i][1] = e[1], palette[i][2] = e[2], palette[i][3] = 0xFF;
    }
    // Indices beyond the palette read as black.
    for (UINT i = h.paletteCount; i < 256; ++i)
        palette[i][3] = 0xFF;

    // Comes after the length check, so a short file with a large claimed size allocates nothing.
    if (!d3dx_image::AllocatePixels("BMP", image, h.width, h.height)) return E_OUTOFMEMORY;
    for (UINT y = 0; y < h.height; ++y) {
        // Bottom-up files hold the last row first: with height 3, output row 0 is read from stored
        // row 2.
        const UINT srcRow = h.topDown ? y : h.height - 1 - y;
        const BYTE* src = r.Data() + h.pixelOffset + srcRow * stride;
        BYTE* dst = image->Pixels.data() + std::size_t{y} * h.width * 4;
        for (UINT x = 0; x < h.width; ++x, dst += 4) {
            switch (h.bitCount) {
            case 1:
            case 4:
            case 8: {
                const std::uint64_t bit = std::uint64_t{x} * h.bitCount;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // which is byte 1 with shift 0, the low half.
                const UINT shift = 8 - h.bitCount - static_cast<UINT>(bit % 8);
                const UINT index = (src[bit / 8] >> shift) & ((1u << h.bitCount) - 1);
                std::memcpy(dst, palette[index], 4);
                break;
            }
            case 24:
                dst[0] = src[x * 3], dst[1] = src[x * 3 + 1], dst[2] = src[x * 3 + 2], dst[3] = 0xFF;
                break;
            case 16:
            case 32: {
                DWORD px;
                if (h.bitCount == 16)
                    px = static_cast<DWORD>(src[x * 2] | (src[x * 2 + 1] << 8));
                else
                    px = static_cast<DWORD>(src[x * 4]) | (static_cast<DWORD>(src[x * 4 + 1]) << 8) |
                         (static_cast<DWORD>(src[x * 4 + 2]) << 16) |
                         (static_cast<DWORD>(src[x * 4 + 3]) << 24);
                dst[0] = h.b.Extract(px, 0), dst[1] = h.g.Extract(px, 0), dst[2] = h.r.Extract(px, 0);
                // Without an alpha mask the pixel is opaque, while a missing colour channel above
                // reads as 0.
                dst[3] = h.a.Extract(px, 0xFF);
                break;
            }
            }
        }
    }
    return D3D_OK;
}

// Writes low byte first and does not grow the vector; the bytes must already exist.
void Put16(std::vector<BYTE>& v, std::size_t at, std::uint16_t x) {
    v[at] = static_cast<BYTE>(x), v[at + 1] = static_cast<BYTE>(x >> 8);
}
void Put32(std::vector<BYTE>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<BYTE>(x >> (8 * i));
}

} // namespace

namespace d3dx_image {

// Fills info once the header is accepted, before any pixel is decoded. With a null image the pixel
// data is not looked at, so a file cut off after its header still gets a description.
HRESULT ReadBmp(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image) {
    const Plat_ByteReader r(data, size);
    BmpHeader h;
    HRESULT hr = ParseHeader(r, h);
    if (FAILED(hr)) return hr;
    FillInfo(info, h.width, h.height, h.format, D3DXIFF_BMP);
    if (image) hr = DecodePixels(r, h, image);
    return hr;
}

} // namespace d3dx_image

HRESULT Plat_EncodeBmp(const BYTE* pixels, UINT width, UINT height, UINT pitch, UINT bitCount,
                       std::vector<BYTE>* file) {
    // The pitch is compared in 64 bits and must cover a whole source row of 4-byte pixels, also
    // when 24 bits are written.
    if (!pixels || !file || (bitCount != 24 && bitCount != 32) || width == 0 || height == 0 ||
        width > PLAT_IMAGE_MAX_SIDE || height > PLAT_IMAGE_MAX_SIDE || pitch < std::uint64_t{width} * 4)
        return D3DERR_INVALIDCALL;
    const std::size_t bytesPerPixel = bitCount / 8;
    // Rounds a row up to 4 bytes: 3 pixels at 24 bits take 9 bytes and are stored as 12.
    const std::size_t stride = (std::size_t{width} * bytesPerPixel + 3) / 4 * 4;
    const std::size_t imageSize = stride * height;
    const std::size_t headers = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    try {
        // Zero filling supplies the row padding and the header fields not set below.
        file->assign(headers + imageSize, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::vector<BYTE>& f = *file;
    f[0] = 'B', f[1] = 'M';
    // Fits 32 bits: the largest accepted picture takes 16384 * 16384 * 4 bytes, which is 2^30,
    // plus 54.
    Put32(f, 2, static_cast<std::uint32_t>(headers + imageSize));
    Put32(f, 10, static_cast<std::uint32_t>(headers));
    Put32(f, 14, INFO_HEADER_SIZE);
    Put32(f, 18, width);
    Put32(f, 22, height); // positive: bottom-up rows
    Put16(f, 26, 1);
    Put16(f, 28, static_cast<std::uint16_t>(bitCount));
    Put32(f, 30, BI_RGB);
    Put32(f, 34, static_cast<std::uint32_t>(imageSize));
    for (UINT y = 0; y < height; ++y) {
        // Takes source rows from the last to the first, to match the positive height.
        const BYTE* src = pixels + std::size_t{height - 1 - y} * pitch;
        BYTE* dst = f.data() + headers + y * stride;
        for (UINT x = 0; x < width; ++x, src += 4, dst += bytesPerPixel)
            std::memcpy(dst, src, bytesPerPixel);
    }
    return D3D_OK;
}
