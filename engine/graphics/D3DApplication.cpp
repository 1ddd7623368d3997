/*
 * Owns the Direct3D 9 object and device, and wraps the work done through them: choosing an
 * adapter, resetting the device, camera and projection, render targets, solid fills and resource
 * logging. D3D_CreateApplication must come first and SetDevice second; until then the functions
 * that draw or set device state return E_FAIL or do nothing. The free functions reach the device
 * through the global D3DApp. Transforms are recorded on their way to the device, and the billboard
 * code reads those records back. Reset and D3D_DestroyAll walk the shared plane and texture lists,
 * so a resource must be in its list to survive a reset or be released at the end.
 */
#include "engine/graphics/D3DApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ByteSize.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/core/Log.h"
#include "platform/d3d9/dxerr.h"
#include "platform/d3dx9/texture.h"
#include "platform/ddraw/ddraw.h"

// Null before D3D_CreateApplication, after it fails and after D3D_DestroyAll, so users test it
// first.
D3DApplication* D3DApp = nullptr;

// Optional callbacks, skipped while null. The two release hooks run at the start of
// D3D_DestroyAll, and the log hook gets the 0x70 bits of the D3D_LogResources flags.
void (*D3D_ReleaseAllFontsHook)() = nullptr;
void (*D3D_ReleaseAllObjectsHook)() = nullptr;
void (*D3D_LogMeshResourcesHook)(DWORD flags) = nullptr;

namespace {

// Kept at 1 or more, because D3D_SetTextureDivisor turns 0 into 1.
UINT TextureDivisor = 1;

// Clears the pointer as well as dropping the reference, so a second call does nothing and later
// null tests see that the object is gone.
template <class T> void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

struct FormatName {
    D3DFORMAT format;
    const char* name;
    // Bits per pixel. It is 0 for the block-compressed formats and a few others in the table, so 0
    // does not by itself mean that the format was not found.
    int bits;
};

const FormatName FormatNames[] = {
    {D3DFMT_R8G8B8, "R8G8B8", 24},
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 32},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 32},
    {D3DFMT_R5G6B5, "R5G6B5", 16},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 16},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 16},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 16},
    {D3DFMT_R3G3B2, "R3G3B2", 8},
    {D3DFMT_A8, "A8", 8},
    {D3DFMT_A8R3G3B2, "A8R3G3B2", 16},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 16},
    {D3DFMT_A2B10G10R10, "A2B10G10R10", 32},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 32},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", 32},
    {D3DFMT_G16R16, "G16R16", 32},
    {D3DFMT_A2R10G10B10, "A2R10G10B10", 32},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", 64},
    {D3DFMT_A8P8, "A8P8", 16},
    {D3DFMT_P8, "P8", 8},
    {D3DFMT_L8, "L8", 8},
    {D3DFMT_A8L8, "A8L8", 16},
    {D3DFMT_A4L4, "A4L4", 8},
    {D3DFMT_V8U8, "V8U8", 16},
    {D3DFMT_L6V5U5, "L6V5U5", 16},
    {D3DFMT_X8L8V8U8, "X8L8V8U8", 32},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", 32},
    {D3DFMT_V16U16, "V16U16", 32},
    {D3DFMT_A2W10V10U10, "A2W10V10U10", 32},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE", 16},
    {D3DFMT_D32, "D32", 32},
    {D3DFMT_D15S1, "D15S1", 16},
    {D3DFMT_D24S8, "D24S8", 32},
    {D3DFMT_D24X8, "D24X8", 32},
    {D3DFMT_D24X4S4, "D24X4S4", 32},
    {D3DFMT_D16, "D16", 16},
    {D3DFMT_L16, "L16", 16},
    {D3DFMT_D32F_LOCKABLE, "D32F_LOCKABLE", 32},
    {D3DFMT_D24FS8, "D24FS8", 32},
    {D3DFMT_VERTEXDATA, "VERTEXDATA", 0},
    {D3DFMT_INDEX16, "INDEX16", 16},
    {D3DFMT_INDEX32, "INDEX32", 32},
    {D3DFMT_Q16W16V16U16, "Q16W16V16U16", 64},
    {D3DFMT_R16F, "R16F", 16},
    {D3DFMT_G16R16F, "G16R16F", 32},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 64},
    {D3DFMT_R32F, "R32F", 32},
    {D3DFMT_G32R32F, "G32R32F", 64},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 128},
    {D3DFMT_CxV8U8, "CxV8U8", 16},
    {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8", 0},
    {D3DFMT_DXT1, "DXT1", 0},
    {D3DFMT_DXT2, "DXT2", 0},
    {D3DFMT_DXT3, "DXT3", 0},
    {D3DFMT_DXT4, "DXT4", 0},
    {D3DFMT_DXT5, "DXT5", 0},
    {D3DFMT_YUY2, "YUY2", 0},
    {D3DFMT_UYVY, "UYVY", 0},
    {D3DFMT_G8R8_G8B8, "G8R8_G8B8", 32},
    {D3DFMT_R8G8_B8G8, "R8G8_B8G8", 32},
};

