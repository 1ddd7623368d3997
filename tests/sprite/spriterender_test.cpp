// The sprite render helpers on the recording device: the view snapshot and
// its cached products, the binding guards, the draw pass's state cache with
// its reference logs, the dynamic buffers and the small vector helpers.
#include <cmath>
#include <cstring>

#include "engine/app/StartupDialog.h"
#include "engine/core/Options.h"
#include "sprite/BillboardRenderState.h"
#include "sprite/DeviceGuards.h"
#include "sprite/SpriteVector.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

using SpriteRenderTest = SpriteFixture;

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Compares bytes, so it suits matrices that were copied and not recomputed: 0 and -0 would count
// as different.
bool Same(const D3DMATRIX& a, const D3DMATRIX& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- View snapshot ----------------------------------------------------------

TEST_F(SpriteRenderTest, TheSnapshotKeepsItsProductsUntilAFactorChanges) {
    // Each product is computed on first use and marked by a bit in the cache flags: 0x1 for the
    // normalised projection, 0x2 for view-projection, 0x4 for world-view-projection. A setter
    // clears the bits of the products that its matrix goes into.
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 4, 4.0f / 3.0f, 1, 100);
    const D3DXMATRIX origin = Translation(0, 0, 0);
    D3DApp->SetTransform(D3DTS_WORLD, &origin);
    ViewSnapshot view;
    view.Capture();
    EXPECT_EQ(view.GetCacheFlags(), 0);
    const D3DXMATRIX first = view.GetViewProjection();
    EXPECT_EQ(view.GetCacheFlags(), 0x2);
    view.GetWorldViewProjection();
    view.GetNormalizedProjection();
    EXPECT_EQ(view.GetCacheFlags(), 0x7);

    EXPECT_FALSE(view.SetView(view.GetView())); // the same view: kept
    EXPECT_EQ(view.GetCacheFlags(), 0x7);
    // The world matrix enters only the world-view-projection, so 0x7 loses 0x4 and leaves 0x3.
    EXPECT_TRUE(view.SetWorld(Translation(1, 0, 0)));
    EXPECT_EQ(view.GetCacheFlags(), 0x3);
    // The view enters both combined products but not the normalised projection, so only 0x1
    // survives. The projection enters all three, which is why setting it below leaves 0.
    EXPECT_TRUE(view.SetView(Translation(0, 0, 5)));
    EXPECT_EQ(view.GetCacheFlags(), 0x1);
    EXPECT_FALSE(Same(view.GetViewProjection(), first));
    EXPECT_TRUE(view.SetProjection(Translation(0, 0, 0)));
    EXPECT_EQ(view.GetCacheFlags(), 0x0);

    // The normalised projection is divided through by its _34.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1, 1, 1, 10);
    // A left-handed perspective matrix has 1 here, which would make the division invisible. With
    // 2, _34 becomes 1 and _11 is halved.
    projection._34 = 2;
    view.SetProjection(projection);
    EXPECT_FLOAT_EQ(view.GetNormalizedProjection()._34, 1);
    EXPECT_FLOAT_EQ(view.GetNormalizedProjection()._11, projection._11 / 2);

    // A copy carries the cached products.
    const ViewSnapshot copy = view;
    EXPECT_EQ(copy.GetCacheFlags(), view.GetCacheFlags());

    // Explicit matrices project as the cached ones do.
    view.Capture();
    // A null matrix argument stands for the snapshot's own, so passing the same view explicitly
    // must give the same point within rounding. Unprojecting the result has to lead back to the
    // start, checked on y = 2.
    const D3DXVECTOR3 point(1, 2, 3);
    D3DXVECTOR3 a, b, back;
    view.Project(&a, &point);
    view.Project(&b, &point, nullptr, &view.GetView(), nullptr);
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-6);
    view.Unproject(&back, &a, &view.GetProjection(), nullptr, nullptr);
    EXPECT_NEAR(back.y, 2, 1e-3);
}

