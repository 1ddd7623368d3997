// The extended X model on the null device: subsets classified from the
// material text, texture-animation names, sharing by path, the reflection
// plane, the draw walks' order, and the pass sequence seen by the owner.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Options.h"
#include "field/FieldEnv.h"
#include "field/XDraw.h"
#include "field/XModel.h"
#include "tests/engine/D3DFixture.h"
#include "platform/d3dx9/skin_info.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/SkinnedStrip.h"

namespace {

// Checks the extended X model from loading to drawing, with the drawn calls recorded by a null
// device instead of shown. A test writes a model, its material text and its pictures into a test
// folder, loads a CXModel from there, and then looks at the subsets or at what Draw left in the
// records. The files must exist before Load, and a model must be released before the device goes
// down. The tests of whole passes use a derived fixture that adds a camera and a callback noting
// the order in which Draw calls its owner.
class XModelTest : public D3DFixture {
  protected:
    // The device comes up first, then both options are set to 0. They are globals that outlive a
    // test, so a level set by one test would otherwise change what the next one draws.
    void SetUp() override {
        D3DFixture::SetUp();
        ReflectLevel = 0;
        BumpMap = 0;
    }
    void TearDown() override {
        ReflectLevel = 0;
        BumpMap = 0;
        D3DFixture::TearDown();
    }
    // The model file and its material text under mesh/map.
    std::string PutModel(const std::vector<SceneQuad>& quads, const std::string& text,
                         const char* name = "field") {
        // An empty text writes no .txt file at all, which is how a test gets a model without
        // material text. The returned path is the one to hand to Load.
        folders->Put(std::string("mesh/map/") + name + ".x", SceneXText(quads));
        if (!text.empty()) folders->Put(std::string("mesh/map/") + name + ".txt", text);
        return Path(std::string("mesh/map/") + name + ".x");
    }
    void PutTextures(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            folders->Put("mesh/map/" + n, WritePngSolid(4, 4, 0xFF808080));
    }
    // Flattens the model into a list in walk order, so tests can address a subset by the number of
    // its quad. The lambda captures nothing because the walk takes a plain function, so the list
    // travels through the user pointer. Answering 1 keeps the walk going. The pointers are
    // borrowed from the model and must not be used after its last Release.
    static std::vector<XSubset*> Subsets(CXModel* model) {
        std::vector<XSubset*> out;
        model->Core->ForEachSubset(
            [](void* user, D3DFrame*, D3DMesh*, XSubset* s) {
                static_cast<std::vector<XSubset*>*>(user)->push_back(s);
                return 1;
            },
            &out);
        return out;
    }
};

// One quad for each kind of subset, so that a single load covers the choice of group, order and
// drawer. The fifth number of a quad is its height, and the last one, where given, the alpha of
// its material.
TEST_F(XModelTest, SubsetsAreClassifiedFromTheMaterialText) {
    PutTextures({"ground.png", "fence.png", "glass.png", "leaf.png", "lake.png", "spark.png", "rock.png"});
    const std::string path = PutModel(
        {
            FlatQuad(0, 0, 1, 1, 0, "ground.png"),       // 0 plain
            FlatQuad(1, 0, 2, 1, 0, "fence.png", 0.0f),  // 1 textured cut-out
            FlatQuad(2, 0, 3, 1, 0, "", 0.0f),           // 2 untextured cut-out
            FlatQuad(3, 0, 4, 1, 0, "glass.png", 0.0f),  // 3 see-through, alpha blend
            FlatQuad(4, 0, 5, 1, 0, "leaf.png", 0.0f),   // 4 see-through, mask
            FlatQuad(5, 0, 6, 1, 2, "lake.png"),         // 5 water and reflecting
            FlatQuad(6, 0, 7, 1, 0, "spark.png"),        // 6 added, layer 3
            FlatQuad(7, 0, 8, 1, 0, "rock@stone.png"),   // 7 material block wins
            FlatQuad(8, 0, 9, 1, 0, "ground.png"),       // 8 plain, shares a picture
            FlatQuad(9, 0, 10, 1, 0, "glass.png", 1.0f), // 9 "@trans" but opaque: plain
        },
        "@texture glass.png @trans @blend alpha @layer 2\n"
        "@texture leaf.png @trans @blend mask @layer 1\n"
        "@texture lake.png @water @reflect\n"
        "@texture spark.png @blend add @layer 3\n"
        "@texture rock.png @blend add\n"
        "@material stone @blend sub\n");
    CXModel* model = new CXModel();
    ASSERT_TRUE(model->Load(path.c_str(), nullptr, nullptr));
    const std::vector<XSubset*> s = Subsets(model);
    ASSERT_EQ(s.size(), 10u);
    struct Expect {
        DWORD group, order;
        XSubsetDraw draw;
    };
    // For see-through subsets the order is 24 plus the layer: glass.png on layer 2 gets 26 and
    // leaf.png on layer 1 gets 25. Cut-outs get 17 with a texture and 16 without. Other subsets
    // keep their layer as the order, as spark.png does with 3.
    const Expect expect[] = {
        {0, 0, XDraw_Plain},       {0, 17, XDraw_CutOut},     {0, 16, XDraw_DepthOnly},
        {0, 26, XDraw_SeeThrough}, {7, 25, XDraw_SeeThrough}, {0, 0, XDraw_Water},
        {2, 3, XDraw_Plain},       {3, 0, XDraw_Plain},       {0, 0, XDraw_Plain},
        {0, 0, XDraw_SeeThrough},
    };
    // Subsets 0 to 8 are compared with the table. Subset 9 is checked by itself below, because it
    // shares a text block with subset 3 and differs from it only in alpha.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(s[i]->Attribute, i);
        EXPECT_EQ(s[i]->Group, expect[i].group) << i;
        EXPECT_EQ(s[i]->Order, expect[i].order) << i;
        EXPECT_EQ(s[i]->Draw, expect[i].draw) << i;
        EXPECT_EQ(s[i]->Vertices.Count, 4u) << i;
    }
    // glass.png's block also reaches material 9, whose alpha is 1: not see-through.
    EXPECT_EQ(s[9]->Draw, XDraw_Plain);
    EXPECT_EQ(s[9]->Order, 2u);
    EXPECT_EQ(s[9]->Group, 1u);
    // Cut-outs and see-through subsets are drawn with their alpha made whole.
    D3DMesh* mesh = static_cast<D3DMesh*>(model->Core->Object(0)->RootFrame->pMeshContainer);
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(mesh->pMaterials[i].MatD3D.Diffuse.a, 1.0f) << i;
    EXPECT_EQ(s[3]->Material()->Fade.BaseAlpha, 1.0f);
    EXPECT_EQ(s[3]->Material()->HomeGroup, 0);
    // The next test gets 0x1 and 0x30000 from a plain and a textured cut-out subset alone. The
    // bits 0x2, 0x4, 0x10 and 0x20 come with the other kinds of subset in this model.
    EXPECT_EQ(model->Flags, 0x1u | 0x2 | 0x4 | 0x10 | 0x20 | 0x30000);
    // The 2 and the 1 equal the layers that the text gives to the two see-through textures. The
    // slots left at 32 hold the same number that GroupSlot answers for a group without subsets.
    EXPECT_EQ(model->SeeThroughLimits[0], 2u);
    EXPECT_EQ(model->SeeThroughLimits[1], 1u);
    EXPECT_EQ(model->SeeThroughLimits[2], 32u);
    EXPECT_EQ(model->SeeThroughLimits[3], 32u);
    // Highest order below 16 per group.
    EXPECT_EQ(model->Core->GroupSlot(0), 0u);
    // Group 0 answers 0 although it also holds orders 16, 17 and 26, which lie above the limit.
    // Group 1 answers 2 because of the opaque glass.png quad, and group 2 answers 3 because of
    // spark.png. Group 4 has no subset and answers 32, so an empty group can be told from one
    // whose highest order is 0.
    EXPECT_EQ(model->Core->GroupSlot(1), 2u);
    EXPECT_EQ(model->Core->GroupSlot(2), 3u);
    EXPECT_EQ(model->Core->GroupSlot(3), 0u);
    EXPECT_EQ(model->Core->GroupSlot(4), 32u);
    // The reflecting subset gives the plane: its centre and its own normal.
    EXPECT_EQ(model->ReflectPoint, D3DXVECTOR3(5.5f, 2, 0.5f));
    EXPECT_EQ(model->ReflectNormal, D3DXVECTOR3(0, 1, 0));
    EXPECT_FLOAT_EQ(model->ReflectPlane.b, 1.0f);
    // The plane must contain the reflecting point: with normal (0, 1, 0) and a point at height 2,
    // 1 * 2 + d = 0 gives d = -2.
    EXPECT_FLOAT_EQ(model->ReflectPlane.d, -2.0f);
    // Its mesh now holds colours and a second coordinate set.
    EXPECT_EQ(mesh->MeshData.pMesh->GetFVF(), XMODEL_FVF);
    // Release answers the number of references left, so 0 shows that loading and classifying kept
    // no extra one.
    EXPECT_EQ(model->Release(), 0);
}

