/*
 * Checks vector, matrix, quaternion, plane, colour, intersection and bounds functions with results
 * small enough to work out by hand. Two helpers compare within a tolerance, for results that pass
 * through trigonometry, division or longer matrix chains; other checks compare values directly.
 * The tests lean on the functions returning their output pointer, so a call is dereferenced or
 * nested inside the next one. Independent routes to one result, such as matrix against quaternion
 * rotations, are set against each other. The tests share no mutable state, so they can run in any
 * order.
 */
#include "platform/d3dx9/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The tolerance is absolute, not relative. Checks on larger values or longer calculations pass a
// wider one, such as 1e-4f for distances near 7.
constexpr float kEps = 1e-5f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Failures print one-based row and column, matching the member names: i = 1, j = 2 prints "element
// 23", which is _23.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i + 1 << j + 1;
}

// The function hands back the pointer it was given, and dereferencing it copies the matrix out
// before the local goes away.
D3DXMATRIX Identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

// A general, well-conditioned matrix without special structure.
const D3DXMATRIX kGeneral(2, 1, 0, 0.5f, -1, 3, 1, 0, 0.25f, 0, 4, 1, 5, -2, 1, 1);

TEST(D3DXMath, TypesKeepTheirLayoutAndOperators) {
    // One element is read through each access form. _23 counts from one, so it is m[1][2], and in
    // row-major order its flat index is 1 * 4 + 2 = 6.
    D3DXMATRIX m = Identity();
    m._23 = 7.0f;
    EXPECT_EQ(m.m[1][2], 7.0f);
    EXPECT_EQ(m(1, 2), 7.0f);
    EXPECT_EQ(static_cast<float*>(m)[6], 7.0f);

    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, 7, 9));
    EXPECT_EQ(b - a, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(b / 2.0f, D3DXVECTOR3(2, 2.5f, 3));
    EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
    EXPECT_NE(a, b);
    EXPECT_EQ(static_cast<const float*>(a)[2], 3.0f);

    // Four different bytes show a swapped channel at once. The RGBA macro takes alpha last but
    // still puts it in the top byte, so 4 becomes 0x04000000.
    EXPECT_EQ(D3DCOLOR_ARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(D3DCOLOR_XRGB(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(D3DCOLOR_RGBA(1, 2, 3, 4), 0x04010203u);
    // A channel above 255 is masked to its low byte, 0x1FF to 0xFF, so no bits spill out of its
    // field.
    EXPECT_EQ(D3DCOLOR_ARGB(0x1FF, 0, 0, 0), 0xFF000000u);

    // Colour conversion clamps and rounds each channel.
    const D3DXCOLOR c(0x80FF4000u);
    EXPECT_NEAR(c.a, 128.0f / 255, 1e-6f);
    EXPECT_NEAR(c.r, 1.0f, 1e-6f);
    EXPECT_NEAR(c.g, 64.0f / 255, 1e-6f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(static_cast<DWORD>(c), 0x80FF4000u);
    // In order of r, g, b, a: 2 clamps to FF, -1 to 00, 0.5 * 255 = 127.5 rounds up to 80 hex, and
    // a NaN alpha must become 00.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, NAN)), 0x00FF0080u);
}

TEST(D3DXMath, VectorBasics) {
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    D3DXVECTOR3 r;
    // 1 * 4 + 2 * 5 + 3 * 6 = 32.
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 32.0f);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&a), 14.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&a), std::sqrt(14.0f));
    // (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3).
    EXPECT_EQ(*D3DXVec3Cross(&r, &a, &b), D3DXVECTOR3(-3, 6, -3));
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(*D3DXVec3Cross(&r, &x, &y), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(*D3DXVec3Lerp(&r, &a, &b, 0.5f), D3DXVECTOR3(2.5f, 3.5f, 4.5f));
    const D3DXVECTOR3 mixed(5, 0, 3);
    // Minimum and maximum go component by component, so the result may mix both inputs: x from a,
    // y from mixed.
    EXPECT_EQ(*D3DXVec3Minimize(&r, &a, &mixed), D3DXVECTOR3(1, 0, 3));
    EXPECT_EQ(*D3DXVec3Maximize(&r, &a, &mixed), D3DXVECTOR3(5, 2, 3));
    // Output may alias an input.
    r = a;
    // Writing components straight into the output would break this: once r.x is -3, y would come
    // out as 3 * 4 - (-3) * 6 = 30 instead of 6.
    D3DXVec3Cross(&r, &r, &b);
    EXPECT_EQ(r, D3DXVECTOR3(-3, 6, -3));

    const D3DXVECTOR2 p(3, 4), q(1, 0);
    D3DXVECTOR2 r2;
    EXPECT_FLOAT_EQ(D3DXVec2Length(&p), 5.0f);
    // q.x * p.y - q.y * p.x = 1 * 4 - 0 * 3 = 4. Swapping the arguments flips the sign, so their
    // order matters here.
    EXPECT_FLOAT_EQ(D3DXVec2CCW(&q, &p), 4.0f);
    EXPECT_EQ(*D3DXVec2Normalize(&r2, &p), D3DXVECTOR2(0.6f, 0.8f));

    // Four-dimensional cross product: orthogonal to all three inputs.
    const D3DXVECTOR4 u(1, 0, 0, 0), v(0, 1, 0, 0), w(0, 0, 1, 0), g(1, 2, 3, 4), h(-2, 1, 0, 3),
        k(0, 5, -1, 2);
    D3DXVECTOR4 c;
    D3DXVec4Cross(&c, &u, &v, &w);
    // Three unit axes leave w as the remaining direction. The absolute value accepts either
    // orientation of the result.
    EXPECT_EQ(std::fabs(c.w), 1.0f);
    EXPECT_EQ(c.x + c.y + c.z, 0.0f);
    // General inputs have no simple expected vector, so the defining property is tested instead: a
    // zero dot product with g, h and k.
    D3DXVec4Cross(&c, &g, &h, &k);
    EXPECT_NEAR(D3DXVec4Dot(&c, &g), 0.0f, kEps);
    EXPECT_NEAR(D3DXVec4Dot(&c, &h), 0.0f, kEps);
    EXPECT_NEAR(D3DXVec4Dot(&c, &k), 0.0f, kEps);
}

TEST(D3DXMath, NormalizeKeepsZeroVectorsZero) {
    const D3DXVECTOR2 z2(0, 0);
    const D3DXVECTOR3 z3(0, 0, 0);
    const D3DXVECTOR4 z4(0, 0, 0, 0);
    const D3DXQUATERNION zq(0, 0, 0, 0);
    const D3DXPLANE zp(0, 0, 0, 5);
    // The outputs start at 9 so that a function returning early without writing them fails the
    // comparison.
    D3DXVECTOR2 r2(9, 9);
    D3DXVECTOR3 r3(9, 9, 9);
    D3DXVECTOR4 r4(9, 9, 9, 9);
    D3DXQUATERNION rq(9, 9, 9, 9);
    D3DXPLANE rp(9, 9, 9, 9);
    EXPECT_EQ(*D3DXVec2Normalize(&r2, &z2), z2);
    EXPECT_EQ(*D3DXVec3Normalize(&r3, &z3), z3);
    EXPECT_EQ(*D3DXVec4Normalize(&r4, &z4), z4);
    EXPECT_EQ(*D3DXQuaternionNormalize(&rq, &zq), zq);
    // The inverse divides by the squared length, which is 0 here, so this input needs its own path
    // to avoid NaN.
    EXPECT_EQ(*D3DXQuaternionInverse(&rq, &zq), zq);
    // A plane without a normal loses its distance too: the d of 5 must become 0 rather than be
    // kept or divided by zero.
    EXPECT_EQ(*D3DXPlaneNormalize(&rp, &zp), D3DXPLANE(0, 0, 0, 0));

    const D3DXVECTOR3 v(0, 3, 4);
    EXPECT_EQ(*D3DXVec3Normalize(&r3, &v), D3DXVECTOR3(0, 0.6f, 0.8f));
}

TEST(D3DXMath, SplinesHitTheirEndPoints) {
    const D3DXVECTOR3 p0(-1, 0, 0), p1(0, 0, 0), p2(1, 1, 0), p3(2, 0, 5), t1(1, 0, 0), t2(0, 1, 0);
    D3DXVECTOR3 r;
    // Arguments alternate point and tangent. At s = 0 the weight of the first point is 1 and the
    // others are 0; at s = 1 the second point takes over.
    EXPECT_EQ(*D3DXVec3Hermite(&r, &p1, &t1, &p2, &t2, 0.0f), p1);
    EXPECT_EQ(*D3DXVec3Hermite(&r, &p1, &t1, &p2, &t2, 1.0f), p2);
    // Hermite at the middle: (v1 + v2) / 2 + (t1 - t2) / 8.
    ExpectVec(*D3DXVec3Hermite(&r, &p1, &t1, &p2, &t2, 0.5f), 0.625f, 0.375f, 0.0f);
    // The curve runs between the two middle points; p0 and p3 just shape the tangents at its ends.
    EXPECT_EQ(*D3DXVec3CatmullRom(&r, &p0, &p1, &p2, &p3, 0.0f), p1);
    EXPECT_EQ(*D3DXVec3CatmullRom(&r, &p0, &p1, &p2, &p3, 1.0f), p2);
    // Middle: (-v0 + 9 v1 + 9 v2 - v3) / 16.
    ExpectVec(*D3DXVec3CatmullRom(&r, &p0, &p1, &p2, &p3, 0.5f), 0.5f, 0.5625f, -0.3125f);
    // p1 + 0.25 * (p2 - p1) + 0.5 * (p3 - p1) = (0.25, 0.25, 0) + (1, 0, 2.5).
    ExpectVec(*D3DXVec3BaryCentric(&r, &p1, &p2, &p3, 0.25f, 0.5f), 1.25f, 0.25f, 2.5f);

    const D3DXVECTOR2 a(0, 0), b(4, 0), c(0, 4);
    D3DXVECTOR2 r2;
    // The same formula in two dimensions: 0.5 * (4, 0) + 0.25 * (0, 4) = (2, 1).
    EXPECT_EQ(*D3DXVec2BaryCentric(&r2, &a, &b, &c, 0.5f, 0.25f), D3DXVECTOR2(2, 1));
}

TEST(D3DXMath, RotationsFollowTheLeftHandedRowVectorConvention) {
    D3DXMATRIX m;
    D3DXVECTOR3 r;
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const float q = D3DX_PI / 2;
    // Positive angles turn y to z about x, z to x about y, x to y about z.
    ExpectVec(*D3DXVec3TransformCoord(&r, &y, D3DXMatrixRotationX(&m, q)), 0, 0, 1);
    ExpectVec(*D3DXVec3TransformCoord(&r, &z, D3DXMatrixRotationY(&m, q)), 1, 0, 0);
    ExpectVec(*D3DXVec3TransformCoord(&r, &x, D3DXMatrixRotationZ(&m, q)), 0, 1, 0);
    // A known vector turned 60 degrees about z.
    const D3DXVECTOR3 v(2, 0, 5);
    // x = 2 * cos 60 = 1 and y = 2 * sin 60 = sqrt(3), while z lies along the axis and stays 5.
    ExpectVec(*D3DXVec3TransformCoord(&r, &v, D3DXMatrixRotationZ(&m, D3DXToRadian(60))), 1.0f,
              std::sqrt(3.0f), 5);

    // The axis form agrees with the single-axis forms.
    D3DXMATRIX single;
    // Two separate matrices are needed because both results are live in one call. With a shared
    // one, both references would name the same object and the comparison would pass whatever was
    // computed.
    ExpectMatrixNear(*D3DXMatrixRotationAxis(&m, &x, 0.7f), *D3DXMatrixRotationX(&single, 0.7f));
    // An axis of length 5 must give the same rotation as the unit axis, so the function has to
    // normalise it.
    const D3DXVECTOR3 longY(0, 5, 0);
    ExpectMatrixNear(*D3DXMatrixRotationAxis(&m, &longY, -1.2f), *D3DXMatrixRotationY(&single, -1.2f));
    // 120 degrees about (1, 1, 1) cycles the axes.
    const D3DXVECTOR3 diag(1, 1, 1);
    ExpectVec(*D3DXVec3TransformCoord(&r, &x, D3DXMatrixRotationAxis(&m, &diag, D3DXToRadian(120))), 0, 1, 0);

    // Yaw, pitch, roll = roll about z, then pitch about x, then yaw about y.
    D3DXMATRIX rz, rx, ry, expected;
    D3DXMatrixRotationZ(&rz, 0.3f);
    D3DXMatrixRotationX(&rx, -0.4f);
    D3DXMatrixRotationY(&ry, 1.1f);
    // With row vectors the leftmost matrix acts first, so this product reads in the order the
    // rotations are applied.
    expected = rz * rx * ry;
    // The arguments come as yaw, pitch, roll, which is the reverse of the order in which the
    // rotations act.
    ExpectMatrixNear(*D3DXMatrixRotationYawPitchRoll(&m, 1.1f, -0.4f, 0.3f), expected);

    EXPECT_NEAR(D3DXToDegree(D3DX_PI), 180.0f, 1e-4f);
    EXPECT_NEAR(D3DXToRadian(90.0f), D3DX_PI / 2, 1e-7f);
}

TEST(D3DXMath, TransformsOfPointsAndNormals) {
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 10, 20, 30);
    const D3DXVECTOR3 p(1, 2, 3);
    D3DXVECTOR3 r;
    // The translation sits in the fourth row. A coordinate enters with w = 1 and picks it up; a
    // normal enters with w = 0 and does not.
    EXPECT_EQ(*D3DXVec3TransformCoord(&r, &p, &t), D3DXVECTOR3(11, 22, 33));
    EXPECT_EQ(*D3DXVec3TransformNormal(&r, &p, &t), p);
    D3DXVECTOR4 r4;
    EXPECT_EQ(*D3DXVec3Transform(&r4, &p, &t), D3DXVECTOR4(11, 22, 33, 1));
    // TransformCoord divides by w.
    D3DXMATRIX w = Identity();
    // With _44 = 2 the transformed w is 2, so (1, 2, 3) comes out halved.
    w._44 = 2.0f;
    EXPECT_EQ(*D3DXVec3TransformCoord(&r, &p, &w), D3DXVECTOR3(0.5f, 1, 1.5f));
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_EQ(*D3DXVec3TransformCoord(&r, &p, &s), D3DXVECTOR3(2, 6, 12));
    const D3DXVECTOR2 p2(1, 2);
    D3DXVECTOR2 r2;
    // The point is taken as (x, y, 0, 1), so the x and y translation applies and the 30 along z
    // has no place in the result.
    EXPECT_EQ(*D3DXVec2TransformCoord(&r2, &p2, &t), D3DXVECTOR2(11, 22));
    const D3DXVECTOR4 h(1, 2, 3, 0);
    // A w of 0 makes the fourth row drop out, so the vector keeps its value and its w.
    EXPECT_EQ(*D3DXVec4Transform(&r4, &h, &t), D3DXVECTOR4(1, 2, 3, 0));
}

