/*
 * Works out angles, nearest points, hits, turns between vectors, the picking ray and projection
 * matrices as free functions that keep no state between calls. The angle functions bring their
 * inputs into one turn before comparing them. The line functions work on a parameter that is 0 at
 * the first point and 1 at the second, and turn it into a point last. The hit tests solve a
 * quadratic in that parameter and take the entry root. The rotation builders get axis and angle
 * from Math_RotationAxisAngle, which needs unit vectors. Math_ScreenToRay alone reads global
 * state, through D3DApp.
 */
#include "engine/graphics/Math3D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/WrapFloat.h"
#include "engine/graphics/D3DApplication.h"

namespace {

// A NaN fails both comparisons and comes back as NaN, so a missed hit does not turn into a valid
// parameter.
float Clamp01(float t) {
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// t is not limited here: values outside 0 to 1 run on along the line past a or b. Callers that
// mean a segment put t through Clamp01 first.
D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) {
    return a + (b - a) * t;
}

float LengthSq(const D3DXVECTOR3& v) {
    return D3DXVec3Dot(&v, &v);
}

} // namespace

double Math_WrapAngle(double a) {
    // Far below zero the step-wise lift would never end (or not change a).
    if (a < -1e6) a = std::fmod(a, Math_TwoPiDouble);
    // fmod keeps the sign of its first argument, so a negative angle has to be lifted above zero
    // before the last step. For example -1 becomes 5.283, while 7 skips the loop and fmod brings
    // it to 0.717.
    while (a < 0)
        a += Math_TwoPiDouble;
    // This also catches a tiny negative angle that the lift rounded to exactly one full turn; it
    // becomes 0, so the result stays below 2pi.
    return std::fmod(a, Math_TwoPiDouble);
}

double Math_AngleXZ(const D3DXVECTOR3* v) {
    return Math_WrapAngle(std::atan2(static_cast<double>(v->z), static_cast<double>(v->x)));
}

double Math_AngleDistance(double a, double b) {
    a = Math_WrapAngle(a);
    b = Math_WrapAngle(b);
    // The way up from a to b, through 2pi if b is the smaller. For a = 6 and b = 0.5 it is 6.783 -
    // 6 = 0.783; with the two swapped it is 5.5, more than half a turn, and the other way round
    // gives 0.783 again.
    const double d = (b < a ? b + Math_TwoPiDouble : b) - a;
    return d > Math_Pi ? Math_TwoPiDouble - d : d;
}

double Math_AngleDelta(double a, double b) {
    const double e = Math_WrapAngle(b) - Math_WrapAngle(a);
    if (std::fabs(e) < Math_Pi) return e;
    // A difference of half a turn or more is replaced by the shorter turn the other way. From 6 to
    // 0.5 the plain difference is -5.5, which becomes +0.783.
    return e < 0 ? e + Math_TwoPiDouble : e - Math_TwoPiDouble;
}

// The fraction divides by high - low, so the two ends must differ after wrapping. The clamped
// angle is not wrapped back: in a range that passes through 2pi it can come out above 2pi.
double Math_ClampAngleToRange(double* out, double a, double low, double high) {
    a = Math_WrapAngle(a);
    low = Math_WrapAngle(low);
    high = Math_WrapAngle(high);
    // A range through 2pi is unrolled by raising its high end, and with it an angle lying in the
    // part after zero. With low 6, high 0.5 and a 0.2, high becomes 6.783 and a 6.483, a fraction
    // of about 0.617.
    if (high < low) {
        if (a < high) a += Math_TwoPiDouble;
        high += Math_TwoPiDouble;
    }
    // Outside the range, a is moved by one turn where needed so that it lies numerically on the
    // side of the end it is nearer to around the circle; the plain clamp below then picks that
    // end. With the range 1 to 2 and a = 6, low is nearer, a becomes -0.283 and the result is 1
    // with a negative fraction.
    if (a < low || a > high) {
        const double dLow = Math_AngleDistance(a, low);
        const double dHigh = Math_AngleDistance(a, high);
        if (dHigh > dLow) {
            if (std::fabs(low - a) > std::fabs(high - a)) a -= Math_TwoPiDouble;
        } else {
            if (std::fabs(high - a) > std::fabs(low - a)) a += Math_TwoPiDouble;
        }
    }
    if (out) *out = std::clamp(a, low, high);
    return (a - low) / (high - low);
}

