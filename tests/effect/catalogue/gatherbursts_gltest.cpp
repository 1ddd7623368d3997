// Number 1 (the red gather burst) on a field model drawn by the OpenGL
// device, 0.3 s in: its sparks and flash paint the target's region red while
// the far ground keeps the field's own grey.
#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

TEST(GatherBurstsGlTest, NumberOnePaintsTheTargetRed) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("gatherbursts_gl");
    scene.PutPictures({"ball_02", "cross_00", "circle_02", "circle_17", "cross_01"});
    ASSERT_TRUE(scene.Open(false));
    EffectLaunch launch;
    launch.number = 1;
    launch.form = Effect_FormOf(1);
    launch.index = 0;
    launch.point = D3DXVECTOR3(0, 0, 0);
    launch.flag = 1;
    ASSERT_NE(Effect_GetLauncher(1)(launch), nullptr);

    scene.Frame(0);
    for (int frame = 1; frame <= 18; ++frame) // 0.3 s at 1/60 s
        scene.Frame(1.0f / 60.0f);
    const GlRgb target = scene.MeanAbove(0, 0, 10);
    const GlRgb far = scene.MeanAbove(22, 17, 3);
    EXPECT_GT(target.r, far.r + 40) << target.r << " " << target.g << " " << target.b;
    EXPECT_GT(target.r, target.g + 40);
    EXPECT_GT(target.r, target.b + 20);
    // The far corner keeps the sun's grey.
    EXPECT_NEAR(far.r, far.g, 6);
    EXPECT_NEAR(far.g, far.b, 6);
}

} // namespace
