// Field models drawn through the OpenGL device and read back: a field in fog
// with a reflecting water plane that mirrors a pillar, and a row of subsets,
// one for each drawer, seen from straight above.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "field/FieldEnv.h"
#include "engine/graphics/D3DTexture.h"
#include "field/XModel.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

class XModelGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        folders = std::make_unique<ArchiveFolders>(
            std::string("xmodel_gl_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        window = GlDevice_Window("xmodel", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ReflectLevel = 0;
        BumpMap = 0;
    }
    void TearDown() override {
        ReflectLevel = 0;
        if (window) {
            D3D_DestroyAll();
            DestroyWindow(window);
            Plat_UseTestWindowBackend();
        }
        folders.reset();
    }
    CXModel* Load(const std::vector<SceneQuad>& quads, const std::string& text) {
        folders->Put("mesh/map/field.x", SceneXText(quads));
        folders->Put("mesh/map/field.txt", text);
        CXModel* model = new CXModel();
        EXPECT_TRUE(model->Load((folders->Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr));
        return model;
    }
    void Picture(const std::string& name, D3DCOLOR color) const {
        folders->Put("mesh/map/" + name, WritePngSolid(8, 8, color));
    }
    std::vector<D3DCOLOR> DrawAndRead(CXModel* model) {
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        model->Draw(nullptr, &env, nullptr);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
        if (pixels.empty()) pixels.resize(static_cast<size_t>(kWidth) * kHeight);
        return pixels;
    }
    D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, int x, int y) const {
        return pixels[static_cast<size_t>(y) * kWidth + x];
    }

    static constexpr UINT kWidth = 250, kHeight = 200;
    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    FieldEnv env;
};

// From straight above, 5 pixels a unit: world x = (px - 125) / 5, z = (100 - py) / 5.
TEST_F(XModelGlTest, EachDrawerShowsItsSubset) {
    Picture("grey.png", 0xFF808080);
    Picture("red.png", 0xFFC00000);
    Picture("yellow.png", 0xFFFFFF00);
    Picture("cyan.png", 0xFF00C0C0);
    Picture("add.png", 0xFF203040);
    // A picture whose left half is solid blue and right half empty.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), {0, 0, 255, static_cast<std::uint8_t>(x < 4 ? 255 : 0)});
    const std::vector<std::uint8_t> png = WritePngRgba(8, 8, rgba);
    folders->Put("mesh/map/fence.png", png);

    CXModel* model = Load(
        {
            FlatQuad(-25, 6, 25, 20, -1, "grey.png"),       // 0 ground above the row
            FlatQuad(-25, -20, 25, -6, -1, "grey.png"),     // 1 and below it
            FlatQuad(-24, -4, -16, 4, 0, "red.png"),        // 2 plain
            FlatQuad(-14, -4, -6, 4, 0, "fence.png", 0.0f), // 3 textured cut-out
            FlatQuad(-4, 8, 4, 16, 0, "", 0.0f),            // 4 depth only: a hole in the ground
            FlatQuad(-4, -4, 4, 4, 0, "yellow.png", 0.0f),  // 5 see-through on the line of sight
            FlatQuad(6, -4, 14, 4, 0, "yellow.png", 0.0f),  // 6 see-through aside
            FlatQuad(16, -4, 24, 4, 0, "cyan.png"),         // 7 water, no reflection
            FlatQuad(-24, -16, -16, -8, 0, "add.png"),      // 8 added over the ground
        },
        "@texture yellow.png @trans 4 102 2\n"
        "@texture cyan.png @water\n"
        "@texture add.png @blend add\n");
    GlDevice_LookDown();
    // Lit by the ambient light alone, so the material's alpha counts.
    GlDevice_LightFromAbove(0xFFFFFFFF);

    const std::vector<D3DCOLOR> p = DrawAndRead(model);
    auto world = [&](float x, float z) {
        return At(p, static_cast<int>(125 + x * 5), static_cast<int>(100 - z * 5));
    };
    EXPECT_TRUE(GlDevice_Near(world(20, 18), 0x808080, 4)) << "ground";
    EXPECT_TRUE(GlDevice_Near(world(-20, 0), 0xC00000, 4)) << "plain";
    EXPECT_TRUE(GlDevice_Near(world(-12.5f, 0), 0x0000FF, 4)) << "cut-out, solid half";
    EXPECT_TRUE(GlDevice_Near(world(-7.5f, 0), 0x000000, 4)) << "cut-out, empty half";
    EXPECT_TRUE(GlDevice_Near(world(0, 12), 0x000000, 4)) << "depth only";
    EXPECT_TRUE(GlDevice_Near(world(10, 0), 0xFFFF00, 4)) << "see-through aside";
    // On the line of sight: faded to the minimum alpha 0.4 over the cleared black.
    EXPECT_TRUE(GlDevice_Near(world(0, 0), 0x666600, 6)) << "see-through crossed";
    EXPECT_TRUE(GlDevice_Near(world(5, 0), 0x000000, 4)) << "between the subsets";
    EXPECT_TRUE(GlDevice_Near(world(20, 0), 0x00C0C0, 4)) << "water";
    EXPECT_TRUE(GlDevice_Near(world(-20, -12), 0xA0B0C0, 4)) << "added";
    model->Release();
}

