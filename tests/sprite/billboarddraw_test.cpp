// The drawing of billboard pieces on the recording device: the vertices each
// item kind builds, its indices, colours, fog and depth, the glow pass with
// its blend table and textures, the alpha reference, the order of tracks, and
// the anchor points and bounds that use the same matrices.
#include <cmath>
#include <cstring>
#include <vector>

#include "sprite/BillboardDraw.h"
#include "sprite/BillboardRenderState.h"
#include "sprite/BillboardTexture.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

BillboardScreenVertex ScreenAt(const Plat_NullDrawRecord& draw, UINT i) {
    BillboardScreenVertex v;
    std::memcpy(&v, draw.vertices.data() + static_cast<std::size_t>(i) * sizeof v, sizeof v);
    return v;
}

BillboardWorldVertex WorldAt(const Plat_NullDrawRecord& draw, UINT i) {
    BillboardWorldVertex v;
    std::memcpy(&v, draw.vertices.data() + static_cast<std::size_t>(i) * sizeof v, sizeof v);
    return v;
}

class BillboardDrawTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        // A figure 32 x 48 pixels standing on its origin, and a darkening
        // shadow piece below it.
        Fixture::KgaWriter hero("KGX4");
        hero.images = {{"a.png", 0}, {"b.png", 3}};
        hero.pieces = {{0, 0, 0, 0, 32, 48, -16, -48}, {1, 0, 0, 0, 32, 8, -16, -4}};
        hero.points = {{{0, -48}, {10, -20}}};
        hero.animes = {{"walk", "S100 P0"}};
        PutAnime("hero.kgx", hero);
        // A 2D sprite: one piece of the image's (8, 4, 16, 16) centred above
        // its origin.
        Fixture::KgaWriter flat("KGA4");
        flat.images = {{"a.png", 0}};
        flat.pieces = {{0, 0, 8, 4, 16, 16, -8, -16}};
        flat.points = {{{5, -10}}};
        flat.animes = {{"idle", "S100 P0"}};
        PutAnime("flat.kga", flat);

        const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(D3DX_PI / 4, 800.0f / 600.0f, 1, 100);
    }

    Billboard* Make(const char* file, const char* label, int32_t flags = BILLBOARD_DEFAULT_FLAGS) {
        Billboard* b = Billboard_Load(new Billboard, file, flags);
        EXPECT_NE(b, nullptr);
        if (b) {
            EXPECT_EQ(b->SetAnime(label, -1, 0), 1);
        }
        return b;
    }

    // Renders and draws every blend index; the draws recorded.
    const std::vector<Plat_NullDrawRecord>& Draw(DWORD mask = 0xFF) {
        EXPECT_EQ(core().Render(0), 1);
        Null()->ClearRecords();
        EXPECT_EQ(core().DrawLists(mask, 0), 1);
        return Null()->Draws();
    }

    static D3DXVECTOR3 Projected(const D3DXVECTOR3& world) {
        ViewSnapshot view;
        view.Capture();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DXVECTOR3 out;
        view.Project(&out, &world, identity);
        return out;
    }
};

// ---- 2D billboards ----------------------------------------------------------

