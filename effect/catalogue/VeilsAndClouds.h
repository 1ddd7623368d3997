// Five single-purpose controllers of the second family, one per target:
// a screen-wide colour wash with drifting smoke in a light and a dark form
// (36, 39), many-coloured motes pouring into the target and swirls bursting
// out (42), dark green puffs rising from a spreading patch (45), flakes
// drifting down and flying out again (29, and with a column of star flares
// and widening rings, 30 and 59). Only the last target's play sounds.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CSmokeVeil : public CCatalogueController {
  public:
    CSmokeVeil(float x, float y, float z, float scale, D3DCOLOR colour, uint32_t alphaMax, int32_t veilLayer,
               bool isLast);
    bool Update(float dt) override;

    float veilTime; // when the wash is laid: at once on layer 2, later on the others
    D3DCOLOR colour;
    uint32_t alphaMax;
    int32_t veilLayer; // of everything it spawns
    float carry = 0;
};

class CPrismBurst : public CCatalogueController {
  public:
    CPrismBurst(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    float carry[2] = {0, 0}; // motes, swirls
};

class CPoisonCloud : public CCatalogueController {
  public:
    CPoisonCloud(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    float puffScale;
    float carry = 0;
};

class CFlakeShower : public CCatalogueController {
  public:
    CFlakeShower(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    float carry[3] = {0, 0, 0}; // falling flakes, rising flakes, crosses
};

class CStarColumn : public CCatalogueController {
  public:
    CStarColumn(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    float carry[2] = {0, 0}; // star flares, rings
};

// The puffs of one emission of the poison cloud at `elapsed`: one, two,
// then three as it ages.
uint32_t PoisonCloud_PuffsAt(float elapsed);
// The time between two of its emissions.
float PoisonCloud_Interval(float puffScale);

CSmokeVeil* SmokeVeil_Launch(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, uint32_t alphaMax,
                             int32_t veilLayer, bool isLast);
CPrismBurst* PrismBurst_Launch(const D3DXVECTOR3& position, float scale, bool isLast);
// The prism burst at a point, full size and heard.
CPrismBurst* PrismBurst_LaunchAt(const D3DXVECTOR3& position);
CPoisonCloud* PoisonCloud_Launch(const D3DXVECTOR3& position, float scale, bool isLast);
CFlakeShower* FlakeShower_Launch(const D3DXVECTOR3& position, float scale, bool isLast);
CStarColumn* StarColumn_Launch(const D3DXVECTOR3& position, float scale, bool isLast);

void VeilsAndClouds_Register();
