/*
 * Describes Direct3D 9 pixel and vertex formats and converts single colour and depth values to and
 * from their stored bytes. Two tables drive the colour side: kSizes gives the bits per pixel and
 * kLayouts the place of each channel, and both are searched from the start on every call. Encoding
 * and decoding look up the layout, convert each channel between 8 bits and its stored width, and
 * move the pixel through a 32-bit value, lowest byte first. Depth encoding has its layouts in a
 * switch instead, and merges into the pixel already there.
 */
#include "platform/d3d9/formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct FormatSize {
    D3DFORMAT format;
    UINT bits;
};

// Every size is a whole number of bytes, which Plat_D3DFormatBytes relies on when it divides by 8.
// Block-compressed formats are not listed and so report 0.
constexpr FormatSize kSizes[] = {
    {D3DFMT_R8G8B8, 24},
    {D3DFMT_A8R8G8B8, 32},
    {D3DFMT_X8R8G8B8, 32},
    {D3DFMT_R5G6B5, 16},
    {D3DFMT_X1R5G5B5, 16},
    {D3DFMT_A1R5G5B5, 16},
    {D3DFMT_A4R4G4B4, 16},
    {D3DFMT_R3G3B2, 8},
    {D3DFMT_A8, 8},
    {D3DFMT_A8R3G3B2, 16},
    {D3DFMT_X4R4G4B4, 16},
    {D3DFMT_A2B10G10R10, 32},
    {D3DFMT_A8B8G8R8, 32},
    {D3DFMT_X8B8G8R8, 32},
    {D3DFMT_G16R16, 32},
    {D3DFMT_A2R10G10B10, 32},
    {D3DFMT_A16B16G16R16, 64},
    {D3DFMT_A8P8, 16},
    {D3DFMT_P8, 8},
    {D3DFMT_L8, 8},
    {D3DFMT_A8L8, 16},
    {D3DFMT_A4L4, 8},
    {D3DFMT_V8U8, 16},
    {D3DFMT_L6V5U5, 16},
    {D3DFMT_X8L8V8U8, 32},
    {D3DFMT_Q8W8V8U8, 32},
    {D3DFMT_V16U16, 32},
    {D3DFMT_A2W10V10U10, 32},
    {D3DFMT_D16_LOCKABLE, 16},
    {D3DFMT_D32, 32},
    {D3DFMT_D15S1, 16},
    {D3DFMT_D24S8, 32},
    {D3DFMT_D24X8, 32},
    {D3DFMT_D24X4S4, 32},
    {D3DFMT_D16, 16},
    {D3DFMT_L16, 16},
    {D3DFMT_D32F_LOCKABLE, 32},
    {D3DFMT_D24FS8, 32},
    {D3DFMT_INDEX16, 16},
    {D3DFMT_INDEX32, 32},
    {D3DFMT_Q16W16V16U16, 64},
    {D3DFMT_R16F, 16},
    {D3DFMT_G16R16F, 32},
    {D3DFMT_A16B16G16R16F, 64},
    {D3DFMT_R32F, 32},
    {D3DFMT_G32R32F, 64},
    {D3DFMT_A32B32G32R32F, 128},
    {D3DFMT_CxV8U8, 16},
};

// Channel layout of the colour formats: bit width and position of A, R, G, B
// (luminance formats put L in R, G and B).
struct ColorLayout {
    D3DFORMAT format;
    // Shifts count from the lowest bit of the pixel value: R5G6B5 has red at 11, green at 5 and
    // blue at 0. A width of 0 means the channel is not stored.
    BYTE aBits, aShift, rBits, rShift, gBits, gShift, bBits, bShift;
    // When set, the red width and shift describe L, and the green and blue entries are not used.
    bool luminance;
};