float Math_Atan2(float y, float x) {
    return std::atan2(y, x);
}

float Math_Fabs(float x) {
    return std::fabs(x);
}

namespace {

constexpr float HalfPi = 1.5707964f;
// Below it both horizontal components count as zero: the vector is vertical.
constexpr float VerticalEpsilon = 1.1920929e-6f;

} // namespace

float Math_HeadingXZ(const D3DXVECTOR3* v) {
    return WrapFloat(std::atan2(v->z, v->x), 0.0f, Math_TwoPi);
}

float Math_ElevationXZ(const D3DXVECTOR3* v) {
    return WrapFloat(std::atan2(v->y, std::hypot(v->x, v->z)), -Math_Pi, Math_Pi);
}

float Math_HorizontalLength(const D3DXVECTOR3* v) {
    return std::hypot(v->z, v->x);
}

// All three results are computed before out is written, so out may be v. For (3, 5, 4) the
// horizontal length is 5, the heading 0.927 and the elevation pi/4.
D3DXVECTOR3* Math_VectorToHeadingElevation(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    if (std::fabs(v->x) < VerticalEpsilon && std::fabs(v->z) < VerticalEpsilon) {
        *out = D3DXVECTOR3(0.0f, v->y > 0 ? HalfPi : -HalfPi, std::fabs(v->y));
    } else {
        *out = D3DXVECTOR3(Math_HeadingXZ(v), Math_ElevationXZ(v), Math_HorizontalLength(v));
    }
    return out;
}

// Goes through a 3-vector so that both forms share the vertical case.
D3DXVECTOR4* Math_VectorToHeadingElevation(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    const D3DXVECTOR3 in(v->x, v->y, v->z);
    D3DXVECTOR3 r;
    Math_VectorToHeadingElevation(&r, &in);
    *out = D3DXVECTOR4(r.x, r.y, r.z, v->w);
    return out;
}

D3DXVECTOR3* Math_HeadingElevationToVector(D3DXVECTOR3* out, float heading, float elevation, float length) {
    heading = WrapFloat(heading, 0.0f, Math_TwoPi);
    elevation = WrapFloat(elevation, -Math_Pi, Math_Pi);
    // An exact comparison, against the same HalfPi that Math_VectorToHeadingElevation stores for
    // vertical vectors. An elevation merely close to it goes through the tangent and gives a very
    // large y. In the ordinary case (0.927, pi/4, 5) leads back to about (3, 5, 4).
    if (elevation == HalfPi || elevation == -HalfPi) {
        *out = D3DXVECTOR3(0.0f, elevation > 0 ? length : -length, 0.0f);
    } else {
        *out =
            D3DXVECTOR3(length * std::cos(heading), length * std::tan(elevation), length * std::sin(heading));
    }
    return out;
}

D3DXVECTOR3* Math_HeadingElevationToVector(D3DXVECTOR3* out, const D3DXVECTOR3* headingElevationLength) {
    const D3DXVECTOR3 in = *headingElevationLength; // out may be the input
    return Math_HeadingElevationToVector(out, in.x, in.y, in.z);
}

D3DXVECTOR4* Math_HeadingElevationToVector(D3DXVECTOR4* out, const D3DXVECTOR4* headingElevationLength) {
    D3DXVECTOR3 r;
    Math_HeadingElevationToVector(&r, headingElevationLength->x, headingElevationLength->y,
                                  headingElevationLength->z);
    *out = D3DXVECTOR4(r.x, r.y, r.z, headingElevationLength->w);
    return out;
}