// Without a text the choice rests on the material alone: the quad with alpha 0 and a texture
// becomes a cut-out, the other stays plain in group 0 with order 0.
TEST_F(XModelTest, WithoutTextsEverySubsetIsPlainOrACutOut) {
    PutTextures({"ground.png"});
    const std::string path =
        PutModel({FlatQuad(0, 0, 1, 1, 0, "ground.png"), FlatQuad(1, 0, 2, 1, 0, "ground.png", 0.0f)}, "");
    CXModel* model = new CXModel();
    ASSERT_TRUE(model->Load(path.c_str(), nullptr, nullptr));
    const std::vector<XSubset*> s = Subsets(model);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->Draw, XDraw_Plain);
    EXPECT_EQ(s[0]->Group, 0u);
    EXPECT_EQ(s[0]->Order, 0u);
    EXPECT_EQ(s[1]->Draw, XDraw_CutOut);
    EXPECT_EQ(model->Flags, 0x1u | 0x30000);
    // No reflecting subset: no plane.
    EXPECT_EQ(model->ReflectNormal, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(model->ReflectPlane, D3DXPLANE(0, 0, 0, 0));
    model->Release();
}

TEST_F(XModelTest, AnimationFramesCountOnFromTheTextureName) {
    // The digits at the end of the name are the first frame's number, and leading zeros are kept,
    // so 03 is followed by 04. Without digits the count starts at 0 behind the name. The width may
    // grow, as from f9 to f10.
    EXPECT_EQ(XModel_AnimeFrameNames("mesh\\map\\water03.png", 4),
              (std::vector<std::string>{"mesh\\map\\water03.png", "mesh\\map\\water04.png",
                                        "mesh\\map\\water05.png", "mesh\\map\\water06.png"}));
    EXPECT_EQ(XModel_AnimeFrameNames("a/wave.png", 3),
              (std::vector<std::string>{"a/wave0.png", "a/wave1.png", "a/wave2.png"}));
    EXPECT_EQ(XModel_AnimeFrameNames("a/f9.png", 2), (std::vector<std::string>{"a/f9.png", "a/f10.png"}));
    // All digits: counted from 0; a '%' is only a character.
    EXPECT_EQ(XModel_AnimeFrameNames("42.png", 2), (std::vector<std::string>{"420.png", "421.png"}));
    EXPECT_EQ(XModel_AnimeFrameNames("%s%n1.png", 1), (std::vector<std::string>{"%s%n1.png"}));

    // Loaded into the extension; a missing frame stays empty.
    PutTextures({"water03.png", "water04.png", "water06.png"});
    const std::string path =
        PutModel({FlatQuad(0, 0, 1, 1, 0, "water03.png")}, "@texture water03.png @anime 4 2.0\n");
    CXModel* model = new CXModel();
    ASSERT_TRUE(model->Load(path.c_str(), nullptr, nullptr));
    const CMaterialExtend* m = Subsets(model)[0]->Material();
    ASSERT_EQ(m->Anime.Textures.size(), 4u);
    EXPECT_NE(m->Anime.Textures[0], nullptr);
    EXPECT_NE(m->Anime.Textures[1], nullptr);
    // water05.png was not written, so its slot is null while water06.png still sits in slot 3.
    // Slots are not closed up, because the index is the frame number; code that picks a frame has
    // to expect a null texture.
    EXPECT_EQ(m->Anime.Textures[2], nullptr);
    EXPECT_NE(m->Anime.Textures[3], nullptr);
    EXPECT_NE(std::string(m->Anime.Textures[3]->SourcePath).find("water06.png"), std::string::npos);
    model->Release();
}

