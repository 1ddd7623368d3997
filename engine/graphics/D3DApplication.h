// The program's one wrapper around Direct3D 9: device creation, reset after a
// loss or a mode change, present, the transform copies and the camera, and
// the D3D_ helpers every drawing part uses.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;
struct FRect;

// Support flags of SelectAdapter (only ever set).
constexpr DWORD D3DAPP_SUPPORT_FULLSCREEN = 0x1; // X8R8G8B8 full-screen display and back buffer
constexpr DWORD D3DAPP_SUPPORT_WINDOWED = 0x2;   // the desktop format, windowed

class D3DApplication {
  public:
    D3DApplication();
    ~D3DApplication();
    D3DApplication(const D3DApplication&) = delete;
    D3DApplication& operator=(const D3DApplication&) = delete;

    HRESULT SelectAdapter(UINT adapter, D3DDEVTYPE deviceType);
    HRESULT SetDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS* presentParameters, UINT adapter,
                      D3DDEVTYPE deviceType, DWORD behaviorFlags);
    HRESULT Reset(const D3DPRESENT_PARAMETERS* presentParameters);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion);
    HRESULT ResizeDepthStencil();

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);

    HRESULT BackupRenderTarget();
    HRESULT RestoreRenderTarget();
    void LogMode();

    IDirect3D9* Direct3D;
    IDirect3DDevice9* Device;
    IDirect3DSurface9* BackBufferCopy;
    UINT Adapter;
    D3DPRESENT_PARAMETERS PresentParameters;
    D3DDEVTYPE DeviceType;
    DWORD SupportFlags;
    D3DCAPS9 Caps;
    D3DADAPTER_IDENTIFIER9 Identifier;
    D3DXVECTOR3 Eye;
    D3DXVECTOR3 LookAt;
    D3DXVECTOR3 Up;
    D3DXMATRIX World;
    D3DXMATRIX View;
    D3DXMATRIX Projection;
    // The failure the last reset logged, until one succeeds: a reset the
    // frames retry says its failure once, not once a frame.
    HRESULT LastResetFailure = S_OK;

  private:
    HRESULT ResetFailed(HRESULT hr);
};

// Null before D3D_CreateApplication and after the application is deleted.
extern D3DApplication* D3DApp;

bool D3D_CreateApplication();
// Releases every font, 3D object, plane and texture, then deletes the application.
void D3D_DestroyAll();

// "%s: %s" with the label and the result code's name; returns the code.
HRESULT D3D_LogFailure(const char* label, HRESULT hr);
// The same line naming the file the failure concerns: "%s: %s (%s)".
HRESULT D3D_LogFileFailure(const char* label, HRESULT hr, const char* file);

HRESULT D3D_SetCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up);
void D3D_GetCamera(D3DXVECTOR3* eye, D3DXVECTOR3* lookAt, D3DXVECTOR3* up);
HRESULT D3D_SetProjection(float fovY, float aspect, float zNear, float zFar);
D3DXMATRIX* D3D_GetBillboardMatrix(D3DXMATRIX* out, BOOL withPitch);
void D3D_ProjectBillboardPoints(UINT count, D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* in,
                                UINT inStride, const D3DXMATRIX* matrix);

HRESULT D3D_SetTexture(DWORD stage, D3DTexture* texture);
HRESULT D3D_ColorFill(const FRect* rect, D3DCOLOR color);
HRESULT D3D_ColorFillRect(const RECT* rect, D3DCOLOR color);
HRESULT D3D_SetRenderTarget(D3DTexture* texture);
HRESULT SetRenderTexture(D3DTexture* texture);
HRESULT SetRenderSurface(IDirect3DSurface9* surface);
HRESULT GetRenderSurface(IDirect3DSurface9** surface);

UINT D3D_SetTextureDivisor(UINT divisor);
UINT D3D_GetTextureDivisor();

const char* D3D_GetFormatName(D3DFORMAT format, int* bits);
const char* D3D_GetPoolName(D3DPOOL pool);

HRESULT D3D_GetVideoMemory(DWORD caps, DWORD* total, DWORD* free);
void D3D_LogVideoMemory(DWORD caps, const char* label);
void D3D_LogResources(DWORD flags);

// Set by the font and 3D-object modules so that D3D_DestroyAll and the
// resource report reach their lists without this module depending on them.
extern void (*D3D_ReleaseAllFontsHook)();
extern void (*D3D_ReleaseAllObjectsHook)();
extern void (*D3D_LogMeshResourcesHook)(DWORD flags);
