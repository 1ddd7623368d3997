/*
 * Creates the OpenGL-backed device in two steps, construction and then Init, and hands it to the
 * caller only once both have succeeded; the factory hook at the end returns null when memory runs
 * out.
 */
#include <new>

#include "platform/d3d9/gl/gl_device.h"

namespace d3dgl {

// ---- the Direct3D object ----

GlDirect3D::GlDirect3D() : Plat_Direct3D(Plat_SdlAdapterInfo()) {}

HRESULT GlDirect3D::CreateDeviceObject(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                       DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params,
                                       IDirect3DDevice9** device) {
    auto* dev =
        new (std::nothrow) GlDevice(this, m_adapter, adapter, deviceType, focusWindow, behaviorFlags, params);
    if (!dev) return E_OUTOFMEMORY;
    const HRESULT hr = dev->Init();
    if (FAILED(hr)) {
        // The device is reference counted, so it is released, and *device stays unwritten.
        dev->Release();
        return hr;
    }
    *device = dev;
    return D3D_OK;
}

} // namespace d3dgl

// The factory's hook for the real backend.
IDirect3D9* Plat_CreateGLDirect3D() {
    return new (std::nothrow) d3dgl::GlDirect3D();
}
