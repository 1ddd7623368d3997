// The device's common core: every state it is given, with Direct3D's
// defaults, the resources in memory, validation of every call, device loss
// and Reset. Both backends derive from Plat_D3DDevice.
//
// For the backend (OpenGL device):
//  - Construct with the owning Plat_Direct3D, the adapter info and the final
//    present parameters; call InitDevice() from your factory and give up the
//    device when it fails.
//  - Draws: DoDraw() receives a validated Plat_D3DDraw (bounds checked, data
//    pointers resolved); read the state in force from State().
//  - Clear / Present: DoClear() (rects already clipped to the viewport and
//    the target) and DoPresent(). The core's defaults work on memory pixels.
//  - Resource pixels live in memory (Plat_D3DSurface::Bits, buffers' Data).
//    OnPixelsChanged(surface, rect) follows every CPU write (unlock, fills,
//    copies, creation); OnPixelsNeeded(surface) comes before the core reads
//    or locks pixels that the GPU may have drawn (render targets).
//    OnBufferChanged(resource, offset, size) follows a buffer unlock.
//  - OnResourceCreated / OnResourceDestroyed bracket each resource; keep your
//    objects in resource->backend (freed after OnResourceDestroyed).
//  - OnStateChanged(kind, index, type) after each accepted set that changes a
//    state (sets of the value in force are not passed on).
//  - OnReset(params) after a successful Reset (new back buffer made),
//    OnCursorChanged() when the cursor image, position or visibility changes.
//  - A backend may override any IDirect3DDevice9 method (e.g. a GPU
//    StretchRect for render targets) and call the core's version.
#pragma once

#include <map>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/adapter.h"
#include "platform/d3d9/resources.h"

class Plat_Direct3D;

constexpr DWORD PLAT_D3D_MAX_STAGES = 8;     // texture stages
constexpr DWORD PLAT_D3D_MAX_TEXTURES = 16;  // pixel samplers with textures
constexpr DWORD PLAT_D3D_SAMPLER_SLOTS = 21; // 16 pixel samplers, the displacement map, 4 vertex samplers
constexpr DWORD PLAT_D3D_MAX_STREAMS = 16;
constexpr DWORD PLAT_D3D_MAX_CLIP_PLANES = 6;
constexpr DWORD PLAT_D3D_MAX_RENDER_TARGETS = 4;
constexpr DWORD PLAT_D3D_MAX_WORLD_MATRICES = 4; // D3DTS_WORLD .. D3DTS_WORLD3
constexpr DWORD PLAT_D3D_MAX_ACTIVE_LIGHTS = 8;
constexpr DWORD PLAT_D3D_MAX_LIGHT_INDEX = 4095; // higher light indices are refused

struct Plat_D3DLightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
};

struct Plat_D3DStream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

// Every state of the device. Pointers are bindings (the device holds them).
struct Plat_D3DState {
    DWORD renderStates[PLAT_D3DRS_COUNT]{};
    DWORD stageStates[PLAT_D3D_MAX_STAGES][PLAT_D3DTSS_COUNT]{};
    DWORD samplerStates[PLAT_D3D_SAMPLER_SLOTS][PLAT_D3DSAMP_COUNT]{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DMATRIX textureTransforms[PLAT_D3D_MAX_STAGES]{};
    D3DMATRIX world[PLAT_D3D_MAX_WORLD_MATRICES]{};
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};
    std::map<DWORD, Plat_D3DLightSlot> lights;
    float clipPlanes[PLAT_D3D_MAX_CLIP_PLANES][4]{};
    IDirect3DBaseTexture9* textures[PLAT_D3D_SAMPLER_SLOTS]{};
    Plat_D3DStream streams[PLAT_D3D_MAX_STREAMS]{};
    IDirect3DIndexBuffer9* indices = nullptr;
    DWORD fvf = 0;
    IDirect3DSurface9* renderTargets[PLAT_D3D_MAX_RENDER_TARGETS]{};
    IDirect3DSurface9* depthStencil = nullptr;
};

// Sampler slot of a sampler number (0..15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0..3); -1 when invalid.
int Plat_D3DSamplerSlot(DWORD sampler);

// Where a transform type lives in the state; null when the device has no such transform.
D3DMATRIX* Plat_D3DTransformSlot(Plat_D3DState& state, D3DTRANSFORMSTATETYPE type);

