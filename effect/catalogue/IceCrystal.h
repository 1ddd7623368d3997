// Effect 12: an ice crystal grown out of the ground at each target, cut off
// at ground level, with two waves of ground rings and flashes and a closing
// shatter of sparkles. It runs on a clock 1.2 times the battle's.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3dx9/math.h"

class CIceCrystal : public CEffect {
  public:
    CIceCrystal(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;
    // The mesh above the ground plane only.
    bool Draw() override;

    EffectModel mesh;
    D3DXVECTOR3 centre;
    float scale = 1.3f;
    float radius = 0;
    float height = 0;
    int32_t reserved = 0;
    D3DXPLANE groundPlane;
    int32_t isLast;

  private:
    void RingPair(float angle);
};

void IceCrystal_Register();
