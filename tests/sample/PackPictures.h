// The sample pack's pictures decoded as the game reads them, through the
// file layer with the pack installed, for tests that look at their pixels.
#pragma once

#include <cstdint>

#include "engine/data/File.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/memory.h"

// Empty when the picture cannot be read or decoded.
inline Plat_Image PackPicture_Load(const char* path) {
    Plat_Image image;
    DWORD size = 0;
    void* data = path && *path ? File_Load(path, &size, 0) : nullptr;
    if (!data) return image;
    if (FAILED(Plat_DecodeImage(data, size, &image, nullptr))) image = Plat_Image{};
    LocalFree(data);
    return image;
}

// The pixel as 0xAARRGGBB; 0 outside the picture.
inline std::uint32_t PackPicture_At(const Plat_Image& image, int x, int y) {
    if (x < 0 || y < 0 || static_cast<UINT>(x) >= image.Width || static_cast<UINT>(y) >= image.Height)
        return 0;
    const BYTE* p = &image.Pixels[(static_cast<size_t>(y) * image.Width + static_cast<size_t>(x)) * 4];
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
