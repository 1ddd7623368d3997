// The ice crystal of effect 12 on the OpenGL device, seen from the side: it
// shows above the ground plane through its target and nothing of it below,
// although its mesh reaches under the ground.
#include "effect/catalogue/IceCrystal.h"

#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

TEST(IceCrystalGlTest, TheCrystalIsCutAtTheGround) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("icecrystal_gl");
    // From 2 below its origin to 6 above (x 1.3), drawn additively.
    scene.folders->Put("mesh/effect/ice02.x", SceneXText({WallQuad(-2, 2, -2, 6, 0, "ice.png")}));
    scene.folders->Put("mesh/effect/ice02.txt", "@texture ice.png @blend add\n");
    scene.folders->Put("mesh/effect/ice.png", WritePngSolid(4, 4, 0xFFFFFFFF));
    // The rings it throws round itself are clear, so that the crystal alone shows.
    scene.folders->Put("bmp/effect/circle_11.png", WritePngSolid(4, 4, 0x00000000));
    ASSERT_TRUE(scene.Open(true, false));
    D3DApp->Device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    auto* crystal = new CIceCrystal({0, 0, 0}, false);
    ASSERT_NE(crystal->mesh.model, nullptr);
    scene.Frame(0);
    for (int i = 0; i < 30; ++i)
        scene.Frame(1.0f / 60.0f);
    const GlRgb above = scene.MeanSide(0, 3, 3);
    const GlRgb justAbove = scene.MeanSide(0, 0.5f, 1);
    const GlRgb below = scene.MeanSide(0, -1.5f, 2);
    const GlRgb beside = scene.MeanSide(8, 3, 2);
    EXPECT_GT(above.r, 100) << above.r << " " << above.g << " " << above.b;
    EXPECT_GT(justAbove.r, 100);
    EXPECT_LT(below.r, 10) << below.r;
    EXPECT_LT(beside.r, 10);

    // Lower the target and the cut follows it.
    Effect_ClearAll();
    auto* sunk = new CIceCrystal({0, -2, 0}, false);
    ASSERT_NE(sunk->mesh.model, nullptr);
    scene.Frame(0);
    scene.Frame(1.0f / 60.0f);
    EXPECT_GT(scene.MeanSide(0, -1.5f, 1).r, 100);
    EXPECT_LT(scene.MeanSide(0, -3.5f, 1).r, 10);
}

} // namespace
