// The billboards of one layer: an effect of that layer that owns them,
// advances each once per effect frame (a new one's first step is 0), deletes
// the dead, and draws the rest in batches of up to 256 quads from one shared
// vertex array and one index list, splitting a batch only where the texture,
// the depth flag or the vertex format changes. Made when its layer gets its
// first billboard; it ends, and its layer's entry empties, with its last.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/SlotList.h"

class CBillboardGroup : public CEffect {
  public:
    // Into its layer's group (made when missing); a billboard already in a
    // group is returned as is. Null, with the billboard deleted, when no
    // group can be had.
    static CBillboard* Add(CBillboard* billboard);
    // Added, then given the named picture of the effect folder (field
    // divisor, format from the image, shared): without it, it draws untextured.
    static CBillboard* AddWithTexture(const char* textureName, CBillboard* billboard);
    // Out of its group and deleted; false, with "CBillboard: UnRegist error."
    // logged, when its group does not hold it (it is deleted all the same).
    static bool UnRegist(CBillboard* billboard);
    // The group of a layer, or null.
    static CBillboardGroup* Get(int32_t layer);

    explicit CBillboardGroup(int32_t layer);
    ~CBillboardGroup() override;

    bool Update(float dt) override;
    bool Draw() override;

    SlotList<CBillboard> billboards;
    int32_t groupLayer;

  private:
    void Release(CBillboard* billboard);
    void Flush();

    // The batch being gathered.
    DWORD batchFvf = 0;
    UINT batchStride = 0;
    uint8_t batchDepth = 1;
    D3DTexture* batchTexture = nullptr;
    int pending = 0;
};

// Through the group of its layer; deleted only when that group is missing.
bool CBillboard_UnRegistByLayer(CBillboard* billboard);

// Batch limits of the shared draw memory.
constexpr int BILLBOARD_BATCH_QUADS = 256;
constexpr int BILLBOARD_BATCH_VERTICES = 4 * BILLBOARD_BATCH_QUADS;
// The triangle-list indices of a full batch of quads (quad k: 4k, 4k+1,
// 4k+2, 4k+2, 4k+1, 4k+3), for every drawer of screen billboards.
const uint16_t* Billboard_QuadIndices();
