/*
 * Checks software skinning from end to end: skin information built from a parsed mesh or by hand,
 * bone matrices from an animation controller, and vertices blended on the CPU. The main test lets
 * the controller write frame matrices into local variables, multiplies each by its bone's offset
 * matrix and hands the products to UpdateSkinnedMesh, then compares with positions worked out by
 * hand. Other tests cover separate normal matrices, projective bones, split and unweighted
 * vertices, cloning, refused input and vertex sizes. Most share the mesh from TwoBoneMesh, so a
 * change to its weights or offsets shifts the expected numbers in several tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3dx9/anim_controller.h"
#include "platform/d3dx9/skin_info.h"
#include "platform/win32/debug.h"

namespace {

// Collects debug output in text for as long as the object lives. The sink holds the address of
// text, so the destructor must unhook it before the string goes away.
class LogCapture {
  public:
    LogCapture() {
        Plat_SetDebugOutputSink([](const char* t, void* u) { static_cast<std::string*>(u)->append(t); },
                                &text);
    }
    ~LogCapture() { Plat_SetDebugOutputSink(nullptr, nullptr); }
    std::string text;
};

// Owns one COM reference and releases it at scope end, also when an ASSERT leaves the test early.
// operator& exposes the raw pointer for out parameters and does not release what is already held,
// so fill each Ref once.
template <class T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

struct Vertex {
    D3DXVECTOR3 pos, normal;
    float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// UpdateSkinnedMesh steps through raw memory by the FVF's size, so the struct must have no
// padding: 12 bytes of position, 12 of normal and 8 of texture coordinates.
static_assert(sizeof(Vertex) == 32);

// Two bones: "root" at the origin and "arm" at x = 1, which the animation
// turns from 0 to 90 degrees about z over one second and then holds.
Plat_XMesh TwoBoneMesh() {
    Plat_XMesh mesh;
    mesh.name = "body";
    mesh.positions = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    mesh.hasSkinHeader = true;
    mesh.bones = 2;
    Plat_XSkinWeights root, arm;
    root.transformNodeName = "root";
    // Vertex 0 follows root alone, vertex 1 arm alone, and vertex 2 is shared half and half, which
    // gives one case of each kind.
    root.vertexIndices = {0, 2};
    root.weights = {1, 0.5f};
    arm.transformNodeName = "arm";
    arm.vertexIndices = {1, 2};
    arm.weights = {1, 0.5f};
    // The offset takes mesh space into the arm's own space: vertex 1 at (2,0,0) becomes (1,0,0),
    // one unit from the joint it turns about.
    D3DXMatrixTranslation(&arm.matrixOffset, -1, 0, 0);
    mesh.skinWeights = {root, arm};
    return mesh;
}

Plat_XModel ArmAnimation() {
    Plat_XModel model;
    // One tick per second makes the key times below read as seconds.
    model.ticksPerSecond = 1;
    Plat_XAnimationSet set;
    set.name = "wave";
    Plat_XAnimation a;
    a.frameName = "arm";
    // The sine and cosine of 45 degrees are both sqrt(0.5), so the quaternion (0, 0, h, h) is a 90
    // degree turn about z. Repeating it at tick 2 holds the pose.
    const float h = std::sqrt(0.5f);
    a.rotationKeys = {{0, {0, 0, 0, 1}}, {1, {0, 0, h, h}}, {2, {0, 0, h, h}}};
    a.translationKeys = {{0, {1, 0, 0}}, {2, {1, 0, 0}}};
    set.animations = {a};
    model.animationSets = {set};
    return model;
}

TEST(SkinInfo, TwoBoneMeshMatchesHandComputedPositions) {
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(Plat_CreateSkinInfo(TwoBoneMesh(), 3, kFVF, nullptr, &skin), S_OK);
    ASSERT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(1), "arm");
    DWORD most = 0;
    skin->GetMaxVertexInfluences(&most);
    EXPECT_EQ(most, 2u);

    D3DXMATRIX root, arm;
    D3DXMatrixIdentity(&root);
    D3DXMatrixIdentity(&arm);
    // The controller finds its targets by frame name and writes through these pointers. The
    // animation has no entry for "root", so that matrix stays the identity set above.
    Plat_AnimationOutput outs[] = {{"root", &root}, {"arm", &arm}};
    Ref<ID3DXAnimationController> ctrl;
    ASSERT_EQ(Plat_CreateAnimationController(ArmAnimation(), outs, 2, &ctrl), S_OK);

    const Vertex source[3] = {{{0, 0, 0}, {0, 1, 0}, 0.1f, 0.2f},
                              {{2, 0, 0}, {0, 1, 0}, 0.3f, 0.4f},
                              {{2, 1, 0}, {0, 1, 0}, 0.5f, 0.6f}};
    const float c45 = std::sqrt(0.5f);
    struct Case {
        double time;
        // Expected normals are weighted sums that are not made unit length again. At 90 degrees n2
        // is half of (0,1,0) plus half of (-1,0,0), which is (-0.5,0.5,0) with a length of about
        // 0.71.
        D3DXVECTOR3 v1, v2, n1, n2;
    } cases[] = {
        // Arm at rest: everything stays.
        {0, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 1, 0}},
        // 45 degrees: (1,0,0) from the arm turns to (c,c,0), then x + 1; vertex 2
        // is half (2,1,0) and half (1 + 0, 2c, 0).
        {0.5, {1 + c45, c45, 0}, {1.5f, 0.5f + c45, 0}, {-c45, c45, 0}, {-c45 / 2, 0.5f + c45 / 2, 0}},
        // 90 degrees: (1,0,0) turns to (0,1,0).
        {1.0, {1, 1, 0}, {1, 1, 0}, {-1, 0, 0}, {-0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        ctrl->SetTrackPosition(0, c.time);
        // Advancing by zero evaluates the track at the position just set, and so refreshes arm
        // without moving the time on.
        ctrl->AdvanceTime(0, nullptr);
        // Vectors are rows here, so the left factor acts first: the offset into bone space, then
        // the frame's matrix back out.
        D3DXMATRIX bones[2] = {*skin->GetBoneOffsetMatrix(0) * root, *skin->GetBoneOffsetMatrix(1) * arm};
        Vertex out[3] = {};
        ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
        auto near = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) {
            EXPECT_NEAR(a.x, b.x, 1e-5) << what << " at " << c.time;
            EXPECT_NEAR(a.y, b.y, 1e-5) << what << " at " << c.time;
            EXPECT_NEAR(a.z, b.z, 1e-5) << what << " at " << c.time;
        };
        near(out[0].pos, {0, 0, 0}, "v0");
        near(out[1].pos, c.v1, "v1");
        near(out[2].pos, c.v2, "v2");
        near(out[1].normal, c.n1, "n1");
        near(out[2].normal, c.n2, "n2");
        EXPECT_EQ(out[2].u, 0.5f); // the rest of the vertex follows its source
        EXPECT_EQ(out[2].v, 0.6f);
    }
}

TEST(SkinInfo, InverseTransposeMatricesTurnNormals) {
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(1, kFVF, 1, &skin), S_OK);
    DWORD v = 0;
    float w = 1;
    ASSERT_EQ(skin->SetBoneInfluence(0, 1, &v, &w), S_OK);
    D3DXMATRIX stretch, normals;
    D3DXMatrixScaling(&stretch, 2, 1, 1);
    // For a scale the inverse transpose is the reciprocal, so a stretch of 2 along x pairs with
    // 0.5. Positions take the first matrix array and normals the second.
    D3DXMatrixScaling(&normals, 0.5f, 1, 1);
    Vertex in{{1, 1, 0}, {1, 0, 0}, 0, 0}, out{};
    ASSERT_EQ(skin->UpdateSkinnedMesh(&stretch, &normals, &in, &out), S_OK);
    EXPECT_EQ(out.pos, D3DXVECTOR3(2, 1, 0));
    EXPECT_EQ(out.normal, D3DXVECTOR3(0.5f, 0, 0));
    // In place: source and destination the same.
    ASSERT_EQ(skin->UpdateSkinnedMesh(&stretch, nullptr, &in, &in), S_OK);
    EXPECT_EQ(in.pos, D3DXVECTOR3(2, 1, 0));
}

// A bone that is not affine divides its position by w; mixed with an affine
// one (whose w is 1 and needs no divide), each adds its weighted share.
TEST(SkinInfo, ProjectiveBonesDivideByWBesideAffineOnes) {
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(1, kFVF, 2, &skin), S_OK);
    DWORD v = 0;
    float half = 0.5f;
    ASSERT_EQ(skin->SetBoneInfluence(0, 1, &v, &half), S_OK);
    ASSERT_EQ(skin->SetBoneInfluence(1, 1, &v, &half), S_OK);
    D3DXMATRIX bones[2];
    D3DXMatrixIdentity(&bones[0]);
    bones[0]._34 = 1; // w = z
    bones[0]._44 = 0;
    D3DXMatrixTranslation(&bones[1], 2, 0, 0);
    Vertex in{{1, 2, 4}, {0, 1, 0}, 0, 0}, out{};
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, &in, &out), S_OK);
    // Half of (1, 2, 4) / 4 and half of (3, 2, 4).
    EXPECT_EQ(out.pos, D3DXVECTOR3(0.125f + 1.5f, 0.25f + 1.0f, 0.5f + 2.0f));
    // Both bones have an identity rotation part, so neither the divide by w nor the translation
    // may alter the normal.
    EXPECT_EQ(out.normal, D3DXVECTOR3(0, 1, 0));
}

TEST(SkinInfo, VerticesSplitFromAPositionShareItsWeights) {
    // Vertex 3 is a second copy of position 1. The arm weights positions 1 and 2, so position 1
    // yields vertices 1 and 3 with weight 1 each, then position 2 yields vertex 2 with 0.5.
    const DWORD map[4] = {0, 1, 2, 1};
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(Plat_CreateSkinInfo(TwoBoneMesh(), 4, kFVF, map, &skin), S_OK);
    ASSERT_EQ(skin->GetNumBoneInfluences(1), 3u);
    DWORD vertices[3];
    float weights[3];
    ASSERT_EQ(skin->GetBoneInfluence(1, vertices, weights), S_OK);
    EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 3), (std::vector<DWORD>{1, 3, 2}));
    EXPECT_EQ(std::vector<float>(weights, weights + 3), (std::vector<float>{1, 1, 0.5f}));
}

TEST(SkinInfo, UnweightedVerticesKeepTheirPlace) {
    Plat_XMesh mesh = TwoBoneMesh();
    // No bone lists this fourth position. A plain weighted sum would drop it at the origin; it has
    // to come out as it went in.
    mesh.positions.push_back({5, 5, 5});
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(Plat_CreateSkinInfo(mesh, 4, D3DFVF_XYZ, nullptr, &skin), S_OK);
    D3DXMATRIX bones[2];
    // These matrices go in without the bone offsets, because combining the two is the caller's
    // job. Both bones move by the same amount, so the shared vertex 2 moves by exactly 1 too.
    D3DXMatrixTranslation(&bones[0], 1, 0, 0);
    D3DXMatrixTranslation(&bones[1], 1, 0, 0);
    D3DXVECTOR3 in[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 5}}, out[4];
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, in, out), S_OK);
    EXPECT_EQ(out[0], D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(out[2], D3DXVECTOR3(3, 1, 0));
    EXPECT_EQ(out[3], D3DXVECTOR3(5, 5, 5));
}

TEST(SkinInfo, CloneAndRemapAreIndependent) {
    Ref<ID3DXSkinInfo> skin, copy;
    ASSERT_EQ(Plat_CreateSkinInfo(TwoBoneMesh(), 3, kFVF, nullptr, &skin), S_OK);
    ASSERT_EQ(skin->Clone(&copy), S_OK);
    const DWORD remap[3] = {2, 0, 1}; // new vertex n was old vertex remap[n]
    ASSERT_EQ(copy->Remap(3, remap), S_OK);
    DWORD vertices[2];
    float weights[2];
    copy->GetBoneInfluence(1, vertices, weights);
    EXPECT_EQ(vertices[0], 2u); // old 1
    EXPECT_EQ(vertices[1], 0u); // old 2
    skin->GetBoneInfluence(1, vertices, weights);
    EXPECT_EQ(vertices[0], 1u);
    EXPECT_STREQ(copy->GetBoneName(0), "root");
    EXPECT_EQ(*copy->GetBoneOffsetMatrix(1), *skin->GetBoneOffsetMatrix(1));
    // The arm's weights are 1 and 0.5, so a minimum of 0.75 leaves one of them in the copy while
    // the source keeps both.
    ASSERT_EQ(copy->SetMinBoneInfluence(0.75f), S_OK);
    EXPECT_EQ(copy->GetNumBoneInfluences(1), 1u);
    EXPECT_EQ(skin->GetNumBoneInfluences(1), 2u);
}

TEST(SkinInfo, MalformedInputIsRefused) {
    LogCapture log;
    Ref<ID3DXSkinInfo> skin;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(3, kFVF, 2, &skin), S_OK);
    DWORD past[1] = {3};
    DWORD fine[1] = {0};
    float w[1] = {1};
    float nan[1] = {NAN};
    EXPECT_EQ(skin->SetBoneInfluence(2, 1, fine, w), D3DERR_INVALIDCALL); // bone past the count
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, past, w), D3DERR_INVALIDCALL); // vertex past the count
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, fine, nan), D3DERR_INVALIDCALL);
    // A refused call must leave nothing behind, so bone 0 still has no influences after the two
    // failures on it.
    EXPECT_EQ(skin->GetNumBoneInfluences(0), 0u);
    EXPECT_EQ(skin->GetBoneName(9), nullptr);
    EXPECT_EQ(skin->GetBoneOffsetMatrix(9), nullptr);
    EXPECT_EQ(skin->SetBoneName(2, "x"), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetFVF(D3DFVF_XYZRHW), D3DERR_INVALIDCALL);
    DWORD badRemap[1] = {7};
    EXPECT_EQ(skin->Remap(1, badRemap), D3DERR_INVALIDCALL);

    Ref<ID3DXSkinInfo> none;
    EXPECT_EQ(D3DXCreateSkinInfoFVF(3, D3DFVF_XYZRHW, 1, &none), D3DERR_INVALIDCALL);

    struct Case {
        const char* what;
        Plat_XMesh mesh;
        DWORD vertices;
        std::vector<DWORD> map;
    };
    Plat_XMesh pastPosition = TwoBoneMesh(), unequal = TwoBoneMesh();
    // The mesh has three positions, so index 3 is the first one out of range.
    pastPosition.skinWeights[1].vertexIndices[0] = 3;
    unequal.skinWeights[0].weights.pop_back();
    const Case cases[] = {
        {"weight past the positions", pastPosition, 3, {}},
        {"indices and weights differ", unequal, 3, {}},
        {"map past the positions", TwoBoneMesh(), 2, {0, 3}},
        {"vertex count without map", TwoBoneMesh(), 5, {}},
    };
    for (const Case& c : cases) {
        Ref<ID3DXSkinInfo> made;
        // An empty map is passed as null, which means vertices and positions correspond one to
        // one. That is why five vertices for three positions must fail.
        EXPECT_EQ(
            Plat_CreateSkinInfo(c.mesh, c.vertices, kFVF, c.map.empty() ? nullptr : c.map.data(), &made),
            D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(made.p, nullptr) << c.what;
    }
    EXPECT_NE(log.text.find("past"), std::string::npos);
}

TEST(SkinInfo, MeshWithoutSkinGivesNone) {
    Plat_XMesh mesh;
    mesh.positions = {{0, 0, 0}};
    // Starting from a non-null value proves that the call itself writes null. A raw pointer is
    // used because Ref would try to release this value if the call left it alone.
    ID3DXSkinInfo* skin = reinterpret_cast<ID3DXSkinInfo*>(1);
    EXPECT_EQ(Plat_CreateSkinInfo(mesh, 1, kFVF, nullptr, &skin), S_OK);
    EXPECT_EQ(skin, nullptr);
}

TEST(SkinInfo, VertexSizesOfFormats) {
    struct Case {
        // Sizes are sums of the parts: XYZB2 is 12 + 8 bytes, and with a normal (12) and a diffuse
        // colour (4) that makes 36. A texture set counts two floats unless a TEXCOORDSIZE flag
        // says otherwise, as for set 1 in the fourth row.
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {kFVF, 32},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 36},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 12 + 8 + 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plat_SkinVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

} // namespace
