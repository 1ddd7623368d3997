// The device state cache of one billboard draw pass: it keeps the bindings in
// force when the pass began, sets textures, buffers, transforms, the viewport
// and blend indices only when they change, and puts the kept bindings back
// when the pass ends. Outside a pass every setter refuses (false) and touches
// nothing.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "sprite/BillboardDrawLists.h"
#include "engine/graphics/ViewSnapshot.h"

class BillboardCore;

// Blend indices of the draw pass (alpha blending enable, source, destination).
enum BillboardBlendIndex : int32_t {
    BILLBOARD_BLEND_NORMAL = 0,
    BILLBOARD_BLEND_NORMAL_SECOND = 1,
    BILLBOARD_BLEND_ADD = 2,
    BILLBOARD_BLEND_DARKEN = 3,
    BILLBOARD_BLEND_NORMAL_THIRD = 4,
    BILLBOARD_BLEND_MULTIPLY = 5,
    BILLBOARD_BLEND_NONE = 6, // none set yet in this pass
};

// The vertex stream 0, index buffer and stage-0 texture of the device, each
// with a reference, and the vertex format.
struct BillboardBindings {
    IDirect3DBaseTexture9* Texture = nullptr;
    IDirect3DVertexBuffer9* Stream = nullptr;
    UINT Offset = 0;
    UINT Stride = 0;
    IDirect3DIndexBuffer9* Indices = nullptr;
    DWORD Fvf = 0;

    // Reads the device's; each binding that cannot be read stays null.
    void Read(IDirect3DDevice9* device);
    // Drops the references.
    void Drop();
    // Takes other's values with their own references.
    void CopyFrom(const BillboardBindings& other);
};

class BillboardRenderState {
  public:
    explicit BillboardRenderState(BillboardCore* core);
    BillboardRenderState(const BillboardRenderState&) = delete;
    BillboardRenderState& operator=(const BillboardRenderState&) = delete;
    ~BillboardRenderState();

    void Begin();
    void End();
    bool IsActive() const { return Active; }

    // Each true when done or when nothing had to be done; false outside a
    // pass or when the device refused.
    bool SetTexture(IDirect3DBaseTexture9* texture);
    bool SetIndices(IDirect3DIndexBuffer9* indices);
    bool SetStream(IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride, DWORD fvf);
    bool SetWorld(const D3DXMATRIX& world);
    bool SetView(const D3DXMATRIX& view);
    bool SetProjection(const D3DXMATRIX& projection);
    bool SetViewport(const D3DVIEWPORT9& viewport);
    // 0 to 5; others are refused.
    bool SetBlend(int32_t index);

    int32_t GetBlend() const { return Blend; }
    uint8_t GetInvalid() const { return Invalid; }
    const BillboardFogState& GetFog() const { return Fog; }
    // The fog colours the darkening blend index switches between.
    D3DCOLOR GetNormalFogColor() const { return Fog.Color; }
    static constexpr D3DCOLOR DarkeningFogColor = 0x00000000;
    void SetOwnerData(void* data) { OwnerData = data; }
    void* GetOwnerData() const { return OwnerData; }
    // The blend indices the pass draws (bit 1 << index).
    DWORD Mask = 0;

  private:
    enum : uint8_t {
        InvalidWorld = 0x01,
        InvalidTexture = 0x02,
        InvalidIndices = 0x04,
        InvalidStream = 0x08,
        InvalidBlend = 0x10,
    };

    BillboardCore* Core;
    void* OwnerData = nullptr;
    bool Active = false;
    BillboardBindings Saved;
    ViewSnapshot Kept; // the device's view when the pass began
    ViewSnapshot View; // the core's view, and what the pass set since
    BillboardBindings Current;
    D3DXMATRIX World;
    int32_t Blend = BILLBOARD_BLEND_NONE;
    uint8_t Invalid = 0x1F;
    BillboardFogState Fog;
};

// Logs "texture: refer change %d", "vertex:  refer change %d" and
// "index:   refer change %d" for each of the three bindings whose reference
// count rises above every count logged before for its kind; nothing bound
// is never logged.
void BillboardRenderState_LogReferences(const BillboardBindings& bindings);
