#include "battle/core/EffectPoint.h"

#include <cmath>

#include "battle/core/BattlePieces.h"

EFFECTPOINT EFFECTPOINT::At(const D3DXVECTOR3& position) {
    EFFECTPOINT p;
    p.position = position;
    return p;
}

EFFECTPOINT EFFECTPOINT::On(BTLOBJECT* piece, int32_t kind) {
    EFFECTPOINT p;
    p.kind = kind;
    p.piece = piece;
    return p;
}

D3DXVECTOR3 EFFECTPOINT::WorldPoint() const {
    if (kind != EFFECTPOINT_POSITION && piece) {
        D3DXVECTOR3 out;
        piece->GetMiddleWorldPoint(&out);
        return out;
    }
    return position;
}

bool EFFECTPOINT::IsSet() const {
    return (kind != EFFECTPOINT_POSITION && piece) || !std::isnan(position.x);
}
