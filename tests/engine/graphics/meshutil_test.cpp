// Mesh helpers on the null device: merging with and without welding,
// positions in other formats, transforms and bounds, statistics of indexed
// vertices, and picking a mesh with the ray through a screen point.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/graphics/D3DMesh.h"
#include "engine/graphics/Math3D.h"
#include "engine/graphics/MeshUtil.h"
#include "tests/engine/D3DFixture.h"

namespace {

// The defaults describe a managed mesh with positions alone; a test sets just what it needs. The
// number of faces is not stored but follows from the indices, three to a face.
struct MeshSpec {
    DWORD fvf = D3DFVF_XYZ;
    std::vector<D3DXVECTOR3> positions;
    std::vector<uint16_t> indices;
    std::vector<DWORD> attributes;         // per face; 0 when empty
    std::vector<D3DXATTRIBUTERANGE> table; // set when not empty
    D3DCOLOR color = 0;                    // for D3DFVF_DIFFUSE
    DWORD options = D3DXMESH_MANAGED;
};

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class MeshUtilTest : public D3DFixture {
  protected:
    // Builds a mesh from the spec, or returns null when creation fails, which callers check with
    // ASSERT. The caller owns the result and must Release it. EXPECT is used inside because ASSERT
    // cannot return from a function that has a result.
    ID3DXMesh* Make(const MeshSpec& s) {
        ID3DXMesh* mesh = nullptr;
        // The number of indices must be a multiple of three: the division drops a remainder, but
        // the copy into the index buffer below takes the whole list.
        const DWORD faces = static_cast<DWORD>(s.indices.size() / 3);
        EXPECT_EQ(D3DXCreateMeshFVF(faces, static_cast<DWORD>(s.positions.size()), s.options, s.fvf,
                                    D3DApp->Device, &mesh),
                  S_OK);
        if (!mesh) return nullptr;
        // The step between vertices comes from the mesh, since a format with a normal or colour is
        // wider than a bare position.
        const DWORD stride = mesh->GetNumBytesPerVertex();
        BYTE* v = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), S_OK);
        for (size_t i = 0; i < s.positions.size(); ++i) {
            // The position comes first in a vertex, at offset 0. Parts other than position and
            // colour, such as normals, are not written here, so tests must not rely on them.
            std::memcpy(v + i * stride, &s.positions[i], sizeof(D3DXVECTOR3));
            if (s.fvf & D3DFVF_DIFFUSE)
                std::memcpy(v + i * stride + D3D_VertexColorOffset(s.fvf), &s.color, sizeof(D3DCOLOR));
        }
        mesh->UnlockVertexBuffer();
        // A 32-bit mesh has four-byte indices, so the 16-bit copy below would not fit it. It is
        // returned with vertices only, which is enough for the test that expects it to be refused.
        if (s.options & D3DXMESH_32BIT) return mesh;
        uint16_t* ib = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&ib)), S_OK);
        std::memcpy(ib, s.indices.data(), s.indices.size() * sizeof(uint16_t));
        mesh->UnlockIndexBuffer();
        DWORD* attr = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(0, &attr), S_OK);
        // A list shorter than the number of faces is filled up with 0, so an empty one puts the
        // whole mesh in attribute 0.
        for (DWORD f = 0; f < faces; ++f)
            attr[f] = f < s.attributes.size() ? s.attributes[f] : 0;
        mesh->UnlockAttributeBuffer();
        // Without a table the faces still have their attribute ids, but Table() returns an empty
        // list. The merge tests use this to tell the two kinds of mesh apart.
        if (!s.table.empty()) {
            EXPECT_EQ(mesh->SetAttributeTable(s.table.data(), static_cast<DWORD>(s.table.size())), S_OK);
        }
        return mesh;
    }

    // Steps by the mesh's own vertex size and copies just the leading position, so it reads wide
    // and narrow formats alike.
    static std::vector<D3DXVECTOR3> Positions(ID3DXMesh* mesh) {
        std::vector<D3DXVECTOR3> out(mesh->GetNumVertices());
        const BYTE* v = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&v), S_OK);
        for (size_t i = 0; i < out.size(); ++i)
            std::memcpy(&out[i], v + i * mesh->GetNumBytesPerVertex(), sizeof(D3DXVECTOR3));
        mesh->UnlockVertexBuffer();
        return out;
    }
    // Reads two bytes per index, so it must not be given a D3DXMESH_32BIT mesh.
    static std::vector<uint16_t> Indices(ID3DXMesh* mesh) {
        std::vector<uint16_t> out(mesh->GetNumFaces() * 3);
        const void* ib = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, const_cast<void**>(&ib)), S_OK);
        std::memcpy(out.data(), ib, out.size() * sizeof(uint16_t));
        mesh->UnlockIndexBuffer();
        return out;
    }
    // Asks twice: the call with a null buffer gives the number of ranges, the second fills a
    // vector of that size. With no ranges the second call is skipped.
    static std::vector<D3DXATTRIBUTERANGE> Table(ID3DXMesh* mesh) {
        DWORD n = 0;
        EXPECT_EQ(mesh->GetAttributeTable(nullptr, &n), S_OK);
        std::vector<D3DXATTRIBUTERANGE> out(n);
        if (n) {
            EXPECT_EQ(mesh->GetAttributeTable(out.data(), &n), S_OK);
        }
        return out;
    }

    static DynArray<uint16_t> List(std::initializer_list<uint16_t> items) {
        DynArray<uint16_t> list;
        for (uint16_t i : items)
            list.PushBack(i);
        return list;
    }
};

