// Angle, triangle, line and rotation helpers and the mesh adjacency builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/graphics/Math3D.h"
#include "engine/graphics/MeshUtil.h"

namespace {

TEST(Math3D, AngleDistanceAndDelta) {
    struct Case {
        double a, b, distance, delta;
    };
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

TEST(Math3D, HeadingElevationOfVectors) {
    const float pi = Math_Pi;
    struct Case {
        D3DXVECTOR3 v;
        float heading, elevation, length;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0, 0, 1},
        {{0, 0, 2}, pi / 2, 0, 2},
        {{-3, 0, 0}, pi, 0, 3},
        {{0, 0, -1}, 3 * pi / 2, 0, 1},
        {{1, 1, 0}, 0, pi / 4, 1},
        {{-1, -1, 0}, pi, -pi / 4, 1},
        {{3, 0, 4}, std::atan2(4.0f, 3.0f), 0, 5},
        {{0, -3, 0}, 0, -pi / 2, 3},        // straight down
        {{0, 2, 0}, 0, pi / 2, 2},          // straight up
        {{1e-6f, 5, -1e-6f}, 0, pi / 2, 5}, // within the vertical tolerance
        {{0, 0, 0}, 0, -pi / 2, 0},         // no length: taken as down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        D3DXVECTOR3 hel;
        Math_VectorToHeadingElevation(&hel, &c.v);
        EXPECT_NEAR(hel.x, c.heading, 1e-6f);
        EXPECT_NEAR(hel.y, c.elevation, 1e-6f);
        EXPECT_NEAR(hel.z, c.length, 1e-6f);
        // And back (the zero vector has nothing to come back to).
        D3DXVECTOR3 back;
        Math_HeadingElevationToVector(&back, &hel);
        if (c.length > 0) {
            EXPECT_NEAR(back.x, c.v.x, 2e-5f);
            EXPECT_NEAR(back.y, c.v.y, 2e-5f);
            EXPECT_NEAR(back.z, c.v.z, 2e-5f);
        }
    }
    EXPECT_NEAR(Math_HorizontalLength(&cases[6].v), 5.0f, 1e-6f);

    // Inputs outside the ranges wrap first; the 4-vector forms carry w.
    D3DXVECTOR3 v;
    Math_HeadingElevationToVector(&v, -pi / 2, 2 * pi, 2);
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-5f);
    EXPECT_NEAR(v.z, -2, 1e-6f);
    const D3DXVECTOR4 in(0, -4, 0, 7.5f);
    D3DXVECTOR4 hel4, back4;
    Math_VectorToHeadingElevation(&hel4, &in);
    EXPECT_EQ(hel4.w, 7.5f);
    Math_HeadingElevationToVector(&back4, &hel4);
    EXPECT_EQ(back4.y, -4.0f);
    EXPECT_EQ(back4.w, 7.5f);
}

