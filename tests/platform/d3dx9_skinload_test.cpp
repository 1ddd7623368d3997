// Skinned meshes in frame hierarchies: the mesh container receives skin
// information whose influences follow the vertices the builder split.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/hierarchy.h"
#include "platform/d3dx9/skin_info.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Keeps the skin information it is given, as a skinning allocator does.
class Allocator final : public ID3DXAllocateHierarchy {
  public:
    // Braces clear the new frame, so its child, sibling and container links start out null. The
    // name is copied with strdup because DestroyFrame gives it to free.
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** out) override {
        auto* f = new D3DXFRAME{};
        f->Name = name ? strdup(name) : nullptr;
        *out = f;
        ++live;
        return S_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                const D3DXEFFECTINSTANCE*, DWORD numMaterials, const DWORD*, ID3DXSkinInfo* skin,
                                D3DXMESHCONTAINER** out) override {
        auto* c = new D3DXMESHCONTAINER{};
        c->Name = name ? strdup(name) : nullptr;
        c->MeshData = *data;
        // The container outlives this call, so it takes its own references to the mesh and, if
        // there is one, the skin. DestroyMeshContainer gives both back.
        c->MeshData.pMesh->AddRef();
        c->NumMaterials = numMaterials;
        c->pSkinInfo = skin;
        if (skin) skin->AddRef();
        *out = c;
        ++live;
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        free(f->Name);
        delete f;
        --live;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* c) override {
        if (c->pSkinInfo) c->pSkinInfo->Release();
        c->MeshData.pMesh->Release();
        free(c->Name);
        delete c;
        --live;
        return S_OK;
    }
    // Frames and containers created and not yet destroyed; TearDown expects zero.
    int live = 0;
};

class SkinLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The null device has to be selected before Direct3DCreate9 is called.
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
        // Each test must have destroyed its hierarchy by now, since the meshes in it belong to the
        // device released next. The null checks matter because TearDown also runs after a failed
        // ASSERT in SetUp.
        EXPECT_EQ(alloc.live, 0);
        if (device) device->Release();
        if (d3d) d3d->Release();
        Plat_UseNullDevice(false);
    }
    // Loads from memory without a user data loader and without asking for an animation controller.
    // The caller owns the hierarchy and frees it with D3DXFrameDestroy and the same alloc.
    HRESULT Load(const std::vector<std::uint8_t>& file, D3DXFRAME** root) {
        return D3DXLoadMeshHierarchyFromXInMemory(file.data(), static_cast<DWORD>(file.size()),
                                                  D3DXMESH_MANAGED, device, &alloc, nullptr, root, nullptr);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    Allocator alloc;
};

// A quad of four positions whose two triangles have different normals, so
// the shared positions 0 and 2 are split: vertices 0..5 come from positions
// 0, 1, 2, 3, 0, 2.
Plat_XMesh SplitQuad(bool skinned) {
    Plat_XMesh m;
    m.name = "Leg";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    m.hasNormals = true;
    m.normals = {{0, 0, -1}, {0, 0, 1}};
    m.normalFaces.sizes = {3, 3};
    // These indices run parallel to the face corners: the first triangle uses normal 0 and the
    // second normal 1. Positions 0 and 2 therefore meet both normals, and their second copies are
    // numbered after the original four.
    m.normalFaces.indices = {0, 0, 0, 1, 1, 1};
    if (skinned) {
        m.hasSkinHeader = true;
        m.maxSkinWeightsPerVertex = 2;
        m.maxSkinWeightsPerFace = 2;
        m.bones = 2;
        Plat_XSkinWeights hip;
        hip.transformNodeName = "Hip";
        hip.vertexIndices = {0, 1};
        hip.weights = {1.0f, 0.5f};
        // A value other than the default lets the test tell Hip's offset matrix from Knee's, which
        // is left as it is.
        hip.matrixOffset._41 = -2;
        Plat_XSkinWeights knee;
        knee.transformNodeName = "Knee";
        knee.vertexIndices = {1, 2, 3};
        // Position 1 is shared with Hip, half each. Position 3 totals just 0.75, so the test would
        // notice if weights were scaled up to a sum of one.
        knee.weights = {0.5f, 1.0f, 0.75f};
        m.skinWeights = {hip, knee};
    }
    return m;
}

