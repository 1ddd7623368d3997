// The scoped states effects draw under: set for a scope, set again, put back
// early or at the end, last made first undone, and inactive when the value
// cannot be read.
#include "effect/framework/ScopedStates.h"

#include "tests/effect/EffectFixture.h"

namespace {

using ScopedStatesTest = EffectFixture;

// Reads a render state back from the device. The odd start value remains if the read fails, so a
// failed read cannot pass for one of the expected states.
DWORD Render(D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEAD;
    D3DApp->Device->GetRenderState(s, &v);
    return v;
}
// Works like Render for a texture stage, with the same marker for a failed read.
DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE t) {
    DWORD v = 0xDEAD;
    D3DApp->Device->GetTextureStageState(stage, t, &v);
    return v;
}
// Works like Render for a sampler.
DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE t) {
    DWORD v = 0xDEAD;
    D3DApp->Device->GetSamplerState(sampler, t, &v);
    return v;
}

TEST_F(ScopedStatesTest, StateGuardsSetSetAgainAndRestore) {
    IDirect3DDevice9* device = D3DApp->Device;
    // The three starting values differ from every value the guards set below, so the checks after
    // the scope can tell a restored state from one that was merely left alone.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    {
        // Each guard reads the current value, keeps it and then sets its own; Result reports how
        // that went.
        ScopedRenderState blend(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        ScopedTextureStageState op(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        ScopedSamplerState wrap(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        EXPECT_EQ(blend.Result(), D3D_OK);
        EXPECT_EQ(op.Result(), D3D_OK);
        EXPECT_EQ(wrap.Result(), D3D_OK);
        EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE2X));
        EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
        // Set again: a new value, the saved one kept.
        EXPECT_TRUE(blend.Set(D3DBLEND_ZERO));
        EXPECT_TRUE(op.Set(D3DTOP_ADD));
        EXPECT_TRUE(wrap.Set(D3DTADDRESS_MIRROR));
        EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
        EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
        EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
        // Restored early: the guard is done.
        EXPECT_TRUE(op.Restore());
        // The value comes from before the guard was made, not from its first setting, MODULATE2X.
        EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
        // A guard gives its saved value back only once. After that both Restore and Set report
        // false, and the ADD asked for here does not reach the device.
        EXPECT_FALSE(op.Restore());
        EXPECT_FALSE(op.Set(D3DTOP_ADD));
        // A value that is neither the saved one nor one the guard has set. It is still there after
        // the scope only if the destructor of the finished guard writes nothing.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    }
    // ONE and not SRCALPHA: the second Set did not replace the value saved by the constructor.
    EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1)); // not restored twice
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
}

TEST_F(ScopedStatesTest, GuardsInARowAreUndoneLastFirst) {
    D3DApp->Device->SetRenderState(D3DRS_ALPHAREF, 1);
    {
        ScopedRenderState first(D3DRS_ALPHAREF, 2);
        // The second guard saves the 2 set by the first, which itself saved 1. Locals are
        // destroyed in reverse order, so the state goes from 3 to 2 to 1; the other way round it
        // would end at 2.
        ScopedRenderState second(D3DRS_ALPHAREF, 3);
        EXPECT_EQ(Render(D3DRS_ALPHAREF), 3u);
    }
    EXPECT_EQ(Render(D3DRS_ALPHAREF), 1u);
}

TEST_F(ScopedStatesTest, AnUnreadableValueLeavesTheGuardInactive) {
    // None of these slots can be read, so each constructor has no old value to put back later. It
    // keeps the error for Result and sets nothing.
    ScopedRenderState render(static_cast<D3DRENDERSTATETYPE>(5000), 1);
    ScopedTextureStageState stage(99, D3DTSS_COLOROP, D3DTOP_ADD);
    ScopedSamplerState sampler(99, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    ScopedStreamSource stream(99, nullptr, 0, 0);
    // The cast picks the overload: the guard takes a D3DTexture* as well, so a bare nullptr would
    // be ambiguous.
    ScopedTexture texture(99, static_cast<IDirect3DBaseTexture9*>(nullptr));
    for (HRESULT hr : {render.Result(), stage.Result(), sampler.Result(), stream.Result(), texture.Result()})
        EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    EXPECT_FALSE(render.Set(2));
    EXPECT_FALSE(render.Restore());
    EXPECT_FALSE(sampler.Set(D3DTADDRESS_CLAMP));
    // The binding guards answer Set with an HRESULT where the state guards answer with a bool, so
    // an inactive one hands back the error itself.
    EXPECT_EQ(stream.Set(nullptr, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture.Set(static_cast<IDirect3DBaseTexture9*>(nullptr)), D3DERR_INVALIDCALL);
}

TEST_F(ScopedStatesTest, BindingGuardsSetAgainAndPutTheOldBindingBack) {
    IDirect3DDevice9* device = D3DApp->Device;
    IDirect3DVertexBuffer9 *vb1 = nullptr, *vb2 = nullptr;
    IDirect3DIndexBuffer9 *ib1 = nullptr, *ib2 = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &vb1, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &vb2, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib1, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib2, nullptr), D3D_OK);
    D3DTexture *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t1, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    ASSERT_EQ(D3D_CreateTexture(&t2, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    // The offset and stride are not zero and differ from those used in the scope, so it shows if
    // only the buffer is put back.
    device->SetStreamSource(0, vb1, 4, 16);
    device->SetIndices(ib1);
    D3D_SetTexture(0, t1);
    {
        ScopedStreamSource stream(0, vb2, 0, 32);
        ScopedIndices indices(ib2);
        ScopedTexture texture(0, t2);
        EXPECT_EQ(Null()->State().streams[0].buffer, vb2);
        EXPECT_EQ(Null()->State().indices, ib2);
        // The device knows only the Direct3D texture inside the wrapper, so the comparison is with
        // its Texture member.
        EXPECT_EQ(Null()->State().textures[0], t2->Texture);
        EXPECT_EQ(stream.Set(vb1, 8, 28), D3D_OK);
        // Null is a valid binding to set and unbinds the slot. The guard stays active, and the old
        // binding still returns at the end of the scope.
        EXPECT_EQ(indices.Set(nullptr), D3D_OK);
        EXPECT_EQ(texture.Set(static_cast<D3DTexture*>(nullptr)), D3D_OK);
        EXPECT_EQ(Null()->State().streams[0].stride, 28u);
        EXPECT_EQ(Null()->State().indices, nullptr);
        EXPECT_EQ(Null()->State().textures[0], nullptr);
    }
    // Back to the bindings from before the guards, although each was set twice in between.
    EXPECT_EQ(Null()->State().streams[0].buffer, vb1);
    EXPECT_EQ(Null()->State().streams[0].offset, 4u);
    EXPECT_EQ(Null()->State().streams[0].stride, 16u);
    EXPECT_EQ(Null()->State().indices, ib1);
    EXPECT_EQ(Null()->State().textures[0], t1->Texture);
    // The bindings are cleared before the releases, so the device is not left pointing at the
    // objects of this test.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    vb1->Release();
    vb2->Release();
    ib1->Release();
    ib2->Release();
    t1->Release();
    t2->Release();
}

} // namespace