TEST(Math3D, AngleDifferenceIsTheShortTurn) {
    const float pi = Math_Pi, twoPi = Math_TwoPi;
    struct Case {
        float a, b, difference;
    };
    const Case cases[] = {
        {0.1f, twoPi - 0.1f, 0.2f}, // across zero, not 0.2 - 2pi
        {twoPi - 0.1f, 0.1f, -0.2f},
        {1.0f, 0.5f, 0.5f},
        {0.5f, 1.0f, -0.5f},
        {0.0f, pi, -pi}, // half a turn comes out as -pi
        {pi, 0.0f, -pi},
        {-0.5f, 0.5f, -1.0f}, // inputs wrap first
        {7.0f, 0.0f, 7.0f - twoPi},
        {2.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Math_AngleDifference(c.a, c.b), c.difference, 2e-6f) << c.a << " - " << c.b;
}

TEST(Math3D, Vec2ComponentWise) {
    const D3DXVECTOR2 a(6, -8), b(2, 4);
    D3DXVECTOR2 out;
    EXPECT_EQ(*Math_Vec2Subtract(&out, &a, &b), D3DXVECTOR2(4, -12));
    EXPECT_EQ(*Math_Vec2Multiply(&out, &a, &b), D3DXVECTOR2(12, -32));
    EXPECT_EQ(*Math_Vec2Divide(&out, &a, &b), D3DXVECTOR2(3, -2));
}

TEST(Math3D, ClampAngleToRangeThroughTwoPi) {
    double out = 0;
    Math_ClampAngleToRange(&out, 6.0, 5.5, 0.5);
    EXPECT_NEAR(out, 6.0, 1e-12);
    const double f = Math_ClampAngleToRange(&out, 3.0, 5.5, 0.5);
    EXPECT_NEAR(out, 0.5 + Math_TwoPiDouble, 1e-12);
    EXPECT_GT(f, 1.0); // fraction of the unclamped angle
}

TEST(Math3D, PointInTriangleXZ) {
    const D3DXVECTOR3 a(0, 0, 0), b(1, 5, 0), c(0, -2, 1);
    struct Case {
        D3DXVECTOR3 p;
        bool inside;
    };
    const Case cases[] = {{a, true},
                          {b, true},
                          {c, true},
                          {{0.25f, 9, 0.25f}, true},
                          {{0.6f, 0, 0.6f}, false},
                          {{-0.1f, 0, 0.5f}, false}};
    for (const Case& k : cases)
        EXPECT_EQ(Math_PointInTriangleXZ(&k.p, &a, &b, &c), k.inside) << k.p.x << "," << k.p.z;
    // A collinear triangle contains none of its own points.
    const D3DXVECTOR3 l0(0, 0, 0), l1(1, 0, 1), l2(2, 0, 2);
    for (const D3DXVECTOR3& p : {l0, l1, l2, D3DXVECTOR3(0.5f, 0, 0.5f)})
        EXPECT_FALSE(Math_PointInTriangleXZ(&p, &l0, &l1, &l2));
}

TEST(Math3D, RotationAxisAngle) {
    struct Case {
        D3DXVECTOR3 a, b;
        float angle;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, Math_Pi / 2},
        {{1, 0, 0}, {-1, 0, 0}, Math_Pi}, // opposite: any perpendicular axis
        {{0, 1, 0}, {0, -1, 0}, Math_Pi}, // opposite along the first fallback
        {{0, 0, 1}, {0, 0, 1}, 0},        // same
        {{1, 0, 0}, {-0.6f, 0.8f, 0}, Math_Pi - std::asin(0.8f)},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 axis;
        float angle = -1;
        Math_RotationAxisAngle(&axis, &angle, &c.a, &c.b);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
        EXPECT_NEAR(D3DXVec3Dot(&axis, &c.a), 0, 1e-6f);
        if (c.angle != 0) {
            ASSERT_GT(D3DXVec3Length(&axis), 1e-6f);
            D3DXMATRIX m;
            Math_MatrixRotationBetween(&m, &c.a, &c.b);
            D3DXVECTOR3 r;
            D3DXVec3TransformNormal(&r, &c.a, &m);
            EXPECT_NEAR(r.x, c.b.x, 1e-5f);
            EXPECT_NEAR(r.y, c.b.y, 1e-5f);
            EXPECT_NEAR(r.z, c.b.z, 1e-5f);
        }
    }
}

