/*
 * Adds three behaviours to the basic billboard by overriding one step of it each. The screen kind
 * replaces the writing of vertices, while the trail and sheet kinds let the base update run first
 * and act only if it reports the billboard still alive. The sheet kind leaves the choice of cell
 * to its descriptor, which turns elapsed time into a texture rectangle.
 */
#include "effect/catalogue/CatalogueBillboards.h"

#include <cmath>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"

// ---- Screen -----------------------------------------------------------------

CBillboardScreen::CBillboardScreen(const BillboardDesc& desc, float lifetime, int32_t layer,
                                   uint8_t projected)
    : CBillboard(desc, lifetime, layer), projected(projected) {}

// Returns the number of vertices written: four, or none when a projected point is dropped.
int CBillboardScreen::WriteVertices(void* out) {
    const D3DXVECTOR3& p = current.position;
    float sx = p.x, sy = p.y, depth = p.z;
    if (projected) {
        const CD3DXInfo& view = EffectView();
        const D3DXVECTOR4 clip = Billboard_Clip(p);
        // A point before the near plane is dropped ahead of the division by w, which could
        // otherwise be zero or negative and mirror the quad.
        if (clip.z < 0) return 0;
        const float rw = 1.0f / clip.w;
        // Maps -1..1 to pixels, with y turned over because screen y grows downward. With half
        // sizes 400 and 300, the point (0.5, 0.5) lands on pixel (600, 150).
        sx = view.HalfWidth() * (clip.x * rw + 1.0f);
        sy = view.HalfHeight() * (1.0f - clip.y * rw);
        depth = p.z * rw;
    }
    float corners[4][2];
    Billboard_Corners(current.size, current.pivot, current.rotation, corners);
    Billboard_WriteScreenQuad(static_cast<BillboardScreenVertex*>(out), sx, sy, depth, 1.0f, Diffuse(), 0,
                              corners, current.uv);
    return 4;
}

// ---- Trail ------------------------------------------------------------------

CBillboardTrail::CBillboardTrail(const BillboardDesc& desc, float lifetime, int32_t layer)
    : CBillboard(desc, lifetime, layer), copyLifetime(lifetime) {}

bool CBillboardTrail::Update(float dt) {
    if (!CBillboard::Update(dt)) return false;
    if (EmitCountThisFrame2(spawnInterval, elapsed, dt) != 0) Spawn();
    return true;
}

// The clone takes its lifetime from this object, so copyLifetime is swapped in for the call and
// the real value put back before the null check, which keeps it right on failure too.
CBillboard* CBillboardTrail::Spawn() {
    const float own = lifetime;
    lifetime = copyLifetime;
    CBillboard* copy = CBillboard::Clone(0.0f);
    lifetime = own;
    if (!copy) return nullptr;
    copy->flags &= ~BILLBOARD_FLAG_KEEP;
    copy->current.position = current.position;
    // Without its position track the copy stays where it was dropped.
    copy->positionTrack.Clear();
    return CBillboardGroup::Add(copy);
}

// ---- Sprite sheet -----------------------------------------------------------

SpriteSheetDesc::SpriteSheetDesc(float period, int32_t columns, int32_t rows, EaseFn easing,
                                 int32_t frameCount, int32_t firstFrame)
    : SpriteSheetDesc(2, period, columns, rows, easing, frameCount, firstFrame) {}

SpriteSheetDesc::SpriteSheetDesc(int32_t mode, float period, int32_t columns, int32_t rows, EaseFn easing,
                                 int32_t frameCount, int32_t firstFrame)
    : mode(mode), period(period), cellWidth(columns ? 1.0f / static_cast<float>(columns) : 1.0f),
      cellHeight(rows ? 1.0f / static_cast<float>(rows) : 1.0f), columns(columns), rows(rows),
      frameCount(frameCount == -1 ? columns * rows : frameCount), firstFrame(firstFrame),
      easing(easing ? easing : &Ease_Linear) {}

namespace {

// Toward zero; a sheet of no period gives frame 0 rather than no number.
int32_t Frame(float x) {
    // Converting a float outside the integer's range is undefined, so the limit sits just below
    // 2,147,483,647.
    return std::isfinite(x) && std::fabs(x) < 2.0e9f ? static_cast<int32_t>(x) : 0;
}

} // namespace

UVRect SpriteSheetDesc::CellAt(float elapsed) const {
    const float p = easing(elapsed / period);
    // The half frame taken off keeps progress 1 on the last frame: with 8 frames, 0.5 gives 3.75,
    // frame 3, and 1 gives 7.5, frame 7.
    const float span = static_cast<float>(frameCount) - 0.5f;
    int32_t f;
    if (p <= 1.0f)
        f = Frame(p * span);
    else if (mode == 1)
        f = Frame((p - std::floor(p)) * span);
    else if (mode == 2)
        f = frameCount - 1;
    else
        f = 0;
    if (f >= frameCount) f = 0;
    // Cells count along rows: on a 4 by 2 sheet, frame 3 with firstFrame 2 is cell 5, column 1 of
    // row 1, at u 0.25, v 0.5.
    const int32_t cell = f + firstFrame;
    const int32_t column = columns > 0 ? cell % columns : 0;
    const int32_t row = columns > 0 ? cell / columns : 0;
    const float u = static_cast<float>(column) * cellWidth, v = static_cast<float>(row) * cellHeight;
    return {u, v, u + cellWidth, v + cellHeight};
}

CBillboardSheet::CBillboardSheet(const SpriteSheetDesc& sheet, const BillboardDesc& desc, float lifetime,
                                 int32_t layer)
    : CBillboard(desc, lifetime, layer), sheet(sheet) {}

bool CBillboardSheet::Update(float dt) {
    // The last step left a single cell here, so the base update is given the full rectangle again.
    current.uv = base.uv;
    if (!CBillboard::Update(dt)) return false;
    const UVRect c = sheet.CellAt(elapsed);
    const UVRect& b = base.uv;
    const float du = b.uMax - b.uMin, dv = b.vMax - b.vMin;
    // The cell is placed inside the billboard's own rectangle: a base u of 0.5..1 and a cell u of
    // 0.25..0.5 give 0.625..0.75.
    current.uv = {b.uMin + du * c.uMin, b.vMin + dv * c.vMin, b.uMin + du * c.uMax, b.vMin + dv * c.vMax};
    return true;
}
