// The device's rules, state and pixels, through the recording null device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/dxerr.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/null_device.h"
#include "platform/win32/debug.h"

namespace {

// Builds the settings shared by the fixture and the reset tests. BackBufferCount stays 0 from the
// value initialisation, so that CreateDevice has to fill it in. Tests that read raw depth pixels
// depend on the D24S8 layout chosen here.
D3DPRESENT_PARAMETERS WindowedParams(UINT w = 640, UINT h = 480) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

// Float render states travel as the raw bits of the float inside a DWORD. Copying the bytes avoids
// the undefined behaviour of reading through a cast pointer; 0x3F800000, for example, comes back
// as 1.0f.
float AsFloat(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Gives each test a new windowed device of 640 by 480. The null-device switch and the set of
// disabled formats live outside the fixture, so TearDown puts both back; otherwise a change made
// by one test would reach the next.
class NullDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both switches are set before Direct3DCreate9, so the Direct3D object and its device are
        // created with the null device selected and no format disabled.
        Plat_UseNullDevice(true);
        Plat_D3DEnableAllFormats();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = WindowedParams();
        // The null window is accepted because params asks for windowed mode. The call also writes
        // to params, which a later test reads.
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &params, &device), D3D_OK);
        null = Plat_NullDevice::From(device);
        ASSERT_NE(null, nullptr);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp still leads here with the later pointers null, hence the
        // checks. The device goes before the Direct3D object that made it.
        if (device) device->Release();
        if (d3d) d3d->Release();
        Plat_D3DEnableAllFormats();
        Plat_UseNullDevice(false);
    }

    // Returns a texture whose single reference belongs to the caller. Passing 0 for levels asks
    // for the full mip chain. ASSERT cannot be used in a function that returns a value, so after a
    // failed creation the test goes on with a null pointer.
    IDirect3DTexture9* Texture(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool, DWORD usage = 0, UINT levels = 1) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, levels, usage, f, pool, &t, nullptr), D3D_OK);
        return t;
    }
    // The caller owns the returned surface and must release it. One in the default pool that is
    // still held would make a later Reset fail.
    IDirect3DSurface9* Plain(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, f, pool, &s, nullptr), D3D_OK);
        return s;
    }
    // Reads the stored bits through Row instead of LockRect, so the surface's lock state plays no
    // part. The offset x * 4 holds only for formats of four bytes a pixel, and the coordinates are
    // not checked here.
    static DWORD Pixel32(IDirect3DSurface9* s, LONG x, LONG y) {
        auto* p = Plat_D3DAsSurface(s);
        DWORD v;
        std::memcpy(&v, p->Row(static_cast<UINT>(y)) + x * 4, 4);
        return v;
    }
    // The two-byte counterpart, for formats such as R5G6B5 and A4R4G4B4. The result is the raw
    // packed value, not a decoded colour.
    static WORD Pixel16(IDirect3DSurface9* s, LONG x, LONG y) {
        auto* p = Plat_D3DAsSurface(s);
        WORD v;
        std::memcpy(&v, p->Row(static_cast<UINT>(y)) + x * 2, 2);
        return v;
    }
    // Stores v as it stands, without colour conversion and without a device call, so tests can
    // prepare pixels that the operation under test did not produce.
    static void Put32(IDirect3DSurface9* s, LONG x, LONG y, DWORD v) {
        std::memcpy(Plat_D3DAsSurface(s)->Row(static_cast<UINT>(y)) + x * 4, &v, 4);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    // A second view of device, not a separate reference, so TearDown releases only device. It
    // gives access to the recorded draws and clears and to the simulated loss.
    Plat_NullDevice* null = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// ---- Direct3D object and adapter ----

TEST(Direct3D, OnlySdkVersion31IsAccepted) {
    // This test runs outside the fixture, so it has to turn the null device on and off by itself.
    Plat_UseNullDevice(true);
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(31);
    ASSERT_NE(d3d, nullptr);
    // Release returns the number of references left; 0 shows that creation handed out exactly one.
    EXPECT_EQ(d3d->Release(), 0u);
    Plat_UseNullDevice(false);
}

TEST_F(NullDevice, AdapterAnswersFromTheFixedModeSet) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 14u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 14u);
    // A8R8G8B8 can be a back buffer format but is not a display format, so it lists no modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 3, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // Mode indices start at 0, so with 14 modes the last valid index is 13 and 14 is the first one
    // refused.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 14, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);

    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Null Display Adapter");
    EXPECT_STREQ(id.Driver, "null.drv");
    EXPECT_EQ(id.WHQLLevel, 1u);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Each capability word holds many flags, so a single bit is masked out instead of comparing
    // the whole word.
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_NE(caps.CursorCaps & D3DCURSORCAPS_COLOR, 0u);
    EXPECT_NE(caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX, 0u);
    EXPECT_NE(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP, 0u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), 2u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
}

TEST_F(NullDevice, DeviceTypeChecksFollowDisplayAndWindowRules) {
    // Full screen needs a display format that has modes and a back buffer that matches it, alpha
    // aside: X8R8G8B8 with A8R8G8B8 passes, X8R8G8B8 with R5G6B5 does not. In a window the display
    // format must be the desktop's, here X8R8G8B8, while the back buffer may differ.
    struct Case {
        D3DFORMAT display, back;
        BOOL windowed;
        HRESULT want;
    } cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3D_OK},
        {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
        {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE, D3DERR_NOTAVAILABLE}, // no such display mode
        {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE, D3D_OK},                 // windows convert
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},      // not the desktop's format
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3DERR_NOTAVAILABLE}, // not a display format
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.back, c.windowed), c.want)
            << c.display << " " << c.back << " " << c.windowed;
}

TEST_F(NullDevice, DeviceFormatChecksAnswerForTheGamesFormats) {
    // The answer depends on the usage as well as the format. A4R4G4B4 is accepted as a plain
    // texture but refused as a render target, and A8R8G8B8 is accepted as a render target but
    // refused as a depth buffer.
    struct Case {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT want;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_VERTEXBUFFER, D3DFMT_VERTEXDATA, D3D_OK},
        {0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX16, D3D_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.want)
            << c.format << " usage " << c.usage;
    // The match check takes the adapter, render target and depth formats together. D15S1 fails
    // here just as it failed the depth-stencil usage check in the table.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D32),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
}

