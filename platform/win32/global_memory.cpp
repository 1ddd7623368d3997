#include "platform/win32/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32/error.h"

namespace {

// Each block carries its requested size in front, for GlobalSize; the header
// keeps the block aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t);

unsigned char* Base(HGLOBAL block) {
    return static_cast<unsigned char*>(block) - kHeader;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    if (bytes > SIZE_MAX - kHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zero-byte block is still a distinct block.
    const std::size_t total = kHeader + (bytes ? bytes : 1);
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(total, 1) : std::malloc(total);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(p, &bytes, sizeof bytes);
    return static_cast<unsigned char*>(p) + kHeader;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) std::free(Base(block));
    return nullptr;
}

void* GlobalLock(HGLOBAL block) {
    return block;
}

BOOL GlobalUnlock(HGLOBAL) {
    return FALSE;
}

std::size_t GlobalSize(HGLOBAL block) {
    if (!block) return 0;
    std::size_t bytes = 0;
    std::memcpy(&bytes, Base(block), sizeof bytes);
    return bytes;
}