enum class Plat_D3DStateKind {
    Render,       // index = state
    TextureStage, // index = stage, type = state type
    Sampler,      // index = sampler number, type = state type
    Transform,    // index = transform type
    Viewport,
    Material,
    Light,        // index = light index (its data or its enable)
    ClipPlane,    // index = plane
    Texture,      // index = sampler number
    StreamSource, // index = stream
    Indices,
    Fvf,
    RenderTarget, // index = target
    DepthStencil,
};

enum class Plat_D3DDrawKind { Primitive, IndexedPrimitive, PrimitiveUP, IndexedPrimitiveUP };

// A validated draw. `vertices` points at the first vertex drawn (non-indexed
// draws, firstVertex 0) or at the vertex that index firstVertex names
// (indexed draws); the vertex of index i is at vertices + (i - firstVertex) *
// stride, and vertexCount vertices from `vertices` on are readable.
struct Plat_D3DDraw {
    Plat_D3DDrawKind kind = Plat_D3DDrawKind::Primitive;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    const BYTE* vertices = nullptr;
    UINT stride = 0;
    UINT firstVertex = 0;
    UINT vertexCount = 0;
    // Indexed draws only: indexCount indices of indexFormat (each already
    // checked to fall in the vertex range).
    const BYTE* indices = nullptr;
    D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
    UINT indexCount = 0;
    // The buffers drawn from, or null for the user-pointer draws.
    Plat_D3DVertexBuffer* vertexBuffer = nullptr;
    UINT vertexBufferOffset = 0; // byte offset of `vertices` within the buffer
    Plat_D3DIndexBuffer* indexBuffer = nullptr;
    UINT startIndex = 0;
    INT baseVertexIndex = 0;
};

// Vertices a primitive count needs; 0 when the type is invalid. 64-bit so
// that a huge count cannot wrap.
std::uint64_t Plat_D3DVertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount);

struct Plat_D3DCursor {
    std::vector<BYTE> pixels; // top-down B G R A rows, width x 4 bytes
    UINT width = 0;
    UINT height = 0;
    UINT hotSpotX = 0;
    UINT hotSpotY = 0;
    int x = 0;
    int y = 0;
    bool visible = false;
};

enum class Plat_D3DDeviceState { Operational, Lost, NotReset };

// The available texture memory of the newest device not yet shut down, which
// stands for the adapter's video memory; false when there is none.
bool Plat_D3DLiveDeviceMemory(UINT* bytes);

// Readies the driver of the newest live device for a scene whose resources
// are loaded (a battle's start), so that what the driver would otherwise do
// in the scene's busiest frame costs at that loading point; nothing without a
// device, or where the backend has nothing to ready.
void Plat_D3DWarmDriver();

class Plat_D3DDevice : public IDirect3DDevice9 {
  public:
    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** d3d9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override;
    void SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                          IDirect3DSurface9* destinationSurface, const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                          IDirect3DBaseTexture9* destinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                        IDirect3DSurface9* destSurface, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;

    // For backends and tests.
    const Plat_D3DState& State() const { return m_state; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_params; }
    const Plat_D3DAdapterInfo& Adapter() const { return m_adapter; }
    Plat_D3DSurface* BackBufferSurface() { return m_backBuffer; }
    Plat_D3DSurface* AutoDepthStencilSurface() { return m_autoDepthStencil; }
    const Plat_D3DCursor& Cursor() const { return m_cursor; }
    bool InScene() const { return m_inScene; }
    Plat_D3DDeviceState CooperativeState() const { return m_coopState; }
    DWORD BehaviorFlags() const { return m_behaviorFlags; }
    HWND FocusWindow() const { return m_focusWindow; }
    size_t LiveResourceCount() const { return m_resources.size(); }

    // Test hooks: the device becomes lost (Present and TestCooperativeLevel
    // report it, Reset is refused) until EndDeviceLoss, after which it waits
    // for a Reset.
    void SimulateDeviceLoss();
    void EndDeviceLoss();

    // Checks the present parameters and fills in the defaults (size from the
    // window, display format, back buffer count); false when they are not
    // valid for this adapter.
    static HRESULT ValidatePresentParameters(const Plat_D3DAdapterInfo& adapter, HWND focusWindow,
                                             D3DPRESENT_PARAMETERS* params);
    // A full-screen device's window takes the display in the back buffer's
    // mode; a windowed one gives it back. False when the display cannot.
    bool TakeDisplay(const D3DPRESENT_PARAMETERS& params);

