// A thrown knife on the OpenGL device, seen from the side half way through
// its flight: the model shows on its path, lying along it.
#include "effect/catalogue/ThrownWeapon.h"

#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

TEST(ThrownWeaponGlTest, TheKnifeInMidFlightLiesAlongItsPath) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("thrownweapon_gl");
    // A long thin blade along the model's Y axis.
    scene.folders->Put("mesh/obj/kunai.x", SceneXText({WallQuad(-0.3f, 0.3f, -2, 2, 0, "")}));
    ASSERT_TRUE(scene.Open(true, false));

    // A straight flight along x at height 2; one second spins 64 half turns,
    // so half way the blade is turned as modelled.
    const D3DXVECTOR3 start(-15, 2, 0), end(15, 2, 0);
    auto* knife = new CThrownWeapon(3, 1.0f, start, (start + end) * 0.5f, end, 1);
    ASSERT_NE(knife->model, nullptr);
    scene.Frame(0);
    for (int i = 0; i < 30; ++i)
        scene.Frame(1.0f / 60.0f);
    // Its centre is 0.6 x 3 ahead of the path point (0, 2) along the flight.
    const GlRgb blade = scene.MeanSide(1.8f, 2, 1);
    EXPECT_GT(blade.r + blade.g + blade.b, 300) << blade.r << " " << blade.g << " " << blade.b;
    const GlRgb tip = scene.MeanSide(3.3f, 2, 0);
    EXPECT_GT(tip.r + tip.g + tip.b, 300);
    // Nothing across the path, nor behind the tail.
    for (const GlRgb& off :
         {scene.MeanSide(1.8f, 4, 1), scene.MeanSide(1.8f, 0, 1), scene.MeanSide(-2, 2, 1)})
        EXPECT_LT(off.r + off.g + off.b, 30) << off.r << " " << off.g << " " << off.b;
}

} // namespace