TEST(Math3D, ClosestPointsOfLinesAndSegments) {
    struct Case {
        D3DXVECTOR3 a0, a1, b0, b1;
        bool crossing;
        float t1, t2, s1, s2;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, -1}, {0.5f, 1, 1}, true, 0.5f, 0.5f, 0.5f, 0.5f},
        {{0, 0, 0}, {1, 0, 0}, {3, 1, -1}, {3, 1, 1}, true, 3, 0.5f, 1, 0.5f},
        // Parallel lines: the second's start and the point facing it. Parallel
        // segments: the nearest ends, whichever way the second one runs.
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, false, 2, 0, 1, 0},
        {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {2, 1, 0}, false, 3, 0, 1, 1},
        {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {2, 1, 0}, false, 0.25f, 0, 0.25f, 0}, // overlapping
        {{0, 0, 0}, {0, 0, 0}, {2, 1, 0}, {3, 1, 0}, false, 0, -2, 0, 0},        // a point
    };
    for (const Case& c : cases) {
        float t1 = 0, t2 = 0;
        EXPECT_EQ(Math_ClosestPointsOfLines(nullptr, nullptr, &t1, &t2, &c.a0, &c.a1, &c.b0, &c.b1),
                  c.crossing);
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
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_FALSE(Math_SegmentSphere(&t, &far0, &far1, &center, 1)); // misses
    const D3DXVECTOR3 c0(0, -1, 0), c1(0, 1, 0);
    EXPECT_TRUE(Math_SegmentCylinder(&t, &s, &p0, &p1, &c0, &c1, 1));
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_FALSE(Math_SegmentCylinder(&t, &s, &far0, &far1, &c0, &c1, 1)); // beyond the cap
}

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(Math3D, WrappingAtTheEndsOfTheCircle) {
    struct Case {
        double a, wrapped;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {Math_TwoPiDouble, 0.0}, // the top end wraps to 0
        {-Math_TwoPiDouble, 0.0},
        {3 * Math_TwoPiDouble + 1, 1}, // several turns
        {-0.25, Math_TwoPiDouble - 0.25},
        {-7 * Math_TwoPiDouble - 0.25, Math_TwoPiDouble - 0.25},
    };
    for (const Case& c : cases) {
        const double w = Math_WrapAngle(c.a);
        EXPECT_NEAR(w, c.wrapped, 1e-9) << c.a;
        EXPECT_GE(w, 0.0) << c.a;
        EXPECT_LT(w, Math_TwoPiDouble) << c.a;
    }
    // Half a turn either way: the distance is pi, the signed turn takes -pi.
    EXPECT_NEAR(Math_AngleDistance(0, Math_Pi), Math_Pi, 1e-6);
    EXPECT_NEAR(Math_AngleDelta(0, Math_Pi), -Math_Pi, 1e-6);
    EXPECT_NEAR(Math_AngleDelta(1, 1 + 4 * Math_TwoPiDouble), 0, 1e-9);

    struct Dir {
        D3DXVECTOR3 v;
        double angle;
    };
    const Dir dirs[] = {{{1, 0, 0}, 0},
                        {{0, 5, 1}, Math_Pi / 2},
                        {{-1, 0, 0}, Math_Pi},
                        {{0, 0, -2}, 3 * Math_Pi / 2},
                        {{0, 0, 0}, 0}}; // no direction: atan2(0, 0)
    for (const Dir& d : dirs)
        EXPECT_NEAR(Math_AngleXZ(&d.v), d.angle, 1e-6) << d.v.x << "," << d.v.z;
}

TEST(Math3D, ClampAngleToRangeCases) {
    struct Case {
        double a, low, high, out, fraction;
    };
    const double tp = Math_TwoPiDouble;
    const Case cases[] = {
        {1.0, 0.5, 2.5, 1.0, 0.25},                 // inside
        {3.0, 0.5, 2.5, 2.5, 1.25},                 // past the top, nearer to it
        {6.0, 0.5, 2.5, 0.5, (6.0 - tp - 0.5) / 2}, // below the bottom by angle: lowered a turn
        {0.25, 5.5, 0.5, 0.25 + tp, (0.25 + tp - 5.5) / (0.5 + tp - 5.5)}, // inside the lifted part
        {5.0, 5.5, 0.5, 5.5, (5.0 - 5.5) / (0.5 + tp - 5.5)},              // just below the range
        {-0.5, 0.5, 2.5, 0.5, -0.5},                                       // negative input wraps first
    };
    for (const Case& c : cases) {
        double out = -100;
        const double f = Math_ClampAngleToRange(&out, c.a, c.low, c.high);
        EXPECT_NEAR(out, c.out, 1e-9) << c.a << " in " << c.low << ".." << c.high;
        EXPECT_NEAR(f, c.fraction, 1e-9) << c.a << " in " << c.low << ".." << c.high;
    }
}

