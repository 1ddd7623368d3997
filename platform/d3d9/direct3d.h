// The Direct3D object common to both backends: it answers the adapter
// queries from a Plat_D3DAdapterInfo and leaves making the device to the
// backend.
#pragma once

#include "platform/d3d9/adapter.h"
#include "platform/d3d9/d3d9.h"

class Plat_Direct3D : public IDirect3D9 {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    // Checks the arguments and present parameters (writing back the filled-in
    // values), then calls CreateDeviceObject.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice9** returnedDeviceInterface) override;

    const Plat_D3DAdapterInfo& Adapter() const { return m_adapter; }

  protected:
    explicit Plat_Direct3D(Plat_D3DAdapterInfo adapter) : m_adapter(std::move(adapter)) {}
    ~Plat_Direct3D() override = default;

    // The backend's device for checked arguments; its InitDevice has run when
    // this returns D3D_OK.
    virtual HRESULT CreateDeviceObject(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                       DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params,
                                       IDirect3DDevice9** device) = 0;

    Plat_D3DAdapterInfo m_adapter;

  private:
    ULONG m_refs = 1;
};

// The real backend's Direct3D object (OpenGL), defined by the backend.
IDirect3D9* Plat_CreateGLDirect3D();
