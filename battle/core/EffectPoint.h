// A point given to a battle effect: a fixed world position or a board piece.
// The effects bridge reads attach codes of BtEffect records on top of this;
// without a record a piece stands for its middle point.
#pragma once

#include <cstdint>

#include "platform/d3dx9/math.h"

class BTLOBJECT;

// Kinds: 0 a fixed position; 1 the acting unit; any other value a piece
// (callers use 2 for ordinary targets).
constexpr int32_t EFFECTPOINT_POSITION = 0;
constexpr int32_t EFFECTPOINT_SOURCE = 1;
constexpr int32_t EFFECTPOINT_TARGET = 2;

struct EFFECTPOINT {
    int32_t kind = EFFECTPOINT_POSITION;
    BTLOBJECT* piece = nullptr;
    D3DXVECTOR3 position{0, 0, 0};
    uint8_t flags[2] = {0, 0}; // carried along for the callers

    static EFFECTPOINT At(const D3DXVECTOR3& position);
    static EFFECTPOINT On(BTLOBJECT* piece, int32_t kind = EFFECTPOINT_TARGET);

    // A piece's middle world point, else the position.
    D3DXVECTOR3 WorldPoint() const;
    // A position whose x is not NaN, or a piece.
    bool IsSet() const;
};