float Math_AngleDifference(float a, float b) {
    a = WrapFloat(a, 0.0f, Math_TwoPi);
    b = WrapFloat(b, 0.0f, Math_TwoPi);
    // Lifting a keeps the difference in one turn from zero up before the last wrap. For a = 0.5
    // and b = 6, a becomes 6.783 and the result is 0.783.
    if (a < b) a += Math_TwoPi;
    return WrapFloat(a - b, -Math_Pi, Math_Pi);
}

D3DXVECTOR2* Math_Vec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b) {
    *out = D3DXVECTOR2(a->x - b->x, a->y - b->y);
    return out;
}

D3DXVECTOR2* Math_Vec2Multiply(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b) {
    *out = D3DXVECTOR2(a->x * b->x, a->y * b->y);
    return out;
}

D3DXVECTOR2* Math_Vec2Divide(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b) {
    *out = D3DXVECTOR2(a->x / b->x, a->y / b->y);
    return out;
}

// The length of the result is twice the triangle's area, not 1, and zero when the corners lie on
// one line. Swapping b and c turns it round.
D3DXVECTOR3* Math_FaceNormal(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    const D3DXVECTOR3 ab = *b - *a, ac = *c - *a;
    return D3DXVec3Cross(out, &ab, &ac);
}

bool Math_PointInTriangleXZ(const D3DXVECTOR3* p, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                            const D3DXVECTOR3* c) {
    // Solves p - a = u(b - a) + v(c - a) in x and z; y plays no part. Dividing by the signed det
    // makes either winding work, and points on an edge count as inside. With a (0, 0), b (4, 0), c
    // (0, 4) and p (1, 1), det is 16 and u and v are both 0.25.
    const float det = (b->x - a->x) * (c->z - a->z) - (c->x - a->x) * (b->z - a->z);
    if (det == 0) return false; // no area, no inside
    const float d = 1.0f / det;
    const float u = ((c->z - a->z) * (p->x - a->x) - (c->x - a->x) * (p->z - a->z)) * d;
    const float v = -d * ((p->x - a->x) * (b->z - a->z) - (b->x - a->x) * (p->z - a->z));
    return u >= 0 && v >= 0 && u + v <= 1;
}

// out1 gets the smaller root when a is positive and the larger when it is negative, so callers
// that need the nearer one must compare. Without real roots the square root is NaN and so are both
// results. For 1, -3, 2 the roots are 1 and 2.
float Math_QuadraticRoots(float* out1, float* out2, float a, float b, float c) {
    const float e = std::sqrt(b * b - 4 * a * c);
    const float r1 = (-b - e) / (2 * a);
    const float r2 = (e - b) / (2 * a);
    if (out1) *out1 = r1;
    if (out2) *out2 = r2;
    return r1;
}

// The parameter is the dot product of p - a with the line's direction over the squared length, and
// is not limited to 0 to 1. For a (0, 0, 0), b (4, 0, 0) and p (1, 3, 0) it is 4 / 16 = 0.25, the
// point (1, 0, 0).
float Math_ProjectPointOnLine(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXVECTOR3* a,
                              const D3DXVECTOR3* b) {
    const D3DXVECTOR3 d = *b - *a, ap = *p - *a;
    const float len = LengthSq(d);
    // A line of no length has only its point.
    const float t = len > 0 ? D3DXVec3Dot(&ap, &d) / len : 0.0f;
    if (out) *out = Lerp(*a, *b, t);
    return t;
}

float Math_ProjectPointOnSegment(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXVECTOR3* a,
                                 const D3DXVECTOR3* b) {
    // No point is asked for here, since the foot has to be computed again from the clamped
    // parameter.
    const float t = Clamp01(Math_ProjectPointOnLine(nullptr, p, a, b));
    if (out) *out = Lerp(*a, *b, t);
    return t;
}

