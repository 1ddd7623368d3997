/*
 * Turns a texture name, a descriptor and a lifetime into a billboard or mesh shape, wrapped in a
 * small handle whose setters configure it. A maker runs first and gives the handle back by value;
 * each setter tests the pointer, writes its setting and returns the same handle, so a failed
 * making passes through a whole chain with no effect. Setters return a reference, so a handle
 * needed after its statement has to be stored by value. The helpers at the top supply directions
 * and ground points that stay usable for degenerate input.
 */
#include "effect/catalogue/ControllerKit.h"

#include <cmath>
#include <new>

#include "effect/catalogue/SecondFamily.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "field/BoardMesh.h"

D3DXVECTOR3 Kit_ViewDirection() {
    // When the eye and the look-at point coincide the difference is zero, and the fallback gives
    // +Y, so the result can still serve as an axis.
    return Kit_UnitOrUp(EffectView().LookAt() - EffectView().Eye());
}

D3DXVECTOR3 Kit_UnitOrUp(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    // The length is tested before dividing: (0, 0, 5) gives (0, 0, 1), while a length of 1e-6 or
    // less, infinite or NaN gives +Y. A NaN component makes the length NaN, so it is caught here
    // too.
    return std::isfinite(length) && length > 1e-6f ? v / length : D3DXVECTOR3(0, 1, 0);
}

const CBoardMesh* Kit_Board() {
    const CBoardMesh* board = CBoardMesh::GetCurrent();
    // A board without width or depth counts as no board, so one null test covers both cases for
    // the caller.
    return board && board->Width > 0 && board->Depth > 0 ? board : nullptr;
}

D3DXVECTOR3 Kit_OnBoard(const CBoardMesh& board, D3DXVECTOR3 point) {
    D3DXVECTOR3 above = point;
    above.y = board.BoundsMax.y + 1;
    D3DXVECTOR3 out = point;
    // A negative result means no surface was found; the caller's point then comes back with its
    // own height, whatever the search left in `out`.
    return board.GetSurfacePoint(&out, &above) >= 0 ? out : point;
}

// ---- Billboards -------------------------------------------------------------

KitBillboard& KitBillboard::SizeTo(float w, float h, EaseFn easing) {
    if (b) b->sizeTrack.SetVec2(D3DXVECTOR2(w, h), easing, &Track_LerpVec2);
    return *this;
}
// a and c are fractions of the life: 0.1 and 0.9 fade in over the first tenth and out over the
// last. Flicker sets the same alphaTrack, so the two are not independent on one billboard.
KitBillboard& KitBillboard::Envelope(float a, float c, EaseFn easing) {
    if (b) b->alphaTrack.SetFloatPair(a, c, easing, &Track_EnvelopeFloat);
    return *this;
}
KitBillboard& KitBillboard::DepthTest(bool on) {
    if (b) b->depthTest = on ? 1 : 0;
    return *this;
}
// The offset grows with seconds lived, not with the share of life, so under a rising easing a
// longer lifetime carries the billboard further. MoveTo sets the same track, but towards an
// absolute point.
KitBillboard& KitBillboard::MoveBy(const D3DXVECTOR3& v, EaseFn easing) {
    if (b) b->positionTrack.SetVec3(v, easing, &Track_OffsetVec3);
    return *this;
}
KitBillboard& KitBillboard::MoveTo(const D3DXVECTOR3& to, EaseFn easing) {
    if (b) b->positionTrack.SetVec3(to, easing, &Track_LerpVec3);
    return *this;
}
KitBillboard& KitBillboard::PivotTo(float x, float y, EaseFn easing) {
    if (b) b->pivotTrack.SetVec2(D3DXVECTOR2(x, y), easing, &Track_LerpVec2);
    return *this;
}
KitBillboard& KitBillboard::Spin(float rate, EaseFn easing) {
    if (b) b->rotationTrack.SetFloat(rate, easing, &Track_OffsetFloat);
    return *this;
}
// Heads for an absolute angle over the life, whereas Spin, on the same track, keeps adding to the
// starting rotation.
KitBillboard& KitBillboard::TurnTo(float angle, EaseFn easing) {
    if (b) b->rotationTrack.SetFloat(angle, easing, &Track_LerpFloat);
    return *this;
}
KitBillboard& KitBillboard::ColourTo(D3DCOLOR to, EaseFn easing) {
    if (b) b->colorTrack.SetColor(ColorFromARGB(to), easing, &Track_LerpColor);
    return *this;
}

KitBillboard& KitBillboard::Flicker(float towards) {
    if (b) b->alphaTrack.SetFloat(towards, Ease_AbsSine15, &Track_LerpFloat);
    return *this;
}

KitBillboard Kit_Add(const char* texture, CBillboard* made) {
    // The handle holds what the group returns, not `made`, so a billboard that was not added gives
    // an empty handle. A null `made` never reaches the group.
    return KitBillboard(made ? CBillboardGroup::AddWithTexture(texture, made) : nullptr);
}

KitBillboard Kit_Screen(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    return Kit_Add(texture, new (std::nothrow) CBillboard(desc, lifetime, layer));
}

KitBillboard Kit_Flat(const char* texture, const BillboardDesc& desc, float lifetime, int32_t layer) {
    // The zeros on either side of the normal are two orientation switches, both off here, which
    // leaves the quad fixed. Kit_Facing sets the first and Kit_Along the second.
    return Kit_Add(texture,
                   new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 0, D3DXVECTOR3(0, 1, 0), 0));
}

KitBillboard Kit_Facing(const char* texture, const BillboardDesc& desc, float lifetime,
                        const D3DXVECTOR3& axis, int32_t layer) {
    // A zero direction would turn the quad onto nothing: it lies flat then.
    return Kit_Add(texture,
                   new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 1, Kit_UnitOrUp(axis), 0));
}

