// Short strikes at each target, over within a third of a second: a ring of
// light that opens flat toward the camera, sparks and a flash in the
// number's colour (137, 141, 146, 153, 157), two blue shock rings with
// swirling wind flares (138), and a star of crosses that starts two small
// emitters of widening rings (142). Launched once per target without an
// is-last flag: their sounds play for every target.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CImpactBurst : public CCatalogueController {
  public:
    CImpactBurst(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
    // The whole burst is made in the first step, which ends it.
    bool Update(float dt) override;

    D3DCOLOR colour;
};

class CBlueShockRing : public CCatalogueController {
  public:
    CBlueShockRing(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    int32_t waves = 0;
    float carry = 0;
};

class CCrossBurst : public CCatalogueController {
  public:
    CCrossBurst(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    int32_t waves = 0;
};

class CRingPulseEmitter : public CCatalogueController {
  public:
    CRingPulseEmitter(const D3DXVECTOR3& position, float size, float duration, float interval);
    bool Update(float dt) override;

    float duration, interval;
    float carry = 0;
};

constexpr float BLUE_SHOCK_END = 0.25f;
constexpr float CROSS_BURST_END = 0.15f;

CImpactBurst* ImpactBurst_Launch(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
CBlueShockRing* BlueShockRing_Launch(const D3DXVECTOR3& position, float scale);
CCrossBurst* CrossBurst_Launch(const D3DXVECTOR3& position, float scale);
CRingPulseEmitter* RingPulseEmitter_Launch(const D3DXVECTOR3& position, float size, float duration,
                                           float interval);

// 137, 138, 141, 142, 146, 153, 157.
void ImpactBursts_Register();