// A: a unit quad plus a fifth vertex on top of the first, used by a
// degenerate third face (two attribute ranges). B: one coloured triangle in a
// wider format whose first vertex lies 0.005 from A's second and whose third
// lies 0.02 from A's third.
MeshSpec MergeA(bool table) {
    // Vertices 0 and 4 coincide, so the face 0-4-1 has no area. In the table each entry reads id,
    // first face, face count, first vertex, vertex count: {1, 2, 1, 0, 5} is attribute 1 on face
    // 2, using vertices 0 to 4.
    MeshSpec a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    a.indices = {0, 1, 2, 0, 2, 3, 0, 4, 1};
    a.attributes = {0, 0, 1};
    if (table) a.table = {{0, 0, 2, 0, 4}, {1, 2, 1, 0, 5}};
    return a;
}

// The spec lists no attributes, so the single face gets id 0. The merge tests add 3 to it, which
// cannot be mistaken for A's ids 0 and 1.
MeshSpec MergeB(bool table) {
    MeshSpec b;
    b.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    b.color = 0xFF112233;
    // The two distances lie on either side of the 0.01 limit used for welding: 0.005 is joined and
    // 0.02 is not.
    b.positions = {{1.005f, 0, 0}, {2, 0, 0}, {1, 1, 0.02f}};
    b.indices = {0, 1, 2};
    if (table) b.table = {{0, 0, 1, 0, 3}};
    return b;
}

// A range is five DWORDs with no padding between them, so comparing bytes compares the fields.
bool SameRange(const D3DXATTRIBUTERANGE& a, const D3DXATTRIBUTERANGE& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(MeshUtilTest, MergeWithoutWeldingKeepsEverythingApart) {
    ID3DXMesh* a = Make(MergeA(true));
    ID3DXMesh* b = Make(MergeB(true));
    ASSERT_TRUE(a && b);
    ID3DXMesh* merged = nullptr;
    // FLT_MAX as the distance turns welding off; it does not mean that vertices at any distance
    // are joined.
    ASSERT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED, FLT_MAX, a, 3, b), S_OK);
    ASSERT_NE(merged, nullptr);
    // The merged format holds what either mesh has, so A's vertices gain room for a colour they
    // did not have.
    EXPECT_EQ(merged->GetFVF(), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(merged->GetNumVertices(), 8u);
    EXPECT_EQ(merged->GetNumFaces(), 4u);
    // A's nine indices stay as they are, and B's 0, 1, 2 move up by A's five vertices to 5, 6, 7.
    EXPECT_EQ(Indices(merged), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 4, 1, 5, 6, 7}));
    const std::vector<D3DXVECTOR3> p = Positions(merged);
    ExpectNear(p[4], {0, 0, 0});
    ExpectNear(p[5], {1.005f, 0, 0});
    ExpectNear(p[7], {1, 1, 0.02f});
    const BYTE* v = nullptr;
    ASSERT_EQ(merged->LockVertexBuffer(D3DLOCK_READONLY, (void**)&v), S_OK);
    D3DCOLOR c = 0;
    // Vertex 6 is B's second one, 5 + 1. Its colour is found with the merged format, not B's.
    std::memcpy(&c, v + 6 * merged->GetNumBytesPerVertex() + D3D_VertexColorOffset(merged->GetFVF()), 4);
    merged->UnlockVertexBuffer();
    EXPECT_EQ(c, 0xFF112233u); // B's colours come along
    DWORD* attr = nullptr;
    ASSERT_EQ(merged->LockAttributeBuffer(D3DLOCK_READONLY, &attr), S_OK);
    // B's face had id 0 and gets the offset 3 passed to the merge; A's ids 0, 0, 1 are unchanged.
    EXPECT_EQ(std::vector<DWORD>(attr, attr + 4), (std::vector<DWORD>{0, 0, 1, 3}));
    merged->UnlockAttributeBuffer();
    merged->Release();
    a->Release();
    b->Release();
}