TEST(D3DXMath, MultiplyTransposeAndInverse) {
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    // Row vectors: scaling first, then translation.
    const D3DXVECTOR3 p(1, 1, 1);
    D3DXVECTOR3 r;
    // (1, 1, 1) becomes (2, 2, 2), then (3, 4, 5). The opposite order would give (4, 6, 8), so
    // this check fixes the meaning of the argument order.
    D3DXMatrixMultiply(&m, &s, &t);
    EXPECT_EQ(*D3DXVec3TransformCoord(&r, &p, &m), D3DXVECTOR3(3, 4, 5));
    EXPECT_EQ(s * t, m);

    D3DXMATRIX a = kGeneral, tr, mt;
    D3DXMatrixTranspose(&tr, &a);
    EXPECT_EQ(tr._12, a._21);
    EXPECT_EQ(tr._41, a._14);
    D3DXMatrixMultiplyTranspose(&mt, &a, &t);
    D3DXMATRIX prod = a * t;
    // The transpose is written over its own input, so the function must read both elements of a
    // mirrored pair before overwriting either.
    EXPECT_EQ(mt, *D3DXMatrixTranspose(&prod, &prod));

    D3DXMATRIX inv;
    float det = 0.0f;
    // Success is reported by returning the output pointer. The assertion stops the test here,
    // since the later checks are meaningless without an inverse.
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &a), &inv);
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&a), 1e-4f);
    // Both products are checked, so the result has to work as a left and as a right inverse.
    ExpectMatrixNear(inv * a, Identity());
    ExpectMatrixNear(a * inv, Identity());
    EXPECT_TRUE(D3DXMatrixIsIdentity(D3DXMatrixIdentity(&m)));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&a));

    // Determinants: scaling multiplies, a mirror negates, a rotation keeps 1.
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 8.0f);
    D3DXMatrixScaling(&m, -1, 1, 1);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&m), -1.0f);
    D3DXMatrixRotationYawPitchRoll(&m, 0.3f, 0.2f, 0.1f);
    EXPECT_NEAR(D3DXMatrixDeterminant(&m), 1.0f, kEps);

    // The inverse may be written over its input.
    D3DXMATRIX same = a;
    // The determinant pointer is optional, so callers may pass null when they want just the
    // inverse.
    ASSERT_NE(D3DXMatrixInverse(&same, nullptr, &same), nullptr);
    ExpectMatrixNear(same, inv);
}

