// The billboards the second family's controllers make by hand: made with
// their descriptor, put into the group of their layer with their picture,
// null when either fails (nothing is left then). Also the colour word the
// family writes as (alpha, red, green, blue) and the alpha flicker.
#pragma once

#include <cstdint>

#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

constexpr D3DCOLOR Family_Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

inline constexpr UVRect FAMILY_FULL_UV{0, 0, 1, 1};

// Pivot at the centre.
BillboardDesc Family_Desc(const D3DXVECTOR3& position, float halfWidth, float halfHeight, float rotation,
                          D3DCOLOR colour, const UVRect& uv = FAMILY_FULL_UV);

// Facing the camera.
CBillboard* Family_Screen(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer = 2);
// Lying level.
CBillboard* Family_Flat(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer = 2);
// Its long side along the direction, turned about it toward the camera.
CBillboard* Family_Stretched(const char* texture, const BillboardDesc& desc, float lifetime,
                             const D3DXVECTOR3& direction, int32_t layer = 2);
// Any billboard made by the caller (a trail), added with its picture.
CBillboard* Family_Add(const char* texture, CBillboard* billboard);

// The alpha swings between the colour's and `towards` (a fraction of 255)
// in fifteen pulses over the life.
void Family_Flicker(CBillboard* billboard, float towards);
// Offset by v times the seconds lived (linear) or their square.
void Family_Rise(CBillboard* billboard, const D3DXVECTOR3& v, EaseFn easing = Ease_Linear);
// Spins at v radians a second.
void Family_Spin(CBillboard* billboard, float v);
