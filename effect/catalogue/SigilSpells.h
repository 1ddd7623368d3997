// Spells of about a second at each target built from turning pictures
// rather than meshes: magic circles that spin while they shrink or grow (25,
// 26), crosses and glyphs that rain from the caster onto the target (18),
// rising water rings and splashes (27), a green sigil with a turning tube
// (53, a small silent one inside a large one) and a column of wind swirls
// (54).
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CSpinningSigil : public CCatalogueController {
  public:
    CSpinningSigil(const D3DXVECTOR3& position, float scale, bool playSounds, bool shrinks, D3DCOLOR colour,
                   D3DCOLOR colour2, D3DCOLOR colour3);
    bool Update(float dt) override;

    D3DCOLOR colour;  // the two first circles and the balls
    D3DCOLOR colour2; // the layer-3 circles
    D3DCOLOR colour3; // the other stream
    uint8_t shrinks;
    float carry[2] = {0, 0};
};

class CChantGlyphRain : public CCatalogueController {
  public:
    CChantGlyphRain(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale, bool playSounds);
    bool Update(float dt) override;

    D3DXVECTOR3 source; // `position` is the target
    float carry[2] = {0, 0};
};

class CRisingBlueFountain : public CCatalogueController {
  public:
    // No scale: its sizes are fixed.
    CRisingBlueFountain(const D3DXVECTOR3& position, bool playSounds);
    bool Update(float dt) override;

    float carry[3] = {0, 0, 0};
};

class CGreenSigil : public CCatalogueController {
  public:
    CGreenSigil(const D3DXVECTOR3& position, float scale, bool playSounds);
    bool Update(float dt) override;

    float carry[2] = {0, 0};
};

class CWindVortex : public CCatalogueController {
  public:
    CWindVortex(const D3DXVECTOR3& position, float scale, bool playSounds);
    bool Update(float dt) override;

    float carry = 0;
};

constexpr float SPINNING_SIGIL_END = 0.8f;
constexpr float GLYPH_RAIN_END = 1.0f;
constexpr float BLUE_FOUNTAIN_END = 1.0f;
constexpr float GREEN_SIGIL_END = 0.8f;
constexpr float WIND_VORTEX_END = 1.3f;

CSpinningSigil* SpinningSigil_Launch(const D3DXVECTOR3& position, float scale, bool playSounds, bool shrinks,
                                     D3DCOLOR colour, D3DCOLOR colour2, D3DCOLOR colour3);
CChantGlyphRain* ChantGlyphRain_Launch(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale,
                                       bool playSounds);
CRisingBlueFountain* RisingBlueFountain_Launch(const D3DXVECTOR3& position, bool playSounds);
CGreenSigil* GreenSigil_Launch(const D3DXVECTOR3& position, float scale, bool playSounds);
CWindVortex* WindVortex_Launch(const D3DXVECTOR3& position, float scale, bool playSounds);

// 18, 25, 26, 27, 53, 54.
void SigilSpells_Register();
