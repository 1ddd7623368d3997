// Effect 76 drawn on the OpenGL device: each digit's glyph is cut from its
// own cell of the sheet, the number reads left to right across the view and
// rises as it lives.
#include "effect/catalogue/FloatingNumbers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effect/framework/BillboardGroup.h"
#include "tests/effect/catalogue/CatalogueGlScene.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

// A 64 x 64 sheet: the first colour rows' cells of 1-4 in red, green, blue
// and yellow, everything else magenta (a wrong cell shows).
std::vector<std::uint8_t> GlyphSheet() {
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    const std::uint8_t colours[5][3] = {{255, 0, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Digits 0-6 in the row of cells at v = 0 (12 texels high).
            const int digit = y < 12 && x / 8 >= 1 && x / 8 <= 4 ? x / 8 : 0;
            std::uint8_t* p = &rgba[static_cast<size_t>(y * 64 + x) * 4];
            p[0] = colours[digit][0];
            p[1] = colours[digit][1];
            p[2] = colours[digit][2];
            p[3] = 255;
        }
    return rgba;
}

TEST(FloatingNumbersGlTest, The1234ShowsItsDigitsInOrderOverTheUnit) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("floatingnumbers_gl");
    scene.folders->Put("bmp/effect/btltex05.png", WritePngRgba(64, 64, GlyphSheet()));
    ASSERT_TRUE(scene.Open(true));

    // Seen from the side at 100 units: everything 1.25 times larger.
    const D3DXVECTOR3 unit(0, 4, 0);
    ASSERT_NE(FloatingNumber_Launch(unit, 1234, 1), nullptr);
    scene.Frame(0);
    scene.Frame(0.1f);
    scene.Frame(0.1f);

    const float s = 1.25f;
    // Risen by 1.5 s times the root of the seconds the glyphs have lived.
    CBillboardGroup* glyphLayer = CBillboardGroup::Get(5);
    ASSERT_NE(glyphLayer, nullptr);
    ASSERT_NE(glyphLayer->billboards.Get(0), nullptr);
    const float lived = glyphLayer->billboards.Get(0)->elapsed;
    EXPECT_GT(lived, 0.0f);
    const float y = unit.y + 1.5f * s * std::sqrt(lived);
    struct Glyph {
        float x;
        GlRgb colour;
    };
    const Glyph glyphs[] = {{-1.5f * 0.7f * s, {255, 0, 0}},
                            {-0.5f * 0.7f * s, {0, 255, 0}},
                            {0.5f * 0.7f * s, {0, 0, 255}},
                            {1.5f * 0.7f * s, {255, 255, 0}}};
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(g.x);
        const GlRgb got = scene.MeanSide(g.x, y, 0);
        EXPECT_NEAR(got.r, g.colour.r, 40);
        EXPECT_NEAR(got.g, g.colour.g, 40);
        EXPECT_NEAR(got.b, g.colour.b, 40);
    }
    // Nothing where it started, nor beside the number.
    for (float x : {0.0f, 2.5f * 0.7f * s, -2.5f * 0.7f * s}) {
        const GlRgb empty = scene.MeanSide(x, unit.y - 0.8f, 1);
        EXPECT_LT(empty.r + empty.g + empty.b, 30) << x;
    }
}

} // namespace
