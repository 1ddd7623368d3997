/*
 * Does the part of a Direct3D 9 device that needs no graphics hardware: it checks arguments, keeps
 * bindings and fixed-function state in m_state, and leaves the output to hooks such as
 * OnStateChanged, DoDraw and DoPresent. Set calls write m_state and tell the backend; a draw then
 * takes stream 0 and the indices from m_state, checks their ranges and passes one Plat_D3DDraw on.
 * Copies and clears work on the surfaces' own memory, with NotifyPixelsNeeded and
 * NotifyPixelsChanged around them. Resources are registered with the device, and Bind and Unbind
 * hold those in a slot. InitDevice must follow the constructor.
 */
#include "platform/d3d9/device_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/pixel_fill.h"
#include "platform/win32/backend.h"
#include "platform/win32/debug.h"
#include "platform/win32/window.h"

namespace {

// Render states are kept as DWORDs, so a float state is stored as its bits: 1.0f becomes
// 0x3F800000. A cast would round the value instead, and reading through a DWORD pointer would
// break the aliasing rules.
DWORD FloatBits(float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    return v;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// A refused call: one line on the debugger output, then the code.
HRESULT Refuse(const char* call, const char* why, HRESULT hr = D3DERR_INVALIDCALL) {
    // snprintf cuts a text longer than 255 characters and still ends it with a zero; a cut line
    // loses its newline.
    char line[256];
    std::snprintf(line, sizeof line, "Direct3D9: %s: %s\n", call, why);
    OutputDebugStringA(line);
    return hr;
}

// The D3DRS_ numbers have gaps, while renderStates is indexed by the number itself. SetRenderState
// and GetRenderState ask here before they index, so a number outside the table does not reach the
// array. The highest entry is 209, and a new one must also fit the array.
bool IsValidRenderState(DWORD s) {
    static const DWORD valid[] = {7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,
                                  29,  34,  35,  36,  37,  38,  48,  52,  53,  54,  55,  56,  57,  58,  59,
                                  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142,
                                  143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161,
                                  162, 163, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179,
                                  180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,
                                  195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
    return std::find(std::begin(valid), std::end(valid), s) != std::end(valid);
}

// The same guard for the second index of stageStates. The valid numbers lie in groups: 11 and 22
// pass, while 0, 12 and 25 are refused.
bool IsValidStageState(DWORD t) {
    return (t >= 1 && t <= 11) || (t >= 22 && t <= 24) || (t >= 26 && t <= 28) || t == 32;
}

// The display format that goes with a back buffer: alpha is not shown, so A8R8G8B8 runs on an
// X8R8G8B8 display. Any format without a case gives D3DFMT_UNKNOWN, which the later format checks
// then have to judge.
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
    switch (backBuffer) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case D3DFMT_R5G6B5:
        return D3DFMT_R5G6B5;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// Rectangles that do not meet give crossed sides, not zeros: {0, 0, 10, 10} and {20, 0, 30, 10}
// give {20, 0, 10, 10}. Ask IsEmpty before taking a width from the result.
RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Right and bottom are exclusive, so {5, 0, 5, 8} holds no pixel. The >= also catches the crossed
// results of Intersect.
bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Sets the bits `set` in every pixel of the rectangle and keeps the others
// where `keep` has them.
void FillPixels(Plat_D3DSurface* surface, const RECT& r, UINT bpp, const BYTE* set, const BYTE* keep) {
    // The rectangle must already be cut to the surface and not be empty: a negative side would
    // turn into a huge count in the casts to size_t.
    Plat_D3DFillPixels(surface->Row(static_cast<UINT>(r.top)) + static_cast<size_t>(r.left) * bpp,
                       surface->Pitch(), static_cast<size_t>(r.right - r.left),
                       static_cast<size_t>(r.bottom - r.top), bpp, set, keep);
}

// Rectangles that only share an edge do not overlap: {0, 0, 4, 4} and {4, 0, 8, 4} meet at 4,
// which the first one excludes.
bool Overlap(const RECT& a, const RECT& b) {
    return !IsEmpty(Intersect(a, b));
}

// Finds the object whose bind count holds a surface: the texture when the surface is one of its
// levels, otherwise the surface itself. A level bound as a render target thus holds the whole
// texture.
Plat_D3DResourceCore* CoreOf(Plat_D3DSurface* s) {
    if (!s) return nullptr;
    if (s->Container()) return s->Container();
    return s;
}

// Index value at position i of an index array.
std::uint64_t IndexAt(const BYTE* indices, D3DFORMAT format, std::uint64_t i) {
    // Copied with memcpy because the array may be the caller's own memory and need not be aligned.
    // Any format other than D3DFMT_INDEX16 is read as 32-bit, so the format must be checked
    // before.
    if (format == D3DFMT_INDEX16) {
        WORD v;
        std::memcpy(&v, indices + i * 2, 2);
        return v;
    }
    DWORD v;
    std::memcpy(&v, indices + i * 4, 4);
    return v;
}

} // namespace

// Folds two ranges of sampler numbers into one dense index for textures and samplerStates. Numbers
// below PLAT_D3D_MAX_TEXTURES stay as they are; D3DDMAPSAMPLER, far above them, becomes
// PLAT_D3D_MAX_TEXTURES and the vertex samplers follow it. A number in neither range gives -1,
// which callers must test before they index.
int Plat_D3DSamplerSlot(DWORD sampler) {
    if (sampler < PLAT_D3D_MAX_TEXTURES) return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(PLAT_D3D_MAX_TEXTURES + (sampler - D3DDMAPSAMPLER));
    return -1;
}

// Returns a pointer into the given state, so a write through it changes the matrix in place
// without any notice to the backend. World matrices are numbered from 256: type 256 is world[0]
// and 258 is world[2]. A type without a slot gives null.
D3DMATRIX* Plat_D3DTransformSlot(Plat_D3DState& state, D3DTRANSFORMSTATETYPE type) {
    const DWORD t = type;
    if (t == D3DTS_VIEW) return &state.view;
    if (t == D3DTS_PROJECTION) return &state.projection;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &state.textureTransforms[t - D3DTS_TEXTURE0];
    if (t >= 256 && t < 256 + PLAT_D3D_MAX_WORLD_MATRICES) return &state.world[t - 256];
    return nullptr;
}

// The number of vertices that n primitives read: ten triangles take 30 as a list but 12 as a strip
// or fan. The result has 64 bits because 2,000,000,000 listed triangles need 6,000,000,000
// vertices, more than a UINT holds. 0 stands for an unknown type, but a list of no primitives
// gives 0 as well, so callers deal with n = 0 first.
std::uint64_t Plat_D3DVertexCountOf(D3DPRIMITIVETYPE type, UINT n) {
    const std::uint64_t c = n;
    switch (type) {
    case D3DPT_POINTLIST:
        return c;
    case D3DPT_LINELIST:
        return c * 2;
    case D3DPT_LINESTRIP:
        return c + 1;
    case D3DPT_TRIANGLELIST:
        return c * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return c + 2;
    default:
        return 0;
    }
}

// ---- construction and lifetime ----

namespace {

// Devices not yet shut down, oldest first (all on the main thread).
std::vector<Plat_D3DDevice*>& LiveDevices() {
    // A static inside the function is built on first use, so the list exists however early the
    // first device is made.
    static std::vector<Plat_D3DDevice*> devices;
    return devices;
}

} // namespace

// Asks the newest living device, the last in the list. Without one it returns false and leaves
// *bytes as it was. A null pointer is allowed and only asks whether a device is alive.
bool Plat_D3DLiveDeviceMemory(UINT* bytes) {
    if (LiveDevices().empty()) return false;
    if (bytes) *bytes = LiveDevices().back()->GetAvailableTextureMem();
    return true;
}

// Passed to the newest living device; without one the call does nothing.
void Plat_D3DWarmDriver() {
    if (!LiveDevices().empty()) LiveDevices().back()->WarmDriver();
}

// Stores the setup and makes no surfaces: that can fail, and InitDevice has a result to say so.
// The reference on the Direct3D object is given back in the destructor, so that object stays for
// as long as the device may use it.
Plat_D3DDevice::Plat_D3DDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
                               D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               const D3DPRESENT_PARAMETERS& params)
    : m_d3d(d3d), m_adapter(adapter), m_adapterOrdinal(adapterOrdinal), m_deviceType(deviceType),
      m_focusWindow(focusWindow), m_behaviorFlags(behaviorFlags), m_params(params) {
    if (m_d3d) m_d3d->AddRef();
    LiveDevices().push_back(this);
}

// ShutDown runs before the Release so that the Direct3D object is still there while surfaces,
// backend objects and the window are given up.
Plat_D3DDevice::~Plat_D3DDevice() {
    ShutDown();
    if (m_d3d) m_d3d->Release();
}

// Takes effect once: the flag is set before anything else, so the destructor's call after an
// explicit one returns at once. The slots are emptied before the implicit surfaces are let go,
// because a bound back buffer has a hold from its slot as well as from the device.
void Plat_D3DDevice::ShutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    std::erase(LiveDevices(), this);
    if (m_fullscreenWindow) Plat_SetWindowFullscreen(m_fullscreenWindow, false, 0, 0, 0);
    m_fullscreenWindow = nullptr;
    UnbindAll();
    ReleaseImplicitSurfaces();
    // What the caller still holds outlives the device in memory only.
    std::vector<Plat_D3DResourceCore*> left(m_resources.begin(), m_resources.end());
    // Walks a copy, so the loop does not depend on m_resources staying unchanged meanwhile. For
    // each resource the backend hears first, then its backend object goes, and only then does
    // Orphan part it from the device.
    for (Plat_D3DResourceCore* r : left) {
        OnResourceDestroyed(r);
        r->backend.reset();
        r->Orphan();
    }
    m_resources.clear();
}

// The second half of construction; the device has no back buffer before it. The surfaces come
// first because SetDefaultState binds them to render target 0 and the depth slot.
HRESULT Plat_D3DDevice::InitDevice() {
    const HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) return hr;
    SetDefaultState();
    return D3D_OK;
}

// Answers for IUnknown only, with a new reference that the caller must release. Any other id, that
// of the device interface included, clears *object and gives E_NOINTERFACE.
HRESULT Plat_D3DDevice::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Plat_D3DDevice::AddRef() {
    return ++m_refs;
}