TEST_F(BillboardDrawTest, A2DBillboardDrawsItsPiecesAsScreenQuads) {
    Billboard* b = Make("flat", "idle");
    b->SetRenderPosition(D3DXVECTOR3(100, 200, 0.5f));
    b->SetColor(0x80FF0000);
    D3DApp->Device->SetRenderState(D3DRS_ALPHAREF, 200);

    struct Case {
        const char* what;
        bool mirrorX;
        float left, right; // x of the first and second corner
    };
    const Case cases[] = {{"as it is", false, 92, 108}, {"mirrored", true, 108, 92}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b->SetMirrorX(c.mirrorX);
        const auto& draws = Draw();
        ASSERT_EQ(draws.size(), 1u);
        const Plat_NullDrawRecord& d = draws[0];
        EXPECT_EQ(d.fvf, BILLBOARD_SCREEN_FVF);
        EXPECT_EQ(d.stride, 32u);
        EXPECT_EQ(d.primitiveCount, 2u);
        EXPECT_EQ(d.indices, (std::vector<DWORD>{0, 2, 3, 0, 1, 2}));
        const BillboardScreenVertex v0 = ScreenAt(d, 0), v2 = ScreenAt(d, 2);
        EXPECT_FLOAT_EQ(v0.X, c.left - 0.5f);
        EXPECT_FLOAT_EQ(v0.Y, 184 - 0.5f);
        EXPECT_FLOAT_EQ(v0.Z, 0.5f);
        EXPECT_FLOAT_EQ(v0.Rhw, 1);
        EXPECT_FLOAT_EQ(v2.X, c.right - 0.5f);
        EXPECT_FLOAT_EQ(v2.Y, 200 - 0.5f);
        EXPECT_EQ(v0.Diffuse, 0x80FF0000u);
        EXPECT_EQ(v0.Specular, 0u);
        EXPECT_FLOAT_EQ(v0.U, 8 / 64.0f);
        EXPECT_FLOAT_EQ(v0.V, 4 / 64.0f);
        EXPECT_FLOAT_EQ(v2.U, 24 / 64.0f);
        EXPECT_FLOAT_EQ(v2.V, 20 / 64.0f);
        // Normal blending; a half-transparent colour lowers the alpha
        // reference to alpha x reference / 255, put back after the item.
        EXPECT_EQ(d.state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(d.state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(d.state.renderStates[D3DRS_ALPHAREF], 128u * 200u / 255u);
        EXPECT_EQ(d.state.textures[0], b->GetShare()->GetImageD3DTexture(0, false));
        DWORD reference = 0;
        D3DApp->Device->GetRenderState(D3DRS_ALPHAREF, &reference);
        EXPECT_EQ(reference, 200u);
    }
}

TEST_F(BillboardDrawTest, TheAlphaReferenceFollowsTheColourAndThePass) {
    Billboard* b = Make("flat", "idle");
    b->SetRenderPosition(D3DXVECTOR3(100, 200, 0.5f));
    struct Case {
        DWORD reference;
        D3DCOLOR color;
        bool glow;
        DWORD normal; // in force while the normal item draws
        DWORD glowing;
    };
    const Case cases[] = {
        {200, 0xFFFFFFFF, false, 200, 0},                                   // opaque: unchanged
        {200, 0x02FFFFFF, false, 4, 0},                                     // never below min(reference, 4)
        {3, 0x02FFFFFF, false, 3, 0},     {300, 0xFEFFFFFF, false, 255, 0}, // above 254 counts as 255
        {200, 0xFFFFFFFF, true, 200, 4},                                    // the glow pass keeps at most 4
        {2, 0xFFFFFFFF, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        D3DApp->Device->SetRenderState(D3DRS_ALPHAREF, c.reference);
        b->SetColor(c.color);
        b->SetGlow(c.glow);
        const auto& draws = Draw();
        ASSERT_EQ(draws.size(), c.glow ? 2u : 1u);
        EXPECT_EQ(draws[0].state.renderStates[D3DRS_ALPHAREF], c.normal);
        if (c.glow) {
            EXPECT_EQ(draws[1].state.renderStates[D3DRS_ALPHAREF], c.glowing);
        }
    }
}

// ---- 3D billboards ----------------------------------------------------------

TEST_F(BillboardDrawTest, AFlat3DBillboardFacesTheCameraAtOneDepth) {
    Billboard* b = Make("hero", "walk");
    b->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
    const auto& draws = Draw(1 << 0); // the figure only, not its darkening shadow
    ASSERT_EQ(draws.size(), 1u);
    const Plat_NullDrawRecord& d = draws[0];
    EXPECT_EQ(d.fvf, BILLBOARD_SCREEN_FVF);
    // Pixel rows run down, world y up: the top left corner is one unit up.
    const float depth = Projected(D3DXVECTOR3(0, 0, 0)).z;
    const D3DXVECTOR3 topLeft = Projected(D3DXVECTOR3(-1 / 3.0f, 1, 0));
    const D3DXVECTOR3 bottomRight = Projected(D3DXVECTOR3(1 / 3.0f, 0, 0));
    const BillboardScreenVertex v0 = ScreenAt(d, 0), v2 = ScreenAt(d, 2);
    EXPECT_NEAR(v0.X, topLeft.x, 1e-3);
    EXPECT_NEAR(v0.Y, topLeft.y, 1e-3);
    EXPECT_NEAR(v2.X, bottomRight.x, 1e-3);
    EXPECT_NEAR(v2.Y, bottomRight.y, 1e-3);
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(ScreenAt(d, i).Z, depth);
        EXPECT_FLOAT_EQ(ScreenAt(d, i).Rhw, 1);
        EXPECT_EQ(ScreenAt(d, i).Specular, 0u);
    }

    // A depth of its own, and a user offset for the pieces of image mode 0.
    b->SetDepth(0.25f);
    b->SetUserParam(0, 0.125f);
    EXPECT_FLOAT_EQ(ScreenAt(Draw(1 << 0)[0], 3).Z, 0.375f);
    b->SetUserParam(0, 2);
    EXPECT_FLOAT_EQ(ScreenAt(Draw(1 << 0)[0], 3).Z, 1); // clamped
}

TEST_F(BillboardDrawTest, LinearVertexFogGoesIntoTheSpecularAlpha) {
    Billboard* b = Make("hero", "walk");
    b->SetWorldPosition(D3DXVECTOR3(0, 0, 0)); // 10 units from the eye
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0x00336699);
    struct Case {
        DWORD mode;
        float start, end;
        D3DCOLOR specular;
    };
    const Case cases[] = {
        {D3DFOG_LINEAR, 5, 15, 127u << 24}, // (15 - 10) / 10 x 255, truncated
        {D3DFOG_LINEAR, 0, 5, 0},           // beyond the end
        {D3DFOG_LINEAR, 20, 40, 255u << 24},
        {D3DFOG_EXP, 5, 15, 0}, // only linear vertex fog counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
        device->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
        device->SetRenderState(D3DRS_FOGEND, Bits(c.end));
        const auto& draws = Draw();
        ASSERT_EQ(draws.size(), 2u);
        for (UINT i = 0; i < 4; ++i)
            EXPECT_EQ(ScreenAt(draws[0], i).Specular, c.specular);
    }

    // The darkening piece draws with black fog and its colour from the
    // current alpha; the normal fog comes back after it.
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, Bits(5));
    device->SetRenderState(D3DRS_FOGEND, Bits(15));
    b->SetGlow(true);
    const auto& draws = Draw();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_FOGCOLOR], 0x00336699u);
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_FOGCOLOR], 0u);
    EXPECT_EQ(draws[1].state.stageStates[0][D3DTSS_COLORARG2],
              static_cast<DWORD>(D3DTA_CURRENT | D3DTA_ALPHAREPLICATE));
    EXPECT_EQ(draws[2].state.renderStates[D3DRS_FOGCOLOR], 0x00336699u);
    EXPECT_EQ(draws[2].state.stageStates[0][D3DTSS_COLORARG2], static_cast<DWORD>(D3DTA_DIFFUSE));
    DWORD color = 0;
    device->GetRenderState(D3DRS_FOGCOLOR, &color);
    EXPECT_EQ(color, 0x00336699u);
}