TEST_F(MeshUtilTest, MergeWeldsBVerticesNearAVertices) {
    ID3DXMesh* a = Make(MergeA(true));
    ID3DXMesh* b = Make(MergeB(true));
    ASSERT_TRUE(a && b);
    ID3DXMesh* merged = nullptr;
    ASSERT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED, 0.01f, a, 3, b), S_OK);
    // B's first vertex joins A's second; the one 0.02 away stays; A's own
    // coinciding vertices 0 and 4 are not joined.
    EXPECT_EQ(Indices(merged), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 4, 1, 1, 6, 7}));
    const std::vector<D3DXVECTOR3> p = Positions(merged);
    // (1 + 1.005) / 2 = 1.0025. Welding therefore moves A's vertex as well, and with it the A
    // faces that use it.
    ExpectNear(p[1], {1.0025f, 0, 0}); // both moved to the midpoint
    ExpectNear(p[5], {1.0025f, 0, 0});
    ExpectNear(p[2], {1, 1, 0});
    ExpectNear(p[7], {1, 1, 0.02f});
    merged->Release();
    a->Release();
    b->Release();
}

TEST_F(MeshUtilTest, MergedAttributeTables) {
    struct Case {
        const char* what;
        bool tableA, tableB;
        std::vector<D3DXATTRIBUTERANGE> expected;
    };
    // B's ranges move past A's faces, get the offset and span every vertex.
    const D3DXATTRIBUTERANGE b{3, 3, 1, 0, 8};
    // B's own range {0, 0, 1, 0, 3} becomes {3, 3, 1, 0, 8}: id 0 + 3, first face 0 + 3, one face,
    // and 5 + 3 vertices. A mesh without a table adds no ranges, so with "only B" nothing
    // describes A's three faces.
    const Case cases[] = {
        {"both", true, true, {{0, 0, 2, 0, 4}, {1, 2, 1, 0, 5}, b}},
        {"only A", true, false, {{0, 0, 2, 0, 4}, {1, 2, 1, 0, 5}}},
        {"only B", false, true, {b}},
        {"neither", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ID3DXMesh* a = Make(MergeA(c.tableA));
        ID3DXMesh* bm = Make(MergeB(c.tableB));
        ASSERT_TRUE(a && bm);
        ID3DXMesh* merged = nullptr;
        ASSERT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED, FLT_MAX, a, 3, bm), S_OK);
        const std::vector<D3DXATTRIBUTERANGE> table = Table(merged);
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the size of the real one.
        ASSERT_EQ(table.size(), c.expected.size());
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_TRUE(SameRange(table[i], c.expected[i]))
                << i << ": id " << table[i].AttribId << " start " << table[i].FaceStart << " vertices "
                << table[i].VertexCount;
        merged->Release();
        a->Release();
        bm->Release();
    }
}

TEST_F(MeshUtilTest, MergeRefusesWhatSixteenBitIndicesCannotHold) {
    ID3DXMesh* a = Make(MergeA(false));
    ID3DXMesh* b = Make(MergeB(false));
    ASSERT_TRUE(a && b);
    // A made-up pointer that is never followed. Unlike null, it shows whether a refused merge
    // writes to its output.
    ID3DXMesh* merged = reinterpret_cast<ID3DXMesh*>(0x1);
    EXPECT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED | D3DXMESH_32BIT, FLT_MAX, a, 0, b), D3DERR_INVALIDCALL);
    EXPECT_EQ(merged, reinterpret_cast<ID3DXMesh*>(0x1)); // untouched
    // B again, with the same three vertices but 32-bit indices. The option alone gets it refused,
    // however few vertices it has.
    MeshSpec wide = MergeB(false);
    wide.options |= D3DXMESH_32BIT;
    ID3DXMesh* b32 = Make(wide);
    ASSERT_NE(b32, nullptr);
    EXPECT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED, FLT_MAX, a, 0, b32), D3DERR_INVALIDCALL);
    EXPECT_EQ(Mesh_Merge(&merged, D3DXMESH_MANAGED, FLT_MAX, a, 0, nullptr), D3DERR_INVALIDCALL);
    b32->Release();
    a->Release();
    b->Release();
}

