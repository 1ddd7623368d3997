#include "platform/win32/global_memory.h"

#include <cstdlib>

#include "platform/win32/error.h"

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    // A zero-byte block is still a distinct block.
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    std::free(block);
    return nullptr;
}
