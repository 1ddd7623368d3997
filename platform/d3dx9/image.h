// D3DX image files: description of a picture in memory, decoding to 32-bit
// pixels and writing BMP files. PNG, JPEG and BMP are understood.
#pragma once

#include <vector>

#include "platform/d3d9/types.h"

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};
static_assert(sizeof(D3DXIMAGE_INFO) == 28);

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

// Reads only as far as the picture's header; the pixels need not be present.
// The description may be null to merely test the data.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo);

// Pictures larger than this on either side, or with more pixels in all, are refused.
constexpr UINT PLAT_IMAGE_MAX_SIDE = 16384;
constexpr std::uint64_t PLAT_IMAGE_MAX_PIXELS = 64ull * 1024 * 1024;

// Decoded picture: top-down rows of Width x 4 bytes, B G R A in memory
// (A8R8G8B8); pictures without alpha get 0xFF.
struct Plat_Image {
    UINT Width = 0;
    UINT Height = 0;
    std::vector<BYTE> Pixels;
};

// Decodes the whole picture; info (optional) receives its description. On
// failure the image is left empty.
HRESULT Plat_DecodeImage(LPCVOID srcData, UINT srcDataSize, Plat_Image* image, D3DXIMAGE_INFO* info);

// Encodes top-down B G R A rows (pitch bytes apart) as a bottom-up BMP file of
// 24 or 32 bits per pixel.
HRESULT Plat_EncodeBmp(const BYTE* pixels, UINT width, UINT height, UINT pitch, UINT bitCount,
                       std::vector<BYTE>* file);
