// The screen flash over a lit field on the OpenGL device in its three blend
// modes: blended in, added, and darkening the screen by its colour.
#include "effect/catalogue/ScreenFlash.h"

#include <cstdlib>

#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

TEST(ScreenFlashGlTest, EachBlendModeChangesTheWholeScreenAsItShould) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("screenflash_gl");
    ASSERT_TRUE(scene.Open(false));
    scene.Frame(0);
    const GlRgb field = scene.MeanAbove(0, 0, 10);
    ASSERT_GT(field.r, 40);
    ASSERT_NEAR(field.r, field.b, 6);

    struct Case {
        D3DCOLOR colour;
        int32_t mode;
        GlRgb (*expected)(const GlRgb& field);
    };
    const Case cases[] = {
        // Half red over the grey.
        {0x80FF0000, 1,
         [](const GlRgb& f) {
             return GlRgb{(f.r + 255) / 2, f.g / 2, f.b / 2};
         }},
        // Blue added.
        {0xFF0000FF, 2,
         [](const GlRgb& f) {
             return GlRgb{f.r, f.g, 255};
         }},
        // Black darkens nothing; white at full strength blacks the screen out.
        {0xFF000000, 3, [](const GlRgb& f) { return f; }},
        {0xFFFFFFFF, 3,
         [](const GlRgb&) {
             return GlRgb{0, 0, 0};
         }},
        // Half-strength white halves it.
        {0x80FFFFFF, 3,
         [](const GlRgb& f) {
             return GlRgb{f.r / 2, f.g / 2, f.b / 2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Effect_ClearAll();
        ASSERT_NE(ScreenFlash_Launch(1.0f, 0, 1.0f, c.colour, c.mode), nullptr);
        scene.Frame(0);
        scene.Frame(0.1f);
        const GlRgb want = c.expected(field);
        // The flash covers the whole screen, corners included.
        for (auto [x, y] : {std::pair{125, 100}, {5, 5}, {244, 194}, {244, 5}}) {
            const GlRgb got = scene.Mean(x, y, 3);
            EXPECT_NEAR(got.r, want.r, 8) << x << "," << y;
            EXPECT_NEAR(got.g, want.g, 8) << x << "," << y;
            EXPECT_NEAR(got.b, want.b, 8) << x << "," << y;
        }
    }
    // Once over, the field as it was.
    Effect_ClearAll();
    ASSERT_NE(ScreenFlash_Launch(0.1f, 0, 1.0f, 0xFFFFFFFF, 3), nullptr);
    scene.Frame(0);
    scene.Frame(0.2f);
    scene.Frame(0.1f);
    EXPECT_NEAR(scene.MeanAbove(0, 0, 10).r, field.r, 3);
}

} // namespace