// A pillar on the far shore of a lake, seen from above the near shore with
// fog: its mirror image shows in the water, the water beside it mirrors the
// cleared fog colour, and the sky is the fog colour.
TEST_F(XModelGlTest, WaterReflectsThePillarInFog) {
    Picture("ground.png", 0xFFC00000);
    Picture("pillar.png", 0xFF00C000);
    Picture("water.png", 0xFFFFFFFF);
    ReflectLevel = 2;
    SceneQuad water = FlatQuad(-20, -12, 20, 0, 0, "water.png");
    water.steps = 24;
    CXModel* model = Load(
        {
            FlatQuad(-20, 0, 20, 10, 0, "ground.png"),
            water,
            WallQuad(-2, 2, 0, 6, 5, "pillar.png"),
        },
        "@texture water.png @water @reflect\n");
    env.Fog = 1;
    env.FogColor = 0xFF4060A0;
    env.FogStart = 200;
    env.FogEnd = 400;
    env.Lighting = 0;
    env.Camera.Set(D3DXVECTOR3(0, 0, 0), 0, 0.3f, 20);
    env.Perspective[0] = 0.9f;
    env.Perspective[1] = static_cast<float>(kWidth) / kHeight;
    env.Perspective[2] = 1;
    env.Perspective[3] = 500;
    env.Apply();
    D3DApp->Device->SetRenderState(D3DRS_LIGHTING, FALSE);

    const std::vector<D3DCOLOR> p = DrawAndRead(model);
    // Above the far shore: the fog colour cleared.
    EXPECT_TRUE(GlDevice_Near(At(p, 5, 2), 0x4060A0, 4)) << "sky";
    // Project world points to find the pillar, its mirror in the water and
    // open water to the side.
    auto screen = [&](const D3DXVECTOR3& w) {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &D3DApp->View, &D3DApp->Projection);
        D3DXVECTOR3 s;
        D3DXVec3TransformCoord(&s, &w, &vp);
        return std::pair<int, int>{static_cast<int>((s.x + 1) * 0.5f * kWidth),
                                   static_cast<int>((1 - s.y) * 0.5f * kHeight)};
    };
    auto at = [&](const D3DXVECTOR3& w) {
        const auto [x, y] = screen(w);
        return At(p, x, y);
    };
    EXPECT_TRUE(GlDevice_Near(at({0, 3, 5}), 0x00C000, 4)) << "pillar";
    EXPECT_TRUE(GlDevice_Near(at({10, 0, 7}), 0xC00000, 4)) << "ground";
    // The mirror image of the pillar's middle lies where the sight line to
    // (0, -3, 5) crosses the water.
    const D3DXVECTOR3 eye = D3DApp->Eye;
    const D3DXVECTOR3 below(0, -3, 5);
    const float t = eye.y / (eye.y - below.y);
    const D3DXVECTOR3 onWater = eye + (below - eye) * t;
    ASSERT_LT(onWater.z, 0.0f);
    EXPECT_TRUE(GlDevice_Near(at(onWater), 0x00C000, 12)) << "mirrored pillar";
    EXPECT_TRUE(GlDevice_Near(at({-15, 0, onWater.z}), 0x4060A0, 12)) << "water mirroring the sky";
    model->Release();
}

} // namespace
