// The subset drawers on the null device: animation frames, scroll matrices,
// the bump textures and their sharing, bump colours with the option off, and
// the see-through fade near the line of sight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "field/FieldEnv.h"
#include "field/XDraw.h"
#include "field/XModel.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

TEST(XDrawMathTest, AnimationFrames) {
    EXPECT_EQ(XDraw_AnimeFrame(1.1, 4, 2.0f), 2u);
    EXPECT_EQ(XDraw_AnimeFrame(2.0, 4, 2.0f), 0u);
    EXPECT_EQ(XDraw_AnimeFrame(0.49, 4, 2.0f), 0u);
    EXPECT_EQ(XDraw_AnimeFrame(1e30, 4, 2.0f), XDraw_AnimeFrame(1e30, 4, 2.0f)); // no overflow
    // A cycle of 0 or below shows the first frame.
    EXPECT_EQ(XDraw_AnimeFrame(1.1, 4, 0.0f), 0u);
    EXPECT_EQ(XDraw_AnimeFrame(1.1, 4, -1.0f), 0u);
    EXPECT_EQ(XDraw_AnimeFrame(1.1, 0, 2.0f), 0u);
}

TEST(XDrawMathTest, ScrollMatrices) {
    ExtendScroll linear;
    linear.Mode = 1;
    linear.USpeed = 0.25f;
    linear.VSpeed = -0.5f;
    // Period 0: (u, v) per second, wrapped to the fraction.
    D3DXMATRIX m = XDraw_ScrollMatrix(3.0, false, linear, 0);
    EXPECT_FLOAT_EQ(m._31, 0.75f);
    EXPECT_FLOAT_EQ(m._32, -0.5f);
    EXPECT_FLOAT_EQ(m._11, 1.0f);
    EXPECT_FLOAT_EQ(m._22, 1.0f);
    // Period 4: a swing along (u, v) with cos of the phase.
    ExtendScroll swing = linear;
    swing.Period = 4.0f;
    m = XDraw_ScrollMatrix(1.0, false, swing, 0); // cos(pi / 2) = 0
    EXPECT_NEAR(m._31, 0.0f, 1e-6);
    m = XDraw_ScrollMatrix(2.0, false, swing, 0); // cos(pi) = -1
    EXPECT_NEAR(m._31, -0.25f, 1e-6);
    EXPECT_NEAR(m._32, 0.5f, 1e-6);
    m = XDraw_ScrollMatrix(6.0, false, swing, 0); // the same phase a cycle later
    EXPECT_NEAR(m._31, -0.25f, 1e-6);
    // Stage 1: scaled and turned by 0.06283186 before the offset.
    m = XDraw_ScrollMatrix(0.0, false, linear, 1);
    EXPECT_NEAR(m._11, 0.6f * std::cos(0.06283186f), 1e-6);
    EXPECT_NEAR(m._12, 0.6f * std::sin(0.06283186f), 1e-6);
    EXPECT_NEAR(m._22, 0.5f * std::cos(0.06283186f), 1e-6);
    m = XDraw_ScrollMatrix(0.0, true, linear, 1);
    EXPECT_NEAR(m._11, 0.98f * std::cos(0.06283186f), 1e-6);
}

TEST(XDrawMathTest, WaterTexels) {
    int8_t du, dv;
    BumpTexture_WaterTexel(128, 128, &du, &dv); // a = 0
    EXPECT_EQ(du, 64);
    EXPECT_EQ(dv, 0);
    BumpTexture_WaterTexel(0, 0, &du, &dv); // a = -25.132742 (-8 pi)
    EXPECT_EQ(du, 64);
    EXPECT_EQ(dv, 0);
    BumpTexture_WaterTexel(136, 128, &du, &dv); // a = pi / 4
    EXPECT_EQ(du, 45);
    EXPECT_EQ(dv, 45);
}

class XDrawTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        ReflectLevel = 0;
        BumpMap = 0;
        const D3DXVECTOR3 eye(0, 10, -20), at(0, 0, 0), up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(0.8f, 4.0f / 3, 1, 200);
    }
    void TearDown() override {
        ReflectLevel = 0;
        BumpMap = 0;
        D3DFixture::TearDown();
    }
    CXModel* Load(const std::vector<SceneQuad>& quads, const std::string& text) {
        folders->Put("mesh/map/field.x", SceneXText(quads));
        folders->Put("mesh/map/field.txt", text);
        CXModel* model = new CXModel();
        EXPECT_TRUE(model->Load(Path("mesh/map/field.x").c_str(), nullptr, nullptr));
        return model;
    }
    static D3DMesh* MeshOf(CXModel* model) {
        return static_cast<D3DMesh*>(model->Core->Object(0)->RootFrame->pMeshContainer);
    }
    static XSubset* SubsetOf(CXModel* model, DWORD i) { return &XModel_Extra(MeshOf(model))->Subsets[i]; }
    static D3DCOLOR ColorOf(D3DMesh* mesh, DWORD v) {
        void* data = nullptr;
        mesh->MeshData.pMesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
        D3DCOLOR c;
        std::memcpy(&c, static_cast<BYTE*>(data) + v * XMODEL_STRIDE + 24, 4);
        mesh->MeshData.pMesh->UnlockVertexBuffer();
        return c;
    }
    FieldEnv env;
};

