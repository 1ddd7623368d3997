/*
 * Checks the vertex writers that turn a screen rectangle into two triangles, working on plain
 * arrays with no device. Positions are moved by -0.5 on both axes, since Direct3D 9 puts pixel
 * centres on whole coordinates. ExpectQuad holds the shared vertex order, and the tests differ in
 * how corners and texture coordinates are derived.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/ScreenQuad.h"

namespace {

struct Corner {
    float x, y, u, v;
};

// The six vertices against the expected corners in the order TL TR BL, TR BR BL.
void ExpectQuad(const ScreenVertex* q, const Corner& tl, const Corner& br, D3DCOLOR color, float z,
                float rhw) {
    // The other two corners follow from the given ones, as the quad is always axis-aligned: each
    // mixes one corner's x and u with the other's y and v.
    const Corner tr{br.x, tl.y, br.u, tl.v}, bl{tl.x, br.y, tl.u, br.v};
    const Corner order[6] = {tl, tr, bl, tr, br, bl};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(::testing::Message() << "vertex " << i);
        EXPECT_FLOAT_EQ(q[i].x, order[i].x);
        EXPECT_FLOAT_EQ(q[i].y, order[i].y);
        EXPECT_FLOAT_EQ(q[i].u, order[i].u);
        EXPECT_FLOAT_EQ(q[i].v, order[i].v);
        EXPECT_EQ(q[i].color, color);
        EXPECT_EQ(q[i].z, z);
        EXPECT_EQ(q[i].rhw, rhw);
    }
}

TEST(ScreenQuad, WriteShiftsCornersByHalfAPixel) {
    // The seventh vertex is a sentinel that keeps its default white unless the writer runs past
    // the six it owns.
    ScreenVertex q[7];
    const ScreenVertex* end =
        ScreenQuad_Write(q, D3DXVECTOR2(10, 20), D3DXVECTOR2(30, 40), D3DXVECTOR2(0.25f, 0),
                         D3DXVECTOR2(0.75f, 1), 0x80FF0000, 0.5f, 2.0f);
    EXPECT_EQ(end, q + 6);
    ExpectQuad(q, {9.5f, 19.5f, 0.25f, 0}, {29.5f, 39.5f, 0.75f, 1}, 0x80FF0000, 0.5f, 2.0f);
    EXPECT_EQ(q[6].color, 0xFFFFFFFFu); // nothing past the six
}

TEST(ScreenQuad, TexelFormsDivideByTheTextureSize) {
    const D3DXVECTOR2 size(256, 128);
    ScreenVertex q[6];
    ScreenQuad_WriteTexels(q, D3DXVECTOR2(0, 0), D3DXVECTOR2(64, 32), D3DXVECTOR2(64, 32),
                           D3DXVECTOR2(128, 64), size, 0xFFFFFFFF, 0, 1);
    // Texture coordinates are texels over size: 64 / 256 and 32 / 128 both give 0.25.
    ExpectQuad(q, {-0.5f, -0.5f, 0.25f, 0.25f}, {63.5f, 31.5f, 0.5f, 0.5f}, 0xFFFFFFFF, 0, 1);

    // A rectangle drawn at its own size.
    ScreenQuad_WriteTexelRect(q, D3DXVECTOR2(100, 200), FRect(32.0f, 16.0f, 96.0f, 48.0f), size, 0xFF00FF00,
                              0.25f, 1);
    // The rectangle is 64 by 32 texels, so the right edge is 100 + 64 - 0.5 = 163.5 and the bottom
    // edge 200 + 32 - 0.5 = 231.5.
    ExpectQuad(q, {99.5f, 199.5f, 0.125f, 0.125f}, {163.5f, 231.5f, 0.375f, 0.375f}, 0xFF00FF00, 0.25f, 1);
}

TEST(ScreenQuad, ScaledFormScalesAboutThePivotPerAxis) {
    const D3DXVECTOR2 size(64, 64);
    const FRect rect(0.0f, 0.0f, 32.0f, 16.0f);
    ScreenVertex q[6];
    // Twice as wide, half as tall, about the rectangle's centre (116, 208).
    ScreenQuad_WriteTexelsScaled(q, D3DXVECTOR2(100, 200), rect, D3DXVECTOR2(116, 208), D3DXVECTOR2(2, 0.5f),
                                 size, 0xFF0000FF, 0, 1);
    // Each edge is pivot + (edge - pivot) * scale, then the half-pixel shift: left is 116 - 16 * 2
    // - 0.5 = 83.5, top is 208 - 8 * 0.5 - 0.5 = 203.5.
    ExpectQuad(q, {83.5f, 203.5f, 0, 0}, {147.5f, 211.5f, 0.5f, 0.25f}, 0xFF0000FF, 0, 1);
    // Scale 1 is the unscaled rectangle whatever the pivot.
    ScreenVertex plain[6];
    ScreenQuad_WriteTexelRect(plain, D3DXVECTOR2(100, 200), rect, size, 0xFF0000FF, 0, 1);
    ScreenQuad_WriteTexelsScaled(q, D3DXVECTOR2(100, 200), rect, D3DXVECTOR2(-5, 900), D3DXVECTOR2(1, 1),
                                 size, 0xFF0000FF, 0, 1);
    // Compared byte for byte, so scaling by 1 must give exactly the same floats, not merely close
    // ones.
    EXPECT_EQ(std::memcmp(q, plain, sizeof q), 0);
}

} // namespace
