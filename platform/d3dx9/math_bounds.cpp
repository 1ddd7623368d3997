/*
 * Tests rays against triangles, spheres and boxes, and builds bounding volumes from strided vertex
 * positions. The ray tests solve for a ray parameter and refuse negative ones, so shapes wholly
 * behind the start are missed; the direction need not have unit length. The volume builders fetch
 * positions through one copying helper, gather results in locals and write their outputs last.
 */
#include "platform/d3dx9/math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Moeller-Trumbore; both faces count, and the hit must lie ahead of the ray start.
BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v, float* dist) {
    const D3DXVECTOR3 e1 = *p1 - *p0, e2 = *p2 - *p0;
    D3DXVECTOR3 pv;
    D3DXVec3Cross(&pv, rayDir, &e2);
    const float det = D3DXVec3Dot(&e1, &pv);
    // Zero means that the ray runs parallel to the triangle's plane or that the triangle has no
    // area. A negative det goes on: dividing by it also corrects the signs, which is how back
    // faces count.
    if (det == 0.0f) return FALSE;
    const float inv = 1.0f / det;
    const D3DXVECTOR3 tv = *rayPos - *p0;
    const float bu = D3DXVec3Dot(&tv, &pv) * inv;
    if (bu < 0.0f || bu > 1.0f) return FALSE;
    D3DXVECTOR3 qv;
    D3DXVec3Cross(&qv, &tv, &e1);
    const float bv = D3DXVec3Dot(rayDir, &qv) * inv;
    if (bv < 0.0f || bu + bv > 1.0f) return FALSE;
    const float t = D3DXVec3Dot(&e2, &qv) * inv;
    if (t < 0.0f) return FALSE;
    // The hit is p0 + u * e1 + v * e2, and dist is in multiples of rayDir's length. A miss has
    // returned by now, so it leaves the outputs untouched.
    if (u) *u = bu;
    if (v) *v = bv;
    if (dist) *dist = t;
    return TRUE;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* center, float radius, const D3DXVECTOR3* rayPos,
                          const D3DXVECTOR3* rayDir) {
    const D3DXVECTOR3 o = *rayPos - *center;
    const float c = D3DXVec3Dot(&o, &o) - radius * radius;
    if (c <= 0.0f) return TRUE; // starts inside
    const float a = D3DXVec3Dot(rayDir, rayDir);
    if (a == 0.0f) return FALSE;
    // Centre (0, 0, 10), radius 1 and a ray from the origin along +z give c = 99, b = -20 and disc
    // = 4, a hit.
    const float b = 2.0f * D3DXVec3Dot(&o, rayDir);
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return FALSE;
    // Starting outside, the far root is ahead exactly when the sphere is.
    return (-b + std::sqrt(disc)) >= 0.0f ? TRUE : FALSE;
}

// Slab test along each axis.
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPos,
                       const D3DXVECTOR3* rayDir) {
    // Starting tNear at 0 cuts off the part behind the ray: a box spanning -3 to -1 ahead gives
    // tFar = -1 and fails.
    float tNear = 0.0f, tFar = INFINITY;
    const float lo[3] = {min->x, min->y, min->z}, hi[3] = {max->x, max->y, max->z};
    const float p[3] = {rayPos->x, rayPos->y, rayPos->z}, d[3] = {rayDir->x, rayDir->y, rayDir->z};
    for (int i = 0; i < 3; ++i) {
        // Dividing by zero here could give 0 / 0 for a start lying on a face, so a parallel ray is
        // only checked for being between the faces.
        if (d[i] == 0.0f) {
            if (p[i] < lo[i] || p[i] > hi[i]) return FALSE;
            continue;
        }
        float t1 = (lo[i] - p[i]) / d[i], t2 = (hi[i] - p[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return FALSE;
    }
    return TRUE;
}

namespace {
// Vertex buffers need not keep floats aligned, so positions are copied out.
D3DXVECTOR3 PositionAt(const D3DXVECTOR3* first, DWORD index, DWORD stride) {
    D3DXVECTOR3 p;
    std::memcpy(&p, reinterpret_cast<const BYTE*>(first) + static_cast<std::size_t>(index) * stride,
                sizeof(p));
    return p;
}
} // namespace

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* min, D3DXVECTOR3* max) {
    // At least one vertex is needed, because vertex 0 seeds both corners.
    if (!firstPosition || !min || !max || numVertices == 0) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 lo = PositionAt(firstPosition, 0, stride), hi = lo;
    for (DWORD i = 1; i < numVertices; ++i) {
        const D3DXVECTOR3 p = PositionAt(firstPosition, i, stride);
        D3DXVec3Minimize(&lo, &lo, &p);
        D3DXVec3Maximize(&hi, &hi, &p);
    }
    *min = lo;
    *max = hi;
    return D3D_OK;
}

// Centre = the mean position; radius = the farthest vertex from it.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, float* radius) {
    if (!firstPosition || !center || !radius || numVertices == 0) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (DWORD i = 0; i < numVertices; ++i)
        sum += PositionAt(firstPosition, i, stride);
    // The sphere encloses the vertices but need not be the smallest: x positions 0, 0 and 3 give
    // centre 1 and radius 2, where 1.5 would do.
    const D3DXVECTOR3 c = sum / static_cast<float>(numVertices);
    float farthestSq = 0.0f;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 d = PositionAt(firstPosition, i, stride) - c;
        farthestSq = std::max(farthestSq, D3DXVec3LengthSq(&d));
    }
    *center = c;
    *radius = std::sqrt(farthestSq);
    return D3D_OK;
}