TEST(D3DXMath, SingularInverseIsNullAndLeavesTheOutputAlone) {
    D3DXMATRIX flat;
    // A zero scale flattens y, giving a determinant of 1 * 0 * 1 = 0.
    D3DXMatrixScaling(&flat, 1, 0, 1);
    D3DXMATRIX twoRows = kGeneral;
    // Row three becomes a copy of row one. The matrix looks general but its rows are dependent, so
    // a check for zero rows alone would miss it.
    twoRows._31 = twoRows._11, twoRows._32 = twoRows._12, twoRows._33 = twoRows._13,
    twoRows._34 = twoRows._14;
    for (const D3DXMATRIX* m : {&flat, &twoRows}) {
        // The output and determinant start with recognisable values. On failure the determinant is
        // still written, as 0, but the matrix must stay as it was.
        D3DXMATRIX out = kGeneral;
        float det = 99.0f;
        EXPECT_EQ(D3DXMatrixInverse(&out, &det, m), nullptr);
        EXPECT_EQ(det, 0.0f);
        EXPECT_EQ(out, kGeneral);
    }
}

TEST(D3DXMath, LookAtAndProjectionsMatchTheirDefinitions) {
    const D3DXVECTOR3 eye(1, 2, -5), at(1, 2, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Looking down +z from (1, 2, -5): the axes stay, the eye moves to the origin.
    D3DXMATRIX expected;
    // The translation is the negated eye position, since the axes are unchanged.
    D3DXMatrixTranslation(&expected, -1, -2, 5);
    ExpectMatrixNear(view, expected);

    // A general look: the rows are the camera axes, the target lies on +z.
    const D3DXVECTOR3 eye2(3, 4, 5), at2(0, 0, 0);
    D3DXMatrixLookAtLH(&view, &eye2, &at2, &up);
    D3DXVECTOR3 r;
    // The target's depth is its distance from the eye, sqrt(9 + 16 + 25), about 7.07.
    ExpectVec(*D3DXVec3TransformCoord(&r, &at2, &view), 0, 0, std::sqrt(50.0f), 1e-4f);
    ExpectVec(*D3DXVec3TransformCoord(&r, &eye2, &view), 0, 0, 0, 1e-4f);
    // This is the direction from eye to target, normalised. The view matrix holds it in its third
    // column, which is why _13, _23 and _33 are compared.
    const D3DXVECTOR3 zaxis(-3 / std::sqrt(50.0f), -4 / std::sqrt(50.0f), -5 / std::sqrt(50.0f));
    EXPECT_NEAR(view._13, zaxis.x, kEps);
    EXPECT_NEAR(view._23, zaxis.y, kEps);
    EXPECT_NEAR(view._33, zaxis.z, kEps);
    // The x axis is up x z, normalised: horizontal.
    EXPECT_NEAR(view._21, 0.0f, kEps);
    // Right-handed: the target lies on -z.
    D3DXMatrixLookAtRH(&view, &eye2, &at2, &up);
    ExpectVec(*D3DXVec3TransformCoord(&r, &at2, &view), 0, 0, -std::sqrt(50.0f), 1e-4f);

    // Perspective: yScale = cot(fov / 2), xScale = yScale / aspect, depth 0..1.
    D3DXMATRIX proj;
    const float fov = D3DX_PI / 3, aspect = 4.0f / 3, zn = 1, zf = 100;
    D3DXMatrixPerspectiveFovLH(&proj, fov, aspect, zn, zf);
    const float ys = 1.0f / std::tan(fov / 2);
    ExpectMatrixNear(proj, D3DXMATRIX(ys / aspect, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                                      -zn * zf / (zf - zn), 0));
    // With zf / (zf - zn) = 100 / 99, a point at z = 1 gives (100 - 100) / 99 = 0, and z = 100
    // gives (10000 - 100) / 99 / 100 = 1.
    const D3DXVECTOR3 nearPt(0, 0, zn), farPt(0, 0, zf);
    EXPECT_NEAR(D3DXVec3TransformCoord(&r, &nearPt, &proj)->z, 0.0f, kEps);
    EXPECT_NEAR(D3DXVec3TransformCoord(&r, &farPt, &proj)->z, 1.0f, kEps);
    // The top edge of the view at distance 10 lands at y = 1.
    const D3DXVECTOR3 top(0, 10 * std::tan(fov / 2), 10);
    EXPECT_NEAR(D3DXVec3TransformCoord(&r, &top, &proj)->y, 1.0f, kEps);

    D3DXMatrixPerspectiveFovRH(&proj, fov, aspect, zn, zf);
    // In the right-handed system visible points have negative z, yet depth still runs from 0 at
    // the near plane to 1 at the far one.
    const D3DXVECTOR3 nearRh(0, 0, -zn), farRh(0, 0, -zf);
    EXPECT_NEAR(D3DXVec3TransformCoord(&r, &nearRh, &proj)->z, 0.0f, kEps);
    EXPECT_NEAR(D3DXVec3TransformCoord(&r, &farRh, &proj)->z, 1.0f, kEps);

    // Width and height measure the view volume on the near plane. With 2 by 1, the corner is at
    // (1, 0.5, zn).
    D3DXMatrixPerspectiveLH(&proj, 2, 1, zn, zf);
    const D3DXVECTOR3 corner(1, 0.5f, zn);
    ExpectVec(*D3DXVec3TransformCoord(&r, &corner, &proj), 1, 1, 0);

    D3DXMatrixOrthoLH(&proj, 800, 600, 0, 10);
    // Half the width, minus half the height and the far distance land on a corner of the clip
    // volume.
    const D3DXVECTOR3 op(400, -300, 10);
    ExpectVec(*D3DXVec3TransformCoord(&r, &op, &proj), 1, -1, 1);
    // Bottom is 600 and top is 0, which turns y over: the origin maps to the upper left, as in
    // pixel coordinates.
    D3DXMatrixOrthoOffCenterLH(&proj, 0, 800, 600, 0, 0, 1);
    const D3DXVECTOR3 tl(0, 0, 0), br(800, 600, 1);
    ExpectVec(*D3DXVec3TransformCoord(&r, &tl, &proj), -1, 1, 0);
    ExpectVec(*D3DXVec3TransformCoord(&r, &br, &proj), 1, -1, 1);
}

TEST(D3DXMath, ProjectAndUnprojectRoundTrip) {
    const D3DVIEWPORT9 vp{10, 20, 800, 600, 0.0f, 1.0f};
    D3DXMATRIX view, proj, world;
    const D3DXVECTOR3 eye(0, 5, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 800.0f / 600, 1, 1000);
    D3DXMatrixRotationY(&world, 0.5f);

    // The look-at point lands in the middle of the viewport.
    D3DXVECTOR3 s;
    // The centre is the viewport origin plus half its size: 10 + 400 and 20 + 300.
    D3DXVec3Project(&s, &at, &vp, &proj, &view, nullptr);
    EXPECT_NEAR(s.x, 410.0f, 1e-3f);
    EXPECT_NEAR(s.y, 320.0f, 1e-3f);

    const D3DXVECTOR3 pts[] = {D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-4, 0.5f, 7), D3DXVECTOR3(0, 0, 0)};
    for (const auto& p : pts) {
        D3DXVECTOR3 back;
        D3DXVec3Project(&s, &p, &vp, &proj, &view, &world);
        ASSERT_NE(D3DXVec3Unproject(&back, &s, &vp, &proj, &view, &world), nullptr);
        // The wider tolerance allows for rounding through two transforms and an inverse of the
        // combined matrices.
        ExpectVec(back, p.x, p.y, p.z, 1e-3f);
    }
    // Null matrices count as identity; no viewport leaves device coordinates.
    const D3DXVECTOR3 ndc(0.5f, -0.5f, 0.25f);
    D3DXVec3Project(&s, &ndc, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s, ndc);
    // x = 10 + (0.5 + 1) * 400 = 610, and y = 20 + (1 + 0.5) * 300 = 470 because screen y grows
    // downwards. The depth range 0 to 1 leaves 0.25 alone.
    D3DXVec3Project(&s, &ndc, &vp, nullptr, nullptr, nullptr);
    ExpectVec(s, 10 + 600, 20 + 450, 0.25f);

    D3DXMATRIX flat;
    // Scaling x by 0 leaves nothing to invert, so unprojecting must report failure with null.
    D3DXMatrixScaling(&flat, 0, 1, 1);
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_EQ(D3DXVec3Unproject(&out, &s, &vp, &flat, nullptr, nullptr), nullptr);
}