int FormatBits(D3DFORMAT format) {
    int bits = 0;
    D3D_GetFormatName(format, &bits);
    return bits;
}

inline bool HasDevice() {
    return D3DApp && D3DApp->Device;
}

// Two triangles as a strip of pre-transformed coloured vertices.
struct FillVertex {
    // Position in target pixels; rhw is 1 because no perspective applies. The order and size of
    // the fields must match the D3DFVF_XYZRHW | D3DFVF_DIFFUSE format and the stride that
    // D3D_ColorFill passes.
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(FillVertex) == 20);

const char* const ResourceHeader = "Ptr        Ref          Size   Pool          Format              Name";
constexpr char ResourceRule[] =
    "-------------------------------------------------------------------------------------------";
static_assert(sizeof(ResourceRule) == 92);

// Keeps the low 32 bits, so that the value matches the %08x in the resource tables even where
// pointers are wider.
unsigned AddressOf(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Hands hr back unchanged, so that a caller can log and return a failure in one statement.
HRESULT D3D_LogFailure(const char* label, HRESULT hr) {
    Log_Printf("%s: %s", label, DXGetErrorString9A(hr));
    return hr;
}

HRESULT D3D_LogFileFailure(const char* label, HRESULT hr, const char* file) {
    Log_Printf("%s: %s (%s)", label, DXGetErrorString9A(hr), file ? file : "");
    return hr;
}

D3DApplication::D3DApplication()
    : Direct3D(nullptr), Device(nullptr), BackBufferCopy(nullptr), Adapter(0), PresentParameters{},
      DeviceType(static_cast<D3DDEVTYPE>(0)),
      SupportFlags(0), Caps{}, Identifier{}, Eye{0, 0, 0}, LookAt{0, 0, 0}, Up{0, 0, 0} {
    // The matrices start as all zeros, not as identity, and GetTransform returns those zeros until
    // SetTransform records something. The cast picks the plain D3DMATRIX base for memset.
    std::memset(static_cast<D3DMATRIX*>(&World), 0, sizeof(D3DMATRIX));
    std::memset(static_cast<D3DMATRIX*>(&View), 0, sizeof(D3DMATRIX));
    std::memset(static_cast<D3DMATRIX*>(&Projection), 0, sizeof(D3DMATRIX));
}

D3DApplication::~D3DApplication() {
    // Surfaces go before the device that made them, and the device before the Direct3D object.
    SafeRelease(BackBufferCopy);
    SafeRelease(Device);
    SafeRelease(Direct3D);
}

// Replaces an application that already exists, and with it its device. On success Device is still
// null until SetDevice is called; on failure D3DApp is left null rather than half built.
bool D3D_CreateApplication() {
    delete D3DApp;
    D3DApp = new D3DApplication();
    D3DApp->Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (D3DApp->Direct3D) return true;
    delete D3DApp;
    D3DApp = nullptr;
    return false;
}

// Fills Caps and records what the adapter supports. The result is that of the windowed check on
// the desktop format: a failed full-screen check just leaves its flag unset, while a failed
// windowed check is returned as an error, although Adapter and DeviceType are stored by then.
HRESULT D3DApplication::SelectAdapter(UINT adapter, D3DDEVTYPE deviceType) {
    HRESULT hr = Direct3D->GetDeviceCaps(adapter, deviceType, &Caps);
    if (FAILED(hr)) return D3D_LogFailure("", hr);
    D3DDISPLAYMODE mode{};
    hr = Direct3D->GetAdapterDisplayMode(adapter, &mode);
    if (FAILED(hr)) return D3D_LogFailure("", hr);
    if (SUCCEEDED(Direct3D->CheckDeviceType(adapter, deviceType, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)))
        SupportFlags |= D3DAPP_SUPPORT_FULLSCREEN;
    hr = Direct3D->CheckDeviceType(adapter, deviceType, mode.Format, mode.Format, TRUE);
    if (SUCCEEDED(hr)) SupportFlags |= D3DAPP_SUPPORT_WINDOWED;
    Adapter = adapter;
    DeviceType = deviceType;
    if (FAILED(hr)) D3D_LogFailure("", hr);
    return hr;
}

// Replaces the device, then logs the driver, shader versions and mode. Null presentParameters
// reuses the stored ones, and behaviorFlags 0 asks for hardware vertex processing. The old device
// is released before the adapter is checked, so a failure up to and including CreateDevice leaves
// Device null; a later failure is returned with the new device still in place.
HRESULT D3DApplication::SetDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS* presentParameters,
                                  UINT adapter, D3DDEVTYPE deviceType, DWORD behaviorFlags) {
    if (presentParameters) PresentParameters = *presentParameters;
    SafeRelease(Device);

    HRESULT hr = SelectAdapter(adapter, deviceType);
    if (FAILED(hr)) return D3D_LogFailure("D3DApp::SetDevice", hr);

    DWORD flags = behaviorFlags ? behaviorFlags : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Creating a hardware vertex processing device fails on an adapter without hardware transform
    // and lighting, so the request is changed to software here. It relies on the Caps that
    // SelectAdapter has just filled.
    if ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && !(Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        flags &= ~D3DCREATE_HARDWARE_VERTEXPROCESSING;
        flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    // Mixed vertex processing has neither bit and is logged as "Unknown".
    const char* behavior = (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING)   ? "Hardware vp"
                           : (flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? "Software vp"
                                                                           : "Unknown";
    // Makes Direct3D take its own lock around device calls, whatever flags the caller passed.
    flags |= D3DCREATE_MULTITHREADED;

    // PresentParameters is passed for writing too: Direct3D fills in a back buffer size given as 0
    // for a window. The viewport below and LogMode depend on those filled values.
    hr = Direct3D->CreateDevice(adapter, deviceType, focusWindow, flags, &PresentParameters, &Device);
    if (FAILED(hr)) {
        Device = nullptr;
        return D3D_LogFailure("D3DApp::SetDevice", hr);
    }

    hr = Direct3D->GetAdapterIdentifier(adapter, 0, &Identifier);
    if (FAILED(hr)) return D3D_LogFailure("D3DApp::SetDevice", hr);
    Log_Printf("Display Driver Name: %s", Identifier.Description);
    Log_Printf("Driver File Name: %s", Identifier.Driver);
    // The version is four 16-bit parts in two words: high 0x0006000E and low 0x000A1234 print as
    // 6.14.10.4660.
    const DWORD high = static_cast<DWORD>(Identifier.DriverVersion.u.HighPart);
    const DWORD low = Identifier.DriverVersion.u.LowPart;
    Log_Printf("Driver Version: %d.%02d.%02d.%04d", static_cast<int>(high >> 16),
               static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
    if (Identifier.WHQLLevel != 0) Log_Printf("WHQL Certified.");
    Log_Printf("Device Type: %s", deviceType == D3DDEVTYPE_HAL   ? "HAL"
                                  : deviceType == D3DDEVTYPE_REF ? "REF"
                                                                 : "Unknown");
    Log_Printf("Behavior: %s", behavior);
    // The major version is in the second byte and the minor in the lowest: a low word of 0x0300
    // prints as 3.0.
    Log_Printf("Pixel Shader: %d.%d", static_cast<int>((Caps.PixelShaderVersion >> 8) & 0xFF),
               static_cast<int>(Caps.PixelShaderVersion & 0xFF));
    Log_Printf("Vertex Shader: %d.%d", static_cast<int>((Caps.VertexShaderVersion >> 8) & 0xFF),
               static_cast<int>(Caps.VertexShaderVersion & 0xFF));

    D3DDISPLAYMODE mode{};
    hr = Direct3D->GetAdapterDisplayMode(adapter, &mode);
    if (FAILED(hr)) return D3D_LogFailure("D3DApp::SetDevice", hr);
    // A refresh rate of 0 stands for the adapter's default, so the rate is then left out of the
    // line.
    if (mode.RefreshRate)
        Log_Printf("Desktop: %dx%dx%d(%dKHz)", static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                   FormatBits(mode.Format), static_cast<int>(mode.RefreshRate));
    else
        Log_Printf("Desktop: %dx%dx%d", static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                   FormatBits(mode.Format));

    const D3DVIEWPORT9 viewport{
        0, 0, PresentParameters.BackBufferWidth, PresentParameters.BackBufferHeight, 0.0f, 1.0f};
    hr = Device->SetViewport(&viewport);
    if (FAILED(hr)) return D3D_LogFailure("D3DApp::SetDevice", hr);
    LogMode();
    return hr;
}

// Resets the device, for a new mode or after a loss, in a fixed order: back up and release the
// default pool resources, reset, rebuild the depth buffer, then restore the resources. Direct3D
// refuses a reset while default pool resources are still held. Null presentParameters keeps the
// stored mode.
HRESULT D3DApplication::Reset(const D3DPRESENT_PARAMETERS* presentParameters) {
    if (!Device) return E_FAIL;
    HRESULT hr = Device->TestCooperativeLevel();
    // A device that is still lost cannot be reset yet, so this returns before any resource is
    // touched and the caller can try again later. D3DERR_DEVICENOTRESET passes on to the reset.
    if (hr == D3DERR_DEVICELOST) return ResetFailed(hr);

    // Surfaces in other pools survive a reset and stay as they are. The ones released here come
    // back through RestoreSurface, provided that they have a SurfaceBackup.
    for (D3DPlane* plane : D3D_PlaneList())
        if ((plane->Flags & D3DPLANE_SURFACE) && plane->Surface && plane->Pool == D3DPOOL_DEFAULT)
            SafeRelease(plane->Surface);

    for (D3DTexture* texture : D3D_TextureList()) {
        if (texture->Texture && texture->Pool == D3DPOOL_DEFAULT) {
            texture->Backup(nullptr); // a texture without a copy comes back black
            SafeRelease(texture->Texture);
        }
    }

    // The copy was made to the size and format of the old back buffer. Once it is dropped,
    // RestoreRenderTarget does nothing until BackupRenderTarget is called again.
    SafeRelease(BackBufferCopy);
    if (presentParameters) PresentParameters = *presentParameters;

    // If this fails, the resources released above stay released; their backups are left for a
    // later successful call to restore from.
    hr = Device->Reset(&PresentParameters);
    if (SUCCEEDED(hr)) hr = ResizeDepthStencil();
    if (SUCCEEDED(hr)) {
        // One resource that cannot come back (each failure is logged by its
        // restore) must not leave the others released: all are tried, and
        // the first failure is the result.
        for (D3DTexture* texture : D3D_TextureList()) {
            // A texture whose creation failed has nothing to re-create.
            if (texture->Pool != D3DPOOL_DEFAULT || texture->TextureWidth == 0) continue;
            const HRESULT restored = texture->Restore(nullptr);
            if (SUCCEEDED(hr)) hr = restored;
        }
        for (D3DPlane* plane : D3D_PlaneList()) {
            // A plane without a backup has nothing to be rebuilt from and is passed over without
            // counting as a failure.
            if (!(plane->Flags & D3DPLANE_SURFACE) || !plane->SurfaceBackup) continue;
            const HRESULT restored = plane->RestoreSurface();
            if (SUCCEEDED(hr)) hr = restored;
        }
    }
    if (FAILED(hr)) return ResetFailed(hr);
    // Forgets the last error, so that the next failure is logged even if it has the same code.
    LastResetFailure = S_OK;
    LogMode();
    return hr;
}

// Logs a failure when its code differs from the previous one. A caller that retries while the
// device stays lost gets one line for a run of equal codes, not one for each try; hr is returned
// either way.
HRESULT D3DApplication::ResetFailed(HRESULT hr) {
    if (hr == LastResetFailure) return hr;
    LastResetFailure = hr;
    return D3D_LogFailure("D3DApplication::Reset", hr);
}

// Replaces the depth buffer that Direct3D creates with the back buffer by one large enough for
// both the screen and the render textures. Without an automatic depth buffer there is nothing to
// replace, and that counts as success.
HRESULT D3DApplication::ResizeDepthStencil() {
    if (!PresentParameters.EnableAutoDepthStencil) return D3D_OK;
    IDirect3DSurface9* current = nullptr;
    HRESULT hr = Device->GetDepthStencilSurface(&current);
    if (SUCCEEDED(hr)) {
        // The device's reference and the one just obtained both have to go before the old surface
        // can be freed, and that happens before the new one is allocated. A failure to get a
        // current surface is not an error here.
        Device->SetDepthStencilSurface(nullptr);
        SafeRelease(current);
    }
    // At least 1024 x 1024 for the render textures that share it, and never
    // smaller than the back buffer, which it would otherwise clip.
    const UINT width = std::max<UINT>(1024, PresentParameters.BackBufferWidth);
    // Each side is raised on its own: 800 x 600 gives 1024 x 1024, and 1280 x 720 gives 1280 x
    // 1024.
    const UINT height = std::max<UINT>(1024, PresentParameters.BackBufferHeight);
    IDirect3DSurface9* surface = nullptr;
    // The multisample settings must equal those of the back buffer, since Direct3D needs the depth
    // buffer and the render target to agree. FALSE keeps the depth contents when another depth
    // surface is set.
    hr = Device->CreateDepthStencilSurface(width, height, PresentParameters.AutoDepthStencilFormat,
                                           PresentParameters.MultiSampleType,
                                           PresentParameters.MultiSampleQuality, FALSE, &surface, nullptr);
    if (FAILED(hr)) return hr;
    hr = Device->SetDepthStencilSurface(surface);
    // The device holds its own reference once the surface is set. Dropping this one leaves the
    // device as owner, or frees the surface if setting it failed.
    surface->Release();
    return hr;
}

// A lost device shows up here as a failure code, which is logged and returned; calling Reset in
// answer is left to the caller.
HRESULT D3DApplication::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                                const RGNDATA* dirtyRegion) {
    if (!Device) return E_FAIL;
    const HRESULT hr = Device->Present(sourceRect, destRect, destWindow, dirtyRegion);
    if (FAILED(hr)) D3D_LogFailure("D3DApplication::Present", hr);
    return hr;
}

// Records the view, projection and world matrices before passing them on; other types go to the
// device without a record. Without a device nothing is recorded. Code that sets these transforms
// directly on the device leaves the records behind, and with them GetTransform and the billboard
// functions.
HRESULT D3DApplication::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    if (!Device || !matrix) return E_FAIL;
    if (type == D3DTS_VIEW)
        static_cast<D3DMATRIX&>(View) = *matrix;
    else if (type == D3DTS_PROJECTION)
        static_cast<D3DMATRIX&>(Projection) = *matrix;
    else if (type == D3DTS_WORLD)
        static_cast<D3DMATRIX&>(World) = *matrix;
    return Device->SetTransform(type, matrix);
}

// Answers from the records of SetTransform without asking the device. For a type that is not
// recorded, the matrix is left untouched and the result is still 0, so callers should pass one of
// the three.
HRESULT D3DApplication::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    if (!matrix) return 0;
    if (type == D3DTS_VIEW)
        *matrix = View;
    else if (type == D3DTS_PROJECTION)
        *matrix = Projection;
    else if (type == D3DTS_WORLD)
        *matrix = World;
    return 0;
}

