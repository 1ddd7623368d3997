/*
 * Implements the in-memory surfaces, textures and buffers behind the Direct3D resource interfaces.
 * AddRef and Release count the caller's references, while the device counts its own uses with Bind
 * and Unbind; when both counts are 0 the object tells the device and deletes itself. A lock hands
 * out a pointer straight into the object's memory, and the unlock reports the area opened for
 * writing to the device. A texture owns its level surfaces, which forward their reference counting
 * to it. After Orphan the device pointer is null, so it is tested before each use.
 */
#include "platform/d3d9/resources.h"

#include <algorithm>

#include "platform/d3d9/device_core.h"
#include "platform/d3d9/formats.h"

// ---- reference counting ----

Plat_D3DResourceCore::Plat_D3DResourceCore(Plat_D3DDevice* device, D3DPOOL pool, DWORD usage)
    : m_device(device), m_pool(pool), m_usage(usage) {}

Plat_D3DResourceCore::~Plat_D3DResourceCore() = default;

void Plat_D3DResourceCore::Bind() {
    ++m_binds;
}

void Plat_D3DResourceCore::Unbind() {
    // A surplus Unbind is ignored; letting the unsigned count wrap would keep the object alive for
    // good.
    if (m_binds == 0) return;
    --m_binds;
    DestroyIfUnused();
}

ULONG Plat_D3DResourceCore::AddExternal() {
    // The count may rise from 0 again while a binding keeps the object alive.
    return ++m_refs;
}

ULONG Plat_D3DResourceCore::ReleaseExternal() {
    if (m_refs == 0) return 0; // an extra Release must not destroy a bound object twice
    // Kept in a local because DestroyIfUnused may delete the object, after which m_refs cannot be
    // read.
    const ULONG left = --m_refs;
    DestroyIfUnused();
    return left;
}

void Plat_D3DResourceCore::DestroyIfUnused() {
    // With one reference and one binding, Release returns 0 but leaves the object alive; the later
    // Unbind destroys it.
    if (m_refs != 0 || m_binds != 0) return;
    // Must come before the delete, while the device can still read the object and its backend
    // data.
    if (m_device) m_device->UnregisterResource(this);
    delete this;
}

namespace {

HRESULT DeviceOf(Plat_D3DDevice* owner, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = owner;
    // An orphaned resource gives a null device and an error. On success the caller owns the
    // reference added below and must release it.
    if (!owner) return D3DERR_INVALIDCALL;
    owner->AddRef();
    return D3D_OK;
}

HRESULT Unknown(IUnknown* self, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // IID_IUnknown is the one id answered; for others the caller gets null and E_NOINTERFACE.
    if (IsEqualGUID(riid, IID_IUnknown)) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// ---- surfaces ----

Plat_D3DSurface::Plat_D3DSurface(Plat_D3DDevice* device, UINT width, UINT height, D3DFORMAT format,
                                 D3DPOOL pool, DWORD usage, D3DMULTISAMPLE_TYPE multiSample, bool lockable,
                                 Plat_D3DTexture* container, UINT level)
    : Plat_D3DResourceCore(device, pool, usage), m_width(width), m_height(height), m_format(format),
      m_pitch(width * Plat_D3DFormatBytes(format)), m_multiSample(multiSample), m_lockable(lockable),
      m_container(container), m_level(level), m_bits(static_cast<size_t>(m_pitch) * height) {}

HRESULT Plat_D3DSurface::QueryInterface(REFIID riid, void** object) {
    return Unknown(this, riid, object);
}

ULONG Plat_D3DSurface::AddRef() {
    // A level passes counting on to its texture, so holding one level keeps the whole texture
    // alive. The level object itself belongs to the texture's m_levels and is not freed through
    // its own count.
    return m_container ? m_container->AddRef() : AddExternal();
}

ULONG Plat_D3DSurface::Release() {
    return m_container ? m_container->Release() : ReleaseExternal();
}

HRESULT Plat_D3DSurface::GetDevice(IDirect3DDevice9** device) {
    return DeviceOf(m_device, device);
}

DWORD Plat_D3DSurface::SetPriority(DWORD priority) {
    return SwapPriority(priority);
}

DWORD Plat_D3DSurface::GetPriority() {
    return m_priority;
}

HRESULT Plat_D3DSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->MultiSampleType = m_multiSample;
    desc->MultiSampleQuality = 0;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

// Right and bottom are exclusive: on a 64 x 64 surface {0, 0, 64, 64} fits and {0, 0, 65, 64} does
// not. LockRect relies on this test alone to keep its pointer inside the pixels.
bool Plat_D3DSurface::ContainsRect(const RECT& r) const {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<LONG>(m_width) && r.bottom <= static_cast<LONG>(m_height);
}

HRESULT Plat_D3DSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect) return D3DERR_INVALIDCALL;
    // Cleared ahead of the other checks, so a refused lock leaves no stale pointer with the
    // caller.
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    // One lock at a time, since a single rectangle is remembered for UnlockRect.
    if (m_locked) return D3DERR_INVALIDCALL;
    if (m_container) {
        // Default-pool textures are locked only when dynamic.
        if (m_container->Pool() == D3DPOOL_DEFAULT && !(m_container->Usage() & D3DUSAGE_DYNAMIC))
            return D3DERR_INVALIDCALL;
    } else if (!m_lockable || m_multiSample != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    const RECT r = rect ? *rect : FullRect();
    if (!ContainsRect(r)) return D3DERR_INVALIDCALL;
    // Comes before the pointer is handed out, to let the device bring the memory up to date; with
    // D3DLOCK_DISCARD the old contents do not matter.
    if (m_device && !(flags & D3DLOCK_DISCARD)) m_device->NotifyPixelsNeeded(this);
    m_locked = true;
    m_lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    m_lockRect = r;
    // The pitch is that of the whole surface even for a partial lock. At 256 pixels of 4 bytes it
    // is 1024, and a rectangle at left 8, top 2 starts at byte 2 * 1024 + 8 * 4 = 2080.
    lockedRect->Pitch = static_cast<INT>(m_pitch);
    lockedRect->pBits =
        Row(static_cast<UINT>(r.top)) + static_cast<size_t>(r.left) * Plat_D3DFormatBytes(m_format);
    return D3D_OK;
}

HRESULT Plat_D3DSurface::UnlockRect() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // The whole locked rectangle counts as changed, however little of it was written; a read-only
    // lock reports nothing.
    if (!m_lockReadOnly && m_device) m_device->NotifyPixelsChanged(this, m_lockRect);
    return D3D_OK;
}