// The last release deletes the device, and the destructor shuts it down. The result comes from a
// local because members cannot be read after the delete. A count already at 0 stays there instead
// of wrapping round to the largest number.
ULONG Plat_D3DDevice::Release() {
    if (m_refs == 0) return 0;
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// Takes no reference. The set is what Reset searches for live default-pool resources and what
// ShutDown cuts loose, so a resource missing from it would escape both.
void Plat_D3DDevice::RegisterResource(Plat_D3DResourceCore* resource) {
    m_resources.insert(resource);
}

// The notice goes out only if the resource was still listed. After ShutDown has cleared the set, a
// late call finds nothing to erase, and the backend is not told a second time.
void Plat_D3DDevice::UnregisterResource(Plat_D3DResourceCore* resource) {
    if (m_resources.erase(resource)) OnResourceDestroyed(resource);
}

// Builds the back buffer and, when asked for, a depth-stencil surface of the same size from
// m_params. The parameters must be checked and stored there beforehand, since their sizes and
// formats are used as they stand.
HRESULT Plat_D3DDevice::CreateImplicitSurfaces() {
    try {
        const bool lockable = (m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
        auto* back = new Plat_D3DSurface(this, m_params.BackBufferWidth, m_params.BackBufferHeight,
                                         m_params.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                         m_params.MultiSampleType, lockable, nullptr, 0);
        back->SetImplicit();
        // No caller owns this surface, so its reference count starts at 0 and the Bind below is
        // the device's hold on it. ReleaseImplicitSurfaces ends that hold. The depth surface is
        // treated alike.
        back->m_refs = 0;
        back->Bind();
        RegisterResource(back);
        OnResourceCreated(back);
        // Stored before the depth surface is made: if memory runs out there, the handler finds the
        // back buffer through this member and lets it go.
        m_backBuffer = back;
        if (m_params.EnableAutoDepthStencil) {
            const D3DFORMAT f = m_params.AutoDepthStencilFormat;
            auto* depth =
                new Plat_D3DSurface(this, m_params.BackBufferWidth, m_params.BackBufferHeight, f,
                                    D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, m_params.MultiSampleType,
                                    Plat_D3DIsLockableDepthFormat(f), nullptr, 0);
            depth->SetImplicit();
            depth->m_refs = 0;
            depth->Bind();
            RegisterResource(depth);
            OnResourceCreated(depth);
            m_autoDepthStencil = depth;
        }
    } catch (const std::bad_alloc&) {
        ReleaseImplicitSurfaces();
        return Refuse("CreateDevice", "no memory for the back buffer", D3DERR_OUTOFVIDEOMEMORY);
    }
    return D3D_OK;
}

// Both members are cleared first, so code run by Unbind cannot reach a departing surface through
// them. Only the device's own hold ends here; a slot's hold is ended by UnbindAll, which Reset and
// ShutDown call before this.
void Plat_D3DDevice::ReleaseImplicitSurfaces() {
    Plat_D3DSurface* back = m_backBuffer;
    Plat_D3DSurface* depth = m_autoDepthStencil;
    m_backBuffer = nullptr;
    m_autoDepthStencil = nullptr;
    if (back) back->Unbind();
    if (depth) depth->Unbind();
}

// Changes what a slot of m_state holds and keeps the bind counts right. The new resource is bound
// before the old one is unbound: two levels of one texture share one count, which would otherwise
// fall to nothing in between. The same pointer again changes no count, and null empties the slot.
template <class T> void Plat_D3DDevice::Rebind(T*& slot, T* value) {
    if (slot == value) return;
    // Picks the cast from the slot's type at compile time. Surfaces also pass through CoreOf,
    // because a texture level is held by its texture. The last branch serves index buffers, the
    // one type left, so a new slot type needs a branch of its own.
    auto core = [](T* p) -> Plat_D3DResourceCore* {
        if constexpr (std::is_same_v<T, IDirect3DSurface9>)
            return CoreOf(Plat_D3DAsSurface(p));
        else if constexpr (std::is_same_v<T, IDirect3DBaseTexture9>)
            return Plat_D3DAsTexture(p);
        else if constexpr (std::is_same_v<T, IDirect3DVertexBuffer9>)
            return Plat_D3DAsVertexBuffer(p);
        else
            return Plat_D3DAsIndexBuffer(p);
    };
    T* old = slot;
    if (value) core(value)->Bind();
    // The slot changes before the old resource is let go, so whatever Unbind sets off finds the
    // new value there and not a pointer on its way out.
    slot = value;
    if (old) core(old)->Unbind();
}

// Empties the slots without a call to OnStateChanged. After a Reset the backend learns of the
// whole change through OnReset.
void Plat_D3DDevice::UnbindAll() {
    for (auto& texture : m_state.textures)
        Rebind<IDirect3DBaseTexture9>(texture, nullptr);
    for (auto& stream : m_state.streams) {
        Rebind<IDirect3DVertexBuffer9>(stream.buffer, nullptr);
        stream.offset = stream.stride = 0;
    }
    Rebind<IDirect3DIndexBuffer9>(m_state.indices, nullptr);
    for (auto& target : m_state.renderTargets)
        Rebind<IDirect3DSurface9>(target, nullptr);
    Rebind<IDirect3DSurface9>(m_state.depthStencil, nullptr);
}

// Gives the state of a fresh device and binds the implicit surfaces. m_params and those surfaces
// must be up to date, as the viewport, D3DRS_ZENABLE and both target slots come from them. The
// values go straight into the arrays, past the checks and notices of the Set methods.
void Plat_D3DDevice::SetDefaultState() {
    UnbindAll();
    Plat_D3DState& s = m_state;
    // States without a line of their own below start at 0, which switches off alpha blending,
    // alpha testing, fog and the stencil test.
    std::fill(std::begin(s.renderStates), std::end(s.renderStates), 0u);
    DWORD* rs = s.renderStates;
    // Depth testing starts on only when a depth buffer is made with the device. One bound later
    // through SetDepthStencilSurface does not turn it on; the caller must.
    rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_B] = FloatBits(0.0f);
    rs[D3DRS_POINTSCALE_C] = FloatBits(0.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    // Taken from the adapter's caps, so the upper limit for points starts at what the adapter
    // reports and not at a fixed number.
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(m_adapter.caps.MaxPointSize);
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0x0000000F;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = 3; // cubic
    rs[D3DRS_NORMALDEGREE] = 1;   // linear
    rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    // Only stage 0 does any work at first: its colour is the texture times D3DTA_CURRENT, which at
    // stage 0 means the diffuse colour. The later stages are disabled, and the first disabled
    // stage ends the chain. Each stage starts with the coordinate set of its own number, so stage
    // 2 reads set 2.
    for (DWORD stage = 0; stage < PLAT_D3D_MAX_STAGES; ++stage) {
        DWORD* ts = s.stageStates[stage];
        std::fill(ts, ts + PLAT_D3DTSS_COUNT, 0u);
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Runs over slots, not sampler numbers, so the displacement and vertex samplers get their
    // defaults too. With the mip filter at NONE only the largest level is sampled until a caller
    // asks for more.
    for (DWORD slot = 0; slot < PLAT_D3D_SAMPLER_SLOTS; ++slot) {
        DWORD* ss = s.samplerStates[slot];
        std::fill(ss, ss + PLAT_D3DSAMP_COUNT, 0u);
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.view = s.projection = Identity();
    for (auto& m : s.textureTransforms)
        m = Identity();
    for (auto& m : s.world)
        m = Identity();
    s.viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    s.material = D3DMATERIAL9{};
    s.lights.clear();
    std::memset(s.clipPlanes, 0, sizeof s.clipPlanes);
    s.fvf = 0;
    // The slots were emptied at the top, so these binds add exactly one hold each.
    // m_autoDepthStencil may be null, and the depth slot then stays empty.
    Rebind<IDirect3DSurface9>(s.renderTargets[0], m_backBuffer);
    Rebind<IDirect3DSurface9>(s.depthStencil, m_autoDepthStencil);
}

// ---- device ----

HRESULT Plat_D3DDevice::TestCooperativeLevel() {
    // Lost asks the caller to wait, NotReset asks for a Reset. EndDeviceLoss leads from the first
    // to the second, and a successful Reset leads back to Operational.
    switch (m_coopState) {
    case Plat_D3DDeviceState::Lost:
        return D3DERR_DEVICELOST;
    case Plat_D3DDeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

// From here on Present and Reset answer D3DERR_DEVICELOST. Draws and clears still check their
// arguments, but then return D3D_OK without doing anything, so a program finds out at Present or
// TestCooperativeLevel.
void Plat_D3DDevice::SimulateDeviceLoss() {
    m_coopState = Plat_D3DDeviceState::Lost;
}

// Acts on a lost device only, so a stray call cannot push a working one into NotReset.
void Plat_D3DDevice::EndDeviceLoss() {
    if (m_coopState == Plat_D3DDeviceState::Lost) m_coopState = Plat_D3DDeviceState::NotReset;
}

// A fixed 512 MiB, 536,870,912 bytes; it does not shrink as textures are made.
UINT Plat_D3DDevice::AvailableTextureMemory() {
    return 512u * 1024 * 1024;
}

// Clears the low 20 bits, which rounds down to whole mebibytes: 1.5 MiB would be reported as 1
// MiB, while 512 MiB stays as it is.
UINT Plat_D3DDevice::GetAvailableTextureMem() {
    return AvailableTextureMemory() & ~0xFFFFFu;
}

HRESULT Plat_D3DDevice::EvictManagedResources() {
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetDirect3D(IDirect3D9** d3d9) {
    // A device built without a Direct3D object answers D3D_OK with a null pointer, so callers
    // should look at the pointer too.
    if (!d3d9) return D3DERR_INVALIDCALL;
    *d3d9 = m_d3d;
    if (m_d3d) m_d3d->AddRef();
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = m_adapter.caps;
    // The ordinal and type belong to this device, not to the adapter record, so they are written
    // over the copy.
    caps->AdapterOrdinal = m_adapterOrdinal;
    caps->DeviceType = m_deviceType;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
    // A window leaves the display in the desktop's mode, so that is what it reports. In full
    // screen the mode follows from the back buffer, where A8R8G8B8 is reported as X8R8G8B8 and a
    // requested rate of 0 as 60.
    if (m_params.Windowed) {
        *mode = m_adapter.desktop;
    } else {
        const UINT rate = m_params.FullScreen_RefreshRateInHz ? m_params.FullScreen_RefreshRateInHz : 60;
        *mode = {m_params.BackBufferWidth, m_params.BackBufferHeight, rate,
                 DisplayFormatOf(m_params.BackBufferFormat)};
    }
    return D3D_OK;
}

// Keeps a copy of the pixels, so the caller may change or release the bitmap afterwards. All
// checks come before the first write to m_cursor, so a refused call leaves the earlier cursor as
// it was.
HRESULT Plat_D3DDevice::SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) {
    Plat_D3DSurface* s = Plat_D3DAsSurface(cursorBitmap);
    if (!s || s->OwnerDevice() != this) return Refuse("SetCursorProperties", "not a surface of this device");
    if (s->Format() != D3DFMT_A8R8G8B8) return Refuse("SetCursorProperties", "the cursor must be A8R8G8B8");
    if (s->Width() > m_params.BackBufferWidth || s->Height() > m_params.BackBufferHeight)
        return Refuse("SetCursorProperties", "the cursor is larger than the display");
    if (xHotSpot >= s->Width() || yHotSpot >= s->Height())
        return Refuse("SetCursorProperties", "the hot spot lies outside the cursor");
    // Asked for before the rows are read, as the backend may have drawn into the surface since its
    // memory was last written.
    NotifyPixelsNeeded(s);
    m_cursor.width = s->Width();
    m_cursor.height = s->Height();
    m_cursor.hotSpotX = xHotSpot;
    m_cursor.hotSpotY = yHotSpot;
    m_cursor.pixels.resize(static_cast<size_t>(s->Width()) * s->Height() * 4);
    // Copied row by row because the surface's pitch may be larger than a row. In m_cursor the rows
    // follow each other directly: 32 pixels take 128 bytes, so row 3 starts at byte 384.
    for (UINT y = 0; y < s->Height(); ++y)
        std::memcpy(&m_cursor.pixels[static_cast<size_t>(y) * s->Width() * 4], s->Row(y),
                    static_cast<size_t>(s->Width()) * 4);
    OnCursorChanged();
    return D3D_OK;
}

void Plat_D3DDevice::SetCursorPosition(int x, int y, DWORD) {
    m_cursor.x = x;
    m_cursor.y = y;
    OnCursorChanged();
}

BOOL Plat_D3DDevice::ShowCursor(BOOL show) {
    const BOOL old = m_cursor.visible ? TRUE : FALSE;
    m_cursor.visible = show != FALSE;
    // Both sides are reduced to TRUE or FALSE before they are compared, since a caller may pass
    // any nonzero value. The backend hears only of a real change.
    if (old != (show ? TRUE : FALSE)) OnCursorChanged();
    return old;
}

// Checks the parameters and fills in what was left open, writing to p as it goes. A refused
// structure may therefore be half changed, which is why Reset passes a copy. The adapter and focus
// window come in as arguments, so nothing here depends on the state of a device.
HRESULT Plat_D3DDevice::ValidatePresentParameters(const Plat_D3DAdapterInfo& adapter, HWND focusWindow,
                                                  D3DPRESENT_PARAMETERS* p) {
    if (!p) return Refuse("Reset", "no present parameters");
    // TakeDisplay makes the same choice, so the window measured here is the one that it later
    // switches.
    const HWND window = p->hDeviceWindow ? p->hDeviceWindow : focusWindow;
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;
    if (p->BackBufferCount > 3) return Refuse("Reset", "more than 3 back buffers");
    if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY)
        return Refuse("Reset", "unknown swap effect");
    if (p->SwapEffect == D3DSWAPEFFECT_COPY && p->BackBufferCount != 1)
        return Refuse("Reset", "the copy swap effect takes one back buffer");
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE || p->MultiSampleQuality != 0)
        return Refuse("Reset", "multisampling is not available");
    if (p->PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        p->PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        p->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return Refuse("Reset", "presentation interval not available");
    if (p->Windowed) {
        if (p->FullScreen_RefreshRateInHz != 0)
            return Refuse("Reset", "a windowed device takes refresh rate 0");
        if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = adapter.desktop.Format;
        if (FAILED(Plat_D3DCheckDeviceType(adapter, D3DDEVTYPE_HAL, adapter.desktop.Format,
                                           p->BackBufferFormat, TRUE)))
            return Refuse("Reset", "back buffer format not available in a window", D3DERR_NOTAVAILABLE);
        // Each side is filled in by itself: width 0 and height 600 over a client area of 800 x 500
        // give 800 x 600. A client area without size, as of a minimised window, still gives 1,
        // because a surface needs at least one pixel.
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
            RECT client{};
            if (!window || !GetClientRect(window, &client))
                return Refuse("Reset", "no window to take the back buffer size from");
            if (p->BackBufferWidth == 0)
                p->BackBufferWidth = static_cast<UINT>(std::max<LONG>(client.right, 1));
            if (p->BackBufferHeight == 0)
                p->BackBufferHeight = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
        }
    } else {
        if (!window) return Refuse("Reset", "a full-screen device needs a window");
        const D3DFORMAT display = DisplayFormatOf(p->BackBufferFormat);
        if (FAILED(Plat_D3DCheckDeviceType(adapter, D3DDEVTYPE_HAL, display, p->BackBufferFormat, FALSE)))
            return Refuse("Reset", "back buffer format not available in full screen", D3DERR_NOTAVAILABLE);
        // Size and depth must equal a listed mode; a refresh rate of 0 accepts any rate. A size of
        // 0 is not filled in here as it is for a window.
        const bool found =
            std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == p->BackBufferWidth && m.Height == p->BackBufferHeight &&
                       m.Format == display &&
                       (p->FullScreen_RefreshRateInHz == 0 || m.RefreshRate == p->FullScreen_RefreshRateInHz);
            });
        if (!found) return Refuse("Reset", "no such display mode", D3DERR_NOTAVAILABLE);
    }
    // A limit of 0 in the caps would refuse every size, so 8192 stands in for it. The test covers
    // both kinds of device, which matters most in a window, where no mode list bounds the size.
    const std::uint64_t maxSide = adapter.caps.MaxTextureWidth ? adapter.caps.MaxTextureWidth : 8192;
    if (p->BackBufferWidth > maxSide || p->BackBufferHeight > maxSide)
        return Refuse("Reset", "back buffer too large");
    // AutoDepthStencilFormat is looked at only when the automatic depth buffer is wanted, so it
    // may hold anything otherwise.
    if (p->EnableAutoDepthStencil &&
        FAILED(Plat_D3DCheckDepthStencilMatch(D3DDEVTYPE_HAL, DisplayFormatOf(p->BackBufferFormat),
                                              p->BackBufferFormat, p->AutoDepthStencilFormat)))
        return Refuse("Reset", "depth-stencil format not available", D3DERR_NOTAVAILABLE);
    return D3D_OK;
}

// Switches the window into or out of full screen and notes it in m_fullscreenWindow, from which
// ShutDown knows which window to give back. When the switch fails the member keeps its old value.
bool Plat_D3DDevice::TakeDisplay(const D3DPRESENT_PARAMETERS& params) {
    const HWND window = params.hDeviceWindow ? params.hDeviceWindow : m_focusWindow;
    const bool full = !params.Windowed;
    if (!Plat_SetWindowFullscreen(window, full, static_cast<int>(params.BackBufferWidth),
                                  static_cast<int>(params.BackBufferHeight),
                                  static_cast<int>(params.FullScreen_RefreshRateInHz)))
        return false;
    m_fullscreenWindow = full ? window : nullptr;
    return true;
}

// Up to TakeDisplay a failure leaves the surfaces and bindings in place; from UnbindAll on the old
// ones are gone. A live resource, bad parameters, a refused mode or lack of memory put the device
// into NotReset, where Present fails until a later Reset succeeds. Null parameters, an open scene
// and a lost device are refused without touching the state.
HRESULT Plat_D3DDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    if (!presentationParameters) return Refuse("Reset", "no present parameters");
    if (m_coopState == Plat_D3DDeviceState::Lost) return D3DERR_DEVICELOST;
    if (m_inScene) return Refuse("Reset", "called inside a scene");
    size_t alive = 0;
    // The implicit surfaces are in this set and in the default pool as well, so they pass only
    // while ExternalRefs gives 0 for them. Resources in other pools do not stand in the way.
    for (Plat_D3DResourceCore* r : m_resources)
        if (r->Pool() == D3DPOOL_DEFAULT && r->ExternalRefs() > 0) ++alive;
    if (alive > 0) {
        char why[96];
        std::snprintf(why, sizeof why, "%zu default-pool resource(s) still alive", alive);
        m_coopState = Plat_D3DDeviceState::NotReset;
        return Refuse("Reset", why);
    }
    // Checked and filled in as a copy. The caller's structure is written only after the new
    // surfaces exist, so a failed Reset leaves it as it came.
    D3DPRESENT_PARAMETERS params = *presentationParameters;
    const HRESULT valid = ValidatePresentParameters(m_adapter, m_focusWindow, &params);
    if (FAILED(valid)) {
        m_coopState = Plat_D3DDeviceState::NotReset;
        return valid;
    }
    if (!TakeDisplay(params)) {
        m_coopState = Plat_D3DDeviceState::NotReset;
        return Refuse("Reset", "the display cannot show this mode", D3DERR_NOTAVAILABLE);
    }
    // The slots let go first: the old back buffer is normally bound as render target 0 and would
    // otherwise keep that hold when the device gives up its own.
    UnbindAll();
    ReleaseImplicitSurfaces();
    // Must come before CreateImplicitSurfaces and SetDefaultState, which both read the new size
    // and formats from m_params.
    m_params = params;
    const HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) {
        m_coopState = Plat_D3DDeviceState::NotReset;
        return hr;
    }
    *presentationParameters = m_params;
    // Everything set before the Reset is lost, so the caller must set its textures, streams,
    // transforms and render states again. OnReset comes last, when the backend can find the new
    // surfaces and defaults in place.
    SetDefaultState();
    m_coopState = Plat_D3DDeviceState::Operational;
    OnReset(m_params);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                const RGNDATA*) {
    // NotReset gets the same answer as Lost here; only TestCooperativeLevel tells the two apart.
    if (m_coopState != Plat_D3DDeviceState::Operational) return D3DERR_DEVICELOST;
    if (m_inScene) return Refuse("Present", "called inside a scene");
    return DoPresent(sourceRect, destRect, destWindowOverride);
}