TEST(D3DXMath, QuaternionsAgreeWithMatrices) {
    const D3DXVECTOR3 axis(1, 2, -1);
    D3DXQUATERNION q;
    D3DXMATRIX fromQ, fromAxis;
    // The axis is not of unit length, so the length check below also shows that it is normalised
    // first.
    D3DXQuaternionRotationAxis(&q, &axis, 0.9f);
    EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, kEps);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&fromQ, &q),
                     *D3DXMatrixRotationAxis(&fromAxis, &axis, 0.9f));

    // Back from the matrix, up to sign; every branch of the conversion.
    const float angles[] = {0.3f, 2.5f, 3.1f, -2.9f};
    const D3DXVECTOR3 axes[] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1), axis};
    for (const auto& ax : axes)
        for (float a : angles) {
            D3DXQUATERNION want, got;
            D3DXMATRIX m;
            D3DXQuaternionRotationAxis(&want, &ax, a);
            D3DXMatrixRotationAxis(&m, &ax, a);
            D3DXQuaternionRotationMatrix(&got, &m);
            // q and -q describe the same rotation, so a dot product of 1 or -1 counts as a match.
            EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&want, &got)), 1.0f, 1e-4f) << a;
        }

    // Multiply (q1, q2) is q1 then q2, as matrices multiply.
    D3DXQUATERNION q1, q2, prod;
    const D3DXVECTOR3 ax1(0, 1, 0), ax2(1, 0, 1);
    D3DXQuaternionRotationAxis(&q1, &ax1, 0.6f);
    D3DXQuaternionRotationAxis(&q2, &ax2, -1.3f);
    D3DXQuaternionMultiply(&prod, &q1, &q2);
    D3DXMATRIX m1, m2, mp;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mp, &prod), m1 * m2);
    EXPECT_EQ(q1 * q2, prod);

    D3DXQUATERNION ypr;
    D3DXMATRIX mypr;
    // Both forms take yaw, pitch, roll in the same order. Unequal angles expose any swap between
    // them.
    D3DXQuaternionRotationYawPitchRoll(&ypr, 1.1f, -0.4f, 0.3f);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mp, &ypr),
                     *D3DXMatrixRotationYawPitchRoll(&mypr, 1.1f, -0.4f, 0.3f));

    // Conjugate and inverse undo the rotation.
    D3DXQUATERNION inv, id;
    D3DXQuaternionInverse(&inv, &q2);
    D3DXQuaternionMultiply(&id, &q2, &inv);
    EXPECT_NEAR(id.w, 1.0f, kEps);
    EXPECT_NEAR(id.x, 0.0f, kEps);
    // At length 2 the inverse is the conjugate divided by 4, and the conjugate is itself twice as
    // long, which leaves half of each original component. A plain conjugate would fail here.
    D3DXQUATERNION scaled = q2 * 2.0f;
    D3DXQuaternionInverse(&inv, &scaled);
    EXPECT_NEAR(inv.w, q2.w / 2, kEps);
    EXPECT_NEAR(inv.x, -q2.x / 2, kEps);
    D3DXQUATERNION conj;
    EXPECT_EQ(*D3DXQuaternionConjugate(&conj, &q2), D3DXQUATERNION(-q2.x, -q2.y, -q2.z, q2.w));
    EXPECT_TRUE(D3DXQuaternionIsIdentity(D3DXQuaternionIdentity(&id)));

    D3DXVECTOR3 outAxis;
    float outAngle = 0;
    D3DXQuaternionToAxisAngle(&q1, &outAxis, &outAngle);
    EXPECT_NEAR(outAngle, 0.6f, kEps);
    // The returned axis is the quaternion's vector part, not normalised: its length is the sine of
    // half the angle, sin(0.3).
    ExpectVec(outAxis, 0, std::sin(0.3f), 0);
}