namespace {

// Finds the parameters where the gap between the two lines is at right angles to both, by solving
// two linear equations with the determinant det. It is zero when the directions are parallel or
// one line has no length; then the return is false, and t1 and t2 still hold a usable pair.
bool ClosestParameters(float* t1, float* t2, const D3DXVECTOR3& a0, const D3DXVECTOR3& a1, const D3DXVECTOR3& b0,
                       const D3DXVECTOR3& b1) {
    const D3DXVECTOR3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const float d11 = LengthSq(d1), d22 = LengthSq(d2), d12 = D3DXVec3Dot(&d1, &d2);
    const float rd1 = D3DXVec3Dot(&r, &d1), rd2 = D3DXVec3Dot(&r, &d2);
    const float det = d22 * d11 - d12 * d12;
    if (std::fabs(det) > FLT_MIN) {
        *t1 = (d12 * rd2 - rd1 * d22) / det;
        *t2 = (d11 * rd2 - d12 * rd1) / det;
        return true;
    }
    // Parallel: the second line's start and the point of the first line
    // facing it, a pair at the lines' distance; when the first is a point,
    // that point and its foot on the second. Taking r as written for both
    // parameters mirrored the first one away from the pair.
    if (d11 > 0) {
        *t1 = -rd1 / d11;
        *t2 = 0.0f;
    } else {
        *t1 = 0.0f;
        *t2 = d22 > 0 ? rd2 / d22 : 0.0f;
    }
    return false;
}

} // namespace

bool Math_ClosestPointsOfLines(D3DXVECTOR3* out1, D3DXVECTOR3* out2, float* t1, float* t2, const D3DXVECTOR3* a0,
                               const D3DXVECTOR3* a1, const D3DXVECTOR3* b0, const D3DXVECTOR3* b1) {
    float s = 0, t = 0;
    // True means only that the directions differ. Skew lines that never touch also give true, so a
    // caller testing for contact must compare the two points.
    const bool crossing = ClosestParameters(&s, &t, *a0, *a1, *b0, *b1);
    if (out1) *out1 = Lerp(*a0, *a1, s);
    if (out2) *out2 = Lerp(*b0, *b1, t);
    if (t1) *t1 = s;
    if (t2) *t2 = t;
    return crossing;
}

bool Math_ClosestPointsOfSegments(D3DXVECTOR3* out1, D3DXVECTOR3* out2, float* t1, float* t2,
                                  const D3DXVECTOR3* a0, const D3DXVECTOR3* a1, const D3DXVECTOR3* b0,
                                  const D3DXVECTOR3* b1) {
    float s = 0, t = 0;
    const bool crossing = ClosestParameters(&s, &t, *a0, *a1, *b0, *b1);
    s = Clamp01(s);
    t = Clamp01(t);
    // For segments from x = 0 to 4 and from x = 6 to 10, the first parameter 1.5 is clamped to 1,
    // the second becomes 0 and the first stays 1: the facing ends.
    if (!crossing) {
        // Parallel segments: the second's point nearest the clamped first
        // point, then the first's point nearest that one.
        const D3DXVECTOR3 p = Lerp(*a0, *a1, s);
        t = Clamp01(Math_ProjectPointOnLine(nullptr, &p, b0, b1));
        const D3DXVECTOR3 q = Lerp(*b0, *b1, t);
        s = Clamp01(Math_ProjectPointOnLine(nullptr, &q, a0, a1));
    }
    if (out1) *out1 = Lerp(*a0, *a1, s);
    if (out2) *out2 = Lerp(*b0, *b1, t);
    if (t1) *t1 = s;
    if (t2) *t2 = t;
    return crossing;
}

// Heights do not affect the test, but out is interpolated in y as well. A start inside the circle
// gives a negative entry parameter and returns false.
bool Math_SegmentCircleXZ(D3DXVECTOR3* out, const D3DXVECTOR3* center, float* radiusSq, const D3DXVECTOR3* p0,
                          const D3DXVECTOR3* p1) {
    const float ox = p0->x - center->x, oz = p0->z - center->z;
    const float dx = p1->x - p0->x, dz = p1->z - p0->z;
    const float a = dx * dx + dz * dz;
    const float b = 2 * (dz * oz + dx * ox);
    // The squared radius has to be read here, before the parameter overwrites it below.
    const float c = ox * ox + oz * oz - *radiusSq;
    float r1 = 0, r2 = 0;
    Math_QuadraticRoots(&r1, &r2, a, b, c);
    const float t = std::min(r1, r2);
    *radiusSq = t;
    // The point is clamped to the segment even when the return value is false. A line that misses
    // the circle gives NaN for both the parameter and the point.
    if (out) *out = Lerp(*p0, *p1, Clamp01(t));
    return t >= 0 && t <= 1;
}

