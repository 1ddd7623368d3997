// Distortions of the picture already drawn: the screen is captured into the
// effect render target and laid back over a world point on a flat disc whose
// vertices sample where they would land undisturbed, then the vertices move
// (a swirl for the twist, a vertical wave for the ripple). Layer 4.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/ShapeMesh.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

class CScreenDistortion : public CEffect {
  public:
    CScreenDistortion(float lifetime, const D3DXVECTOR3& position, float radius, float parameter,
                      uint8_t alpha, int32_t faceCamera);
    ~CScreenDistortion() override;

    bool Update(float dt) override;
    bool Draw() override;

    float lifetime;
    D3DXVECTOR3 position;
    float radius;
    float parameter;
    int32_t faceCamera;
    CShapeMesh mesh;
    D3DTexture* target = nullptr;

  protected:
    // The tilt the facing rotation takes off the camera's pitch.
    virtual float Tilt() const = 0;
    // The disc back to flat before the texture coordinates are taken.
    virtual void ResetDisc(ShapeVertex* v) const = 0;
    // The disc moved for t = elapsed / lifetime and e = Ease_Sine (t).
    virtual void Displace(ShapeVertex* v, float t, float e) const = 0;
    virtual const char* SetTextureError() const = 0;
};

class CRipple : public CScreenDistortion {
  public:
    CRipple(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha, int32_t faceCamera);
    float speed = 1.0f;

  protected:
    float Tilt() const override;
    void ResetDisc(ShapeVertex* v) const override;
    void Displace(ShapeVertex* v, float t, float e) const override;
    const char* SetTextureError() const override { return "CRipple::Draw: SetTexture: error."; }
};

class CTwist : public CScreenDistortion {
  public:
    CTwist(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha, int32_t faceCamera);

  protected:
    float Tilt() const override;
    void ResetDisc(ShapeVertex* v) const override;
    void Displace(ShapeVertex* v, float t, float e) const override;
    const char* SetTextureError() const override { return "CTwist::Draw: SetTexture: error."; }
};

// Null when the disc cannot be built.
CRipple* Effect_LaunchRipple(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha,
                             int32_t faceCamera);
CTwist* Effect_LaunchTwist(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha,
                           int32_t faceCamera);