TEST(D3DXMath, SlerpEndpointsMidpointAndShortestArc) {
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION a, b, r;
    D3DXQuaternionIdentity(&a);
    D3DXQuaternionRotationAxis(&b, &z, D3DX_PI / 2);
    D3DXQuaternionSlerp(&r, &a, &b, 0.0f);
    EXPECT_NEAR(D3DXQuaternionDot(&r, &a), 1.0f, kEps);
    D3DXQuaternionSlerp(&r, &a, &b, 1.0f);
    EXPECT_NEAR(D3DXQuaternionDot(&r, &b), 1.0f, kEps);
    D3DXQUATERNION half;
    D3DXQuaternionRotationAxis(&half, &z, D3DX_PI / 4);
    D3DXQuaternionSlerp(&r, &a, &b, 0.5f);
    // Half of a quarter turn is an eighth, so z = sin(22.5 degrees) and w = cos(22.5 degrees).
    EXPECT_NEAR(r.z, half.z, kEps);
    EXPECT_NEAR(r.w, half.w, kEps);
    EXPECT_NEAR(D3DXQuaternionLength(&r), 1.0f, kEps);

    // The same rotation with opposite sign: the blend stays that rotation.
    const D3DXQUATERNION negB = -b;
    // The dot product is -1. Without a sign flip the two ends would cancel; with one the angle
    // between them is 0, so the blend must not divide by its sine.
    D3DXQuaternionSlerp(&r, &b, &negB, 0.5f);
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&r, &b)), 1.0f, kEps);
    // Going the short way from a to -b ends at b's rotation.
    D3DXQuaternionSlerp(&r, &a, &negB, 0.5f);
    // The dot product of a and -b is negative, so one end has to be negated first. Taking the long
    // arc would give a midpoint perpendicular to half, with a dot product of 0.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&r, &half)), 1.0f, kEps);
}

