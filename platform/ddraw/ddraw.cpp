#include "platform/ddraw/ddraw.h"

#include <new>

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
    // OpenGL offers no portable figure for video memory.
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override {
        if (!caps) return E_POINTER;
        if (total) *total = 0;
        if (free) *free = 0;
        return DDERR_NODIRECTDRAWHW;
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
