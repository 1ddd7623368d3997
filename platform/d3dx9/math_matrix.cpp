/*
 * Builds, combines, inverts and takes apart 4 x 4 matrices for row vectors: a point is multiplied
 * from the left, translation sits in the fourth row, and in a product the left matrix acts first.
 * The operators and composite builders lean on D3DXMatrixMultiply, which works in a local so that
 * its output may also be an input. Simple transforms start from the identity and overwrite a few
 * elements. Determinant and inverse share one double-precision cofactor routine, and decomposition
 * hands its cleaned rotation to the quaternion code.
 */
#include "platform/d3dx9/math.h"

#include <cmath>
#include <cstring>

// Reads sizeof(m) bytes, so f must point to sixteen floats in row order.
D3DXMATRIX::D3DXMATRIX(const float* f) {
    std::memcpy(m, f, sizeof(m));
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43,
                       float f44) {
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

// Passes this as both output and first operand, which works because the product is finished in a
// local before it is stored. The existing transform acts first, then mat.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] += mat.m[i][j];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] -= mat.m[i][j];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
    for (auto& row : m)
        for (float& e : row)
            e *= f;
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator/=(float f) {
    for (auto& row : m)
        for (float& e : row)
            e /= f;
    return *this;
}
D3DXMATRIX D3DXMATRIX::operator-() const {
    return *this * -1.0f;
}
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &mat);
    return r;
}
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const {
    return D3DXMATRIX(*this) += mat;
}
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const {
    return D3DXMATRIX(*this) -= mat;
}
D3DXMATRIX D3DXMATRIX::operator*(float f) const {
    return D3DXMATRIX(*this) *= f;
}
D3DXMATRIX D3DXMATRIX::operator/(float f) const {
    return D3DXMATRIX(*this) /= f;
}
// Exact comparison without tolerance: a NaN element makes a matrix unequal even to itself, while 0
// and -0 match.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != mat.m[i][j]) return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Rounding matters here: a rotation multiplied by its inverse may miss the identity by one bit and
// yield FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return *m == id ? TRUE : FALSE;
}