TEST(D3DXMath, AffineTransformationAndDecompose) {
    const D3DXVECTOR3 center(1, 0, 0), trans(0, 0, 5), z(0, 0, 1);
    D3DXQUATERNION rot;
    D3DXQuaternionRotationAxis(&rot, &z, D3DX_PI / 2);
    D3DXMATRIX m;
    // Scaling is about the origin; the centre applies to the rotation alone.
    D3DXMatrixAffineTransformation(&m, 2.0f, &center, &rot, &trans);
    // (2, 0, 0) scaled to (4, 0, 0), turned about (1, 0, 0) to (1, 3, 0), moved to (1, 3, 5).
    const D3DXVECTOR3 p(2, 0, 0);
    D3DXVECTOR3 r;
    ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 1, 3, 5);
    // Null for the centre, rotation and translation leaves those steps out, so the scale remains.
    D3DXMatrixAffineTransformation(&m, 3.0f, nullptr, nullptr, nullptr);
    D3DXMATRIX s;
    EXPECT_EQ(m, *D3DXMatrixScaling(&s, 3, 3, 3));

    D3DXMATRIX sc, ro, tr;
    D3DXMatrixScaling(&sc, 2, 3, 4);
    D3DXMatrixRotationYawPitchRoll(&ro, 0.4f, -0.2f, 1.0f);
    D3DXMatrixTranslation(&tr, 7, 8, 9);
    // Scale, rotation, translation is the order that decomposing undoes.
    const D3DXMATRIX srt = sc * ro * tr;
    D3DXVECTOR3 outScale, outTrans;
    D3DXQUATERNION outRot, wantRot;
    ASSERT_EQ(D3DXMatrixDecompose(&outScale, &outRot, &outTrans, &srt), D3D_OK);
    ExpectVec(outScale, 2, 3, 4, 1e-4f);
    ExpectVec(outTrans, 7, 8, 9);
    D3DXQuaternionRotationYawPitchRoll(&wantRot, 0.4f, -0.2f, 1.0f);
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&outRot, &wantRot)), 1.0f, 1e-4f);

    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    // A zero scale leaves no direction for the y axis, so no rotation can be recovered and the
    // call reports an error.
    EXPECT_EQ(D3DXMatrixDecompose(&outScale, &outRot, &outTrans, &flat), D3DERR_INVALIDCALL);
}

