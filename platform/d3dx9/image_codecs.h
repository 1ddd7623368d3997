// Internal to the image decoders: one entry per file format.
#pragma once

#include <cstddef>

#include "platform/d3dx9/image.h"

namespace d3dx_image {

// Each reads the header into info; with image non-null it decodes the pixels too.
HRESULT ReadBmp(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image);
HRESULT ReadPng(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image);
HRESULT ReadJpeg(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image);

// Logs "D3DX: <format>: <reason>" to the debugger output.
void LogFailure(const char* format, const char* reason);

// False (logged) when the size is zero or beyond the limits.
bool CheckSize(const char* format, std::uint64_t width, std::uint64_t height);

// Sizes the pixel buffer for all rows; false (logged) when memory runs out.
bool AllocatePixels(const char* format, Plat_Image* image, UINT width, UINT height);

// Grows the pixel buffer to hold rows 0..row, so that a file whose data ends
// early fails before the whole picture's memory is taken.
bool GrowPixels(const char* format, Plat_Image* image, UINT row);

void FillInfo(D3DXIMAGE_INFO* info, UINT width, UINT height, D3DFORMAT format,
              D3DXIMAGE_FILEFORMAT fileFormat);

} // namespace d3dx_image