TEST_F(BillboardDrawTest, WorldVerticesAreTheProjectedCornersInWorldSpace) {
    Billboard* b = Make("hero", "walk", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_WORLD_VERTICES);
    b->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
    const auto& draws = Draw(1 << 0);
    ASSERT_EQ(draws.size(), 1u);
    const Plat_NullDrawRecord& d = draws[0];
    EXPECT_EQ(d.fvf, BILLBOARD_WORLD_FVF);
    const D3DXMATRIX& world = *reinterpret_cast<const D3DXMATRIX*>(&d.state.world[0]);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
    const BillboardWorldVertex v0 = WorldAt(d, 0), v2 = WorldAt(d, 2);
    EXPECT_NEAR(v0.X, -1 / 3.0f, 1e-3);
    EXPECT_NEAR(v0.Y, 1, 1e-3);
    EXPECT_NEAR(v0.Z, 0, 1e-3);
    EXPECT_NEAR(v2.X, 1 / 3.0f, 1e-3);
    EXPECT_NEAR(v2.Y, 0, 1e-3);
}

TEST_F(BillboardDrawTest, AnUprightBillboardStandsOnTheVerticalPlaneThroughItsPosition) {
    // The camera looks down at 45 degrees from the front right.
    const D3DXVECTOR3 eye(6, 8, -6), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    Billboard* b = Make("hero", "walk");
    b->SetWorldPosition(D3DXVECTOR3(1, 0, 2));
    const std::vector<Plat_NullDrawRecord> flat = Draw(1 << 0);
    b->SetUpright(true);
    const std::vector<Plat_NullDrawRecord> upright = Draw(1 << 0);
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(upright.size(), 1u);
    // Seen from the eye nothing moves: each corner lies on its view ray.
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_NEAR(ScreenAt(upright[0], i).X, ScreenAt(flat[0], i).X, 0.05);
        EXPECT_NEAR(ScreenAt(upright[0], i).Y, ScreenAt(flat[0], i).Y, 0.05);
    }

    // In world space the corners lie on the vertical plane through (1, 0, 2)
    // whose normal is the heading from the eye.
    b->SetWorldVertices(true);
    const auto& draws = Draw(1 << 0);
    ASSERT_EQ(draws.size(), 1u);
    D3DXVECTOR3 heading(-6, 0, 6);
    D3DXVec3Normalize(&heading, &heading);
    float top = -1e9f;
    for (UINT i = 0; i < 4; ++i) {
        const BillboardWorldVertex v = WorldAt(draws[0], i);
        const D3DXVECTOR3 offset(v.X - 1, v.Y, v.Z - 2);
        EXPECT_NEAR(D3DXVec3Dot(&offset, &heading), 0, 1e-3);
        top = std::max(top, v.Y);
    }
    EXPECT_GT(top, 0.9f);
}