bool Math_SegmentSphere(float* t, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* center,
                        float radiusSq) {
    const D3DXVECTOR3 d = *p1 - *p0, o = *p0 - *center;
    const float a = LengthSq(d), b = 2 * D3DXVec3Dot(&o, &d), c = LengthSq(o) - radiusSq;
    const float disc = b * b - 4 * a * c;
    // The smaller root, where the segment enters. With radiusSq 1 around the origin and a segment
    // from x = -2 to 2, a is 16, b -16, c 3 and the hit 0.25, which is x = -1. A negative disc
    // makes this NaN, so t means something only when the function returns true.
    const float hit = (-b - std::sqrt(disc)) / (2 * a);
    if (t) *t = hit;
    return disc >= 0 && hit >= 0 && hit <= 1;
}

bool Math_SegmentCylinder(float* t, float* s, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* c0,
                          const D3DXVECTOR3* c1, float radiusSq) {
    D3DXVECTOR3 q0, q1;
    const float s0 = Math_ProjectPointOnLine(&q0, p0, c0, c1);
    const float s1 = Math_ProjectPointOnLine(&q1, p1, c0, c1);
    // Taking away each end's foot on the axis leaves offsets at right angles to it, which turns
    // the cylinder into a circle test. The position along the axis changes linearly too, so s0 and
    // s1 give it at the hit. Only the curved side is tested, between c0 and c1.
    const D3DXVECTOR3 o = *p0 - q0;
    const D3DXVECTOR3 delta = (*p1 - q1) - o;
    const float a = LengthSq(delta), b = 2 * D3DXVec3Dot(&o, &delta), c = LengthSq(o) - radiusSq;
    const float disc = b * b - 4 * a * c;
    const float hit = (-b - std::sqrt(disc)) / (2 * a);
    const float along = s0 + hit * (s1 - s0);
    if (t) *t = hit;
    if (s) *s = along;
    return disc >= 0 && hit >= 0 && hit <= 1 && along >= 0 && along <= 1;
}

float Math_BoxExtentUnderMatrix(const D3DXMATRIX* m, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    const float x = std::max(std::fabs(a->x), std::fabs(b->x));
    const float y = std::max(std::fabs(a->y), std::fabs(b->y));
    const float z = m->_34 < 0 ? std::fabs(b->z) : std::fabs(a->z);
    return std::max(x * m->_11, y * m->_22) + z * m->_33;
}

// a and b must have unit length, as the length of their cross product is taken as the sine of the
// angle. axis is written first and both inputs are read again afterwards, so it must not be one of
// them.
D3DXVECTOR3* Math_RotationAxisAngle(D3DXVECTOR3* axis, float* angle, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVec3Cross(axis, a, b);
    float turn = 0;
    const float len = D3DXVec3Length(axis);
    // Parallel or opposite vectors have no axis of their own. One at right angles to a is made
    // from up, or from forward when a itself stands along up.
    if (len < Math_Epsilon) {
        const D3DXVECTOR3 up(0, 1, 0), forward(0, 0, 1);
        D3DXVec3Cross(axis, &up, a);
        if (D3DXVec3Length(axis) < Math_Epsilon) D3DXVec3Cross(axis, &forward, a);
    } else {
        turn = std::asin(std::min(len, 1.0f)); // rounding can lift it past 1
    }
    // The arcsine reaches only a quarter turn. For vectors 120 degrees apart it gives 1.047, and
    // the negative dot product makes that 2.094; for opposite vectors 0 becomes pi.
    if (D3DXVec3Dot(a, b) < 0) turn = Math_Pi - turn;
    if (angle) *angle = turn;
    return axis;
}

