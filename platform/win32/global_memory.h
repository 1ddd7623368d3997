// Global memory blocks, released by owners that were handed them.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Only fixed blocks exist here: the handle is the block's address. Null on
// failure with ERROR_NOT_ENOUGH_MEMORY as the last error.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Null on success, as on Windows.
HGLOBAL GlobalFree(HGLOBAL block);
