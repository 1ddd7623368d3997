/*
 * Answers Direct3D 9 capability questions from fixed tables, without asking a device. Each check
 * function tests the device type and the display format first, then the set of disabled formats,
 * then the format lists in the unnamed namespace. That set is shared by the whole process behind a
 * mutex: a format disabled through Plat_D3DDisableFormat is refused from the next check on, until
 * it is enabled again. The standard caps and the null adapter's mode list do not consult it.
 */
#include "platform/d3d9/adapter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/d3d9/formats.h"

namespace {

// A local static is built on first use, so calls made while other files' globals are still being
// constructed find the mutex ready.
std::mutex& DisabledLock() {
    static std::mutex lock;
    return lock;
}
// Hold DisabledLock for as long as the returned reference is in use; the set has no protection of
// its own.
std::set<DWORD>& DisabledFormats() {
    static std::set<DWORD> formats;
    return formats;
}

// Formats the OpenGL device can hold (the null device answers alike, so tests
// see what the game sees). 16-bit-per-channel and float formats are left out:
// a check must send callers down their step-down chains instead.
bool IsTextureFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
        return true;
    default:
        // The same four formats as in IsBumpFormat. Plat_D3DCheckDeviceFormat asks this function
        // first, so a bump format added only there would be refused before the bump query is
        // reached.
        return f == D3DFMT_V8U8 || f == D3DFMT_L6V5U5 || f == D3DFMT_X8L8V8U8 || f == D3DFMT_Q8W8V8U8;
    }
}

// Each format here is also a texture format, and has to be: Plat_D3DCheckDeviceFormat tests the
// texture list first, while Plat_D3DCheckDepthStencilMatch uses this list alone. A format added
// only here would get contradictory answers.
bool IsRenderTargetFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
           f == D3DFMT_A1R5G5B5 || f == D3DFMT_A8B8G8R8 || f == D3DFMT_X8B8G8R8 || f == D3DFMT_A2R10G10B10;
}

bool IsSupportedDepthFormat(D3DFORMAT f) {
    return f == D3DFMT_D16 || f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 ||
           f == D3DFMT_D32 || f == D3DFMT_D32F_LOCKABLE;
}

bool IsBumpFormat(D3DFORMAT f) {
    return f == D3DFMT_V8U8 || f == D3DFMT_L6V5U5 || f == D3DFMT_X8L8V8U8 || f == D3DFMT_Q8W8V8U8;
}

// Back buffer formats that a display format can show (alpha variants included).
bool BackBufferMatchesDisplay(D3DFORMAT display, D3DFORMAT backBuffer) {
    switch (display) {
    case D3DFMT_X8R8G8B8:
        return backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8;
    case D3DFMT_R5G6B5:
        return backBuffer == D3DFMT_R5G6B5;
    case D3DFMT_X1R5G5B5:
        return backBuffer == D3DFMT_X1R5G5B5 || backBuffer == D3DFMT_A1R5G5B5;
    default:
        return false;
    }
}

// Narrower than the render targets: A2R10G10B10 and the two B8G8R8 orders can be drawn to but not
// presented.
bool IsBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
           f == D3DFMT_A1R5G5B5;
}

void CopyText(char* out, size_t size, const char* text) {
    // strncpy writes no terminator when the text has size - 1 characters or more, hence the last
    // byte is set by hand. The size must be at least 1, or size - 1 wraps around.
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

} // namespace

// Disabling is not counted: after two calls that disable a format, one call that enables it is
// enough.
void Plat_D3DDisableFormat(D3DFORMAT format, bool disabled) {
    std::lock_guard<std::mutex> guard(DisabledLock());
    if (disabled)
        DisabledFormats().insert(format);
    else
        DisabledFormats().erase(format);
}

void Plat_D3DEnableAllFormats() {
    std::lock_guard<std::mutex> guard(DisabledLock());
    DisabledFormats().clear();
}

bool Plat_D3DIsFormatDisabled(D3DFORMAT format) {
    // The mutex is not recursive, so this must not be called with DisabledLock held. It is
    // released on return, so two queries in a row may see different states.
    std::lock_guard<std::mutex> guard(DisabledLock());
    return DisabledFormats().count(format) != 0;
}

bool Plat_D3DIsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

D3DCAPS9 Plat_D3DStandardCaps(UINT adapter) {
    // Starts from zero, so a capability that is not set below reads as unsupported.
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANAUTOGENMIPMAP;
    c.Caps3 =
        D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                          D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP |
                          D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                   D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
                   D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                   D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = D3DPCMPCAPS_ALL;
    c.AlphaCmpCaps = D3DPCMPCAPS_ALL;
    c.SrcBlendCaps = c.DestBlendCaps = 0x000033FF; // every factor up to BOTHINVSRCALPHA, and the blend factor
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Copies the value assigned just above, so the order of these two statements matters.
    c.CubeTextureFilterCaps = c.TextureFilterCaps;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                           D3DPTADDRESSCAPS_MIRRORONCE;
    c.LineCaps =
        D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c.MaxTextureWidth = 8192;
    c.MaxTextureHeight = 8192;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 8192;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = -32768.0f;
    c.GuardBandTop = -32768.0f;
    c.GuardBandRight = 32768.0f;
    c.GuardBandBottom = 32768.0f;
    c.StencilCaps = 0x1FF; // every operation and two-sided stencil
    // The low word of FVFCaps is the number of texture coordinate sets, here 8, in step with the
    // eight blend stages below.
    c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c.TextureOpCaps = 0x03FFFFFF; // every operation up to LERP
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                             D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                             D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    // Zero means no indexed vertex blending, though up to four matrices can be blended without
    // indices.
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0x00FFFFFF;
    // A value above 0xFFFF tells callers that 32-bit indices work, which agrees with INDEX32 being
    // accepted in Plat_D3DCheckDeviceFormat.
    c.MaxVertexIndex = 0x00FFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.PixelShader1xMaxValue = 8.0f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    c.MasterAdapterOrdinal = 0;
    c.AdapterOrdinalInGroup = 0;
    c.NumberOfAdaptersInGroup = 1;
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.VS20Caps = {0, 24, 12, 4};
    // Values follow the field order of the structure: no optional caps, no dynamic flow control,
    // 12 temporaries, no static flow control, 96 instruction slots.
    c.PS20Caps = {0, 0, 12, 0, 96};
    return c;
}

