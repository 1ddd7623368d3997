// Spells that burst in light at each target for half a second to a second:
// flat rings opening toward the viewer, glows, crosses and streams of thin
// streaks. The launch passes the colours, so one class serves several
// effect numbers: rising streaks (16, 22, 73), three shrinking rings (17,
// 23, 48, 69) and a falling shower (74). The prism ray burst belongs to the
// same kind; no number launches it.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CRisingStreakBurst : public CCatalogueController {
  public:
    CRisingStreakBurst(const D3DXVECTOR3& position, float scale, bool playSounds, D3DCOLOR colourA,
                       D3DCOLOR colourB);
    bool Update(float dt) override;

    D3DCOLOR colourA, colourB; // the main and the second colour
    float scale;
    float carry = 0;
};

class CTripleRingFlash : public CCatalogueController {
  public:
    CTripleRingFlash(const D3DXVECTOR3& position, float scale, bool playSounds, D3DCOLOR colour);
    bool Update(float dt) override;

    D3DCOLOR colour;
    int32_t rings = 0;
};

class CFallingLightShower : public CCatalogueController {
  public:
    CFallingLightShower(const D3DXVECTOR3& position, float scale, bool playSounds, D3DCOLOR colour);
    bool Update(float dt) override;

    D3DCOLOR colour;
    float carry = 0;
};

class CPrismRayBurst : public CCatalogueController {
  public:
    CPrismRayBurst(const D3DXVECTOR3& position, float scale, bool playSounds);
    bool Update(float dt) override;

    float carry = 0;
};

constexpr float RISING_STREAK_END = 0.45f;
constexpr float TRIPLE_RING_END = 0.66f;
constexpr float FALLING_SHOWER_END = 0.75f;
constexpr float PRISM_RAY_END = 0.4f;

CRisingStreakBurst* RisingStreakBurst_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                             D3DCOLOR colourA, D3DCOLOR colourB);
CTripleRingFlash* TripleRingFlash_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                         D3DCOLOR colour);
CFallingLightShower* FallingLightShower_Launch(const D3DXVECTOR3& position, float scale, bool playSounds,
                                               D3DCOLOR colour);
// Kept with its kind; nothing calls it.
CPrismRayBurst* PrismRayBurst_Launch(const D3DXVECTOR3& position, float scale, bool playSounds);

// 16, 17, 22, 23, 48, 69, 73, 74.
void LightBursts_Register();
