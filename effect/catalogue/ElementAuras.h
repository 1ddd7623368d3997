// The element auras: rune streaks and spinning crosses rising around the
// target (CRisingRunes), or sparks with trails and turning wind swirls
// falling onto a ring around it (CFallingSwirls), each in an element colour.
// Effect numbers 28, 31, 32, 34, 35, 37, 38, 40, 41, 43, 44, 58, 169-173 and
// 197-200, one controller per target; only the last target's plays sounds.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CRisingRunes : public CCatalogueController {
  public:
    CRisingRunes(const D3DXVECTOR3& position, D3DCOLOR colour, float scale, bool isLast);
    bool Update(float dt) override;

    D3DCOLOR colour;
    float carry[2] = {0, 0}; // rune streaks, crosses
};

class CFallingSwirls : public CCatalogueController {
  public:
    CFallingSwirls(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, D3DCOLOR fadeColour,
                   bool isLast);
    bool Update(float dt) override;

    D3DCOLOR colour;
    D3DCOLOR fadeColour;     // what the swirls turn to
    float carry[2] = {0, 0}; // sparks, swirls
};

CRisingRunes* RisingRunes_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour);
CFallingSwirls* FallingSwirls_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour,
                                     D3DCOLOR fadeColour);

void ElementAuras_Register();
