/*
 * Builds single billboards by hand. Each maker allocates without throwing and passes its result
 * through Family_Add, which joins it to a group under its texture, so one null test covers a
 * failed allocation for all of them. The last three functions then set a track on a billboard
 * already made.
 */
#include "effect/catalogue/FamilyBillboards.h"

#include <new>

#include "effect/framework/BillboardGroup.h"

BillboardDesc Family_Desc(const D3DXVECTOR3& position, float halfWidth, float halfHeight, float rotation,
                          D3DCOLOR colour, const UVRect& uv) {
    return BillboardDesc(position, D3DXVECTOR2(halfWidth, halfHeight), D3DXVECTOR2(0, 0), rotation, colour,
                         uv);
}

CBillboard* Family_Add(const char* texture, CBillboard* billboard) {
    return billboard ? CBillboardGroup::AddWithTexture(texture, billboard) : nullptr;
}

CBillboard* Family_Screen(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    return Family_Add(texture, new (std::nothrow) CBillboard(desc, lifetime, layer));
}

// CBillboardWorld serves both this and Family_Stretched: with a last argument of 0 the axis is the
// quad's normal, with 1 its long side.
CBillboard* Family_Flat(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    return Family_Add(texture,
                      new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 0, D3DXVECTOR3(0, 1, 0), 0));
}

CBillboard* Family_Stretched(const char* texture, const BillboardDesc& desc, float lifetime,
                             const D3DXVECTOR3& direction, int32_t layer) {
    return Family_Add(texture, new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 0, direction, 1));
}

// The makers can return null and the billboard is not tested here, so callers check first.
void Family_Flicker(CBillboard* billboard, float towards) {
    billboard->alphaTrack.SetFloat(towards, Ease_AbsSine15, &Track_LerpFloat);
}

void Family_Rise(CBillboard* billboard, const D3DXVECTOR3& v, EaseFn easing) {
    billboard->positionTrack.SetVec3(v, easing, &Track_OffsetVec3);
}

void Family_Spin(CBillboard* billboard, float v) {
    billboard->rotationTrack.SetFloat(v, Ease_Linear, &Track_OffsetFloat);
}
