/*
 * Keeps the size and lock bookkeeping of a device buffer, while the derived classes supply the
 * device calls. Resize asks Create for a new buffer, and Take swaps it in only on success. Nested
 * locks share one pointer and a count, so the device sees just the outermost lock and unlock.
 */
#include "sprite/DynamicBuffer.h"

#include "engine/graphics/D3DApplication.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

} // namespace

bool DynamicBuffer::Resize(int32_t n) {
    if (LockCount > 0) return false;
    if (n == Capacity) return true;
    if (n < 1) {
        Release();
        return true;
    }
    // Multiplied in 64 bits because the product can pass 32: 2147483647 elements of 4 bytes need
    // 8589934588 bytes and are refused, not wrapped to a small buffer.
    const uint64_t bytes = static_cast<uint64_t>(n) * ElementSize;
    if (bytes > 0xFFFFFFFFu) return false;
    // The old buffer stays until a new one exists.
    if (SUCCEEDED(
            Create(static_cast<UINT>(bytes), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_SYSTEMMEM))) {
        Dynamic = true;
    } else if (SUCCEEDED(Create(static_cast<UINT>(bytes), 0, D3DPOOL_MANAGED))) {
        Dynamic = false;
    } else {
        return false;
    }
    Capacity = n;
    Used = 0;
    return true;
}

void* DynamicBuffer::Lock(bool resetUsed, bool discard) {
    if (resetUsed) Used = 0;
    if (LockCount > 0) {
        ++LockCount;
        return Locked;
    }
    if (Capacity <= 0) return nullptr;
    void* data = nullptr;
    // Direct3D accepts the discard flag for dynamic buffers only, so the managed fallback is
    // locked without it.
    if (FAILED(LockWhole(discard && Dynamic ? D3DLOCK_DISCARD : 0, &data)) || !data) return nullptr;
    Locked = data;
    LockCount = 1;
    return Locked;
}

void DynamicBuffer::Unlock(int32_t used) {
    if (used >= 0) Used = used;
    if (LockCount <= 0) return;
    if (--LockCount == 0) {
        UnlockWhole();
        Locked = nullptr;
    }
}

void DynamicBuffer::Release() {
    // One device unlock is enough at any depth, since inner locks were only counted.
    if (LockCount > 0) {
        UnlockWhole();
        LockCount = 0;
        Locked = nullptr;
    }
    ReleaseBuffer();
    Capacity = 0;
    Dynamic = false;
    Used = 0;
}

HRESULT DynamicVertexBuffer::Create(UINT bytes, DWORD usage, D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    IDirect3DVertexBuffer9* made = nullptr;
    const HRESULT hr = device->CreateVertexBuffer(bytes, usage, Fvf, pool, &made, nullptr);
    return Take(hr, made);
}

HRESULT DynamicIndexBuffer::Create(UINT bytes, DWORD usage, D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    IDirect3DIndexBuffer9* made = nullptr;
    const HRESULT hr = device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pool, &made, nullptr);
    return Take(hr, made);
}
