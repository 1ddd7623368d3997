/*
 * Holds the live billboards in one group per layer and draws them in batches. Add hands a
 * billboard to its layer's group, creating the group when needed; Update ages the billboards and
 * releases the finished ones; Draw has each write its vertices into one shared array, which Flush
 * sends to the device whenever texture, depth test or format changes or the array is full. A group
 * owns what it holds, except that billboards flagged KEEP go back to their owner on release.
 */
#include "effect/framework/BillboardGroup.h"

#include <new>

#include "effect/framework/EffectLoad.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/RenderStateGuards.h"
#include "sprite/DeviceGuards.h"

namespace {

// A slot is null until the first Add on its layer, and the group's destructor empties it again, so
// a later Add builds a fresh group.
CBillboardGroup* Groups[BILLBOARD_LAYER_COUNT] = {};

// One vertex array for every group, wide enough for the widest vertex.
alignas(16) unsigned char Vertices[BILLBOARD_BATCH_VERTICES * sizeof(BillboardScreenVertex)];

// Quad k: 4k, 4k+1, 4k+2, 4k+2, 4k+1, 4k+3. 0xFFFF first: not built yet.
uint16_t Indices[BILLBOARD_BATCH_QUADS * 6] = {0xFFFF};

void BuildIndices() {
    // The first real index is 0, so the marker vanishes with the first build and later calls
    // return at once. Quad 1 becomes 4, 5, 6, 6, 5, 7.
    if (Indices[0] != 0xFFFF) return;
    for (int k = 0; k < BILLBOARD_BATCH_QUADS; ++k) {
        const auto v = static_cast<uint16_t>(4 * k);
        uint16_t* q = Indices + 6 * k;
        q[0] = v;
        q[1] = static_cast<uint16_t>(v + 1);
        q[2] = static_cast<uint16_t>(v + 2);
        q[3] = static_cast<uint16_t>(v + 2);
        q[4] = static_cast<uint16_t>(v + 1);
        q[5] = static_cast<uint16_t>(v + 3);
    }
}

bool ValidLayer(int32_t layer) {
    return layer >= 0 && layer < BILLBOARD_LAYER_COUNT;
}

const SamplerStateValue DrawSamplers[] = {
    {0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
};
// Flush sets the depth state again for each batch. Listing it here is what gets the caller's value
// restored afterwards.
const RenderStateValue DrawStates[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_LIGHTING, FALSE},
};

} // namespace

const uint16_t* Billboard_QuadIndices() {
    BuildIndices();
    return Indices;
}

CBillboardGroup* CBillboardGroup::Get(int32_t layer) {
    return ValidLayer(layer) ? Groups[layer] : nullptr;
}

CBillboardGroup::CBillboardGroup(int32_t layer) : CEffect(layer, 0.0f, true), groupLayer(layer) {
    BuildIndices();
}

CBillboardGroup::~CBillboardGroup() {
    billboards.ForEach([this](CBillboard* b) { Release(b); }, 0, billboards.Count());
    billboards.Clear();
    // The slot is cleared only if it still points to this group, so destroying another instance
    // can't unhook the registered one.
    if (ValidLayer(groupLayer) && Groups[groupLayer] == this) Groups[groupLayer] = nullptr;
}

// Out of the group: deleted, or left to its owner when kept.
void CBillboardGroup::Release(CBillboard* billboard) {
    if (!billboard) return;
    // Removal comes first because it reads the slot from the billboard, which may be deleted just
    // below.
    billboards.Remove(billboard->slot);
    if (billboard->flags & BILLBOARD_FLAG_KEEP) {
        billboard->flags &= ~BILLBOARD_FLAG_IN_GROUP;
        // With UPDATED set, a kept billboard that is added again takes full time steps from its
        // first Update.
        billboard->flags |= BILLBOARD_FLAG_UPDATED;
    } else {
        delete billboard;
    }
}

// Takes ownership even on failure: with a bad layer or no memory the billboard is deleted and null
// returned. Adding one already in a group changes nothing.
CBillboard* CBillboardGroup::Add(CBillboard* billboard) {
    if (!billboard) return nullptr;
    if (billboard->flags & BILLBOARD_FLAG_IN_GROUP) return billboard;
    // UnRegist finds the group through this same field, so the layer must not change while the
    // billboard is in a group.
    const int32_t layer = billboard->layer;
    CBillboardGroup* group = Get(layer);
    if (!group && ValidLayer(layer)) group = Groups[layer] = new (std::nothrow) CBillboardGroup(layer);
    if (!group) {
        delete billboard;
        return nullptr;
    }
    // Layer 1 keeps creation order.
    billboard->slot = layer == 1 ? group->billboards.Append(billboard) : group->billboards.Add(billboard);
    billboard->flags |= BILLBOARD_FLAG_IN_GROUP;
    return billboard;
}

