// Local memory blocks: the archive hands file data out in them and callers free
// them with LocalFree.
#pragma once

#include "platform/win32/types.h"

using HLOCAL = void*;
using SIZE_T = std::size_t;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null on failure with ERROR_NOT_ENOUGH_MEMORY as the last error. Only fixed
// blocks exist here: the returned handle is the block's address.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as on Windows.
HLOCAL LocalFree(HLOCAL block);