TEST_F(SpriteRenderTest, CameraRotationAndHalfTurns) {
    const D3DXVECTOR3 eye(3, 4, -5), at(1, 0, 2), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3DXMATRIX rotation, inverse, product;
    GetCameraRotation(&rotation, &inverse);
    // The eye is away from the origin, so zeros in the translation row show that only the rotation
    // part of the camera was taken.
    EXPECT_FLOAT_EQ(rotation._41, 0);
    EXPECT_FLOAT_EQ(rotation._43, 0);
    D3DXMatrixMultiply(&product, &rotation, &inverse);
    // The product may miss the exact identity by rounding, hence the second, looser test on _11.
    EXPECT_TRUE(D3DXMatrixIsIdentity(&product) || std::fabs(product._11 - 1) < 1e-5);
    // The rotation turns the view direction onto +z.
    D3DXVECTOR3 direction = at - eye, turned;
    D3DXVec3Normalize(&direction, &direction);
    D3DXVec3TransformNormal(&turned, &direction, &rotation);
    EXPECT_NEAR(turned.z, 1, 1e-5);

    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &x, &GetHalfTurnY());
    EXPECT_NEAR(out.x, -1, 1e-6);
    D3DXVec3TransformNormal(&out, &y, &GetHalfTurnX());
    EXPECT_NEAR(out.y, -1, 1e-6);
    // Repeated calls refer to one shared matrix, so the reference can be held without a copy.
    EXPECT_EQ(&GetHalfTurnY(), &GetHalfTurnY());
}

// ---- Guards -----------------------------------------------------------------

TEST_F(SpriteRenderTest, GuardsPutBackWhatTheySaved) {
    IDirect3DDevice9* device = D3DApp->Device;
    const D3DXMATRIX before = Translation(1, 2, 3), during = Translation(4, 5, 6);
    D3DApp->SetTransform(D3DTS_WORLD, &before);
    D3DXMATRIX now;
    {
        // The guard saves the current matrix and sets the new one on construction, then puts the
        // old one back when the scope closes.
        const TransformGuard guard(D3DTS_WORLD, during);
        D3DApp->GetTransform(D3DTS_WORLD, &now);
        EXPECT_TRUE(Same(now, during));
    }
    D3DApp->GetTransform(D3DTS_WORLD, &now);
    EXPECT_TRUE(Same(now, before));

    // A transform whose copy cannot be read is not restored.
    {
        D3DApplication* app = D3DApp;
        // The application pointer is missing only while the guard is constructed, so there is
        // nothing to save. It is back before the scope closes, so the destructor runs with a live
        // device and still must leave the matrix set in between alone.
        D3DApp = nullptr;
        const TransformGuard guard(D3DTS_WORLD);
        D3DApp = app;
        EXPECT_FALSE(guard.IsSaved());
        D3DApp->SetTransform(D3DTS_WORLD, &during);
        const TransformGuard texture(D3DTS_TEXTURE0); // no copy is kept of it
        EXPECT_FALSE(texture.IsSaved());
    }
    D3DApp->GetTransform(D3DTS_WORLD, &now);
    EXPECT_TRUE(Same(now, during));
    // Undoes the leftover matrix, which the guard rightly did not restore.
    D3DApp->SetTransform(D3DTS_WORLD, &before);

    D3DMATERIAL9 material{};
    material.Power = 7;
    device->SetMaterial(&material);
    {
        D3DMATERIAL9 other{};
        other.Power = 3;
        const MaterialGuard guard(other);
        D3DMATERIAL9 read{};
        device->GetMaterial(&read);
        EXPECT_FLOAT_EQ(read.Power, 3);
    }
    D3DMATERIAL9 read{};
    device->GetMaterial(&read);
    EXPECT_FLOAT_EQ(read.Power, 7);

    device->SetFVF(D3DFVF_XYZ);
    { const FvfGuard guard(BILLBOARD_WORLD_FVF); }
    DWORD fvf = 0;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, static_cast<DWORD>(D3DFVF_XYZ));

    // Buffers and textures are held while saved and released afterwards.
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetStreamSource(0, vertices, 0, 32);
    device->SetIndices(indices);
    device->SetTexture(0, texture);
    {
        // These three save the current binding and bind null. The saved objects need a reference
        // of their own, because the device drops its reference when they are unbound.
        const VertexStreamGuard stream(0, nullptr, 0, 0);
        const IndexBufferGuard index(nullptr);
        const TextureStageGuard stage(0, static_cast<IDirect3DBaseTexture9*>(nullptr));
        // A non-null start value, so that the null found afterwards must have been written by the
        // device.
        IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        device->GetTexture(0, &bound);
        EXPECT_EQ(bound, nullptr);
    }
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 9, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, 32u);
    // GetStreamSource and GetTexture add a reference for the caller. Each has to be given back, or
    // the final counts below would not reach 0.
    stream->Release();
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    bound->Release();
    // The bindings go first because the device holds references too; only then does Release
    // returning 0 prove that the guards kept none.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(vertices->Release(), 0u); // no reference left behind
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);

    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    { const RenderTargetGuard guard(0); }
    IDirect3DSurface9* after = nullptr;
    device->GetRenderTarget(0, &after);
    EXPECT_EQ(after, target);
    after->Release();
    target->Release();
}

