// Billboards under a fixed view: what each kind writes, how a group updates,
// batches and draws them, and how they leave it.
#include "effect/framework/BillboardGroup.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "effect/framework/EffectLoad.h"
#include "tests/effect/EffectFixture.h"

namespace {

// Texture coordinates of a whole picture, which let the corner checks expect exactly 0 or 1.
constexpr UVRect Whole{0, 0, 1, 1};

class BillboardTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // Takes the view snapshot that WriteVertices works from; it has to follow the base SetUp
        // and be repeated after a change to the fog states.
        EffectView().BeginFrame();
    }

    // half holds half extents, so {1, 2} makes a quad 2 wide and 4 high. The rotation is 0 and the
    // whole picture is used.
    static BillboardDesc Desc(const D3DXVECTOR3& at, const D3DXVECTOR2& half, D3DCOLOR colour = 0xFFFFFFFF) {
        return BillboardDesc(at, half, 0.0f, colour, Whole);
    }
    // Draws records of one layer's frame: update then draw.
    std::vector<Plat_NullDrawRecord> Frame(int layer, float dt = 0.0f) {
        // Earlier records are cleared first, so the result holds this frame's draws alone. A
        // billboard's first update counts as 0 whatever dt says, so tests that need its age to
        // advance call this more than once.
        Null()->ClearRecords();
        Effect_UpdateAll(dt);
        Effect_DrawLayer(layer);
        return Null()->Draws();
    }
    // Fits only records drawn in the screen format; world vertices are 28 bytes instead of 32 and
    // would be read out of step.
    static const BillboardScreenVertex* ScreenVertices(const Plat_NullDrawRecord& r) {
        return reinterpret_cast<const BillboardScreenVertex*>(r.vertices.data());
    }
};

// Positions go through the projection and get a tolerance, while texture coordinates are copied
// and must match exactly.
void ExpectCorner(const BillboardScreenVertex& v, float x, float y, float u, float vv) {
    EXPECT_NEAR(v.x, x, 1e-3);
    EXPECT_NEAR(v.y, y, 1e-3);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, vv);
}

TEST_F(BillboardTest, TheScreenKindWritesPixelsUnderTheSnapshot) {
    CBillboard b(Desc({0, 0, 0}, {1, 0.5f}, 0x80FF0000), 1.0f, 2);
    BillboardScreenVertex v[4];
    ASSERT_EQ(b.WriteVertices(v), 4);
    // w = 10: 300 pixels a unit at distance 1 makes a half size of 30 x 15
    // about the screen centre.
    ExpectCorner(v[0], 370, 285, 0, 0);
    // Corners come in the order top left, top right, bottom left, bottom right; both the index
    // pattern and the strip used for drawing depend on it.
    ExpectCorner(v[1], 430, 285, 1, 0);
    ExpectCorner(v[2], 370, 315, 0, 1);
    ExpectCorner(v[3], 430, 315, 1, 1);
    // rhw is one over w, 1 / 10. The depth follows from near and far planes at 1 and 100: 900 / 99
    // / 10, about 0.909.
    EXPECT_FLOAT_EQ(v[0].rhw, 0.1f);
    EXPECT_NEAR(v[0].z, (10.0f * 100 / 99 - 100.0f / 99) / 10, 1e-6);
    EXPECT_EQ(v[0].diffuse, 0x80FF0000u);
    EXPECT_EQ(v[0].specular, 0u);

    // Anchored on its lower edge and turned a quarter.
    b.current.pivot = {0, 1};
    // With the pivot on the lower edge the unturned quad spans y 270 to 300. The quarter turn
    // about (400, 300) takes the top left offset (-30, -30) to (30, -30), which is the pixel (430,
    // 270).
    b.current.rotation = 1.5707964f;
    ASSERT_EQ(b.WriteVertices(v), 4);
    ExpectCorner(v[0], 430, 270, 0, 0);
    ExpectCorner(v[1], 430, 330, 1, 0);
    ExpectCorner(v[2], 400, 270, 0, 1);
    ExpectCorner(v[3], 400, 330, 1, 1);

    // Behind the camera: nothing.
    b.current.position = {0, 0, -20};
    // A count of 0 is how a billboard reports that it has nothing to draw.
    EXPECT_EQ(b.WriteVertices(v), 0);

    // The darkening layer premultiplies; fog goes into the specular alpha.
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // SetRenderState takes a DWORD, so a fog distance is passed as the bit pattern of the float
    // and not as a converted number.
    device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(0.0f));
    device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(20.0f));
    // The snapshot from SetUp was taken without fog, so a new one is needed before dark is
    // written.
    EffectView().BeginFrame();
    CBillboard dark(Desc({0, 0, 0}, {1, 1}, 0x80FF0000), 1.0f, 3);
    ASSERT_EQ(dark.WriteVertices(v), 4);
    // Red 255 times alpha 128 over 255 gives 128, so red becomes 0x80 and alpha stays as it was.
    EXPECT_EQ(v[0].diffuse, 0x80800000u);
    // At depth 10 between fog start 0 and end 20 half the light is left: (20 - 10) / 20 of 255 is
    // cut to 127, 0x7F.
    EXPECT_EQ(v[3].specular, 0x7F000000u);
}