TEST_F(XModelTest, ModelsAreFoundByPathAndLiveUntilTheLastRelease) {
    const std::string path = PutModel({FlatQuad(0, 0, 1, 1, 0, "")}, "", "spark");
    EXPECT_EQ(CXModel::Find(path.c_str()), nullptr);
    CXModel* first = new CXModel();
    ASSERT_TRUE(first->Load(path.c_str(), nullptr, nullptr));
    std::string upper = path;
    // The last 11 characters are "map/spark.x", which become "MAP/SPARK.X". The lookup has to find
    // the same model whatever the case of the path.
    for (size_t i = upper.size() - 11; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    CXModel* shared = CXModel::Find(upper.c_str());
    ASSERT_EQ(shared, first);
    // Find hands out the model without adding a reference, so a second user must add its own. The
    // counts show it: the first Release answers 1, the second 0, and only then does the path stop
    // being found.
    shared->AddRef();
    EXPECT_EQ(first->Release(), 1);
    EXPECT_EQ(CXModel::Find(path.c_str()), first);
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_EQ(CXModel::Find(path.c_str()), nullptr);

    // A file that cannot be read: false, no core, and the model can be released.
    CXModel* missing = new CXModel();
    // A failed Load does not destroy the model. The caller still holds its one reference and has
    // to release it, and must not reach through the null Core.
    EXPECT_FALSE(missing->Load(Path("mesh/map/none.x").c_str(), nullptr, nullptr));
    EXPECT_EQ(missing->Core, nullptr);
    EXPECT_EQ(missing->Release(), 0);
}

TEST_F(XModelTest, AnEmptyCoreAnswersWithoutObjects) {
    CXModelCore* core = new CXModelCore();
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    core->SetWorldMatrix(&m, -1);
    EXPECT_EQ(core->ObjectCount(), 0u);
    EXPECT_FALSE(core->HasAnimation(0));
    // The call fails for lack of an object, yet the core still takes over the time 1.5, as the
    // next check shows.
    EXPECT_EQ(core->SetAnimation(0u, 1.5, 0), E_FAIL);
    EXPECT_EQ(core->Time(), 1.5);
    EXPECT_EQ(core->GroupSlot(0), 32u);
    // The callback would answer 0, so the result 1 shows that it was not called and that an empty
    // walk counts as completed.
    EXPECT_EQ(core->ForEachSubset([](void*, D3DFrame*, D3DMesh*, XSubset*) { return 0; }, nullptr), 1);
    EXPECT_EQ(core->Release(), 0);
}

// The skinned strip with a reflecting material and coordinates.
std::string SkinnedStrip() {
    Plat_XModel model = SkinnedStripModel();
    Plat_XMesh& m = model.frames[0].meshes[0];
    // One pair for each of the four vertices. Vertex 3 gets (1, 1), so after scaling its second
    // coordinates are the scales themselves.
    m.texCoords = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}};
    m.hasMaterialList = true;
    m.materialCount = 1;
    // One entry for each of the two triangles. Both name material 0, so the strip forms a single
    // subset.
    m.faceMaterials = {0, 0};
    Plat_XMaterial mat;
    mat.diffuse = {1, 1, 1, 1};
    mat.textureFilename = "skin.png";
    m.materials = {mat};
    const std::vector<std::uint8_t> bytes = WriteXFile(model, XWriterOptions{});
    // The file's bytes are copied by range, so zero bytes inside them do not cut the string short.
    return std::string(bytes.begin(), bytes.end());
}

