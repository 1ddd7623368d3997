// A shape mesh drawn as one world-space effect over its lifetime: moved,
// scaled and turned about its axis by tracks, its two row colours and its
// alpha faded by tracks (the mesh refilled only when they change), its
// texture window scrolled through the texture matrix, optionally cut by a
// clip plane. The catalogue builds the mesh and loads the texture right
// after constructing it.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/ShapeMesh.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

struct ShapeDesc {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    float rotation = 0;   // about the effect's axis
    D3DCOLOR colourA = 0; // row 0
    D3DCOLOR colourB = 0; // the last row
    UVRect uv{0, 0, 1, 1};

    ShapeDesc() = default;
    // Both colours take the one given.
    ShapeDesc(const D3DXVECTOR3& position, float scale, float rotation, D3DCOLOR colour, const UVRect& uv);
    ShapeDesc(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float rotation, D3DCOLOR colour,
              const UVRect& uv);
};

class CShapeEffect : public CEffect {
  public:
    // Called when the lifetime is over: true keeps the effect.
    using FinishFn = bool (*)(CShapeEffect* effect);

    CShapeEffect(const ShapeDesc& desc, float lifetime, int32_t layer);
    ~CShapeEffect() override;

    bool Update(float dt) override;
    bool Draw() override;

    // The alpha byte of the base's first or second colour.
    void SetAlphaA(uint32_t alpha);
    void SetAlphaB(uint32_t alpha);
    // Given, +Y is turned onto the axis (then the rotation is about the
    // turned +Y); null: the shape turns about the axis itself.
    void SetAxis(const D3DXVECTOR3* axis);
    // The named picture of the effect folder (field divisor).
    bool LoadTexture(const char* name);
    // Scale, the rotation of Draw, translation.
    D3DXMATRIX WorldMatrix() const;

    ShapeDesc base;
    float lifetime;
    CShapeMesh mesh;
    D3DTexture* texture = nullptr;
    D3DXVECTOR3 position;
    D3DXVECTOR3 scale;
    D3DXVECTOR3 axis{0, 1, 0};
    float rotation;
    D3DCOLOR colourA;
    D3DCOLOR colourB;
    UVRect uv;
    EaseFn gradientEasing = Ease_Linear; // the colours down the rows
    EaseFn alphaEasing = Ease_Linear;
    uint8_t faceCamera = 0; // +Y then turned onto the reversed view direction
    uint8_t axisMode = 0;
    uint8_t cullCCW = 0; // 0: both sides drawn
    uint8_t depthTest = 1;
    uint8_t clipEnabled = 0;
    float clipPlane[4] = {0, 0, 0, 0};
    int32_t addressMode = D3DTADDRESS_WRAP;
    FinishFn onFinished = nullptr;
    EffectTrack<D3DXVECTOR3> positionTrack;
    EffectTrack<D3DXVECTOR3> scaleTrack;
    EffectTrack<float> rotationTrack;
    EffectTrack<UVRect> uvTrack;
    EffectTrack<D3DXCOLOR> colourATrack;
    EffectTrack<D3DXCOLOR> colourBTrack;
    EffectTrack<float> alphaTrack; // a factor on the base alphas, from 1
};
