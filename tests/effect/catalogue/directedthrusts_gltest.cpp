// Number 143 (the thrust wave) on a field model drawn by the OpenGL device,
// seen from above 0.2 s in: what it spawns lies ahead of the target along
// the request's direction, while behind it the ground has only the flash's
// light; turning the direction turns the picture. THRUST_DUMP=<prefix>
// writes the frames as PPM pictures.
#include <cstdio>
#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

int Brightness(const GlRgb& c) {
    return c.r + c.g + c.b;
}

TEST(DirectedThrustsGlTest, TheRingsLieAlongTheDirection) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    for (float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        CatalogueGlScene scene("directedthrusts_gl");
        scene.PutPictures({"effect06", "effect09"});
        ASSERT_TRUE(scene.Open(false));
        EffectLaunch launch;
        launch.number = 143;
        launch.form = Effect_FormOf(143, &launch.scale);
        launch.index = 0;
        launch.point = D3DXVECTOR3(0, 0, 0);
        launch.direction = D3DXVECTOR3(sign, 0, 0);
        ASSERT_NE(Effect_GetLauncher(143)(launch), nullptr);

        scene.Frame(0);
        for (int frame = 1; frame <= 12; ++frame) // 0.2 s at 1/60 s
            scene.Frame(1.0f / 60.0f);
        // Beyond the flash at the target the wave's glow and stretched
        // tubes lie ahead along the direction; the ground behind keeps the
        // flash's light only, the same on either side of the path.
        std::string profile;
        int ahead = 0, behind = 0;
        for (int k = 9; k <= 13; ++k) {
            const float x = static_cast<float>(k);
            const int a = Brightness(scene.MeanAbove(sign * x, 0, 1));
            const int b = Brightness(scene.MeanAbove(-sign * x, 0, 1));
            ahead += a;
            behind += b;
            profile += std::to_string(a) + "/" + std::to_string(b) + " ";
        }
        EXPECT_GT(ahead, behind + 5 * 150) << profile;
        const int left = Brightness(scene.MeanAbove(sign * 10, 8, 2));
        const int right = Brightness(scene.MeanAbove(sign * 10, -8, 2));
        EXPECT_NEAR(left, right, 12);
    }
}

} // namespace