HRESULT Plat_D3DDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                      IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // One surface stands for all back buffers: with a count of 3, the indices 0, 1 and 2 give the
    // same surface.
    if (swapChain != 0 || backBuffer >= m_params.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO ||
        !m_backBuffer)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

// ---- resources ----

HRESULT Plat_D3DDevice::CheckNewResource(DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DRESOURCETYPE type) {
    // D3DPOOL_SCRATCH has the highest pool number, so one comparison finds every unknown one.
    if (pool > D3DPOOL_SCRATCH) return Refuse("Create", "unknown pool");
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return Refuse("Create", "render targets and depth buffers live in the default pool");
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return Refuse("Create", "dynamic resources cannot be managed");
    // A size of 0 marks a format that cannot be stored here. It is refused before any pitch or
    // offset is worked out from it.
    if (Plat_D3DFormatBytes(format) == 0) return Refuse("Create", "format not available");
    // Scratch resources are not drawn with, as SetTexture refuses them, so the question whether
    // the device can use the format is left out. Formats switched off by the test hook are still
    // refused.
    if (pool == D3DPOOL_SCRATCH) return Plat_D3DIsFormatDisabled(format) ? D3DERR_INVALIDCALL : D3D_OK;
    const DWORD checked = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // Whether a format is available depends on the display format: the desktop's for a window, the
    // one belonging to the back buffer in full screen. Only the target and depth usage bits take
    // part in the check.
    const D3DFORMAT display =
        m_params.Windowed ? m_adapter.desktop.Format : DisplayFormatOf(m_params.BackBufferFormat);
    if (FAILED(Plat_D3DCheckDeviceFormat(m_deviceType, display, checked, type, format)))
        return Refuse("Create", "format not available for this use");
    return D3D_OK;
}