Plat_D3DAdapterInfo Plat_NullAdapterInfo() {
    Plat_D3DAdapterInfo info;
    CopyText(info.identifier.Driver, sizeof(info.identifier.Driver), "null.drv");
    CopyText(info.identifier.Description, sizeof(info.identifier.Description), "Null Display Adapter");
    CopyText(info.identifier.DeviceName, sizeof(info.identifier.DeviceName), "\\\\.\\DISPLAY1");
    info.identifier.DriverVersion.u.HighPart = 0x00010000; // 1.0
    info.identifier.DriverVersion.u.LowPart = 0x00000001;  // 0.1
    info.identifier.WHQLLevel = 1;
    info.desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    static const UINT sizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                                    {1280, 1024}, {1600, 900}, {1920, 1080}};
    // Gives 2 formats x 7 sizes x 2 rates = 28 modes, all X8R8G8B8 ones first. X1R5G5B5 gets none,
    // so a full-screen check for it fails on this adapter although it is a display format.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : sizes)
            for (UINT rate : {60u, 75u})
                info.modes.push_back({size[0], size[1], rate, format});
    info.caps = Plat_D3DStandardCaps(0);
    return info;
}

HRESULT Plat_D3DCheckDeviceType(const Plat_D3DAdapterInfo& adapter, D3DDEVTYPE devType,
                                D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) {
    if (devType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!Plat_D3DIsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (Plat_D3DIsFormatDisabled(adapterFormat) || Plat_D3DIsFormatDisabled(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    if (!IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    // Windowed back buffers need not match the desktop: R5G6B5 passes on an X8R8G8B8 desktop,
    // while the same pair is refused for full screen by BackBufferMatchesDisplay.
    if (windowed) {
        // A windowed device shows on the desktop as it is.
        if (adapterFormat != adapter.desktop.Format) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    if (!BackBufferMatchesDisplay(adapterFormat, backBufferFormat)) return D3DERR_NOTAVAILABLE;
    // A valid pair is not enough for full screen; the adapter must also list at least one mode in
    // that display format.
    const bool anyMode =
        std::any_of(adapter.modes.begin(), adapter.modes.end(),
                    [adapterFormat](const D3DDISPLAYMODE& m) { return m.Format == adapterFormat; });
    return anyMode ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Plat_D3DCheckDeviceFormat(D3DDEVTYPE devType, D3DFORMAT adapterFormat, DWORD usage,
                                  D3DRESOURCETYPE rType, D3DFORMAT checkFormat) {
    if (devType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // An unknown display format is an invalid call here and in Plat_D3DCheckDepthStencilMatch, but
    // merely not available in Plat_D3DCheckDeviceType.
    if (!Plat_D3DIsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
    if (Plat_D3DIsFormatDisabled(checkFormat)) return D3DERR_NOTAVAILABLE;
    // Buffers are decided by their format alone, with usage ignored; surfaces and textures go on
    // to the tests below.
    switch (rType) {
    case D3DRTYPE_VERTEXBUFFER:
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
        break;
    default:
        return D3DERR_NOTAVAILABLE;
    }
    // Depth formats are accepted only on this path. D24S8 asked for without the depth usage falls
    // through to IsTextureFormat and is refused.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP)) return D3DERR_NOTAVAILABLE;
        return IsSupportedDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // R8G8B8 is allowed only as a surface that is not a render target; as a texture it is refused.
    const bool plainSurface = rType == D3DRTYPE_SURFACE && !(usage & D3DUSAGE_RENDERTARGET);
    if (!IsTextureFormat(checkFormat) && !(plainSurface && checkFormat == D3DFMT_R8G8B8))
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !IsRenderTargetFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_LEGACYBUMPMAP) && !IsBumpFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_SRGBWRITE) && !IsRenderTargetFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) && !IsRenderTargetFormat(checkFormat))
        return D3DERR_NOTAVAILABLE;
    // Vertex textures need float formats, which neither backend holds.
    if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE) return D3DERR_NOTAVAILABLE;
    // D3DOK_NOAUTOGEN is a success code, so SUCCEEDED holds and a caller must compare for it to
    // learn that no mipmaps will be generated. Being tested last, it does not hide a refusal.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && !Plat_D3DIsColorFormat(checkFormat)) return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT Plat_D3DCheckDepthStencilMatch(D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                       D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (devType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!Plat_D3DIsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
    if (Plat_D3DIsFormatDisabled(renderTargetFormat) || Plat_D3DIsFormatDisabled(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    // The two formats are judged separately and their bit depths are not compared: R5G6B5 with
    // D24S8 is a match.
    if (!IsRenderTargetFormat(renderTargetFormat)) return D3DERR_NOTAVAILABLE;
    if (!IsSupportedDepthFormat(depthStencilFormat)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}
