/*
 * Maps Direct3D format and blend numbers to OpenGL values and moves pixels between the two byte
 * layouts. The bulk converters look a format up in the table first, refuse unsupported ones, copy
 * when the layouts agree and otherwise run a loop over the pixels. Single-pixel decode and encode
 * switch on the format number themselves and do not consult the table, so a new format needs its
 * own case there too. The code keeps no state and makes no GL calls; it uses only GL's constants.
 */
#include "platform/d3d9/gl/gl_formats.h"

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dgl {
namespace {

// Format numbers as Direct3D documents them; the bump formats are not in the
// shared header's list.
enum : uint32_t {
    kR8G8B8 = 20,
    kA8R8G8B8 = 21,
    kX8R8G8B8 = 22,
    kR5G6B5 = 23,
    kX1R5G5B5 = 24,
    kA1R5G5B5 = 25,
    kA4R4G4B4 = 26,
    kA8 = 28,
    kX4R4G4B4 = 30,
    kA2B10G10R10 = 31,
    kA8B8G8R8 = 32,
    kX8B8G8R8 = 33,
    kA2R10G10B10 = 35,
    kL8 = 50,
    kA8L8 = 51,
    kA4L4 = 52,
    kV8U8 = 60,
    kL6V5U5 = 61,
    kX8L8V8U8 = 62,
    kQ8W8V8U8 = 63,
    kD16Lockable = 70,
    kD32 = 71,
    kD15S1 = 73,
    kD24S8 = 75,
    kD24X8 = 77,
    kD24X4S4 = 79,
    kD16 = 80,
    kL16 = 81,
    kD32FLockable = 82,
    kD24FS8 = 83,
};

// Starts with equal byte counts on both sides and no conversion. A format whose GL layout is wider
// must overwrite glBytesPerPixel and set needsConversion afterwards, as A4L4 and Converted do.
GlFormat Colour(unsigned internal, unsigned format, unsigned type, unsigned bpp, bool alpha, bool renderable,
                int r = GL_RED, int g = GL_GREEN, int b = GL_BLUE, int a = GL_ALPHA) {
    GlFormat f;
    f.kind = FormatKind::Colour;
    f.internalFormat = internal;
    f.format = format;
    f.type = type;
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    f.bytesPerPixel = bpp;
    f.glBytesPerPixel = bpp;
    f.hasAlpha = alpha;
    f.renderable = renderable;
    return f;
}

// The swizzle and hasAlpha keep their GlFormat defaults, as they describe colour formats only.
GlFormat DepthFormat(FormatKind kind, unsigned internal, unsigned format, unsigned type, unsigned bpp) {
    GlFormat f;
    f.kind = kind;
    f.internalFormat = internal;
    f.format = format;
    f.type = type;
    f.bytesPerPixel = bpp;
    f.glBytesPerPixel = bpp;
    f.renderable = true;
    return f;
}

// Formats with mixed signed and unsigned channels go up as floats (U, V, L, 1).
GlFormat Converted(unsigned bpp, bool alpha) {
    GlFormat f = Colour(GL_RGBA16F, GL_RGBA, GL_FLOAT, bpp, alpha, false);
    // Four floats of four bytes each, whatever the Direct3D size is, so upload buffers must be
    // sized by this field and not by bytesPerPixel.
    f.glBytesPerPixel = 16;
    f.needsConversion = true;
    return f;
}

float Snorm(int v, int bits) {
    const int max = (1 << (bits - 1)) - 1;
    return std::max(-1.0f, static_cast<float>(v) / static_cast<float>(max));
}

// Flipping the sign bit and then subtracting it moves the upper half of the codes below zero. With
// 5 bits, 0x0F gives 31 - 16 = 15, 0x1F gives 15 - 16 = -1 and 0x10 gives 0 - 16 = -16. Bits above
// the field must already be masked off.
int SignExtend(uint32_t v, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int>((v ^ sign)) - static_cast<int>(sign);
}

// Reverses Snorm except for the lowest code: -16 in 5 bits goes up as -1.0 and comes back as -15.
// The result is a signed int, so callers must mask or narrow it to the field.
int ToSnorm(float f, int bits) {
    const int max = (1 << (bits - 1)) - 1;
    return static_cast<int>(std::lround(std::clamp(f, -1.0f, 1.0f) * static_cast<float>(max)));
}

// The clamp keeps the result inside the field, so callers can shift it into place without a mask;
// 1.0 in 6 bits gives 63.
uint32_t ToUnorm(float f, int bits) {
    const uint32_t max = (1u << bits) - 1u;
    return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * static_cast<float>(max)));
}