namespace {

// Cofactors in double precision, so that near-singular matrices keep their digits.
struct Cofactors {
    double c[4][4];
    double det;
};

// Expands the determinant by row pairs: the s terms are minors of rows 0 and 1, the c terms of
// rows 2 and 3. Both the determinant and the adjugate reuse these twelve values.
Cofactors ComputeCofactors(const D3DXMATRIX* src) {
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = src->m[i][j];
    // 2 x 2 minors of the lower and upper row pairs.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    Cofactors r{};
    // Each product pairs minors from complementary columns: s0 uses columns 0 and 1, c5 uses 2 and
    // 3. For diag(2, 3, 4, 1), s0 = 6 and c5 = 4, so det = 24; c[0][0] = 3 * 4 = 12, and 12 / 24
    // gives the expected 0.5.
    r.det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Adjugate (transposed cofactor matrix).
    r.c[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    r.c[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    r.c[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    r.c[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    r.c[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    r.c[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    r.c[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    r.c[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    r.c[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    r.c[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    r.c[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    r.c[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    r.c[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    r.c[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    r.c[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    r.c[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    return r;
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    return static_cast<float>(ComputeCofactors(m).det);
}

// Divides the adjugate by the determinant. The determinant is reported even on failure, whereas
// out is written only on success, so callers must check for nullptr before using it.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    const Cofactors cf = ComputeCofactors(m);
    const float det = static_cast<float>(cf.det);
    if (determinant) *determinant = det;
    // The test uses the float value, so a determinant too small for float also counts as singular:
    // a uniform scale of 1e-16 has det 1e-48, which rounds to 0.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    const double inv = 1.0 / cf.det;
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = static_cast<float>(cf.c[i][j] * inv);
    *out = r;
    return out;
}

// Each element is a row of m1 times a column of m2. Writing straight into out would spoil operands
// still to be read when out is m1 or m2.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                        m1->m[i][3] * m2->m[3][j];
    *out = r;
    return out;
}

// Yields the transpose of m1 * m2, not the product of m1 with a transposed m2.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, m1, m2);
    return D3DXMatrixTranspose(out, &r);
}

// The local copy allows transposing in place; otherwise the first half of the swaps would
// overwrite elements needed by the second.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x, out->_42 = y, out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    D3DXMatrixIdentity(out);
    out->_11 = sx, out->_22 = sy, out->_33 = sz;
    return out;
}

// The angle is in radians. A positive quarter turn takes +y to +z, since row 2 becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(out);
    out->_22 = c, out->_23 = s;
    out->_32 = -s, out->_33 = c;
    return out;
}

// The sine signs are placed the other way round from the X and Z versions, because the cycle here
// runs from z to x: a quarter turn takes +z to +x.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c, out->_13 = -s;
    out->_31 = s, out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c, out->_12 = s;
    out->_21 = -s, out->_22 = c;
    return out;
}

// Rodrigues' formula, which needs a unit axis, hence the normalisation. With axis (0, 0, 1) it
// reduces to _11 = c, _12 = s and _33 = 1, the same as D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->_11 = t * n.x * n.x + c;
    out->_12 = t * n.x * n.y + s * n.z;
    out->_13 = t * n.x * n.z - s * n.y;
    out->_21 = t * n.x * n.y - s * n.z;
    out->_22 = t * n.y * n.y + c;
    out->_23 = t * n.y * n.z + s * n.x;
    out->_31 = t * n.x * n.z + s * n.y;
    out->_32 = t * n.y * n.z - s * n.x;
    out->_33 = t * n.z * n.z + c;
    return out;
}

// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    // Reuses z as input and output, relying on the local inside D3DXMatrixMultiply.
    D3DXMatrixMultiply(&z, &z, &x);
    return D3DXMatrixMultiply(out, &z, &y);
}

// Expects a unit quaternion and does not normalise it: (0, 0, 1, 0) gives _11 = -1, a half turn,
// but (0, 0, 2, 0) gives _11 = -7, which is no rotation.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->_11 = 1.0f - 2.0f * (y * y + z * z);
    out->_12 = 2.0f * (x * y + z * w);
    out->_13 = 2.0f * (x * z - y * w);
    out->_21 = 2.0f * (x * y - z * w);
    out->_22 = 1.0f - 2.0f * (x * x + z * z);
    out->_23 = 2.0f * (y * z + x * w);
    out->_31 = 2.0f * (x * z + y * w);
    out->_32 = 2.0f * (y * z - x * w);
    out->_33 = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

namespace {
// Builds the view matrix for a camera whose z axis is forward. The axes go into the columns
// because the inverse of a rotation is its transpose, and the fourth row moves eye to the origin.
// The vector up must not be zero or parallel to forward, as the cross product would then be zero
// and give no x axis.
D3DXMATRIX* LookAt(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* up,
                   const D3DXVECTOR3& forward) {
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &forward);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // Needs no normalising, being the cross product of two perpendicular unit vectors.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f, xaxis.y, yaxis.y, zaxis.y, 0.0f, xaxis.z, yaxis.z,
                      zaxis.z, 0.0f, -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye),
                      -D3DXVec3Dot(&zaxis, eye), 1.0f);
    return out;
}
} // namespace

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // The z axis points from eye to at, so the target lands on positive z.
    return LookAt(out, eye, up, *at - *eye);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // Reversing the difference puts the target on negative z, as the right-handed projection
    // expects.
    return LookAt(out, eye, up, *eye - *at);
}

// fovy is the full vertical angle in radians and aspect is width over height: 90 degrees with
// aspect 2 gives yScale 1 and xScale 0.5. Output w equals view z, and depth after the divide runs
// from 0 at zn to 1 at zf. With zn = 1 and zf = 101, z = 1 gives 1.01 - 1.01 = 0, and z = 101
// gives 101 / 101 = 1. Equal planes would divide by zero.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    *out =
        D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Visible points have negative z here, so w is -z; the changed signs still map -zn to depth 0 and
// -zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    *out =
        D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// w and h are the view's size on the near plane: x = w / 2 at z = zn becomes zn, and dividing by
// the output w, also zn, gives 1.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f * zn / w, 0, 0, 0, 0, 2.0f * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                      zn * zf / (zn - zf), 0);
    return out;
}

// The last column leaves w at 1, so size does not change with distance and depth is linear from zn
// to zf.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out =
        D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// Maps l to -1 and r to 1, and likewise b and t. With l = 0 and r = 800, x = 800 gives 2 - 1 = 1.
// Passing b greater than t makes y grow downwards.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf) {
    *out = D3DXMATRIX(2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, 1.0f / (zf - zn), 0,
                      (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p;
    // The reflection formula holds only for a unit normal; the plane is scaled as a whole, so it
    // stays in place.
    D3DXPlaneNormalize(&p, plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    D3DXMatrixIdentity(out);
    // Subtracts twice the signed distance along the normal. The fourth column keeps its identity
    // values, so j stops at 3. For the plane z = 3, held as (0, 0, 1, -3), _33 = -1 and _43 = 6,
    // which sends z = 5 to 1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[j] * n[i];
    return out;
}

// Flattens geometry onto the plane as seen from the light (w 0: a direction).
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    // A zero here means that the light lies in the plane or shines along it; the matrix then maps
    // points to multiples of the light vector, and there is no shadow to draw.
    const float d = -D3DXPlaneDot(&p, light);
    const float pn[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    // Light (0, -1, 0, 0) on the plane y = 0 gives d = 1 and clears only _22, so (2, 5, 3) drops
    // to (2, 0, 3). For a point light, the result's w varies and needs the divide.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = pn[i] * l[j] + (i == j ? d : 0.0f);
    return out;
}

// Applies scaling, then rotation, then translation, where the optional pointers may be null.
// Scaling is about the origin, not rotationCenter, and the centre is ignored without a rotation,
// since its two shifts would cancel.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling, const D3DXVECTOR3* rotationCenter,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation) {
    D3DXMATRIX r;
    D3DXMatrixScaling(&r, scaling, scaling, scaling);
    if (rotation) {
        D3DXMATRIX rot;
        D3DXMatrixRotationQuaternion(&rot, rotation);
        if (rotationCenter) {
            // Adding to the fourth row equals multiplying by a translation, because the last
            // column is still (0, 0, 0, 1). With centre (1, 0, 0) and a quarter turn about z, (2,
            // 0, 0) shifts to (1, 0, 0), turns to (0, 1, 0) and returns as (1, 1, 0).
            r._41 -= rotationCenter->x, r._42 -= rotationCenter->y, r._43 -= rotationCenter->z;
        }
        D3DXMatrixMultiply(&r, &r, &rot);
        if (rotationCenter) {
            r._41 += rotationCenter->x, r._42 += rotationCenter->y, r._43 += rotationCenter->z;
        }
    }
    if (translation) {
        r._41 += translation->x, r._42 += translation->y, r._43 += translation->z;
    }
    *out = r;
    return out;
}

// Takes the matrix as scale, then rotation, then translation, so the row lengths are the scales.
// Shear is not detected.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3* outScale, D3DXQUATERNION* outRotation, D3DXVECTOR3* outTranslation,
                            const D3DXMATRIX* m) {
    if (!outScale || !outRotation || !outTranslation || !m) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 rows[3] = {D3DXVECTOR3(m->_11, m->_12, m->_13), D3DXVECTOR3(m->_21, m->_22, m->_23),
                           D3DXVECTOR3(m->_31, m->_32, m->_33)};
    D3DXVECTOR3 scale(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    *outTranslation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    // A zero row has no direction to recover. By this point outTranslation is already written,
    // while the other two outputs are not.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return D3DERR_INVALIDCALL;
    // A mirrored basis keeps a proper rotation by flipping the x scale.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &rows[0], &rows[1]);
    // Any mirroring is reported on x: diag(1, -1, 1) yields scale (-1, 1, 1) and a half turn about
    // z, which multiply back to the same matrix.
    if (D3DXVec3Dot(&cross, &rows[2]) < 0.0f) scale.x = -scale.x;
    *outScale = scale;
    D3DXMATRIX rot;
    D3DXMatrixIdentity(&rot);
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rot.m[i][j] = rows[i][j] / s[i];
    D3DXQuaternionRotationMatrix(outRotation, &rot);
    return D3D_OK;
}