TEST_F(SpriteRenderTest, TheTextureScaleGuardFollowsTheReductionSettings) {
    D3D_SetTextureDivisor(1);
    {
        const TextureScaleGuard guard(3);
        EXPECT_EQ(D3D_GetTextureDivisor(), 3u);
    }
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    // The expected divisor is the factor shifted left by the reduction level of its kind: factor 2
    // gives 2 at level 0 and would give 4 at level 1. Kind 7 is neither field nor character, so
    // its factor of 4 is ignored and the divisor stays 1.
    struct Case {
        int32_t kind;
        UINT factor;
        UINT divisor;
    };
    // The reduction levels start at 0: a factor stands as it is.
    const Case cases[] = {{TEXTURE_SCALE_FIELD, 2, 2u << App_GetFieldReduce()},
                          {TEXTURE_SCALE_CHAR, 1, 1u << App_GetCharReduce()},
                          {7, 4, 1}};
    for (const Case& c : cases) {
        const TextureScaleGuard guard(c.kind, c.factor);
        EXPECT_EQ(D3D_GetTextureDivisor(), c.divisor) << c.kind;
    }
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
}

// ---- Render state -----------------------------------------------------------

TEST_F(SpriteRenderTest, TheStateCacheActsOnlyWithinAPassAndOnlyOnChanges) {
    IDirect3DDevice9* device = D3DApp->Device;
    BillboardRenderState state(&core());
    // Before Begin the setters refuse and return false, even for a valid blend.
    EXPECT_FALSE(state.SetBlend(0));
    EXPECT_FALSE(state.SetTexture(nullptr));
    EXPECT_FALSE(state.SetWorld(Translation(1, 0, 0)));

    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
    // The state the pass starts from: texture a, a view moved by 3, and a source blend that
    // differs from the one End leaves behind.
    device->SetTexture(0, a);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    const D3DXMATRIX view = Translation(0, 0, 3);
    D3DApp->SetTransform(D3DTS_VIEW, &view);
    folders->ClearLog();

    state.Begin();
    EXPECT_TRUE(state.IsActive());
    EXPECT_EQ(state.GetBlend(), BILLBOARD_BLEND_NONE);
    // Values on either side of the valid range are refused, and the pass goes on.
    EXPECT_FALSE(state.SetBlend(6));
    EXPECT_FALSE(state.SetBlend(-1));
    ASSERT_TRUE(state.SetBlend(BILLBOARD_BLEND_ADD));
    DWORD value = 0;
    device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
    // Equal values do not reach the device.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    EXPECT_TRUE(state.SetBlend(BILLBOARD_BLEND_ADD));
    // The device was changed behind the cache's back. ZERO still being there shows that the
    // second, equal call succeeded without touching the device. Code that sets these states
    // directly during a pass therefore leaves the cache out of step.
    device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ZERO));
    ASSERT_TRUE(state.SetBlend(BILLBOARD_BLEND_MULTIPLY));
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_DESTCOLOR));

    EXPECT_TRUE(state.SetTexture(b)); // the texture set marks it current
    // The same trick for textures: a is bound directly, and asking for b again does not replace it
    // because the cache already holds b as current.
    device->SetTexture(0, a);
    EXPECT_TRUE(state.SetTexture(b));
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, a);
    bound->Release();
    EXPECT_TRUE(state.SetWorld(Translation(1, 0, 0)));
    EXPECT_TRUE(state.SetView(Translation(0, 0, 9)));

    // The end puts back the bindings and the view the pass began with, and
    // leaves the normal blend.
    state.End();
    EXPECT_FALSE(state.IsActive());
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, a);
    bound->Release();
    D3DXMATRIX now;
    D3DApp->GetTransform(D3DTS_VIEW, &now);
    EXPECT_TRUE(Same(now, view));
    // The source blend was ONE before the pass. Blending is not restored like the bindings and the
    // view but is left at the normal setting, so callers needing another blend must set it again.
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_SRCALPHA));

    device->SetTexture(0, nullptr);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
}