TEST(Math3D, QuadraticRootsAndProjections) {
    float r1 = 0, r2 = 0;
    EXPECT_FLOAT_EQ(Math_QuadraticRoots(&r1, &r2, 1, -3, 2), 1.0f);
    EXPECT_FLOAT_EQ(r1, 1.0f);
    EXPECT_FLOAT_EQ(r2, 2.0f);
    EXPECT_FLOAT_EQ(Math_QuadraticRoots(nullptr, nullptr, 2, 0, -8), -2.0f);
    // No real roots: NaN, which every range test turns down.
    EXPECT_TRUE(std::isnan(Math_QuadraticRoots(&r1, &r2, 1, 0, 1)));
    EXPECT_TRUE(std::isnan(r2));

    struct Case {
        D3DXVECTOR3 p, a, b;
        float tLine, tSegment;
        D3DXVECTOR3 onSegment;
    };
    const Case cases[] = {
        {{1, 5, 0}, {0, 0, 0}, {4, 0, 0}, 0.25f, 0.25f, {1, 0, 0}},
        {{-2, 1, 1}, {0, 0, 0}, {4, 0, 0}, -0.5f, 0, {0, 0, 0}},
        {{9, 0, 0}, {0, 0, 0}, {4, 0, 0}, 2.25f, 1, {4, 0, 0}},
        {{3, 3, 3}, {1, 1, 1}, {1, 1, 1}, 0, 0, {1, 1, 1}}, // a line of no length: its point
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        EXPECT_NEAR(Math_ProjectPointOnLine(&out, &c.p, &c.a, &c.b), c.tLine, 1e-6f);
        EXPECT_FALSE(std::isnan(out.x));
        EXPECT_NEAR(Math_ProjectPointOnSegment(&out, &c.p, &c.a, &c.b), c.tSegment, 1e-6f);
        ExpectNear(out, c.onSegment);
    }
}

TEST(Math3D, ClosestPointsOfSegmentsGiveThePoints) {
    struct Case {
        D3DXVECTOR3 a0, a1, b0, b1, p1, p2;
    };
    const Case cases[] = {
        // Skew, crossing inside both: the points straddle the gap.
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, {0, 0, 0}, {0, 0, 2}},
        // Beyond the end of the first: clamped to its end.
        {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 0, 0}},
        // Perpendicular and apart: both clamped, end to start.
        {{0, 0, 0}, {2, 0, 0}, {3, 1, -1}, {3, 1, -4}, {2, 0, 0}, {3, 1, -1}},
        // Two points.
        {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {1, 1, 1}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 p1, p2;
        Math_ClosestPointsOfSegments(&p1, &p2, nullptr, nullptr, &c.a0, &c.a1, &c.b0, &c.b1);
        ExpectNear(p1, c.p1);
        ExpectNear(p2, c.p2);
    }
}

