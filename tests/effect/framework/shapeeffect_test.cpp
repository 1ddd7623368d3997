// Shape meshes and shape effects on the recording null device: what each
// builder lays out, the colour and alpha fills, screen-projected texture
// coordinates, the effect's tracks and life, and the states it draws under.
#include "effect/framework/ShapeEffect.h"

#include <cmath>
#include <limits>
#include <vector>

#include "effect/framework/EffectColor.h"
#include "tests/effect/EffectFixture.h"

namespace {

constexpr UVRect Whole{0, 0, 1, 1};

// Copies the vertices and indices of a mesh out of its buffers, so that tests can look at them
// after the unlock.
class ShapeTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectView().BeginFrame();
    }

    static std::vector<ShapeVertex> Vertices(CShapeMesh& mesh) {
        std::vector<ShapeVertex> out;
        // A mesh without buffers, or a lock that fails, gives an empty list, which the size checks
        // of the tests then catch.
        if (!mesh.buffers) return out;
        const UINT n = mesh.buffers->vertices.count;
        const ShapeVertex* v = mesh.buffers->LockVertices(0, n, D3DLOCK_READONLY);
        if (!v) return out;
        out.assign(v, v + n);
        mesh.buffers->UnlockVertices();
        return out;
    }
    static std::vector<uint16_t> Indices(CShapeMesh& mesh) {
        std::vector<uint16_t> out;
        const UINT n = mesh.buffers ? mesh.buffers->indices.count : 0;
        // With no indices the lock is left out and the null pointer leads to the empty result.
        const uint16_t* q = n ? mesh.buffers->LockIndices(0, n, D3DLOCK_READONLY) : nullptr;
        if (!q) return out;
        out.assign(q, q + n);
        mesh.buffers->UnlockIndices();
        return out;
    }
    // Row i's colour of a mesh one column wide.
    static D3DCOLOR Row(const std::vector<ShapeVertex>& v, int32_t columns, int32_t i) {
        // Takes the first vertex of the row. With one column a row has two vertices, so row 2
        // starts at index 4.
        return v[static_cast<size_t>(i * (columns + 1))].colour;
    }
};

// Compares position and texture coordinates but not the colour. The second coordinate is called t
// because v is already the vertex.
void ExpectVertex(const ShapeVertex& v, D3DXVECTOR3 p, float u, float t) {
    EXPECT_NEAR(v.x, p.x, 1e-6);
    EXPECT_NEAR(v.y, p.y, 1e-6);
    EXPECT_NEAR(v.z, p.z, 1e-6);
    EXPECT_NEAR(v.u, u, 1e-6);
    EXPECT_NEAR(v.v, t, 1e-6);
}

TEST_F(ShapeTest, ATubeOfSixteenColumnsIsAFrustum) {
    CShapeMesh mesh(0xFF102030);
    ASSERT_TRUE(mesh.BuildTube(16, 1, 1.0f, 0.5f));
    const std::vector<ShapeVertex> v = Vertices(mesh);
    const std::vector<uint16_t> q = Indices(mesh);
    // 17 vertices a row, the seam being stored twice, times two rows.
    ASSERT_EQ(v.size(), 34u);
    // 16 cells of two triangles with three indices each.
    ASSERT_EQ(q.size(), 96u);
    // Radius 1 at height 1 (row 0), 0.5 at height 0; the seam at -z.
    ExpectVertex(v[0], {0, 1, -1}, 0, 0);
    // Column 4 of 16 is a quarter turn from the seam, which leads to +x and u 0.25.
    ExpectVertex(v[4], {1, 1, 0}, 0.25f, 0);
    // In the same place as vertex 0 but with u 1, so that the last column does not run the texture
    // backwards to 0.
    ExpectVertex(v[16], {0, 1, -1}, 1, 0);
    // Row 1 starts at index 17, with the second radius and v 1.
    ExpectVertex(v[17], {0, 0, -0.5f}, 0, 1);
    ExpectVertex(v[21], {0.5f, 0, 0}, 0.25f, 1);
    for (const ShapeVertex& x : v)
        EXPECT_EQ(x.colour, 0xFF102030u);
    // Two triangles a cell: d, d+1, e and d+1, e+1, e.
    EXPECT_EQ(std::vector<uint16_t>(q.begin(), q.begin() + 12),
              (std::vector<uint16_t>{0, 1, 17, 1, 18, 17, 1, 2, 18, 2, 19, 18}));
    EXPECT_EQ(mesh.buffers->vertices.fvf, 322u);
    EXPECT_EQ(mesh.buffers->indices.format, D3DFMT_INDEX16);
}