// Copies back buffer 0, whatever target is set at the moment, into a system memory surface for
// RestoreRenderTarget. An earlier copy is dropped first, so after a failure BackBufferCopy is null
// and a stale picture cannot be restored.
HRESULT D3DApplication::BackupRenderTarget() {
    if (!Device) return E_FAIL;
    SafeRelease(BackBufferCopy);
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT hr = Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(hr)) return D3D_LogFailure("D3DApplication::BackupRenderTarget", hr);
    D3DSURFACE_DESC desc{};
    hr = backBuffer->GetDesc(&desc);
    // The same size and format as the back buffer let the load below run without scaling and meet
    // what UpdateSurface asks for in RestoreRenderTarget: matching formats and a source in system
    // memory.
    if (SUCCEEDED(hr))
        hr = Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                 &BackBufferCopy, nullptr);
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromSurface(BackBufferCopy, nullptr, nullptr, backBuffer, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0);
    backBuffer->Release();
    if (FAILED(hr)) {
        SafeRelease(BackBufferCopy);
        return D3D_LogFailure("D3DApplication::BackupRenderTarget", hr);
    }
    return hr;
}

HRESULT D3DApplication::RestoreRenderTarget() {
    if (!Device) return E_FAIL;
    // Having no copy counts as success. The copy is kept after a restore, so it can be used more
    // than once.
    if (!BackBufferCopy) return 0;
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT hr = Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(hr)) {
        hr = Device->UpdateSurface(BackBufferCopy, nullptr, backBuffer, nullptr);
        backBuffer->Release();
    }
    if (FAILED(hr)) return D3D_LogFailure("D3DApplication::RestoreRenderTarget", hr);
    return hr;
}