// A format added here also needs an entry in kSizes, or its byte size is 0 and no pixel bytes are
// read or written. It must fit in 32 bits, since pixels pass through a DWORD.
constexpr ColorLayout kLayouts[] = {
    {D3DFMT_A8R8G8B8, 8, 24, 8, 16, 8, 8, 8, 0, false},
    {D3DFMT_X8R8G8B8, 0, 0, 8, 16, 8, 8, 8, 0, false},
    {D3DFMT_R8G8B8, 0, 0, 8, 16, 8, 8, 8, 0, false},
    {D3DFMT_R5G6B5, 0, 0, 5, 11, 6, 5, 5, 0, false},
    {D3DFMT_X1R5G5B5, 0, 0, 5, 10, 5, 5, 5, 0, false},
    {D3DFMT_A1R5G5B5, 1, 15, 5, 10, 5, 5, 5, 0, false},
    {D3DFMT_A4R4G4B4, 4, 12, 4, 8, 4, 4, 4, 0, false},
    {D3DFMT_X4R4G4B4, 0, 0, 4, 8, 4, 4, 4, 0, false},
    {D3DFMT_R3G3B2, 0, 0, 3, 5, 3, 2, 2, 0, false},
    {D3DFMT_A8R3G3B2, 8, 8, 3, 5, 3, 2, 2, 0, false},
    {D3DFMT_A8, 8, 0, 0, 0, 0, 0, 0, 0, false},
    {D3DFMT_A8B8G8R8, 8, 24, 8, 0, 8, 8, 8, 16, false},
    {D3DFMT_X8B8G8R8, 0, 0, 8, 0, 8, 8, 8, 16, false},
    {D3DFMT_A2R10G10B10, 2, 30, 10, 20, 10, 10, 10, 0, false},
    {D3DFMT_A2B10G10R10, 2, 30, 10, 0, 10, 10, 10, 20, false},
    {D3DFMT_L8, 0, 0, 8, 0, 0, 0, 0, 0, true},
    {D3DFMT_A8L8, 8, 8, 8, 0, 0, 0, 0, 0, true},
    {D3DFMT_A4L4, 4, 4, 4, 0, 0, 0, 0, 0, true},
    {D3DFMT_L16, 0, 0, 16, 0, 0, 0, 0, 0, true},
};

const ColorLayout* FindLayout(D3DFORMAT format) {
    for (const ColorLayout& layout : kLayouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

// 8-bit channel to n bits: the high bits are kept.
DWORD Narrow(DWORD v8, BYTE bits) {
    // Wider channels are filled by repeating the top bits below, so that full intensity stays
    // full: 0xFF to 10 bits is 0x3FC | 0x3 = 0x3FF.
    if (bits >= 8) return (v8 << (bits - 8)) | (bits > 8 ? v8 >> (16 - bits) : 0);
    return v8 >> (8 - bits);
}

// n-bit channel to 8 bits by replicating its bits.
DWORD Widen(DWORD v, BYTE bits) {
    // Without this test a width of 0 would never advance the loop below.
    if (bits == 0) return 0xFF;
    if (bits >= 8) return v >> (bits - 8);
    DWORD out = 0;
    int filled = 0;
    while (filled < 8) {
        // Copies are appended until at least 8 bits are there. A 5-bit 10000 becomes 1000010000
        // after two rounds.
        out = (out << bits) | v;
        filled += bits;
    }
    // Drops the surplus low bits: those 10 bits shifted right by 2 give 10000100, or 0x84, and a
    // full 0x1F gives 0xFF.
    return (out >> (filled - 8)) & 0xFF;
}

// Assembles the value byte by byte, so the pixel needs no alignment. The count must be at most 4,
// the width of the result.
DWORD ReadPixel(const BYTE* pixel, UINT bytes) {
    DWORD v = 0;
    for (UINT i = 0; i < bytes; ++i)
        v |= static_cast<DWORD>(pixel[i]) << (8 * i);
    return v;
}

// Writes exactly the given number of bytes, so a 3-byte R8G8B8 pixel does not spill into its
// neighbour.
void WritePixel(BYTE* pixel, UINT bytes, DWORD v) {
    for (UINT i = 0; i < bytes; ++i)
        pixel[i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

UINT Plat_D3DFormatBits(D3DFORMAT format) {
    for (const FormatSize& size : kSizes)
        if (size.format == format) return size.bits;
    return 0;
}

UINT Plat_D3DFormatBytes(D3DFORMAT format) {
    return Plat_D3DFormatBits(format) / 8;
}

// Plat_D3DEncodeDepth handles the same set of formats; one added here needs a case there too.
bool Plat_D3DIsDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
        return true;
    default:
        return format == D3DFMT_D32F_LOCKABLE || format == D3DFMT_D24FS8;
    }
}

// These are the formats for which Plat_D3DEncodeDepth writes stencil bits.
bool Plat_D3DHasStencil(D3DFORMAT format) {
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 ||
           format == D3DFMT_D24FS8;
}

bool Plat_D3DIsLockableDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
}

bool Plat_D3DIsColorFormat(D3DFORMAT format) {
    return FindLayout(format) != nullptr;
}

// Returns false and leaves the pixel alone if the format has no layout. For R5G6B5, 0xFFFF8000
// gives red 31 << 11 and green 32 << 5, together 0xFC00, stored as the bytes 00 FC.
bool Plat_D3DEncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* pixel) {
    const ColorLayout* layout = FindLayout(format);
    if (!layout) return false;
    const DWORD a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    DWORD v = 0;
    if (layout->luminance) {
        // Rec. 601 luma, as colour fills into luminance formats give.
        const DWORD l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
        // The luma weights add up to 256, so white gives (65280 + 128) >> 8 = 255 and grey levels
        // keep their value.
        v |= Narrow(l, layout->rBits) << layout->rShift;
    } else {
        if (layout->rBits) v |= Narrow(r, layout->rBits) << layout->rShift;
        if (layout->gBits) v |= Narrow(g, layout->gBits) << layout->gShift;
        if (layout->bBits) v |= Narrow(b, layout->bBits) << layout->bShift;
    }
    if (layout->aBits) v |= Narrow(a, layout->aBits) << layout->aShift;
    // Bits that belong to no channel, such as the X in X8R8G8B8, are written as 0.
    WritePixel(pixel, Plat_D3DFormatBytes(format), v);
    return true;
}