TEST_F(BillboardDrawTest, AGroundSplitBillboardLaysThePartBelowItsOriginOnTheGround) {
    const D3DXVECTOR3 eye(0, 8, -8), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    Fixture::KgaWriter w("KGX4");
    w.images = {{"a.png", 0}};
    w.pieces = {{0, 0, 0, 0, 32, 48, -16, -32}}; // 32 pixels above the origin, 16 below
    w.animes = {{"walk", "S100 P0"}};
    PutAnime("split.kgx", w);
    Billboard* b =
        Make("split", "walk",
             BILLBOARD_DEFAULT_FLAGS | BILLBOARD_UPRIGHT | BILLBOARD_GROUND_SPLIT | BILLBOARD_WORLD_VERTICES);
    b->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
    const auto& draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    const Plat_NullDrawRecord& d = draws[0];
    EXPECT_EQ(d.primitiveCount, 4u);
    EXPECT_EQ(d.indices, (std::vector<DWORD>{0, 1, 2, 2, 3, 0, 3, 2, 4, 4, 5, 3}));
    // Top edge and origin row stand on the plane z = 0; the bottom edge lies
    // on the ground in front of it.
    for (UINT i = 0; i < 4; ++i)
        EXPECT_NEAR(WorldAt(d, i).Z, 0, 1e-3) << i;
    // Seen from above the standing part keeps its size on screen, so it
    // stands taller than its 32 pixels.
    EXPECT_GT(WorldAt(d, 0).Y, 2 / 3.0f);
    EXPECT_NEAR(WorldAt(d, 2).Y, 0, 1e-3);
    for (UINT i = 4; i < 6; ++i) {
        EXPECT_NEAR(WorldAt(d, i).Y, 0, 1e-3) << i;
        EXPECT_LT(WorldAt(d, i).Z, -0.1f) << i;
    }
    // The origin row's texture row is the image's row of the origin.
    EXPECT_FLOAT_EQ(WorldAt(d, 2).V, 32 / 64.0f);
    EXPECT_FLOAT_EQ(WorldAt(d, 2).U, 32 / 64.0f);
    EXPECT_FLOAT_EQ(WorldAt(d, 3).U, 0);

    // The lists grow by the split kind's counts; a turned billboard stands
    // upright without the split.
    EXPECT_EQ(core().GetDrawLists().NeedWorldVertices, 14);
    EXPECT_EQ(core().GetDrawLists().NeedIndices, 24);
    b->SetRotation(0, 0.5f, 0);
    const auto& turned = Draw();
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(turned[0].primitiveCount, 2u);
}