void D3DApplication::LogMode() {
    if (!Device) return;
    D3DDISPLAYMODE mode{};
    Device->GetDisplayMode(0, &mode);
    Log_Printf(PresentParameters.Windowed ? "\nChanged windowed mode: %dx%dx%d:%dKHz"
                                          : "\nChanged fullscreen mode: %dx%dx%d:%dKHz",
               static_cast<int>(PresentParameters.BackBufferWidth),
               static_cast<int>(PresentParameters.BackBufferHeight), FormatBits(mode.Format),
               static_cast<int>(mode.RefreshRate));
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        Log_Printf("Back Buffer: %dx%d(%s)", static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                   D3D_GetFormatName(desc.Format, nullptr));
        surface->Release();
    }
    // The surface pointer is reused here, which needs the back buffer reference to have been
    // released above. The size logged is that of the depth buffer now set, so after a Reset to 800
    // x 600 it reads 1024 x 1024.
    if (PresentParameters.EnableAutoDepthStencil && SUCCEEDED(Device->GetDepthStencilSurface(&surface))) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        Log_Printf("Depth Buffer: %dx%d(%s)", static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                   D3D_GetFormatName(desc.Format, nullptr));
        surface->Release();
    }
}

// Keeps the three vectors besides setting the view, because the billboard matrix is worked out
// from Eye and LookAt. They are stored even when there is no device and SetTransform returns
// E_FAIL.
HRESULT D3D_SetCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up) {
    if (!D3DApp || !eye || !lookAt || !up) return E_FAIL;
    D3DApp->Eye = *eye;
    D3DApp->LookAt = *lookAt;
    D3DApp->Up = *up;
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, eye, lookAt, up);
    return D3DApp->SetTransform(D3DTS_VIEW, &view);
}