TEST_F(ShapeTest, EachBuilderLaysItsCornersOut) {
    // The build functions are lambdas that capture nothing, so they convert to plain function
    // pointers and one table can hold every shape.
    struct Case {
        const char* name;
        bool (*build)(CShapeMesh&);
        int32_t columns;
        int vertex; // index of (i, j) = i (columns + 1) + j
        D3DXVECTOR3 position;
        float u, v;
    };
    // With 4 columns a row has 5 vertices. Index 6 is therefore row 1, column 1: on the sphere
    // halfway from pole to pole and a quarter turn round, at -x, and on the tube at radius (1 +
    // 0.5) / 2 = 0.75. In the half band v still reaches 1 on its last row, because the texture is
    // spread over the band that is built and not over the full sphere.
    const Case cases[] = {
        {"sphere top pole",
         [](CShapeMesh& m) { return m.BuildSphereBand(4, 2, 0, 3.1415927f); },
         4,
         0,
         {0, 1, 0},
         0,
         0},
        {"sphere equator",
         [](CShapeMesh& m) { return m.BuildSphereBand(4, 2, 0, 3.1415927f); },
         4,
         6,
         {-1, 0, 0},
         0.25f,
         0.5f},
        {"sphere bottom pole",
         [](CShapeMesh& m) { return m.BuildSphereBand(4, 2, 0, 3.1415927f); },
         4,
         14,
         {0, -1, 0},
         1,
         1},
        {"half band's last row",
         [](CShapeMesh& m) { return m.BuildSphereBand(4, 2, 0, 1.5707964f); },
         4,
         10,
         {0, 0, 1},
         0,
         1},
        {"tube middle row",
         [](CShapeMesh& m) { return m.BuildTube(4, 2, 1, 0.5f); },
         4,
         6,
         {0.75f, 0.5f, 0},
         0.25f,
         0.5f},
        {"plane first corner", [](CShapeMesh& m) { return m.BuildPlane(2, 2); }, 2, 0, {-1, 0, 1}, 0, 0},
        {"plane last corner", [](CShapeMesh& m) { return m.BuildPlane(2, 2); }, 2, 8, {1, 0, -1}, 1, 1},
        {"plane middle", [](CShapeMesh& m) { return m.BuildPlane(2, 2); }, 2, 4, {0, 0, 0}, 0.5f, 0.5f},
        {"disc centre", [](CShapeMesh& m) { return m.BuildDisc(4, 2); }, 4, 2, {0, 0, 0}, 0.5f, 0.5f},
        {"disc rim at +x", [](CShapeMesh& m) { return m.BuildDisc(4, 2); }, 4, 10, {1, 0, 0}, 1, 0.5f},
        {"disc rim at +z", [](CShapeMesh& m) { return m.BuildDisc(4, 2); }, 4, 11, {0, 0, 1}, 0.5f, 1},
        {"disc half ring", [](CShapeMesh& m) { return m.BuildDisc(4, 2); }, 4, 7, {-0.5f, 0, 0}, 0.25f, 0.5f},
    };
    // The disc cases follow from u = 0.5 + x / 2 and v = 0.5 + z / 2. Index 7 is ring 1 of 2,
    // column 2 of 4: half a turn from +x at radius 0.5, so x is -0.5 and u is 0.25. All five
    // vertices of ring 0 lie on the centre, which is why index 2 is there as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CShapeMesh mesh(0xFFFFFFFF);
        ASSERT_TRUE(c.build(mesh));
        const std::vector<ShapeVertex> v = Vertices(mesh);
        // Stops before a vertex beyond the end is read if a builder made too few.
        ASSERT_GT(v.size(), static_cast<size_t>(c.vertex));
        ExpectVertex(v[static_cast<size_t>(c.vertex)], c.position, c.u, c.v);
    }
}

TEST_F(ShapeTest, AGridWithoutCellsOrBeyondSixteenBitIndicesIsRefused) {
    CShapeMesh mesh(0);
    EXPECT_FALSE(mesh.BuildTube(0, 4, 1, 1));
    // A refused size leaves an empty mesh without buffers.
    EXPECT_EQ(mesh.buffers, nullptr);
    EXPECT_FALSE(mesh.BuildPlane(3, -1));
    // 301 x 301 vertices are more than a 16-bit index can tell apart.
    EXPECT_FALSE(mesh.BuildDisc(300, 300)); // 90601 vertices
    // 256 x 256 is exactly the limit, since the highest index is then 65535.
    EXPECT_TRUE(mesh.BuildPlane(255, 255)); // 65536
    EXPECT_FALSE(mesh.BuildGrid(0, 0));
    // The refused grid has also dropped the buffers of the plane built just before, so a failed
    // build does not leave the old shape in place.
    EXPECT_EQ(mesh.buffers, nullptr);
    // Without buffers the fills and the draw report false instead of touching memory.
    EXPECT_FALSE(mesh.SetColour(1));
    EXPECT_FALSE(mesh.Draw());
}

