// Global memory blocks, released by owners that were handed them.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Blocks never move here, so a movable block is a fixed one and the handle is
// the block's address. Null on failure with ERROR_NOT_ENOUGH_MEMORY as the
// last error.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Null on success, as on Windows.
HGLOBAL GlobalFree(HGLOBAL block);
// The block's address (null for a null handle); blocks have no lock count.
void* GlobalLock(HGLOBAL block);
// FALSE: the block is unlocked, as after the last unlock on Windows.
BOOL GlobalUnlock(HGLOBAL block);
// The size asked for at allocation; 0 for a null handle.
std::size_t GlobalSize(HGLOBAL block);