void D3D_GetCamera(D3DXVECTOR3* eye, D3DXVECTOR3* lookAt, D3DXVECTOR3* up) {
    if (!D3DApp) return;
    if (eye) *eye = D3DApp->Eye;
    if (lookAt) *lookAt = D3DApp->LookAt;
    if (up) *up = D3DApp->Up;
}

HRESULT D3D_SetProjection(float fovY, float aspect, float zNear, float zFar) {
    if (!D3DApp) return E_FAIL;
    D3DXMATRIX m;
    std::memset(static_cast<D3DMATRIX*>(&m), 0, sizeof(D3DMATRIX));
    // The cotangent of half the vertical angle: a fovY of 90 degrees gives 1, and a smaller angle
    // a larger scale.
    const float h = std::cos(fovY / 2) / std::sin(fovY / 2);
    const float q = zFar / (zFar - zNear);
    m._11 = h / aspect;
    m._22 = h;
    m._33 = q;
    m._34 = 1.0f;
    // Together with _33 this maps zNear to depth 0 and zFar to 1. With 1 and 101, _33 is 1.01 and
    // _43 is -1.01: z 1 gives (1.01 - 1.01) / 1 = 0 and z 101 gives (102.01 - 1.01) / 101 = 1.
    m._43 = -zNear * zFar / (zFar - zNear);
    return D3DApp->SetTransform(D3DTS_PROJECTION, &m);
}