// Builds a T with this device as its first argument and registers it before the backend hears of
// it. *out is written only on success. Lack of memory gives E_OUTOFMEMORY, which the Create
// methods change to D3DERR_OUTOFVIDEOMEMORY for the default pool.
template <class T, class... Args> HRESULT Plat_D3DDevice::MakeResource(T** out, Args&&... args) {
    T* made = nullptr;
    try {
        made = new T(this, std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return Refuse("Create", "out of memory", E_OUTOFMEMORY);
    }
    RegisterResource(made);
    OnResourceCreated(made);
    *out = made;
    return D3D_OK;
}

// As in the other Create methods, the result is set to null before the checks, so a caller that
// ignores a failure does not go on with an old pointer.
HRESULT Plat_D3DDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (sharedHandle) return Refuse("CreateTexture", "shared resources are not available");
    if (width == 0 || height == 0) return Refuse("CreateTexture", "empty texture");
    if (width > m_adapter.caps.MaxTextureWidth || height > m_adapter.caps.MaxTextureHeight)
        return Refuse("CreateTexture", "texture too large");
    HRESULT hr = CheckNewResource(usage, format, pool, D3DRTYPE_TEXTURE);
    if (FAILED(hr)) return hr;
    // Counts the levels down to 1 x 1 by the longer side. For 256 x 64 the shift by 8 still gives
    // 1 and the shift by 9 gives 0, so the chain has 9 levels.
    UINT chain = 1;
    while ((std::max(width, height) >> chain) > 0)
        ++chain;
    // With automatic mip levels only level 0 is stored here, so both 0 and 1 become 1. This must
    // be tested before the next branch, where a count of 0 means the whole chain.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1) return Refuse("CreateTexture", "automatic mip levels take a level count of 0 or 1");
        if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
            return Refuse("CreateTexture", "automatic mip levels need a video-memory pool");
        levels = 1;
    } else if (levels == 0) {
        levels = chain;
    } else if (levels > chain) {
        return Refuse("CreateTexture", "more levels than the size has");
    }
    // Asked last, when the request is known to be valid, so this hook's refusal is not mixed up
    // with a bad argument.
    if (FAILED(hr = AllowTexture(pool))) return hr;
    Plat_D3DTexture* made = nullptr;
    hr = MakeResource(&made, width, height, levels, usage, format, pool);
    if (FAILED(hr)) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : hr;
    *texture = made;
    return D3D_OK;
}

// Holds the checks that both kinds of buffer share; call names the method in the refusal. Vertex
// and index formats are left to the callers.
HRESULT Plat_D3DDevice::CheckNewBuffer(const char* call, UINT length, DWORD usage, D3DPOOL pool,
                                       HANDLE* sharedHandle) {
    if (sharedHandle) return Refuse(call, "shared resources are not available");
    if (length == 0) return Refuse(call, "empty buffer");
    if (pool > D3DPOOL_SCRATCH) return Refuse(call, "unknown pool");
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return Refuse(call, "not a buffer usage");
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return Refuse(call, "dynamic buffers cannot be managed");
    return D3D_OK;
}

HRESULT Plat_D3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (const HRESULT hr = CheckNewBuffer("CreateVertexBuffer", length, usage, pool, sharedHandle);
        FAILED(hr))
        return hr;
    // A format of 0 says nothing about the layout, and any length above 0 will do. Otherwise one
    // whole vertex must fit: D3DFVF_XYZ | D3DFVF_DIFFUSE takes 16 bytes, so a length of 12 is
    // refused.
    if (fvf != 0) {
        const UINT size = Plat_D3DFvfSize(fvf);
        if (size == 0) return Refuse("CreateVertexBuffer", "invalid vertex format");
        if (length < size) return Refuse("CreateVertexBuffer", "buffer smaller than one vertex");
    }
    Plat_D3DVertexBuffer* made = nullptr;
    const HRESULT hr = MakeResource(&made, length, usage, fvf, pool);
    if (FAILED(hr)) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : hr;
    *vertexBuffer = made;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (const HRESULT hr = CheckNewBuffer("CreateIndexBuffer", length, usage, pool, sharedHandle); FAILED(hr))
        return hr;
    // The format stays with the buffer and later decides whether a draw steps 2 or 4 bytes per
    // index.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return Refuse("CreateIndexBuffer", "not an index format");
    Plat_D3DIndexBuffer* made = nullptr;
    const HRESULT hr = MakeResource(&made, length, usage, format, pool);
    if (FAILED(hr)) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : hr;
    *indexBuffer = made;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                           BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle) return Refuse("CreateRenderTarget", "shared resources are not available");
    if (width == 0 || height == 0 || width > m_adapter.caps.MaxTextureWidth ||
        height > m_adapter.caps.MaxTextureHeight)
        return Refuse("CreateRenderTarget", "size not available");
    if (multiSample != D3DMULTISAMPLE_NONE || multisampleQuality != 0)
        return Refuse("CreateRenderTarget", "multisampling is not available");
    HRESULT hr = CheckNewResource(D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, D3DRTYPE_SURFACE);
    if (FAILED(hr)) return hr;
    Plat_D3DSurface* made = nullptr;
    hr = MakeResource(&made, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, multiSample,
                      lockable != FALSE, nullptr, 0u);
    // MakeResource reports failure only for lack of memory, and a render target is always in the
    // default pool, so no choice by pool is needed as in CreateTexture.
    if (FAILED(hr)) return D3DERR_OUTOFVIDEOMEMORY;
    *surface = made;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                  D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                                  BOOL, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle) return Refuse("CreateDepthStencilSurface", "shared resources are not available");
    if (width == 0 || height == 0 || width > m_adapter.caps.MaxTextureWidth ||
        height > m_adapter.caps.MaxTextureHeight)
        return Refuse("CreateDepthStencilSurface", "size not available");
    if (multiSample != D3DMULTISAMPLE_NONE || multisampleQuality != 0)
        return Refuse("CreateDepthStencilSurface", "multisampling is not available");
    // Asked before CheckNewResource, so that a colour format is refused with a message that names
    // the reason.
    if (!Plat_D3DIsDepthFormat(format)) return Refuse("CreateDepthStencilSurface", "not a depth format");
    HRESULT hr = CheckNewResource(D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT, D3DRTYPE_SURFACE);
    if (FAILED(hr)) return hr;
    Plat_D3DSurface* made = nullptr;
    // The caller has no say in whether the surface can be locked; the depth format alone decides
    // it.
    hr = MakeResource(&made, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, multiSample,
                      Plat_D3DIsLockableDepthFormat(format), nullptr, 0u);
    if (FAILED(hr)) return D3DERR_OUTOFVIDEOMEMORY;
    *surface = made;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle) return Refuse("CreateOffscreenPlainSurface", "shared resources are not available");
    // Plain surfaces serve the copies: one in system memory is what UpdateSurface reads from and
    // what GetRenderTargetData writes to.
    if (pool == D3DPOOL_MANAGED)
        return Refuse("CreateOffscreenPlainSurface", "plain surfaces cannot be managed");
    if (width == 0 || height == 0 || width > m_adapter.caps.MaxTextureWidth ||
        height > m_adapter.caps.MaxTextureHeight)
        return Refuse("CreateOffscreenPlainSurface", "size not available");
    if (Plat_D3DIsDepthFormat(format))
        return Refuse("CreateOffscreenPlainSurface", "depth formats need a depth surface");
    HRESULT hr = CheckNewResource(0, format, pool, D3DRTYPE_SURFACE);
    if (FAILED(hr)) return hr;
    Plat_D3DSurface* made = nullptr;
    hr = MakeResource(&made, width, height, format, pool, 0u, D3DMULTISAMPLE_NONE, true, nullptr, 0u);
    if (FAILED(hr)) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : hr;
    *surface = made;
    return D3D_OK;
}

// ---- copies and fills ----

