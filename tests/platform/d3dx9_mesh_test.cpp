// D3DX meshes: creation, loading from .x models, cloning, adjacency,
// normals, attribute sorting and refusal of broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null_device.h"
#include "platform/d3dx9/mesh.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Gives each test its own null device and the helpers to load a mesh and read it back. The helpers
// lock a buffer, copy the data out and unlock it, so tests compare plain values and hold no locks.
class MeshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Switched on before Direct3DCreate9, so that the device created below is one that
        // Plat_NullDevice::From can look into.
        Plat_UseNullDevice(true);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &device), D3D_OK);
    }
    void TearDown() override {
        // A failed assertion in SetUp skips the test body but still runs TearDown, so either
        // pointer may be null. The device is released before the object that created it.
        if (device) device->Release();
        if (d3d) d3d->Release();
        Plat_UseNullDevice(false);
    }

    // Owns the references a load returns and releases them at the end of its scope, which comes
    // before TearDown releases the device. Hand it on by pointer: a copy would release the same
    // objects twice. The status starts as a failure, so an unused result cannot pass for a
    // success.
    struct Loaded {
        HRESULT hr = E_FAIL;
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD numMaterials = 0;
        ~Loaded() {
            if (mesh) mesh->Release();
            if (adjacency) adjacency->Release();
            if (materials) materials->Release();
        }
    };
    // Use a fresh Loaded for each call. The loader writes over the pointers, so references from an
    // earlier load would be lost without being released.
    void Load(const std::vector<std::uint8_t>& file, Loaded* out, DWORD options = D3DXMESH_MANAGED) {
        out->hr = D3DXLoadMeshFromXInMemory(file.data(), static_cast<DWORD>(file.size()), options, device,
                                            &out->adjacency, &out->materials, nullptr, &out->numMaterials,
                                            &out->mesh);
    }
    // Returns the indices as DWORDs whatever their stored width, so 16-bit and 32-bit meshes can
    // be compared directly.
    std::vector<DWORD> Indices(ID3DXMesh* m) {
        void* p = nullptr;
        EXPECT_EQ(m->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        std::vector<DWORD> out(m->GetNumFaces() * 3);
        const bool wide = (m->GetOptions() & D3DXMESH_32BIT) != 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (wide) {
                std::memcpy(&out[i], static_cast<BYTE*>(p) + i * 4, 4);
            } else {
                // A 16-bit index goes through a WORD. Copying two bytes straight into the DWORD
                // would depend on the byte order.
                WORD w;
                std::memcpy(&w, static_cast<BYTE*>(p) + i * 2, 2);
                out[i] = w;
            }
        }
        m->UnlockIndexBuffer();
        return out;
    }
    // Asks for the number of ranges first, then fetches them into a vector of that size. An empty
    // table skips the second call, as data() of an empty vector may be null.
    std::vector<D3DXATTRIBUTERANGE> Table(ID3DXMesh* m) {
        DWORD n = 0;
        EXPECT_EQ(m->GetAttributeTable(nullptr, &n), D3D_OK);
        std::vector<D3DXATTRIBUTERANGE> t(n);
        if (n) {
            EXPECT_EQ(m->GetAttributeTable(t.data(), &n), D3D_OK);
        }
        return t;
    }
    // Relies on the position being the first 12 bytes of a vertex. The stride comes from the mesh,
    // so this works for any format laid out that way.
    D3DXVECTOR3 Position(ID3DXMesh* m, DWORD v) {
        void* p = nullptr;
        EXPECT_EQ(m->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        D3DXVECTOR3 r;
        std::memcpy(&r, static_cast<BYTE*>(p) + v * m->GetNumBytesPerVertex(), 12);
        m->UnlockVertexBuffer();
        return r;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

Plat_XMesh Cube() {
    Plat_XMesh m;
    m.name = "cube";
    // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 is therefore (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        m.positions.push_back(D3DXVECTOR3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
    // Clockwise seen from outside, one quad a side.
    const DWORD quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                               {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    // In the same order as the quads: corners 0, 2, 3 and 1 of the first quad share z = -1, so its
    // normal is (0, 0, -1).
    const D3DXVECTOR3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    m.hasNormals = true;
    for (int f = 0; f < 6; ++f) {
        m.faces.sizes.push_back(4);
        m.normalFaces.sizes.push_back(4);
        m.normals.push_back(normals[f]);
        for (int k = 0; k < 4; ++k) {
            m.faces.indices.push_back(quads[f][k]);
            // The four corners of a side refer to one normal, so the three sides meeting at a
            // corner disagree and the loader has to split it.
            m.normalFaces.indices.push_back(static_cast<DWORD>(f));
        }
    }
    return m;
}

// One four-cornered face in the plane z = 0, without normals or materials. Tests replace its faces
// or add materials as they need.
Plat_XMesh Quad() {
    Plat_XMesh m;
    m.name = "quad";
    m.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    m.faces.sizes = {4};
    m.faces.indices = {0, 1, 2, 3};
    return m;
}

// An empty texture name stands for no texture and is expected back as a null pointer after
// loading.
Plat_XMaterial Material(float r, const char* texture) {
    Plat_XMaterial mat;
    mat.diffuse = {r, 0.5f, 0.25f, 1};
    mat.power = 8;
    mat.textureFilename = texture;
    return mat;
}

std::vector<std::uint8_t> FileOf(const Plat_XMesh& m, XEncoding encoding = XEncoding::Text) {
    Plat_XModel model;
    model.meshes.push_back(m);
    XWriterOptions o;
    o.encoding = encoding;
    return WriteXFile(model, o);
}

TEST_F(MeshTest, CubeWithFaceNormalsSplitsToTwentyFourVertices) {
    for (XEncoding enc : {XEncoding::Text, XEncoding::Binary, XEncoding::BinaryCompressed}) {
        Loaded l;
        Load(FileOf(Cube(), enc), &l);
        ASSERT_EQ(l.hr, D3D_OK);
        // Each of the 8 corners meets 3 sides with different normals, giving 24 vertices, and 6
        // quads give 12 triangles. A vertex takes 12 bytes of position and 12 of normal.
        EXPECT_EQ(l.mesh->GetNumVertices(), 24u);
        EXPECT_EQ(l.mesh->GetNumFaces(), 12u);
        EXPECT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
        EXPECT_EQ(l.mesh->GetNumBytesPerVertex(), 24u);
        EXPECT_EQ(l.mesh->GetOptions(), D3DXMESH_MANAGED);
        // The first eight vertices keep the file's positions.
        for (DWORD v = 0; v < 8; ++v)
            EXPECT_EQ(Position(l.mesh, v), Cube().positions[v]) << v;
        // A file without a material list yields a count of zero and no buffer, so callers must
        // check before reading materials.
        EXPECT_EQ(l.numMaterials, 0u);
        EXPECT_EQ(l.materials, nullptr);
    }
}

TEST_F(MeshTest, QuadBecomesTwoFanTriangles) {
    Loaded l;
    Load(FileOf(Quad()), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), 4u);
    EXPECT_EQ(Indices(l.mesh), (std::vector<DWORD>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
    // Adjacency: the two triangles share the edge 0-2.
    const auto* adj = static_cast<const DWORD*>(l.adjacency->GetBufferPointer());
    // Entry face * 3 + edge names the neighbour across that edge. The shared edge is the third of
    // triangle 0 (2 to 0) and the first of triangle 1 (0 to 2); ~0u marks an open edge.
    EXPECT_EQ(std::vector<DWORD>(adj, adj + 6), (std::vector<DWORD>{~0u, ~0u, 1, 0, ~0u, ~0u}));
}

TEST_F(MeshTest, TwoMaterialsGiveTwoSortedRangesAndTheirTextures) {
    Plat_XMesh m = Quad();
    m.positions.push_back({2, 0, 0});
    m.positions.push_back({2, 1, 0});
    m.faces.sizes = {3, 3, 3};
    m.faces.indices = {0, 1, 2, 3, 2, 5, 0, 2, 3};
    m.hasMaterialList = true;
    m.materialCount = 2;
    // The materials alternate in file order, so the loader has to move the middle face to the
    // front to form one range per material.
    m.faceMaterials = {1, 0, 1};
    m.materials = {Material(0.1f, "wall.png"), Material(0.9f, "")};
    Loaded l;
    Load(FileOf(m), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    const auto table = Table(l.mesh);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, 1u);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, 1u);
    EXPECT_EQ(table[1].FaceCount, 2u);
    // The two faces of material 1 use vertices 0, 1, 2 and 0, 2, 3, so their range starts at 0 and
    // spans 4.
    EXPECT_EQ(table[1].VertexStart, 0u);
    EXPECT_EQ(table[1].VertexCount, 4u);
    // Faces of material 1 keep their file order after the sort.
    EXPECT_EQ(Indices(l.mesh), (std::vector<DWORD>{3, 2, 5, 0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(l.numMaterials, 2u);
    const auto* mats = static_cast<const D3DXMATERIAL*>(l.materials->GetBufferPointer());
    EXPECT_STREQ(mats[0].pTextureFilename, "wall.png");
    EXPECT_EQ(mats[1].pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(mats[1].MatD3D.Diffuse.r, 0.9f);
    EXPECT_FLOAT_EQ(mats[0].MatD3D.Power, 8.0f);
}

TEST_F(MeshTest, DrawSubsetDrawsTheRangeOfItsAttribute) {
    Plat_XMesh m = Quad();
    m.hasMaterialList = true;
    m.materialCount = 2;
    m.faceMaterials = {1};
    m.materials = {Material(0, ""), Material(1, "")};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    // The face order is the reverse of the material order, so sorting puts the face of material 1
    // second. Drawing subset 1 must therefore start at the second face.
    m.faceMaterials = {1, 0};
    Loaded l;
    Load(FileOf(m), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    auto* null = Plat_NullDevice::From(device);
    ASSERT_NE(null, nullptr);
    // Clears what was recorded earlier, so the counts below cover this test's draw calls alone.
    null->ClearRecords();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(l.mesh->DrawSubset(1), D3D_OK);
    ASSERT_EQ(null->Draws().size(), 1u);
    EXPECT_EQ(null->Draws()[0].indices, (std::vector<DWORD>{0, 1, 2}));
    // An attribute without faces is not an error: the call succeeds and the number of recorded
    // draws stays at 1.
    EXPECT_EQ(l.mesh->DrawSubset(7), D3D_OK);
    EXPECT_EQ(null->Draws().size(), 1u);
    device->EndScene();
}

TEST_F(MeshTest, CloneIntoAnotherFormatKeepsPositionsFacesAndTable) {
    Loaded l;
    Load(FileOf(Cube()), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    ID3DXMesh* clone = nullptr;
    // This format is also 24 bytes wide (12 position, 4 colour, 8 texture coordinates), so the
    // vertex size alone would not reveal a missing conversion; the FVF check does.
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    ASSERT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, fvf, device, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 24u);
    EXPECT_EQ(clone->GetNumVertices(), 24u);
    for (DWORD v = 0; v < 24; ++v)
        EXPECT_EQ(Position(clone, v), Position(l.mesh, v)) << v;
    // The clone stores 32-bit indices and the source 16-bit ones; Indices widens both before they
    // are compared.
    EXPECT_EQ(Indices(clone), Indices(l.mesh));
    EXPECT_EQ(Table(clone).size(), Table(l.mesh).size());
    clone->Release();
}

TEST_F(MeshTest, AdjacencyOfAClosedMeshIsCompleteAndMutual) {
    Loaded l;
    Load(FileOf(Cube()), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    std::vector<DWORD> generated(36);
    // A tolerance of 0 is enough because split vertices have identical positions. Matching by
    // vertex number would leave the sides unconnected, as they share no vertices.
    ASSERT_EQ(l.mesh->GenerateAdjacency(0.0f, generated.data()), D3D_OK);
    const auto* loaded = static_cast<const DWORD*>(l.adjacency->GetBufferPointer());
    EXPECT_EQ(generated, std::vector<DWORD>(loaded, loaded + 36));
    for (DWORD f = 0; f < 12; ++f)
        for (DWORD k = 0; k < 3; ++k) {
            // Being below 12 rules out the open-edge marker, as the cube is closed. The loop below
            // then looks for f among the neighbours of g, so that links go both ways.
            const DWORD g = generated[f * 3 + k];
            ASSERT_LT(g, 12u);
            EXPECT_NE(g, f);
            bool back = false;
            for (DWORD j = 0; j < 3; ++j)
                back = back || generated[g * 3 + j] == f;
            EXPECT_TRUE(back) << f << " " << g;
        }
}

TEST_F(MeshTest, ComputeNormalsSmoothsOverSharedPointsWithAdjacency) {
    Loaded l;
    Load(FileOf(Cube()), &l);
    ASSERT_EQ(l.hr, D3D_OK);
    // Corner 1 touches two triangles on the side x = 1 and one on each of the other two. Counting
    // triangles equally would tilt its normal, so the expected diagonal needs the three sides to
    // weigh the same.
    ASSERT_EQ(D3DXComputeNormals(l.mesh, static_cast<const DWORD*>(l.adjacency->GetBufferPointer())), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(l.mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    for (DWORD v = 0; v < 24; ++v) {
        D3DXVECTOR3 pos, n;
        std::memcpy(&pos, static_cast<BYTE*>(p) + v * 24, 12);
        std::memcpy(&n, static_cast<BYTE*>(p) + v * 24 + 12, 12);
        // Each corner gets the diagonal direction, outward.
        D3DXVECTOR3 want;
        D3DXVec3Normalize(&want, &pos);
        EXPECT_NEAR(n.x, want.x, 1e-5f);
        EXPECT_NEAR(n.y, want.y, 1e-5f);
        EXPECT_NEAR(n.z, want.z, 1e-5f);
    }
    l.mesh->UnlockVertexBuffer();
    // Without adjacency the split vertices keep their faces' normals.
    ASSERT_EQ(D3DXComputeNormals(l.mesh, nullptr), D3D_OK);
    ASSERT_EQ(l.mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    D3DXVECTOR3 n;
    std::memcpy(&n, static_cast<BYTE*>(p) + 12, 12);
    EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-5f);
    // Length 1 together with an absolute sum of 1 holds just for a vector along an axis. A
    // smoothed corner normal would sum to about 1.73.
    EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-5f);
    l.mesh->UnlockVertexBuffer();
}

TEST_F(MeshTest, CreatedMeshSortsAndCompactsInPlace) {
    ID3DXMesh* m = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(3, 6, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, device, &m), D3D_OK);
    // A newly created mesh has no attribute table; the optimisation below builds it.
    EXPECT_EQ(Table(m).size(), 0u);
    void* p = nullptr;
    ASSERT_EQ(m->LockVertexBuffer(0, &p), D3D_OK);
    for (int v = 0; v < 6; ++v) {
        // x holds the vertex number, so a position read back later tells which original vertex it
        // was.
        const D3DXVECTOR3 pos(static_cast<float>(v), 0, 0);
        std::memcpy(static_cast<BYTE*>(p) + v * 12, &pos, 12);
    }
    m->UnlockVertexBuffer();
    const WORD idx[9] = {0, 1, 2, 3, 4, 5, 0, 2, 4};
    ASSERT_EQ(m->LockIndexBuffer(0, &p), D3D_OK);
    std::memcpy(p, idx, sizeof(idx));
    m->UnlockIndexBuffer();
    DWORD* attr = nullptr;
    ASSERT_EQ(m->LockAttributeBuffer(0, &attr), D3D_OK);
    // Faces 0 and 2 have attribute 2 and face 1 has attribute 1, so face 1 must move to the front
    // while 0 and 2 keep their order.
    attr[0] = 2, attr[1] = 1, attr[2] = 2;
    m->UnlockAttributeBuffer();

    DWORD faceRemap[3];
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(m->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT, nullptr, nullptr, faceRemap,
                                 &vertexRemap),
              D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(faceRemap, faceRemap + 3), (std::vector<DWORD>{1, 0, 2}));
    ASSERT_NE(vertexRemap, nullptr);
    const auto* vr = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    // Vertices are renumbered by first use in the sorted faces: old 3, 4, 5 become 0, 1, 2, and
    // old 0, 1, 2 become 3, 4, 5.
    EXPECT_EQ(std::vector<DWORD>(vr, vr + 6), (std::vector<DWORD>{3, 4, 5, 0, 1, 2}));
    vertexRemap->Release();
    // The last face was 0, 2, 4 and becomes 3, 5, 1 under that numbering.
    EXPECT_EQ(Indices(m), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 3, 5, 1}));
    EXPECT_EQ(Position(m, 0), D3DXVECTOR3(3, 0, 0));
    const auto t = Table(m);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].AttribId, 1u);
    EXPECT_EQ(t[1].AttribId, 2u);
    EXPECT_EQ(t[1].FaceStart, 1u);
    EXPECT_EQ(t[1].FaceCount, 2u);
    // The range runs from the lowest to the highest vertex used, here 1 to 5. It counts 5 even
    // though vertex 2 belongs to neither face.
    EXPECT_EQ(t[1].VertexStart, 1u);
    EXPECT_EQ(t[1].VertexCount, 5u);
    m->Release();
}

TEST_F(MeshTest, IndexWidthFollowsOptionsAndLimits) {
    ID3DXMesh* m = nullptr;
    // 70000 vertices cannot be addressed with 16-bit indices, so creation fails and leaves the
    // pointer null unless the 32-bit option is set.
    EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED, D3DFVF_XYZ, device, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(m, nullptr);
    ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ, device, &m), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m->GetIndexBuffer(&ib), D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    ib->Release();
    m->Release();
    Loaded l;
    Load(FileOf(Quad()), &l, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_EQ(l.mesh->GetOptions(), D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
    EXPECT_EQ(Indices(l.mesh), (std::vector<DWORD>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshTest, EachBufferTakesThePoolAndUsageOfItsOwnOptions) {
    // Combined options apply to both buffers, while the VB and IB forms address one. Point and
    // clipping usage concerns vertices alone, and options naming no pool give the default pool.
    const struct {
        DWORD options;
        D3DPOOL vbPool, ibPool;
        DWORD vbUsage, ibUsage;
    } cases[] = {
        {D3DXMESH_MANAGED, D3DPOOL_MANAGED, D3DPOOL_MANAGED, 0, 0},
        {D3DXMESH_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DPOOL_SYSTEMMEM, 0, 0},
        {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DPOOL_MANAGED, D3DPOOL_MANAGED, 0, 0},
        {D3DXMESH_SYSTEMMEM | D3DXMESH_DONOTCLIP, D3DPOOL_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DUSAGE_DONOTCLIP,
         0},
        {D3DXMESH_MANAGED | D3DXMESH_POINTS, D3DPOOL_MANAGED, D3DPOOL_MANAGED, D3DUSAGE_POINTS, 0},
        {D3DXMESH_VB_MANAGED | D3DXMESH_IB_SYSTEMMEM, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, 0, 0},
        {D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_MANAGED, 0, 0},
        {D3DXMESH_MANAGED | D3DXMESH_WRITEONLY, D3DPOOL_MANAGED, D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY,
         D3DUSAGE_WRITEONLY},
        {D3DXMESH_VB_DYNAMIC | D3DXMESH_IB_WRITEONLY, D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC,
         D3DUSAGE_WRITEONLY},
        {0, D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Declared inside the loop so that each mesh is released before the next case loads.
        Loaded l;
        Load(FileOf(Cube()), &l, c.options);
        ASSERT_EQ(l.hr, D3D_OK);
        EXPECT_EQ(l.mesh->GetOptions(), c.options);
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(l.mesh->GetVertexBuffer(&vb), D3D_OK);
        ASSERT_EQ(l.mesh->GetIndexBuffer(&ib), D3D_OK);
        D3DVERTEXBUFFER_DESC vd{};
        D3DINDEXBUFFER_DESC id{};
        vb->GetDesc(&vd);
        ib->GetDesc(&id);
        EXPECT_EQ(vd.Pool, c.vbPool);
        EXPECT_EQ(id.Pool, c.ibPool);
        EXPECT_EQ(vd.Usage, c.vbUsage);
        EXPECT_EQ(id.Usage, c.ibUsage);
        EXPECT_EQ(id.Format, (c.options & D3DXMESH_32BIT) ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
        // The getters add a reference of their own, which must be given back apart from the
        // mesh's.
        vb->Release();
        ib->Release();
    }
}

TEST_F(MeshTest, BrokenFilesFailCleanly) {
    const std::vector<std::uint8_t> good = FileOf(Cube());
    Loaded empty;
    Plat_XModel nothing;
    const auto noMesh = WriteXFile(nothing, XWriterOptions{});
    // A file without a mesh must be refused as well, although nothing in it is damaged.
    Load(noMesh, &empty);
    EXPECT_TRUE(FAILED(empty.hr));
    EXPECT_EQ(empty.mesh, nullptr);
    // Cuts the file at several depths, down to the last 8 bytes missing. In each case the load
    // must fail as a whole and hand out no partly filled mesh or adjacency.
    for (size_t cut : {size_t{16}, good.size() / 3, good.size() / 2, good.size() - 8}) {
        Loaded l;
        Load(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), &l);
        EXPECT_TRUE(FAILED(l.hr)) << cut;
        EXPECT_EQ(l.mesh, nullptr);
        EXPECT_EQ(l.adjacency, nullptr);
    }
    Plat_XMesh noFaces = Quad();
    // Two corners make no triangle, so the file reads well but holds no usable face. That has its
    // own error code, separate from damaged data.
    noFaces.faces.sizes = {2};
    noFaces.faces.indices = {0, 1};
    Loaded l;
    Load(FileOf(noFaces), &l);
    EXPECT_EQ(l.hr, D3DXERR_LOADEDMESHASNODATA);
    EXPECT_EQ(l.mesh, nullptr);
}

} // namespace
