// Angle, triangle, line and rotation helpers and the mesh adjacency builder.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math3D.h"
#include "engine/MeshUtil.h"

namespace {

// Each row gives the unsigned distance and the signed turn from a to b the short way round. From
// 0.1 to 6.2 the plain difference is 6.1, but going back through zero takes only two pi - 6.1 =
// 0.1832, so the delta is negative; swapping the angles flips only the sign.
TEST(Math3D, AngleDistanceAndDelta) {
    struct Case { double a, b, distance, delta; };
    const Case cases[] = {
        {0.1, 6.2, 0.18318530, -0.18318530},
        {6.2, 0.1, 0.18318530, 0.18318530},
        {0.0, 3.0, 3.0, 3.0},
        {-1.0, 1.0, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Math_AngleDistance(c.a, c.b), c.distance, 1e-6) << c.a << " " << c.b;
        EXPECT_NEAR(Math_AngleDelta(c.a, c.b), c.delta, 1e-6) << c.a << " " << c.b;
    }
    EXPECT_NEAR(Math_WrapAngle(-0.5), Math_TwoPiDouble - 0.5, 1e-12);
    EXPECT_GE(Math_WrapAngle(-1e30), 0.0); // ends, and lands in range
    EXPECT_LT(Math_WrapAngle(-1e30), Math_TwoPiDouble);
}

TEST(Math3D, ClampAngleToRangeThroughTwoPi) {
    double out = 0;
    // The range runs from 5.5 up through two pi to 0.5, so 6.0 is inside and comes back unchanged.
    Math_ClampAngleToRange(&out, 6.0, 5.5, 0.5);
    EXPECT_NEAR(out, 6.0, 1e-12);
    // 3.0 is 2.5 away from either end, and the end wins. It is returned as 0.5 + two pi, about
    // 6.78, and not wrapped to 0.5, so it stays above the start of the range.
    const double f = Math_ClampAngleToRange(&out, 3.0, 5.5, 0.5);
    EXPECT_NEAR(out, 0.5 + Math_TwoPiDouble, 1e-12);
    EXPECT_GT(f, 1.0); // fraction of the unclamped angle
}

TEST(Math3D, PointInTriangleXZ) {
    // The corners have different heights and one inside point has y = 9, so a test that looked at
    // y would fail here.
    const D3DXVECTOR3 a(0, 0, 0), b(1, 5, 0), c(0, -2, 1);
    struct Case { D3DXVECTOR3 p; bool inside; };
    // Corners count as inside. Seen from above, the slanted edge is x + z = 1: 0.25 + 0.25 is
    // within it, 0.6 + 0.6 = 1.2 is past it.
    const Case cases[] = {{a, true}, {b, true}, {c, true}, {{0.25f, 9, 0.25f}, true},
                          {{0.6f, 0, 0.6f}, false}, {{-0.1f, 0, 0.5f}, false}};
    for (const Case& k : cases)
        EXPECT_EQ(Math_PointInTriangleXZ(&k.p, &a, &b, &c), k.inside) << k.p.x << "," << k.p.z;
    // A collinear triangle contains none of its own points.
    const D3DXVECTOR3 l0(0, 0, 0), l1(1, 0, 1), l2(2, 0, 2);
    for (const D3DXVECTOR3& p : {l0, l1, l2, D3DXVECTOR3(0.5f, 0, 0.5f)})
        EXPECT_FALSE(Math_PointInTriangleXZ(&p, &l0, &l1, &l2));
}

TEST(Math3D, RotationAxisAngle) {
    struct Case { D3DXVECTOR3 a, b; float angle; };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, Math_Pi / 2},
        {{1, 0, 0}, {-1, 0, 0}, Math_Pi},     // opposite: any perpendicular axis
        {{0, 1, 0}, {0, -1, 0}, Math_Pi},     // opposite along the first fallback
        {{0, 0, 1}, {0, 0, 1}, 0},            // same
        {{1, 0, 0}, {-0.6f, 0.8f, 0}, Math_Pi - std::asin(0.8f)},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 axis;
        // No case expects a negative angle, so a result that was not written shows up.
        float angle = -1;
        Math_RotationAxisAngle(&axis, &angle, &c.a, &c.b);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
        EXPECT_NEAR(D3DXVec3Dot(&axis, &c.a), 0, 1e-6f);
        // Equal directions need no turn and set no axis, so the length and the matrix are checked
        // only for a real angle.
        if (c.angle != 0) {
            ASSERT_GT(D3DXVec3Length(&axis), 1e-6f);
            D3DXMATRIX m;
            Math_MatrixRotationBetween(&m, &c.a, &c.b);
            D3DXVECTOR3 r;
            // Turning a must give b. This holds whichever perpendicular axis was chosen for
            // opposite vectors.
            D3DXVec3TransformNormal(&r, &c.a, &m);
            EXPECT_NEAR(r.x, c.b.x, 1e-5f);
            EXPECT_NEAR(r.y, c.b.y, 1e-5f);
            EXPECT_NEAR(r.z, c.b.z, 1e-5f);
        }
    }
}