TEST_F(BillboardTest, TheWorldKindLiesInItsPlane) {
    BillboardWorldVertex v[4];
    CBillboardWorld flat(Desc({1, 2, 3}, {1, 2}), 1.0f, 2, 0, {0, 1, 0}, 0);
    ASSERT_EQ(flat.WriteVertices(v), 4);
    // The half size {1, 2} about (1, 2, 3) spans x 0 to 2 and z 1 to 5 with y fixed at 2; the top
    // edge of the picture lies at the larger z.
    const float expected[4][3] = {{0, 2, 5}, {2, 2, 5}, {0, 2, 1}, {2, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-5);
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-5);
        EXPECT_NEAR(v[i].z, expected[i][2], 1e-5);
        EXPECT_EQ(v[i].specular, 0u);
    }
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);

    // Turned so that its face points along +Z: upright at z = 3.
    CBillboardWorld along(Desc({1, 2, 3}, {1, 2}), 1.0f, 2, 1, {0, 0, 1}, 0);
    along.WriteVertices(v);
    for (const auto& c : v)
        EXPECT_NEAR(c.z, 3, 1e-5);
    // fabs leaves open which edge is on top; only the full height, twice the half size of 2, is
    // checked.
    EXPECT_NEAR(std::fabs(v[0].y - v[2].y), 4, 1e-5);

    // Spun about its axis (here +Y) by a quarter: x and z trade places.
    CBillboardWorld spun(Desc({0, 0, 0}, {1, 2}), 1.0f, 2, 0, {0, 1, 0}, 0);
    // After the quarter turn the half width of 1 lies along z and the half length of 2 along x;
    // signs are ignored because either direction of turn is accepted.
    spun.current.rotation = 1.5707964f;
    spun.WriteVertices(v);
    for (const auto& c : v) {
        EXPECT_NEAR(std::fabs(c.x), 2, 1e-5);
        EXPECT_NEAR(std::fabs(c.z), 1, 1e-5);
    }

    // Along the vertical axis, turned about it toward the camera at -Z: in
    // the XY plane, its length up the axis.
    CBillboardWorld facing(Desc({0, 0, 0}, {1, 2}), 1.0f, 2, 0, {0, 1, 0}, 1);
    // The last constructor argument, 1 here and 0 above, makes the quad turn about its axis toward
    // the camera. Without it the quad would lie flat in the XZ plane, as in the first case.
    facing.WriteVertices(v);
    for (const auto& c : v) {
        EXPECT_NEAR(c.z, 0, 1e-5);
        EXPECT_NEAR(std::fabs(c.y), 2, 1e-5);
        EXPECT_NEAR(std::fabs(c.x), 1, 1e-5);
    }

    CBillboardWorld dark(Desc({0, 0, 0}, {1, 1}, 0x80FF0000), 1.0f, 3, 0, {0, 1, 0}, 0);
    dark.WriteVertices(v);
    // The world kind premultiplies in layer 3 just as the screen kind does, with the same result.
    EXPECT_EQ(v[0].diffuse, 0x80800000u);
}