// Returns false without touching the output colour if the format has no layout.
bool Plat_D3DDecodeColor(D3DFORMAT format, const BYTE* pixel, D3DCOLOR* color) {
    const ColorLayout* layout = FindLayout(format);
    if (!layout) return false;
    const DWORD v = ReadPixel(pixel, Plat_D3DFormatBytes(format));
    auto channel = [v](BYTE bits, BYTE shift) { return (v >> shift) & ((1u << bits) - 1); };
    DWORD r, g, b;
    if (layout->luminance) {
        r = g = b = Widen(channel(layout->rBits, layout->rShift), layout->rBits);
    } else {
        // Missing colour channels read as 0 while missing alpha reads as opaque, so an A8 pixel
        // decodes to black with its alpha and an X8R8G8B8 pixel to alpha 0xFF.
        r = layout->rBits ? Widen(channel(layout->rBits, layout->rShift), layout->rBits) : 0;
        g = layout->gBits ? Widen(channel(layout->gBits, layout->gShift), layout->gBits) : 0;
        b = layout->bBits ? Widen(channel(layout->bBits, layout->bShift), layout->bBits) : 0;
    }
    const DWORD a = layout->aBits ? Widen(channel(layout->aBits, layout->aShift), layout->aBits) : 0xFF;
    *color = (a << 24) | (r << 16) | (g << 8) | b;
    return true;
}