TEST_F(BillboardDrawTest, WorldQuadsDrawInEachPiecesOwnFrame) {
    Billboard* b = Make("hero", "walk");
    b->SetWorldPosition(D3DXVECTOR3(2, 0, 0));
    ASSERT_EQ(core().Render(0), 1);
    BillboardDrawLists& lists = core().GetDrawLists();
    BillboardBuildState& build = core().GetBuildState();
    BillboardDrawItem item = lists.Items[0];
    item.Kind = BILLBOARD_DRAW_WORLD_QUADS;
    lists.Pieces.clear();
    {
        DynamicBufferLock world(lists.WorldVertices, true, true);
        DynamicBufferLock indices(lists.Indices, true, true);
        ASSERT_TRUE(BillboardDraw_BuildItem(build, item));
    }
    EXPECT_TRUE(item.WorldVertices);
    EXPECT_EQ(item.VertexCount, 8);
    EXPECT_EQ(item.PieceCount, 2);

    BillboardRenderState& state = core().GetRenderState();
    state.Begin();
    state.Mask = 0xFF;
    Null()->ClearRecords();
    BillboardDraw_DrawItem(lists, state, item);
    state.End();
    const auto& draws = Null()->Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fvf, BILLBOARD_WORLD_FVF);
    const BillboardWorldVertex v2 = WorldAt(draws[0], 2);
    EXPECT_FLOAT_EQ(v2.X, 32 / 48.0f);
    EXPECT_FLOAT_EQ(v2.Y, 1);
    EXPECT_FLOAT_EQ(v2.Z, 0);
    // The piece's transform puts its far corner at the figure's foot.
    const D3DXMATRIX& world = *reinterpret_cast<const D3DXMATRIX*>(&draws[0].state.world[0]);
    D3DXVECTOR3 corner(v2.X, v2.Y, v2.Z), placed;
    D3DXVec3TransformCoord(&placed, &corner, &world);
    EXPECT_NEAR(placed.x, 2 + 1 / 3.0f, 1e-4);
    EXPECT_NEAR(placed.y, 0, 1e-4);

    // A draw the device refuses is logged by its result, and the next piece
    // is still tried.
    item.VertexCount = 100000;
    folders->ClearLog();
    Null()->ClearRecords();
    state.Begin();
    state.Mask = 0xFF;
    BillboardDraw_DrawItem(lists, state, item);
    state.End();
    EXPECT_TRUE(Null()->Draws().empty());
    int refusals = 0;
    for (const std::string& line : folders->Lines())
        refusals += line == "D3DERR_INVALIDCALL";
    EXPECT_EQ(refusals, 2);

    // Lists without room drop the item.
    BillboardDrawItem tight = lists.Items[0];
    lists.ScreenVertices.Resize(3);
    DynamicBufferLock screen(lists.ScreenVertices, true, true);
    DynamicBufferLock indices(lists.Indices, true, true);
    EXPECT_FALSE(BillboardDraw_BuildItem(build, tight));
}

// ---- Glow -------------------------------------------------------------------