    // Resource bookkeeping, used by the resource classes.
    void RegisterResource(Plat_D3DResourceCore* resource);
    void UnregisterResource(Plat_D3DResourceCore* resource);

    // See Plat_D3DWarmDriver.
    virtual void WarmDriver() {}

    // Called by the resource classes after CPU writes and before CPU reads.
    void NotifyPixelsChanged(Plat_D3DSurface* surface, const RECT& rect) { OnPixelsChanged(surface, rect); }
    void NotifyPixelsNeeded(Plat_D3DSurface* surface) { OnPixelsNeeded(surface); }
    void NotifyBufferChanged(Plat_D3DResourceCore* resource, UINT offset, UINT size) {
        OnBufferChanged(resource, offset, size);
    }

  protected:
    Plat_D3DDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
                   D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                   const D3DPRESENT_PARAMETERS& params);
    ~Plat_D3DDevice() override;

    // Makes the back buffer, the automatic depth-stencil surface and the
    // default state. Call once after construction.
    HRESULT InitDevice();
    // Drops every binding and implicit surface and tells the backend that
    // every live resource goes (OnResourceDestroyed); resources still held
    // by the caller stay usable in memory. A backend calls it first in its
    // destructor, while its hooks still exist; the core's destructor calls it
    // again, which does nothing the second time.
    void ShutDown();

    // Backend hooks; the defaults suit a device that keeps everything in memory.
    virtual HRESULT DoDraw(const Plat_D3DDraw& draw);
    virtual HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                            DWORD stencil);
    virtual HRESULT DoPresent(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride);
    virtual void OnResourceCreated(Plat_D3DResourceCore* /*resource*/) {}
    virtual void OnResourceDestroyed(Plat_D3DResourceCore* /*resource*/) {}
    virtual void OnPixelsChanged(Plat_D3DSurface* /*surface*/, const RECT& /*rect*/) {}
    virtual void OnPixelsNeeded(Plat_D3DSurface* /*surface*/) {}
    virtual void OnBufferChanged(Plat_D3DResourceCore* /*resource*/, UINT /*offset*/, UINT /*size*/) {}
    virtual void OnStateChanged(Plat_D3DStateKind /*kind*/, DWORD /*index*/, DWORD /*type*/) {}
    virtual void OnReset(const D3DPRESENT_PARAMETERS& /*params*/) {}
    virtual void OnCursorChanged() {}
    virtual UINT AvailableTextureMemory();
    // Whether video memory holds one more texture of the pool.
    virtual HRESULT AllowTexture(D3DPOOL /*pool*/) { return D3D_OK; }

    Plat_D3DState m_state;

  private:
    HRESULT CreateImplicitSurfaces();
    void ReleaseImplicitSurfaces();
    void SetDefaultState();
    void UnbindAll();
    template <class T> void Rebind(T*& slot, T* value);
    HRESULT DrawChecks(D3DPRIMITIVETYPE type, UINT primitiveCount, std::uint64_t* vertexCount);
    HRESULT CheckIndices(const BYTE* indices, D3DFORMAT format, UINT count, std::int64_t base,
                         std::uint64_t lo, std::uint64_t hi);
    HRESULT CheckNewResource(DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DRESOURCETYPE type);
    template <class T, class... Args> HRESULT MakeResource(T** out, Args&&... args);
    // The checks every new vertex or index buffer passes.
    HRESULT CheckNewBuffer(const char* call, UINT length, DWORD usage, D3DPOOL pool, HANDLE* sharedHandle);

    ULONG m_refs = 1;
    Plat_Direct3D* m_d3d;
    Plat_D3DAdapterInfo m_adapter;
    UINT m_adapterOrdinal;
    D3DDEVTYPE m_deviceType;
    HWND m_focusWindow;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_params;
    Plat_D3DSurface* m_backBuffer = nullptr;
    Plat_D3DSurface* m_autoDepthStencil = nullptr;
    std::unordered_set<Plat_D3DResourceCore*> m_resources;
    Plat_D3DCursor m_cursor;
    bool m_inScene = false;
    Plat_D3DDeviceState m_coopState = Plat_D3DDeviceState::Operational;
    bool m_shutDown = false;
    HWND m_fullscreenWindow = nullptr; // given back when the device goes
};