// The reflecting subset's mesh gets the drawers' layout; skinning then writes
// that layout too, so the posed vertices keep their colours and coordinates.
TEST_F(XModelTest, SkinnedSubsetsKeepOneVertexLayout) {
    PutTextures({"skin.png"});
    folders->Put("mesh/map/strip.x", SkinnedStrip());
    folders->Put("mesh/map/strip.txt", "@texture skin.png @reflect @multi skin.png 2 3\n");
    CXModel* model = new CXModel();
    ASSERT_TRUE(model->Load(Path("mesh/map/strip.x").c_str(), nullptr, nullptr));
    D3DMesh* strip = static_cast<D3DMesh*>(model->Core->Object(0)->RootFrame->pMeshContainer);
    ASSERT_NE(strip->pSkinInfo, nullptr);
    // The drawn mesh, its unposed source and the skin info must agree on the layout. If one
    // differed, posing would read or write vertices at the wrong offsets.
    EXPECT_EQ(strip->MeshData.pMesh->GetFVF(), XMODEL_FVF);
    EXPECT_EQ(strip->UnskinnedMesh->GetFVF(), XMODEL_FVF);
    EXPECT_EQ(strip->pSkinInfo->GetFVF(), XMODEL_FVF);
    // Time is advanced first, then the group is drawn, and only then are the vertices read, so the
    // buffer holds the pose for 0.25 s.
    ASSERT_EQ(model->AdvanceTime(0.25), S_OK);
    XDrawContext context{model, 0, nullptr};
    ASSERT_EQ(model->Core->DrawGroupDirect(0, XORDER_ORDINARY, &context), S_OK);
    // 22.5 degrees and z 0.5 at 0.25 s.
    const BYTE* v = nullptr;
    ASSERT_EQ(strip->MeshData.pMesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&v), S_OK);
    // Offsets are bytes within one vertex: the position starts at 0, the colour at 24, the first
    // coordinates at 28 and the second at 36. Copying the bytes avoids reading a float through a
    // pointer of another type.
    auto floatAt = [&](int vertex, int offset) {
        float f;
        std::memcpy(&f, v + vertex * XMODEL_STRIDE + offset, 4);
        return f;
    };
    // Vertex 2 lies 2 units from the axis, so the turn gives x = 2 cos 22.5 = 1.847759 and y = 2
    // sin 22.5 = 0.765367.
    EXPECT_NEAR(floatAt(2, 0), 1.847759f, 1e-4);
    EXPECT_NEAR(floatAt(2, 4), 0.765367f, 1e-4);
    EXPECT_NEAR(floatAt(2, 8), 0.5f, 1e-4);
    D3DCOLOR color;
    std::memcpy(&color, v + 2 * XMODEL_STRIDE + 24, 4);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    EXPECT_EQ(floatAt(3, 28), 1.0f); // first coordinates
    EXPECT_EQ(floatAt(3, 36), 2.0f); // second: scaled by the multi scales
    EXPECT_EQ(floatAt(3, 40), 3.0f);
    strip->MeshData.pMesh->UnlockVertexBuffer();
    model->Release();
}

