// Number 8 on a field model drawn by the OpenGL device, 0.2 s in: its rings,
// stars and sparkles and its blue flash colour the target's region while
// the far ground keeps the field's own grey.
#include "effect/catalogue/ThunderStrikes.h"

#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

TEST(ThunderStrikesGlTest, NumberEightLightsTheTarget) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("thunderstrikes_gl");
    scene.PutPictures({"thunder_00", "circle_02", "circle_11", "ball_02", "ball_03", "ball_05", "cross_00",
                       "cross_01", "spark_ball", "effect06", "explo_00", "explo_16"});
    ASSERT_TRUE(scene.Open(false));
    EffectLaunch launch;
    launch.number = 8;
    launch.form = Effect_FormOf(8);
    launch.index = 0;
    launch.point = D3DXVECTOR3(0, 0, 0);
    launch.flag = 1;
    ASSERT_NE(Effect_GetLauncher(8)(launch), nullptr);
    scene.Frame(0);
    for (int frame = 1; frame <= 12; ++frame) // 0.2 s at 1/60 s
        scene.Frame(1.0f / 60.0f);
    // The strike itself is brightest; the ground around it takes the
    // flash's blue.
    const GlRgb target = scene.MeanAbove(0, 0, 3);
    const GlRgb lit = scene.MeanAbove(6, -3, 1);
    const GlRgb far = scene.MeanAbove(22, 17, 3);
    EXPECT_GT(target.r + target.g + target.b, 3 * 200);
    EXPECT_GT(lit.b, far.b + 30);
    EXPECT_GT(lit.b, lit.r + 20);
    EXPECT_NEAR(far.r, far.g, 6);
    EXPECT_NEAR(far.g, far.b, 6);
}

} // namespace
