// Directions on the board. Two numberings meet here:
//   grid directions 0 +z, 1 +x, 2 -z, 3 -x (grid z grows towards world -z);
//   unit facings 0-3, whose angles are pi/2, pi, 3pi/2, 0 (world heading,
//   atan2(z, x)), so facing d points along grid direction (d + 2) mod 4.
// Scripts number facings 1-4 (and 5 for facing 4); 0 is none.
#pragma once

#include <cstdint>

// The facing of an angle: -1 for NaN; else the angle less pi/4, wrapped into
// [0, 2pi): 0 below pi/2, 1 below pi, 2 below 3pi/2, else 3.
int32_t Battle_AngleToDir(float angle);
// pi/2, pi, 3pi/2, 0 for facings 0-3; NaN otherwise.
float Battle_DirAngle(int32_t direction);
// Script 1-4 -> 0-3, 5 -> 4, anything else -1.
int32_t Battle_DirFromScript(int32_t script);
// 0-3 -> 1-4, 4 -> 5, anything else 0.
int32_t Battle_DirToScript(int32_t direction);

// The opposite facing (or grid direction); -1 stays -1.
int32_t Battle_DirReverse(int32_t direction);
// Facing <-> grid direction (they are opposite numberings); -1 for others.
int32_t Battle_DirToGrid(int32_t direction);
int32_t Battle_GridToDir(int32_t gridDirection);
// The board step (column, row) of facing 0-3: (0, -1), (-1, 0), (0, 1),
// (1, 0). False, and nothing written, for other values.
bool Battle_DirStep(int32_t direction, int32_t* dx, int32_t* dz);

// The script direction 1-4 from the first cell towards the second by the
// angle of their difference; 0 when the cells are equal.
int32_t GetCellDirection(int32_t x1, int32_t z1, int32_t x2, int32_t z2);