TEST_F(ShapeTest, ColourAndAlphaFillsGoRowByRow) {
    CShapeMesh mesh(0xFFFFFFFF);
    // One column and two rows give three rows of two vertices, so the middle row shows the
    // interpolation halfway.
    ASSERT_TRUE(mesh.BuildTube(1, 2, 1, 1));
    ASSERT_TRUE(mesh.SetColourGradient(ColorFromARGB(0xFFFF0000), ColorFromARGB(0x800000FF), Ease_Linear));
    std::vector<ShapeVertex> v = Vertices(mesh);
    EXPECT_EQ(Row(v, 1, 0), 0xFFFF0000u);
    // Each channel is interpolated and truncated separately: alpha from 255 to 128 gives 191.5, so
    // 0xBF, and red and blue give 127.5, so 0x7F.
    EXPECT_EQ(Row(v, 1, 1), 0xBF7F007Fu);
    EXPECT_EQ(Row(v, 1, 2), 0x800000FFu);
    // Both vertices of a row get the same colour; the gradient runs only down the rows.
    EXPECT_EQ(v[1].colour, Row(v, 1, 0));
    // The mesh remembers the colour of the top row as its own.
    EXPECT_EQ(mesh.colour, 0xFFFF0000u);

    struct Case {
        int32_t a0, a1;
        EaseFn easing;
        uint32_t rows[3];
    };
    // Square easing takes the middle row to 0.5 x 0.5 x 200 = 50, and a null easing counts as
    // linear. Values are limited to 0 to 255 after the interpolation: limiting the ends of -5 to
    // 300 first would give 127 in the middle and not 147.
    const Case cases[] = {
        {0, 200, Ease_Square, {0, 50, 200}}, {300, 300, Ease_Linear, {255, 255, 255}},
        {-5, -5, Ease_Linear, {0, 0, 0}},    {-5, 300, Ease_Linear, {0, 147, 255}}, // -5 + trunc(152.5)
        {200, 0, nullptr, {200, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << " to " << c.a1);
        ASSERT_TRUE(mesh.SetAlphaGradient(c.a0, c.a1, c.easing));
        v = Vertices(mesh);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Row(v, 1, i) >> 24, c.rows[i]) << "row " << i;
            // The alpha fills leave the red, green and blue of the gradient set earlier as they
            // were.
            EXPECT_EQ(Row(v, 1, i) & 0xFFFFFF, (i == 0 ? 0xFF0000u : i == 1 ? 0x7F007Fu : 0x0000FFu));
        }
    }
    ASSERT_TRUE(mesh.SetAlpha(300));
    // Index 3 is the second vertex of row 1. Its alpha is limited to 255 and it keeps the colour
    // of its own row.
    EXPECT_EQ(Vertices(mesh)[3].colour, 0xFF7F007Fu);
    EXPECT_EQ(mesh.colour >> 24, 255u);
    ASSERT_TRUE(mesh.SetAlpha(-5));
    // Index 5 is in the last row, which is blue, and -5 is limited to alpha 0.
    EXPECT_EQ(Vertices(mesh)[5].colour, 0x000000FFu);
    // Unlike the alpha fills, this replaces all four channels on every row, so the gradient is
    // gone.
    ASSERT_TRUE(mesh.SetColour(0x80123456));
    for (const ShapeVertex& x : Vertices(mesh))
        EXPECT_EQ(x.colour, 0x80123456u);
    EXPECT_EQ(mesh.colour, 0x80123456u);
}

