// What Direct3D reports about the display adapter: modes, identifier, caps
// and which formats it takes. The null device answers from a fixed set; the
// real one from SDL's display modes (adapter_sdl.cpp).
#pragma once

#include <vector>

#include "platform/d3d9/d3d9caps.h"
#include "platform/d3d9/d3d9types.h"

struct Plat_D3DAdapterInfo {
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktop{};
    std::vector<D3DDISPLAYMODE> modes; // every display format, any order
    D3DCAPS9 caps{};
};

// Capabilities of a device that has the fixed-function pipeline in full, as
// both backends offer it.
D3DCAPS9 Plat_D3DStandardCaps(UINT adapter);

// The null adapter: desktop 1920 x 1080 X8R8G8B8 at 60 Hz; modes 640 x 480,
// 800 x 600, 1024 x 768, 1280 x 720, 1280 x 1024, 1600 x 900, 1920 x 1080, each
// at 60 and 75 Hz, in X8R8G8B8 and in R5G6B5; description "Null Display
// Adapter", driver "null.drv", version 1.0.0.1, WHQL level 1.
Plat_D3DAdapterInfo Plat_NullAdapterInfo();
// The primary display through SDL (video started when needed). Falls back to
// the null adapter's modes when SDL knows no display.
Plat_D3DAdapterInfo Plat_SdlAdapterInfo();

// Format answers shared by both backends.
bool Plat_D3DIsDisplayFormat(D3DFORMAT format);
HRESULT Plat_D3DCheckDeviceType(const Plat_D3DAdapterInfo& adapter, D3DDEVTYPE devType,
                                D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed);
HRESULT Plat_D3DCheckDeviceFormat(D3DDEVTYPE devType, D3DFORMAT adapterFormat, DWORD usage,
                                  D3DRESOURCETYPE rType, D3DFORMAT checkFormat);
HRESULT Plat_D3DCheckDepthStencilMatch(D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                       D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);

// Test hook: a disabled format is refused by every check and by resource
// creation, so callers can test how they step down.
void Plat_D3DDisableFormat(D3DFORMAT format, bool disabled);
void Plat_D3DEnableAllFormats();
bool Plat_D3DIsFormatDisabled(D3DFORMAT format);
