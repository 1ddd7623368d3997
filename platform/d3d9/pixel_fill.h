// Filling a rectangle of a surface's pixels with one pattern: what a clear
// does to the memory of the software surfaces.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

// Sets the bits `set` in every pixel of the `width` x `height` rectangle
// whose first row starts at `first` (rows `pitch` bytes apart) and keeps the
// others where `keep` has them (pixels of `bpp` bytes, at most 16).
void Plat_D3DFillPixels(BYTE* first, size_t pitch, size_t width, size_t height, UINT bpp, const BYTE* set,
                        const BYTE* keep);