TEST(D3DXMath, ReflectAndShadow) {
    // The normal has length 2, so the functions must normalise the plane. Using it raw would
    // reflect y = 3 to 3 - 2 * 6 * 2 = -21.
    const D3DXPLANE ground(0, 2, 0, 0); // y = 0, not normalised
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &ground);
    const D3DXVECTOR3 p(1, 3, 2);
    D3DXVECTOR3 r;
    ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 1, -3, 2);
    // The point is 3 - 1 = 2 above the plane, so it moves down by 4, to y = -1.
    const D3DXPLANE raised(0, 1, 0, -1); // y = 1
    D3DXMatrixReflect(&m, &raised);
    ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 1, -1, 2);

    // A light straight above flattens points onto the ground below them.
    const D3DXVECTOR4 sun(0, 1, 0, 0);
    D3DXMatrixShadow(&m, &sun, &ground);
    ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 1, 0, 2);
    // A point light at (0, 10, 0): the shadow of (1, 5, 0) falls at (2, 0, 0).
    const D3DXVECTOR4 lamp(0, 10, 0, 1);
    const D3DXVECTOR3 q(1, 5, 0);
    D3DXMatrixShadow(&m, &lamp, &ground);
    ExpectVec(*D3DXVec3TransformCoord(&r, &q, &m), 2, 0, 0);
}

TEST(D3DXMath, Planes) {
    const D3DXVECTOR3 a(0, 2, 0), b(0, 2, 1), c(1, 2, 0);
    D3DXPLANE p;
    // The order of the points fixes the side the normal faces; exchanging b and c would negate the
    // whole plane.
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    // (b - a) x (c - a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    EXPECT_EQ(p, D3DXPLANE(0, 1, 0, -2));
    const D3DXVECTOR3 n(0, 0, 2), pt(0, 0, 3);
    // The normal is kept at its given length, so d = -(2 * 3) = -6. Normalising later divides d
    // along with the normal.
    D3DXPlaneFromPointNormal(&p, &pt, &n);
    EXPECT_EQ(p, D3DXPLANE(0, 0, 2, -6));
    D3DXPLANE un;
    EXPECT_EQ(*D3DXPlaneNormalize(&un, &p), D3DXPLANE(0, 0, 1, -3));
    const D3DXVECTOR3 v(1, 1, 5);
    // The three forms differ in how d = -3 counts: once for a point (5 - 3), not at all for a
    // normal (5), and times w for a 4D vector (5 - 2 * 3).
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&un, &v), 2.0f);
    EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&un, &v), 5.0f);
    const D3DXVECTOR4 v4(1, 1, 5, 2);
    EXPECT_FLOAT_EQ(D3DXPlaneDot(&un, &v4), -1.0f);

    // The line through two points, beyond the segment as well.
    const D3DXVECTOR3 l1(1, 1, 0), l2(1, 1, 1);
    D3DXVECTOR3 hit;
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &un, &l1, &l2), nullptr);
    EXPECT_EQ(hit, D3DXVECTOR3(1, 1, 3));
    // Parallel: null, output untouched.
    const D3DXVECTOR3 m1(0, 0, 0), m2(5, 1, 0);
    D3DXVECTOR3 untouched(7, 7, 7);
    EXPECT_EQ(D3DXPlaneIntersectLine(&untouched, &un, &m1, &m2), nullptr);
    EXPECT_EQ(untouched, D3DXVECTOR3(7, 7, 7));

    // Moving the plane z = 3 up by 2 along z: transform by the inverse transpose.
    D3DXMATRIX t, it;
    D3DXMatrixTranslation(&t, 0, 0, 2);
    D3DXMatrixInverse(&it, nullptr, &t);
    // The plane's d is what changes: the fourth component becomes -3 - 2 = -5 and the normal
    // stays.
    D3DXMatrixTranspose(&it, &it);
    D3DXPLANE moved;
    D3DXPlaneTransform(&moved, &un, &it);
    EXPECT_EQ(moved, D3DXPLANE(0, 0, 1, -5));
}

TEST(D3DXMath, Colours) {
    const D3DXCOLOR a(0.0f, 0.5f, 1.0f, 1.0f), b(1.0f, 0.5f, 0.0f, 0.5f);
    D3DXCOLOR r;
    EXPECT_EQ(*D3DXColorLerp(&r, &a, &b, 0.5f), D3DXCOLOR(0.5f, 0.5f, 0.5f, 0.75f));
    EXPECT_EQ(*D3DXColorModulate(&r, &a, &b), D3DXCOLOR(0.0f, 0.25f, 0.0f, 0.5f));
    // Scaling does not clamp, so red reaches 2. Clamping belongs to the conversion to DWORD.
    EXPECT_EQ(*D3DXColorScale(&r, &b, 2.0f), D3DXCOLOR(2.0f, 1.0f, 0.0f, 1.0f));
}

