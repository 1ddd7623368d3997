/*
 * Checks the conversions between RGB and HSV colours in both directions, then the arithmetic on
 * HSV values. Hue is counted in turns, so 60 degrees is 1/6 and 1 is red again. The conversion
 * tables pin single colours, and the round-trip test chains the two conversions to show that
 * neither loses a channel. Hues may leave the range 0 to 1, so the tests also fix where a hue is
 * wrapped and where it is left as it is.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/core/WrapFloat.h"
#include "engine/graphics/ColorHSV.h"

namespace {

// Alpha is compared exactly because the conversion copies it, while the computed channels may
// differ by rounding.
void ExpectColor(const D3DXCOLOR& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
    EXPECT_EQ(c.a, a);
}

TEST(ColorHSV, FromRGBOfPrimariesGreysAndMixes) {
    struct Case {
        D3DXCOLOR rgb;
        float hue, saturation, value;
    };
    // The largest channel gives the value and the spread divided by it the saturation: (0.5, 0.25,
    // 0.25) has value 0.5 and saturation 0.25 / 0.5 = 0.5. Greys and black have no spread, and
    // their hue must come out as 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},
        {{0, 1, 0, 1}, 120.0f / 360, 1, 1},
        {{0, 0, 1, 1}, 240.0f / 360, 1, 1},
        {{1, 1, 0, 1}, 60.0f / 360, 1, 1},
        {{0, 1, 1, 1}, 0.5f, 1, 1},
        {{1, 0, 1, 1}, -60.0f / 360, 1, 1}, // red first: magenta comes out below 0
        {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f},
        {{0, 0, 0, 1}, 0, 0, 0},
        {{0.5f, 0.25f, 0.25f, 1}, 0, 0.5f, 0.5f},
        {{1, 1, 1, 1}, 0, 0, 1}, // ties: r is tested first
    };
    for (const Case& c : cases) {
        ColorHSV hsv;
        ColorHSV_FromRGB(&hsv, &c.rgb);
        SCOPED_TRACE(::testing::Message() << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b);
        EXPECT_NEAR(hsv.hue, c.hue, 1e-6f);
        EXPECT_NEAR(hsv.saturation, c.saturation, 1e-6f);
        EXPECT_NEAR(hsv.value, c.value, 1e-6f);
    }
}

TEST(ColorHSV, ToRGBOfEverySectorAndTheEdgeHues) {
    struct Case {
        ColorHSV hsv;
        float r, g, b;
    };
    // The last row works out as minimum 0.5 * (1 - 0.5) = 0.25 for red, with green and blue at the
    // full value 0.5. For the hue -1e-9, adding one turn in float rounds to exactly 1.0, so the
    // top edge must be handled like 0.
    const Case cases[] = {
        {{0, 1, 1, 1}, 1, 0, 0},
        {{30.0f / 360, 1, 1, 1}, 1, 0.5f, 0},
        {{90.0f / 360, 1, 1, 1}, 0.5f, 1, 0},
        {{150.0f / 360, 1, 1, 1}, 0, 1, 0.5f},
        {{0.5f, 1, 1, 1}, 0, 1, 1},
        {{210.0f / 360, 1, 1, 1}, 0, 0.5f, 1},
        {{270.0f / 360, 1, 1, 1}, 0.5f, 0, 1},
        {{330.0f / 360, 1, 1, 1}, 1, 0, 0.5f},
        {{1.0f, 1, 1, 1}, 1, 0, 0},              // a whole turn is red again
        {{-1e-9f, 1, 1, 1}, 1, 0, 0},            // just below red stays red
        {{-1.0f / 6, 1, 1, 1}, 1, 0, 1},         // wraps to magenta
        {{0.25f, 0, 0.4f, 1}, 0.4f, 0.4f, 0.4f}, // no saturation: grey
        {{0.5f, 0.5f, 0.5f, 1}, 0.25f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        D3DXCOLOR rgb;
        ColorHSV_ToRGB(&rgb, &c.hsv);
        SCOPED_TRACE(::testing::Message() << "hue " << c.hsv.hue);
        ExpectColor(rgb, c.r, c.g, c.b, 1);
    }
}

TEST(ColorHSV, RoundTripsAndAlphaPassesBitForBit) {
    const float oddAlpha = std::bit_cast<float>(uint32_t{0x7FC01234u}); // a NaN with a payload
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b) {
                const D3DXCOLOR in(r / 4.0f, g / 4.0f, b / 4.0f, oddAlpha);
                ColorHSV hsv;
                D3DXCOLOR out;
                // ColorHSV_FromRGB returns its output pointer, which allows the chaining and still
                // leaves hsv filled for the alpha check.
                ColorHSV_ToRGB(&out, ColorHSV_FromRGB(&hsv, &in));
                SCOPED_TRACE(::testing::Message() << r << " " << g << " " << b);
                EXPECT_NEAR(out.r, in.r, 1e-5f);
                EXPECT_NEAR(out.g, in.g, 1e-5f);
                EXPECT_NEAR(out.b, in.b, 1e-5f);
                // A NaN never equals itself, so the alpha has to be compared as bits.
                EXPECT_EQ(std::bit_cast<uint32_t>(hsv.alpha), 0x7FC01234u);
                EXPECT_EQ(std::bit_cast<uint32_t>(out.a), 0x7FC01234u);
            }
    // And from HSV through RGB back to the same hue.
    for (int h = 0; h < 36; ++h) {
        const ColorHSV in(h / 36.0f, 0.75f, 0.5f, 1);
        D3DXCOLOR rgb;
        ColorHSV back;
        ColorHSV_FromRGB(&back, ColorHSV_ToRGB(&rgb, &in));
        // The hue comes back unwrapped: below 0 from 300 degrees on.
        EXPECT_NEAR(WrapFloat(back.hue, 0, 1), in.hue, 1e-5f) << h;
        // At 300 degrees red and blue tie and red wins, giving -1/6. At h = 33 the hue returns as
        // -30/360, which wraps to 330/360.
        EXPECT_EQ(back.hue < 0, h >= 30) << h;
        EXPECT_NEAR(back.saturation, 0.75f, 1e-5f) << h;
        EXPECT_NEAR(back.value, 0.5f, 1e-5f) << h;
    }
}

TEST(ColorHSV, OperatorsWrapTheHue) {
    const ColorHSV a(0.75f, 0.5f, 0.25f, 1.0f), b(0.5f, 0.25f, 0.25f, 0.5f);
    const ColorHSV sum = a + b;
    EXPECT_FLOAT_EQ(sum.hue, 0.25f);
    EXPECT_FLOAT_EQ(sum.saturation, 0.75f);
    EXPECT_FLOAT_EQ(sum.value, 0.5f);
    EXPECT_FLOAT_EQ(sum.alpha, 1.5f);
    EXPECT_NEAR((a - b).hue, 0.25f, 1e-6f);
    // Differences keep their sign: 0.5 - 0.75 stays -0.25 and is not turned into 0.75.
    EXPECT_NEAR((b - a).hue, -0.25f, 1e-5f);
    EXPECT_NEAR((ColorHSV(0.1f, 0, 0, 0) - ColorHSV(0.9f, 0, 0, 0)).hue, -0.8f, 1e-5f);
    EXPECT_FLOAT_EQ((b - a).saturation, -0.25f);
    // Equality ignores whole turns, as 1.25 and -0.75 both stand for 0.25, but alpha still counts.
    EXPECT_TRUE(ColorHSV(1.25f, 0.5f, 0.5f, 1) == ColorHSV(0.25f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(ColorHSV(-0.75f, 0.5f, 0.5f, 1) == ColorHSV(0.25f, 0.5f, 0.5f, 1));
    EXPECT_FALSE(ColorHSV(0.25f, 0.5f, 0.5f, 1) == ColorHSV(0.25f, 0.5f, 0.5f, 0.5f));
    const ColorHSV half = a * 0.5f;
    EXPECT_FLOAT_EQ(half.hue, 0.375f);
    EXPECT_FLOAT_EQ(half.alpha, 0.5f);
    EXPECT_TRUE((a / 2.0f) == half);
    ColorHSV c = a;
    // The doubled hue 1.5 must stay unwrapped here: 1.5 / 4 is the expected 0.375, whereas a
    // wrapped 0.5 would end at 0.125.
    c *= 2.0f;
    c /= 4.0f;
    EXPECT_TRUE(c == half);
}

} // namespace