HRESULT Plat_D3DDevice::UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                      IDirect3DSurface9* destinationSurface, const POINT* destPoint) {
    Plat_D3DSurface* src = Plat_D3DAsSurface(sourceSurface);
    Plat_D3DSurface* dst = Plat_D3DAsSurface(destinationSurface);
    if (!src || !dst || src->OwnerDevice() != this || dst->OwnerDevice() != this)
        return Refuse("UpdateSurface", "not surfaces of this device");
    // The copy goes one way only. GetRenderTargetData is the way back.
    if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT)
        return Refuse("UpdateSurface", "copies from system memory into the default pool only");
    if (src->Format() != dst->Format()) return Refuse("UpdateSurface", "formats differ");
    if (src->IsDepthStencil() || dst->IsDepthStencil() || Plat_D3DIsDepthFormat(src->Format()))
        return Refuse("UpdateSurface", "depth surfaces cannot be copied");
    if (src->MultiSample() != D3DMULTISAMPLE_NONE || dst->MultiSample() != D3DMULTISAMPLE_NONE)
        return Refuse("UpdateSurface", "multisampled surfaces cannot be copied");
    if (src->IsLocked() || dst->IsLocked()) return Refuse("UpdateSurface", "a surface is locked");
    const RECT from = sourceRect ? *sourceRect : src->FullRect();
    if (!src->ContainsRect(from)) return Refuse("UpdateSurface", "source rectangle outside the surface");
    const LONG x = destPoint ? destPoint->x : 0;
    const LONG y = destPoint ? destPoint->y : 0;
    // Nothing is scaled, so the source gives the size: {8, 8, 24, 16} copied to the point (32, 0)
    // fills {32, 0, 48, 8}. All of it must lie inside the destination, as the copy does not cut it
    // down.
    const RECT to{x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
    if (!dst->ContainsRect(to)) return Refuse("UpdateSurface", "destination outside the surface");
    const UINT bpp = Plat_D3DFormatBytes(src->Format());
    const size_t rowBytes = static_cast<size_t>(from.right - from.left) * bpp;
    // Goes row by row because the rectangle may cover part of a row and the two pitches may
    // differ.
    for (LONG row = 0; row < from.bottom - from.top; ++row)
        std::memcpy(dst->Row(static_cast<UINT>(to.top + row)) + static_cast<size_t>(to.left) * bpp,
                    src->Row(static_cast<UINT>(from.top + row)) + static_cast<size_t>(from.left) * bpp,
                    rowBytes);
    NotifyPixelsChanged(dst, to);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                                      IDirect3DBaseTexture9* destinationTexture) {
    Plat_D3DTexture* src = Plat_D3DAsTexture(sourceTexture);
    Plat_D3DTexture* dst = Plat_D3DAsTexture(destinationTexture);
    if (!src || !dst || src->OwnerDevice() != this || dst->OwnerDevice() != this)
        return Refuse("UpdateTexture", "not textures of this device");
    if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT)
        return Refuse("UpdateTexture", "copies from system memory into the default pool only");
    if (src->Format() != dst->Format()) return Refuse("UpdateTexture", "formats differ");
    // The source's levels are matched to the destination's by size.
    UINT skip = 0;
    // Skips the source levels that are wider than the destination's first. A source 256 wide with
    // 9 levels and a destination 64 wide with 7 give a skip of 2, and 2 + 7 = 9 levels are just
    // enough.
    while (skip < src->LevelCount() && src->Level(skip)->Width() > dst->Level(0)->Width())
        ++skip;
    if (skip + dst->LevelCount() > src->LevelCount())
        return Refuse("UpdateTexture", "source has too few levels");
    // All levels are checked before the first is copied, so a refusal leaves the destination
    // unchanged.
    for (UINT i = 0; i < dst->LevelCount(); ++i) {
        Plat_D3DSurface* s = src->Level(skip + i);
        Plat_D3DSurface* d = dst->Level(i);
        if (s->Width() != d->Width() || s->Height() != d->Height())
            return Refuse("UpdateTexture", "level sizes differ");
        if (s->IsLocked() || d->IsLocked()) return Refuse("UpdateTexture", "a level is locked");
    }
    for (UINT i = 0; i < dst->LevelCount(); ++i) {
        Plat_D3DSurface* s = src->Level(skip + i);
        Plat_D3DSurface* d = dst->Level(i);
        // One copy per level takes it for granted that surfaces of equal size and format have
        // equal pitches. Were the pitch to depend on anything else, this would have to go row by
        // row, and so would GetRenderTargetData.
        std::memcpy(d->Bits(), s->Bits(), static_cast<size_t>(s->Pitch()) * s->Height());
        NotifyPixelsChanged(d, d->FullRect());
    }
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    Plat_D3DSurface* src = Plat_D3DAsSurface(renderTarget);
    Plat_D3DSurface* dst = Plat_D3DAsSurface(destSurface);
    if (!src || !dst || src->OwnerDevice() != this || dst->OwnerDevice() != this)
        return Refuse("GetRenderTargetData", "not surfaces of this device");
    if (!src->IsRenderTarget()) return Refuse("GetRenderTargetData", "source is not a render target");
    if (src->MultiSample() != D3DMULTISAMPLE_NONE)
        return Refuse("GetRenderTargetData", "source is multisampled");
    if (dst->Pool() != D3DPOOL_SYSTEMMEM)
        return Refuse("GetRenderTargetData", "destination not in system memory");
    if (src->Format() != dst->Format() || src->Width() != dst->Width() || src->Height() != dst->Height())
        return Refuse("GetRenderTargetData", "surfaces differ in size or format");
    if (dst->IsLocked()) return Refuse("GetRenderTargetData", "destination is locked");
    // The newest pixels of a render target may be with the backend, so they are asked for before
    // the memory is read. UpdateSurface has no need of this, as its source is in system memory.
    NotifyPixelsNeeded(src);
    std::memcpy(dst->Bits(), src->Bits(), static_cast<size_t>(src->Pitch()) * src->Height());
    NotifyPixelsChanged(dst, dst->FullRect());
    return D3D_OK;
}

// Equal size and format are copied as they are. Anything else is decoded to D3DCOLOR, sampled with
// the filter and encoded again, which works for colour formats only. Every check comes before the
// first write, so a refused call changes no pixel.
HRESULT Plat_D3DDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                    IDirect3DSurface9* destSurface, const RECT* destRect,
                                    D3DTEXTUREFILTERTYPE filter) {
    Plat_D3DSurface* src = Plat_D3DAsSurface(sourceSurface);
    Plat_D3DSurface* dst = Plat_D3DAsSurface(destSurface);
    if (!src || !dst || src->OwnerDevice() != this || dst->OwnerDevice() != this)
        return Refuse("StretchRect", "not surfaces of this device");
    if (src->Pool() != D3DPOOL_DEFAULT || dst->Pool() != D3DPOOL_DEFAULT)
        return Refuse("StretchRect", "both surfaces must be in the default pool");
    // A texture's level can be written only if the texture was made as a render target. Surfaces
    // that stand alone are not held to this.
    if (dst->Container() && !dst->IsRenderTarget())
        return Refuse("StretchRect", "destination texture is not a render target");
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
        return Refuse("StretchRect", "filter not available");
    if (src->IsLocked() || dst->IsLocked()) return Refuse("StretchRect", "a surface is locked");
    const RECT from = sourceRect ? *sourceRect : src->FullRect();
    const RECT to = destRect ? *destRect : dst->FullRect();
    if (!src->ContainsRect(from) || !dst->ContainsRect(to))
        return Refuse("StretchRect", "rectangle outside the surface");
    // Within one surface the copy is allowed as long as the two rectangles share no pixel.
    if (src == dst && Overlap(from, to)) return Refuse("StretchRect", "rectangles of one surface overlap");
    const LONG sw = from.right - from.left, sh = from.bottom - from.top;
    const LONG dw = to.right - to.left, dh = to.bottom - to.top;
    const bool sameSize = sw == dw && sh == dh;

    const bool depth = Plat_D3DIsDepthFormat(src->Format()) || Plat_D3DIsDepthFormat(dst->Format());
    // Depth data is neither scaled, converted nor copied in part: both rectangles must cover their
    // whole surfaces and the formats must be equal. After this test a depth copy always takes the
    // plain path below.
    if (depth && (src->Format() != dst->Format() || !sameSize || sw != static_cast<LONG>(src->Width()) ||
                  sh != static_cast<LONG>(src->Height()) || dw != static_cast<LONG>(dst->Width()) ||
                  dh != static_cast<LONG>(dst->Height())))
        return Refuse("StretchRect", "depth surfaces are copied whole, without stretching");
    // Without a change in size or format the filter does not matter, since each pixel's centre
    // falls exactly on a source pixel.
    const bool convert = src->Format() != dst->Format() || !sameSize;
    if (convert && (!Plat_D3DIsColorFormat(src->Format()) || !Plat_D3DIsColorFormat(dst->Format())))
        return Refuse("StretchRect", "formats cannot be converted");

    NotifyPixelsNeeded(src);
    const UINT sb = Plat_D3DFormatBytes(src->Format());
    const UINT db = Plat_D3DFormatBytes(dst->Format());
    if (!convert) {
        // Copied as raw bytes, which also keeps bits that D3DCOLOR has no room for. Here sb and db
        // are equal because the formats are.
        for (LONG row = 0; row < dh; ++row)
            std::memmove(dst->Row(static_cast<UINT>(to.top + row)) + static_cast<size_t>(to.left) * db,
                         src->Row(static_cast<UINT>(from.top + row)) + static_cast<size_t>(from.left) * sb,
                         static_cast<size_t>(dw) * db);
        NotifyPixelsChanged(dst, to);
        return D3D_OK;
    }
    // x and y count from the corner of the source rectangle, not of the surface. They must be
    // inside it, as nothing is checked here.
    auto fetch = [&](LONG x, LONG y) {
        D3DCOLOR c = 0;
        Plat_D3DDecodeColor(
            src->Format(),
            src->Row(static_cast<UINT>(from.top + y)) + static_cast<size_t>(from.left + x) * sb, &c);
        return c;
    };
    // Rows are built apart so that the source is read whole before writing.
    std::vector<D3DCOLOR> out(static_cast<size_t>(dw) * dh);
    for (LONG y = 0; y < dh; ++y) {
        for (LONG x = 0; x < dw; ++x) {
            D3DCOLOR c;
            if (filter == D3DTEXF_LINEAR) {
                // Maps the centre of the target pixel into the source, where centres lie at whole
                // numbers after the - 0.5. From 4 pixels to 2, x = 0 gives 0.5 * 4 / 2 - 0.5 =
                // 0.5, an even mix of pixels 0 and 1; x = 1 gives 2.5, a mix of 2 and 3.
                const double u = (x + 0.5) * sw / dw - 0.5;
                const double v = (y + 0.5) * sh / dh - 0.5;
                const double fu = std::floor(u), fv = std::floor(v);
                const double ax = u - fu, ay = v - fv;
                // Neighbours are held inside the source rectangle, so pixels next to it do not
                // bleed in. Enlarging 2 pixels to 4 gives u = -0.25 for x = 0; the floor is -1,
                // both neighbours become pixel 0, and the edge keeps its colour.
                const LONG x0 = std::clamp<LONG>(static_cast<LONG>(fu), 0, sw - 1);
                const LONG x1 = std::clamp<LONG>(static_cast<LONG>(fu) + 1, 0, sw - 1);
                const LONG y0 = std::clamp<LONG>(static_cast<LONG>(fv), 0, sh - 1);
                const LONG y1 = std::clamp<LONG>(static_cast<LONG>(fv) + 1, 0, sh - 1);
                const D3DCOLOR c00 = fetch(x0, y0), c10 = fetch(x1, y0), c01 = fetch(x0, y1),
                               c11 = fetch(x1, y1);
                c = 0;
                // Each 8-bit channel is blended by itself, first along both rows and then between
                // them. Blending the packed number would carry from one channel into the next.
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [shift](D3DCOLOR p) { return static_cast<double>((p >> shift) & 0xFF); };
                    const double top = ch(c00) + (ch(c10) - ch(c00)) * ax;
                    const double bottom = ch(c01) + (ch(c11) - ch(c01)) * ax;
                    const double value = top + (bottom - top) * ay;
                    c |= static_cast<D3DCOLOR>(std::clamp(std::lround(value), 0l, 255l)) << shift;
                }
            } else {
                // Takes the source pixel under the target pixel's centre, in whole numbers: from 2
                // pixels to 4, x = 0 to 3 give 2/8, 6/8, 10/8 and 14/8, so 0, 0, 1, 1. From 4 to 2
                // the pixels 1 and 3 are taken.
                const LONG sx = static_cast<LONG>((static_cast<std::int64_t>(2 * x + 1) * sw) / (2 * dw));
                const LONG sy = static_cast<LONG>((static_cast<std::int64_t>(2 * y + 1) * sh) / (2 * dh));
                c = fetch(std::min(sx, sw - 1), std::min(sy, sh - 1));
            }
            out[static_cast<size_t>(y) * dw + x] = c;
        }
    }
    for (LONG y = 0; y < dh; ++y)
        for (LONG x = 0; x < dw; ++x)
            Plat_D3DEncodeColor(dst->Format(), out[static_cast<size_t>(y) * dw + x],
                                dst->Row(static_cast<UINT>(to.top + y)) +
                                    static_cast<size_t>(to.left + x) * db);
    NotifyPixelsChanged(dst, to);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    Plat_D3DSurface* s = Plat_D3DAsSurface(surface);
    if (!s || s->OwnerDevice() != this) return Refuse("ColorFill", "not a surface of this device");
    if (s->Pool() != D3DPOOL_DEFAULT) return Refuse("ColorFill", "only default-pool surfaces are filled");
    if (!Plat_D3DIsColorFormat(s->Format())) return Refuse("ColorFill", "format cannot be filled");
    if (s->IsLocked()) return Refuse("ColorFill", "surface is locked");
    const RECT r = rect ? *rect : s->FullRect();
    if (!s->ContainsRect(r)) return Refuse("ColorFill", "rectangle outside the surface");
    const UINT bpp = Plat_D3DFormatBytes(s->Format());
    // Encoded once and then repeated, as every pixel gets the same bytes. Sixteen bytes are room
    // enough for a pixel of 128 bits.
    BYTE pixel[16];
    Plat_D3DEncodeColor(s->Format(), color, pixel);
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* p = s->Row(static_cast<UINT>(y)) + static_cast<size_t>(r.left) * bpp;
        for (LONG x = r.left; x < r.right; ++x, p += bpp)
            std::memcpy(p, pixel, bpp);
    }
    NotifyPixelsChanged(s, r);
    return D3D_OK;
}