// The stored vertex is wider than a position, so reading the buffer as a plain array of vectors
// would give wrong values from the second vertex on.
TEST_F(MeshUtilTest, PositionsInTheRequestedFormat) {
    MeshSpec s;
    s.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    s.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    s.indices = {0, 1, 2};
    ID3DXMesh* mesh = Make(s);
    ASSERT_NE(mesh, nullptr);
    struct Case {
        const char* what;
        DWORD fvf;
        size_t count;
    };
    // A format that shares no bit with the mesh is not an error: the call succeeds with an empty
    // list.
    const Case cases[] = {
        {"position only (a clone)", D3DFVF_XYZ, 3},
        {"the mesh's own, wider format", s.fvf, 3},
        {"no bit in common", D3DFVF_DIFFUSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynArray<D3DXVECTOR3> positions;
        // If the list were not cleared, this entry would make the counts 4, 4 and 1 instead of 3,
        // 3 and 0.
        positions.PushBack(D3DXVECTOR3(9, 9, 9)); // cleared first
        ASSERT_EQ(Mesh_GetPositions(mesh, c.fvf, &positions), S_OK);
        ASSERT_EQ(positions.Count, c.count);
        for (size_t i = 0; i < c.count; ++i)
            ExpectNear(positions.Data[i], s.positions[i]);
    }
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(Mesh_CloneFVF(&clone, mesh, D3DFVF_XYZ | D3DFVF_DIFFUSE), S_OK);
    EXPECT_EQ(clone->GetFVF(), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Only the vertex format changes in a clone; the creation options are carried over.
    EXPECT_EQ(clone->GetOptions(), mesh->GetOptions());
    ExpectNear(Positions(clone)[2], {7, 8, 9});
    clone->Release();
    mesh->Release();
}

TEST_F(MeshUtilTest, TransformedVerticesAndTheirBounds) {
    MeshSpec s;
    s.fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    s.indices = {0, 1, 2, 0, 2, 3};
    ID3DXMesh* mesh = Make(s);
    ASSERT_NE(mesh, nullptr);
    D3DXMATRIX scale, move, m;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixTranslation(&move, 1, 2, 3);
    // Scaling comes first, then the move: (1, 1, 0) becomes (2, 2, 0) and then (3, 4, 3). With the
    // factors swapped it would end at (4, 6, 6).
    D3DXMatrixMultiply(&m, &scale, &move);
    ASSERT_EQ(Mesh_TransformVertices(mesh, &m), S_OK);
    const std::vector<D3DXVECTOR3> p = Positions(mesh);
    ExpectNear(p[0], {1, 2, 3});
    ExpectNear(p[2], {3, 4, 3});
    D3DXVECTOR3 lo, hi, center;
    float radius = 0;
    ASSERT_EQ(Mesh_ComputeBoundingBox(mesh, &lo, &hi), S_OK);
    ExpectNear(lo, {1, 2, 3});
    ExpectNear(hi, {3, 4, 3});
    ASSERT_EQ(Mesh_ComputeBoundingSphere(mesh, &center, &radius), S_OK);
    // The transformed square has sides of 2, so its centre is (2, 3, 3) and the radius is half its
    // diagonal, the square root of 2.
    ExpectNear(center, {2, 3, 3});
    EXPECT_NEAR(radius, std::sqrt(2.0f), 1e-5f);
    EXPECT_NE(Mesh_ComputeBoundingBox(nullptr, &lo, &hi), S_OK);
    mesh->Release();
}

TEST_F(MeshUtilTest, CentroidAndBoundsOfListedVertices) {
    MeshSpec s;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 4}};
    s.indices = {0, 1, 2, 0, 2, 3};
    ID3DXMesh* mesh = Make(s);
    ASSERT_NE(mesh, nullptr);
    D3DXMESHCONTAINER container{};
    container.MeshData.Type = D3DXMESHTYPE_MESH;
    container.MeshData.pMesh = mesh;
    // Lies well outside the mesh, so it would show up in the upper bound if it were mixed into the
    // bounds of a list that has vertices. It is expected only for the empty list.
    const D3DXVECTOR3 origin(10, 10, 10);
    struct Case {
        const char* what;
        DynArray<uint16_t> list;
        HRESULT result;
        D3DXVECTOR3 centroid, lo, hi;
    };
    // "two" takes (1, 0, 0) and (0, 1, 4), whose mean is (0.5, 0.5, 2). An empty list succeeds
    // with a zero centroid, not a division by zero. Index 4 is the first invalid one in a mesh of
    // four vertices.
    Case cases[] = {
        {"two", List({1, 3}), S_OK, {0.5f, 0.5f, 2}, {0, 0, 0}, {1, 1, 4}},
        {"repeated", List({2, 2, 2}), S_OK, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
        {"none", List({}), S_OK, {0, 0, 0}, origin, origin},
        {"past the end", List({0, 4}), D3DERR_INVALIDCALL, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1 so that the zero expected for the empty list has to be written by the call.
        D3DXVECTOR3 centroid(-1, -1, -1), lo, hi;
        ASSERT_EQ(Mesh_CentroidOfIndexed(&container, &c.list, &centroid), c.result);
        ASSERT_EQ(Mesh_BoundsOfIndexed(&container, &c.list, &origin, &lo, &hi), c.result);
        // After a refusal the outputs are not looked at; the result code is the whole expectation.
        if (FAILED(c.result)) continue;
        ExpectNear(centroid, c.centroid);
        ExpectNear(lo, c.lo);
        ExpectNear(hi, c.hi);
    }
    mesh->Release();
}

TEST_F(MeshUtilTest, AxesOfAnElongatedSet) {
    struct Case {
        const char* what;
        std::vector<D3DXVECTOR3> positions;
        D3DXVECTOR3 origin, end0, end1;
        float r0, r1;
    };
    // Along x: ends at the extreme x, pulled towards the side averages; the
    // radius is the widest vertex off each end's direction.
    const Case cases[] = {
        {"about the origin",
         {{-4, 0, 0}, {4, 0, 0}, {-2, 1, 0}, {2, -1, 0}},
         {0, 0, 0},
         {-4, 2.0f / 3, 0},
         {4, -2.0f / 3, 0},
         0.609408f,
         0.609408f},
        {"moved with its origin",
         {{-3, 1, 1}, {5, 1, 1}, {-1, 2, 1}, {3, 0, 1}},
         {1, 1, 1},
         {-3, 1 + 2.0f / 3, 1},
         {5, 1 - 2.0f / 3, 1},
         0.609408f,
         0.609408f},
        // Nothing below the origin on any axis: the first end stays on it
        // with no radius (and no NaN from the empty side).
        {"one-sided", {{1, 0, 0}, {3, 0, 0}}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0, 0},
    };
    // The second case is the first moved by (1, 1, 1) together with its origin, so the ends move
    // by the same amount and the radii stay equal. In the first case the set is its own mirror
    // image through the origin, hence the mirrored ends and equal radii.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSpec s;
        s.positions = c.positions;
        // The mesh needs a face to be created, but the estimate works from the vertex list. A face
        // with a repeated corner also suits the case that has just two vertices.
        s.indices = {0, 1, 0};
        ID3DXMesh* mesh = Make(s);
        ASSERT_NE(mesh, nullptr);
        D3DXMESHCONTAINER container{};
        container.MeshData.pMesh = mesh;
        DynArray<uint16_t> list;
        for (uint16_t i = 0; i < c.positions.size(); ++i)
            list.PushBack(i);
        D3DXVECTOR3 ends[2];
        // Preset to -1, so the zero radii of the one-sided case must come from the call.
        float radii[2] = {-1, -1};
        ASSERT_EQ(Mesh_EstimateAxesOfIndexed(&container, &list, &c.origin, ends, radii), S_OK);
        ExpectNear(ends[0], c.end0);
        ExpectNear(ends[1], c.end1);
        EXPECT_NEAR(radii[0], c.r0, 1e-4f);
        EXPECT_NEAR(radii[1], c.r1, 1e-4f);
        mesh->Release();
    }
}

// The nearest triangle of the mesh that the ray meets, as a point.
std::optional<D3DXVECTOR3> Pick(ID3DXMesh* mesh, const D3DXVECTOR3& origin, const D3DXVECTOR3& dir) {
    DynArray<D3DXVECTOR3> p;
    if (FAILED(Mesh_GetPositions(mesh, D3DFVF_XYZ, &p))) return std::nullopt;
    const uint16_t* ib = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, (void**)&ib))) return std::nullopt;
    // Doubles as the mark for "nothing met yet" and is tested after the loop.
    float best = FLT_MAX;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        float u, v, dist;
        if (D3DXIntersectTri(&p.Data[ib[3 * f]], &p.Data[ib[3 * f + 1]], &p.Data[ib[3 * f + 2]], &origin,
                             &dir, &u, &v, &dist) &&
            dist < best)
            best = dist;
    }
    mesh->UnlockIndexBuffer();
    if (best == FLT_MAX) return std::nullopt;
    // The distance is counted in lengths of dir, so this gives the right point even when dir is
    // not of unit length.
    return origin + dir * best;
}

