/*
 * Implements the D3DX vector functions for two, three and four components on plain floats. Most
 * functions build their result from the inputs, store it through the out pointer and return that
 * pointer, so calls can be nested. Vectors are treated as rows multiplied from the left onto a
 * matrix, which puts the translation in the matrix's fourth row and applies world before view
 * before projection. The spline functions of each size share two weight helpers, so a curve has
 * the same shape in every dimension. Projection and its inverse go through one combined matrix and
 * the transform with the divide by w.
 */
#include "platform/d3dx9/math.h"

#include <algorithm>
#include <cmath>

namespace {

// Weights of the cubic Hermite basis at s.
struct HermiteWeights {
    float v1, t1, v2, t2;
};
// At s = 0 the weights are 1, 0, 0, 0 and at s = 1 they are 0, 0, 1, 0, so the curve meets both
// end points exactly. At s = 0.5 they are 0.5, 0.125, 0.5, -0.125: the tangents pull in opposite
// directions halfway along.
HermiteWeights Hermite(float s) {
    const float s2 = s * s;
    const float s3 = s2 * s;
    return {2.0f * s3 - 3.0f * s2 + 1.0f, s3 - 2.0f * s2 + s, -2.0f * s3 + 3.0f * s2, s3 - s2};
}

// Weights of the Catmull-Rom spline through v1 (s = 0) and v2 (s = 1).
struct CatmullWeights {
    float v0, v1, v2, v3;
};
// The four weights sum to 1 for every s, so moving all the points moves the curve with them. At s
// = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625; the outer points only bend the segment.
CatmullWeights CatmullRom(float s) {
    const float s2 = s * s;
    const float s3 = s2 * s;
    return {0.5f * (-s3 + 2.0f * s2 - s), 0.5f * (3.0f * s3 - 5.0f * s2 + 2.0f),
            0.5f * (-3.0f * s3 + 4.0f * s2 + s), 0.5f * (s3 - s2)};
}

} // namespace

// 2D

float D3DXVec2Length(const D3DXVECTOR2* v) {
    return std::sqrt(D3DXVec2LengthSq(v));
}
float D3DXVec2LengthSq(const D3DXVECTOR2* v) {
    return v->x * v->x + v->y * v->y;
}
float D3DXVec2Dot(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    return v1->x * v2->x + v1->y * v2->y;
}
// The z component of the 3D cross product. (1, 0) with (0, 1) gives 1, the swapped order gives -1,
// and parallel vectors give 0.
float D3DXVec2CCW(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    return v1->x * v2->y - v1->y * v2->x;
}

D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    *out = *v1 + *v2;
    return out;
}
D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    *out = *v1 - *v2;
    return out;
}
D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* out, const D3DXVECTOR2* v, float s) {
    *out = *v * s;
    return out;
}
// s is not clamped: 0 gives v1, 1 gives v2, and values outside that range continue along the line.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2, float s) {
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}
// Works per component, so the result can be neither input: (1, 5) and (3, 2) give (1, 2).
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    *out = D3DXVECTOR2(std::min(v1->x, v2->x), std::min(v1->y, v2->y));
    return out;
}
D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) {
    *out = D3DXVECTOR2(std::max(v1->x, v2->x), std::max(v1->y, v2->y));
    return out;
}
// A vector of length 0 gives the zero vector instead of a division by zero. (3, 4) has length 5
// and becomes (0.6, 0.8).
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    const float len = D3DXVec2Length(v);
    *out = len == 0.0f ? D3DXVECTOR2(0.0f, 0.0f) : *v / len;
    return out;
}
// Treats v as the row (x, y, 0, 1): row 3 of the matrix drops out and row 4 is added whole as the
// translation. The result keeps its w undivided.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + m->_41, x * m->_12 + y * m->_22 + m->_42,
                       x * m->_13 + y * m->_23 + m->_43, x * m->_14 + y * m->_24 + m->_44);
    return out;
}
// Transforms a point and divides by the resulting w, which must not be 0. With an affine matrix w
// is 1 and the divide changes nothing.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 t;
    D3DXVec2Transform(&t, v, m);
    *out = D3DXVECTOR2(t.x / t.w, t.y / t.w);
    return out;
}
// Transforms a direction: row 4 is left out, so translation has no effect. The result is not
// normalised, and a scaling matrix changes its length.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y;
    *out = D3DXVECTOR2(x * m->_11 + y * m->_21, x * m->_12 + y * m->_22);
    return out;
}
// The curve runs from v1 to v2, leaving along t1 and arriving along t2. Longer tangents bend it
// further.
D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* t1,
                             const D3DXVECTOR2* v2, const D3DXVECTOR2* t2, float s) {
    const HermiteWeights h = Hermite(s);
    *out = *v1 * h.v1 + *t1 * h.t1 + *v2 * h.v2 + *t2 * h.t2;
    return out;
}
// The curve runs from v1 to v2 only; v0 and v3 shape how it enters and leaves.
D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* out, const D3DXVECTOR2* v0, const D3DXVECTOR2* v1,
                                const D3DXVECTOR2* v2, const D3DXVECTOR2* v3, float s) {
    const CatmullWeights c = CatmullRom(s);
    *out = *v0 * c.v0 + *v1 * c.v1 + *v2 * c.v2 + *v3 * c.v3;
    return out;
}
// Equals v1 * (1 - f - g) + v2 * f + v3 * g. With f = g = 1/3 it is the triangle's centre, and a
// negative weight puts the point outside the triangle.
D3DXVECTOR2* D3DXVec2BaryCentric(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2,
                                 const D3DXVECTOR2* v3, float f, float g) {
    *out = *v1 + (*v2 - *v1) * f + (*v3 - *v1) * g;
    return out;
}

