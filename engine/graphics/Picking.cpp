/*
 * Unprojects a screen point at depths 0 and 1 and cuts the line through both results with a plane.
 * The three axis versions go through PickOnAxisPlane, which passes a cached plane on to
 * Pick_ScreenToPlane. Each of them owns a static cache, so calls for different axes do not evict
 * each other's plane.
 */
#include "engine/graphics/Picking.h"

#include <limits>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/ViewSnapshot.h"

namespace {

// One axis-aligned plane, rebuilt only when its value changes; NaN at first,
// so the first call builds it.
struct AxisPlaneCache {
    float value = std::numeric_limits<float>::quiet_NaN();
    D3DXPLANE plane{0, 0, 0, 0};
};

float& Component(D3DXVECTOR3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

bool PickOnAxisPlane(AxisPlaneCache& cache, int axis, D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint,
                     float value, ViewSnapshot* view) {
    // Written as a negated equality because NaN equals nothing: the initial NaN therefore forces
    // the first build.
    if (!(cache.value == value)) {
        // Three points of the plane: the value on the axis, the other two
        // axes spread by 10.
        D3DXVECTOR3 p[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (D3DXVECTOR3& v : p)
            Component(v, axis) = value;
        // The wrap by 3 picks the other two axes in cyclic order. For axis 1 and value 5 the
        // points are (0,5,0), (0,5,10) and (10,5,0), which give the plane y - 5 = 0 with its
        // normal along +y.
        Component(p[1], (axis + 1) % 3) = 10.0f;
        Component(p[2], (axis + 2) % 3) = 10.0f;
        D3DXPlaneFromPoints(&cache.plane, &p[0], &p[1], &p[2]);
        cache.value = value;
    }
    return Pick_ScreenToPlane(out, screenPoint, cache.plane, view);
}

} // namespace

bool Pick_ScreenToPlane(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, const D3DXPLANE& plane,
                        ViewSnapshot* view) {
    ViewSnapshot current;
    if (!view) {
        if (!D3DApp || !D3DApp->Device) return false;
        current.Capture();
        view = &current;
    }
    const D3DXVECTOR3 nearScreen(screenPoint.x, screenPoint.y, 0.0f),
        farScreen(screenPoint.x, screenPoint.y, 1.0f);
    D3DXVECTOR3 nearWorld, farWorld;
    view->Unproject(&nearWorld, &nearScreen);
    view->Unproject(&farWorld, &farScreen);
    // The two points define an endless line, so a hit may also lie outside the near-to-far
    // stretch.
    if (!D3DXPlaneIntersectLine(out, &plane, &nearWorld, &farWorld)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        *out = D3DXVECTOR3(nan, nan, nan);
        return false;
    }
    return true;
}

bool Pick_ScreenToPlaneX(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view) {
    static AxisPlaneCache cache;
    return PickOnAxisPlane(cache, 0, out, screenPoint, value, view);
}

bool Pick_ScreenToPlaneY(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view) {
    static AxisPlaneCache cache;
    return PickOnAxisPlane(cache, 1, out, screenPoint, value, view);
}

bool Pick_ScreenToPlaneZ(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view) {
    static AxisPlaneCache cache;
    return PickOnAxisPlane(cache, 2, out, screenPoint, value, view);
}