TEST(Math3D, SegmentVolumeEdgeCases) {
    const D3DXVECTOR3 origin(0, 0, 0);
    struct Case {
        const char* what;
        D3DXVECTOR3 p0, p1;
        bool hit;
    };
    const Case sphere[] = {
        {"through", {-2, 0, 0}, {2, 0, 0}, true},
        {"grazing", {-2, 1, 0}, {2, 1, 0}, true},
        {"stops short", {-3, 0, 0}, {-1.5f, 0, 0}, false},
        {"starts inside", {0, 0, 0}, {3, 0, 0}, false}, // the entry lies behind the start
        {"no length", {0.5f, 0, 0}, {0.5f, 0, 0}, false},
    };
    for (const Case& c : sphere) {
        float t = -1;
        EXPECT_EQ(Math_SegmentSphere(&t, &c.p0, &c.p1, &origin, 1), c.hit) << c.what;
    }
    const D3DXVECTOR3 c0(0, 0, 0), c1(0, 4, 0);
    const Case cylinder[] = {
        {"across", {-2, 1, 0}, {2, 1, 0}, true},
        {"below the base", {-2, -1, 0}, {2, -1, 0}, false},
        {"along the axis", {0, -1, 0}, {0, 5, 0}, false}, // never enters through the side
        {"beside", {-2, 1, 3}, {2, 1, 3}, false},
    };
    for (const Case& c : cylinder) {
        float t = -1, s = -1;
        EXPECT_EQ(Math_SegmentCylinder(&t, &s, &c.p0, &c.p1, &c0, &c1, 1), c.hit) << c.what;
    }

    // The vertical cylinder of the XZ test ignores height.
    struct CircleCase {
        D3DXVECTOR3 p0, p1;
        bool hit;
        float t;
        D3DXVECTOR3 at;
    };
    const CircleCase circles[] = {
        {{-4, 9, 0}, {0, -9, 0}, true, 0.75f, {-1, -4.5f, 0}},
        {{-4, 0, 3}, {4, 0, 3}, false, NAN, {}},           // misses: no real root
        {{-4, 0, 0}, {-2, 0, 0}, false, 1.5f, {-2, 0, 0}}, // stops short: clamped to its end
    };
    for (const CircleCase& c : circles) {
        float r = 1; // squared radius in, hit parameter out
        D3DXVECTOR3 at(99, 99, 99);
        EXPECT_EQ(Math_SegmentCircleXZ(&at, &origin, &r, &c.p0, &c.p1), c.hit);
        if (std::isnan(c.t)) {
            EXPECT_TRUE(std::isnan(r));
        } else {
            EXPECT_NEAR(r, c.t, 1e-6f);
            ExpectNear(at, c.at);
        }
    }
}

TEST(Math3D, ZeroAndParallelVectorsInRotations) {
    struct Case {
        D3DXVECTOR3 n, v, out;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
        {{1, 0, 0}, {3, 0, 0}, {0, 1, 0}},  // parallel: the up fallback
        {{0, 1, 0}, {0, -5, 0}, {0, 0, 1}}, // parallel to up as well: the forward fallback
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}},  // no vector
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        Math_OrthogonalUnit(&out, &c.n, &c.v);
        ExpectNear(out, c.out);
    }
    // A zero vector has no rotation onto anything: no turn, and no NaN.
    const D3DXVECTOR3 zero(0, 0, 0), x(1, 0, 0);
    D3DXVECTOR3 axis;
    float angle = -1;
    Math_RotationAxisAngle(&axis, &angle, &zero, &x);
    EXPECT_EQ(angle, 0.0f);
    D3DXMATRIX m;
    Math_MatrixRotationBetween(&m, &zero, &x);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
    D3DXQUATERNION q;
    Math_QuaternionRotationBetween(&q, &x, &zero);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(Math3D, AlignTwoPairsCarriesBothVectors) {
    struct Case {
        D3DXVECTOR3 a1, a2, b1, b2;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, // first pair opposite
        {{1, 0, 0}, {0, 0, 1}, {h, h, 0}, {-h, h, 0}}, // b1 and b2 at right angles like a1, a2
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        Math_MatrixAlignTwoPairs(&m, &c.a1, &c.a2, &c.b1, &c.b2);
        D3DXQUATERNION q;
        Math_QuaternionAlignTwoPairs(&q, &c.a1, &c.a2, &c.b1, &c.b2);
        D3DXMATRIX fromQ;
        D3DXMatrixRotationQuaternion(&fromQ, &q);
        for (const D3DXMATRIX* r : {&m, &fromQ}) {
            D3DXVECTOR3 t1, t2;
            D3DXVec3TransformNormal(&t1, &c.a1, r);
            D3DXVec3TransformNormal(&t2, &c.a2, r);
            // The angle comes from asin, which loses digits near right angles.
            ExpectNear(t1, c.b1, 1e-3f);
            ExpectNear(t2, c.b2, 1e-3f);
        }
    }
}

