/*
 * Takes blocks from the C heap, so a block from LocalAlloc must be released with LocalFree, which
 * accepts null.
 */
#include "platform/win32/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/error.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // A zero-byte block is still a distinct block.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL block) {
    std::free(block);
    return nullptr;
}