// Builds the rotation that turns the z axis to the camera's viewing direction, about the vertical
// axis alone or, with withPitch, tilted up or down as well. Without an application the result is
// the identity.
D3DXMATRIX* D3D_GetBillboardMatrix(D3DXMATRIX* out, BOOL withPitch) {
    D3DXMatrixIdentity(out);
    if (!D3DApp) return out;
    const D3DXVECTOR3 d = D3DApp->LookAt - D3DApp->Eye;
    D3DXMATRIX r;
    if (withPitch) {
        // Pitch is multiplied in before yaw, as D3DX applies matrices from left to right: the tilt
        // must happen about the x axis before the turn moves that axis.
        D3DXMatrixRotationX(&r, -std::atan(d.y / std::sqrt(d.x * d.x + d.z * d.z)));
        D3DXMatrixMultiply(out, out, &r);
    }
    // atan covers half a turn, so the sign of x picks the other half. Direction (1, 0, 0) gives a
    // yaw of 90 degrees and (-1, 0, 0) gives -90; for (0, 0, 1) the quotient is infinite, atan
    // gives 90 degrees and the yaw is 0.
    const float s = d.x >= 0 ? 1.0f : -1.0f;
    D3DXMatrixRotationY(&r, s * 1.5707964f - std::atan(d.z / d.x));
    D3DXMatrixMultiply(out, out, &r);
    return out;
}

// Projects billboard points to the screen with two rotations: x and y come from the billboard
// tilted to the camera, z from the upright one. The picture thus faces the viewer while its depth
// is that of an upright plane. The strides are in bytes, so the points may sit inside larger
// vertices; if a needed pointer or the device is missing, out is not written.
void D3D_ProjectBillboardPoints(UINT count, D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* in,
                                UINT inStride, const D3DXMATRIX* matrix) {
    if (!HasDevice() || !out || !in || !matrix) return;
    D3DXMATRIX view, projection;
    D3DApp->GetTransform(D3DTS_VIEW, &view);
    D3DApp->GetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT9 viewport{};
    D3DApp->Device->GetViewport(&viewport);
    D3DXMATRIX flat, pitched, world;
    D3D_GetBillboardMatrix(&flat, FALSE);
    D3D_GetBillboardMatrix(&pitched, TRUE);
    auto* dst = reinterpret_cast<BYTE*>(out);
    auto* src = reinterpret_cast<const BYTE*>(in);
    for (UINT i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const D3DXVECTOR3*>(src);
        auto* o = reinterpret_cast<D3DXVECTOR3*>(dst);
        D3DXVECTOR3 first;
        // The billboard rotation stands on the left, so it turns the point about its own origin
        // before the caller's matrix scales or places it.
        D3DXMatrixMultiply(&world, &flat, matrix);
        D3DXVec3Project(&first, p, &viewport, &projection, &view, &world);
        D3DXMatrixMultiply(&world, &pitched, matrix);
        D3DXVec3Project(o, p, &viewport, &projection, &view, &world);
        // Replaces the depth of the tilted projection, so this must follow the call that writes o.
        o->z = first.z;
        src += inStride;
        dst += outStride;
    }
}

HRESULT D3D_SetTexture(DWORD stage, D3DTexture* texture) {
    if (!HasDevice()) return E_FAIL;
    // Null clears the stage, and so does a texture object whose Direct3D texture is null, for
    // instance one released for a reset.
    const HRESULT hr = D3DApp->Device->SetTexture(stage, texture ? texture->Texture : nullptr);
    if (FAILED(hr)) D3D_LogFailure("D3D_SetTexture", hr);
    return hr;
}

