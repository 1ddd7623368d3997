// The effect frame's snapshot: camera, matrices, viewport and fog taken when
// the frame begins, the shared render target and its captures, and the
// software fog factor.
#include "effect/framework/D3DXInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "effect/framework/SurfaceCopy.h"
#include "tests/effect/EffectFixture.h"

namespace {

// Checks the shared CD3DXInfo that EffectView() hands out, against a device whose state and pixels
// the tests can read back. Most tests set device state first, call BeginFrame, and then compare
// what the view holds with what was set. The capture test paints the back buffer in a different
// colour before each step, so the colour found in the target tells when the copy was made. The fog
// test feeds render states to a FogState of its own before it asks the view for the same thing.
// Expected numbers rest on the 800 by 600 back buffer and the camera in force before a test body
// runs.
class D3DXInfoTest : public EffectFixture {
  protected:
    static void ClearBackBuffer(D3DCOLOR colour) {
        D3DApp->Device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    // Compares addresses only and never reads through the pointer, so it can be asked about a
    // texture that has already been freed.
    static bool Alive(const D3DTexture* texture) {
        const auto& list = D3D_TextureList();
        return std::find(list.begin(), list.end(), texture) != list.end();
    }
};

TEST_F(D3DXInfoTest, TheSnapshotHoldsTheCameraTheBattleSet) {
    IDirect3DDevice9* device = D3DApp->Device;
    D3DMATERIAL9 battle{};
    // Values unlike the white material that BeginFrame sets, so the saved copy and the current one
    // cannot be mistaken for each other.
    battle.Diffuse = {0.5f, 0.25f, 0.125f, 1.0f};
    battle.Power = 7;
    device->SetMaterial(&battle);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    D3DApp->SetTransform(D3DTS_WORLD, &world);

    CD3DXInfo& view = EffectView();
    ASSERT_TRUE(view.BeginFrame());
    EXPECT_TRUE(view.Began());
    EXPECT_FALSE(view.Captured());
    EXPECT_EQ(view.Eye(), D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(view.Direction(), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(view.Right(), D3DXVECTOR3(1, 0, 0));
    EXPECT_FLOAT_EQ(view.Distance(), 10.0f);
    EXPECT_FLOAT_EQ(view.Yaw(), 0.0f);
    EXPECT_FLOAT_EQ(view.Pitch(), 0.0f);
    EXPECT_FLOAT_EQ(view.HalfWidth(), 400.0f);
    EXPECT_FLOAT_EQ(view.HalfHeight(), 300.0f);
    // 0.75 from the aspect of the 90-degree projection, times the half width.
    EXPECT_FLOAT_EQ(view.GetPixelScale(), 300.0f);
    // The camera looks along z from z = -10, so only the point's z counts: 5 - (-10) = 15,
    // whatever x and y are.
    EXPECT_FLOAT_EQ(view.ViewW(D3DXVECTOR3(3, -2, 5)), 15.0f);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &D3DApp->View, &D3DApp->Projection);
    // Compared byte for byte, so the view has to multiply view by projection in this order; a
    // result that is merely close fails.
    EXPECT_EQ(std::memcmp(&view.ViewProjection(), &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&view.GetWorld(), &world, sizeof world), 0);
    // The battle's material kept aside, a white one set for the effects.
    EXPECT_EQ(view.SavedMaterial().Power, 7.0f);
    EXPECT_EQ(view.SavedMaterial().Diffuse.g, 0.25f);
    const D3DMATERIAL9& now = Null()->State().material;
    EXPECT_EQ(now.Diffuse.r, 1.0f);
    EXPECT_EQ(now.Ambient.b, 1.0f);
    EXPECT_EQ(now.Power, 0.0f);
    EXPECT_EQ(now.Specular.r, 0.0f);

    // A camera looking down at 45 degrees from the side.
    SetCamera(D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(0, 0, 0));
    // Takes the moved camera in the middle of a frame, with no new BeginFrame.
    view.UpdateCamera();
    // The line of sight is (-10, -10, 0): pure -x gives a yaw of minus a quarter turn, equal drop
    // and run give 45 degrees with down as positive, and the length is the root of 100 + 100.
    EXPECT_NEAR(view.Yaw(), -D3DX_PI / 2, 1e-6);
    EXPECT_NEAR(view.Pitch(), D3DX_PI / 4, 1e-6);
    EXPECT_NEAR(view.Distance(), std::sqrt(200.0f), 1e-5);

    EXPECT_TRUE(view.EndFrame());
    // Only a begun frame can be ended, so the second call reports false.
    EXPECT_FALSE(view.EndFrame());
}

TEST_F(D3DXInfoTest, OneCaptureAFrameSharedByEveryUser) {
    CD3DXInfo& view = EffectView();
    EXPECT_FALSE(view.CaptureScreen()); // no frame begun
    view.BeginFrame();
    ClearBackBuffer(0xFF102030);
    // The first request in a frame both makes the target and captures into it, which is why
    // Captured() holds below without a call to CaptureScreen.
    D3DTexture* target = view.GetTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->Name, "EffectRnderTarget");
    EXPECT_EQ(target->ImageWidth, 800u);
    EXPECT_EQ(target->ImageHeight, 600u);
    EXPECT_EQ(target->Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_TRUE(view.Captured());
    EXPECT_EQ(ReadBack(target->Texture, 5, 5), 0xFF102030u);
    // The second capture of the frame copies nothing.
    ClearBackBuffer(0xFF405060);
    EXPECT_TRUE(view.CaptureScreen());
    EXPECT_EQ(ReadBack(target->Texture, 5, 5), 0xFF102030u);
    // The next frame captures again; the render target and viewport stay.
    view.EndFrame();
    // Smaller than the back buffer and off its corner, so a capture that left a full-size viewport
    // behind would show in X and Width.
    D3DVIEWPORT9 part{10, 20, 300, 200, 0.0f, 1.0f};
    D3DApp->Device->SetViewport(&part);
    view.BeginFrame();
    EXPECT_TRUE(view.CaptureScreen());
    // This colour was painted during the previous frame, after its capture, and nothing has
    // cleared the back buffer since.
    EXPECT_EQ(ReadBack(target->Texture, 5, 5), 0xFF405060u);
    D3DVIEWPORT9 after{};
    D3DApp->Device->GetViewport(&after);
    EXPECT_EQ(after.X, 10u);
    EXPECT_EQ(after.Width, 300u);
    IDirect3DSurface9* back = nullptr;
    D3DApp->Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(Null()->State().renderTargets[0], back);
    // GetBackBuffer added a reference for the caller; the pointer was needed only for the
    // comparison.
    back->Release();
    view.ReleaseTarget();
}

TEST_F(D3DXInfoTest, TargetReferences) {
    CD3DXInfo& view = EffectView();
    view.BeginFrame();
    D3DTexture* first = view.GetTarget();
    D3DTexture* second = view.GetTarget();
    ASSERT_EQ(first, second);
    // Each GetTarget counts as one user, even when it returns the existing texture.
    EXPECT_EQ(first->RefCount, 2);
    // A holder's release drops one; a texture that is not the target is ignored.
    D3DTexture* other = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&other, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    view.ReleaseTargetRef(other);
    EXPECT_EQ(other->RefCount, 1);
    other->Release();
    // From two references to one: the view keeps its target until the last holder lets go, and
    // only then forgets the pointer.
    view.ReleaseTargetRef(first);
    EXPECT_EQ(view.Target(), first);
    EXPECT_EQ(first->RefCount, 1);
    view.ReleaseTargetRef(first);
    EXPECT_EQ(view.Target(), nullptr);
    EXPECT_FALSE(Alive(first));

    // Two users, one clear at battle end: freed.
    D3DTexture* again = view.GetTarget();
    view.GetTarget();
    // Unlike ReleaseTargetRef, one call is enough although two references are out.
    view.ReleaseTarget();
    EXPECT_EQ(view.Target(), nullptr);
    EXPECT_FALSE(Alive(again));
}

TEST_F(D3DXInfoTest, ATargetThatCannotBeMadeIsLogged) {
    EffectView().BeginFrame();
    // With no texture allowed, the creation inside GetTarget fails; callers get null and the log
    // gets a line.
    Null()->LimitTextures(0);
    EXPECT_EQ(EffectView().GetTarget(), nullptr);
    EXPECT_TRUE(folders->Logged("CD3DXInfo::GetTarget: CreateTexture: error"));
    Null()->LimitTextures(-1);
}

TEST_F(D3DXInfoTest, ACopyTheDeviceRefusesFallsBackToTheScreenCopyAndFails) {
    D3DTexture *managed = nullptr, *target = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&managed, 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    ASSERT_EQ(D3D_CreateTexture(&target, 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT),
              D3D_OK);
    // Empties the log so that the line found below can only come from the copy.
    folders->ClearLog();
    // The device copies only between surfaces of the default pool.
    EXPECT_FALSE(Effect_CopySurface(managed, nullptr, target, nullptr, D3DTEXF_NONE));
    EXPECT_TRUE(folders->Logged("DXBitBlt: error 1"));
    // Nothing to copy: no line.
    folders->ClearLog();
    IDirect3DSurface9 *from = nullptr, *to = nullptr;
    managed->Texture->GetSurfaceLevel(0, &from);
    target->Texture->GetSurfaceLevel(0, &to);
    // Lies wholly off the 8 by 8 surface, so nothing is left to copy, and that counts as success.
    const RECT outside{20, 20, 30, 30};
    EXPECT_TRUE(DXBitBlt(to, nullptr, from, &outside));
    // Columns run from 0 to 7, so x = 8 is the first position past the right edge.
    const POINT past{8, 0};
    EXPECT_TRUE(DXBitBlt(to, &past, from, nullptr));
    // Asked before the call with a null destination, so it speaks for the two empty copies alone.
    EXPECT_FALSE(folders->Logged("DXBitBlt: error 1"));
    EXPECT_FALSE(DXBitBlt(nullptr, nullptr, from, nullptr));
    from->Release();
    to->Release();
    managed->Release();
    target->Release();
}

// One row of fog render states with the distance to test. Factor keeps the low 24 bits of the
// colour and puts the fog factor, scaled to 255 and cut to a whole number, in the top byte. Linear
// from 10 to 50 at 30 gives (50 - 30) / 40 = 0.5, so 127.5 becomes 0x7F; at 5 the 1.125 is held to
// 1, and at 60 the negative value to 0.
struct FogCase {
    const char* name;
    DWORD enable, range, tableMode, vertexMode;
    float density, start, end, distance;
    D3DCOLOR expected; // Factor(0x00ABCDEF, distance)
};

TEST_F(D3DXInfoTest, FogFactorPerMode) {
    const FogCase cases[] = {
        {"exp", 1, 0, D3DFOG_EXP, D3DFOG_NONE, 0.1f, 0, 0, 10, 0x5DABCDEF},   // 1 / e = 0.368
        {"exp2", 1, 0, D3DFOG_EXP2, D3DFOG_NONE, 0.1f, 0, 0, 20, 0x04ABCDEF}, // 1 / e^4
        {"linear", 1, 0, D3DFOG_LINEAR, D3DFOG_NONE, 0, 10, 50, 30, 0x7FABCDEF},
        {"linear past the end", 1, 0, D3DFOG_LINEAR, D3DFOG_NONE, 0, 10, 50, 60, 0x00ABCDEF},
        {"linear before the start", 1, 0, D3DFOG_LINEAR, D3DFOG_NONE, 0, 10, 50, 5, 0xFFABCDEF},
        {"range fog: vertex mode", 1, 1, D3DFOG_NONE, D3DFOG_LINEAR, 0, 10, 50, 30, 0x7FABCDEF},
        {"no mode", 1, 0, D3DFOG_NONE, D3DFOG_LINEAR, 0, 10, 50, 30, 0x12ABCDEF},
    };
    IDirect3DDevice9* device = D3DApp->Device;
    for (const FogCase& c : cases) {
        device->SetRenderState(D3DRS_FOGENABLE, c.enable);
        device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        // Render states are DWORDs, and the device expects a float's bit pattern in them; a plain
        // conversion would turn 0.1 into 0.
        device->SetRenderState(D3DRS_FOGDENSITY, std::bit_cast<DWORD>(c.density));
        device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(c.start));
        device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(c.end));
        device->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
        FogState fog;
        fog.Capture();
        EXPECT_EQ(fog.enabled, 1) << c.name;
        EXPECT_EQ(fog.colour, 0xFF8090A0u) << c.name;
        // Range fog takes its mode from the vertex state, other fog from the table state. The last
        // row sets only a vertex mode without range fog, so no mode applies.
        EXPECT_EQ(fog.modeState, c.range ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE) << c.name;
        // The input's top byte is 0x12, so an unchanged 0x12 in the result shows that no factor
        // was written.
        EXPECT_EQ(fog.Factor(0x12ABCDEF, c.distance), c.expected) << c.name;
    }
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    FogState off;
    off.Capture();
    EXPECT_EQ(off.enabled, 0);
    EXPECT_EQ(off.mode, 0u);
    // The frame takes it.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // The fog states have to be set before this call, since the view reads them as the frame
    // begins.
    EffectView().BeginFrame();
    EXPECT_TRUE(EffectView().FogEnabled());
    EXPECT_EQ(EffectView().Fog().mode, static_cast<DWORD>(D3DFOG_LINEAR));
}

} // namespace
