/*
 * Recognises a picture by its leading bytes and passes it to the PNG, JPEG or BMP reader. Both
 * public functions go through Read: the info query passes a null image, the decoder a real one.
 * Each collects the description in a local first, so the caller's copy is written only on success.
 * The d3dx_image helpers are the steps readers share: log a failure, check the size, allocate the
 * pixels, fill the description.
 */
#include "platform/d3dx9/image.h"

#include <cstdio>
#include <new>

#include "platform/d3dx9/image_codecs.h"
#include "platform/win32/debug.h"

namespace d3dx_image {

void LogFailure(const char* format, const char* reason) {
    char line[256];
    std::snprintf(line, sizeof(line), "D3DX: %s: %s\n", format, reason);
    OutputDebugStringA(line);
}

// Takes 64-bit sizes so that header values can be tested before they are narrowed.
bool CheckSize(const char* format, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) {
        LogFailure(format, "empty picture");
        return false;
    }
    // The side tests come first and keep the product small enough not to overflow. 16384 x 4096 is
    // exactly the pixel limit and passes; 16384 x 4097 is refused.
    if (width > PLAT_IMAGE_MAX_SIDE || height > PLAT_IMAGE_MAX_SIDE ||
        width * height > PLAT_IMAGE_MAX_PIXELS) {
        char reason[96];
        std::snprintf(reason, sizeof(reason), "picture too large (%llu x %llu)",
                      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        LogFailure(format, reason);
        return false;
    }
    return true;
}

bool AllocatePixels(const char* format, Plat_Image* image, UINT width, UINT height) {
    try {
        // Widened before multiplying, so the product is not formed in 32 bits. The size is stored
        // only once the memory is there.
        image->Pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        LogFailure(format, "out of memory");
        return false;
    }
    image->Width = width;
    image->Height = height;
    return true;
}

// Makes room up to and including the zero-based row: width 100 and row 2 need 3 * 100 * 4 = 1200
// bytes. Never shrinks; Width must already be set.
bool GrowPixels(const char* format, Plat_Image* image, UINT row) {
    const std::size_t needed = (static_cast<std::size_t>(row) + 1) * image->Width * 4;
    if (image->Pixels.size() >= needed) return true;
    try {
        image->Pixels.resize(needed);
    } catch (const std::bad_alloc&) {
        LogFailure(format, "out of memory");
        return false;
    }
    return true;
}

void FillInfo(D3DXIMAGE_INFO* info, UINT width, UINT height, D3DFORMAT format,
              D3DXIMAGE_FILEFORMAT fileFormat) {
    info->Width = width;
    info->Height = height;
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = format;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = fileFormat;
}

} // namespace d3dx_image

namespace {

using namespace d3dx_image;

// The format is told by the file's signature, never by its name.
HRESULT Read(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* info, Plat_Image* image) {
    if (!srcData || srcDataSize == 0) return D3DERR_INVALIDCALL;
    const BYTE* p = static_cast<const BYTE*>(srcData);
    const std::size_t n = srcDataSize;
    // Each length test stands before the byte tests, so short data is never read past its end.
    if (n >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G' && p[4] == 0x0D && p[5] == 0x0A &&
        p[6] == 0x1A && p[7] == 0x0A)
        return ReadPng(p, n, info, image);
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ReadJpeg(p, n, info, image);
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') return ReadBmp(p, n, info, image);
    LogFailure("image", "unknown file format");
    return D3DXERR_INVALIDDATA;
}

} // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo) {
    D3DXIMAGE_INFO info{};
    const HRESULT hr = Read(srcData, srcDataSize, &info, nullptr);
    if (SUCCEEDED(hr) && srcInfo) *srcInfo = info;
    return hr;
}

HRESULT Plat_DecodeImage(LPCVOID srcData, UINT srcDataSize, Plat_Image* image, D3DXIMAGE_INFO* info) {
    if (!image) return D3DERR_INVALIDCALL;
    *image = Plat_Image{};
    D3DXIMAGE_INFO found{};
    const HRESULT hr = Read(srcData, srcDataSize, &found, image);
    if (FAILED(hr)) {
        *image = Plat_Image{};
        return hr;
    }
    if (info) *info = found;
    return hr;
}
