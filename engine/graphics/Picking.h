// Screen-to-world picking on planes: the line through a screen point, from
// the near to the far depth, cut with the plane.
#pragma once

#include "platform/d3dx9/math.h"

class ViewSnapshot;

// False, with (NaN, NaN, NaN), when the line runs parallel to the plane.
// Without a view a snapshot of the device's viewport and transforms is taken
// (false, and out untouched, without a device).
bool Pick_ScreenToPlane(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, const D3DXPLANE& plane,
                        ViewSnapshot* view);
// The planes x = value, y = value (the battle cursor on the board) and
// z = value.
bool Pick_ScreenToPlaneX(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view);
bool Pick_ScreenToPlaneY(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view);
bool Pick_ScreenToPlaneZ(D3DXVECTOR3* out, const D3DXVECTOR2& screenPoint, float value, ViewSnapshot* view);
