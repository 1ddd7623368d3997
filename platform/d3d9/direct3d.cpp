/*
 * Direct3DCreate9 picks a backend from a process-wide flag and returns the IDirect3D9 object that
 * later calls go through. That object answers adapter queries from the Plat_D3DAdapterInfo it was
 * built with, or passes them to the Plat_D3DCheck helpers once the adapter index is checked.
 * CreateDevice ties the parts together: it checks the arguments, has a copy of the present
 * parameters validated, lets the backend build the device, claims the display, and only then
 * writes to the caller's structure. The flag must be set before Direct3DCreate9 to affect the
 * object it makes.
 */
#include "platform/d3d9/direct3d.h"

#include <atomic>

#include "platform/d3d9/device_core.h"
#include "platform/d3d9/null_device.h"
#include "platform/win32/debug.h"

HRESULT Plat_Direct3D::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown)) {
        // The returned pointer carries its own reference, so the caller owes a Release for it. An
        // unsupported interface gives a null pointer and leaves the count alone.
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Plat_Direct3D::AddRef() {
    return ++m_refs;
}

ULONG Plat_Direct3D::Release() {
    if (m_refs == 0) return 0;
    // The new count goes into a local because m_refs no longer exists after the delete. Counting
    // starts at 1, so a creator's single Release destroys the object.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT Plat_Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter >= GetAdapterCount() || !identifier) return D3DERR_INVALIDCALL;
    *identifier = m_adapter.identifier;
    return D3D_OK;
}

UINT Plat_Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // A bad adapter or a disabled format looks the same as a format with no modes: 0, with no
    // error code.
    if (adapter >= GetAdapterCount() || Plat_D3DIsFormatDisabled(format)) return 0;
    UINT count = 0;
    for (const D3DDISPLAYMODE& mode : m_adapter.modes)
        if (mode.Format == format) ++count;
    return count;
}

HRESULT Plat_Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                        D3DDISPLAYMODE* displayMode) {
    if (adapter >= GetAdapterCount() || !displayMode) return D3DERR_INVALIDCALL;
    if (Plat_D3DIsFormatDisabled(format)) return D3DERR_NOTAVAILABLE;
    // Counts matching modes only, so the caller's mode number is a position within one format, as
    // in GetAdapterModeCount. If the list holds formats A, B, A, then mode 1 of A is the third
    // entry.
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : m_adapter.modes) {
        if (m.Format != format) continue;
        if (index == mode) {
            *displayMode = m;
            return D3D_OK;
        }
        ++index;
    }
    // An index still at 0 means no mode has this format. Otherwise the format exists and the
    // requested number was past its last mode.
    return index == 0 ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

HRESULT Plat_Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter >= GetAdapterCount() || !mode) return D3DERR_INVALIDCALL;
    *mode = m_adapter.desktop;
    return D3D_OK;
}

HRESULT Plat_Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                       D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    return Plat_D3DCheckDeviceType(m_adapter, devType, adapterFormat, backBufferFormat, windowed);
}

HRESULT Plat_Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                         DWORD usage, D3DRESOURCETYPE rType, D3DFORMAT checkFormat) {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    return Plat_D3DCheckDeviceFormat(deviceType, adapterFormat, usage, rType, checkFormat);
}

HRESULT Plat_Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, BOOL,
                                                  D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // Multisampling is not offered: D3DMULTISAMPLE_NONE is the one type that passes, whatever the
    // surface format.
    if (multiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // The output is optional. It is a count of levels, so 1 means that quality 0 is the only valid
    // choice.
    if (qualityLevels) *qualityLevels = 1;
    return D3D_OK;
}

HRESULT Plat_Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                              D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    return Plat_D3DCheckDepthStencilMatch(deviceType, adapterFormat, renderTargetFormat, depthStencilFormat);
}

HRESULT Plat_Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    if (adapter >= GetAdapterCount() || !caps) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = m_adapter.caps;
    // The ordinal is set after the copy, which would otherwise overwrite it with the stored one.
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT Plat_Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                    DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                    IDirect3DDevice9** returnedDeviceInterface) {
    // This pointer is checked first so that it can be nulled before any other check fails; each
    // later error then leaves the caller with a null device.
    if (!returnedDeviceInterface) return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (adapter >= GetAdapterCount() || !presentationParameters) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // Exactly one vertex processing flag must be set. None gives 0 and two give a combined value,
    // and neither equals any of the three constants.
    const DWORD vp = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Work is done on a copy, so a failure at any later step leaves the caller's structure as it
    // was.
    D3DPRESENT_PARAMETERS params = *presentationParameters;
    const HRESULT hr = Plat_D3DDevice::ValidatePresentParameters(m_adapter, focusWindow, &params);
    if (FAILED(hr)) return hr;
    IDirect3DDevice9* device = nullptr;
    const HRESULT made = CreateDeviceObject(adapter, deviceType, focusWindow, behaviorFlags, params, &device);
    if (FAILED(made)) return made;
    // The cast relies on each backend's CreateDeviceObject returning a Plat_D3DDevice. The display
    // is claimed last, when a finished device exists to own it; if that fails, the Release gives
    // up the only pointer held here.
    if (!static_cast<Plat_D3DDevice*>(device)->TakeDisplay(params)) {
        device->Release();
        OutputDebugStringA("Direct3D9: CreateDevice: the display cannot show this mode\n");
        return D3DERR_NOTAVAILABLE;
    }
    *presentationParameters = params;
    *returnedDeviceInterface = device;
    return D3D_OK;
}

namespace {

// Atomic, so that one thread may set it while another reads it.
std::atomic<bool> g_useNull{false};

} // namespace

void Plat_UseNullDevice(bool use) {
    g_useNull = use;
}

// Reports the current flag, not the kind of any object already created; the two differ if the flag
// changes after Direct3DCreate9.
bool Plat_IsNullDevice() {
    return g_useNull;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A caller built against another SDK version gets null, so the result must be tested before
    // use.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (g_useNull) return new Plat_NullDirect3D();
    return Plat_CreateGLDirect3D();
}
