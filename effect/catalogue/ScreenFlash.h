// A flash of colour over the whole screen, drawn after everything else
// (blended in, added, or darkening the screen by the colour); a unit sprite
// that hops about and then flies off, for a finisher's crowd; the screen's
// width scale; and numbers 86-88, which hand their points to the launchers
// of other numbers with fixed arguments.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class Billboard;

class CScreenFlash : public CEffect {
  public:
    // Blend mode 1 blends the colour in, 2 adds it, 3 darkens by it.
    CScreenFlash(float duration, D3DCOLOR colour, int32_t blendMode);
    bool Update(float dt) override;
    bool Draw() override;

    // The colour the fill is drawn with at the effect's time now.
    D3DCOLOR FillColour() const;

    float duration;
    D3DCOLOR colour;
    int32_t colourAlpha;
    int32_t blendMode;
    EffectTrack<float> alphaTrack; // fade-in and fade-out fractions
};

CScreenFlash* ScreenFlash_Launch(float duration, float fadeIn, float fadeOut, D3DCOLOR colour,
                                 int32_t blendMode);

class CCharacterSprite : public CEffect {
  public:
    // Runs back and forth between start and turn point with two hops for
    // the run time, then flies to the goal over the leave time. The angle
    // a caller may draw for it is kept and not used.
    CCharacterSprite(int32_t character, float runTime, float leaveTime, const D3DXVECTOR3& start,
                     const D3DXVECTOR3& turnPoint, const D3DXVECTOR3& goal, float hopHeight,
                     float spriteScale, float angle = 0.0f);
    ~CCharacterSprite() override;
    bool Update(float dt) override;

    // Where the sprite's foot is at e seconds.
    D3DXVECTOR3 PositionAt(float e) const;

    float runTime, leaveTime;
    D3DXVECTOR3 start, turnPoint, goal;
    float hopHeight;
    float secondHopAt;
    float laps;
    Billboard* sprite = nullptr;
    float angle;
};

// The display width in pixels over 800.
float ScreenWidthScale();

void ScreenFlash_Register();
