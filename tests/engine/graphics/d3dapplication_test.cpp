/*
 * Exercises the Direct3D application object and the free functions around it: names, device
 * creation, transforms, fills, reset, present and the resource report. The fixture supplies a
 * working null device, whose records and simulated failures are reached through Null(), and a log
 * that is searched for the lines written. Tests that follow contents through a reset fill
 * resources with a known colour, reset, and read texels back from the rebuilt objects. The name
 * tests use no device, and one of them requires that no application exists.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/ByteSize.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/dxerr.h"
#include "tests/engine/D3DFixture.h"

namespace {

// One row of the format table: the name returned and the bit count written through the out
// pointer, where 0 also covers formats that report no size per pixel, such as DXT1.
struct FormatCase {
    D3DFORMAT format;
    const char* name;
    int bits;
};

TEST(D3DNames, FormatNamesAndBits) {
    const FormatCase cases[] = {
        {D3DFMT_R8G8B8, "R8G8B8", 24},
        {D3DFMT_A8R8G8B8, "A8R8G8B8", 32},
        {D3DFMT_R5G6B5, "R5G6B5", 16},
        {D3DFMT_A4R4G4B4, "A4R4G4B4", 16},
        {D3DFMT_A8, "A8", 8},
        {D3DFMT_A16B16G16R16, "A16B16G16R16", 64},
        {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 128},
        {D3DFMT_INDEX16, "INDEX16", 16},
        {D3DFMT_D24S8, "D24S8", 32},
        {D3DFMT_CxV8U8, "CxV8U8", 16},
        {D3DFMT_VERTEXDATA, "VERTEXDATA", 0},
        {D3DFMT_DXT1, "DXT1", 0},
        {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8", 0},
        {D3DFMT_UYVY, "UYVY", 0},
        {D3DFMT_G8R8_G8B8, "G8R8_G8B8", 32},
        {D3DFMT_R8G8_B8G8, "R8G8_B8G8", 32},
        {static_cast<D3DFORMAT>(12345), "Unknown", 0},
        {D3DFMT_UNKNOWN, "Unknown", 0},
    };
    for (const FormatCase& c : cases) {
        // Starts at -1, a value no row expects, so a call that left the count unwritten would
        // fail, for unknown formats too.
        int bits = -1;
        EXPECT_STREQ(D3D_GetFormatName(c.format, &bits), c.name) << c.format;
        EXPECT_EQ(bits, c.bits) << c.name;
    }
    // The bit count is optional, so callers that need just the name may pass null.
    EXPECT_STREQ(D3D_GetFormatName(D3DFMT_L8, nullptr), "L8");
}

TEST(D3DNames, PoolNames) {
    EXPECT_STREQ(D3D_GetPoolName(D3DPOOL_DEFAULT), "DEFAULT");
    EXPECT_STREQ(D3D_GetPoolName(D3DPOOL_MANAGED), "MANAGED");
    EXPECT_STREQ(D3D_GetPoolName(D3DPOOL_SYSTEMMEM), "SYSTEM");
    EXPECT_STREQ(D3D_GetPoolName(D3DPOOL_SCRATCH), "SCRATCH");
    // One past D3DPOOL_SCRATCH, the last pool that has a name.
    EXPECT_STREQ(D3D_GetPoolName(static_cast<D3DPOOL>(4)), "Unknown");
}

TEST(D3DNames, TextureDivisorZeroMeansOne) {
    // The setter hands back its argument unchanged, here 0, although 1 is what it stores.
    EXPECT_EQ(D3D_SetTextureDivisor(0), 0u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    EXPECT_EQ(D3D_SetTextureDivisor(4), 4u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 4u);
    // The divisor outlives this test, so it is put back to 1 for the tests that follow.
    D3D_SetTextureDivisor(1);
}

TEST(D3DNames, WrappersFailWithoutApplication) {
    // A precondition rather than a result: the checks below mean something only while the global
    // pointer is null. The wrappers must then return E_FAIL instead of reaching through it.
    ASSERT_EQ(D3DApp, nullptr);
    EXPECT_EQ(D3D_SetRenderTarget(nullptr), E_FAIL);
    EXPECT_EQ(D3D_ColorFill(nullptr, 0), E_FAIL);
    EXPECT_EQ(D3D_SetTexture(0, nullptr), E_FAIL);
}

using D3DApplicationTest = D3DFixture;

TEST_F(D3DApplicationTest, SetDeviceLogsTheDeviceAndMode) {
    // The fixture already has a device, so the application is torn down and made again to run
    // SetDevice from its initial state.
    D3D_DestroyAll();
    ASSERT_TRUE(D3D_CreateApplication());
    ASSERT_EQ(D3DApp->SetDevice(nullptr, &Params(), 0, D3DDEVTYPE_HAL, 0), D3D_OK);
    EXPECT_EQ(D3DApp->SupportFlags, D3DAPP_SUPPORT_FULLSCREEN | D3DAPP_SUPPORT_WINDOWED);
    EXPECT_TRUE(folders->Logged("Display Driver Name: Null Display Adapter"));
    EXPECT_TRUE(folders->Logged("Driver File Name: null.drv"));
    EXPECT_TRUE(folders->Logged("Driver Version: 1.00.00.0001"));
    EXPECT_TRUE(folders->Logged("WHQL Certified."));
    EXPECT_TRUE(folders->Logged("Device Type: HAL"));
    EXPECT_TRUE(folders->Logged("Behavior: Hardware vp"));
    EXPECT_TRUE(folders->Logged("Desktop: 1920x1080x32(60KHz)"));
    EXPECT_TRUE(folders->Logged("Changed windowed mode: 800x600x32:60KHz"));
    EXPECT_TRUE(folders->Logged("Back Buffer: 800x600(X8R8G8B8)"));
    EXPECT_TRUE(folders->Logged("Depth Buffer: 800x600(D24S8)"));
    // Flags 0 ask for hardware vertex processing; multithreading is always added.
    EXPECT_EQ(Null()->BehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    // The new device's viewport must span the whole 800x600 back buffer.
    D3DVIEWPORT9 vp{};
    D3DApp->Device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 800u);
    EXPECT_EQ(vp.Height, 600u);
}

TEST_F(D3DApplicationTest, UnavailableDeviceTypeFailsWithItsLogLines) {
    D3D_DestroyAll();
    ASSERT_TRUE(D3D_CreateApplication());
    // The null device offers no reference type, so this request fails. The error must be returned
    // as well as logged, and Device must stay null.
    EXPECT_EQ(D3DApp->SetDevice(nullptr, &Params(), 0, D3DDEVTYPE_REF, 0x44), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DApp->Device, nullptr);
    EXPECT_TRUE(folders->Logged(": D3DERR_NOTAVAILABLE"));
    EXPECT_TRUE(folders->Logged("D3DApp::SetDevice: D3DERR_NOTAVAILABLE"));
    // With no device, Present reports E_FAIL rather than calling through the null pointer.
    EXPECT_EQ(D3DApp->Present(nullptr, nullptr, nullptr, nullptr), E_FAIL);
}

TEST_F(D3DApplicationTest, TransformCopiesOnlyViewProjectionAndWorld) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    // For the world matrix GetTransform answers from the application's copy, which SetTransform
    // refreshes. Element _42 is the y translation, here 2.
    ASSERT_EQ(D3DApp->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    D3DXMATRIX out;
    EXPECT_EQ(D3DApp->GetTransform(D3DTS_WORLD, &out), 0);
    EXPECT_EQ(out._42, 2.0f);

    D3DXMATRIX marker;
    D3DXMatrixScaling(&marker, 7, 7, 7);
    // A recognisable matrix goes in first, because GetTransform returns 0 even for a state it
    // keeps no copy of. Finding the marker unchanged afterwards shows that nothing was written.
    out = marker;
    ASSERT_EQ(D3DApp->SetTransform(D3DTS_TEXTURE0, &m), D3D_OK);
    EXPECT_EQ(D3DApp->GetTransform(D3DTS_TEXTURE0, &out), 0);
    EXPECT_EQ(out, marker);
    // The texture matrix still has to reach the device itself, so it is read from there, with z
    // translation 3 in _43.
    D3DMATRIX onDevice{};
    D3DApp->Device->GetTransform(D3DTS_TEXTURE0, &onDevice);
    EXPECT_EQ(onDevice._43, 3.0f);
}

TEST_F(D3DApplicationTest, ProjectionMatrixElements) {
    const float fov = 0.8f, aspect = 1.5f, zn = 2.0f, zf = 100.0f;
    ASSERT_EQ(D3D_SetProjection(fov, aspect, zn, zf), D3D_OK);
    D3DXMATRIX p;
    D3DApp->GetTransform(D3DTS_PROJECTION, &p);
    // This is the cotangent of half the field of view, about 2.365 for 0.8, which makes _11 about
    // 1.577 at aspect 1.5. The depth terms are 100 / 98 and -200 / 98, so z = 2 maps to depth 0
    // and z = 100 to depth 1.
    const float h = std::cos(fov / 2) / std::sin(fov / 2);
    EXPECT_FLOAT_EQ(p._11, h / aspect);
    EXPECT_FLOAT_EQ(p._22, h);
    EXPECT_FLOAT_EQ(p._33, zf / (zf - zn));
    EXPECT_FLOAT_EQ(p._34, 1.0f);
    EXPECT_FLOAT_EQ(p._43, -zn * zf / (zf - zn));
    EXPECT_EQ(p._12, 0.0f);
    EXPECT_EQ(p._44, 0.0f);
}

TEST_F(D3DApplicationTest, CameraIsKeptAndSetAsView) {
    const D3DXVECTOR3 eye(0, 5, -10), at(0, 0, 0), up(0, 1, 0);
    ASSERT_EQ(D3D_SetCamera(&eye, &at, &up), D3D_OK);
    D3DXVECTOR3 e, a, u;
    D3D_GetCamera(&e, &a, &u);
    EXPECT_EQ(e, eye);
    EXPECT_EQ(a, at);
    D3DXMATRIX expected, view;
    // The expected view matrix is left-handed, built from the same three vectors that were given
    // to D3D_SetCamera.
    D3DXMatrixLookAtLH(&expected, &eye, &at, &up);
    D3DApp->GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(view, expected);
}

TEST_F(D3DApplicationTest, ColorFillWithoutRectCoversTheBackBuffer) {
    // Draws recorded earlier are dropped so that the count of one below belongs to the fill alone.
    Null()->ClearRecords();
    ASSERT_EQ(D3D_ColorFill(nullptr, 0x80FF0000), D3D_OK);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    const Plat_NullDrawRecord& draw = Null()->Draws()[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.fvf, 0x44u);
    EXPECT_EQ(draw.stride, 20u);
    ASSERT_EQ(draw.vertices.size(), 80u);
    // Corners in strip order, in pixels: top left, top right, bottom left, bottom right. The first
    // three make one triangle and the last three the other, together covering 800x600.
    const float expected[4][2] = {{0, 0}, {800, 0}, {0, 600}, {800, 600}};
    for (int i = 0; i < 4; ++i) {
        float xyzw[4];
        D3DCOLOR c;
        // The record holds raw bytes: 16 for the four position floats, then 4 for the colour, 20
        // per vertex and 80 in all. Vertex 3 thus starts at byte 60 and its colour at 76.
        std::memcpy(xyzw, &draw.vertices[i * 20], 16);
        std::memcpy(&c, &draw.vertices[i * 20 + 16], 4);
        EXPECT_EQ(xyzw[0], expected[i][0]);
        EXPECT_EQ(xyzw[1], expected[i][1]);
        EXPECT_EQ(xyzw[2], 0.0f);
        EXPECT_EQ(xyzw[3], 1.0f);
        EXPECT_EQ(c, 0x80FF0000u);
    }
}

TEST_F(D3DApplicationTest, ResetWhileLostReleasesNothing) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    D3DTexture* texture = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&texture, 16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT),
              D3D_OK);
    // Kept to compare addresses: an unchanged pointer after the refused reset shows that the
    // texture was neither released nor rebuilt.
    IDirect3DTexture9* before = texture->Texture;
    Null()->SimulateDeviceLoss();
    EXPECT_EQ(D3DApp->Reset(nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(texture->Texture, before);
    EXPECT_TRUE(folders->Logged("D3DApplication::Reset: D3DERR_DEVICELOST"));
    Null()->EndDeviceLoss();
    // Once the loss is over the same call goes through, and the render target must exist again.
    EXPECT_EQ(D3DApp->Reset(nullptr), D3D_OK);
    EXPECT_NE(texture->Texture, nullptr);
    texture->Release();
}

TEST_F(D3DApplicationTest, ResetCarriesDefaultPoolTexturesAndPlanes) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    D3DTexture* target = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&target, 32, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT),
              D3D_OK);
    // A known colour is written before the reset, since the test must tell restored contents from
    // a merely recreated texture.
    ASSERT_EQ(target->ColorFill(nullptr, 0xFF204060), D3D_OK);
    PutPng("managed.png", 4, 4, 0xFF00FF00);
    D3DTexture* managed = nullptr;
    ASSERT_EQ(
        D3D_LoadTexture(Path("managed.png").c_str(), &managed, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1),
        D3D_OK);
    IDirect3DTexture9* managedBefore = managed->Texture;
    PutPng("plane.png", 8, 6, 0xFFFF8000);
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_LoadPlane(Path("plane.png").c_str(), &plane, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED),
              D3D_OK);
    // The plane was requested in the managed pool but ends up in the default pool, so it needs the
    // backup surface to survive a reset.
    ASSERT_EQ(plane->Pool, D3DPOOL_DEFAULT);
    ASSERT_NE(plane->SurfaceBackup, nullptr);

    D3DPRESENT_PARAMETERS pp = Params();
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    ASSERT_EQ(D3DApp->Reset(&pp), D3D_OK);

    EXPECT_EQ(D3DApp->PresentParameters.BackBufferWidth, 1024u);
    // Direct3D keeps managed textures across a reset itself, so this one must still be the same
    // object.
    EXPECT_EQ(managed->Texture, managedBefore);
    ASSERT_NE(target->Texture, nullptr);
    ASSERT_NE(target->BackupTexture, nullptr);
    EXPECT_EQ(TexelOf(target->BackupTexture, 5, 5), 0xFF204060u);
    // The opposite corner of the 32x16 target is read from the live texture, while the line above
    // reads the backup copy.
    EXPECT_EQ(ReadBack(target->Texture, 31, 15), 0xFF204060u);
    ASSERT_NE(plane->Surface, nullptr);
    EXPECT_EQ(ReadBack(plane->Surface, 7, 5), 0xFFFF8000u);

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3DApp->Device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc{};
    depth->GetDesc(&desc);
    depth->Release();
    EXPECT_EQ(desc.Width, 1024u);
    // The back buffer is 768 high, but the depth buffer has a floor of 1024 in each direction.
    EXPECT_EQ(desc.Height, 1024u);
    EXPECT_TRUE(folders->Logged("Changed windowed mode: 1024x768x32:60KHz"));
    EXPECT_TRUE(folders->Logged("Depth Buffer: 1024x1024(D24S8)"));

    plane->Release();
    managed->Release();
    target->Release();
}

TEST_F(D3DApplicationTest, DepthBufferAfterAResetCoversTheBackBuffer) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    struct Case {
        UINT width, height;
        UINT depthWidth, depthHeight;
    };
    // Each depth dimension is the larger of 1024 and the back buffer's. They are chosen
    // separately, so 1280x720 gives 1280 wide but 1024 high.
    const Case cases[] = {
        {800, 600, 1024, 1024},  // never below 1024 x 1024
        {1280, 720, 1280, 1024}, // as wide as the back buffer
        {1920, 1200, 1920, 1200},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that a depth line from the previous reset cannot satisfy the
        // check.
        folders->ClearLog();
        D3DPRESENT_PARAMETERS pp = Params();
        pp.BackBufferWidth = c.width;
        pp.BackBufferHeight = c.height;
        ASSERT_EQ(D3DApp->Reset(&pp), D3D_OK) << c.width;
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(D3DApp->Device->GetDepthStencilSurface(&depth), D3D_OK);
        D3DSURFACE_DESC desc{};
        depth->GetDesc(&desc);
        // GetDepthStencilSurface adds a reference. It is given back before the next pass, because
        // Direct3D 9 refuses a reset while such a surface is still held.
        depth->Release();
        EXPECT_EQ(desc.Width, c.depthWidth) << c.width;
        EXPECT_EQ(desc.Height, c.depthHeight) << c.width;
        EXPECT_TRUE(folders->Logged("Depth Buffer: " + std::to_string(c.depthWidth) + "x" +
                                    std::to_string(c.depthHeight) + "(D24S8)"));
    }
}

TEST_F(D3DApplicationTest, ResetRestoresTheOtherResourcesPastOneThatFails) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    D3DTexture* failing = nullptr;
    D3DTexture* second = nullptr;
    // Uses a format the render target below does not share, so switching the format off makes this
    // texture fail and leaves the other restorable.
    ASSERT_EQ(D3D_CreateTexture(&failing, 8, 8, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT), D3D_OK);
    ASSERT_EQ(D3D_CreateTexture(&second, 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT),
              D3D_OK);
    ASSERT_EQ(second->ColorFill(nullptr, 0xFF336699), D3D_OK);
    PutPng("plane.png", 8, 6, 0xFFFF8000);
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_LoadPlane(Path("plane.png").c_str(), &plane, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT),
              D3D_OK);

    // The device can no longer make the first texture's format.
    Plat_D3DDisableFormat(D3DFMT_R5G6B5, true);
    folders->ClearLog();
    // Reset reports the failed restore but does not stop at it. The same code is expected in the
    // texture's log line and in the application's.
    const HRESULT hr = D3DApp->Reset(nullptr);
    EXPECT_TRUE(FAILED(hr));
    // The failed texture stays registered with a null Texture, which is what lets a later reset
    // try it again.
    EXPECT_EQ(failing->Texture, nullptr);
    ASSERT_NE(second->Texture, nullptr);
    EXPECT_EQ(ReadBack(second->Texture, 7, 7), 0xFF336699u);
    ASSERT_NE(plane->Surface, nullptr);
    EXPECT_EQ(ReadBack(plane->Surface, 7, 5), 0xFFFF8000u);
    EXPECT_TRUE(folders->Logged(std::string("D3DTexture::Restore: ") + DXGetErrorString9A(hr)));
    EXPECT_TRUE(folders->Logged(std::string("D3DApplication::Reset: ") + DXGetErrorString9A(hr)));

    // The next reset brings the first one back from its copy.
    Plat_D3DEnableAllFormats();
    EXPECT_EQ(D3DApp->Reset(nullptr), D3D_OK);
    ASSERT_NE(failing->Texture, nullptr);
    plane->Release();
    second->Release();
    failing->Release();
}

TEST_F(D3DApplicationTest, PresentFailureIsLoggedAndReturned) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    // Arms a failure for a single Present. The next call must succeed, which shows that the error
    // is not remembered.
    Null()->FailNextPresent(D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(D3DApp->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    EXPECT_TRUE(folders->Logged("D3DApplication::Present: D3DERR_DRIVERINTERNALERROR"));
    EXPECT_EQ(D3DApp->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3DApplicationTest, ResourceReportWithEmptyListsHasOnlyCounts) {
    // The two bits ask for the texture and plane sections together. With empty lists each section
    // shrinks to a blank line and its count, with no column headings.
    D3D_LogResources(4 | 8);
    const std::vector<std::string> lines = folders->Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Texture Count: 0", "", "Plane Count: 0"}));
}

// The video-memory lines carry the device's figure; none reports a failure.
TEST_F(D3DApplicationTest, VideoMemoryLinesGiveTheDevicesFigure) {
    D3D_LogResources(1);
    const std::vector<std::string> lines = folders->Lines();
    // Taken from the device at run time, so the test does not depend on a particular amount of
    // memory.
    const std::string memory = FormatByteSize(D3DApp->Device->GetAvailableTextureMem());
    const std::string none = FormatByteSize(0);
    // Rebuilds the report's layout: the label padded to 24 characters, then a colon and a space,
    // which puts the total at column 26.
    auto line = [](const char* label, const std::string& total, const std::string& free) {
        char text[200];
        std::snprintf(text, sizeof text, "%-24s: %s(free: %s)", label, total.c_str(), free.c_str());
        return std::string(text);
    };
    // The first entry has no free figure, so the first 26 characters of the helper's line are kept
    // and the bare amount is appended.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "", line("AvailableTextureMem", memory, "").substr(0, 26) + memory,
                  line("Video Memory", memory, memory), line("Local Video Memory", memory, memory),
                  line("Non-Local Video Memory", none, none), line("Texture Memory", memory, memory)}));
}

TEST_F(D3DApplicationTest, ResourceReportListsTexturesAndPlanes) {
    D3DTexture* texture = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&texture, 64, 32, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    texture->SetName("msg");
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_CreatePlaneTexture(texture, &plane, nullptr, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
    // Cleared after the resources are made, so that the fixed line numbers below count from the
    // start of the report.
    folders->ClearLog();
    D3D_LogResources(4 | 8);
    const std::vector<std::string> lines = folders->Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "Texture Count: 1");
    EXPECT_EQ(lines[2], "Ptr        Ref          Size   Pool          Format              Name");
    EXPECT_EQ(lines[3], std::string(91, '-'));
    char expected[200];
    // The texture's count is 2, one reference for this test and one for the plane made on it.
    // Pointers are cut to their low 32 bits to fit eight hex digits, so the expected text casts
    // them the same way.
    std::snprintf(expected, sizeof(expected),
                  "%08x     2     64 x   32   MANAGED       A8R8G8B8            msg",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(texture)));
    EXPECT_EQ(lines[4], expected);
    EXPECT_EQ(lines[6], "Plane Count: 1");
    // A plane that draws from a texture lists 4 FVF as its size, and an arrow to the texture's
    // address in place of a format name. As no name was set, the placeholder appears.
    std::snprintf(expected, sizeof(expected),
                  "%08x     1         4 FVF   SYSTEM        ->%08x          (no name)",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(plane)),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(texture)));
    EXPECT_EQ(lines[9], expected);
    plane->Release();
    texture->Release();
}

} // namespace