TEST_F(BillboardTest, BatchesSplitByTextureDepthAndFormatAndSkipCulledOnes) {
    PutEffectPng("one", 0xFFFF0000);
    PutEffectPng("two", 0xFF00FF00);
    // The order of adding matters, because a batch is a run of neighbours with the same texture,
    // depth setting and vertex format.
    CBillboardGroup::AddWithTexture("one", new CBillboard(Desc({0, 0, 0}, {1, 1}), 5, 2));
    CBillboardGroup::AddWithTexture("one", new CBillboard(Desc({0, 0, -30}, {1, 1}), 5, 2)); // behind
    CBillboardGroup::AddWithTexture("one", new CBillboard(Desc({1, 0, 0}, {1, 1}), 5, 2));
    CBillboardGroup::AddWithTexture("two", new CBillboard(Desc({2, 0, 0}, {1, 1}), 5, 2));
    CBillboard* flat = CBillboardGroup::AddWithTexture("two", new CBillboard(Desc({3, 0, 0}, {1, 1}), 5, 2));
    // Same texture and format as the one before it, so the depth setting alone must split the
    // batch.
    flat->depthTest = 0;
    CBillboardGroup::AddWithTexture("two",
                                    new CBillboardWorld(Desc({0, 0, 0}, {1, 1}), 5, 2, 0, {0, 1, 0}, 0));
    CBillboardGroup::Add(new CBillboard(Desc({0, 1, 0}, {1, 1}), 5, 2)); // untextured
    // Set before the frame so that there is a known state for the other batches to use and for the
    // group to restore afterwards.
    D3DApp->Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const std::vector<Plat_NullDrawRecord> draws = Frame(2);
    // Seven billboards are added and the one behind the camera writes nothing. It must not split
    // the run either, so the first and third share a draw and five draws remain.
    ASSERT_EQ(draws.size(), 5u);
    struct Expected {
        UINT quads;
        bool textured;
        DWORD zenable, fvf;
        UINT stride;
    };
    // One row a draw, in adding order. A screen vertex has eight 4-byte fields and so 32 bytes; a
    // world vertex does without rhw and has 28.
    const Expected expected[] = {
        {2, true, D3DZB_TRUE, BILLBOARD_SCREEN_FVF, 32},  {1, true, D3DZB_TRUE, BILLBOARD_SCREEN_FVF, 32},
        {1, true, D3DZB_FALSE, BILLBOARD_SCREEN_FVF, 32}, {1, true, D3DZB_TRUE, BILLBOARD_WORLD_FVF, 28},
        {1, false, D3DZB_TRUE, BILLBOARD_SCREEN_FVF, 32},
    };
    for (size_t i = 0; i < draws.size(); ++i) {
        const Plat_NullDrawRecord& r = draws[i];
        EXPECT_EQ(r.kind, Plat_D3DDrawKind::IndexedPrimitiveUP) << i;
        EXPECT_EQ(r.type, D3DPT_TRIANGLELIST) << i;
        EXPECT_EQ(r.primitiveCount, 2 * expected[i].quads) << i;
        EXPECT_EQ(r.indices.size(), 6 * expected[i].quads) << i;
        EXPECT_EQ(r.state.textures[0] != nullptr, expected[i].textured) << i;
        EXPECT_EQ(r.state.renderStates[D3DRS_ZENABLE], expected[i].zenable) << i;
        EXPECT_EQ(r.state.renderStates[D3DRS_LIGHTING], 0u) << i;
        EXPECT_EQ(r.state.samplerStates[0][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP)) << i;
        EXPECT_EQ(r.state.fvf, expected[i].fvf) << i;
        EXPECT_EQ(r.stride, expected[i].stride) << i;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The vertices are already in world space, so the world matrix must be the identity or
        // they would be moved twice.
        EXPECT_EQ(std::memcmp(&r.state.world[0], &identity, sizeof identity), 0) << i;
    }
    // Two triangles a quad share the edge between corners 1 and 2, and the indices of the second
    // quad are moved on by its four vertices.
    EXPECT_EQ(draws[0].indices, (std::vector<DWORD>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_NE(draws[0].state.textures[0], draws[1].state.textures[0]);
    // Everything put back.
    EXPECT_EQ(Null()->State().renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(Null()->State().textures[0], nullptr);
}

TEST_F(BillboardTest, SixHundredQuadsDrawInThreeBatches) {
    // Nothing but the number of quads can split these: they share format and depth setting and
    // have no texture. All lie in front of the camera, so none drops out, and 600 makes 256 + 256
    // + 88.
    for (int i = 0; i < 600; ++i)
        CBillboardGroup::Add(new CBillboard(Desc({static_cast<float>(i % 10), 0, 0}, {0.1f, 0.1f}), 5, 0));
    const std::vector<Plat_NullDrawRecord> draws = Frame(0);
    ASSERT_EQ(draws.size(), 3u);
    const UINT quads[] = {256, 256, 88};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].primitiveCount, 2 * quads[i]);
        EXPECT_EQ(draws[i].vertexCount, 4 * quads[i]);
    }
}