// Draws the rectangle as two triangles in the current render target, so the render states in
// force, such as blending, apply. It leaves texture stage 0 empty and its own vertex format set;
// callers must set theirs again before drawing.
HRESULT D3D_ColorFill(const FRect* rect, D3DCOLOR color) {
    if (!HasDevice()) return E_FAIL;
    IDirect3DDevice9* device = D3DApp->Device;
    FRect r;
    if (rect) {
        r = *rect;
    } else {
        // A null rect takes its size from the back buffer, even while a render texture is the
        // target.
        IDirect3DSurface9* backBuffer = nullptr;
        HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        if (FAILED(hr)) return D3D_LogFailure("D3D_ColorFill", hr);
        D3DSURFACE_DESC desc{};
        hr = backBuffer->GetDesc(&desc);
        backBuffer->Release();
        if (FAILED(hr)) return D3D_LogFailure("D3D_ColorFill", hr);
        r = FRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
    // The order is top left, top right, bottom left, bottom right: the strip's triangles 0-1-2 and
    // 1-2-3 then share the diagonal and cover the rectangle.
    const FillVertex v[4] = {{r.left, r.top, 0, 1.0f, color},
                             {r.right, r.top, 0, 1.0f, color},
                             {r.left, r.bottom, 0, 1.0f, color},
                             {r.right, r.bottom, 0, 1.0f, color}};
    HRESULT hr = device->SetTexture(0, nullptr);
    if (SUCCEEDED(hr)) hr = device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    if (SUCCEEDED(hr)) hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(FillVertex));
    if (FAILED(hr)) D3D_LogFailure("D3D_ColorFill", hr);
    return hr;
}

HRESULT D3D_ColorFillRect(const RECT* rect, D3DCOLOR color) {
    if (!rect) return D3D_ColorFill(nullptr, color);
    const FRect r(*rect);
    return D3D_ColorFill(&r, color);
}

// Sets a texture's top level as target 0, or the back buffer for null. Direct3D also resets the
// viewport to the whole new target, so a custom viewport has to be set after this call.
HRESULT D3D_SetRenderTarget(D3DTexture* texture) {
    if (!HasDevice()) return E_FAIL;
    IDirect3DDevice9* device = D3DApp->Device;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr;
    if (texture) {
        if (!texture->Texture) return D3D_LogFailure("D3D_SetRenderTarget", D3DERR_INVALIDCALL);
        hr = texture->Texture->GetSurfaceLevel(0, &surface);
    } else {
        hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    }
    if (SUCCEEDED(hr)) {
        hr = device->SetRenderTarget(0, surface);
        // GetSurfaceLevel and GetBackBuffer each add a reference, which is dropped here whether or
        // not the target was accepted; the device keeps its own.
        surface->Release();
    }
    if (FAILED(hr)) D3D_LogFailure("D3D_SetRenderTarget", hr);
    return hr;
}

HRESULT SetRenderTexture(D3DTexture* texture) {
    return D3D_SetRenderTarget(texture);
}

HRESULT SetRenderSurface(IDirect3DSurface9* surface) {
    if (!HasDevice()) return E_FAIL;
    return D3DApp->Device->SetRenderTarget(0, surface);
}

// GetRenderTarget adds a reference to the surface it returns, and the caller has to release it.
HRESULT GetRenderSurface(IDirect3DSurface9** surface) {
    if (!HasDevice()) return E_FAIL;
    return D3DApp->Device->GetRenderTarget(0, surface);
}

// Returns the argument as given, not the stored value: 0 returns 0, while D3D_GetTextureDivisor
// then gives 1.
UINT D3D_SetTextureDivisor(UINT divisor) {
    TextureDivisor = divisor ? divisor : 1;
    return divisor;
}

UINT D3D_GetTextureDivisor() {
    return TextureDivisor;
}

// Searches the table from the start and returns a constant string that must not be freed. A format
// not in the table gives "Unknown" and 0 bits; bits may be null.
const char* D3D_GetFormatName(D3DFORMAT format, int* bits) {
    for (const FormatName& entry : FormatNames) {
        if (entry.format == format) {
            if (bits) *bits = entry.bits;
            return entry.name;
        }
    }
    if (bits) *bits = 0;
    return "Unknown";
}

const char* D3D_GetPoolName(D3DPOOL pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT:
        return "DEFAULT";
    case D3DPOOL_MANAGED:
        return "MANAGED";
    case D3DPOOL_SYSTEMMEM:
        return "SYSTEM";
    case D3DPOOL_SCRATCH:
        return "SCRATCH";
    default:
        return "Unknown";
    }
}

// Asks DirectDraw, through an object created for this one query, because Direct3D 9 offers just a
// single estimate of texture memory. The caps choose the kind of memory.
HRESULT D3D_GetVideoMemory(DWORD caps, DWORD* total, DWORD* free) {
    if (total) *total = 0;
    if (free) *free = 0;
    IDirectDraw7* dd = nullptr;
    HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    if (SUCCEEDED(hr)) {
        DDSCAPS2 ddcaps{caps, 0, 0, 0};
        hr = dd->GetAvailableVidMem(&ddcaps, total, free);
        dd->Release();
    }
    // The outputs are cleared again in case the failed query wrote to them, so D3D_LogVideoMemory
    // formats zeros after a failure.
    if (FAILED(hr)) {
        if (total) *total = 0;
        if (free) *free = 0;
        D3D_LogFailure("", hr);
    }
    return hr;
}

