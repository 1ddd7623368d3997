/*
 * Provides quaternion, plane and packed-colour arithmetic in the same row-vector convention as the
 * matrix code. Rotations are unit quaternions with w last, holding the sine and cosine of half the
 * angle, and a product applies its left operand first. Most functions do not normalise their
 * input, so callers must keep rotations at unit length. Planes store a, b, c, d with ax + by + cz
 * + d = 0, and the distance-like results depend on the normal's length.
 */
#include "platform/d3dx9/math.h"

#include <algorithm>
#include <cmath>

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// Exact test: (0, 0, 0, -1) is the same rotation but yields FALSE.
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* q) {
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f ? TRUE : FALSE;
}

float D3DXQuaternionDot(const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
    return q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
}
float D3DXQuaternionLength(const D3DXQUATERNION* q) {
    return std::sqrt(D3DXQuaternionLengthSq(q));
}
float D3DXQuaternionLengthSq(const D3DXQUATERNION* q) {
    return D3DXQuaternionDot(q, q);
}

// Half the angle is used because rotating a vector applies the quaternion twice. A quarter turn
// about z gives (0, 0, 0.7071, 0.7071).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    const float s = std::sin(angle * 0.5f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
    return out;
}

// Inverse of D3DXMatrixRotationQuaternion, from the largest diagonal term for accuracy.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
    // For a rotation matrix, trace + 1 is 4w², so s is 4w and the differences of opposite
    // elements, such as 4xw, divide down to x, y and z. Scale must be removed beforehand, as
    // D3DXMatrixDecompose does.
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.w = 0.25f * s;
        q.x = (m->_23 - m->_32) / s;
        q.y = (m->_31 - m->_13) / s;
        q.z = (m->_12 - m->_21) / s;
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        // With a trace of 0 or less, w may be near zero and useless as a divisor, so the largest
        // of x, y and z takes its place; for a true rotation s is then at least 2. The clamp keeps
        // rounding from feeding sqrt a negative number.
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m->_11 - m->_22 - m->_33));
        q.x = 0.25f * s;
        q.y = (m->_12 + m->_21) / s;
        q.z = (m->_13 + m->_31) / s;
        q.w = (m->_23 - m->_32) / s;
    } else if (m->_22 >= m->_33) {
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m->_22 - m->_11 - m->_33));
        q.y = 0.25f * s;
        q.x = (m->_12 + m->_21) / s;
        q.z = (m->_23 + m->_32) / s;
        q.w = (m->_31 - m->_13) / s;
    } else {
        // A half turn about z, diag(-1, -1, 1), arrives here: s = 4, z = 1 and the rest are 0.
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m->_33 - m->_11 - m->_22));
        q.z = 0.25f * s;
        q.x = (m->_13 + m->_31) / s;
        q.y = (m->_23 + m->_32) / s;
        q.w = (m->_12 - m->_21) / s;
    }
    *out = q;
    return out;
}

// The same order as the matrix form: roll, then pitch, then yaw.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
    // The result is the product of the three single-axis quaternions written out, so each angle is
    // halved first.
    const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    *out = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                          cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
    return out;
}

// The rotation q1 followed by q2: the Hamilton product q2 q1.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2) {
    // Copies are taken so that out may be either operand, as in operator*=. Order matters: a
    // quarter turn about x followed by one about y gives (0.5, 0.5, -0.5, 0.5), and the reverse
    // order flips the sign of z.
    const D3DXQUATERNION a = *q2, b = *q1;
    *out = D3DXQUATERNION(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return out;
}

// A zero quaternion stays zero instead of being divided by its length.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const float len = D3DXQuaternionLength(q);
    *out = len == 0.0f ? D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f) : *q / len;
    return out;
}

// Equals the inverse only at unit length; D3DXQuaternionInverse divides by the squared length to
// cover the rest, so (0, 0, 0, 2) inverts to (0, 0, 0, 0.5).
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

// The zero quaternion has no inverse; it stays zero rather than turning into NaNs.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const float lenSq = D3DXQuaternionLengthSq(q);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, q);
    *out = lenSq == 0.0f ? D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f) : c / lenSq;
    return out;
}