TEST_F(ShapeTest, ProjectedCoordinatesSampleThePixelCentres) {
    CShapeMesh mesh(0xFFFFFFFF);
    // Two columns and one ring give three vertices a ring, so index 0 is at the centre and index 3
    // is the first on the rim, at (1, 0, 0).
    ASSERT_TRUE(mesh.BuildDisc(2, 1));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ASSERT_TRUE(mesh.ProjectUV(identity, 800, 600));
    std::vector<ShapeVertex> v = Vertices(mesh);
    // The centre lands on pixel (400, 300); (1, 0, 0) at depth 10 thirty
    // pixels to its right.
    EXPECT_FLOAT_EQ(v[0].u, 400.5f / 800);
    // Half a pixel is added before the division by the target height, so the coordinate hits the
    // centre of pixel 300 and not its edge.
    EXPECT_FLOAT_EQ(v[0].v, 300.5f / 600);
    EXPECT_NEAR(v[3].u, 430.5f / 800, 1e-5);
    EXPECT_FLOAT_EQ(v[3].v, 300.5f / 600);
    // Through a matrix, into a texture of another size.
    D3DXMATRIX up;
    D3DXMatrixTranslation(&up, 0, 1, 0);
    ASSERT_TRUE(mesh.ProjectUV(up, 1024, 1024));
    v = Vertices(mesh);
    // The pixel still comes from the screen of 800 by 600; only the divisor changes to the size
    // given, 1024.
    EXPECT_NEAR(v[0].u, 400.5f / 1024, 1e-5);
    EXPECT_NEAR(v[0].v, 270.5f / 1024, 1e-4);
    // An empty target is refused, as the coordinates would be divided by zero.
    EXPECT_FALSE(mesh.ProjectUV(identity, 0, 600));
}

TEST_F(ShapeTest, AShapeWithoutLifeEndsAtItsFirstUpdateUnlessItsFinisherKeepsIt) {
    // The constructor enters the shape in the manager, which deletes it when it ends. The pointer
    // must not be used after the update.
    auto* shape = new CShapeEffect(ShapeDesc({0, 0, 0}, 1.0f, 0, 0xFFFFFFFF, Whole), 0.0f, 2);
    // With a life of 0 even an update of no time reaches the end.
    Effect_UpdateAll(0);
    EXPECT_TRUE(Effect_Manager().effects.IsEmpty());
    (void)shape;

    // A lambda without captures can reach a static but not an ordinary local. It is set to 0 in a
    // statement of its own because a static keeps its value if the test is run again in the same
    // process.
    static int finishes;
    finishes = 0;
    auto* kept = new CShapeEffect(ShapeDesc({0, 0, 0}, 1.0f, 0, 0xFFFFFFFF, Whole), 0.5f, 2);
    // Returning true keeps the shape alive. The first two calls do so, and the third lets it go.
    kept->onFinished = [](CShapeEffect*) { return ++finishes < 3; };
    Effect_UpdateAll(0);
    Effect_UpdateAll(0.25f);
    // At 0.25 s of a life of 0.5 s the finisher has not been asked yet.
    EXPECT_EQ(finishes, 0);
    Effect_UpdateAll(0.25f);
    Effect_UpdateAll(0.25f);
    // Asked at 0.5 s and again at 0.75 s: a shape that is kept past its end asks its finisher at
    // every further update.
    EXPECT_EQ(finishes, 2);
    EXPECT_EQ(Effect_Manager().liveCount[2], 1);
    Effect_UpdateAll(0.25f);
    EXPECT_EQ(finishes, 3);
    EXPECT_EQ(Effect_Manager().liveCount[2], 0);
}