// 3D

float D3DXVec3Length(const D3DXVECTOR3* v) {
    return std::sqrt(D3DXVec3LengthSq(v));
}
float D3DXVec3LengthSq(const D3DXVECTOR3* v) {
    return v->x * v->x + v->y * v->y + v->z * v->z;
}
float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z;
}
// (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the inputs flips the sign. Parallel
// inputs give the zero vector. All three components are computed before out is written, so out may
// be one of the inputs.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = D3DXVECTOR3(v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z,
                       v1->x * v2->y - v1->y * v2->x);
    return out;
}
D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = *v1 + *v2;
    return out;
}
D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = *v1 - *v2;
    return out;
}
D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = *v * s;
    return out;
}
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2, float s) {
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = D3DXVECTOR3(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z));
    return out;
}
D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = D3DXVECTOR3(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z));
    return out;
}
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const float len = D3DXVec3Length(v);
    *out = len == 0.0f ? D3DXVECTOR3(0.0f, 0.0f, 0.0f) : *v / len;
    return out;
}
// Takes v as a point with w = 1, so row 4 is added unscaled.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR4(
        x * m->_11 + y * m->_21 + z * m->_31 + m->_41, x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
        x * m->_13 + y * m->_23 + z * m->_33 + m->_43, x * m->_14 + y * m->_24 + z * m->_34 + m->_44);
    return out;
}
// As in 2D, the divide needs a nonzero w. Going through the local t lets out be the same vector as
// v.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 t;
    D3DXVec3Transform(&t, v, m);
    *out = D3DXVECTOR3(t.x / t.w, t.y / t.w, t.z / t.w);
    return out;
}
// Uses the upper 3 x 3 part alone. For surface normals under uneven scaling the caller has to pass
// the inverse transpose, as nothing here derives it.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

namespace {
// world x view x projection with null parts left out.
D3DXMATRIX Combined(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    // Starting from identity lets any of the three be null. The order matters because vectors are
    // rows: the leftmost matrix acts first. m is both input and output of the multiplications.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (world) m = *world;
    if (view) D3DXMatrixMultiply(&m, &m, view);
    if (projection) D3DXMatrixMultiply(&m, &m, projection);
    return m;
}
} // namespace

// Takes a point from object space to the screen. Without a viewport the result stays in the -1 to
// 1 range that follows the divide by w.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    const D3DXMATRIX m = Combined(projection, view, world);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, v, &m);
    if (viewport) {
        // Maps -1..1 to the viewport's pixels. With X = 0 and Width = 800, an x of 0 lands at 400.
        p.x = static_cast<float>(viewport->X) + static_cast<float>(viewport->Width) * (1.0f + p.x) * 0.5f;
        // y is flipped because screen rows grow downwards: with Y = 0 and Height = 600, a y of 1
        // lands at 0.
        p.y = static_cast<float>(viewport->Y) + static_cast<float>(viewport->Height) * (1.0f - p.y) * 0.5f;
        p.z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = p;
    return out;
}

