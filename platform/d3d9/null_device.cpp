/*
 * Records what it is asked to render instead of drawing it. Draws and clears go into lists and
 * presents into a counter, which callers can empty between runs. It can also simulate failures,
 * through a present result that is used once and a limit on live textures that the resource hooks
 * keep count for. The Direct3D object at the end builds and initialises such a device.
 */
#include "platform/d3d9/null_device.h"

#include "platform/d3d9/resources.h"

#include <cstring>
#include <new>

Plat_NullDevice::Plat_NullDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
                                 D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& params)
    : Plat_D3DDevice(d3d, adapter, adapterOrdinal, deviceType, focusWindow, behaviorFlags, params) {}

// Gives null when the device is of another kind, or is null itself.
Plat_NullDevice* Plat_NullDevice::From(IDirect3DDevice9* device) {
    return dynamic_cast<Plat_NullDevice*>(device);
}

// The texture count stays, because it follows live objects and not recorded calls.
void Plat_NullDevice::ClearRecords() {
    m_draws.clear();
    m_clears.clear();
    m_presents = 0;
}

// The record holds its own copies of the vertices, indices and state. It joins m_draws last, so
// running out of memory on the way leaves the list as it was.
HRESULT Plat_NullDevice::DoDraw(const Plat_D3DDraw& draw) {
    Plat_NullDrawRecord record;
    record.kind = draw.kind;
    record.type = draw.type;
    record.primitiveCount = draw.primitiveCount;
    record.fvf = m_state.fvf;
    record.stride = draw.stride;
    record.firstVertex = draw.firstVertex;
    record.vertexCount = draw.vertexCount;
    try {
        record.vertices.assign(draw.vertices,
                               draw.vertices + static_cast<size_t>(draw.vertexCount) * draw.stride);
        if (draw.indices) {
            record.indices.resize(draw.indexCount);
            for (UINT i = 0; i < draw.indexCount; ++i) {
                // Indices of either width are stored as 32-bit values, so readers of a record need
                // not know the original format.
                if (draw.indexFormat == D3DFMT_INDEX16) {
                    WORD v;
                    std::memcpy(&v, draw.indices + static_cast<size_t>(i) * 2, 2);
                    record.indices[i] = v;
                } else {
                    std::memcpy(&record.indices[i], draw.indices + static_cast<size_t>(i) * 4, 4);
                }
            }
        }
        record.state = m_state;
        m_draws.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Plat_NullDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                                 DWORD stencil) {
    m_clears.push_back({rects, flags, color, z, stencil});
    return Plat_D3DDevice::DoClear(rects, flags, color, z, stencil);
}

HRESULT Plat_NullDevice::DoPresent(const RECT*, const RECT*, HWND) {
    // The present is counted even when it reports the failure set for it, and that failure is then
    // cleared so the next one succeeds.
    ++m_presents;
    const HRESULT hr = m_presentFailure;
    m_presentFailure = D3D_OK;
    return hr;
}

namespace {

// Creation and destruction must share this test, or the count would drift.
bool CountedTexture(Plat_D3DResourceCore* resource) {
    return dynamic_cast<Plat_D3DTexture*>(resource) &&
           (resource->Pool() == D3DPOOL_MANAGED || resource->Pool() == D3DPOOL_DEFAULT);
}

} // namespace

HRESULT Plat_NullDevice::AllowTexture(D3DPOOL pool) {
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT) return D3D_OK;
    // A negative limit means none. With a limit of 2, creation passes at 0 or 1 live textures and
    // fails at 2; a limit of 0 refuses every counted texture.
    return m_textureLimit >= 0 && m_textures >= m_textureLimit ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
}

void Plat_NullDevice::OnResourceCreated(Plat_D3DResourceCore* resource) {
    if (CountedTexture(resource)) ++m_textures;
}

void Plat_NullDevice::OnResourceDestroyed(Plat_D3DResourceCore* resource) {
    if (CountedTexture(resource)) --m_textures;
}

Plat_NullDirect3D::Plat_NullDirect3D() : Plat_Direct3D(Plat_NullAdapterInfo()) {}

HRESULT Plat_NullDirect3D::CreateDeviceObject(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                              DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params,
                                              IDirect3DDevice9** device) {
    Plat_NullDevice* made = nullptr;
    // The handler also covers allocations made inside the constructors.
    try {
        made = new Plat_NullDevice(this, m_adapter, adapter, deviceType, focusWindow, behaviorFlags, params);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = made->InitDevice();
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}