TEST_F(BillboardDrawTest, TheGlowPassDrawsAdditivelyWithHalfTexturesEnlarged) {
    Billboard* b = Make("hero", "walk", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_GLOW | BILLBOARD_GLOW_HALF);
    b->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
    const auto& draws = Draw();
    ASSERT_EQ(draws.size(), 4u);
    struct Expect {
        DWORD source, dest;
        D3DCOLOR diffuse;
        bool half;
    };
    const Expect expected[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFFFFFFFF, false}, // the figure
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFFFFFFFF, false},     // its shadow darkens
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x7FFFFFFF, true},          // the figure glows
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x7FFFFFFF, true},      // darkening stays darkening
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].state.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
        EXPECT_EQ(draws[i].state.renderStates[D3DRS_SRCBLEND], expected[i].source);
        EXPECT_EQ(draws[i].state.renderStates[D3DRS_DESTBLEND], expected[i].dest);
        EXPECT_EQ(ScreenAt(draws[i], 0).Diffuse, expected[i].diffuse);
        const int32_t image = static_cast<int32_t>(i % 2);
        EXPECT_EQ(draws[i].state.textures[0], b->GetShare()->GetImageD3DTexture(image, expected[i].half));
    }
    EXPECT_NE(b->GetShare()->GetImageD3DTexture(0, true), b->GetShare()->GetImageD3DTexture(0, false));
    // The glowing figure is 1.075 times as wide.
    const float normal = ScreenAt(draws[0], 1).X - ScreenAt(draws[0], 0).X;
    const float glowing = ScreenAt(draws[2], 1).X - ScreenAt(draws[2], 0).X;
    EXPECT_NEAR(glowing / normal, 1.075, 1e-3);

    // Without half-size glow the full textures serve; a mask draws only its
    // blend indices.
    b->SetGlowHalf(false);
    const auto& full = Draw(1 << BILLBOARD_BLEND_ADD);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].state.textures[0], b->GetShare()->GetImageD3DTexture(0, false));
    // After the pass the device blends as before it.
    DWORD source = 0;
    D3DApp->Device->GetRenderState(D3DRS_SRCBLEND, &source);
    EXPECT_EQ(source, static_cast<DWORD>(D3DBLEND_ONE));
}

TEST(BillboardBlendTable, BlendSetsAndTheGlowPassChooseTheBlendIndex) {
    struct Case {
        int32_t set;
        bool glow;
        int32_t byMode[5]; // image modes 0 to 4
    };
    const Case cases[] = {
        {0, false, {0, 1, 2, 3, 0}}, {4, false, {0, 1, 2, 3, 0}}, {6, false, {0, 1, 2, 3, 0}},
        {1, false, {1, 1, 2, 3, 1}}, {2, false, {2, 2, 2, 2, 2}}, {3, false, {3, 3, 3, 3, 3}},
        {5, false, {5, 5, 5, 5, 5}}, {0, true, {2, 2, 2, 3, 2}},  {1, true, {2, 2, 2, 3, 2}},
        {5, true, {5, 5, 5, 5, 5}},  {9, false, {0, 1, 2, 3, 0}}, // an unknown set blends as set 0
    };
    for (const Case& c : cases)
        for (int32_t m = 0; m < 5; ++m)
            EXPECT_EQ(BillboardDraw_BlendIndex(c.set, m, c.glow), c.byMode[m])
                << "set " << c.set << " glow " << c.glow << " mode " << m;
}

// ---- Tracks -----------------------------------------------------------------

TEST_F(BillboardDrawTest, ExtraTracksDrawInTheirLayeringOrder) {
    // A cape drawn behind the figure on page 0 by its layering rules.
    Fixture::KgaWriter cape("KGX4");
    cape.images = {{"b.png", 0}};
    cape.pieces = {{0, 0, 0, 0, 16, 16, -8, -40}};
    cape.animes = {{"@CLOTH", "[TOTALORDER,-1]"}};
    PutAnime("cape.kgx", cape);
    Fixture::KgaWriter plain = cape;
    plain.animes = {{"idle", "P0"}};
    PutAnime("scarf.kgx", plain);

    Billboard* b = Make("hero", "walk");
    BillboardShare* scarf = b->LoadExtra("scarf");
    ASSERT_NE(scarf, nullptr);
    const auto& kept = Draw(1 << 0);
    ASSERT_EQ(kept.size(), 2u); // without layering data: track order
    EXPECT_EQ(kept[0].vertexCount, 8u);
    EXPECT_EQ(kept[1].vertexCount, 4u);

    ASSERT_EQ(b->RemoveExtra(scarf), 1);
    ASSERT_NE(b->LoadExtra("cape"), nullptr);
    const auto& layered = Draw(1 << 0);
    ASSERT_EQ(layered.size(), 2u);
    EXPECT_EQ(layered[0].vertexCount, 4u); // the cape first
    EXPECT_EQ(layered[1].vertexCount, 8u);
}