TEST_F(BillboardTest, TheDarkeningLayerDrawsPremultipliedColour) {
    CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}, 0x80FF0000), 5, 3));
    const std::vector<Plat_NullDrawRecord> draws = Frame(3);
    ASSERT_EQ(draws.size(), 1u);
    // The group must put the same premultiplied colour into its batch that WriteVertices gives
    // when called alone, at all four corners.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ScreenVertices(draws[0])[i].diffuse, 0x80800000u);
}

TEST_F(BillboardTest, ALifetimeOfZeroDiesUnseenAndTheEmptyGroupGoes) {
    CBillboard* b = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 0, 2));
    // Adding succeeds even with no lifetime, and both billboard and group exist until the next
    // update; b must not be used after that.
    ASSERT_NE(b, nullptr);
    CBillboardGroup* group = CBillboardGroup::Get(2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->layer, 2);
    EXPECT_TRUE(Frame(2).empty());
    // The group ended with its last billboard and gave up its entry.
    EXPECT_EQ(CBillboardGroup::Get(2), nullptr);
    EXPECT_EQ(Effect_Manager().liveCount[2], 0);
    // The layer works again after its group has gone: the next Add makes a new group.
    CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 2));
    EXPECT_NE(CBillboardGroup::Get(2), nullptr);
    EXPECT_EQ(Frame(2).size(), 1u);
}

TEST_F(BillboardTest, TracksMoveFadeAndColourABillboardOverItsLife) {
    CBillboard* b = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}, 0xFFFFFFFF), 2, 2));
    b->positionTrack.SetVec3(D3DXVECTOR3(4, 0, 0), Ease_Linear, Track_LerpVec3);
    // No easing function behaves like the linear one here: a quarter of the way from 1 to 3 is
    // 1.5.
    b->sizeTrack.SetVec2(D3DXVECTOR2(3, 3), nullptr, Track_LerpVec2);
    b->colorTrack.Set(D3DXCOLOR(0, 0, 0, 1), Ease_Linear, Track_LerpColor);
    // The pair is the target 0 and the share of life, 0.5, up to which alpha keeps its full value.
    b->alphaTrack.SetFloatPair(0.0f, 0.5f, Ease_Linear, Track_EnvelopeFloat);
    Frame(2, 0.5f); // first update: step 0
    EXPECT_EQ(b->elapsed, 0.0f);
    Frame(2, 0.5f);
    // 0.5 s of a 2 s life is a quarter, so x is 4 * 0.25 = 1, and white falling toward black is at
    // 0.75 * 255, cut to 191, which is 0xBF.
    EXPECT_EQ(b->elapsed, 0.5f);
    EXPECT_EQ(b->current.position, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(b->current.size, D3DXVECTOR2(1.5f, 1.5f));
    // Colour three quarters of white; alpha full until half its life.
    EXPECT_EQ(b->current.colour, 0xFFBFBFBFu);
    Frame(2, 1.0f);
    // Alpha falls from half its life: three quarters gives half.
    EXPECT_EQ(b->current.colour >> 24, 127u);
    // The age now equals the lifetime of 2 exactly, and that is enough for the billboard to end;
    // it need not be passed.
    EXPECT_TRUE(Frame(2, 0.5f).empty());
}