TEST_F(ShapeTest, TracksMoveTheShapeAndRefillItsColours) {
    auto* shape = new CShapeEffect(ShapeDesc({0, 0, 0}, 2.0f, 0, 0xFF000000, Whole), 1.0f, 2);
    ASSERT_TRUE(shape->mesh.BuildTube(1, 2, 1, 1));
    // The tracks run from the shape's own values to these targets over its life of 1 s, so at 0.5
    // s the position is halfway from 0 to 4 and the scale halfway from 2 to 4.
    shape->positionTrack.SetVec3({4, 0, 0}, Ease_Linear, Track_LerpVec3);
    shape->scaleTrack.SetVec3({4, 4, 4}, Ease_Linear, Track_LerpVec3);
    shape->rotationTrack.SetFloat(1.0f, Ease_Linear, Track_LerpFloat);
    // This track adds its value times the fraction to the starting window instead of heading for a
    // target: half of 1 added to both v edges turns 0 to 1 into 0.5 to 1.5.
    shape->uvTrack.Set({0, 1, 0, 1}, Ease_Linear, Track_Offset<UVRect>); // scrolls 1 a second
    shape->colourATrack.Set(ColorFromARGB(0xFFFFFFFF), Ease_Linear, Track_LerpColor);
    shape->colourBTrack.Set(ColorFromARGB(0xFFFFFFFF), Ease_Linear, Track_LerpColor);
    Effect_UpdateAll(0);
    Effect_UpdateAll(0.5f);
    EXPECT_EQ(shape->position, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(shape->scale, D3DXVECTOR3(3, 3, 3));
    EXPECT_FLOAT_EQ(shape->rotation, 0.5f);
    EXPECT_EQ(shape->uv, (UVRect{0, 0.5f, 1, 1.5f}));
    // Both ends equal: one colour on every row.
    std::vector<ShapeVertex> v = Vertices(shape->mesh);
    // Halfway from 0 to 255 is 127.5, truncated to 0x7F. Alpha is 255 at both ends and stays
    // there.
    for (const ShapeVertex& x : v)
        EXPECT_EQ(x.colour, 0xFF7F7F7Fu);
    EXPECT_EQ(shape->colourA, 0xFF7F7F7Fu);

    // Ends apart: a gradient down the rows with the shape's easing.
    shape->colourBTrack.Set(ColorFromARGB(0xFF000000), Ease_Linear, Track_LerpColor);
    // The time is now 0.75 s, so the top is at 0.75 x 255 = 191, or 0xBF. The other end goes from
    // black to black and stays 0.
    Effect_UpdateAll(0.25f);
    v = Vertices(shape->mesh);
    EXPECT_EQ(Row(v, 1, 0), 0xFFBFBFBFu);
    // Half of 191.25 is 95.6, truncated to 0x5F.
    EXPECT_EQ(Row(v, 1, 1), 0xFF5F5F5Fu);
    EXPECT_EQ(Row(v, 1, 2), 0xFF000000u);

    // The alpha track scales the base alphas: 0 at the top, 255 x f below.
    shape->SetAlphaA(0);
    shape->alphaTrack.SetFloat(0.0f, Ease_Linear, Track_LerpFloat);
    // An update of no time evaluates the tracks again and refills the vertices while the clock
    // stays at 0.75 s.
    Effect_UpdateAll(0.0f);
    v = Vertices(shape->mesh);
    EXPECT_EQ(Row(v, 1, 0) >> 24, 0u);
    EXPECT_EQ(Row(v, 1, 2) >> 24, 63u); // 255 x (1 - 0.75)
    // The scaled alpha is stored in the shape's colour too, not only in the vertices.
    EXPECT_EQ(shape->colourB >> 24, 63u);
}

TEST_F(ShapeTest, AnAxisTurnsUpOntoItAndAnUnusableOneKeepsUp) {
    CShapeEffect shape(ShapeDesc({1, 2, 3}, 2.0f, 0, 0xFFFFFFFF, Whole), 1.0f, 2);
    // Sends +Y through the world matrix as a direction, so the position has no part in it and the
    // length of the result is the scale.
    auto up = [&] {
        const D3DXMATRIX m = shape.WorldMatrix();
        const D3DXVECTOR3 y(0, 1, 0);
        D3DXVECTOR3 out;
        D3DXVec3TransformNormal(&out, &y, &m);
        return out;
    };
    // A comparison with NaN is false, so a matrix spoiled by a bad axis fails here rather than
    // passing unnoticed.
    auto near = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    EXPECT_TRUE(near(up(), {0, 2, 0}));
    const D3DXVECTOR3 x(3, 0, 0);
    shape.SetAxis(&x);
    // The axis has length 3 but the result has length 2: only its direction is used, and the size
    // still comes from the scale.
    EXPECT_TRUE(near(up(), {2, 0, 0}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // None of these can be normalised: the first has no length, the second is not a number, and
    // the square of 1e30 overflows a float to infinity.
    for (const D3DXVECTOR3& bad :
         {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(nan, 1, 0), D3DXVECTOR3(1e30f, 1e30f, 0)}) {
        shape.SetAxis(&bad);
        const D3DXVECTOR3 u = up();
        EXPECT_TRUE(near(u, {0, 2, 0})) << u.x << " " << u.y << " " << u.z;
    }
    // Without the axis mode the shape turns about the axis; a zero axis
    // leaves it turning about +Y.
    const D3DXVECTOR3 zero(0, 0, 0);
    // Null leaves the axis mode. The axis is then written directly, as the turn below uses it as
    // the line to turn about.
    shape.SetAxis(nullptr);
    shape.axis = zero;
    shape.rotation = 1.5707964f;
    const D3DXMATRIX m = shape.WorldMatrix();
    const D3DXVECTOR3 ex(1, 0, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &ex, &m);
    // In the left-handed system of Direct3D a quarter turn about +Y takes +x to -z, and the scale
    // makes it 2 long.
    EXPECT_TRUE(near(out, {0, 0, -2}));
    // The position is in the fourth row and is not scaled: x stays 1 and z stays 3.
    EXPECT_EQ(m._41, 1);
    EXPECT_EQ(m._43, 3);
}

TEST_F(ShapeTest, ADrawSetsItsStatesAndPutsThemBack) {
    IDirect3DDevice9* device = D3DApp->Device;
    // This plane and the culling mode set below differ from what the shape uses, so the checks
    // after the draw show whether the old values came back.
    const float outer[4] = {0, 0, 1, 5};
    device->SetClipPlane(0, outer);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    PutEffectPng("ring", 0xFFFFFFFF);
    // The window is 1 wide and 2 high and starts at u 0.25, the numbers expected in the texture
    // matrix below.
    auto* shape = new CShapeEffect(ShapeDesc({0, 0, 0}, 1.0f, 0, 0xFFFFFFFF, {0.25f, 0, 1.25f, 2}), 1.0f, 2);
    ASSERT_TRUE(shape->mesh.BuildTube(8, 1, 1, 1));
    ASSERT_TRUE(shape->LoadTexture("ring"));
    shape->clipEnabled = 1;
    const float plane[4] = {0, 1, 0, -0.5f};
    std::copy(plane, plane + 4, shape->clipPlane);
    shape->addressMode = D3DTADDRESS_MIRROR;
    shape->depthTest = 0;
    Effect_UpdateAll(0);
    // Drops earlier records, so that the one draw found is the shape's.
    Null()->ClearRecords();
    Effect_DrawLayer(2);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    // A reference into the device's list of records. It must not be used after the next
    // ClearRecords.
    const Plat_NullDrawRecord& r = Null()->Draws()[0];
    EXPECT_EQ(r.kind, Plat_D3DDrawKind::IndexedPrimitive);
    // 8 columns and one row make 8 cells of two triangles.
    EXPECT_EQ(r.primitiveCount, 16u);
    EXPECT_EQ(r.fvf, SHAPE_FVF);
    EXPECT_EQ(r.state.textures[0], static_cast<IDirect3DBaseTexture9*>(shape->texture->Texture));
    EXPECT_EQ(std::vector<float>(r.state.clipPlanes[0], r.state.clipPlanes[0] + 4),
              std::vector<float>(plane, plane + 4));
    const DWORD* rs = r.state.renderStates;
    EXPECT_EQ(rs[D3DRS_CLIPPLANEENABLE], 1u);
    EXPECT_EQ(rs[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(rs[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(rs[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(r.state.samplerStates[0][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_MIRROR));
    // The stage applies the texture matrix only when told how many coordinates to pass on, here
    // two.
    EXPECT_EQ(r.state.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_COUNT2));
    // With two texture coordinates the shift sits in the third row of the matrix, not in the
    // fourth as for positions. The diagonal holds the size of the window.
    const D3DMATRIX& t = r.state.textureTransforms[0];
    EXPECT_EQ(t._11, 1.0f);
    EXPECT_EQ(t._22, 2.0f);
    EXPECT_EQ(t._31, 0.25f);
    EXPECT_EQ(t._32, 0.0f);

    // Everything back as it was.
    float now[4];
    // The recorded state above is from the moment of the draw; from here on the device itself is
    // asked what was left behind.
    device->GetClipPlane(0, now);
    EXPECT_EQ(std::vector<float>(now, now + 4), std::vector<float>(outer, outer + 4));
    DWORD value = 0;
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_NE(value, 0u);
    device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTTFF_DISABLE));
    D3DMATRIX texture{};
    device->GetTransform(D3DTS_TEXTURE0, &texture);
    // The shift of 0.25 is gone, so a later draw does not inherit the window.
    EXPECT_EQ(texture._31, 0.0f);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    // GetTexture adds a reference to what it returns, which has to be given back if something was
    // still bound.
    if (bound) bound->Release();

    // Counter-clockwise culling when asked; unclipped without the flag.
    shape->cullCCW = 1;
    shape->clipEnabled = 0;
    // Only the flags have changed, so a second draw of the same shape shows that they are read at
    // each draw.
    Null()->ClearRecords();
    Effect_DrawLayer(2);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    EXPECT_EQ(Null()->Draws()[0].state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(Null()->Draws()[0].state.renderStates[D3DRS_CLIPPLANEENABLE], 0u);
}

} // namespace