// ---- Anchor points and bounds -----------------------------------------------

TEST_F(BillboardDrawTest, AnchorPointsFollowTheBillboard) {
    Billboard* flat = Make("flat", "idle");
    flat->SetRenderPosition(D3DXVECTOR3(100, 200, 0));
    EXPECT_EQ(flat->GetPointCount(0), 1);
    EXPECT_EQ(flat->GetPointCount(3), -1);
    D3DXVECTOR3 p;
    ASSERT_EQ(flat->GetPointRender(0, 0, &p), 1);
    EXPECT_FLOAT_EQ(p.x, 105);
    EXPECT_FLOAT_EQ(p.y, 190);
    flat->SetMirrorX(true);
    ASSERT_EQ(flat->GetPointClient(0, 0, &p), 1); // an 800 x 600 target: client is render
    EXPECT_FLOAT_EQ(p.x, 95);
    EXPECT_EQ(flat->GetPointRender(0, 1, &p), 0);
    EXPECT_TRUE(std::isnan(p.x));

    Billboard* hero = Make("hero", "walk");
    hero->SetWorldPosition(D3DXVECTOR3(1, 0, 0));
    ASSERT_EQ(core().Render(0), 1); // the core's view
    ASSERT_EQ(hero->GetPointRender(0, 0, &p), 1);
    const D3DXVECTOR3 head = Projected(D3DXVECTOR3(1, 1, 0));
    EXPECT_NEAR(p.x, head.x, 1e-3);
    EXPECT_NEAR(p.y, head.y, 1e-3);
    ASSERT_EQ(hero->GetPointWorld(0, 0, &p), 1);
    EXPECT_NEAR(p.x, 1, 1e-3);
    EXPECT_NEAR(p.y, 1, 1e-3);

    Billboard unbound;
    EXPECT_EQ(unbound.GetPointCount(0), -1);
    EXPECT_EQ(unbound.GetPointWorld(0, 0, &p), 0);
    EXPECT_TRUE(std::isnan(p.y));
}

TEST_F(BillboardDrawTest, BoundsCoverThePiecesOnShow) {
    Billboard* flat = Make("flat", "idle");
    flat->SetRenderPosition(D3DXVECTOR3(100.25f, 200.75f, 0));
    D3DXVECTOR2 low, high;
    ASSERT_EQ(flat->GetBoundsRender(&low, &high), 1);
    EXPECT_FLOAT_EQ(low.x, 92.25f);
    EXPECT_FLOAT_EQ(low.y, 184.75f);
    EXPECT_FLOAT_EQ(high.x, 108.25f);
    EXPECT_FLOAT_EQ(high.y, 200.75f);
    RECT r;
    ASSERT_EQ(flat->GetBoundsRect(&r), 1);
    EXPECT_EQ(r.left, 92);
    EXPECT_EQ(r.top, 185);
    EXPECT_EQ(r.right, 108);
    EXPECT_EQ(r.bottom, 201);
    flat->SetVisible(false);
    EXPECT_EQ(flat->GetBoundsClient(&low, &high), 0);

    Billboard* hero = Make("hero", "walk");
    hero->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(core().Render(0), 1);
    ASSERT_EQ(hero->GetBoundsRender(&low, &high), 1);
    const D3DXVECTOR3 top = Projected(D3DXVECTOR3(-1 / 3.0f, 1, 0));
    const D3DXVECTOR3 foot = Projected(D3DXVECTOR3(1 / 3.0f, -1 / 12.0f, 0)); // the shadow reaches below
    EXPECT_NEAR(low.x, top.x, 1e-3);
    EXPECT_NEAR(low.y, top.y, 1e-3);
    EXPECT_NEAR(high.x, foot.x, 1e-3);
    EXPECT_NEAR(high.y, foot.y, 1e-3);
    Billboard unbound;
    EXPECT_EQ(unbound.GetBoundsRender(&low, &high), 0);
}

} // namespace