KitBillboard Kit_Along(const char* texture, const BillboardDesc& desc, float lifetime,
                       const D3DXVECTOR3& axis, int32_t layer) {
    // A zero axis becomes +Y here, so the long side then stands upright.
    return Kit_Add(texture,
                   new (std::nothrow) CBillboardWorld(desc, lifetime, layer, 0, Kit_UnitOrUp(axis), 1));
}

// The argument count picks the overload: four mean one half size and then the rotation, five or
// more mean width, height and rotation. Kit_Desc(p, 6, 0, c) is thus an unrotated square of half
// size 6, not a strip of no height.
BillboardDesc Kit_Desc(const D3DXVECTOR3& position, float half, float rotation, D3DCOLOR colour) {
    return Kit_Desc(position, half, half, rotation, colour);
}

BillboardDesc Kit_Desc(const D3DXVECTOR3& position, float w, float h, float rotation, D3DCOLOR colour,
                       const D3DXVECTOR2& pivot, const UVRect& uv) {
    return BillboardDesc(position, D3DXVECTOR2(w, h), pivot, rotation, colour, uv);
}

void Kit_FloatingNote(const D3DXVECTOR3& start, const D3DXVECTOR3& bob, float half, float swell,
                      float rotation, int32_t cell, D3DCOLOR glow, float lifetime, int32_t noteLayer,
                      EaseFn moveEase) {
    Kit_Screen("musical01",
               Kit_Desc(start, half, half, rotation, 0xFFFFFFFF, D3DXVECTOR2(0, 0), SpriteCellRect(4, cell)),
               lifetime, noteLayer)
        .MoveTo(bob, moveEase)
        .SizeTo(swell, swell, Ease_AbsSine4)
        .Envelope(0.1f, 0.9f);
    // The glow repeats the note's path, easing and envelope so the two stay together; with half 5
    // and swell 10 it runs from 6 to 12. It is not rotated and stays on layer 2 whatever noteLayer
    // is.
    Kit_Screen("ball_02", Kit_Desc(start, 1.2f * half, 0, glow), lifetime)
        .MoveTo(bob, moveEase)
        .SizeTo(1.2f * swell, 1.2f * swell, Ease_AbsSine4)
        .Envelope(0.1f, 0.9f);
}

// ---- Shapes -----------------------------------------------------------------

KitShape& KitShape::ScaleTo(const D3DXVECTOR3& to, EaseFn easing) {
    if (s) s->scaleTrack.SetVec3(to, easing, &Track_LerpVec3);
    return *this;
}
// The easing is fixed to linear; a caller wanting another curve sets alphaTrack through get(), as
// the flame cone's planes do.
KitShape& KitShape::Envelope(float a, float c) {
    if (s) s->alphaTrack.SetFloatPair(a, c, Ease_Linear, &Track_EnvelopeFloat);
    return *this;
}
KitShape& KitShape::Spin(float rate) {
    if (s) s->rotationTrack.SetFloat(rate, Ease_Linear, &Track_OffsetFloat);
    return *this;
}
KitShape& KitShape::TurnTo(float angle) {
    if (s) s->rotationTrack.SetFloat(angle, Ease_Linear, &Track_LerpFloat);
    return *this;
}
KitShape& KitShape::UVTo(const UVRect& to, EaseFn easing) {
    if (s) s->uvTrack.SetColor(to, easing, &Track_LerpVec4<UVRect>);
    return *this;
}
KitShape& KitShape::MoveBy(const D3DXVECTOR3& v, EaseFn easing) {
    if (s) s->positionTrack.SetVec3(v, easing, &Track_OffsetVec3);
    return *this;
}
// The alpha byte of both colours is replaced by 255, so Kit_Rgb values, whose alpha is 0, can be
// passed directly: Kit_Rgb(200, 50, 50) becomes 0xFFC83232. Transparency is set apart from this,
// through TopAlpha and BottomAlpha.
KitShape& KitShape::Gradient(D3DCOLOR topRgb, D3DCOLOR bottomRgb, EaseFn easing) {
    if (s)
        s->mesh.SetColourGradient(ColorFromARGB(Kit_Alpha(topRgb, 255)),
                                  ColorFromARGB(Kit_Alpha(bottomRgb, 255)), easing);
    return *this;
}
KitShape& KitShape::TopAlpha(uint32_t a) {
    if (s) s->SetAlphaA(a);
    return *this;
}
KitShape& KitShape::BottomAlpha(uint32_t a) {
    if (s) s->SetAlphaB(a);
    return *this;
}
KitShape& KitShape::Axis(const D3DXVECTOR3& axis) {
    if (s) s->SetAxis(&axis);
    return *this;
}
KitShape& KitShape::DepthTest(bool on) {
    if (s) s->depthTest = on ? 1 : 0;
    return *this;
}

KitShape& KitShape::FaceCamera() {
    if (s) s->faceCamera = 1;
    return *this;
}

KitShape Kit_Tube(const ShapeDesc& desc, float lifetime, int32_t columns, int32_t rows, float r0, float r1,
                  const char* texture) {
    // The layer is fixed at 2. A null from the catalogue is wrapped as it is, so the caller tests
    // the handle if it has to know.
    return KitShape(Catalogue_Tube(desc, lifetime, 2, columns, rows, r0, r1, texture));
}

KitShape Kit_Band(const ShapeDesc& desc, float lifetime, int32_t columns, int32_t rows, float a0, float a1,
                  const char* texture) {
    return KitShape(Catalogue_SphereBand(desc, lifetime, 2, columns, rows, a0, a1, texture));
}