TEST(D3DXMath, RayAgainstTriangle) {
    const D3DXVECTOR3 p0(0, 0, 5), p1(2, 0, 5), p2(0, 2, 5);
    const D3DXVECTOR3 dir(0, 0, 1);
    float u = -1, v = -1, dist = -1;
    const D3DXVECTOR3 from(0.5f, 1.0f, 0);
    ASSERT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &from, &dir, &u, &v, &dist));
    // The hit (0.5, 1, 5) is p0 + u * (2, 0, 0) + v * (0, 2, 0), hence u = 0.25 and v = 0.5.
    EXPECT_NEAR(u, 0.25f, kEps);
    EXPECT_NEAR(v, 0.5f, kEps);
    EXPECT_NEAR(dist, 5.0f, kEps);
    // The distance counts in lengths of the direction; the back face hits too.
    const D3DXVECTOR3 longDir(0, 0, -2), behind(0.5f, 1.0f, 9);
    ASSERT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &behind, &longDir, &u, &v, &dist));
    EXPECT_NEAR(dist, 2.0f, kEps);

    struct Miss {
        const char* name;
        D3DXVECTOR3 from, dir;
    };
    // In order: u + v = 1.5 exceeds 1, u is -0.05, the hit would lie at distance -5, and a ray
    // inside the triangle's own plane has no single hit.
    const Miss misses[] = {
        {"beside the hypotenuse", D3DXVECTOR3(1.5f, 1.5f, 0), dir},
        {"left of the triangle", D3DXVECTOR3(-0.1f, 1.0f, 0), dir},
        {"pointing away", D3DXVECTOR3(0.5f, 0.5f, 0), D3DXVECTOR3(0, 0, -1)},
        {"parallel to the plane", D3DXVECTOR3(0.5f, 0.5f, 5), D3DXVECTOR3(1, 0, 0)},
    };
    for (const auto& m : misses) {
        // 42 marks the distance as untouched, since a miss must not write it.
        u = v = dist = 42;
        EXPECT_FALSE(D3DXIntersectTri(&p0, &p1, &p2, &m.from, &m.dir, &u, &v, &dist)) << m.name;
        EXPECT_EQ(dist, 42.0f) << m.name;
    }
}

TEST(D3DXMath, SphereAndBoxProbes) {
    const D3DXVECTOR3 center(0, 0, 10), dir(0, 0, 1), back(0, 0, -1), origin(0, 0, 0);
    const D3DXVECTOR3 offset(0, 3, 0), inside(0, 0, 10.5f);
    // The sphere is hit on its axis, missed at an offset of 3 against a radius of 2, and missed
    // when it lies behind. A start inside the sphere counts as a hit.
    EXPECT_TRUE(D3DXSphereBoundProbe(&center, 2.0f, &origin, &dir));
    EXPECT_FALSE(D3DXSphereBoundProbe(&center, 2.0f, &offset, &dir));
    EXPECT_FALSE(D3DXSphereBoundProbe(&center, 2.0f, &origin, &back));
    EXPECT_TRUE(D3DXSphereBoundProbe(&center, 2.0f, &inside, &back));

    const D3DXVECTOR3 lo(-1, -1, 5), hi(1, 1, 6);
    EXPECT_TRUE(D3DXBoxBoundProbe(&lo, &hi, &origin, &dir));
    EXPECT_FALSE(D3DXBoxBoundProbe(&lo, &hi, &origin, &back));
    EXPECT_FALSE(D3DXBoxBoundProbe(&lo, &hi, &offset, &dir));
    // Slanted rays: one enters through the near face, one passes beside the box.
    const D3DXVECTOR3 slantIn(0.3f, 0.3f, 5.5f), slantOut(1, 1, 2);
    EXPECT_TRUE(D3DXBoxBoundProbe(&lo, &hi, &origin, &slantIn));
    EXPECT_FALSE(D3DXBoxBoundProbe(&lo, &hi, &origin, &slantOut));
}

TEST(D3DXMath, BoundsOverStridedVertices) {
    // Five floats a vertex: position, then texture coordinates.
    const float verts[] = {1, 2, 3, 0, 0, -1, 5, 0, 9, 9, 3, -2, 7, 9, 9};
    const auto* first = reinterpret_cast<const D3DXVECTOR3*>(verts);
    D3DXVECTOR3 lo, hi, c;
    // The stride of 20 bytes covers five floats. If the texture values were read as positions, the
    // 9s would show up in the maximum.
    ASSERT_EQ(D3DXComputeBoundingBox(first, 3, 20, &lo, &hi), D3D_OK);
    EXPECT_EQ(lo, D3DXVECTOR3(-1, -2, 0));
    EXPECT_EQ(hi, D3DXVECTOR3(3, 5, 7));
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere(first, 3, 20, &c, &radius), D3D_OK);
    // The centre is the mean of the vertices, (3 / 3, 5 / 3, 10 / 3), not the middle of the box,
    // which would be (1, 1.5, 3.5).
    ExpectVec(c, 1, 5.0f / 3, 10.0f / 3);
    // The farthest vertex from the mean is (3, -2, 7).
    const D3DXVECTOR3 d = D3DXVECTOR3(3, -2, 7) - c;
    EXPECT_NEAR(radius, D3DXVec3Length(&d), kEps);

    // Positions need not be aligned in the buffer.
    unsigned char raw[1 + 2 * 16] = {};
    const float pa[3] = {4, 4, 4}, pb[3] = {-4, 0, 1};
    // Starting at offset 1 puts the floats off their natural alignment. The second position
    // follows at 1 + 16 = 17, with four unused bytes between.
    std::memcpy(raw + 1, pa, 12);
    std::memcpy(raw + 17, pb, 12);
    ASSERT_EQ(D3DXComputeBoundingBox(reinterpret_cast<const D3DXVECTOR3*>(raw + 1), 2, 16, &lo, &hi), D3D_OK);
    EXPECT_EQ(lo, D3DXVECTOR3(-4, 0, 1));

    // No vertices, no input pointer and no place for the radius are each refused with an error
    // code.
    EXPECT_EQ(D3DXComputeBoundingBox(first, 0, 20, &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingBox(nullptr, 3, 20, &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingSphere(first, 3, 20, &c, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