// What a check accepts must be what the OpenGL device can hold, or callers
// would not step down and their resources would fail on the real device.
TEST_F(NullDevice, EveryFormatTheChecksAcceptHasOpenGLStorage) {
    // Sweeps the codes 1 to 255 whether or not they name a format. The four-character formats are
    // added by name because their codes pack four letters and lie far above 255.
    std::vector<D3DFORMAT> formats;
    for (DWORD f = 1; f < 256; ++f)
        formats.push_back(static_cast<D3DFORMAT>(f));
    for (D3DFORMAT f :
         {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_G8R8_G8B8, D3DFMT_MULTI2_ARGB8})
        formats.push_back(f);
    struct Use {
        DWORD usage;
        D3DRESOURCETYPE type;
    };
    const Use uses[] = {{0, D3DRTYPE_TEXTURE},
                        {0, D3DRTYPE_SURFACE},
                        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE},
                        {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE},
                        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE}};
    // Counts the accepted pairs. Refused pairs are skipped, so without the final check on this
    // count the test would pass even if every format were refused.
    int accepted = 0;
    for (D3DFORMAT f : formats)
        for (const Use& use : uses) {
            if (FAILED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, use.usage, use.type, f)))
                continue;
            ++accepted;
            const d3dgl::GlFormat gl = d3dgl::Plat_GlFormatOf(f);
            EXPECT_NE(gl.kind, d3dgl::FormatKind::Unsupported) << f << " usage " << use.usage;
            EXPECT_GT(Plat_D3DFormatBytes(f), 0u) << f;
            // Plain textures and surfaces need only storage. A render target or depth buffer must
            // also be something that OpenGL can draw into.
            if (use.usage) {
                EXPECT_TRUE(gl.renderable) << f << " usage " << use.usage;
            }
        }
    EXPECT_GT(accepted, 20);
    // The sweep passes over refused formats without a word, so it would not notice if one of these
    // wide or floating-point formats became accepted and had storage. Their refusal is therefore
    // checked by name.
    for (D3DFORMAT f : {D3DFMT_A16B16G16R16, D3DFMT_G16R16, D3DFMT_V16U16, D3DFMT_R16F, D3DFMT_G16R16F,
                        D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f),
                  D3DERR_NOTAVAILABLE)
            << f;
}

TEST_F(NullDevice, DisabledFormatIsRefusedEverywhere) {
    Plat_D3DDisableFormat(D3DFMT_A8R8G8B8, true);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
        D3DERR_NOTAVAILABLE);
    // Creation is refused too, not only the adapter's check, so a caller that skips the check
    // still cannot get the format. The device already existed when the format was disabled, so the
    // setting takes effect at once.
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    // The next format of a step-down chain still works.
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
        D3D_OK);
    // Depth formats go through the same switch. D32 stays disabled to the end of this test and is
    // restored by the enable-all call in TearDown.
    Plat_D3DDisableFormat(D3DFMT_D32, true);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    Plat_D3DDisableFormat(D3DFMT_A8R8G8B8, false);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
        D3D_OK);
}

TEST_F(NullDevice, CreateDeviceChecksItsArguments) {
    IDirect3DDevice9* other = nullptr;
    D3DPRESENT_PARAMETERS p = WindowedParams();
    // The multithreading flag alone names no way of processing vertices, which a device needs, so
    // the flags are refused.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &p, &other),
              D3DERR_INVALIDCALL);
    // An unsupported device type is reported as not available, unlike the malformed arguments
    // around it, which are invalid calls.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0x44, &p, &other), D3DERR_NOTAVAILABLE);
    p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &other), D3DERR_INVALIDCALL);
    // Starts again from good settings, so that the multisample type left by the previous case
    // cannot be the cause of the next refusal.
    p = WindowedParams();
    p.Windowed = FALSE; // full screen needs a window and an existing mode
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &other), D3DERR_INVALIDCALL);
    // None of the refused calls wrote a device pointer, so there is nothing to release here.
    EXPECT_EQ(other, nullptr);
    // The device filled in the back buffer count.
    EXPECT_EQ(params.BackBufferCount, 1u);
    // The flags given to CreateDevice in SetUp are kept unchanged.
    EXPECT_EQ(null->BehaviorFlags(), 0x44u);
}

// ---- state ----

TEST_F(NullDevice, RenderStatesStartAtTheirDefaults) {
    // These values apply to a new device and, after a successful Reset, once more. Code that
    // relies on a state without setting it relies on this table.
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_DEPTHBIAS, 0},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // The starting value matches no entry in the table, so a getter that reports success
        // without writing anything is caught.
        DWORD v = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(c.state, &v), D3D_OK) << c.state;
        EXPECT_EQ(v, c.value) << c.state;
    }
    DWORD v = 0;
    // These states hold floats, so the integer read back is the bit pattern of 1.0f and has to be
    // converted before comparing.
    device->GetRenderState(D3DRS_FOGEND, &v);
    EXPECT_EQ(AsFloat(v), 1.0f);
    device->GetRenderState(D3DRS_FOGDENSITY, &v);
    EXPECT_EQ(AsFloat(v), 1.0f);
    device->GetRenderState(D3DRS_POINTSIZE, &v);
    EXPECT_EQ(AsFloat(v), 1.0f);
}

TEST_F(NullDevice, StageAndSamplerStatesStartAtTheirDefaults) {
    DWORD v = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD{D3DTOP_MODULATE});
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, DWORD{D3DTOP_SELECTARG1});
    // Stage 0 starts by modulating and stage 1 starts disabled. A disabled stage ends the chain,
    // so a new device blends one texture at most.
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD{D3DTOP_DISABLE});
    // The default coordinate set equals the stage's own number, so stage 3 reads set 3 and not set
    // 0.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    device->GetTextureStageState(2, D3DTSS_COLORARG1, &v);
    EXPECT_EQ(v, D3DTA_TEXTURE);
    device->GetTextureStageState(2, D3DTSS_COLORARG2, &v);
    EXPECT_EQ(v, D3DTA_CURRENT);
    // Samplers 0 to 15 are the pixel samplers; the first, a middle one and the last stand for the
    // whole range.
    for (DWORD sampler : {0u, 7u, 15u}) {
        device->GetSamplerState(sampler, D3DSAMP_ADDRESSU, &v);
        EXPECT_EQ(v, DWORD{D3DTADDRESS_WRAP});
        device->GetSamplerState(sampler, D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, DWORD{D3DTEXF_POINT});
        device->GetSamplerState(sampler, D3DSAMP_MIPFILTER, &v);
        EXPECT_EQ(v, DWORD{D3DTEXF_NONE});
        device->GetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, &v);
        EXPECT_EQ(v, 1u);
    }
    // The viewport starts out covering the whole back buffer, whose size came from params.
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 640u);
    EXPECT_EQ(vp.Height, 480u);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    D3DMATRIX m{};
    // The world transform starts as the identity, shown by one element on the diagonal and one
    // beside it.
    device->GetTransform(D3DTS_WORLD, &m);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._12, 0.0f);
}