TEST_F(BillboardTest, OneAddedAfterTheUpdateIsDrawnAndKeptOnesAreLeftToTheirOwner) {
    CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 2));
    Effect_UpdateAll(0);
    // Made between the update and the draw: updated with 0 and drawn.
    CBillboard* late = CBillboardGroup::Add(new CBillboard(Desc({1, 0, 0}, {1, 1}), 1, 2));
    // Dead before its first update: removed at the draw.
    CBillboardGroup::Add(new CBillboard(Desc({2, 0, 0}, {1, 1}), 0, 2));
    // Cleared after the additions, so the records show what DrawLayer does without another update
    // before it.
    Null()->ClearRecords();
    Effect_DrawLayer(2);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    // Four triangles are two quads, the updated billboard and the late one, in one batch; the dead
    // one adds nothing.
    EXPECT_EQ(Null()->Draws()[0].primitiveCount, 4u);
    EXPECT_EQ(late->elapsed, 0.0f);

    CBillboard* kept = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 0.1f, 2));
    // Without this flag the group would delete the billboard at its end, and reading its flags
    // below would touch freed memory.
    kept->flags |= BILLBOARD_FLAG_KEEP;
    Frame(2, 0);
    // The first frame had no length for it, so this one takes it to 0.2 s, past its life of 0.1 s.
    Frame(2, 0.2f);
    // The group has let go of it, so only the updated flag is left of the two.
    EXPECT_EQ(kept->flags & (BILLBOARD_FLAG_IN_GROUP | BILLBOARD_FLAG_UPDATED), BILLBOARD_FLAG_UPDATED);
    // Out of any group: unregistering deletes it.
    EXPECT_TRUE(CBillboardGroup::UnRegist(kept));
}

TEST_F(BillboardTest, UnregisteringFindsTheBillboardInItsGroup) {
    CBillboard* b = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 4));
    EXPECT_EQ(CBillboardGroup::Add(b), b); // already in a group
    EXPECT_TRUE(CBillboardGroup::UnRegist(b));
    // Unregistering empties the group but does not remove it; an empty group goes with a later
    // update, so Get still finds it here.
    EXPECT_TRUE(CBillboardGroup::Get(4)->billboards.IsEmpty());
    // One that claims a group but is not there.
    auto* stray = new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 4);
    // The flag and slot are set by hand so that the billboard claims a place which the now empty
    // group of layer 4 does not hold.
    stray->flags |= BILLBOARD_FLAG_IN_GROUP;
    stray->slot = 3;
    // Old messages are dropped first, so the one found afterwards must come from this call.
    folders->ClearLog();
    EXPECT_FALSE(CBillboardGroup::UnRegist(stray));
    EXPECT_TRUE(folders->Logged("CBillboard: UnRegist error."));
    // Through its layer's group, which is missing for layer 5: deleted.
    EXPECT_TRUE(CBillboard_UnRegistByLayer(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 5)));
    // An impossible layer has no group: the billboard is deleted.
    EXPECT_EQ(CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 6)), nullptr);
}

TEST_F(BillboardTest, LayerOneKeepsCreationOrderAndOthersReuseSlots) {
    CBillboard* a = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 1));
    CBillboard* b = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 1));
    CBillboardGroup::UnRegist(a);
    CBillboard* c = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 1));
    EXPECT_EQ(b->slot, 1);
    // Slot 0 is free again after a left, but c goes behind b to keep the drawing order the same as
    // the creation order.
    EXPECT_EQ(c->slot, 2);
    CBillboard* d = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 0));
    CBillboard* e = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 0));
    CBillboardGroup::UnRegist(d);
    CBillboard* f = CBillboardGroup::Add(new CBillboard(Desc({0, 0, 0}, {1, 1}), 1, 0));
    EXPECT_EQ(e->slot, 1);
    // In layer 0 the slot freed by d is taken again, so f comes before the older e.
    EXPECT_EQ(f->slot, 0);
}

