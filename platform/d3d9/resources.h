// Device resources whose contents live in memory: surfaces, textures with
// their levels, vertex and index buffers. Both backends use these classes;
// a backend keeps its own objects (GL names...) in Plat_D3DBackendData.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"

class Plat_D3DDevice;
class Plat_D3DTexture;

// Owned by a resource and destroyed with it, after the device's
// OnResourceDestroyed hook.
class Plat_D3DBackendData {
  public:
    virtual ~Plat_D3DBackendData() = default;
};

// Reference counting shared by all resources. External references are the
// caller's (AddRef/Release); bindings are the device's (textures set on a
// stage, the stream source, the indices, render targets). An object lives
// while either count is above 0. Only external references block Reset.
class Plat_D3DResourceCore {
  public:
    Plat_D3DDevice* OwnerDevice() const { return m_device; }
    D3DPOOL Pool() const { return m_pool; }
    DWORD Usage() const { return m_usage; }
    ULONG ExternalRefs() const { return m_refs; }
    // Back buffer or automatic depth-stencil surface: made by the device.
    bool IsImplicit() const { return m_implicit; }

    void Bind();
    void Unbind();
    ULONG AddExternal();
    ULONG ReleaseExternal();

    std::unique_ptr<Plat_D3DBackendData> backend;

    // The device forgets the resource (device destroyed); it stays usable in memory.
    void Orphan() { m_device = nullptr; }

  protected:
    Plat_D3DResourceCore(Plat_D3DDevice* device, D3DPOOL pool, DWORD usage);
    virtual ~Plat_D3DResourceCore();
    virtual IDirect3DResource9* AsResource() = 0;
    // Only managed resources keep a priority; returns the old one.
    DWORD SwapPriority(DWORD priority) {
        const DWORD old = m_priority;
        if (m_pool == D3DPOOL_MANAGED) m_priority = priority;
        return old;
    }

    Plat_D3DDevice* m_device;
    D3DPOOL m_pool;
    DWORD m_usage;
    ULONG m_refs = 1;
    ULONG m_binds = 0;
    DWORD m_priority = 0;
    bool m_implicit = false;

    friend class Plat_D3DDevice;

  private:
    void DestroyIfUnused();
};

// A rectangle of pixels in memory. A surface that is a level of a texture
// shares the texture's counts and lifetime.
class Plat_D3DSurface final : public IDirect3DSurface9, public Plat_D3DResourceCore {
  public:
    // Throws std::bad_alloc when the pixels cannot be allocated.
    Plat_D3DSurface(Plat_D3DDevice* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                    DWORD usage, D3DMULTISAMPLE_TYPE multiSample, bool lockable, Plat_D3DTexture* container,
                    UINT level);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }
    UINT Pitch() const { return m_pitch; }
    UINT Level() const { return m_level; }
    bool IsLocked() const { return m_locked; }
    bool IsLockable() const { return m_lockable; }
    D3DMULTISAMPLE_TYPE MultiSample() const { return m_multiSample; }
    Plat_D3DTexture* Container() const { return m_container; }
    BYTE* Bits() { return m_bits.data(); }
    const BYTE* Bits() const { return m_bits.data(); }
    BYTE* Row(UINT y) { return m_bits.data() + static_cast<size_t>(y) * m_pitch; }
    const BYTE* Row(UINT y) const { return m_bits.data() + static_cast<size_t>(y) * m_pitch; }
    RECT FullRect() const { return {0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)}; }
    // True when the rectangle lies inside the surface and is not empty.
    bool ContainsRect(const RECT& rect) const;
    bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (m_usage & D3DUSAGE_DEPTHSTENCIL) != 0; }

    void SetImplicit() { m_implicit = true; }

  protected:
    IDirect3DResource9* AsResource() override { return this; }

  private:
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    UINT m_pitch;
    D3DMULTISAMPLE_TYPE m_multiSample;
    bool m_lockable;
    Plat_D3DTexture* m_container;
    UINT m_level;
    std::vector<BYTE> m_bits;
    bool m_locked = false;
    bool m_lockReadOnly = false;
    RECT m_lockRect{};
};

class Plat_D3DTexture final : public IDirect3DTexture9, public Plat_D3DResourceCore {
  public:
    // levels is the final count (at least 1). Throws std::bad_alloc.
    Plat_D3DTexture(Plat_D3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lodNew) override;
    DWORD GetLOD() override { return m_lod; }
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_autoGenFilter; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;

    D3DFORMAT Format() const { return m_format; }
    UINT LevelCount() const { return static_cast<UINT>(m_levels.size()); }
    Plat_D3DSurface* Level(UINT level) { return level < m_levels.size() ? m_levels[level].get() : nullptr; }

  protected:
    IDirect3DResource9* AsResource() override { return this; }

  private:
    D3DFORMAT m_format;
    std::vector<std::unique_ptr<Plat_D3DSurface>> m_levels;
    DWORD m_lod = 0;
    D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
};

// Vertex and index buffers share their memory handling.
class Plat_D3DBufferData {
  public:
    UINT Length() const { return static_cast<UINT>(m_data.size()); }
    const BYTE* Data() const { return m_data.data(); }
    BYTE* Data() { return m_data.data(); }
    bool IsLocked() const { return m_lockCount > 0; }

  protected:
    explicit Plat_D3DBufferData(UINT length) : m_data(length) {}
    HRESULT LockRange(UINT offset, UINT size, void** data, DWORD flags, UINT* outOffset, UINT* outSize);
    // The backend hears of the range written once the last lock goes.
    bool UnlockRange(Plat_D3DDevice* device, Plat_D3DResourceCore* resource);

    std::vector<BYTE> m_data;
    UINT m_lockCount = 0;
    // Range written under the current locks, for the backend's update hook.
    UINT m_dirtyBegin = 0;
    UINT m_dirtyEnd = 0;
};

class Plat_D3DVertexBuffer final : public IDirect3DVertexBuffer9,
                                   public Plat_D3DResourceCore,
                                   public Plat_D3DBufferData {
  public:
    Plat_D3DVertexBuffer(Plat_D3DDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    DWORD Fvf() const { return m_fvf; }

  protected:
    IDirect3DResource9* AsResource() override { return this; }

  private:
    DWORD m_fvf;
};

class Plat_D3DIndexBuffer final : public IDirect3DIndexBuffer9,
                                  public Plat_D3DResourceCore,
                                  public Plat_D3DBufferData {
  public:
    Plat_D3DIndexBuffer(Plat_D3DDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT Format() const { return m_format; }

  protected:
    IDirect3DResource9* AsResource() override { return this; }

  private:
    D3DFORMAT m_format;
};

// The memory resource behind an interface pointer made by these classes, or
// null for anything else (a foreign object or null).
Plat_D3DSurface* Plat_D3DAsSurface(IDirect3DSurface9* surface);
Plat_D3DTexture* Plat_D3DAsTexture(IDirect3DBaseTexture9* texture);
Plat_D3DVertexBuffer* Plat_D3DAsVertexBuffer(IDirect3DVertexBuffer9* buffer);
Plat_D3DIndexBuffer* Plat_D3DAsIndexBuffer(IDirect3DIndexBuffer9* buffer);