// A pass begins several times a frame, with the bindings another pass left
// or with nothing bound: the normal path says nothing. Only a count that
// climbs past every one before (a reference that leaks) is logged, once.
TEST_F(SpriteRenderTest, ReferenceCountsAreLoggedOnlyWhenTheyClimb) {
    IDirect3DDevice9* device = D3DApp->Device;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    // Held far above what any pass before this one bound.
    constexpr int kHeld = 40;
    for (int i = 0; i < kHeld; ++i)
        texture->AddRef();
    // Counts the log lines that name this kind of object and also report a reference change.
    const auto lines = [&](const char* kind) {
        int n = 0;
        for (const std::string& line : folders->Lines())
            n += line.find(kind) != std::string::npos && line.find("refer change") != std::string::npos;
        return n;
    };
    BillboardRenderState state(nullptr);
    folders->ClearLog();
    // Sixty frames of four passes make 240 passes, alternating between bound and unbound frames. A
    // log that compared each count only with the one before would speak at every switch.
    for (int frame = 0; frame < 60; ++frame) {
        const bool bound = frame % 2 == 0;
        device->SetTexture(0, bound ? texture : nullptr);
        device->SetStreamSource(0, bound ? vertices : nullptr, 0, bound ? 16 : 0);
        for (int pass = 0; pass < 4; ++pass) {
            state.Begin();
            state.End();
        }
    }
    // The first bound pass sees a count beyond any earlier one and logs it. The later passes see
    // the same count again and stay silent.
    EXPECT_EQ(lines("texture:"), 1) << folders->captured;
    // The vertex buffer has no extra references, so whether it sets a new high depends on what
    // earlier passes in the same process bound. Zero lines and one line are both right.
    EXPECT_LE(lines("vertex:"), 1) << folders->captured;
    EXPECT_EQ(lines("index:"), 0) << folders->captured;
    EXPECT_LE(folders->Lines().size(), 2u) << folders->captured;

    // A reference that leaks climbs: said again.
    for (int i = 0; i < 5; ++i)
        texture->AddRef();
    // The last frame was an odd one and left nothing bound, so the texture must be bound again for
    // the pass to see its raised count.
    device->SetTexture(0, texture);
    folders->ClearLog();
    state.Begin();
    state.End();
    EXPECT_EQ(lines("texture:"), 1) << folders->captured;
    // Gives back the 40 held references and the 5 added as a leak. The one from creation stays for
    // the final Release, which comes after unbinding.
    for (int i = 0; i < 5 + kHeld; ++i)
        texture->Release();
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
}

