// Particles: small textured quads with a lifetime, moved, sized, turned,
// coloured and faded by their tracks. The screen kind faces the camera and
// is written in screen pixels; the world kind lies in a plane of the world
// (turned along an axis, or about it toward the camera). Billboards live in
// the group of their layer (BillboardGroup.h), which updates and draws them.
#pragma once

#include <cstdint>

#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

struct BillboardDesc {
    D3DXVECTOR3 position; // world point
    D3DXVECTOR2 size;     // half width, half height
    // Anchor in half sizes: the quad spans -(p + 1) h to (1 - p) h per axis.
    D3DXVECTOR2 pivot;
    float rotation; // radians
    D3DCOLOR colour;
    UVRect uv;

    BillboardDesc() = default;
    BillboardDesc(const D3DXVECTOR3& position, const D3DXVECTOR2& size, float rotation, D3DCOLOR colour,
                  const UVRect& uv);
    BillboardDesc(const D3DXVECTOR3& position, const D3DXVECTOR2& size, const D3DXVECTOR2& pivot,
                  float rotation, D3DCOLOR colour, const UVRect& uv);
};

constexpr uint32_t BILLBOARD_FLAG_IN_GROUP = 0x1;
constexpr uint32_t BILLBOARD_FLAG_UPDATED = 0x2;
constexpr uint32_t BILLBOARD_FLAG_KEEP = 0x4; // when dead, left to its owner

constexpr int32_t BILLBOARD_LAYER_COUNT = 6;

// Screen vertices: pixel position, depth, rhw, diffuse, specular (fog in its
// alpha), texture coordinates.
constexpr DWORD BILLBOARD_SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1; // 452
constexpr DWORD BILLBOARD_WORLD_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;     // 450

struct BillboardScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
static_assert(sizeof(BillboardScreenVertex) == 32);

struct BillboardWorldVertex {
    float x, y, z;
    D3DCOLOR diffuse, specular;
    float u, v;
};
static_assert(sizeof(BillboardWorldVertex) == 28);

class CBillboard {
  public:
    CBillboard(const BillboardDesc& desc, float lifetime, int32_t layer);
    virtual ~CBillboard();
    CBillboard& operator=(const CBillboard&) = delete;

    // False when dead (elapsed has reached the lifetime); else the tracks
    // write this frame's values. The group has already advanced elapsed.
    virtual bool Update(float dt);
    // This billboard drawn alone under the current states.
    virtual bool DrawSingle();
    // Its vertices at `out`: 4, or 0 when it is culled.
    virtual int WriteVertices(void* out);
    virtual DWORD GetFVF() const { return BILLBOARD_SCREEN_FVF; }
    virtual UINT GetStride() const { return sizeof(BillboardScreenVertex); }

    // A plain screen billboard copy of this one (tracks included), out of
    // any group, with its own texture reference and the given elapsed time.
    CBillboard* Clone(float elapsedTime) const;
    // Every descriptor, track and state field of the other (its texture
    // reference taken, this one's let go): a recycled particle rebuilt.
    void Assign(const CBillboard& other);

    int32_t slot = -1;
    int32_t layer;
    BillboardDesc base;
    float lifetime;
    float alpha0;
    uint32_t flags = 0;
    float elapsed = 0;
    D3DTexture* texture = nullptr;
    uint8_t depthTest = 1;
    BillboardDesc current;
    EffectTrack<D3DXVECTOR3> positionTrack;
    EffectTrack<D3DXVECTOR2> sizeTrack;
    EffectTrack<D3DXVECTOR2> pivotTrack;
    EffectTrack<float> rotationTrack;
    EffectTrack<D3DXCOLOR> colorTrack;
    EffectTrack<float> alphaTrack;
    EffectTrack<UVRect> uvTrack;

  protected:
    CBillboard(const CBillboard& other); // adds a texture reference
    // Draws `count` vertices written by WriteVertices as the kind draws alone.
    bool DrawVertices(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, int count);
    // The diffuse colour to write: premultiplied in the darkening layer 3.
    D3DCOLOR Diffuse() const;
};

// The corners of a quad at the origin in the order the vertices take them:
// (x0, y0), (x1, y0), (x0, y1), (x1, y1), from half sizes and the pivot,
// turned by the rotation.
void Billboard_Corners(const D3DXVECTOR2& half, const D3DXVECTOR2& pivot, float rotation,
                       float corners[4][2]);
// A world point through the frame snapshot's view x projection: clip x, y, z, w.
D3DXVECTOR4 Billboard_Clip(const D3DXVECTOR3& point);
// Four screen vertices about (x, y) with the texture rectangle's corners.
void Billboard_WriteScreenQuad(BillboardScreenVertex* out, float x, float y, float depth, float rhw,
                               D3DCOLOR diffuse, D3DCOLOR specular, const float corners[4][2],
                               const UVRect& uv);

class CBillboardWorld : public CBillboard {
  public:
    CBillboardWorld(const BillboardDesc& desc, float lifetime, int32_t layer, uint8_t axisMode,
                    const D3DXVECTOR3& axis, uint8_t faceCamera);

    int WriteVertices(void* out) override;
    DWORD GetFVF() const override { return BILLBOARD_WORLD_FVF; }
    UINT GetStride() const override { return sizeof(BillboardWorldVertex); }
    bool DrawSingle() override;
    CBillboardWorld* Clone(float elapsedTime) const;

    // The matrix that places the flat quad: see WriteVertices.
    D3DXMATRIX WorldMatrix() const;

    uint8_t axisMode;
    D3DXVECTOR3 axis;
    uint8_t faceCamera;

  protected:
    CBillboardWorld(const CBillboardWorld& other) = default;
};