// ---- textures ----

Plat_D3DTexture::Plat_D3DTexture(Plat_D3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : Plat_D3DResourceCore(device, pool, usage), m_format(format) {
    const bool lockable = true; // level locks check the pool themselves
    // Each level halves the size, rounding down but not below 1: 8 x 2 with four levels gives 8 x
    // 2, 4 x 1, 2 x 1 and 1 x 1. A count of 0 still makes one level, so LevelCount() - 1 in SetLOD
    // cannot wrap.
    for (UINT i = 0; i < std::max(levels, 1u); ++i) {
        const UINT w = std::max(width >> i, 1u);
        const UINT h = std::max(height >> i, 1u);
        m_levels.push_back(std::make_unique<Plat_D3DSurface>(device, w, h, format, pool, usage,
                                                             D3DMULTISAMPLE_NONE, lockable, this, i));
    }
}

HRESULT Plat_D3DTexture::QueryInterface(REFIID riid, void** object) {
    return Unknown(this, riid, object);
}
ULONG Plat_D3DTexture::AddRef() {
    return AddExternal();
}
ULONG Plat_D3DTexture::Release() {
    return ReleaseExternal();
}
HRESULT Plat_D3DTexture::GetDevice(IDirect3DDevice9** device) {
    return DeviceOf(m_device, device);
}

DWORD Plat_D3DTexture::SetPriority(DWORD priority) {
    return SwapPriority(priority);
}

DWORD Plat_D3DTexture::GetPriority() {
    return m_priority;
}

DWORD Plat_D3DTexture::SetLOD(DWORD lodNew) {
    const DWORD old = m_lod;
    // Other pools ignore the new value. It is limited to the last level: with four levels, 9
    // becomes 3.
    if (m_pool == D3DPOOL_MANAGED) m_lod = std::min(lodNew, LevelCount() - 1);
    return old;
}

DWORD Plat_D3DTexture::GetLevelCount() {
    return LevelCount();
}

HRESULT Plat_D3DTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) {
    if (filterType == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
    if (filterType != D3DTEXF_POINT && filterType != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    m_autoGenFilter = filterType;
    return D3D_OK;
}

// Textures with automatic mip levels keep one level here; the backend makes
// the others where it samples.
void Plat_D3DTexture::GenerateMipSubLevels() {}

HRESULT Plat_D3DTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    Plat_D3DSurface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->GetDesc(desc);
}

HRESULT Plat_D3DTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Plat_D3DSurface* s = Level(level);
    if (!s) return D3DERR_INVALIDCALL;
    // This reference lands on the texture, which therefore outlives the caller's use of the level.
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT Plat_D3DTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    Plat_D3DSurface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->LockRect(lockedRect, rect, flags);
}

HRESULT Plat_D3DTexture::UnlockRect(UINT level) {
    Plat_D3DSurface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->UnlockRect();
}

HRESULT Plat_D3DTexture::AddDirtyRect(const RECT*) {
    // No dirty area is kept here: each writable unlock reports its own rectangle to the device.
    return D3D_OK;
}

// ---- buffers ----

