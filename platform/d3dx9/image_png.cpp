#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/d3dx9/image_codecs.h"

namespace {

// Deflate cannot expand a byte into much more than a thousand; a picture
// claiming more raw data than that is refused before its pixels are allocated.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1100;

struct PngSource {
    const BYTE* data;
    std::size_t size;
    std::size_t pos;
    bool logged;
    char message[160];
};

void ReadData(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "file ends early");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// libpng's errors jump back to Decode with the reason kept; warnings are quiet.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof(src->message), "%s", message);
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

D3DFORMAT FormatOf(int colorType, int bitDepth, bool transparency) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) return D3DFMT_P8;
    if (bitDepth == 16)
        return colorType == PNG_COLOR_TYPE_GRAY && !transparency ? D3DFMT_L16 : D3DFMT_A16B16G16R16;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return transparency ? D3DFMT_A8L8 : D3DFMT_L8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return D3DFMT_A8L8;
    case PNG_COLOR_TYPE_RGB:
        return transparency ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    default:
        return D3DFMT_A8R8G8B8;
    }
}

// Kept apart from ReadPng so that no object with a destructor lives between
// setjmp and longjmp.
HRESULT Decode(png_structp png, png_infop pinfo, PngSource& src, D3DXIMAGE_INFO* info, Plat_Image* image) {
    if (setjmp(png_jmpbuf(png))) return D3DXERR_INVALIDDATA;
    png_set_read_fn(png, &src, ReadData);
    png_read_info(png, pinfo);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, pinfo, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!d3dx_image::CheckSize("PNG", width, height)) {
        src.logged = true;
        return D3DXERR_INVALIDDATA;
    }
    const bool transparency = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    d3dx_image::FillInfo(info, width, height, FormatOf(colorType, bitDepth, transparency), D3DXIFF_PNG);
    if (!image) return D3D_OK;

    // Every row carries a filter byte besides its samples.
    const std::uint64_t storedBytes =
        (std::uint64_t{width} * png_get_channels(png, pinfo) * static_cast<unsigned>(bitDepth) + 7) / 8 + 1;
    if (storedBytes * height / MAX_INFLATE_RATIO > src.size) {
        std::snprintf(src.message, sizeof(src.message), "picture larger than its data can hold");
        return D3DXERR_INVALIDDATA;
    }

    // To 8-bit B G R A; 16-bit samples keep their high byte, as stored.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    if (png_get_rowbytes(png, pinfo) != std::size_t{width} * 4) {
        std::snprintf(src.message, sizeof(src.message), "unexpected row layout");
        return D3DXERR_INVALIDDATA;
    }
    // Interlaced rows arrive spread over the picture, plain ones in order.
    image->Width = width;
    image->Height = height;
    const bool whole = passes > 1 ? d3dx_image::AllocatePixels("PNG", image, width, height) : true;
    if (!whole) {
        src.logged = true;
        return E_OUTOFMEMORY;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!d3dx_image::GrowPixels("PNG", image, y)) {
                src.logged = true;
                return E_OUTOFMEMORY;
            }
            png_read_row(png, image->Pixels.data() + std::size_t{y} * width * 4, nullptr);
        }
    return D3D_OK;
}

} // namespace

namespace d3dx_image {

HRESULT ReadPng(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image) {
    PngSource src{data, size, 0, false, "out of memory"};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
    png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
    HRESULT hr = E_OUTOFMEMORY;
    if (pinfo) hr = Decode(png, pinfo, src, info, image);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    if (FAILED(hr) && !src.logged) LogFailure("PNG", src.message);
    return hr;
}

} // namespace d3dx_image