// The owner's layers between the passes.
std::vector<std::pair<int, int>>* g_calls = nullptr;
// Index of the recorded call that is answered with 0, counted from 0. With -1 no call matches, and
// the whole sequence runs.
int g_stopAt = -1;
// Notes the call before deciding the answer, so the call that stops the sequence is itself in the
// list. g_calls must point to a list whenever a model with this callback draws.
int RecordCall(int type, int reflecting, void*) {
    g_calls->push_back({type, reflecting});
    return static_cast<int>(g_calls->size()) - 1 == g_stopAt ? 0 : 1;
}

// Adds what a full Draw needs: a view, an environment and an owner. The callback is a plain
// function, so the fixture lends it its own list through g_calls and takes it back in TearDown,
// before the list is destroyed. The perspective in env repeats the angle and aspect given to
// D3D_SetProjection, so both describe the same view.
class XModelPassTest : public XModelTest {
  protected:
    void SetUp() override {
        XModelTest::SetUp();
        g_calls = &calls;
        g_stopAt = -1;
        env.Perspective[0] = 0.8f;
        env.Perspective[1] = 4.0f / 3;
        const D3DXVECTOR3 eye(0, 10, -20), at(0, 0, 0), up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(0.8f, 4.0f / 3, 1, 200);
    }
    void TearDown() override {
        g_calls = nullptr;
        XModelTest::TearDown();
    }
    CXModel* Load(const std::vector<SceneQuad>& quads, const std::string& text) {
        CXModel* model = new CXModel();
        // A failed load is reported without ending the test, and the model is returned all the
        // same, so the caller still has something to release.
        EXPECT_TRUE(model->Load(PutModel(quads, text).c_str(), nullptr, nullptr));
        model->SetDrawCallback(RecordCall, nullptr);
        return model;
    }
    // Searches the device-wide texture list rather than the model's own pointer, so it also
    // notices a reflection texture that outlived its model. Textures may have no name, hence the
    // null check.
    bool HasReflectTexture() const {
        for (D3DTexture* t : D3D_TextureList())
            if (t->Name && std::string(t->Name) == "REFLECT") return true;
        return false;
    }
    std::vector<std::pair<int, int>> calls;
    FieldEnv env;
};