HRESULT Plat_D3DBufferData::LockRange(UINT offset, UINT size, void** data, DWORD flags, UINT* outOffset,
                                      UINT* outSize) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = Length();
    if (offset > length) return D3DERR_INVALIDCALL;
    // Size 0 means up to the end. With offset equal to the length that is an empty lock, which
    // succeeds.
    if (size == 0) size = length - offset;
    // Added in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and pass the
    // test.
    if (static_cast<std::uint64_t>(offset) + size > length) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY) && size > 0) {
        // Equal ends stand for an empty range. Several locks merge into one span, gaps included: 0
        // to 16 and 48 to 64 become 0 to 64.
        if (m_dirtyBegin == m_dirtyEnd) {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else {
            m_dirtyBegin = std::min(m_dirtyBegin, offset);
            m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
        }
    }
    // Locks nest, and each one needs its own unlock.
    ++m_lockCount;
    *data = m_data.data() + offset;
    *outOffset = offset;
    *outSize = size;
    return D3D_OK;
}

bool Plat_D3DBufferData::UnlockRange(Plat_D3DDevice* device, Plat_D3DResourceCore* resource) {
    if (m_lockCount == 0) return false;
    --m_lockCount;
    // Earlier unlocks stay silent, because a pointer from another lock may still be written
    // through. The range is then emptied for the next round of locks.
    if (m_lockCount == 0 && m_dirtyEnd > m_dirtyBegin) {
        if (device) device->NotifyBufferChanged(resource, m_dirtyBegin, m_dirtyEnd - m_dirtyBegin);
        m_dirtyBegin = m_dirtyEnd = 0;
    }
    return true;
}

Plat_D3DVertexBuffer::Plat_D3DVertexBuffer(Plat_D3DDevice* device, UINT length, DWORD usage, DWORD fvf,
                                           D3DPOOL pool)
    : Plat_D3DResourceCore(device, pool, usage), Plat_D3DBufferData(length), m_fvf(fvf) {}

HRESULT Plat_D3DVertexBuffer::QueryInterface(REFIID riid, void** object) {
    return Unknown(this, riid, object);
}
ULONG Plat_D3DVertexBuffer::AddRef() {
    return AddExternal();
}
ULONG Plat_D3DVertexBuffer::Release() {
    return ReleaseExternal();
}
HRESULT Plat_D3DVertexBuffer::GetDevice(IDirect3DDevice9** device) {
    return DeviceOf(m_device, device);
}

DWORD Plat_D3DVertexBuffer::SetPriority(DWORD priority) {
    return SwapPriority(priority);
}

DWORD Plat_D3DVertexBuffer::GetPriority() {
    return m_priority;
}

HRESULT Plat_D3DVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    // LockRange writes the range it settled on through these without a null test, so they must be
    // passed even though the caller does not need them.
    UINT offset = 0, size = 0;
    return LockRange(offsetToLock, sizeToLock, data, flags, &offset, &size);
}

HRESULT Plat_D3DVertexBuffer::Unlock() {
    return UnlockRange(m_device, this) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Plat_D3DVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = Length();
    desc->FVF = m_fvf;
    return D3D_OK;
}

Plat_D3DIndexBuffer::Plat_D3DIndexBuffer(Plat_D3DDevice* device, UINT length, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool)
    : Plat_D3DResourceCore(device, pool, usage), Plat_D3DBufferData(length), m_format(format) {}

HRESULT Plat_D3DIndexBuffer::QueryInterface(REFIID riid, void** object) {
    return Unknown(this, riid, object);
}
ULONG Plat_D3DIndexBuffer::AddRef() {
    return AddExternal();
}
ULONG Plat_D3DIndexBuffer::Release() {
    return ReleaseExternal();
}
HRESULT Plat_D3DIndexBuffer::GetDevice(IDirect3DDevice9** device) {
    return DeviceOf(m_device, device);
}

DWORD Plat_D3DIndexBuffer::SetPriority(DWORD priority) {
    return SwapPriority(priority);
}

DWORD Plat_D3DIndexBuffer::GetPriority() {
    return m_priority;
}

HRESULT Plat_D3DIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    UINT offset = 0, size = 0;
    return LockRange(offsetToLock, sizeToLock, data, flags, &offset, &size);
}

HRESULT Plat_D3DIndexBuffer::Unlock() {
    return UnlockRange(m_device, this) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Plat_D3DIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = Length();
    return D3D_OK;
}

// ---- casts ----

Plat_D3DSurface* Plat_D3DAsSurface(IDirect3DSurface9* surface) {
    return dynamic_cast<Plat_D3DSurface*>(surface);
}
// Cube and volume textures share this base interface, and they give null here.
Plat_D3DTexture* Plat_D3DAsTexture(IDirect3DBaseTexture9* texture) {
    return dynamic_cast<Plat_D3DTexture*>(texture);
}
Plat_D3DVertexBuffer* Plat_D3DAsVertexBuffer(IDirect3DVertexBuffer9* buffer) {
    return dynamic_cast<Plat_D3DVertexBuffer*>(buffer);
}
Plat_D3DIndexBuffer* Plat_D3DAsIndexBuffer(IDirect3DIndexBuffer9* buffer) {
    return dynamic_cast<Plat_D3DIndexBuffer*>(buffer);
}