bool Plat_D3DEncodeDepth(D3DFORMAT format, float z, DWORD stencil, bool writeDepth, bool writeStencil,
                         BYTE* pixel) {
    // Out-of-range depth is clamped first, as a value above 1 would overflow the integer fields.
    const double d = std::clamp(static_cast<double>(z), 0.0, 1.0);
    const UINT bytes = Plat_D3DFormatBytes(format);
    // The old pixel is read so that whichever of depth and stencil is not being written keeps its
    // bits.
    DWORD v = ReadPixel(pixel, bytes);
    auto put = [&v](DWORD value, int bits, int shift) {
        // A 32-bit field has its own mask because shifting a 32-bit value by 32 is undefined. The
        // mask also cuts off excess value bits: stencil 0x12 in a 4-bit field is stored as 2.
        const DWORD mask = (bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
        v = (v & ~mask) | ((value << shift) & mask);
    };
    // Scales to the largest value of the field and rounds: 0.5 in 16 bits is 32767.5, which
    // becomes 32768.
    auto unorm = [d](int bits) { return static_cast<DWORD>(std::lround(d * (std::pow(2.0, bits) - 1.0))); };
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        if (writeDepth) put(unorm(16), 16, 0);
        break;
    case D3DFMT_D15S1:
        // Depth sits above the single stencil bit, so depth 1.0 is 0x7FFF << 1 = 0xFFFE.
        if (writeDepth) put(unorm(15), 15, 1);
        if (writeStencil) put(stencil, 1, 0);
        break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
        if (writeDepth) put(unorm(24), 24, 8);
        // D24X8 shares the depth layout but has no stencil, so its low byte stays as it was even
        // when a stencil write is asked for.
        if (writeStencil && format == D3DFMT_D24S8) put(stencil, 8, 0);
        break;
    case D3DFMT_D24X4S4:
        if (writeDepth) put(unorm(24), 24, 8);
        if (writeStencil) put(stencil, 4, 0);
        break;
    case D3DFMT_D32:
        // Uses llround because the result can reach 4294967295, too large for a 32-bit signed
        // long.
        if (writeDepth) v = static_cast<DWORD>(std::llround(d * 4294967295.0));
        break;
    default:
        if (format == D3DFMT_D32F_LOCKABLE) {
            if (writeDepth) {
                const float f = static_cast<float>(d);
                // Copies the float's bit pattern rather than converting its value; the float fills
                // the whole pixel.
                std::memcpy(&v, &f, 4);
            }
            break;
        }
        if (format == D3DFMT_D24FS8) {
            // The float depth is kept as the top 24 bits of a 32-bit float.
            if (writeDepth) {
                const float f = static_cast<float>(d);
                DWORD bits;
                std::memcpy(&bits, &f, 4);
                // Depth 1.0 is 0x3F800000 as a float, so 0x3F8000 is stored above the stencil
                // byte.
                put(bits >> 8, 24, 8);
            }
            if (writeStencil) put(stencil, 8, 0);
            break;
        }
        // Any other format is refused before the write, so the pixel is unchanged.
        return false;
    }
    WritePixel(pixel, bytes, v);
    return true;
}

// Adds up the bytes of one vertex from its FVF code. XYZ with a normal and one two-float texture
// set is 12 + 12 + 8 = 32. A result of 0 means an unsupported code or one that declares no fields.
UINT Plat_D3DFvfSize(DWORD fvf) {
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0:
        break;
    case D3DFVF_XYZ:
        size += 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        size += 16;
        break;
    // Each blend value adds 4 bytes to the 12 of the position, up to 32 for XYZB5.
    case D3DFVF_XYZB1:
        size += 16;
        break;
    case D3DFVF_XYZB2:
        size += 20;
        break;
    case D3DFVF_XYZB3:
        size += 24;
        break;
    case D3DFVF_XYZB4:
        size += 28;
        break;
    case D3DFVF_XYZB5:
        size += 32;
        break;
    default:
        return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15, but Direct3D 9 has at most 8 texture coordinate sets.
    if (texCount > 8) return 0;
    for (UINT i = 0; i < texCount; ++i) {
        // Each set has a 2-bit size code, starting at bit 16. The codes do not follow the float
        // count: 0 means two floats, so a code with no size bits set gets 8 bytes per set.
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case D3DFVF_TEXTUREFORMAT1:
            size += 4;
            break;
        case D3DFVF_TEXTUREFORMAT2:
            size += 8;
            break;
        case D3DFVF_TEXTUREFORMAT3:
            size += 12;
            break;
        // The one remaining code is D3DFVF_TEXTUREFORMAT4, four floats.
        default:
            size += 16;
            break;
        }
    }
    return size;
}