// Removes from v its part along n, which must be a unit vector, and scales the rest to length 1.
// When v lies along n, the y axis takes its place, then the z axis.
D3DXVECTOR3* Math_OrthogonalUnit(D3DXVECTOR3* out, const D3DXVECTOR3* n, const D3DXVECTOR3* v) {
    D3DXVECTOR3 r = *v - *n * D3DXVec3Dot(n, v);
    if (D3DXVec3Length(&r) < Math_Epsilon) {
        r = D3DXVECTOR3(0, 1, 0) - *n * n->y;
        if (D3DXVec3Length(&r) < Math_Epsilon) r = D3DXVECTOR3(0, 0, 1) - *n * n->z;
    }
    const float len = D3DXVec3Length(&r);
    *out = len > 0 ? r / len : r;
    return out;
}

D3DXMATRIX* Math_MatrixRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 axis;
    float angle = 0;
    Math_RotationAxisAngle(&axis, &angle, a, b);
    return D3DXMatrixRotationAxis(out, &axis, angle);
}

D3DXMATRIX* Math_MatrixAlignTwoPairs(D3DXMATRIX* out, const D3DXVECTOR3* a1, const D3DXVECTOR3* a2,
                                     const D3DXVECTOR3* b1, const D3DXVECTOR3* b2) {
    D3DXMATRIX first, second;
    Math_MatrixRotationBetween(&first, a1, b1);
    D3DXVECTOR3 turned;
    // a2 has to be carried through the first turn before the second is measured, because the
    // second acts on vectors already turned. Row vectors make first times second apply them in
    // that order.
    D3DXVec3TransformNormal(&turned, a2, &first);
    Math_MatrixRotationBetween(&second, &turned, b2);
    return D3DXMatrixMultiply(out, &first, &second);
}

D3DXQUATERNION* Math_QuaternionRotationBetween(D3DXQUATERNION* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 axis;
    float angle = 0;
    Math_RotationAxisAngle(&axis, &angle, a, b);
    return D3DXQuaternionRotationAxis(out, &axis, angle);
}

D3DXQUATERNION* Math_QuaternionAlignTwoPairs(D3DXQUATERNION* out, const D3DXVECTOR3* a1, const D3DXVECTOR3* a2,
                                             const D3DXVECTOR3* b1, const D3DXVECTOR3* b2) {
    D3DXQUATERNION first, second;
    Math_QuaternionRotationBetween(&first, a1, b1);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &first);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, a2, &m);
    Math_QuaternionRotationBetween(&second, &turned, b2);
    // D3DXQuaternionMultiply applies its first argument first, the same order as the matrix form
    // above.
    return D3DXQuaternionMultiply(out, &first, &second);
}

namespace {

// The line through p along the normal meets the plane at the foot q, and the image lies as far
// beyond it. The normal need not have unit length. A zero normal gives no meeting point, and p
// comes back unchanged.
D3DXVECTOR3 Mirror(const D3DXPLANE& plane, const D3DXVECTOR3& p) {
    const D3DXVECTOR3 n(plane.a, plane.b, plane.c);
    const D3DXVECTOR3 along = p + n;
    D3DXVECTOR3 q;
    if (!D3DXPlaneIntersectLine(&q, &plane, &p, &along)) return p;
    return q + (q - p);
}

} // namespace

bool Math_ReflectAcrossPlane(D3DXVECTOR3* out1, D3DXVECTOR3* out2, D3DXVECTOR3* outDirection,
                             const D3DXPLANE* plane, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                             const D3DXVECTOR3* direction) {
    const D3DXVECTOR3 m1 = Mirror(*plane, *p1), m2 = Mirror(*plane, *p2);
    const D3DXVECTOR3 normal(plane->a, plane->b, plane->c);
    D3DXVECTOR3 axis;
    float angle = 0;
    Math_RotationAxisAngle(&axis, &angle, direction, &normal);
    D3DXMATRIX turn;
    // Turning by twice the angle to the normal carries the direction over to the normal's other
    // side: (0.6, 0.8, 0) with normal (0, 1, 0) becomes (-0.6, 0.8, 0). The direction and the
    // normal must be unit vectors.
    D3DXMatrixRotationAxis(&turn, &axis, 2 * angle);
    D3DXVECTOR3 d;
    D3DXVec3TransformNormal(&d, direction, &turn);
    *out1 = m1;
    *out2 = m2;
    *outDirection = d;
    return true;
}