TEST_F(BillboardTest, ACloneCarriesTracksAndItsOwnTextureReference) {
    PutEffectPng("one", 0xFFFF0000);
    CBillboardWorld* w = static_cast<CBillboardWorld*>(CBillboardGroup::AddWithTexture(
        "one", new CBillboardWorld(Desc({0, 0, 0}, {1, 1}), 3, 2, 1, {0, 0, 1}, 0)));
    ASSERT_NE(w->texture, nullptr);
    EXPECT_EQ(w->texture->RefCount, 1);
    w->sizeTrack.SetVec2(D3DXVECTOR2(5, 5), Ease_Sqrt, Track_LerpVec2);
    // The argument becomes the copy's age, so it starts at 1.5 s of its 3 s. The copy is in no
    // group, which leaves the test to delete it.
    CBillboardWorld* copy = w->Clone(1.5f);
    EXPECT_EQ(copy->flags & BILLBOARD_FLAG_IN_GROUP, 0u);
    EXPECT_EQ(copy->elapsed, 1.5f);
    EXPECT_EQ(copy->texture, w->texture);
    // The texture is shared, but each billboard counts its own reference, so deleting one does not
    // take the picture from the other.
    EXPECT_EQ(w->texture->RefCount, 2);
    EXPECT_EQ(copy->sizeTrack.Easing(), &Ease_Sqrt);
    EXPECT_EQ(copy->axis, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(copy->axisMode, 1);
    // The qualified name bypasses the override and makes a plain screen billboard from the common
    // part, without axis or world format.
    CBillboard* plain = w->CBillboard::Clone(0);
    EXPECT_EQ(plain->GetFVF(), BILLBOARD_SCREEN_FVF);
    delete plain;
    delete copy;
    // Both copies are gone and have given back their references; only the one held by w in its
    // group is left.
    EXPECT_EQ(w->texture->RefCount, 1);
    // A picture that cannot be loaded leaves the billboard untextured.
    CBillboard* bare =
        CBillboardGroup::AddWithTexture("missing", new CBillboard(Desc({0, 0, 0}, {1, 1}), 3, 2));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->texture, nullptr);
}

TEST_F(BillboardTest, DrawnAloneUnderTheCurrentStates) {
    // These can live on the stack because they are not added to a group, which would delete them
    // at their end.
    CBillboard screen(Desc({0, 0, 0}, {1, 1}), 1, 2);
    CBillboardWorld world(Desc({0, 0, 0}, {1, 1}), 1, 2, 0, {0, 1, 0}, 0);
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 5, 5, 5);
    // Sets a world matrix other than the identity, so the test can tell whether drawing alone uses
    // its own and puts the old one back.
    D3DApp->SetTransform(D3DTS_WORLD, &moved);
    Null()->ClearRecords();
    EXPECT_TRUE(screen.DrawSingle());
    EXPECT_TRUE(world.DrawSingle());
    ASSERT_EQ(Null()->Draws().size(), 2u);
    // A billboard drawn alone is a strip over its four corners, not the indexed list the group
    // uses for its batches.
    EXPECT_EQ(Null()->Draws()[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(Null()->Draws()[0].fvf, BILLBOARD_SCREEN_FVF);
    EXPECT_EQ(Null()->Draws()[1].fvf, BILLBOARD_WORLD_FVF);
    // During the draw the world offset is 0, since the vertices are already in place; afterwards
    // the caller's 5 is back.
    EXPECT_EQ(Null()->Draws()[1].state.world[0]._41, 0.0f);
    EXPECT_EQ(Null()->State().world[0]._41, 5.0f);
    screen.current.position = {0, 0, -30};
    // Behind the camera no vertices are written, and false tells the caller that nothing was
    // drawn.
    EXPECT_FALSE(screen.DrawSingle());
}

} // namespace