using Calls = std::vector<std::pair<int, int>>;

// The reflection option is on, but no subset reflects, so there must be neither a reflection
// texture nor a second round of calls.
TEST_F(XModelPassTest, CopySubsetsCallTheOwnerInOrder) {
    PutTextures({"ground.png"});
    ReflectLevel = 2;
    CXModel* model = Load({FlatQuad(0, 0, 1, 1, 0, "ground.png")}, "");
    EXPECT_EQ(model->Draw(nullptr, &env, nullptr), 0);
    EXPECT_EQ(calls, (Calls{{6, 0}, {0, 0}, {3, 0}, {1, 0}, {2, 0}}));
    EXPECT_FALSE(HasReflectTexture());
    EXPECT_EQ(Null()->Draws().size(), 1u);
    model->Release();
}

TEST_F(XModelPassTest, BothCutOutKindsCallTheOwnerAroundTheTexturedOnes) {
    PutTextures({"fence.png"});
    CXModel* model =
        Load({FlatQuad(0, 0, 1, 1, 0, "fence.png", 0.0f), FlatQuad(1, 0, 2, 1, 0, "", 0.0f)}, "");
    model->Draw(nullptr, &env, nullptr);
    // Compared with the plain field above, having both cut-out kinds adds the calls 1 and 0
    // between the usual 0 and 3.
    EXPECT_EQ(calls, (Calls{{6, 0}, {0, 0}, {1, 0}, {0, 0}, {3, 0}, {1, 0}, {2, 0}}));
    model->Release();
}

TEST_F(XModelPassTest, ReflectionDrawsTheFieldTwice) {
    PutTextures({"ground.png", "lake.png"});
    CXModel* model =
        Load({FlatQuad(-10, 0, 10, 10, 0, "ground.png"), FlatQuad(-10, -10, 10, 0, 0, "lake.png")},
             "@texture lake.png @water @reflect\n");
    // "ReflectLevel" 0: drawn once, the water without the reflection.
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(calls, (Calls{{6, 0}, {0, 0}, {3, 0}, {1, 0}, {2, 0}}));
    EXPECT_FALSE(HasReflectTexture());
    EXPECT_EQ(Null()->Draws().size(), 2u);

    calls.clear();
    // Both records are emptied so that the counts below belong to the second Draw alone.
    Null()->ClearRecords();
    ReflectLevel = 9; // held at level 3, then within the 800 x 600 depth buffer
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(calls, (Calls{{6, 1}, {0, 1}, {3, 1}, {1, 1}, {2, 1}, {6, 0}, {0, 0}, {3, 0}, {1, 0}, {2, 0}}));
    ASSERT_TRUE(HasReflectTexture());
    ASSERT_NE(model->Reflection, nullptr);
    // 512 is the largest power of two that fits into the 600 rows of the depth buffer.
    EXPECT_EQ(model->Reflection->ImageWidth, 512u);
    // Reflection: the ground only (the water is not in its own image), clipped
    // by the plane; then ground and water in the main image, the water with
    // the reflection on stage 1.
    const auto& draws = Null()->Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_CLIPPLANEENABLE], 1u);
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_CLIPPLANEENABLE], 0u);
    EXPECT_EQ(draws[2].fvf, XMODEL_FVF);
    EXPECT_EQ(draws[2].state.textures[1], model->Reflection->Texture);
    // The second coordinates of the water follow the screen.
    const float* v0 = reinterpret_cast<const float*>(draws[2].vertices.data() + 36);
    EXPECT_GT(v0[0], -1.0f);

    // Back to level 1: a new, smaller texture.
    calls.clear();
    ReflectLevel = 1;
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(model->Reflection->ImageWidth, 256u);
    model->Release();
    // The model owns the reflection texture, and the larger one was let go when the level changed,
    // so none is left in the list.
    EXPECT_FALSE(HasReflectTexture());
}

