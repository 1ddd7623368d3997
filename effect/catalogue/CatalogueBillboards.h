// The billboard kinds the catalogue adds to the framework's two: a quad in
// screen pixels (given there, or projected from the world), a particle that
// drops still copies of itself as it flies, and one that steps its texture
// rectangle through the cells of a sprite sheet.
#pragma once

#include <cstdint>

#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectTrack.h"

class CBillboardScreen : public CBillboard {
  public:
    // projected clear: the position is (pixel x, pixel y, depth) already.
    CBillboardScreen(const BillboardDesc& desc, float lifetime, int32_t layer, uint8_t projected);
    // Sizes are pixels; rhw 1, no fog.
    int WriteVertices(void* out) override;

    uint8_t projected;
};

class CBillboardTrail : public CBillboard {
  public:
    CBillboardTrail(const BillboardDesc& desc, float lifetime, int32_t layer);
    // At most one copy a frame, however many intervals the step passed.
    bool Update(float dt) override;
    // A still copy where it is now, of copyLifetime, into its group.
    virtual CBillboard* Spawn();

    float spawnInterval = 0.1f;
    float copyLifetime;
};

struct SpriteSheetDesc {
    // Mode 2: the frames play once and the last one holds.
    SpriteSheetDesc(float period, int32_t columns, int32_t rows, EaseFn easing, int32_t frameCount,
                    int32_t firstFrame);
    // Mode 1 wraps after each period; other modes show frame 0 after it.
    SpriteSheetDesc(int32_t mode, float period, int32_t columns, int32_t rows, EaseFn easing,
                    int32_t frameCount, int32_t firstFrame);

    // The cell rectangle (within 0..1) shown at `elapsed` seconds.
    UVRect CellAt(float elapsed) const;

    int32_t mode;
    float period;
    float cellWidth, cellHeight;
    int32_t columns, rows;
    int32_t frameCount; // columns x rows when -1 is given
    int32_t firstFrame;
    EaseFn easing;
};

class CBillboardSheet : public CBillboard {
  public:
    CBillboardSheet(const SpriteSheetDesc& sheet, const BillboardDesc& desc, float lifetime, int32_t layer);
    bool Update(float dt) override;

    SpriteSheetDesc sheet;
};
