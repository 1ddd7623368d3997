// Half-second strikes at each target built mainly from shape meshes:
// columns of light or flame shooting out of the ground, tubes closing into
// narrow spikes, rings spreading over the ground, with glows and wind
// flares: a light pillar burst (139), flame columns (147), a red eruption
// (154) and a storm of rising pillars (155). Launched once per target
// without an is-last flag: their sounds play for every target.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3dx9/math.h"

class CLightPillarBurst : public CCatalogueController {
  public:
    CLightPillarBurst(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    float carry[3] = {0, 0, 0}; // pillars, glow columns, rings
};

class CFlameColumns : public CCatalogueController {
  public:
    CFlameColumns(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    int32_t waves = 0;
    float carry = 0;
};

class CRedEruption : public CCatalogueController {
  public:
    CRedEruption(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    float scale;
    int32_t waves = 0;
    float carry = 0;
};

class CRisingPillarStorm : public CCatalogueController {
  public:
    CRisingPillarStorm(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    float carry[2] = {0, 0}; // rings, wind flares
};

constexpr float LIGHT_PILLAR_END = 0.45f;
constexpr float FLAME_COLUMNS_END = 0.65f;
constexpr float RED_ERUPTION_END = 0.5f;
constexpr float PILLAR_STORM_END = 0.5f;

CLightPillarBurst* LightPillarBurst_Launch(const D3DXVECTOR3& position, float scale);
CFlameColumns* FlameColumns_Launch(const D3DXVECTOR3& position, float scale);
CRedEruption* RedEruption_Launch(const D3DXVECTOR3& position, float scale);
CRisingPillarStorm* RisingPillarStorm_Launch(const D3DXVECTOR3& position, float scale);

// 139, 147, 154, 155.
void PillarStrikes_Register();