TEST_F(MeshUtilTest, ScreenRaysPickTheMeshWhereItIsDrawn) {
    MeshSpec s; // a 2 x 2 square about the origin, facing the camera
    s.positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    s.indices = {0, 1, 2, 0, 2, 3};
    ID3DXMesh* mesh = Make(s);
    ASSERT_NE(mesh, nullptr);
    // 90 degrees high on 800 x 600 from 10 in front: one unit across is 30
    // pixels, and x runs to the right, y upwards.
    ASSERT_EQ(D3D_SetProjection(Math_Pi / 2, 800.0f / 600.0f, 1.0f, 100.0f), S_OK);
    // At distance 10 a view of 90 degrees is 20 units high, and 600 / 20 gives the 30 pixels per
    // unit used in the cases. View and projection are set once; the world matrix changes with each
    // case.
    D3DXMATRIX view, world;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ASSERT_EQ(D3DApp->SetTransform(D3DTS_VIEW, &view), S_OK);

    // Both rectangles measure 800 x 600, so the viewport case tests the offset alone, without
    // scaling.
    const RECT full{0, 0, 800, 600}, shifted{100, 50, 900, 650};
    const SIZE screen{800, 600};
    struct Case {
        const char* what;
        int x, y;
        const RECT* source;
        const RECT* viewport;
        float worldX; // the object moved along x
        std::optional<D3DXVECTOR3> hit;
    };
    // Pixel (415, 285) is 15 right of and 15 above the centre, so 0.5 units each way. With the
    // shifted viewport, (315, 235) plus (100, 50) is that same pixel. At 460 the ray passes 2
    // units from the centre, beyond the edge at 1. With the object moved by 0.5, pixel 386 gives
    // -14/30 - 0.5 = -29/30.
    const Case cases[] = {
        {"centre", 400, 300, nullptr, nullptr, 0, D3DXVECTOR3(0, 0, 0)},
        {"up and right", 415, 285, nullptr, nullptr, 0, D3DXVECTOR3(0.5f, 0.5f, 0)},
        {"near the corner", 429, 329, nullptr, nullptr, 0, D3DXVECTOR3(29.0f / 30, -29.0f / 30, 0)},
        {"beside", 460, 300, nullptr, nullptr, 0, std::nullopt},
        {"viewport offset", 315, 235, &full, &shifted, 0, D3DXVECTOR3(0.5f, 0.5f, 0)},
        // The ray comes out in the object's own space.
        {"moved object", 400, 300, nullptr, nullptr, 0.5f, D3DXVECTOR3(-0.5f, 0, 0)},
        {"moved object, near its edge", 386, 300, nullptr, nullptr, 0.5f, D3DXVECTOR3(-29.0f / 30, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DXMatrixTranslation(&world, c.worldX, 0, 0);
        // Must come before the ray is made: Math_ScreenToRay is given no matrices, so it depends
        // on the transforms set on the device.
        ASSERT_EQ(D3DApp->SetTransform(D3DTS_WORLD, &world), S_OK);
        D3DXVECTOR3 origin, dir;
        ASSERT_TRUE(
            Math_ScreenToRay(&origin, &dir, c.x, c.y, c.source, c.viewport, c.viewport ? &screen : nullptr));
        const std::optional<D3DXVECTOR3> hit = Pick(mesh, origin, dir);
        // Hit or miss has to agree first; after that a hit means that the expected point exists
        // too and can be read.
        ASSERT_EQ(hit.has_value(), c.hit.has_value());
        if (hit) ExpectNear(*hit, *c.hit, 1e-4f);
    }
    mesh->Release();
}

} // namespace
