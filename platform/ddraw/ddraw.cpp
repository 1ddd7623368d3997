/*
 * Lets a caller ask for video memory through a DirectDraw 7 object that does no drawing.
 * DirectDrawCreateEx clears the out pointer, refuses aggregation and foreign interface ids, then
 * hands over an object whose count starts at one. The caller owns that reference, and the Release
 * that brings the count to zero deletes the object. In between, GetAvailableVidMem passes the
 * question on to the Direct3D layer.
 */
#include "platform/ddraw/ddraw.h"

#include <new>

#include "platform/d3d9/device_core.h"

namespace {

class NullDirectDraw final : public IDirectDraw7 {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectDraw7)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // OpenGL offers no portable figure for video memory: the Direct3D
    // device's available texture memory stands for the local memory, and
    // nothing is told of memory across the bus.
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override {
        if (!caps) return E_POINTER;
        // Zeroing first means a missing device and a query for non-local memory both leave 0 in
        // the outputs; either output may be null.
        if (total) *total = 0;
        if (free) *free = 0;
        UINT bytes = 0;
        if (!Plat_D3DLiveDeviceMemory(&bytes)) return DDERR_NODIRECTDRAWHW;
        if (caps->dwCaps & DDSCAPS_NONLOCALVIDMEM) return DD_OK;
        if (total) *total = bytes;
        if (free) *free = bytes;
        return DD_OK;
    }

  private:
    ~NullDirectDraw() override = default;
    ULONG refs_ = 1;
};

} // namespace

HRESULT DirectDrawCreateEx(GUID* driverGuid, void** directDraw, REFIID iid, IUnknown* outer) {
    (void)driverGuid;
    if (!directDraw) return E_POINTER;
    *directDraw = nullptr;
    if (outer) return E_NOINTERFACE;
    if (!IsEqualGUID(iid, IID_IDirectDraw7)) return E_NOINTERFACE;
    NullDirectDraw* dd = new (std::nothrow) NullDirectDraw();
    if (!dd) return E_OUTOFMEMORY;
    *directDraw = static_cast<IDirectDraw7*>(dd);
    return S_OK;
}
