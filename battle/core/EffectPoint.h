// A point given to a battle effect: a fixed world position or a board piece.
// A BtEffect record's attach codes say where on a piece (or the board) the
// point lies; without a record a piece stands for its middle point.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

class BTLOBJECT;
namespace Battle {
struct BTEFFECT_RECORD;
}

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
    // The world point as the record places it (null: WorldPoint). Unless
    // exact, a record with flag 1 scatters it up to 24 pixels on the screen.
    D3DXVECTOR3 GetPoint(const Battle::BTEFFECT_RECORD* record, bool exact) const;
    // A position whose x is not NaN, or a piece.
    bool IsSet() const;
};

// The point farthest from `from` as the record places it; the first of
// equals, null for none.
const EFFECTPOINT* EffectPoint_Farthest(const std::vector<EFFECTPOINT>& points, const D3DXVECTOR3& from,
                                        const Battle::BTEFFECT_RECORD* record);

// A uniform random float between low and high (the shared generator).
float Battle_RandomFloat(float low, float high);