TEST(Math3D, ReflectionAcrossAPlane) {
    const D3DXPLANE ground(0, 1, 0, -1); // y = 1
    const D3DXVECTOR3 p1(2, 3, 0), p2(-1, 1, 4), down(0.6f, -0.8f, 0);
    D3DXVECTOR3 m1, m2, d;
    EXPECT_TRUE(Math_ReflectAcrossPlane(&m1, &m2, &d, &ground, &p1, &p2, &down));
    ExpectNear(m1, {2, -1, 0});
    ExpectNear(m2, {-1, 1, 4}); // on the plane: stays
    // The direction turns about the axis to the normal by twice its angle:
    // same length, same angle to the normal's line, in the plane of both.
    EXPECT_NEAR(D3DXVec3Length(&d), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(d.y), 0.8f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
    // A plane without a normal meets no normal line: the points stay.
    const D3DXPLANE none(0, 0, 0, 1);
    EXPECT_TRUE(Math_ReflectAcrossPlane(&m1, &m2, &d, &none, &p1, &p2, &down));
    ExpectNear(m1, p1);
    ExpectNear(m2, p2);
}

TEST(Math3D, PointInTriangleEdgesAndWinding) {
    const D3DXVECTOR3 a(0, 0, 0), b(2, 0, 0), c(0, 0, 2);
    struct Case {
        D3DXVECTOR3 p;
        bool inside;
    };
    const Case cases[] = {
        {{1, 0, 0}, true},        {{1, 0, 1}, true},          {{0, 0, 1}, true}, // edge midpoints
        {{0.5f, -7, 0.5f}, true}, {{1.01f, 0, 1.01f}, false}, {{-0.01f, 0, 0}, false}};
    for (const Case& k : cases) {
        EXPECT_EQ(Math_PointInTriangleXZ(&k.p, &a, &b, &c), k.inside) << k.p.x << "," << k.p.z;
        EXPECT_EQ(Math_PointInTriangleXZ(&k.p, &a, &c, &b), k.inside) << "reversed " << k.p.x << "," << k.p.z;
    }
    // A triangle standing on its edge has no area seen from above.
    const D3DXVECTOR3 s0(0, 0, 0), s1(0, 5, 0), s2(1, 0, 0);
    const D3DXVECTOR3 on(0.25f, 1, 0);
    EXPECT_FALSE(Math_PointInTriangleXZ(&on, &s0, &s1, &s2));
}

TEST(Math3D, ProjectionMatricesKeepTheWiderField) {
    D3DXMATRIX wide, narrow;
    const float fov = Math_Pi / 2; // h = 1
    Math_PerspectiveMatrix(&wide, fov, 2.0f, 1.0f, 4.0f);
    EXPECT_NEAR(wide._11, 0.5f, 1e-6f);
    EXPECT_NEAR(wide._22, 1.0f, 1e-6f);
    EXPECT_NEAR(wide._33, 0.75f, 1e-6f);
    EXPECT_EQ(wide._34, 1.0f);
    EXPECT_NEAR(wide._43, -0.75f, 1e-6f);
    EXPECT_EQ(wide._44, 0.0f);
    Math_PerspectiveMatrix(&narrow, fov, 0.5f, 1.0f, 4.0f);
    EXPECT_NEAR(narrow._11, 1.0f, 1e-6f); // the horizontal field stays
    EXPECT_NEAR(narrow._22, 0.5f, 1e-6f);
    // Depth: 0 at the near plane, (1 - near/far)^2 at the far one.
    for (const auto& [z, depth] : {std::pair{1.0f, 0.0f}, std::pair{4.0f, 0.5625f}}) {
        D3DXVECTOR3 p(0, 0, z), out;
        D3DXVec3TransformCoord(&out, &p, &wide);
        EXPECT_NEAR(out.z, depth, 1e-6f) << z;
    }

    D3DXMATRIX m(2, 4, 6, 0, 0, 2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 2), out;
    Math_MatrixDivideByW(&out, &m);
    EXPECT_FLOAT_EQ(out._11, 1.0f);
    EXPECT_FLOAT_EQ(out._13, 3.0f);
    EXPECT_FLOAT_EQ(out._34, 1.0f);
    for (float w : {0.0f, 1.0f}) { // nothing to divide by
        m._34 = w;
        Math_MatrixDivideByW(&out, &m);
        EXPECT_FLOAT_EQ(out._13, 6.0f) << w;
    }
    D3DXMATRIX box;
    D3DXMatrixIdentity(&box);
    const D3DXVECTOR3 lo(-3, -1, -2), hi(1, 2, 5);
    EXPECT_FLOAT_EQ(Math_BoxExtentUnderMatrix(&box, &lo, &hi), 3 + 2); // max(3, 2) + |a.z|
    box._34 = -1;
    EXPECT_FLOAT_EQ(Math_BoxExtentUnderMatrix(&box, &lo, &hi), 3 + 5);
}

TEST(MeshUtil, BuildAdjacency) {
    DynArray<uint16_t> faces;
    DynArray<DWORD> adj;
    EXPECT_FALSE(Mesh_BuildAdjacency(&adj, &faces));
    for (uint16_t i : {0, 1, 2, 2, 1, 3, 4, 5, 6}) // shared edge 1-2; a lone face
        faces.PushBack(i);
    ASSERT_TRUE(Mesh_BuildAdjacency(&adj, &faces));
    ASSERT_EQ(adj.Count, 9u);
    const DWORD none = 0xFFFFFFFFu;
    const DWORD expected[9] = {none, 1, none, 0, none, none, none, none, none};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(adj.Data[i], expected[i]) << i;
}

// The pairwise scan the adjacency builder replaces: every later face is
// compared until the face's three edges have neighbours.
std::vector<DWORD> PairwiseAdjacency(const std::vector<uint32_t>& f) {
    const uint32_t count = static_cast<uint32_t>(f.size() / 3);
    std::vector<DWORD> adj(f.size(), 0xFFFFFFFFu);
    auto full = [&](uint32_t i) {
        return adj[i * 3] != 0xFFFFFFFFu && adj[i * 3 + 1] != 0xFFFFFFFFu && adj[i * 3 + 2] != 0xFFFFFFFFu;
    };
    for (uint32_t i = 0; i + 1 < count; ++i)
        for (uint32_t j = i + 1; j < count && !full(i); ++j)
            for (int k = 0; k < 3; ++k) {
                if (adj[i * 3 + k] != 0xFFFFFFFFu) continue;
                const uint32_t k0 = f[i * 3 + k], k1 = f[i * 3 + (k + 1) % 3];
                for (int l = 0; l < 3; ++l) {
                    const uint32_t l0 = f[j * 3 + l], l1 = f[j * 3 + (l + 1) % 3];
                    if ((k0 == l0 || k0 == l1) && (k1 == l0 || k1 == l1)) {
                        adj[i * 3 + k] = j;
                        adj[j * 3 + l] = i;
                    }
                }
            }
    return adj;
}

TEST(MeshUtil, BuildAdjacencyMatchesPairwiseScan) {
    // Few vertices, so edges are shared by three and more faces and faces
    // repeat a corner; both index sizes give the same answer.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const uint32_t vertices = 2 + random() % 7, faces = 1 + random() % 40;
        std::vector<uint32_t> f(faces * 3);
        DynArray<uint32_t> wide;
        DynArray<uint16_t> narrow;
        for (uint32_t& c : f) {
            c = random() % vertices;
            wide.PushBack(c);
            narrow.PushBack(static_cast<uint16_t>(c));
        }
        const std::vector<DWORD> expected = PairwiseAdjacency(f);
        DynArray<DWORD> adjWide, adjNarrow;
        ASSERT_TRUE(Mesh_BuildAdjacency(&adjWide, &wide));
        ASSERT_TRUE(Mesh_BuildAdjacency(&adjNarrow, &narrow));
        ASSERT_EQ(adjWide.Count, expected.size());
        for (uint32_t i = 0; i < adjWide.Count; ++i) {
            ASSERT_EQ(adjWide.Data[i], expected[i]) << "round " << round << " entry " << i;
            ASSERT_EQ(adjNarrow.Data[i], expected[i]) << "round " << round << " entry " << i;
        }
    }
}

} // namespace
