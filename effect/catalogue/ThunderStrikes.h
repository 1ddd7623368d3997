// Controllers that land a spell on a target in a short rhythmic sequence:
// lightning striking from above (8, 49), rays pulsing out (83), rings
// rippling from the feet (81), a magic circle standing up before the camera
// (104), a spiral magic circle (84) and the ray burst the others start. None
// is drawn itself; each keeps its pictures loaded while it runs.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CThunderStrike : public CEffect {
  public:
    // Variant 0 keeps the bolts' own picture; another shows "thunder_<v>".
    CThunderStrike(const D3DXVECTOR3& position, int32_t variant, D3DCOLOR colour, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    int32_t strikeCount = 0;
    int32_t variant;
    D3DCOLOR colour;
    char boltTexture[16];

  private:
    void Bolt(const D3DXVECTOR3& start, float width);
};

class CRayPulse : public CEffect {
  public:
    CRayPulse(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    float size; // the scale x 0.75
};

class CGroundWaveRings : public CEffect {
  public:
    CGroundWaveRings(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    float scale;
    int32_t outerCount = 0;
    int32_t innerCount = 0;
};

class CRayBurst : public CEffect {
  public:
    // Mode 0 grows its rays out, mode 1 shrinks them in.
    CRayBurst(float duration, float interval, const D3DXVECTOR3& position, float length, float width,
              D3DCOLOR colour, int32_t mode);
    bool Update(float dt) override;

    EffectResourceList resources;
    float duration, interval;
    D3DXVECTOR3 position;
    float length, width;
    D3DCOLOR colour;
    int32_t mode;
};

class CReciteCircle : public CEffect {
  public:
    CReciteCircle(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
    bool Update(float dt) override;
    // The three glows about the centre as a circle stands up.
    void Glows();

    EffectResourceList resources;
    D3DXVECTOR3 position;
    float scale;
    D3DCOLOR colour;
    int32_t circleCount = 0;

  private:
    void Circle(int32_t which);
};

class CSpiralMagicCircle : public CEffect {
  public:
    CSpiralMagicCircle(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    float scale;
    int32_t spirals = 0;
    int32_t tubes = 0;
};

CRayBurst* RayBurst_Launch(float duration, float interval, const D3DXVECTOR3& position, float length,
                           float width, D3DCOLOR colour, int32_t mode);
// The axis of the standing circle: +Y turned about z by the roll, about +Y
// by the camera's yaw and about the camera's right vector by the tilt plus
// the camera's pitch.
D3DXVECTOR3 ReciteCircle_Axis(float roll, float tilt);
// The recite circle of number 104 at the point.
CReciteCircle* ReciteCircle_Launch(const D3DXVECTOR3& position);

void ThunderStrikes_Register();