// Along the shorter arc; nearly equal rotations fall back to a straight blend.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t) {
    float cosTheta = D3DXQuaternionDot(q1, q2);
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot means that the negated q2 is nearer. At t
    // = 1 the result is then -q2.
    if (cosTheta < 0.0f) {
        cosTheta = -cosTheta;
        sign = -1.0f;
    }
    float w1 = 1.0f - t, w2 = t;
    // Near 1, sinTheta approaches zero and the division would lose its meaning, so the linear
    // weights stay. At dot 0 and t = 0.5, both weights are 0.7071.
    if (cosTheta < 1.0f - 1e-6f) {
        const float theta = std::acos(cosTheta);
        const float sinTheta = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sinTheta;
        w2 = std::sin(t * theta) / sinTheta;
    }
    *out = *q1 * w1 + *q2 * (w2 * sign);
    return out;
}

// The axis is not normalised: its length is the sine of half the angle, hence zero for the
// identity. Clamping w stops rounding just past 1 from making acos return NaN.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
    if (axis) *axis = D3DXVECTOR3(q->x, q->y, q->z);
    if (angle) *angle = 2.0f * std::acos(std::clamp(q->w, -1.0f, 1.0f));
}

// Planes

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

// The order of the points sets the facing: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives a normal along
// +z. Points on one line have a zero cross product and define no plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3) {
    const D3DXVECTOR3 e1 = *v2 - *v1, e2 = *v3 - *v1;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, v1, &n);
}

// Measures only the normal but scales d as well, so the plane does not move: (0, 0, 2, -6) becomes
// (0, 0, 1, -3).
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    const float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    *out = len == 0.0f ? D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f) : *p / len;
    return out;
}

float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}
// Treats v as a point with w = 1; this is the signed distance when the normal has unit length.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
// Treats v as a direction with w = 0, so d drops out.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2) {
    const D3DXVECTOR3 dir = *v2 - *v1;
    const float denom = D3DXPlaneDotNormal(p, &dir);
    if (denom == 0.0f) return nullptr;
    // t is not limited to 0..1, so the line is endless: from (0, 0, 0) through (0, 0, 1), the
    // plane z = 3 is met at t = 3. A parallel line has returned nullptr with out unwritten.
    const float t = -D3DXPlaneDotCoord(p, v1) / denom;
    *out = *v1 + dir * t;
    return out;
}

// Multiplies the plane as a row vector, so to follow points moved by some matrix, m must be the
// inverse transpose of that matrix.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
    const D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &v, m);
    *out = D3DXPLANE(r.x, r.y, r.z, r.w);
    return out;
}

// Colours

D3DXCOLOR::D3DXCOLOR(DWORD argb)
    : r(static_cast<float>((argb >> 16) & 0xFF) / 255.0f), g(static_cast<float>((argb >> 8) & 0xFF) / 255.0f),
      b(static_cast<float>(argb & 0xFF) / 255.0f), a(static_cast<float>((argb >> 24) & 0xFF) / 255.0f) {}

namespace {
DWORD ChannelByte(float v) {
    if (!(v > 0.0f)) return 0; // also NaN
    if (v >= 1.0f) return 0xFF;
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128. The earlier limits keep the cast in
    // range.
    return static_cast<DWORD>(v * 255.0f + 0.5f);
}
} // namespace

// Packs alpha into the top byte, then red, green and blue, matching the order that the DWORD
// constructor unpacks.
D3DXCOLOR::operator DWORD() const {
    return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

// s is not clamped, so values outside 0..1 extrapolate; channels are limited only on conversion to
// DWORD.
D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2, float s) {
    *out = *c1 + (*c2 - *c1) * s;
    return out;
}
D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2) {
    *out = D3DXCOLOR(c1->r * c2->r, c1->g * c2->g, c1->b * c2->b, c1->a * c2->a);
    return out;
}
D3DXCOLOR* D3DXColorScale(D3DXCOLOR* out, const D3DXCOLOR* c, float s) {
    *out = *c * s;
    return out;
}
