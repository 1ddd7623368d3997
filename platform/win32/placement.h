// Where a dialog goes on the screen: centred on a point, then moved as little
// as needed to lie whole within a monitor's work area (its top-left corner
// first when it is larger than the area).
#pragma once

#include "platform/win32/types.h"

// The top-left corner of a window of `size` centred on `centre` and kept
// within `area` (screen coordinates).
POINT Plat_PlaceWhole(POINT centre, SIZE size, const RECT& area);
// The same for a window already at `origin`: it moves only as far as it
// must to be whole.
POINT Plat_KeepWhole(POINT origin, SIZE size, const RECT& area);
