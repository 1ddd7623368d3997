// Small builders the second family's controllers spawn through: a billboard
// or a shape is made, added and then given its tracks in one chain, each
// step skipped when the making failed, so a timeline reads as its recipe.
// Also the colour words the recipes write as (alpha, red, green, blue).
#pragma once

#include <cstdint>

#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/ShapeEffect.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CBoardMesh;

constexpr D3DCOLOR Kit_Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}
constexpr D3DCOLOR Kit_Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return Kit_Argb(0, r, g, b);
}
// The colour with another alpha byte.
constexpr D3DCOLOR Kit_Alpha(D3DCOLOR c, uint32_t a) {
    return (c & 0x00FFFFFFu) | (a & 0xFFu) << 24;
}

// The camera's view direction (look-at minus eye, unit), for rings that
// open toward the viewer.
D3DXVECTOR3 Kit_ViewDirection();
// The unit vector of v, or +Y when v is zero or not finite.
D3DXVECTOR3 Kit_UnitOrUp(const D3DXVECTOR3& v);
// The current board when it has cells, else null.
const CBoardMesh* Kit_Board();
// The board's surface under the point (looked for from above the board, so
// a point below a raised cell still finds it); the point itself off the
// board.
D3DXVECTOR3 Kit_OnBoard(const CBoardMesh& board, D3DXVECTOR3 point);

class KitBillboard {
  public:
    explicit KitBillboard(CBillboard* made) : b(made) {}
    explicit operator bool() const { return b != nullptr; }
    CBillboard* get() const { return b; }

    KitBillboard& SizeTo(float w, float h, EaseFn easing);
    KitBillboard& Envelope(float a, float c, EaseFn easing = Ease_Linear);
    KitBillboard& DepthTest(bool on);
    // Track_OffsetVec3: the offset is v times easing(seconds lived).
    KitBillboard& MoveBy(const D3DXVECTOR3& v, EaseFn easing);
    KitBillboard& MoveTo(const D3DXVECTOR3& to, EaseFn easing);
    KitBillboard& PivotTo(float x, float y, EaseFn easing);
    // Track_OffsetFloat: rate times easing(seconds lived).
    KitBillboard& Spin(float rate, EaseFn easing = Ease_Linear);
    KitBillboard& TurnTo(float angle, EaseFn easing = Ease_Linear);
    KitBillboard& ColourTo(D3DCOLOR to, EaseFn easing);
    // The alpha swings between the colour's and `towards` (a fraction of
    // 255) in fifteen pulses over the life.
    KitBillboard& Flicker(float towards);

  private:
    CBillboard* b;
};

// Screen billboard; flat world billboard (normal +Y); world billboard facing
// an axis; world billboard whose long side follows an axis while it turns
// toward the camera. All on layer 2 unless given, null when not added.
KitBillboard Kit_Screen(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer = 2);
KitBillboard Kit_Flat(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer = 2);
KitBillboard Kit_Facing(const char* texture, const BillboardDesc& desc, float lifetime,
                        const D3DXVECTOR3& axis, int32_t layer = 2);
KitBillboard Kit_Along(const char* texture, const BillboardDesc& desc, float lifetime,
                       const D3DXVECTOR3& axis, int32_t layer = 2);
// A billboard the caller made (a trail), added with its picture.
KitBillboard Kit_Add(const char* texture, CBillboard* made);
// A descriptor with a square or given half size, centre pivot, whole picture.
BillboardDesc Kit_Desc(const D3DXVECTOR3& position, float half, float rotation, D3DCOLOR colour);
BillboardDesc Kit_Desc(const D3DXVECTOR3& position, float w, float h, float rotation, D3DCOLOR colour,
                       const D3DXVECTOR2& pivot = D3DXVECTOR2(0, 0), const UVRect& uv = UVRect{0, 0, 1, 1});

// A note of the 4 x 4 sheet "musical01" and its "ball_02" glow (1.2 times
// larger) behind it, both screen billboards moving from `start` towards
// `bob` and back (moveEase) and swelling from `half` to `swell` and back,
// faded in over the first tenth of their life and out after nine tenths.
void Kit_FloatingNote(const D3DXVECTOR3& start, const D3DXVECTOR3& bob, float half, float swell,
                      float rotation, int32_t cell, D3DCOLOR glow, float lifetime, int32_t noteLayer,
                      EaseFn moveEase);

class KitShape {
  public:
    explicit KitShape(CShapeEffect* made) : s(made) {}
    explicit operator bool() const { return s != nullptr; }
    CShapeEffect* get() const { return s; }

    KitShape& ScaleTo(const D3DXVECTOR3& to, EaseFn easing);
    KitShape& Envelope(float a, float c);
    KitShape& Spin(float rate);
    KitShape& TurnTo(float angle);
    KitShape& UVTo(const UVRect& to, EaseFn easing);
    KitShape& MoveBy(const D3DXVECTOR3& v, EaseFn easing);
    // Row colours from the top ring's RGB to the bottom ring's.
    KitShape& Gradient(D3DCOLOR topRgb, D3DCOLOR bottomRgb, EaseFn easing = Ease_Linear);
    KitShape& TopAlpha(uint32_t a);
    KitShape& BottomAlpha(uint32_t a);
    KitShape& Axis(const D3DXVECTOR3& axis);
    KitShape& DepthTest(bool on);
    KitShape& FaceCamera();

  private:
    CShapeEffect* s;
};

// A tube (columns, rows, top radius, bottom radius) or sphere band of the
// family, layer 2: null when its mesh cannot be built.
KitShape Kit_Tube(const ShapeDesc& desc, float lifetime, int32_t columns, int32_t rows, float r0, float r1,
                  const char* texture);
KitShape Kit_Band(const ShapeDesc& desc, float lifetime, int32_t columns, int32_t rows, float a0, float a1,
                  const char* texture);