TEST_F(NullDevice, StatesRoundTripAndUnknownOnesAreRefused) {
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_FOGCOLOR, 0x12345678), D3D_OK);
    EXPECT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X), D3D_OK);
    EXPECT_EQ(device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
    // Vertex samplers have numbers of their own far above the pixel samplers. Valid numbers
    // therefore have a gap: 15 and D3DVERTEXTEXTURESAMPLER0 work, while 16 is refused below.
    EXPECT_EQ(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    DWORD v = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    device->GetRenderState(D3DRS_FOGCOLOR, &v);
    EXPECT_EQ(v, 0x12345678u);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD{D3DTOP_MODULATE2X});
    device->GetSamplerState(1, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, DWORD{D3DTADDRESS_CLAMP});
    device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, DWORD{D3DTEXF_LINEAR});

    // States 0 and 1 lie below D3DRS_ZENABLE, the lowest render state, and 500 lies above the
    // highest. The getter refuses such numbers just as the setter does.
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(0), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(500), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(1), &v), D3DERR_INVALIDCALL);
    // Stages run from 0 to 7, so 8 is one too many. Type 12 falls into a gap in the numbering of
    // the stage states, which a plain test against the highest number would let through.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
    // Sampler states end at 13, so 14 is the first number past them.
    EXPECT_EQ(device->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), &v), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, TransformsMultiplyWithTheGivenMatrixFirst) {
    // Points are row vectors in Direct3D, so a translation sits in the fourth row and _41 is the
    // offset along x.
    D3DMATRIX scale{};
    scale._11 = 2;
    scale._22 = 2;
    scale._33 = 2;
    scale._44 = 1;
    D3DMATRIX move{};
    move._11 = move._22 = move._33 = move._44 = 1;
    move._41 = 10;
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &move), D3D_OK);
    ASSERT_EQ(device->MultiplyTransform(D3DTS_VIEW, &scale), D3D_OK);
    D3DMATRIX out{};
    device->GetTransform(D3DTS_VIEW, &out);
    // scale x move: a point is scaled, then moved.
    EXPECT_EQ(out._11, 2.0f);
    // With the operands the other way round the offset would be scaled too, and _41 would be 20
    // instead of 10.
    EXPECT_EQ(out._41, 10.0f);
    ASSERT_EQ(device->SetTransform(D3DTS_TEXTURE0, &scale), D3D_OK);
    device->GetTransform(D3DTS_TEXTURE0, &out);
    EXPECT_EQ(out._22, 2.0f);
    // Transform 4 lies between the projection and the first texture matrix and names nothing.
    // World matrix 200 is refused as well, so not every index that the macro can form has a slot.
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &scale), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLDMATRIX(200), &scale), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, LightsKeepTheirDataAndEnables) {
    D3DLIGHT9 light{};
    BOOL on = TRUE;
    // A light that was neither set nor enabled does not exist yet. Its getters fail instead of
    // returning default values.
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetLightEnable(0, &on), D3DERR_INVALIDCALL);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    light.Direction = {0, -1, 0};
    // Setting a light creates it switched off; LightEnable is a separate step, and neither call
    // alters what the other one stored.
    ASSERT_EQ(device->SetLight(2, &light), D3D_OK);
    ASSERT_EQ(device->GetLightEnable(2, &on), D3D_OK);
    EXPECT_FALSE(on);
    ASSERT_EQ(device->LightEnable(2, TRUE), D3D_OK);
    device->GetLightEnable(2, &on);
    EXPECT_TRUE(on);
    D3DLIGHT9 back{};
    ASSERT_EQ(device->GetLight(2, &back), D3D_OK);
    EXPECT_EQ(back.Diffuse.g, 0.25f);
    // Enabling a light never set gives the default white light along +z.
    ASSERT_EQ(device->LightEnable(5, TRUE), D3D_OK);
    ASSERT_EQ(device->GetLight(5, &back), D3D_OK);
    EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(back.Diffuse.r, 1.0f);
    EXPECT_EQ(back.Direction.z, 1.0f);
    // Light types are 1 to 3, so 9 is refused. The other fields still hold the values accepted for
    // light 2, which leaves the type as the only cause.
    light.Type = static_cast<D3DLIGHTTYPE>(9);
    EXPECT_EQ(device->SetLight(3, &light), D3DERR_INVALIDCALL);

    D3DMATERIAL9 mat{};
    mat.Power = 8;
    mat.Emissive.b = 0.5f;
    ASSERT_EQ(device->SetMaterial(&mat), D3D_OK);
    D3DMATERIAL9 got{};
    device->GetMaterial(&got);
    EXPECT_EQ(got.Power, 8.0f);
    EXPECT_EQ(got.Emissive.b, 0.5f);

    // The four numbers are the plane equation's coefficients: y - 2 = 0, a level plane at height
    // 2. Index 6 is refused below, as the planes are numbered 0 to 5.
    const float plane[4] = {0, 1, 0, -2};
    float gotPlane[4] = {};
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    device->GetClipPlane(0, gotPlane);
    EXPECT_EQ(gotPlane[3], -2.0f);
    EXPECT_EQ(device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, ViewportMustLieInsideTheRenderTarget) {
    D3DVIEWPORT9 vp{10, 20, 100, 50, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), D3D_OK);
    // The left edge is still 10, so the right edge would be 710 on a target 640 wide.
    vp.Width = 700;
    EXPECT_EQ(device->SetViewport(&vp), D3DERR_INVALIDCALL);
    // The rectangle fits this time, so the refusal comes from MaxZ, which may not exceed 1.
    vp = {0, 0, 10, 10, 0.0f, 1.5f};
    EXPECT_EQ(device->SetViewport(&vp), D3DERR_INVALIDCALL);
}