CBillboard* CBillboardGroup::AddWithTexture(const char* textureName, CBillboard* billboard) {
    CBillboard* added = Add(billboard);
    // Loaded only after a successful Add, as a refused billboard no longer exists.
    if (added) Effect_LoadTexture(&added->texture, textureName);
    return added;
}

// Deletes any non-null billboard whatever the result, KEEP or not, so the caller's pointer is dead
// afterwards. False for a non-null one means its group did not hold it at the recorded slot.
bool CBillboardGroup::UnRegist(CBillboard* billboard) {
    if (!billboard) return false;
    if (!(billboard->flags & BILLBOARD_FLAG_IN_GROUP)) {
        delete billboard;
        return true;
    }
    CBillboardGroup* group = Get(billboard->layer);
    if (group && group->billboards.Get(billboard->slot) == billboard) {
        group->billboards.Remove(billboard->slot);
        delete billboard;
        return true;
    }
    Log_Printf("CBillboard: UnRegist error.");
    delete billboard;
    return false;
}

bool CBillboard_UnRegistByLayer(CBillboard* billboard) {
    if (!billboard) return false;
    CBillboardGroup* group = CBillboardGroup::Get(billboard->layer);
    // Without a group on that layer the billboard is deleted quietly, where UnRegist would log an
    // error for one still flagged as in a group.
    if (!group) {
        delete billboard;
        return true;
    }
    return CBillboardGroup::UnRegist(billboard);
}

bool CBillboardGroup::Update(float dt) {
    billboards.ForEach(
        [this, dt](CBillboard* b) {
            if (!b) return;
            // The first step is zero, so a new billboard begins at the start of its tracks however
            // long the frame was.
            const float step = (b->flags & BILLBOARD_FLAG_UPDATED) ? dt : 0.0f;
            b->elapsed += step;
            if (b->Update(step))
                b->flags |= BILLBOARD_FLAG_UPDATED;
            else
                Release(b);
        },
        0, billboards.Count());
    return !billboards.IsEmpty();
}

void CBillboardGroup::Flush() {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (pending > 0 && device) {
        device->SetFVF(batchFvf);
        D3D_SetTexture(0, batchTexture);
        device->SetRenderState(D3DRS_ZENABLE, batchDepth ? D3DZB_TRUE : D3DZB_FALSE);
        // Pending counts vertices, four to a quad of two triangles, so 12 vertices make 6
        // triangles.
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(pending),
                                       static_cast<UINT>(pending / 2), Indices, D3DFMT_INDEX16, Vertices,
                                       batchStride);
    }
    // Reset even without a device, so undrawn vertices are dropped instead of filling the array.
    pending = 0;
}

bool CBillboardGroup::Draw() {
    if (billboards.IsEmpty()) return true;
    const SamplerStateSetter samplers(DrawSamplers, 2);
    const RenderStateSetter states(DrawStates, 2);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const TransformGuard world(D3DTS_WORLD, identity);
    // The vertex format and texture the batches set are put back too.
    const FvfGuard fvf;
    const TextureStageGuard stage(0);
    pending = 0;
    bool started = false;
    billboards.ForEach(
        [&](CBillboard* b) {
            if (!b) return;
            // One added since the last Update has not been evaluated, so a zero step prepares it
            // before its vertices are written.
            if (!(b->flags & BILLBOARD_FLAG_UPDATED) && !b->Update(0)) {
                Release(b);
                return;
            }
            const DWORD format = b->GetFVF();
            // Billboards are taken in list order without sorting, so only neighbours with equal
            // state share a call. The started flag forces the first one to set the batch fields,
            // which may be left over from an earlier draw.
            if (!started || b->texture != batchTexture || b->depthTest != batchDepth || format != batchFvf ||
                pending + 4 > BILLBOARD_BATCH_VERTICES) {
                // Has to precede the assignments, because Flush draws the waiting vertices with
                // the old batch fields.
                Flush();
                batchTexture = b->texture;
                batchDepth = b->depthTest;
                batchFvf = format;
                batchStride = b->GetStride();
                started = true;
            }
            pending += b->WriteVertices(Vertices + static_cast<std::size_t>(pending) * batchStride);
        },
        0, billboards.Count());
    // The loop flushes only on a change or a full array, so the last batch is still waiting here.
    Flush();
    batchTexture = nullptr;
    return true;
}