// Scales with rounding so that zero and full scale map exactly. In 5 bits, 31 gives 255 and 16
// gives (4080 + 15) / 31 = 132. The value must already be cut down to its field.
uint32_t Expand(uint32_t v, int bits) { // n-bit channel -> 8 bits
    return bits >= 8 ? v >> (bits - 8) : (v * 255u + ((1u << bits) - 1u) / 2u) / ((1u << bits) - 1u);
}

// Rounds to the nearest code, so a value widened by Expand comes back unchanged: 132 in 5 bits
// gives (4092 + 127) / 255 = 16.
uint32_t Reduce(uint32_t v8, int bits) {
    return (v8 * ((1u << bits) - 1u) + 127u) / 255u;
}

} // namespace

GlFormat Plat_GlFormatOf(uint32_t fmt) {
    switch (fmt) {
    // A packed _REV type puts the first listed component in the lowest bits, so GL_BGRA reads a
    // 0xAARRGGBB word as it stands and the channels need no swapping on the CPU.
    case kA8R8G8B8:
        return Colour(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, true);
    case kX8R8G8B8:
        // RGB8 so that blending reads destination alpha as one.
        return Colour(GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, true, GL_RED, GL_GREEN,
                      GL_BLUE, GL_ONE);
    case kA8B8G8R8:
        return Colour(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, true);
    case kX8B8G8R8:
        return Colour(GL_RGB8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, true, GL_RED, GL_GREEN,
                      GL_BLUE, GL_ONE);
    case kR8G8B8:
        return Colour(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, true);
    case kR5G6B5:
        return Colour(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, true);
    // The storage has an alpha bit that receives the unused X bit; it is the GL_ONE in the swizzle
    // that makes sampling return opaque alpha. X4R4G4B4 below works the same way.
    case kX1R5G5B5:
        return Colour(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, true, GL_RED, GL_GREEN,
                      GL_BLUE, GL_ONE);
    case kA1R5G5B5:
        return Colour(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, true);
    case kA4R4G4B4:
        return Colour(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true, true);
    case kX4R4G4B4:
        return Colour(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, true, GL_RED, GL_GREEN,
                      GL_BLUE, GL_ONE);
    case kA2R10G10B10:
        return Colour(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true, true);
    case kA2B10G10R10:
        return Colour(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true, true);
    // The single channel is stored as red; the swizzle moves it to alpha and forces the colour to
    // zero.
    case kA8:
        return Colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, true, false, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    case kL8:
        return Colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, GL_RED, GL_RED, GL_RED, GL_ONE);
    case kL16:
        return Colour(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, false, GL_RED, GL_RED, GL_RED, GL_ONE);
    // Luminance is the first byte and so lands in red, alpha the second and lands in green; the
    // swizzle spreads red over all three colours.
    case kA8L8:
        return Colour(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, true, false, GL_RED, GL_RED, GL_RED, GL_GREEN);
    // Both channels share one byte in Direct3D, so each pixel is widened to two bytes for GL. That
    // is why glBytesPerPixel replaces the 1 that Colour filled in.
    case kA4L4: {
        GlFormat f =
            Colour(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 1, true, false, GL_RED, GL_RED, GL_RED, GL_GREEN);
        f.glBytesPerPixel = 2;
        f.needsConversion = true;
        return f;
    }
    // Only U and V are stored; blue and alpha read as one.
    case kV8U8:
        return Colour(GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, false, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case kQ8W8V8U8:
        return Colour(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, true, false);
    case kL6V5U5:
        return Converted(2, false);
    case kX8L8V8U8:
        return Converted(4, false);
    case kD16:
    case kD16Lockable:
        return DepthFormat(FormatKind::Depth, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
    case kD24X8:
        return DepthFormat(FormatKind::Depth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4);
    case kD32:
        return DepthFormat(FormatKind::Depth, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4);
    case kD32FLockable:
        return DepthFormat(FormatKind::Depth, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
    case kD24S8:
    case kD24X4S4:
    case kD15S1: // no 15/1 or 24/4/4 storage in GL: the nearest with as many stencil bits
        return DepthFormat(FormatKind::DepthStencil, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
                           GL_UNSIGNED_INT_24_8, fmt == kD15S1 ? 2 : 4);
    case kD24FS8:
        return DepthFormat(FormatKind::DepthStencil, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL,
                           GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4);
    // A default GlFormat has kind Unsupported, which the converters test before they touch any
    // pixel.
    default:
        return {};
    }
}

// Expects src to hold bytesPerPixel and dst glBytesPerPixel for each pixel, without overlap. It
// knows nothing of row pitch, so padded rows have to be converted one at a time.
bool Plat_ConvertForUpload(uint32_t fmt, const void* src, void* dst, size_t pixels) {
    const GlFormat f = Plat_GlFormatOf(fmt);
    if (f.kind == FormatKind::Unsupported) return false;
    if (!f.needsConversion) {
        std::memcpy(dst, src, pixels * f.bytesPerPixel);
        return true;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < pixels; ++i) {
        if (fmt == kA4L4) {
            // Luminance is the low nibble and alpha the high one: 0xF3 becomes the bytes 51 and
            // 255.
            const uint8_t v = s[i];
            d[i * 2] = static_cast<uint8_t>(Expand(v & 0xF, 4));
            d[i * 2 + 1] = static_cast<uint8_t>(Expand(v >> 4, 4));
            continue;
        }
        // Alpha keeps this one in both formats below; the other three are overwritten.
        float out[4] = {0, 0, 1, 1};
        if (fmt == kL6V5U5) {
            uint16_t v;
            // U is in bits 0 to 4, V in 5 to 9 and L in 10 to 15, so 0xFC1F gives U = -1/15, V = 0
            // and L = 1. Copying the bytes avoids a misaligned 16-bit read.
            std::memcpy(&v, s + i * 2, 2);
            out[0] = Snorm(SignExtend(v & 0x1F, 5), 5);
            out[1] = Snorm(SignExtend((v >> 5) & 0x1F, 5), 5);
            out[2] = static_cast<float>(v >> 10) / 63.0f;
        } else { // X8L8V8U8
            // The int8_t cast gives the byte its sign before the division. The fourth source byte
            // is padding and is not read.
            out[0] = Snorm(static_cast<int8_t>(s[i * 4]), 8);
            out[1] = Snorm(static_cast<int8_t>(s[i * 4 + 1]), 8);
            out[2] = static_cast<float>(s[i * 4 + 2]) / 255.0f;
        }
        std::memcpy(d + i * 16, out, 16);
    }
    return true;
}

// Mirrors Plat_ConvertForUpload with the sizes swapped: here src is in the GL layout and dst in
// the Direct3D one.
bool Plat_ConvertFromReadback(uint32_t fmt, const void* src, void* dst, size_t pixels) {
    const GlFormat f = Plat_GlFormatOf(fmt);
    if (f.kind == FormatKind::Unsupported) return false;
    if (!f.needsConversion) {
        std::memcpy(dst, src, pixels * f.bytesPerPixel);
        return true;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < pixels; ++i) {
        if (fmt == kA4L4) {
            d[i] = static_cast<uint8_t>(Reduce(s[i * 2], 4) | (Reduce(s[i * 2 + 1], 4) << 4));
            continue;
        }
        float in[4];
        std::memcpy(in, s + i * 16, 16);
        if (fmt == kL6V5U5) {
            // The 0x1F masks cut off the sign extension, which would otherwise overwrite the
            // neighbouring fields: -1 has all bits set before the mask and is 0x1F after it.
            const uint16_t v = static_cast<uint16_t>(
                (ToSnorm(in[0], 5) & 0x1F) | ((ToSnorm(in[1], 5) & 0x1F) << 5) | (ToUnorm(in[2], 6) << 10));
            std::memcpy(d + i * 2, &v, 2);
        } else {
            d[i * 4] = static_cast<uint8_t>(ToSnorm(in[0], 8));
            d[i * 4 + 1] = static_cast<uint8_t>(ToSnorm(in[1], 8));
            d[i * 4 + 2] = static_cast<uint8_t>(ToUnorm(in[2], 8));
            // Alpha from GL is dropped; the padding byte gets a fixed value so that the output
            // does not depend on old memory.
            d[i * 4 + 3] = 0xFF;
        }
    }
    return true;
}

// Covers fewer formats than the table: 10-bit, 16-bit luminance, signed and depth formats return
// false and leave *argb untouched.
bool Plat_DecodePixel(uint32_t fmt, const void* src, uint32_t* argb) {
    const auto* s = static_cast<const uint8_t*>(src);
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    auto pack = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return (a << 24) | (r << 16) | (g << 8) | b;
    };
    switch (fmt) {
    case kA8R8G8B8:
        std::memcpy(&v32, s, 4);
        *argb = v32;
        return true;
    case kX8R8G8B8:
        std::memcpy(&v32, s, 4);
        *argb = v32 | 0xFF000000u;
        return true;
    case kA8B8G8R8:
    case kX8B8G8R8:
        // Red is in the lowest byte here, so red and blue trade places on the way to ARGB.
        std::memcpy(&v32, s, 4);
        *argb = pack(fmt == kA8B8G8R8 ? v32 >> 24 : 0xFF, v32 & 0xFF, (v32 >> 8) & 0xFF, (v32 >> 16) & 0xFF);
        return true;
    case kR8G8B8:
        *argb = pack(0xFF, s[2], s[1], s[0]);
        return true;
    case kR5G6B5:
        std::memcpy(&v16, s, 2);
        *argb = pack(0xFF, Expand(v16 >> 11, 5), Expand((v16 >> 5) & 0x3F, 6), Expand(v16 & 0x1F, 5));
        return true;
    case kX1R5G5B5:
    case kA1R5G5B5:
        // X1 is opaque whatever bit 15 holds, while A1 is opaque only when that bit is set.
        std::memcpy(&v16, s, 2);
        *argb = pack(fmt == kX1R5G5B5 || (v16 & 0x8000) ? 0xFF : 0, Expand((v16 >> 10) & 0x1F, 5),
                     Expand((v16 >> 5) & 0x1F, 5), Expand(v16 & 0x1F, 5));
        return true;
    case kA4R4G4B4:
    case kX4R4G4B4:
        std::memcpy(&v16, s, 2);
        *argb = pack(fmt == kX4R4G4B4 ? 0xFF : Expand(v16 >> 12, 4), Expand((v16 >> 8) & 0xF, 4),
                     Expand((v16 >> 4) & 0xF, 4), Expand(v16 & 0xF, 4));
        return true;
    case kA8:
        *argb = static_cast<uint32_t>(s[0]) << 24;
        return true;
    case kL8:
        *argb = pack(0xFF, s[0], s[0], s[0]);
        return true;
    case kA8L8:
        *argb = pack(s[1], s[0], s[0], s[0]);
        return true;
    case kA4L4:
        *argb =
            pack(Expand(s[0] >> 4, 4), Expand(s[0] & 0xF, 4), Expand(s[0] & 0xF, 4), Expand(s[0] & 0xF, 4));
        return true;
    default:
        return false;
    }
}

// Alpha is dropped where the format has none. The 16-bit X formats get their spare bits set,
// whereas the 32-bit ones keep the incoming alpha byte there; Plat_DecodePixel ignores it in both.
// An unhandled format returns false without writing to dst.
bool Plat_EncodePixel(uint32_t fmt, uint32_t argb, void* dst) {
    auto* d = static_cast<uint8_t*>(dst);
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    // The weights add up to 256, so a shift replaces the division and white stays at 255. Pure red
    // gives (19635 + 128) >> 8 = 77.
    const uint32_t lum = (r * 77 + g * 150 + b * 29 + 128) >> 8;
    switch (fmt) {
    case kA8R8G8B8:
    case kX8R8G8B8:
        v32 = argb;
        std::memcpy(d, &v32, 4);
        return true;
    case kA8B8G8R8:
    case kX8B8G8R8:
        v32 = (a << 24) | (b << 16) | (g << 8) | r;
        std::memcpy(d, &v32, 4);
        return true;
    case kR8G8B8:
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        return true;
    case kR5G6B5:
        v16 = static_cast<uint16_t>((Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5));
        break;
    case kX1R5G5B5:
    case kA1R5G5B5:
        // Alpha is cut to one bit at the midpoint: 127 becomes transparent and 128 opaque.
        v16 = static_cast<uint16_t>(((fmt == kX1R5G5B5 || a >= 128) ? 0x8000 : 0) | (Reduce(r, 5) << 10) |
                                    (Reduce(g, 5) << 5) | Reduce(b, 5));
        break;
    case kA4R4G4B4:
    case kX4R4G4B4:
        v16 = static_cast<uint16_t>(((fmt == kX4R4G4B4 ? 0xF : Reduce(a, 4)) << 12) | (Reduce(r, 4) << 8) |
                                    (Reduce(g, 4) << 4) | Reduce(b, 4));
        break;
    case kA8:
        d[0] = static_cast<uint8_t>(a);
        return true;
    case kL8:
        d[0] = static_cast<uint8_t>(lum);
        return true;
    case kA8L8:
        d[0] = static_cast<uint8_t>(lum);
        d[1] = static_cast<uint8_t>(a);
        return true;
    case kA4L4:
        d[0] = static_cast<uint8_t>(Reduce(lum, 4) | (Reduce(a, 4) << 4));
        return true;
    default:
        return false;
    }
    // Only the packed 16-bit cases break out of the switch to get here; the others have already
    // written their bytes and returned.
    std::memcpy(d, &v16, 2);
    return true;
}

// The fixed-function blend factors; the "both" factors are set in pairs by
// the device, and anything else blends by one.
unsigned Plat_GlBlendFactor(uint32_t b) {
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    // GL takes this constant from glBlendColor, so the colour has to be set there for the factor
    // to have its effect.
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

} // namespace d3dgl