Plat_XModel Model(bool skinned) {
    Plat_XModel model;
    Plat_XFrame root;
    root.name = "Root";
    Plat_XFrame hip;
    hip.name = "Hip";
    Plat_XFrame knee;
    knee.name = "Knee";
    // push_back stores a copy, so the tree is built from the leaf up: a child added to hip after
    // this point's copy into root would be lost.
    hip.children.push_back(knee);
    root.children.push_back(hip);
    root.meshes.push_back(SplitQuad(skinned));
    model.frames.push_back(root);
    return model;
}

using Influences = std::vector<std::pair<DWORD, float>>;

// Returns a bone's influences sorted by vertex, so that comparisons don't depend on the order in
// which the skin information stores them. The count is fetched first to size both arrays, and a
// bone without influences skips the read.
Influences InfluencesOf(ID3DXSkinInfo* skin, DWORD bone) {
    const DWORD n = skin->GetNumBoneInfluences(bone);
    std::vector<DWORD> vertices(n);
    std::vector<float> weights(n);
    if (n > 0) {
        EXPECT_EQ(skin->GetBoneInfluence(bone, vertices.data(), weights.data()), D3D_OK);
    }
    Influences r;
    for (DWORD i = 0; i < n; ++i)
        r.emplace_back(vertices[i], weights[i]);
    std::sort(r.begin(), r.end());
    return r;
}

TEST_F(SkinLoadTest, SkinInfluencesFollowSplitVertices) {
    // The same model goes through three encodings and has to give identical skin information; the
    // trace names the encoding in a failure.
    for (XEncoding enc : {XEncoding::Text, XEncoding::Binary, XEncoding::BinaryCompressed}) {
        SCOPED_TRACE(static_cast<int>(enc));
        XWriterOptions o;
        o.encoding = enc;
        D3DXFRAME* root = nullptr;
        ASSERT_EQ(Load(WriteXFile(Model(true), o), &root), D3D_OK);
        ASSERT_NE(root, nullptr);
        D3DXMESHCONTAINER* c = root->pMeshContainer;
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->MeshData.pMesh->GetNumVertices(), 6u);
        ID3DXSkinInfo* skin = c->pSkinInfo;
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->GetNumBones(), 2u);
        EXPECT_STREQ(skin->GetBoneName(0), "Hip");
        EXPECT_STREQ(skin->GetBoneName(1), "Knee");
        EXPECT_EQ(skin->GetBoneName(2), nullptr);
        // Skinning steps through the mesh's vertices using the skin's format, so the two must
        // agree.
        EXPECT_EQ(skin->GetFVF(), c->MeshData.pMesh->GetFVF());
        ASSERT_NE(skin->GetBoneOffsetMatrix(0), nullptr);
        EXPECT_FLOAT_EQ(skin->GetBoneOffsetMatrix(0)->_41, -2.0f);
        EXPECT_FLOAT_EQ(skin->GetBoneOffsetMatrix(1)->_41, 0.0f);
        // Position 0 became vertices 0 and 4, position 2 vertices 2 and 5.
        EXPECT_EQ(InfluencesOf(skin, 0), (Influences{{0, 1.0f}, {1, 0.5f}, {4, 1.0f}}));
        // Knee's weight of 1 on position 2 shows up twice, on vertex 2 and on its split copy 5.
        // Vertices 1 and 3 were not split and appear once.
        EXPECT_EQ(InfluencesOf(skin, 1), (Influences{{1, 0.5f}, {2, 1.0f}, {3, 0.75f}, {5, 1.0f}}));
        DWORD most = 0;
        EXPECT_EQ(skin->GetMaxVertexInfluences(&most), D3D_OK);
        EXPECT_EQ(most, 2u); // vertex 1 has both bones
        // Destroying inside the loop lets the next encoding start with no live objects; the last
        // pass leaves the count at zero for TearDown.
        EXPECT_EQ(D3DXFrameDestroy(root, &alloc), D3D_OK);
    }
}

TEST_F(SkinLoadTest, MeshWithoutSkinGetsNoSkinInfo) {
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(Load(WriteXFile(Model(false), XWriterOptions{}), &root), D3D_OK);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->pMeshContainer, nullptr);
    // The allocator copies the pointer it is handed, so null here means that the loader passed no
    // skin for this mesh.
    EXPECT_EQ(root->pMeshContainer->pSkinInfo, nullptr);
    EXPECT_EQ(D3DXFrameDestroy(root, &alloc), D3D_OK);
}

} // namespace