void D3D_LogVideoMemory(DWORD caps, const char* label) {
    DWORD total = 0, free = 0;
    D3D_GetVideoMemory(caps, &total, &free);
    Log_Printf("%-24s: %s(free: %s)", label, FormatByteSize(total), FormatByteSize(free));
}

// The flags choose the sections: 1 for memory, 4 for textures, 8 for planes and 0x70 for the mesh
// hook. The memory section needs a device; the two lists are printed without one.
void D3D_LogResources(DWORD flags) {
    if ((flags & 1) && HasDevice()) {
        Log_Printf("\n%-24s: %s", "AvailableTextureMem",
                   FormatByteSize(D3DApp->Device->GetAvailableTextureMem()));
        D3D_LogVideoMemory(DDSCAPS_VIDEOMEMORY, "Video Memory");
        D3D_LogVideoMemory(DDSCAPS_LOCALVIDMEM, "Local Video Memory");
        D3D_LogVideoMemory(DDSCAPS_NONLOCALVIDMEM, "Non-Local Video Memory");
        D3D_LogVideoMemory(DDSCAPS_TEXTURE, "Texture Memory");
    }
    if (flags & 4) {
        const auto& list = D3D_TextureList();
        Log_Printf("\nTexture Count: %d", static_cast<int>(list.size()));
        if (!list.empty()) {
            Log_Printf("%s", ResourceHeader);
            Log_Printf("%s", ResourceRule);
        }
        for (D3DTexture* t : list) {
            D3DFORMAT format = D3DFMT_UNKNOWN;
            D3DSURFACE_DESC desc{};
            if (t->Texture && SUCCEEDED(t->Texture->GetLevelDesc(0, &desc))) format = desc.Format;
            Log_Printf("%08x   %3d   %4d x %4d   %-11s   %-18s  %s", AddressOf(t), t->RefCount,
                       static_cast<int>(t->TextureWidth), static_cast<int>(t->TextureHeight),
                       D3D_GetPoolName(t->Pool), t->Texture ? D3D_GetFormatName(format, nullptr) : "Unknown",
                       t->Name ? t->Name : "(no name)");
        }
    }
    if (flags & 8) {
        const auto& list = D3D_PlaneList();
        Log_Printf("\nPlane Count: %d", static_cast<int>(list.size()));
        if (!list.empty()) {
            Log_Printf("%s", ResourceHeader);
            Log_Printf("%s", ResourceRule);
        }
        for (D3DPlane* p : list) {
            const char* name = p->Name ? p->Name : "(no name)";
            // A plane is listed by what it holds, a surface first. One with a vertex buffer shows
            // its vertex count, the buffer's pool and, after the arrow, the address of its texture
            // in place of a format.
            if (p->Surface) {
                D3DSURFACE_DESC desc{};
                p->Surface->GetDesc(&desc);
                Log_Printf("%08x   %3d   %4d x %4d   %-11s   %-18s  %s", AddressOf(p), p->RefCount,
                           static_cast<int>(p->Width), static_cast<int>(p->Height), D3D_GetPoolName(p->Pool),
                           D3D_GetFormatName(desc.Format, nullptr), name);
            } else if (p->VertexBuffer) {
                D3DVERTEXBUFFER_DESC desc{};
                p->VertexBuffer->GetDesc(&desc);
                Log_Printf("%08x   %3d   %7d FVF   %-11s   ->%08x          %s", AddressOf(p), p->RefCount,
                           static_cast<int>(p->VertexCount), D3D_GetPoolName(desc.Pool),
                           AddressOf(p->Texture), name);
            } else {
                Log_Printf("%08x   %3d   Empty plane.                                    %s", AddressOf(p),
                           p->RefCount, name);
            }
        }
    }
    if ((flags & 0x70) && D3D_LogMeshResourcesHook) D3D_LogMeshResourcesHook(flags & 0x70);
}

// Tears everything down from the users to the device: the hooks run first, while planes, textures
// and device still exist, and the application goes last because the resources were made by its
// device.
void D3D_DestroyAll() {
    if (D3D_ReleaseAllFontsHook) D3D_ReleaseAllFontsHook();
    if (D3D_ReleaseAllObjectsHook) D3D_ReleaseAllObjectsHook();
    // The front is fetched anew each time, because the loop relies on Release taking a plane out
    // of the list with its last reference. A plane with three references is released three times
    // before the next one comes up; the texture loop works the same way.
    while (!D3D_PlaneList().empty())
        D3D_PlaneList().front()->Release();
    while (!D3D_TextureList().empty())
        D3D_TextureList().front()->Release();
    delete D3DApp;
    D3DApp = nullptr;
}
