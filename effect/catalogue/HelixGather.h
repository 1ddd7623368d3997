// One spell in four strengths and two colour schemes (effect numbers 19-21,
// 68, 161-168): a double helix of crosses and sparks spirals down into the
// target and bursts into a fountain of crosses that twinkle away; stronger
// forms add rising light columns, a swarm of cross flares and an orb that
// descends onto the target. Each layer is a controller of its own on the
// same target; only the last target's controllers play sounds.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CHelixGatherBurst : public CCatalogueController {
  public:
    // The light flash only when `lightFlash` is set.
    CHelixGatherBurst(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR crossColour,
                      D3DCOLOR sparkColour, bool lightFlash);
    bool Update(float dt) override;

    int32_t phase = 0; // 0 gather, 1 burst, 2 twinkle; each restarts the clock
    D3DCOLOR crossColour;
    D3DCOLOR sparkColour;
    float carry[4] = {0, 0, 0, 0}; // crosses, sparks, twinkles, ground glows

  private:
    bool Gather(float dt);
    bool Burst(float dt);
    bool Twinkle(float dt);
};

class CRisingLightColumns : public CCatalogueController {
  public:
    CRisingLightColumns(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour);
    bool Update(float dt) override;

    D3DCOLOR colour;
};

class CCrossFlareSwarm : public CCatalogueController {
  public:
    CCrossFlareSwarm(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour);
    bool Update(float dt) override;

    D3DCOLOR colour;
    float carry = 0;
};

class CDescendingOrb : public CCatalogueController {
  public:
    CDescendingOrb(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, bool isLast);
    bool Update(float dt) override;

    D3DCOLOR colour;
    float carry = 0;
};

// Where the helix's emission at moment u (0 to 0.9 s of the gather) is: the
// centre of the spiral and the radial offset of its two strands.
void HelixGather_Point(const D3DXVECTOR3& position, float size, float u, D3DXVECTOR3* centre,
                       D3DXVECTOR3* radial);

void HelixGather_Register();