// ---- Dynamic buffers --------------------------------------------------------

TEST_F(SpriteRenderTest, DynamicBuffersGrowOnlyWhileUnlocked) {
    DynamicVertexBuffer buffer(32, BILLBOARD_SCREEN_FVF);
    // A size of 0 is valid on a buffer that was never created: there is nothing to free.
    EXPECT_TRUE(buffer.Resize(0));
    ASSERT_TRUE(buffer.Resize(10));
    EXPECT_TRUE(buffer.IsDynamic());
    EXPECT_EQ(buffer.GetCapacity(), 10);
    void* data = buffer.Lock(true, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(buffer.Lock(false, false), data); // counted, the same memory
    // Resizing would replace the memory that the caller still holds a pointer to.
    EXPECT_FALSE(buffer.Resize(0));             // refused while locked
    EXPECT_EQ(buffer.GetCapacity(), 10);
    // Two locks need two unlocks. This one records 4 as the used count but leaves the buffer
    // locked; the second passes -1, which ends the lock and keeps the 4.
    buffer.Unlock(4);
    EXPECT_TRUE(buffer.IsLocked());
    buffer.Unlock(-1);
    EXPECT_FALSE(buffer.IsLocked());
    EXPECT_EQ(buffer.GetUsed(), 4);
    EXPECT_TRUE(buffer.Resize(10)); // the same size: nothing to do
    EXPECT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    // After a resize to 0 there is no buffer left, so callers have to check the pointer that Lock
    // returns.
    EXPECT_EQ(buffer.Lock(false, true), nullptr);

    DynamicIndexBuffer indices;
    ASSERT_TRUE(indices.Resize(6));
    {
        // Locks on construction and unlocks when the scope closes, so no Unlock call is needed on
        // the way out.
        DynamicBufferLock lock(indices, true, true);
        ASSERT_NE(lock.Get(), nullptr);
        EXPECT_TRUE(indices.IsLocked());
    }
    EXPECT_FALSE(indices.IsLocked());
}

// ---- Helpers ----------------------------------------------------------------

TEST(SpriteVector, ComponentsRectanglesAndNames) {
    D3DXVECTOR3 out;
    Sprite_Vec3Multiply(&out, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(out, D3DXVECTOR3(4, 10, 18));
    Sprite_Vec3Divide(&out, D3DXVECTOR3(4, 10, 18), D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(out, D3DXVECTOR3(1, 2, 3));
    Sprite_Vec3DivideScalar(&out, D3DXVECTOR3(2, 4, 8), 2);
    EXPECT_EQ(out, D3DXVECTOR3(1, 2, 4));
    // A difference of 0.05 lies within the tolerance of 0.1, while 0.2 in a single component is
    // enough to fail.
    EXPECT_TRUE(Sprite_Near3(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1.05f, 2, 3), 0.1f));
    EXPECT_FALSE(Sprite_Near3(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3.2f), 0.1f));
    EXPECT_FALSE(Sprite_Near2(D3DXVECTOR2(1, 2), D3DXVECTOR2(1, 2.2f), 0.1f));

    RECT r;
    // Truncation drops the fraction, so 1.7 becomes 1 and 4.9 becomes 4. Rounding the same
    // rectangle gives 2 and 5, and the half in 3.5 goes up to 4.
    Sprite_TruncateRect(&r, FRect(1.7f, 2.2f, 3.5f, 4.9f));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
    Sprite_RoundRect(&r, FRect(1.7f, 2.2f, 3.5f, 4.9f));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 5);

    EXPECT_STREQ(PoolName(D3DPOOL_SYSTEMMEM), "SYSTEM");
    // The Direct3D 9 pools are numbered 0 to 3, so 4 takes the fallback name.
    EXPECT_STREQ(PoolName(static_cast<D3DPOOL>(4)), "Unknown");
}

} // namespace
