// The board of the effect benchmarks that reach over the whole battle board:
// 40 x 40 cells of 5 units about the origin, gently rolling, on the current
// device (it becomes the current board).
#pragma once

#include <cmath>
#include <memory>

#include "field/BoardMesh.h"
#include "tests/fixtures/FieldBoard.h"

inline std::unique_ptr<CBoardMesh> EffectBench_MakeBoard() {
    FieldGridSpec spec;
    spec.columns = spec.rows = 40;
    spec.minX = spec.minZ = -100;
    spec.height = [](float x, float z) { return 2 * std::sin(x * 0.05f) * std::cos(z * 0.07f); };
    return FieldMakeBoard(spec, D3DXVECTOR3(5, 0.5f, 5));
}