// ---- targets ----

HRESULT Plat_D3DDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
    // The lower of two limits counts: what the adapter reports and how many slots the state has.
    if (index >= std::min<DWORD>(m_adapter.caps.NumSimultaneousRTs, PLAT_D3D_MAX_RENDER_TARGETS))
        return Refuse("SetRenderTarget", "no such render target index");
    Plat_D3DSurface* s = Plat_D3DAsSurface(renderTarget);
    // Target 0 must always be there; null only empties the slots from 1 up.
    if (!renderTarget && index == 0) return Refuse("SetRenderTarget", "render target 0 cannot be null");
    if (renderTarget && (!s || s->OwnerDevice() != this || !s->IsRenderTarget()))
        return Refuse("SetRenderTarget", "not a render target of this device");
    Rebind<IDirect3DSurface9>(m_state.renderTargets[index], renderTarget);
    // A new target 0 gets a viewport over its whole area, so a 640 x 480 target gives {0, 0, 640,
    // 480} with depth 0 to 1. This also happens when the same surface is set again. s cannot be
    // null here, as index 0 with null was refused above.
    if (index == 0) {
        m_state.viewport = {0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
        OnStateChanged(Plat_D3DStateKind::Viewport, 0, 0);
    }
    OnStateChanged(Plat_D3DStateKind::RenderTarget, index, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    *renderTarget = nullptr;
    if (index >= PLAT_D3D_MAX_RENDER_TARGETS) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* s = m_state.renderTargets[index];
    // An empty slot is an error here and in GetDepthStencilSurface, while GetTexture answers
    // D3D_OK with a null pointer.
    if (!s) return D3DERR_NOTFOUND;
    s->AddRef();
    *renderTarget = s;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
    Plat_D3DSurface* s = Plat_D3DAsSurface(newZStencil);
    // Null is let through and means drawing without a depth buffer. The size is not compared with
    // the render target's, so DoClear cuts to each surface by itself.
    if (newZStencil && (!s || s->OwnerDevice() != this || !s->IsDepthStencil()))
        return Refuse("SetDepthStencilSurface", "not a depth-stencil surface of this device");
    Rebind<IDirect3DSurface9>(m_state.depthStencil, newZStencil);
    OnStateChanged(Plat_D3DStateKind::DepthStencil, 0, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
    if (!zStencilSurface) return D3DERR_INVALIDCALL;
    *zStencilSurface = m_state.depthStencil;
    if (!m_state.depthStencil) return D3DERR_NOTFOUND;
    m_state.depthStencil->AddRef();
    return D3D_OK;
}

// ---- scene ----

HRESULT Plat_D3DDevice::BeginScene() {
    // A flag and not a counter, so scenes do not nest. Draws need it set, Present and Reset need
    // it clear, and Clear works either way.
    if (m_inScene) return Refuse("BeginScene", "already in a scene");
    m_inScene = true;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::EndScene() {
    if (!m_inScene) return Refuse("EndScene", "not in a scene");
    m_inScene = false;
    return D3D_OK;
}

// Checks the flags against the surfaces bound now, cuts the rectangles to the viewport and hands
// what is left to DoClear. No scene is needed.
HRESULT Plat_D3DDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil) {
    if (count > 0 && !rects) return Refuse("Clear", "rectangle count without rectangles");
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return Refuse("Clear", "invalid flags");
    Plat_D3DSurface* depth = Plat_D3DAsSurface(m_state.depthStencil);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return Refuse("Clear", "no depth-stencil surface");
    if ((flags & D3DCLEAR_STENCIL) && !Plat_D3DHasStencil(depth->Format()))
        return Refuse("Clear", "no stencil");
    // Written as a negated range so that a NaN is refused too: every comparison with it is false.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return Refuse("Clear", "depth outside 0..1");
    const D3DVIEWPORT9& vp = m_state.viewport;
    const RECT view{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                    static_cast<LONG>(vp.Y + vp.Height)};
    std::vector<RECT> clipped;
    if (count == 0 || !rects) {
        if (!IsEmpty(view)) clipped.push_back(view);
    } else {
        for (DWORD i = 0; i < count; ++i) {
            // With a viewport of {100, 100, 300, 300} a rectangle {0, 0, 150, 150} clears only
            // {100, 100, 150, 150}. One that lies wholly outside is dropped, since DoClear expects
            // no empty ones.
            const RECT r = Intersect(view, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
            if (!IsEmpty(r)) clipped.push_back(r);
        }
    }
    // Stands after the checks, so wrong arguments are refused on a lost device as well. Nothing
    // left to clear counts as success.
    if (m_coopState != Plat_D3DDeviceState::Operational || clipped.empty()) return D3D_OK;
    return DoClear(clipped, flags, color, z, stencil);
}

// Clears in the surfaces' own memory. The rectangles arrive cut to the viewport, which says
// nothing about the depth buffer's size, so each surface cuts them again before a row is
// addressed.
HRESULT Plat_D3DDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    Plat_D3DSurface* target = Plat_D3DAsSurface(m_state.renderTargets[0]);
    Plat_D3DSurface* depth = Plat_D3DAsSurface(m_state.depthStencil);
    for (const RECT& rect : rects) {
        if ((flags & D3DCLEAR_TARGET) && target && Plat_D3DIsColorFormat(target->Format())) {
            const RECT r = Intersect(rect, target->FullRect());
            if (!IsEmpty(r)) {
                const UINT bpp = Plat_D3DFormatBytes(target->Format());
                BYTE pixel[16] = {};
                // A mask of zeros keeps none of the old bits, so the whole pixel is replaced.
                const BYTE keepNone[16] = {};
                Plat_D3DEncodeColor(target->Format(), color, pixel);
                FillPixels(target, r, bpp, pixel, keepNone);
                NotifyPixelsChanged(target, r);
            }
        }
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth) {
            const RECT r = Intersect(rect, depth->FullRect());
            if (IsEmpty(r)) continue;
            const UINT bpp = Plat_D3DFormatBytes(depth->Format());
            // A clear changes the same bits of every pixel the same way, and
            // encoding is slow: encoded once over zeros and once over ones,
            // the bits that differ are the ones the clear keeps.
            BYTE set[16] = {};
            BYTE keep[16];
            std::memset(keep, 0xFF, sizeof keep);
            const bool writeDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
            const bool writeStencil = (flags & D3DCLEAR_STENCIL) != 0;
            Plat_D3DEncodeDepth(depth->Format(), z, stencil, writeDepth, writeStencil, set);
            Plat_D3DEncodeDepth(depth->Format(), z, stencil, writeDepth, writeStencil, keep);
            // A byte that the clear writes came out the same both times, and 3F ^ 3F = 00 keeps
            // nothing of the old value. A byte it leaves alone is 00 in one and FF in the other,
            // which gives FF and keeps all. A depth-only clear of D24S8 thus leaves the stencil
            // byte of each pixel standing.
            for (UINT i = 0; i < bpp; ++i)
                keep[i] ^= set[i];
            FillPixels(depth, r, bpp, set, keep);
            NotifyPixelsChanged(depth, r);
        }
    }
    return D3D_OK;
}

// Where a checked draw ends when the backend supplies nothing of its own: it counts as done and no
// pixel changes. DoPresent works the same way.
HRESULT Plat_D3DDevice::DoDraw(const Plat_D3DDraw&) {
    return D3D_OK;
}

HRESULT Plat_D3DDevice::DoPresent(const RECT*, const RECT*, HWND) {
    return D3D_OK;
}

// ---- fixed-function state ----

HRESULT Plat_D3DDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = Plat_D3DTransformSlot(m_state, state);
    if (!slot || !matrix) return Refuse("SetTransform", "no such transform");
    // Sets that change nothing tell the backend nothing: callers repeat them freely.
    if (std::memcmp(slot, matrix, sizeof *slot) == 0) return D3D_OK;
    *slot = *matrix;
    OnStateChanged(Plat_D3DStateKind::Transform, state, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = Plat_D3DTransformSlot(m_state, state);
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = Plat_D3DTransformSlot(m_state, state);
    if (!slot || !matrix) return Refuse("MultiplyTransform", "no such transform");
    // The given matrix comes first: row vectors meet it before the current one.
    D3DMATRIX out{};
    // The product is built in out because every element of the slot is still needed until the last
    // sum is done. If the slot scales by 2 and the given matrix moves by 5, a point at 1 goes to 6
    // and then to 12; in the other order it would end at 7.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += matrix->m[r][k] * slot->m[k][c];
            out.m[r][c] = sum;
        }
    *slot = out;
    // Reported without a test for change, so multiplying by the identity also reaches the backend.
    OnStateChanged(Plat_D3DStateKind::Transform, state, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return Refuse("SetViewport", "no viewport");
    // The viewport is measured against render target 0, which may be larger or smaller than the
    // back buffer. The back buffer's size serves only when no target is bound.
    Plat_D3DSurface* target = Plat_D3DAsSurface(m_state.renderTargets[0]);
    const std::uint64_t w = target ? target->Width() : m_params.BackBufferWidth;
    const std::uint64_t h = target ? target->Height() : m_params.BackBufferHeight;
    // Added in 64 bits: X = 0xFFFFFFFF with a width of 2 would wrap round to 1 in 32 bits and
    // pass.
    if (static_cast<std::uint64_t>(viewport->X) + viewport->Width > w ||
        static_cast<std::uint64_t>(viewport->Y) + viewport->Height > h)
        return Refuse("SetViewport", "viewport outside the render target");
    // A NaN fails this form of the test. MinZ may be greater than MaxZ, as the two are not
    // compared with each other.
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f &&
          viewport->MaxZ <= 1.0f))
        return Refuse("SetViewport", "depth range outside 0..1");
    // Compares bytes, not numbers: 0.0f and -0.0f count as different, which costs one extra notice
    // and no more. The same holds for transforms, materials, lights and clip planes.
    if (std::memcmp(&m_state.viewport, viewport, sizeof *viewport) == 0) return D3D_OK;
    m_state.viewport = *viewport;
    OnStateChanged(Plat_D3DStateKind::Viewport, 0, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return Refuse("SetMaterial", "no material");
    if (std::memcmp(&m_state.material, material, sizeof *material) == 0) return D3D_OK;
    m_state.material = *material;
    OnStateChanged(Plat_D3DStateKind::Material, 0, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || index > PLAT_D3D_MAX_LIGHT_INDEX) return Refuse("SetLight", "no light or index too high");
    // The light types are numbered in a row from point over spot to directional, so two
    // comparisons cover all three.
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return Refuse("SetLight", "unknown type");
    if (light->Range < 0.0f) return Refuse("SetLight", "negative range");
    if (auto it = m_state.lights.find(index);
        it != m_state.lights.end() && std::memcmp(&it->second.light, light, sizeof *light) == 0)
        return D3D_OK;
    // Creates the entry on first use. Only the light itself is written, so one that is switched on
    // stays on with its new values.
    m_state.lights[index].light = *light;
    OnStateChanged(Plat_D3DStateKind::Light, index, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetLight(DWORD index, D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    auto it = m_state.lights.find(index);
    // An index that was neither set nor enabled has no entry, and asking for it is an error, not a
    // default light.
    if (it == m_state.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::LightEnable(DWORD index, BOOL enable) {
    if (index > PLAT_D3D_MAX_LIGHT_INDEX) return Refuse("LightEnable", "index too high");
    auto it = m_state.lights.find(index);
    // Switching an unknown index off also creates the default light, so GetLight finds it
    // afterwards. A new entry skips the test for change and is always reported.
    if (it == m_state.lights.end()) {
        // A light enabled before it was set is the default white light along +z.
        Plat_D3DLightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = m_state.lights.emplace(index, slot).first;
    } else if (it->second.enabled == (enable != FALSE)) {
        return D3D_OK;
    }
    it->second.enabled = enable != FALSE;
    OnStateChanged(Plat_D3DStateKind::Light, index, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable) return D3DERR_INVALIDCALL;
    auto it = m_state.lights.find(index);
    if (it == m_state.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= PLAT_D3D_MAX_CLIP_PLANES)
        return Refuse("SetClipPlane", "no plane or index too high");
    // plane must point to four floats; all four are read here and again by the copy.
    if (std::memcmp(m_state.clipPlanes[index], plane, sizeof(float) * 4) == 0) return D3D_OK;
    std::memcpy(m_state.clipPlanes[index], plane, sizeof(float) * 4);
    OnStateChanged(Plat_D3DStateKind::ClipPlane, index, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= PLAT_D3D_MAX_CLIP_PLANES) return D3DERR_INVALIDCALL;
    std::memcpy(plane, m_state.clipPlanes[index], sizeof(float) * 4);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Only the number of the state is checked. The value is stored as it comes, so it is up to the
    // backend to make sense of it.
    if (!IsValidRenderState(state)) return Refuse("SetRenderState", "unknown render state");
    if (m_state.renderStates[state] == value) return D3D_OK;
    m_state.renderStates[state] = value;
    OnStateChanged(Plat_D3DStateKind::Render, state, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !IsValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = m_state.renderStates[state];
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const int slot = Plat_D3DSamplerSlot(stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    *texture = m_state.textures[slot];
    // The caller gets its own reference and must release it; an empty slot needs none.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const int slot = Plat_D3DSamplerSlot(stage);
    if (slot < 0) return Refuse("SetTexture", "no such stage");
    if (m_state.textures[slot] == texture) return D3D_OK; // checked when it was bound
    if (texture) {
        Plat_D3DTexture* t = Plat_D3DAsTexture(texture);
        if (!t || t->OwnerDevice() != this) return Refuse("SetTexture", "not a texture of this device");
        // Textures in these pools are not drawable. One in system memory is the source for
        // UpdateTexture, which brings its pixels into a default-pool texture that can be bound.
        if (t->Pool() == D3DPOOL_SYSTEMMEM || t->Pool() == D3DPOOL_SCRATCH)
            return Refuse("SetTexture", "system-memory textures cannot be drawn with");
    }
    Rebind<IDirect3DBaseTexture9>(m_state.textures[slot], texture);
    // Carries the caller's stage number and not the slot, so a backend that looks into
    // m_state.textures must go through Plat_D3DSamplerSlot itself. SetSamplerState reports its
    // sampler the same way.
    OnStateChanged(Plat_D3DStateKind::Texture, stage, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= PLAT_D3D_MAX_STAGES || !IsValidStageState(type)) return D3DERR_INVALIDCALL;
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // Both numbers index stageStates directly, so both are checked before the first access.
    if (stage >= PLAT_D3D_MAX_STAGES || !IsValidStageState(type))
        return Refuse("SetTextureStageState", "no such stage or state");
    if (m_state.stageStates[stage][type] == value) return D3D_OK;
    m_state.stageStates[stage][type] = value;
    OnStateChanged(Plat_D3DStateKind::TextureStage, stage, type);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    const int slot = Plat_D3DSamplerSlot(sampler);
    // Sampler state types have no gaps from D3DSAMP_ADDRESSU upwards, so a range is enough where
    // render states need a table. Index 0 of the array has no type.
    if (!value || slot < 0 || type < D3DSAMP_ADDRESSU || type >= PLAT_D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    *value = m_state.samplerStates[slot][type];
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = Plat_D3DSamplerSlot(sampler);
    if (slot < 0 || type < D3DSAMP_ADDRESSU || type >= PLAT_D3DSAMP_COUNT)
        return Refuse("SetSamplerState", "no such sampler or state");
    if (m_state.samplerStates[slot][type] == value) return D3D_OK;
    m_state.samplerStates[slot][type] = value;
    OnStateChanged(Plat_D3DStateKind::Sampler, sampler, type);
    return D3D_OK;
}

// ---- drawing ----

HRESULT Plat_D3DDevice::DrawChecks(D3DPRIMITIVETYPE type, UINT primitiveCount, std::uint64_t* vertexCount) {
    // What all four draw calls need: an open scene, a known primitive type, a count the adapter
    // takes and a vertex format. The callers have already returned for zero primitives, so a
    // vertex count of 0 can only mean an unknown type.
    if (!m_inScene) return Refuse("Draw", "outside a scene");
    *vertexCount = Plat_D3DVertexCountOf(type, primitiveCount);
    if (*vertexCount == 0) return Refuse("Draw", "unknown primitive type");
    if (primitiveCount > m_adapter.caps.MaxPrimitiveCount) return Refuse("Draw", "too many primitives");
    if (m_state.fvf == 0 || Plat_D3DFvfSize(m_state.fvf) == 0) return Refuse("Draw", "no vertex format");
    return D3D_OK;
}

// Every index must lie from lo up to but not including hi: with a minimum of 10 and 20 vertices,
// 10 to 29 pass and 30 is refused. Indices are compared as they are stored, before the base vertex
// is added. All of them are read, so the cost grows with each draw's index count.
HRESULT Plat_D3DDevice::CheckIndices(const BYTE* indices, D3DFORMAT format, UINT count, std::int64_t,
                                     std::uint64_t lo, std::uint64_t hi) {
    for (UINT i = 0; i < count; ++i) {
        const std::uint64_t v = IndexAt(indices, format, i);
        if (v < lo || v >= hi) return Refuse("DrawIndexedPrimitive", "index outside the vertex range");
    }
    return D3D_OK;
}

HRESULT Plat_D3DDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    // An empty draw succeeds before anything is checked, even outside a scene or with no buffer
    // bound.
    if (primitiveCount == 0) return D3D_OK;
    std::uint64_t count = 0;
    HRESULT hr = DrawChecks(primitiveType, primitiveCount, &count);
    if (FAILED(hr)) return hr;
    const Plat_D3DStream& stream = m_state.streams[0];
    Plat_D3DVertexBuffer* vb = Plat_D3DAsVertexBuffer(stream.buffer);
    if (!vb || stream.stride == 0) return Refuse("DrawPrimitive", "no vertex stream");
    // Byte position of the first vertex, worked out in 64 bits so that large arguments cannot wrap
    // round. With offset 0, stride 32 and start vertex 4, two listed triangles begin at byte 128
    // and end at 128 + 6 * 32 = 320, which the buffer must hold.
    const std::uint64_t begin = stream.offset + static_cast<std::uint64_t>(startVertex) * stream.stride;
    if (begin + count * stream.stride > vb->Length())
        return Refuse("DrawPrimitive", "vertices beyond the buffer");
    // Comes after the checks, so a faulty draw is refused on a lost device too, while a correct
    // one passes without effect.
    if (m_coopState != Plat_D3DDeviceState::Operational) return D3D_OK;
    Plat_D3DDraw draw;
    draw.kind = Plat_D3DDrawKind::Primitive;
    draw.type = primitiveType;
    draw.primitiveCount = primitiveCount;
    // The draw names its vertices twice, as a pointer into the buffer's memory and as the buffer
    // with a byte offset. Both mean the same place, and a backend may use either.
    draw.vertices = vb->Data() + begin;
    draw.stride = stream.stride;
    draw.vertexCount = static_cast<UINT>(count);
    draw.vertexBuffer = vb;
    draw.vertexBufferOffset = static_cast<UINT>(begin);
    return DoDraw(draw);
}

HRESULT Plat_D3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex,
                                             UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                             UINT primCount) {
    if (primCount == 0) return D3D_OK;
    std::uint64_t count = 0;
    HRESULT hr = DrawChecks(primitiveType, primCount, &count);
    if (FAILED(hr)) return hr;
    const Plat_D3DStream& stream = m_state.streams[0];
    Plat_D3DVertexBuffer* vb = Plat_D3DAsVertexBuffer(stream.buffer);
    Plat_D3DIndexBuffer* ib = Plat_D3DAsIndexBuffer(m_state.indices);
    if (!vb || stream.stride == 0) return Refuse("DrawIndexedPrimitive", "no vertex stream");
    if (!ib) return Refuse("DrawIndexedPrimitive", "no index buffer");
    if (numVertices == 0) return Refuse("DrawIndexedPrimitive", "no vertices");
    const UINT indexSize = ib->Format() == D3DFMT_INDEX16 ? 2 : 4;
    // Counts the indices and not the primitives: start index 6 and two listed triangles need 12
    // indices, or 24 bytes at 16 bits each.
    if ((static_cast<std::uint64_t>(startIndex) + count) * indexSize > ib->Length())
        return Refuse("DrawIndexedPrimitive", "indices beyond the buffer");
    // Signed, because the base may be negative: -5 with a minimum index of 8 starts at vertex 3,
    // while -5 with 2 would start at -3 and is refused.
    const std::int64_t first = static_cast<std::int64_t>(baseVertexIndex) + minVertexIndex;
    if (first < 0) return Refuse("DrawIndexedPrimitive", "vertex range before the buffer");
    const std::uint64_t begin = stream.offset + static_cast<std::uint64_t>(first) * stream.stride;
    if (begin + static_cast<std::uint64_t>(numVertices) * stream.stride > vb->Length())
        return Refuse("DrawIndexedPrimitive", "vertex range beyond the buffer");
    const BYTE* indices = ib->Data() + static_cast<size_t>(startIndex) * indexSize;
    // The range of the vertices is known to fit the buffer by now, so an index inside the range
    // cannot point outside the buffer either.
    hr = CheckIndices(indices, ib->Format(), static_cast<UINT>(count), baseVertexIndex, minVertexIndex,
                      static_cast<std::uint64_t>(minVertexIndex) + numVertices);
    if (FAILED(hr)) return hr;
    if (m_coopState != Plat_D3DDeviceState::Operational) return D3D_OK;
    Plat_D3DDraw draw;
    draw.kind = Plat_D3DDrawKind::IndexedPrimitive;
    draw.type = primitiveType;
    draw.primitiveCount = primCount;
    // Points at the first vertex of the range, not at vertex 0 of the buffer, while the indices
    // stay as stored. With base 100, minimum 10 and stride 32 the pointer is at byte 3520; index
    // 12 then means 12 - firstVertex = 2 vertices on, byte 3584, which is vertex 112.
    draw.vertices = vb->Data() + begin;
    draw.stride = stream.stride;
    draw.firstVertex = minVertexIndex;
    draw.vertexCount = numVertices;
    draw.indices = indices;
    draw.indexFormat = ib->Format();
    draw.indexCount = static_cast<UINT>(count);
    draw.vertexBuffer = vb;
    draw.vertexBufferOffset = static_cast<UINT>(begin);
    draw.indexBuffer = ib;
    draw.startIndex = startIndex;
    draw.baseVertexIndex = baseVertexIndex;
    return DoDraw(draw);
}

HRESULT Plat_D3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                        const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
    // Only this refusal leaves stream 0 alone. The stream is emptied before the remaining checks,
    // so an empty draw or one outside a scene has already lost its buffer.
    if (!vertexStreamZeroData || vertexStreamZeroStride == 0) return Refuse("DrawPrimitiveUP", "no vertices");
    // The user-pointer draws leave stream 0 unset, as documented.
    Rebind<IDirect3DVertexBuffer9>(m_state.streams[0].buffer, nullptr);
    m_state.streams[0].offset = m_state.streams[0].stride = 0;
    OnStateChanged(Plat_D3DStateKind::StreamSource, 0, 0);
    if (primitiveCount == 0) return D3D_OK;
    std::uint64_t count = 0;
    HRESULT hr = DrawChecks(primitiveType, primitiveCount, &count);
    if (FAILED(hr)) return hr;
    // Keeps the size in bytes within 32 bits. As the stride is at least 1, the vertex count then
    // fits too, and the cast below loses nothing.
    if (count * vertexStreamZeroStride > 0xFFFFFFFFull) return Refuse("DrawPrimitiveUP", "too many vertices");
    if (m_coopState != Plat_D3DDeviceState::Operational) return D3D_OK;
    Plat_D3DDraw draw;
    draw.kind = Plat_D3DDrawKind::PrimitiveUP;
    draw.type = primitiveType;
    draw.primitiveCount = primitiveCount;
    draw.vertices = static_cast<const BYTE*>(vertexStreamZeroData);
    draw.stride = vertexStreamZeroStride;
    draw.vertexCount = static_cast<UINT>(count);
    return DoDraw(draw);
}

HRESULT Plat_D3DDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                               UINT numVertices, UINT primitiveCount, const void* indexData,
                                               D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
                                               UINT vertexStreamZeroStride) {
    if (!indexData || !vertexStreamZeroData || vertexStreamZeroStride == 0)
        return Refuse("DrawIndexedPrimitiveUP", "no vertices or indices");
    if (indexDataFormat != D3DFMT_INDEX16 && indexDataFormat != D3DFMT_INDEX32)
        return Refuse("DrawIndexedPrimitiveUP", "not an index format");
    // Both the stream and the index slot are emptied, so a following DrawIndexedPrimitive needs
    // SetStreamSource and SetIndices again. As in DrawPrimitiveUP, this happens even when a later
    // check refuses the draw.
    Rebind<IDirect3DVertexBuffer9>(m_state.streams[0].buffer, nullptr);
    m_state.streams[0].offset = m_state.streams[0].stride = 0;
    Rebind<IDirect3DIndexBuffer9>(m_state.indices, nullptr);
    OnStateChanged(Plat_D3DStateKind::StreamSource, 0, 0);
    OnStateChanged(Plat_D3DStateKind::Indices, 0, 0);
    if (primitiveCount == 0) return D3D_OK;
    std::uint64_t count = 0;
    HRESULT hr = DrawChecks(primitiveType, primitiveCount, &count);
    if (FAILED(hr)) return hr;
    if (numVertices == 0) return Refuse("DrawIndexedPrimitiveUP", "no vertices");
    const BYTE* indices = static_cast<const BYTE*>(indexData);
    hr = CheckIndices(indices, indexDataFormat, static_cast<UINT>(count), 0, minVertexIndex,
                      static_cast<std::uint64_t>(minVertexIndex) + numVertices);
    if (FAILED(hr)) return hr;
    if (m_coopState != Plat_D3DDeviceState::Operational) return D3D_OK;
    Plat_D3DDraw draw;
    draw.kind = Plat_D3DDrawKind::IndexedPrimitiveUP;
    draw.type = primitiveType;
    draw.primitiveCount = primitiveCount;
    // Moved on to the first vertex of the range, as in DrawIndexedPrimitive, so DoDraw can treat
    // both kinds alike: firstVertex is the index value that belongs to the first vertex here.
    draw.vertices = static_cast<const BYTE*>(vertexStreamZeroData) +
                    static_cast<size_t>(minVertexIndex) * vertexStreamZeroStride;
    draw.stride = vertexStreamZeroStride;
    draw.firstVertex = minVertexIndex;
    draw.vertexCount = numVertices;
    draw.indices = indices;
    draw.indexFormat = indexDataFormat;
    draw.indexCount = static_cast<UINT>(count);
    return DoDraw(draw);
}

HRESULT Plat_D3DDevice::SetFVF(DWORD fvf) {
    // 0 is accepted and takes the format away, after which draws are refused until another is set.
    if (fvf != 0 && Plat_D3DFvfSize(fvf) == 0) return Refuse("SetFVF", "invalid vertex format");
    if (m_state.fvf == fvf) return D3D_OK;
    m_state.fvf = fvf;
    OnStateChanged(Plat_D3DStateKind::Fvf, 0, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = m_state.fvf;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                        UINT offsetInBytes, UINT stride) {
    if (streamNumber >= PLAT_D3D_MAX_STREAMS) return Refuse("SetStreamSource", "no such stream");
    if (streamData) {
        Plat_D3DVertexBuffer* vb = Plat_D3DAsVertexBuffer(streamData);
        if (!vb || vb->OwnerDevice() != this) return Refuse("SetStreamSource", "not a buffer of this device");
    }
    // Checked before the slot is touched, so a refused call leaves the old buffer, offset and
    // stride together.
    if (offsetInBytes % 4 != 0) return Refuse("SetStreamSource", "offset not a multiple of 4");
    if (stride > m_adapter.caps.MaxStreamStride) return Refuse("SetStreamSource", "stride too large");
    Plat_D3DStream& stream = m_state.streams[streamNumber];
    // A null buffer empties the slot, but its offset and stride are still stored. Unlike most
    // states this one is reported on every call, even when nothing changed.
    Rebind<IDirect3DVertexBuffer9>(stream.buffer, streamData);
    stream.offset = offsetInBytes;
    stream.stride = stride;
    OnStateChanged(Plat_D3DStateKind::StreamSource, streamNumber, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData,
                                        UINT* offsetInBytes, UINT* stride) {
    // All three results are required; a null pointer for any of them is refused before something
    // is written.
    if (!streamData || !offsetInBytes || !stride || streamNumber >= PLAT_D3D_MAX_STREAMS)
        return D3DERR_INVALIDCALL;
    const Plat_D3DStream& stream = m_state.streams[streamNumber];
    *streamData = stream.buffer;
    // An empty stream gives D3D_OK and a null buffer, with the stored offset and stride beside it.
    if (stream.buffer) stream.buffer->AddRef();
    *offsetInBytes = stream.offset;
    *stride = stream.stride;
    return D3D_OK;
}

HRESULT Plat_D3DDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    if (indexData) {
        Plat_D3DIndexBuffer* ib = Plat_D3DAsIndexBuffer(indexData);
        if (!ib || ib->OwnerDevice() != this) return Refuse("SetIndices", "not a buffer of this device");
    }
    // The buffer's length is not looked at here; only a draw knows how many indices it will read
    // and from where.
    Rebind<IDirect3DIndexBuffer9>(m_state.indices, indexData);
    OnStateChanged(Plat_D3DStateKind::Indices, 0, 0);
    return D3D_OK;
}

HRESULT Plat_D3DDevice::GetIndices(IDirect3DIndexBuffer9** indexData) {
    if (!indexData) return D3DERR_INVALIDCALL;
    *indexData = m_state.indices;
    // The reference belongs to the caller. With no index buffer set the answer is null and still
    // D3D_OK.
    if (m_state.indices) m_state.indices->AddRef();
    return D3D_OK;
}