// ---- resources ----

TEST_F(NullDevice, TexturesGetTheirMipChainAndPitch) {
    // Level count 0 asks for the full chain. Each step halves both sides and stops each at 1:
    // 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
    IDirect3DTexture9* t = Texture(64, 16, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLevelCount(), 7u); // 64 x 16 down to 1 x 1
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(t->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // Levels count from 0, so 7 is the first one past a chain of seven.
    EXPECT_EQ(t->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The pitch is in bytes: 64 pixels of 2 bytes make 128.
    EXPECT_EQ(lr.Pitch, 128);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);

    IDirect3DTexture9* bad = nullptr;
    // A 64 by 16 texture has at most 7 levels, so a request for 8 is refused and not cut down to
    // 7.
    EXPECT_EQ(device->CreateTexture(64, 16, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    // Render targets must live in the default pool, and the next case shows the same for dynamic
    // textures. Size, level count and format are all acceptable here, so the pool is what fails.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad,
                                    nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    // The size limit lies below 9000 and applies to each side, however small the other one is.
    EXPECT_EQ(device->CreateTexture(9000, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(bad, nullptr);
}

TEST_F(NullDevice, LockRectsPointIntoThePixels) {
    IDirect3DSurface9* s = Plain(16, 8, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM);
    D3DLOCKED_RECT lr{};
    // The right and bottom edges are exclusive, so this rectangle covers x 3 to 6 and y 2 to 4.
    const RECT r{3, 2, 7, 5};
    ASSERT_EQ(s->LockRect(&lr, &r, 0), D3D_OK);
    // The pitch belongs to the whole surface, 16 pixels of 2 bytes, and not to the locked part. A
    // writer that steps down by the rectangle's own width would land in the wrong rows.
    EXPECT_EQ(lr.Pitch, 32);
    const WORD v = 0xF0A5;
    std::memcpy(lr.pBits, &v, 2);
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    ASSERT_EQ(s->UnlockRect(), D3D_OK);
    EXPECT_EQ(s->UnlockRect(), D3DERR_INVALIDCALL);
    // pBits points at the rectangle's top left corner, 2 * 32 + 3 * 2 = 70 bytes into the surface,
    // so the value turns up at pixel (3, 2).
    EXPECT_EQ(Pixel16(s, 3, 2), 0xF0A5);

    // In turn: one pixel too wide, a negative left edge, zero width, and a right edge to the left
    // of the left edge. Empty rectangles are errors here, not locks of nothing.
    const RECT outside[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {5, 5, 5, 6}, {4, 4, 2, 6}};
    for (const RECT& o : outside)
        EXPECT_EQ(s->LockRect(&lr, &o, 0), D3DERR_INVALIDCALL);
    s->Release();

    // Default-pool textures are locked only when dynamic.
    IDirect3DTexture9* fixed = Texture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(fixed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    fixed->Release();
    IDirect3DTexture9* dynamic = Texture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    // Dynamic usage is what makes the difference, since size, format and pool match the texture
    // that was refused above.
    EXPECT_EQ(dynamic->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    dynamic->UnlockRect(0);
    dynamic->Release();
}

TEST_F(NullDevice, BuffersLockWithinTheirLength) {
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for four vertices of 28 bytes, the size that goes with FVF 0x144.
    ASSERT_EQ(device->CreateVertexBuffer(28 * 4, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 112u);
    EXPECT_EQ(desc.FVF, 0x144u);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(28, 0, &p, 0), D3D_OK); // size 0: to the end
    vb->Unlock();
    // 100 + 20 reaches byte 120 of a 112-byte buffer. The next case starts beyond the end, where a
    // size of 0 has nothing left to cover.
    EXPECT_EQ(vb->Lock(100, 20, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(113, 0, &p, 0), D3DERR_INVALIDCALL);
    // The two refused locks left the buffer unlocked, so there is nothing to undo and the extra
    // Unlock is an error.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DVertexBuffer9* tooSmall = nullptr;
    // With an FVF given, the buffer must hold at least one vertex, and 20 bytes are less than 28.
    // Without an FVF, as in the next case, a length of 0 is still refused.
    EXPECT_EQ(device->CreateVertexBuffer(20, 0, 0x144, D3DPOOL_MANAGED, &tooSmall, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &tooSmall, nullptr), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* ib = nullptr;
    // An index buffer takes only index formats; a colour format fails even though the length is
    // fine.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    ib->Release();
}

// ---- pixel operations ----

TEST_F(NullDevice, ColorFillWritesTheFormatsPixels) {
    IDirect3DSurface9* s = Plain(8, 4, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
    const RECT r{2, 1, 5, 3};
    ASSERT_EQ(device->ColorFill(s, &r, 0xFFFF8040), D3D_OK);
    // The colour is cut to 5, 6 and 5 bits: FF becomes 1F, 80 becomes 20 and 40 becomes 08.
    EXPECT_EQ(Pixel16(s, 2, 1), (0x1F << 11) | (0x20 << 5) | 0x08);
    EXPECT_EQ(Pixel16(s, 4, 2), (0x1F << 11) | (0x20 << 5) | 0x08);
    // The rectangle covers x 2 to 4 and y 1 to 2. Pixels 1 and 5 lie just beyond its left and
    // right edges and keep their 0.
    EXPECT_EQ(Pixel16(s, 1, 1), 0);
    EXPECT_EQ(Pixel16(s, 5, 2), 0);
    const RECT outside{0, 0, 9, 1};
    EXPECT_EQ(device->ColorFill(s, &outside, 0), D3DERR_INVALIDCALL);
    s->Release();

    IDirect3DSurface9* sys = Plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    // The fill works on the default pool, so a system-memory surface is refused whatever its
    // format.
    EXPECT_EQ(device->ColorFill(sys, nullptr, 0xFF000000), D3DERR_INVALIDCALL);
    sys->Release();

    // A texture level can be filled as well when the texture is a render target. GetSurfaceLevel
    // adds a reference of its own, so both level and target have to be released.
    IDirect3DTexture9* target = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    ASSERT_EQ(device->ColorFill(level, nullptr, 0x80112233), D3D_OK);
    EXPECT_EQ(Pixel32(level, 3, 3), 0x80112233u);
    level->Release();
    target->Release();
}

TEST_F(NullDevice, StretchRectPointDoublesAndLinearAverages) {
    IDirect3DSurface9* src = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &src, nullptr),
              D3D_OK);
    // Four different colours, so that each target pixel shows which source pixel it came from.
    Put32(src, 0, 0, 0xFF000000);
    Put32(src, 1, 0, 0xFFFF0000);
    Put32(src, 0, 1, 0xFF00FF00);
    Put32(src, 1, 1, 0xFF0000FF);
    IDirect3DSurface9* big = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &big, nullptr),
              D3D_OK);
    // Each source pixel grows into a 2 by 2 block, so target pixel (x, y) comes from (x / 2, y /
    // 2); (0, 3), for example, takes the green one at (0, 1).
    ASSERT_EQ(device->StretchRect(src, nullptr, big, nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Pixel32(big, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel32(big, 1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel32(big, 2, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(big, 3, 3), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(big, 0, 3), 0xFF00FF00u);

    IDirect3DSurface9* one = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(1, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &one, nullptr),
              D3D_OK);
    ASSERT_EQ(device->StretchRect(src, nullptr, one, nullptr, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(Pixel32(one, 0, 0), 0xFF404040u); // each channel (255 + 0 + 0 + 0) / 4, rounded

    // Into a 16-bit target with a rectangle: converted, the rest untouched.
    IDirect3DSurface9* low = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, TRUE, &low, nullptr),
              D3D_OK);
    // Selects only the red pixel at (1, 0) and spreads it over the lower right quarter of the
    // target. Red in 5-6-5 form is F800.
    const RECT from{1, 0, 2, 1};
    const RECT to{2, 2, 4, 4};
    ASSERT_EQ(device->StretchRect(src, &from, low, &to, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel16(low, 3, 3), 0xF800);
    EXPECT_EQ(Pixel16(low, 1, 1), 0);

    // Both rectangles lie in the same surface and share pixel (1, 1). Copying would read pixels
    // already overwritten, so the overlap is refused.
    const RECT a{0, 0, 2, 2}, b{1, 1, 3, 3};
    EXPECT_EQ(device->StretchRect(big, &a, big, &b, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // Filter 3 is anisotropic, a valid sampler filter, but StretchRect takes only none, point and
    // linear.
    EXPECT_EQ(device->StretchRect(src, nullptr, big, nullptr, static_cast<D3DTEXTUREFILTERTYPE>(3)),
              D3DERR_INVALIDCALL);
    IDirect3DSurface9* sys = Plain(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(device->StretchRect(sys, nullptr, big, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    sys->Release();
    low->Release();
    one->Release();
    big->Release();
    src->Release();
}

TEST_F(NullDevice, UpdateSurfaceCopiesSystemMemoryIntoTheDefaultPool) {
    IDirect3DSurface9* sys = Plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DSurface9* dst = Plain(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    // Each pixel holds its own position, y in the upper hex digit and x in the lower, so a copied
    // value tells where it was read.
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x)
            Put32(sys, x, y, 0xFF000000u | static_cast<DWORD>(y * 16 + x));
    const RECT r{1, 1, 3, 3};
    const POINT at{5, 6};
    // The 2 by 2 block moves by (4, 5): source (1, 1), value 11, lands on (5, 6), and source (2,
    // 2), value 22, lands on (6, 7). Pixel (4, 6), just left of the block, stays 0.
    ASSERT_EQ(device->UpdateSurface(sys, &r, dst, &at), D3D_OK);
    EXPECT_EQ(Pixel32(dst, 5, 6), 0xFF000011u);
    EXPECT_EQ(Pixel32(dst, 6, 7), 0xFF000022u);
    EXPECT_EQ(Pixel32(dst, 4, 6), 0u);

    // Two pixels from 7 would reach 9 on a surface of 8. The copy is refused as a whole and not
    // clipped.
    const POINT past{7, 7};
    EXPECT_EQ(device->UpdateSurface(sys, &r, dst, &past), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateSurface(dst, nullptr, sys, nullptr), D3DERR_INVALIDCALL); // wrong direction
    IDirect3DSurface9* other = Plain(4, 4, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
    EXPECT_EQ(device->UpdateSurface(sys, nullptr, other, nullptr), D3DERR_INVALIDCALL); // formats differ
    other->Release();
    dst->Release();
    sys->Release();
}

TEST_F(NullDevice, UpdateTextureMatchesLevelsBySize) {
    IDirect3DTexture9* sys = Texture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, 0, 0); // 4 levels
    IDirect3DTexture9* dst = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0, 0);   // 3 levels
    IDirect3DSurface9* level1 = nullptr;
    sys->GetSurfaceLevel(1, &level1);
    // Level 1 of the 8 by 8 source is 4 by 4, the size of the target's top level. The mark is put
    // there because matching by level number would miss it.
    Put32(level1, 3, 3, 0xCAFEBABE);
    ASSERT_EQ(device->UpdateTexture(sys, dst), D3D_OK);
    IDirect3DSurface9* top = nullptr;
    dst->GetSurfaceLevel(0, &top);
    EXPECT_EQ(Pixel32(top, 3, 3), 0xCAFEBABEu);
    top->Release();
    level1->Release();
    // A 16 by 16 top level has no counterpart in a source that starts at 8 by 8, and the update
    // does not scale.
    IDirect3DTexture9* big = Texture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(device->UpdateTexture(sys, big), D3DERR_INVALIDCALL);
    big->Release();
    dst->Release();
    sys->Release();
}

TEST_F(NullDevice, GetRenderTargetDataReadsTheBackBuffer) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The copy must have the back buffer's size. The smaller surface further down differs in
    // nothing else and is refused, as this call does not stretch.
    IDirect3DSurface9* copy = Plain(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    // The top byte of X8R8G8B8 carries no colour, so it is masked off before the comparison. The
    // last pixel is read to show that the copy reaches the far corner.
    EXPECT_EQ(Pixel32(copy, 639, 479) & 0xFFFFFF, 0x336699u);
    IDirect3DSurface9* small = Plain(64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(device->GetRenderTargetData(back, small), D3DERR_INVALIDCALL);
    small->Release();
    copy->Release();
    back->Release();
}

TEST_F(NullDevice, ClearIsClippedToTheViewportAndFillsDepth) {
    D3DVIEWPORT9 vp{100, 100, 50, 50, 0.0f, 1.0f};
    device->SetViewport(&vp);
    // The viewport covers 100 to 150 on both axes. Cut to it, this rectangle becomes 100, 100,
    // 120, 130, and that clipped form is what gets recorded.
    const D3DRECT rect{0, 0, 120, 130};
    ASSERT_EQ(
        device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFFFF, 0.5f, 7),
        D3D_OK);
    ASSERT_EQ(null->Clears().size(), 1u);
    const RECT& r = null->Clears()[0].rects[0];
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 130);
    Plat_D3DSurface* back = null->BackBufferSurface();
    IDirect3DSurface9* backIf = back;
    EXPECT_EQ(Pixel32(backIf, 110, 110) & 0xFFFFFF, 0xFFFFFFu);
    // Pixel 99 lies inside the rectangle that was passed but left of the viewport, so it must stay
    // untouched.
    EXPECT_EQ(Pixel32(backIf, 99, 110), 0u);
    IDirect3DSurface9* depth = null->AutoDepthStencilSurface();
    // A D24S8 pixel keeps the stencil in the low byte and the depth in the upper 24 bits. Depth
    // 0.5 cannot be stored exactly in 24 bits, hence the small tolerance.
    const DWORD d = Pixel32(depth, 110, 110);
    EXPECT_EQ(d & 0xFF, 7u);
    EXPECT_NEAR(static_cast<double>(d >> 8) / 0xFFFFFF, 0.5, 1e-6);
    // A count of 1 without a list of rectangles is refused, as is a depth outside 0 to 1 in the
    // next call.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, ClearingDepthOrStencilAloneKeepsTheOther) {
    // Both values share one DWORD, so a clear of only one of them has to keep the other's bits.
    // Storing whole pixels would lose them.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 0x5A), D3D_OK);
    IDirect3DSurface9* depth = null->AutoDepthStencilSurface();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // Depth 1.0 fills the upper 24 bits with ones, and the stencil 5A from the first clear
    // remains. The first, an inner and the last pixel are read, so a fill that stops early is
    // noticed.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{333, 200}, std::pair{639, 479}})
        EXPECT_EQ(Pixel32(depth, x, y), 0xFFFFFF5Au) << x << "," << y;
    // A single row of three pixels, x 10 to 12 at y 20. Pixel (13, 20) beside it and pixel (10,
    // 21) below it must keep the old stencil.
    const D3DRECT rect{10, 20, 13, 21};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_STENCIL, 0, 0.0f, 0x3C), D3D_OK);
    EXPECT_EQ(Pixel32(depth, 12, 20), 0xFFFFFF3Cu);
    EXPECT_EQ(Pixel32(depth, 13, 20), 0xFFFFFF5Au);
    EXPECT_EQ(Pixel32(depth, 10, 21), 0xFFFFFF5Au);
}

// ---- device loss and reset ----

TEST_F(NullDevice, DefaultPoolResourcesBlockReset) {
    std::string log;
    // The lambda captures nothing, so that it can serve as a plain function pointer; the string
    // reaches it through the user argument. The sink must be removed before log goes out of scope,
    // or later output would be written to a dead object.
    Plat_SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                            &log);
    IDirect3DTexture9* def = Texture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DTexture9* managed = Texture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface9* sys = Plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    Put32(sys, 1, 1, 0x12345678);
    D3DPRESENT_PARAMETERS p = WindowedParams(800, 600);
    // Three resources are alive but only the default-pool texture counts, which is why the message
    // speaks of 1.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    EXPECT_NE(log.find("Direct3D9: Reset: 1 default-pool resource(s) still alive"), std::string::npos) << log;
    Plat_SetDebugOutputSink(nullptr, nullptr);
    // The failed Reset leaves the device unusable until a Reset succeeds: it asks to be reset, and
    // Present reports it as lost.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    // A texture still set on a stage does not block once its owner let it go.
    device->SetTexture(0, def);
    def->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // GetTexture has to overwrite this non-null marker, so the null found afterwards shows that
    // Reset cleared the stage and not that nothing was written. The marker itself is never
    // followed.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    // Without any SetViewport call, the viewport takes on the size of the new back buffer.
    EXPECT_EQ(vp.Width, 800u);
    D3DSURFACE_DESC desc{};
    null->BackBufferSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Height, 600u);
    // Managed and system-memory resources survive with their pixels.
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    EXPECT_EQ(Pixel32(sys, 1, 1), 0x12345678u);
    managed->Release();
    sys->Release();
}

TEST_F(NullDevice, HeldBackBufferBlocksResetAndStatesReturnToDefaults) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    IDirect3DSurface9* back = nullptr;
    // GetBackBuffer adds a reference, and holding it is what makes the first Reset fail. Code that
    // fetches the back buffer must let it go before resetting.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DPRESENT_PARAMETERS p = WindowedParams();
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    back->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    // Starts at 1, the value set before the Reset, so the 0 must come from the getter.
    DWORD v = 1;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
}

TEST_F(NullDevice, DepthStencilSurfaceCanBeReplacedAfterReset) {
    D3DPRESENT_PARAMETERS p = WindowedParams();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface9* old = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&old), D3D_OK);
    // The unbinding drops the device's hold and the Release below drops the test's own. Both must
    // go before the old surface can.
    device->SetDepthStencilSurface(nullptr);
    old->Release();
    IDirect3DSurface9* big = nullptr;
    // The new surface is larger than the 640 by 480 back buffer and is still accepted.
    ASSERT_EQ(device->CreateDepthStencilSurface(1024, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &big,
                                                nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(big);
    big->Release(); // the device's binding keeps it alive
    IDirect3DSurface9* now = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&now), D3D_OK);
    D3DSURFACE_DESC desc{};
    now->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    now->Release();
    EXPECT_EQ(device->Reset(&p), D3D_OK); // bound alone, it does not block
}

TEST_F(NullDevice, SimulatedLossRunsThroughLostAndNotReset) {
    null->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = WindowedParams();
    // While the device is still lost a Reset cannot succeed, even with good settings and no
    // resource in the way. Callers have to wait for the state to change to not reset.
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    // Calls made while lost succeed without drawing.
    device->SetFVF(0x144);
    device->BeginScene();
    // Four vertices of seven floats give the stride of 28 that the FVF asks for.
    const float quad[4 * 7] = {};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 28), D3D_OK);
    device->EndScene();
    // The draw reported success but left no record, so success does not prove that something was
    // drawn.
    EXPECT_TRUE(null->Draws().empty());
    // The end of the loss does not bring the device back by itself; it only makes a Reset
    // possible.
    null->EndDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The failure applies to one Present only, and the one after it succeeds without a Reset.
    null->FailNextPresent(D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Present was called three times in this test, once of them during the loss, but only two
    // calls are counted.
    EXPECT_EQ(null->PresentCount(), 2u);
}

// ---- drawing ----

struct ScreenVertexT {
    // The field order is fixed by the FVF: the transformed position with rhw, the diffuse colour,
    // then one pair of texture coordinates. The device reads these vertices as raw bytes, so
    // moving a field would change its meaning.
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// 16 bytes of position, 4 of colour and 8 of texture coordinates. The draws pass 28 as the stride,
// so padding would shift each vertex after the first.
static_assert(sizeof(ScreenVertexT) == 28);

TEST_F(NullDevice, DrawsAreRecordedWithVerticesAndState) {
    IDirect3DTexture9* tex = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    device->SetTexture(0, tex);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Direct3D 9 puts pixel centres on whole coordinates, so the shift by half a pixel lines this
    // quad up with the edges of a 10 by 10 pixel block.
    const ScreenVertexT quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {9.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                   {-0.5f, 9.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                                   {9.5f, 9.5f, 0, 1, 0x80FF0000, 1, 1}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 28),
              D3DERR_INVALIDCALL); // outside a scene
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 28), D3D_OK);
    // Two triangles that share the edge between vertices 1 and 2, the same quad as the strip.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, 28),
              D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The stage still holds the texture, so it outlives this Release and its address can be
    // compared below.
    tex->Release();

    // The draw refused outside the scene left no record, so the strip comes first.
    ASSERT_EQ(null->Draws().size(), 2u);
    const Plat_NullDrawRecord& strip = null->Draws()[0];
    EXPECT_EQ(strip.kind, Plat_D3DDrawKind::PrimitiveUP);
    EXPECT_EQ(strip.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(strip.primitiveCount, 2u);
    EXPECT_EQ(strip.fvf, 0x144u);
    EXPECT_EQ(strip.vertexCount, 4u);
    // The size is checked with ASSERT first, because the comparison that follows reads that many
    // bytes.
    ASSERT_EQ(strip.vertices.size(), sizeof quad);
    EXPECT_EQ(std::memcmp(strip.vertices.data(), quad, sizeof quad), 0);
    EXPECT_EQ(strip.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(strip.state.renderStates[D3DRS_SRCBLEND], DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(strip.state.textures[0], static_cast<IDirect3DBaseTexture9*>(tex));
    const Plat_NullDrawRecord& list = null->Draws()[1];
    EXPECT_EQ(list.indices, (std::vector<DWORD>{0, 1, 2, 2, 1, 3}));
    // The user-pointer draws leave no stream bound.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1, stride = 1;
    device->GetStreamSource(0, &vb, &offset, &stride);
    EXPECT_EQ(vb, nullptr);
}

TEST_F(NullDevice, BufferDrawsAreBoundsChecked) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(24 * 6, 0, 0x142, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&p), 0);
    // Each byte holds its own offset in the buffer. The first byte of a recorded draw then tells
    // where reading began; all 144 offsets fit into a byte.
    for (int i = 0; i < 24 * 6; ++i)
        p[i] = static_cast<BYTE>(i);
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    WORD* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    const WORD values[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(idx, values, sizeof values);
    ib->Unlock();
    device->SetFVF(0x142);
    device->SetStreamSource(0, vb, 0, 24);
    device->SetIndices(ib);
    device->BeginScene();
    // Uses vertices 3 to 5, the last three of six. Starting at 4, as the next call does, would
    // need vertex 6.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1), D3DERR_INVALIDCALL);
    // A strip of count - 2 with count 1 wraps to 0xFFFFFFFF primitives.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    // The base vertex is added to each index: 2 + 3 = 5 is the last vertex in the buffer. With a
    // base of 3 the same index would reach 6.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The vertex count of 3 promises indices 0 to 2, but the buffer holds a 3. The draw is refused
    // although vertex 3 exists.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3DERR_INVALIDCALL); // index 3
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2),
              D3DERR_INVALIDCALL); // past indices
    // Index 0 with a base of -1 would read in front of the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    device->EndScene();

    ASSERT_EQ(null->Draws().size(), 2u);
    const Plat_NullDrawRecord& plain = null->Draws()[0];
    // One triangle of three 24-byte vertices is 72 bytes. The first byte is also 72, since vertex
    // 3 starts at 3 * 24.
    EXPECT_EQ(plain.vertices.size(), 72u);
    EXPECT_EQ(plain.vertices[0], 72); // vertex 3 of the buffer
    const Plat_NullDrawRecord& indexed = null->Draws()[1];
    EXPECT_EQ(indexed.vertexCount, 4u);
    // The recorded vertices begin at the base vertex, 2 * 24 = 48, and the indices are counted
    // from there.
    EXPECT_EQ(indexed.vertices[0], 48); // base vertex 2
    EXPECT_EQ(indexed.indices.size(), 6u);
    EXPECT_EQ(indexed.state.streams[0].buffer, vb);
    // Bindings keep released buffers alive.
    vb->Release();
    ib->Release();
    EXPECT_EQ(null->LiveResourceCount(), 4u); // back buffer, depth, vertex and index buffers
    // Clearing the bindings drops the last references to both buffers, which leaves just the back
    // buffer and the depth surface.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    EXPECT_EQ(null->LiveResourceCount(), 2u);
}

TEST_F(NullDevice, SceneAndTargetRules) {
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // Present is refused between BeginScene and EndScene, and the scene stays open, as the
    // EndScene after it succeeds.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    // Being in the default pool is not enough; a target must have been created for rendering.
    IDirect3DSurface9* plain = Plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(device->SetRenderTarget(0, plain), D3DERR_INVALIDCALL);
    plain->Release();
    IDirect3DTexture9* rt = Texture(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 vp{};
    // Setting a target also sets the viewport to its full size, so a viewport of the caller's own
    // must be set after the target.
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 16u);
    level->Release();
    rt->Release();
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, level); // the device's binding keeps the texture alive
    current->Release();
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Binding the back buffer again drops the device's hold on the texture level.
    device->SetRenderTarget(0, back);
    back->Release();
    // Target 1 was never set. The empty slot is reported as not found, not as an invalid call.
    EXPECT_EQ(device->GetRenderTarget(1, &current), D3DERR_NOTFOUND);
}

TEST_F(NullDevice, CursorTakesAnArgbSurface) {
    IDirect3DSurface9* cursor = Plain(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    Put32(cursor, 2, 1, 0xFF112233);
    // The hot spot must lie on the image, so on a cursor 32 wide x may be 0 to 31.
    EXPECT_EQ(device->SetCursorProperties(32, 0, cursor), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetCursorProperties(3, 4, cursor), D3D_OK);
    const Plat_D3DCursor& c = null->Cursor();
    EXPECT_EQ(c.width, 32u);
    EXPECT_EQ(c.hotSpotX, 3u);
    DWORD px;
    // Cursor pixels are packed without gaps at 4 bytes each, so (2, 1) starts at (1 * 32 + 2) * 4
    // = 136.
    std::memcpy(&px, &c.pixels[(1 * 32 + 2) * 4], 4);
    EXPECT_EQ(px, 0xFF112233u);
    // ShowCursor returns the previous state and not the new one: hidden at first, then shown.
    EXPECT_EQ(device->ShowCursor(TRUE), FALSE);
    EXPECT_EQ(device->ShowCursor(FALSE), TRUE);
    cursor->Release();
    IDirect3DSurface9* low = Plain(32, 32, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
    EXPECT_EQ(device->SetCursorProperties(0, 0, low), D3DERR_INVALIDCALL);
    low->Release();
}

// ---- names and formats ----

TEST(D3DErrorNames, NameTheResultCodes) {
    // Most codes are spelled out as numbers, so the lookup is checked against the values
    // themselves and not just against the header's constants. The casts are needed because these
    // values do not fit a signed HRESULT. A code without a name gives "Unknown" and not a null
    // pointer.
    struct Case {
        HRESULT hr;
        const char* name;
    } cases[] = {
        {D3D_OK, "D3D_OK"},
        {static_cast<HRESULT>(0x88760868u), "D3DERR_DEVICELOST"},
        {static_cast<HRESULT>(0x88760869u), "D3DERR_DEVICENOTRESET"},
        {static_cast<HRESULT>(0x8876086Au), "D3DERR_NOTAVAILABLE"},
        {static_cast<HRESULT>(0x8876086Cu), "D3DERR_INVALIDCALL"},
        {static_cast<HRESULT>(0x8876017Cu), "D3DERR_OUTOFVIDEOMEMORY"},
        {static_cast<HRESULT>(0x88760827u), "D3DERR_DRIVERINTERNALERROR"},
        {static_cast<HRESULT>(0x8876021Cu), "D3DERR_WASSTILLDRAWING"},
        {static_cast<HRESULT>(0x88760866u), "D3DERR_NOTFOUND"},
        {static_cast<HRESULT>(0x88760867u), "D3DERR_MOREDATA"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {static_cast<HRESULT>(0x88760B59u), "D3DXERR_INVALIDDATA"},
        {0x12345, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DXGetErrorString9A(c.hr), c.name);
}

TEST(D3DFormats, ColorsRoundTripThroughEachFormat) {
    struct Case {
        D3DFORMAT format;
        // Formats with fewer bits lose precision, and decoding fills the low bits by repeating the
        // high ones. Green 80 in R5G6B5 is stored as 20 and returns as 82; in five bits it is
        // stored as 10 and returns as 84. One-bit alpha is set from 80 upwards, so 7F gives 0.
        // Formats without alpha return FF, and A8 returns black with its alpha.
        D3DCOLOR in, out;
        UINT bytes;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF4020, 0x80FF4020, 4}, {D3DFMT_X8R8G8B8, 0x80FF4020, 0xFFFF4020, 4},
        {D3DFMT_R5G6B5, 0xFFFF8040, 0xFFFF8242, 2},   {D3DFMT_X1R5G5B5, 0x00FF8040, 0xFFFF8442, 2},
        {D3DFMT_A1R5G5B5, 0x80FF8040, 0xFFFF8442, 2}, {D3DFMT_A1R5G5B5, 0x7FFF8040, 0x00FF8442, 2},
        {D3DFMT_A4R4G4B4, 0x80FF8040, 0x88FF8844, 2}, {D3DFMT_A8, 0x80FF8040, 0x80000000, 1},
        {D3DFMT_L8, 0xFF808080, 0xFF808080, 1},       {D3DFMT_A8B8G8R8, 0x80FF4020, 0x80FF4020, 4},
    };
    for (const Case& c : cases) {
        BYTE pixel[8] = {};
        ASSERT_TRUE(Plat_D3DEncodeColor(c.format, c.in, pixel)) << c.format;
        D3DCOLOR out = 0;
        ASSERT_TRUE(Plat_D3DDecodeColor(c.format, pixel, &out));
        EXPECT_EQ(out, c.out) << c.format;
        EXPECT_EQ(Plat_D3DFormatBytes(c.format), c.bytes);
    }
    BYTE pixel[4];
    // A depth format holds no colour, so encoding fails instead of writing something.
    EXPECT_FALSE(Plat_D3DEncodeColor(D3DFMT_D24S8, 0, pixel));
    EXPECT_EQ(Plat_D3DFormatBits(D3DFMT_A32B32G32R32F), 128u);
    // DXT1 packs blocks of pixels together and has no layout for a single one, so its size is
    // given as 0.
    EXPECT_EQ(Plat_D3DFormatBits(D3DFMT_DXT1), 0u);
    // 0x144 has a transformed position of 16 bytes, 0x142 a plain one of 12. Both add 4 for the
    // colour and 8 for one coordinate pair.
    EXPECT_EQ(Plat_D3DFvfSize(0x144), 28u);
    EXPECT_EQ(Plat_D3DFvfSize(0x142), 24u);
    // Only the second coordinate set is widened to three floats; the first keeps the default two,
    // which gives 8 and 12 in the sum.
    EXPECT_EQ(Plat_D3DFvfSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1)),
              12u + 12 + 8 + 12);
}

} // namespace
