// The element hits of the battle data: sparks that spiral in onto a target
// and burst out in rings and a cross-shaped flare (`CGatherBurst`), and
// coloured smoke plumes and sparkles that rain down over it
// (`CFallingShower`), in the five element colours. Each is an invisible
// controller with a light flash (the shower shakes the camera too); only the
// last target's controller plays the sounds.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CGatherBurst : public CEffect {
  public:
    CGatherBurst(float duration, const D3DXVECTOR3& position, float scale, D3DCOLOR colour, bool isLast);
    bool Update(float dt) override;

    float duration;
    D3DXVECTOR3 position;
    float scale;
    D3DCOLOR colour;
    float speed = 1.7f;
};

class CFallingShower : public CEffect {
  public:
    CFallingShower(float duration, const D3DXVECTOR3& position, float scale, D3DCOLOR colour, bool isLast);
    bool Update(float dt) override;

    float duration;
    D3DXVECTOR3 position;
    float scale;
    D3DCOLOR plumeColour; // the colour at 0.7 of its alpha
    D3DCOLOR dimColour;   // every channel at half
    float speed = 1.5f;
};

// The element colours.
constexpr D3DCOLOR ELEMENT_RED = 0xFFC83232;
constexpr D3DCOLOR ELEMENT_ORANGE = 0xFFC86432;
constexpr D3DCOLOR ELEMENT_OLIVE = 0xFF969632;
constexpr D3DCOLOR ELEMENT_BLUE = 0xFF3232C8;
constexpr D3DCOLOR ELEMENT_GREEN = 0xFF32C832;

CGatherBurst* GatherBurst_Launch(const D3DXVECTOR3& position, D3DCOLOR colour, bool isLast);
CFallingShower* FallingShower_Launch(const D3DXVECTOR3& position, D3DCOLOR colour, bool isLast);
// The element colour of a number of this family, 0 for others; whether it
// is a shower.
D3DCOLOR GatherBurst_ColourOf(int32_t number, bool* shower);

void GatherBursts_Register();