TEST_F(XModelPassTest, AnOwnerAnsweringZeroStopsTheSequence) {
    PutTextures({"ground.png", "spark.png"});
    CXModel* model = Load({FlatQuad(0, 0, 1, 1, 0, "ground.png"), FlatQuad(0, 0, 1, 1, 1, "spark.png")},
                          "@texture spark.png @blend add\n");
    // Call 0 is answered with 1 and call 1 with 0, so exactly two calls are recorded and the
    // blended passes are skipped.
    g_stopAt = 1; // the call after the solid passes
    IDirect3DSurface9* before = nullptr;
    D3DApp->Device->GetRenderTarget(0, &before);
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(calls, (Calls{{6, 0}, {0, 0}}));
    EXPECT_EQ(Null()->Draws().size(), 1u); // the added subset is not drawn
    IDirect3DSurface9* after = nullptr;
    D3DApp->Device->GetRenderTarget(0, &after);
    // Stopping early must still leave the caller's render target in place. GetRenderTarget adds a
    // reference to each surface it returns, so both are released afterwards.
    EXPECT_EQ(before, after);
    before->Release();
    after->Release();
    // One pass for an effect: type 5 draws nothing.
    Null()->ClearRecords();
    EXPECT_EQ(model->DrawGroup(5), 0);
    EXPECT_EQ(Null()->Draws().size(), 0u);
    // The "@blend add" subset belongs to group 2, so this one pass draws it without running the
    // whole sequence.
    EXPECT_EQ(model->DrawGroup(2), 0);
    EXPECT_EQ(Null()->Draws().size(), 1u);
    model->Release();
}

TEST_F(XModelPassTest, FogClearsWithTheFogColourScaledByTheLight) {
    CXModel* model = Load({FlatQuad(0, 0, 1, 1, 0, "")}, "");
    D3DApp->Device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    D3DApp->Device->SetRenderState(D3DRS_FOGCOLOR, 0xFF80A0C0);
    env.LightScaleValue = 0.5f;
    model->Draw(nullptr, &env, nullptr);
    ASSERT_FALSE(Null()->Clears().empty());
    EXPECT_EQ(Null()->Clears().back().color, FieldEnv_ScaleColor(0xFF80A0C0, 0.5f));
    // Each colour byte is halved: 0x80, 0xA0 and 0xC0 become 0x40, 0x50 and 0x60. The mask leaves
    // the alpha byte out of the comparison.
    EXPECT_EQ(FieldEnv_ScaleColor(0xFF80A0C0, 0.5f) & 0xFFFFFF, 0x405060u);
    model->Release();
}

TEST_F(XModelPassTest, SortedLayersDrawFarToNear) {
    PutTextures({"a.png", "b.png", "c.png"});
    // Three alpha subsets at z 5, 0 and 9 in file order; the eye looks along +z.
    CXModel* model =
        Load({WallQuad(-1, 1, 0, 1, 5, "a.png"), WallQuad(-1, 1, 0, 1, 0, "b.png"),
              WallQuad(-1, 1, 0, 1, 9, "c.png")},
             "@texture a.png @blend alpha\n@texture b.png @blend alpha\n@texture c.png @blend alpha\n");
    model->Draw(nullptr, &env, nullptr);
    // Each alpha subset draws its back faces, then its front faces.
    const auto& draws = Null()->Draws();
    // Three subsets with two draws each, so draws 0, 2 and 4 start a new subset. With the eye at z
    // -20, the wall at z 9 is the farthest and has to come first for the nearer ones to blend over
    // it.
    ASSERT_EQ(draws.size(), 6u);
    auto zOf = [&](size_t i) { return reinterpret_cast<const float*>(draws[i].vertices.data())[2]; };
    EXPECT_EQ(zOf(0), 9.0f);
    EXPECT_EQ(zOf(2), 5.0f);
    EXPECT_EQ(zOf(4), 0.0f);
    // Front faces wind clockwise in Direct3D, so culling clockwise triangles leaves the back
    // faces. They go first, so that the front faces blend over them.
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    model->Release();
}

} // namespace
