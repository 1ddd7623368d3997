// Controllers that throw out smoke and fire puffs for a while: the dust ring
// that spreads where something lands (effect 180), an expanding ring of fire
// puffs, and the fire vortex that spirals onto its target and bursts. Each
// keeps its pictures loaded while it runs.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CSmokeRing : public CEffect {
  public:
    // The short form starts a third grown and puffs for 0.4 s.
    CSmokeRing(const D3DXVECTOR3& position, float radius, D3DCOLOR colour, bool shortForm);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    float timeScale = 1.0f;
    float interval;
    float startRadius = 0;
    float radius;
    D3DCOLOR colour;
    float alpha;
};

class CFireRing : public CEffect {
  public:
    // Mode 0 a flat ring, mode 1 a sphere shell.
    CFireRing(float duration, const D3DXVECTOR3& position, float puffSize, float startRadius, float endRadius,
              int32_t mode, D3DCOLOR colour);
    bool Update(float dt) override;

    EffectResourceList resources;
    float duration;
    D3DXVECTOR3 position;
    float puffSize;
    float startRadius, endRadius;
    int32_t mode;
    D3DCOLOR colour;
    uint8_t puffDepthTest = 1; // off: the puffs show through the field
};

class CFireBlast : public CEffect {
  public:
    CFireBlast(const D3DXVECTOR3& position, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    int32_t swirls = 0;
};

class CFireVortex : public CEffect {
  public:
    CFireVortex(const D3DXVECTOR3& position, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 position;
    bool isLast;
};

CSmokeRing* SmokeRing_Launch(const D3DXVECTOR3& position, float radius, D3DCOLOR colour, bool shortForm);
// In the fire colour, RGB (200, 80, 50).
CFireRing* FireRing_Launch(float duration, const D3DXVECTOR3& position, float puffSize, float startRadius,
                           float endRadius, int32_t mode);
CFireRing* FireRing_LaunchColour(float duration, const D3DXVECTOR3& position, float puffSize,
                                 float startRadius, float endRadius, int32_t mode, D3DCOLOR colour);
CFireVortex* FireVortex_Launch(const D3DXVECTOR3& position, bool isLast);
CFireBlast* FireBlast_Launch(const D3DXVECTOR3& position, bool isLast);

void SmokeRings_Register();