bool Math_ScreenToRay(D3DXVECTOR3* origin, D3DXVECTOR3* direction, int x, int y, const RECT* source,
                      const RECT* viewport, const SIZE* screen) {
    if (!D3DApp) return false;
    const D3DPRESENT_PARAMETERS& pp = D3DApp->PresentParameters;
    const auto backW = static_cast<LONG>(pp.BackBufferWidth), backH = static_cast<LONG>(pp.BackBufferHeight);
    const SIZE size = screen ? *screen : SIZE{backW, backH};
    const RECT src = source ? *source : RECT{0, 0, backW, backH};
    const RECT view = viewport ? *viewport : RECT{0, 0, size.cx, size.cy};
    const float viewW = static_cast<float>(view.right - view.left);
    const float viewH = static_cast<float>(view.bottom - view.top);
    // An empty viewport cannot scale; it is taken as unscaled.
    const float sx = viewW != 0 ? static_cast<float>(src.right - src.left) / viewW : 1.0f;
    const float sy = viewH != 0 ? static_cast<float>(src.bottom - src.top) / viewH : 1.0f;
    // The full screen size in source pixels. x and y are taken in those pixels already; only the
    // viewport's corner is scaled before it is added.
    const int width = static_cast<int>(sx * static_cast<float>(size.cx));
    const int height = static_cast<int>(sy * static_cast<float>(size.cy));
    x += static_cast<int>(sx * static_cast<float>(view.left));
    y += static_cast<int>(sy * static_cast<float>(view.top));
    if (width == 0 || height == 0) return false;

    const D3DXMATRIX& proj = D3DApp->Projection;
    // Screen coordinates become -1 to 1, and dividing by the projection's scales gives the
    // view-space point at depth 1. y is negated because it grows downward on the screen. The
    // middle of an 800 by 600 screen gives (0, 0, 1).
    const D3DXVECTOR3 v((2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f) / proj._11,
                        -(2.0f * static_cast<float>(y) / static_cast<float>(height) - 1.0f) / proj._22, 1.0f);
    D3DXMATRIX worldView, m;
    // Inverting world and view together puts the ray in the space that vertices have before the
    // world matrix. The inverse's last row is the eye there, and the direction is not normalised.
    D3DXMatrixMultiply(&worldView, &D3DApp->World, &D3DApp->View);
    D3DXMatrixInverse(&m, nullptr, &worldView);
    D3DXVec3TransformNormal(direction, &v, &m);
    *origin = D3DXVECTOR3(m._41, m._42, m._43);
    return true;
}

D3DXMATRIX* Math_PerspectiveMatrix(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    const float h = std::cos(fovY / 2) / std::sin(fovY / 2);
    const float q = 1.0f - zNear / zFar;
    *out = D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The angle spans the height for an aspect of 1 or more and the width below that, and _22 /
    // _11 equals the aspect either way. With h = 1 and aspect 0.5 the scales are 1 and 0.5.
    out->_11 = aspect < 1 ? h : h / aspect;
    out->_22 = aspect < 1 ? aspect * h : h;
    out->_33 = q;
    out->_34 = 1;
    out->_43 = -zNear * q;
    return out;
}

D3DXMATRIX* Math_MatrixDivideByW(D3DXMATRIX* out, const D3DXMATRIX* m) {
    const float w = m->_34;
    D3DXMATRIX r = *m;
    // Dividing every element scales x, y, z and w alike, so projected points stay where they are.
    // Zero cannot be divided by, and 1 would change nothing.
    if (w != 0 && w != 1)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] /= w;
    *out = r;
    return out;
}
