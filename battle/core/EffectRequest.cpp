/*
 * Gives the launch record neutral answers for holders that override nothing: no unit exists, sizes
 * are zero, and the point queries return null without writing to their output.
 */
#include "battle/core/EffectRequest.h"

void EFFECTREQUEST::Destroy() {}

bool EFFECTREQUEST::HasUnit(int32_t) {
    return false;
}

D3DXVECTOR3* EFFECTREQUEST::UnitCentre(int32_t, D3DXVECTOR3*) {
    return nullptr;
}

D3DXVECTOR3* EFFECTREQUEST::UnitTop(int32_t, D3DXVECTOR3*) {
    return nullptr;
}

D3DXVECTOR3* EFFECTREQUEST::UnitFacing(int32_t, D3DXVECTOR3*) {
    return nullptr;
}

float EFFECTREQUEST::UnitSize(int32_t) {
    return 0;
}

float EFFECTREQUEST::UnitHeight(int32_t) {
    return 0;
}

int32_t EFFECTREQUEST::Notify(int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