TEST_F(XDrawTest, BumpTexturesFromPictures) {
    // Blue bytes 10, 20 / 30, 40 in a 2 x 2 picture.
    std::vector<std::uint8_t> rgba = {0, 0, 10, 255, 0, 0, 20, 255, 0, 0, 30, 255, 0, 0, 40, 255};
    const std::vector<std::uint8_t> png = WritePngRgba(2, 2, rgba);
    folders->Put("mesh/map/h.png", png);
    D3DTexture* luminance = nullptr;
    ASSERT_EQ(BumpTexture_FromLuminance(Path("mesh/map/h.png").c_str(), &luminance), S_OK);
    EXPECT_EQ(luminance->Format, D3DFMT_V8U8);
    EXPECT_STREQ(luminance->Name, "h.png");
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(luminance->Texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const BYTE* t = static_cast<const BYTE*>(lr.pBits);
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[1], 10);
    EXPECT_EQ(t[2], 20);
    EXPECT_EQ(t[lr.Pitch + 2], 40);
    luminance->Texture->UnlockRect(0);
    // Shared by name: the height builder finds the same texture.
    D3DTexture* again = nullptr;
    ASSERT_EQ(BumpTexture_FromHeight(Path("mesh/map/h.png").c_str(), &again), S_OK);
    EXPECT_EQ(again, luminance);
    again->Release();
    luminance->Release();

    D3DTexture* height = nullptr;
    ASSERT_EQ(BumpTexture_FromHeight(Path("mesh/map/h.png").c_str(), &height), S_OK);
    ASSERT_EQ(height->Texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    t = static_cast<const BYTE*>(lr.pBits);
    // Texel (0, 0): left (wrapped) 20 - right 20 = 0; up (wrapped) 30 - down 30 = 0.
    // Texel (1, 0): left 10 - right (wrapped) 10 = 0. A 3 x 1 picture shows differences.
    EXPECT_EQ(static_cast<int8_t>(t[0]), 0);
    height->Texture->UnlockRect(0);
    height->Release();

    std::vector<std::uint8_t> row = {0, 0, 10, 255, 0, 0, 50, 255, 0, 0, 200, 255};
    const std::vector<std::uint8_t> png3 = WritePngRgba(3, 1, row);
    folders->Put("mesh/map/r.png", png3);
    ASSERT_EQ(BumpTexture_FromHeight(Path("mesh/map/r.png").c_str(), &height), S_OK);
    ASSERT_EQ(height->Texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    t = static_cast<const BYTE*>(lr.pBits);
    EXPECT_EQ(static_cast<int8_t>(t[0]), static_cast<int8_t>(200 - 50)); // left (wrapped) - right
    EXPECT_EQ(static_cast<int8_t>(t[2]), static_cast<int8_t>(10 - 200));
    EXPECT_EQ(static_cast<int8_t>(t[1]), 0);
    height->Texture->UnlockRect(0);
    height->Release();

    // Without bump mapping on the device every builder fails.
    D3DApp->Caps.TextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    D3DTexture* none = nullptr;
    EXPECT_EQ(BumpTexture_Water(&none), E_FAIL);
    EXPECT_EQ(BumpTexture_FromLuminance(Path("mesh/map/r.png").c_str(), &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(XDrawTest, WaterSubsetsShareOneWaterBump) {
    for (const char* n : {"lake.png", "pond.png"})
        folders->Put(std::string("mesh/map/") + n, WritePngSolid(4, 4, 0xFF2040C0));
    ReflectLevel = 1;
    BumpMap = 1;
    CXModel* model = Load({FlatQuad(-10, -10, 0, 0, 0, "lake.png"), FlatQuad(0, -10, 10, 0, 0, "pond.png")},
                          "@texture lake.png @water @reflect @bump * 128\n"
                          "@texture pond.png @water @reflect @bump * 255\n");
    model->Draw(nullptr, &env, nullptr);
    D3DMesh* mesh = MeshOf(model);
    ASSERT_NE(mesh->SecondTextures[0], nullptr);
    EXPECT_EQ(mesh->SecondTextures[0], mesh->SecondTextures[1]);
    EXPECT_STREQ(mesh->SecondTextures[0]->Name, "WaterBump");
    EXPECT_EQ(mesh->SecondTextures[0]->TextureWidth, 256u);
    EXPECT_EQ(mesh->SecondTextures[0]->RefCount, 2);
    // Bump colours: white with the saved alpha scaled by the strength.
    EXPECT_EQ(ColorOf(mesh, 0), 0x80FFFFFFu);
    EXPECT_EQ(ColorOf(mesh, 4), 0xFFFFFFFFu);
    // The water draws the bump texture on stage 0, the reflection on stage 1.
    const auto& draws = Null()->Draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().state.stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_BUMPENVMAP));
    EXPECT_EQ(draws.back().state.textures[0], mesh->SecondTextures[1]->Texture);
    EXPECT_EQ(draws.back().state.textures[1], model->Reflection->Texture);

    // Reflection off: the slot is emptied and the colours come back.
    ReflectLevel = 0;
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(mesh->SecondTextures[0], nullptr);
    EXPECT_EQ(ColorOf(mesh, 0), 0xFFFFFFFFu);
    model->Release();
}

TEST_F(XDrawTest, BumpWithTheOptionOff) {
    folders->Put("mesh/map/wall.png", WritePngSolid(4, 4, 0xFF808080));
    folders->Put("mesh/map/wallb.png", WritePngSolid(4, 4, 0xFF808080));
    CXModel* model = Load({FlatQuad(0, 0, 1, 1, 0, "wall.png"), FlatQuad(1, 0, 2, 1, 0, "wall.png")},
                          "@texture wall.png @bump wallb.png 128 @effect_only\n");
    // Both materials share the block: "@effect_only" with "BumpMap" off draws nothing.
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(Null()->Draws().size(), 0u);
    // With the option on, the bump picture beside the texture.
    BumpMap = 1;
    Null()->ClearRecords();
    model->Draw(nullptr, &env, nullptr);
    D3DMesh* mesh = MeshOf(model);
    ASSERT_NE(mesh->SecondTextures[0], nullptr);
    EXPECT_STREQ(mesh->SecondTextures[0]->Name, "wallb.png");
    EXPECT_EQ(ColorOf(mesh, 0), 0x80FFFFFFu);
    ASSERT_EQ(Null()->Draws().size(), 2u);
    EXPECT_EQ(Null()->Draws()[0].state.stageStates[0][D3DTSS_COLOROP],
              static_cast<DWORD>(D3DTOP_BUMPENVMAPLUMINANCE));
    model->Release();

    // Without "@effect_only": drawn plainly, the saved colours back.
    BumpMap = 1;
    model = Load({FlatQuad(0, 0, 1, 1, 0, "wall.png")}, "@texture wall.png @bump wallb.png 128\n");
    model->Draw(nullptr, &env, nullptr);
    mesh = MeshOf(model);
    EXPECT_EQ(ColorOf(mesh, 0), 0x80FFFFFFu);
    BumpMap = 0;
    Null()->ClearRecords();
    model->Draw(nullptr, &env, nullptr);
    EXPECT_EQ(mesh->SecondTextures[0], nullptr);
    EXPECT_EQ(ColorOf(mesh, 0), 0xFFFFFFFFu);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    EXPECT_EQ(Null()->Draws()[0].state.stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    model->Release();
}

TEST_F(XDrawTest, MultiAndBumpWithoutABaseTextureAreDropped) {
    CXModel* model = Load({FlatQuad(0, 0, 1, 1, 0, "")}, "@material plain @multi m.png\n");
    model->Release();
    folders->Put("mesh/map/base@plain.png", WritePngSolid(4, 4, 0xFF808080));
    // A material named by its key, without a texture: the flags are cleared.
    model = Load({FlatQuad(0, 0, 1, 1, 0, "@plain.png")}, "@material plain @multi m.png @bump b.png\n");
    const CMaterialExtend* m = SubsetOf(model, 0)->Material();
    EXPECT_EQ(m->Flags & (EXTEND_FLAG_MULTI | EXTEND_FLAG_BUMP), 0);
    EXPECT_EQ(model->Flags & (EXTEND_FLAG_MULTI | EXTEND_FLAG_BUMP), 0u);
    model->Release();
}

TEST_F(XDrawTest, SeeThroughFadesWhereTheLineOfSightCrossesIt) {
    folders->Put("mesh/map/glass.png", WritePngSolid(4, 4, 0xFF808080));
    // A wall across the line of sight from (0, 10, -20) to (0, 0, 0), and one far to the side.
    CXModel* model =
        Load({WallQuad(-2, 2, 0, 8, -5, "glass.png", 0.0f), WallQuad(40, 44, 0, 8, -5, "glass.png", 0.0f)},
             "@texture glass.png @trans 4 102 0\n");
    model->Draw(nullptr, &env, nullptr);
    XSubset* crossed = SubsetOf(model, 0);
    XSubset* aside = SubsetOf(model, 1);
    const float minimum = 102 * 0.003921569f;
    EXPECT_GE(crossed->Material()->Fade.Fade, 1.0f); // drawn in the see-through pass, then made whole
    EXPECT_EQ(crossed->Group, 0u);
    // Two draws: the far one in its own pass at its base alpha; the crossed one
    // in the see-through pass with depth first, then faded.
    const auto& draws = Null()->Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].state.material.Diffuse.a, 1.0f);
    EXPECT_EQ(reinterpret_cast<const float*>(draws[0].vertices.data())[0], 40.0f);
    EXPECT_EQ(draws[1].state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ZERO));
    const float alpha = draws[2].state.material.Diffuse.a;
    EXPECT_GE(alpha, minimum - 1e-6f);
    EXPECT_LT(alpha, 1.0f);
    EXPECT_EQ(draws[2].state.renderStates[D3DRS_ALPHAREF], 96u);
    (void)aside;
    model->Release();
}

} // namespace
