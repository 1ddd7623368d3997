#include "platform/win32/placement.h"

#include <algorithm>

namespace {

LONG Fit(LONG position, LONG size, LONG low, LONG high) {
    // Too large to fit: its top-left part, where the title and the first
    // controls are, stays on the screen.
    if (size >= high - low) return low;
    return std::clamp(position, low, high - size);
}

} // namespace

POINT Plat_PlaceWhole(POINT centre, SIZE size, const RECT& area) {
    return Plat_KeepWhole(POINT{centre.x - size.cx / 2, centre.y - size.cy / 2}, size, area);
}

POINT Plat_KeepWhole(POINT origin, SIZE size, const RECT& area) {
    return POINT{Fit(origin.x, size.cx, area.left, area.right), Fit(origin.y, size.cy, area.top, area.bottom)};
}