TEST(Math3D, ClosestPointsOfLinesAndSegments) {
    // t1 and t2 are positions along the endless lines, s1 and s2 the same for the segments, held
    // to 0..1. In the second case the lines come closest at x = 3, so t1 is 3 while s1 stops at 1.
    struct Case { D3DXVECTOR3 a0, a1, b0, b1; bool crossing; float t1, t2, s1, s2; };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, -1}, {0.5f, 1, 1}, true, 0.5f, 0.5f, 0.5f, 0.5f},
        {{0, 0, 0}, {1, 0, 0}, {3, 1, -1}, {3, 1, 1}, true, 3, 0.5f, 1, 0.5f},
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, false, -2, -2, 0, 0}, // parallel: each at the other start
        {{0, 0, 0}, {0, 0, 0}, {2, 1, 0}, {3, 1, 0}, false, 0, -2, 0, 0}, // a point
    };
    for (const Case& c : cases) {
        float t1 = 0, t2 = 0;
        EXPECT_EQ(Math_ClosestPointsOfLines(nullptr, nullptr, &t1, &t2, &c.a0, &c.a1, &c.b0, &c.b1), c.crossing);
        EXPECT_NEAR(t1, c.t1, 1e-5f);
        EXPECT_NEAR(t2, c.t2, 1e-5f);
        Math_ClosestPointsOfSegments(nullptr, nullptr, &t1, &t2, &c.a0, &c.a1, &c.b0, &c.b1);
        EXPECT_NEAR(t1, c.s1, 1e-5f);
        EXPECT_NEAR(t2, c.s2, 1e-5f);
    }
}

TEST(Math3D, SegmentSphereAndCylinder) {
    const D3DXVECTOR3 center(0, 0, 0), p0(-2, 0, 0), p1(2, 0, 0), far0(-2, 5, 0), far1(2, 5, 0);
    float t = 0, s = 0;
    EXPECT_TRUE(Math_SegmentSphere(&t, &p0, &p1, &center, 1));
    // The segment runs from x = -2 to 2 and enters the unit sphere at x = -1, a quarter of the
    // way.
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_FALSE(Math_SegmentSphere(&t, &far0, &far1, &center, 1)); // misses
    const D3DXVECTOR3 c0(0, -1, 0), c1(0, 1, 0);
    EXPECT_TRUE(Math_SegmentCylinder(&t, &s, &p0, &p1, &c0, &c1, 1));
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    // s is the position along the cylinder's axis: the hit is at y = 0, halfway from -1 to 1.
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_FALSE(Math_SegmentCylinder(&t, &s, &far0, &far1, &c0, &c1, 1)); // beyond the cap
}

TEST(MeshUtil, BuildAdjacency) {
    DynArray<uint16_t> faces;
    DynArray<DWORD> adj;
    // An empty face list is refused.
    EXPECT_FALSE(Mesh_BuildAdjacency(&adj, &faces));
    for (uint16_t i : {0, 1, 2, 2, 1, 3, 4, 5, 6}) // shared edge 1-2; a lone face
        faces.PushBack(i);
    ASSERT_TRUE(Mesh_BuildAdjacency(&adj, &faces));
    ASSERT_EQ(adj.Count, 9u);
    const DWORD none = 0xFFFFFFFFu;
    // There are three entries per face, one for each edge from a corner to the next, holding the
    // neighbouring face. Edge 1-2 is the second edge of face 0 and the first of face 1, so entries
    // 1 and 3 name each other's face.
    const DWORD expected[9] = {none, 1, none, 0, none, none, none, none, none};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(adj.Data[i], expected[i]) << i;
}

} // namespace
