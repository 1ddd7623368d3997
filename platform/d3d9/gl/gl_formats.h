// How each Direct3D surface format is held in OpenGL: the texture's internal
// format, the upload format and type, and the swizzle that stands in for the
// luminance and alpha-only formats that the core profile lacks. Pixel bytes
// keep the Direct3D memory layout; only the formats without a direct GL
// equivalent are converted on the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d3dgl {

enum class FormatKind : uint8_t { Colour, Depth, DepthStencil, Unsupported };

struct GlFormat {
    FormatKind kind = FormatKind::Unsupported;
    unsigned internalFormat = 0; // GLenum values, kept as plain integers
    unsigned format = 0;
    unsigned type = 0;
    int swizzle[4] = {};          // GL_RED.., GL_ZERO, GL_ONE for r, g, b, a
    unsigned bytesPerPixel = 0;   // in the Direct3D layout
    unsigned glBytesPerPixel = 0; // in the GL upload layout
    bool needsConversion = false; // bytes differ between the two layouts
    bool hasAlpha = false;
    bool renderable = false; // may back a render target
};

// The GL form of a D3DFORMAT value; kind Unsupported for formats without one.
GlFormat Plat_GlFormatOf(uint32_t d3dFormat);

// Direct3D layout -> GL upload layout for `pixels` pixels. Formats without
// conversion are copied. False when the format is unsupported.
bool Plat_ConvertForUpload(uint32_t d3dFormat, const void* src, void* dst, size_t pixels);
// GL readback layout -> Direct3D layout.
bool Plat_ConvertFromReadback(uint32_t d3dFormat, const void* src, void* dst, size_t pixels);

// One pixel of a colour format as 0xAARRGGBB (missing channels as Direct3D
// samples them: alpha 1, colour 0 for A8, luminance replicated), and the
// reverse; used by ColorFill and the tests.
bool Plat_DecodePixel(uint32_t d3dFormat, const void* src, uint32_t* argb);
bool Plat_EncodePixel(uint32_t d3dFormat, uint32_t argb, void* dst);

// The GL blend factor (a GLenum value) of a D3DBLEND value; GL_ONE for the
// factors without one.
unsigned Plat_GlBlendFactor(uint32_t d3dBlend);

} // namespace d3dgl