// The inverse of the projection above, taking a screen point and its depth back to object space.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view,
                               const D3DXMATRIX* world) {
    D3DXMATRIX m = Combined(projection, view, world);
    // A combined matrix that cannot be inverted gives null and leaves out untouched, so the caller
    // must check the result.
    if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
    D3DXVECTOR3 p = *v;
    // Undoes the viewport step first, in the reverse order of the projection. Width and Height
    // must be nonzero and MaxZ must differ from MinZ. With Width 800 an x of 400 returns to 0.
    if (viewport) {
        p.x = 2.0f * (p.x - static_cast<float>(viewport->X)) / static_cast<float>(viewport->Width) - 1.0f;
        p.y = 1.0f - 2.0f * (p.y - static_cast<float>(viewport->Y)) / static_cast<float>(viewport->Height);
        p.z = (p.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    // The divide by w is needed after the inverse too, since an inverted perspective matrix gives
    // a w other than 1.
    D3DXVec3TransformCoord(out, &p, &m);
    return out;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* t1,
                             const D3DXVECTOR3* v2, const D3DXVECTOR3* t2, float s) {
    const HermiteWeights h = Hermite(s);
    *out = *v1 * h.v1 + *t1 * h.t1 + *v2 * h.v2 + *t2 * h.t2;
    return out;
}
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s) {
    const CatmullWeights c = CatmullRom(s);
    *out = *v0 * c.v0 + *v1 * c.v1 + *v2 * c.v2 + *v3 * c.v3;
    return out;
}
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g) {
    *out = *v1 + (*v2 - *v1) * f + (*v3 - *v1) * g;
    return out;
}

// 4D

float D3DXVec4Length(const D3DXVECTOR4* v) {
    return std::sqrt(D3DXVec4LengthSq(v));
}
// w counts like any other component here, so for a point with w = 1 this is not the squared 3D
// length.
float D3DXVec4LengthSq(const D3DXVECTOR4* v) {
    return D3DXVec4Dot(v, v);
}
float D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2) {
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

// The vector orthogonal to all three, from the 3 x 3 minors of their 4 x 3 matrix.
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2,
                           const D3DXVECTOR4* v3) {
    // The six 2 x 2 minors of the rows v2 and v3, over the columns xy, xz, xw, yz, yw and zw. Each
    // result component combines three of them with v1 under alternating signs. The x, y and z unit
    // vectors, in that order, give d = 1 and the result (0, 0, 0, -1).
    const float a = v2->x * v3->y - v2->y * v3->x;
    const float b = v2->x * v3->z - v2->z * v3->x;
    const float c = v2->x * v3->w - v2->w * v3->x;
    const float d = v2->y * v3->z - v2->z * v3->y;
    const float e = v2->y * v3->w - v2->w * v3->y;
    const float f = v2->z * v3->w - v2->w * v3->z;
    *out = D3DXVECTOR4(v1->y * f - v1->z * e + v1->w * d, -(v1->x * f - v1->z * c + v1->w * b),
                       v1->x * e - v1->y * c + v1->w * a, -(v1->x * d - v1->y * b + v1->z * a));
    return out;
}
D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2) {
    *out = *v1 + *v2;
    return out;
}
D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2) {
    *out = *v1 - *v2;
    return out;
}
D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* out, const D3DXVECTOR4* v, float s) {
    *out = *v * s;
    return out;
}
D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2, float s) {
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}
D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2) {
    *out = D3DXVECTOR4(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z),
                       std::min(v1->w, v2->w));
    return out;
}
D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2) {
    *out = D3DXVECTOR4(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z),
                       std::max(v1->w, v2->w));
    return out;
}
// Divides by the four-component length, w included; this is not a divide by w.
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    const float len = D3DXVec4Length(v);
    *out = len == 0.0f ? D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f) : *v / len;
    return out;
}
// Uses the given w: 1 applies the translation, 0 leaves it out. No divide by w follows.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    *out = D3DXVECTOR4(
        x * m->_11 + y * m->_21 + z * m->_31 + w * m->_41, x * m->_12 + y * m->_22 + z * m->_32 + w * m->_42,
        x * m->_13 + y * m->_23 + z * m->_33 + w * m->_43, x * m->_14 + y * m->_24 + z * m->_34 + w * m->_44);
    return out;
}
D3DXVECTOR4* D3DXVec4Hermite(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* t1,
                             const D3DXVECTOR4* v2, const D3DXVECTOR4* t2, float s) {
    const HermiteWeights h = Hermite(s);
    *out = *v1 * h.v1 + *t1 * h.t1 + *v2 * h.v2 + *t2 * h.t2;
    return out;
}
D3DXVECTOR4* D3DXVec4CatmullRom(D3DXVECTOR4* out, const D3DXVECTOR4* v0, const D3DXVECTOR4* v1,
                                const D3DXVECTOR4* v2, const D3DXVECTOR4* v3, float s) {
    const CatmullWeights c = CatmullRom(s);
    *out = *v0 * c.v0 + *v1 * c.v1 + *v2 * c.v2 + *v3 * c.v3;
    return out;
}
// Blends w along with the other components, using the same weights 1 - f - g, f and g.
D3DXVECTOR4* D3DXVec4BaryCentric(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2,
                                 const D3DXVECTOR4* v3, float f, float g) {
    *out = *v1 + (*v2 - *v1) * f + (*v3 - *v1) * g;
    return out;
}
