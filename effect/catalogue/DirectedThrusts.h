// A blow that travels through the target along the request's direction: a
// row of rings, stretched tubes and thin spindles (143), or of rings with
// ground glows, wind streaks and sparks beside light columns at the target
// (159). Each emission is placed at its own moment inside the step, so the
// row stays evenly spaced whatever the frame rate, and what is spawned
// shrinks as the wave runs out. Sounds play for every target.
//
// A zero direction leaves every shape upright (+Y) and the row at the
// target; the glows that face the direction lie flat then.
#pragma once

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3dx9/math.h"

class CThrustWave : public CCatalogueController {
  public:
    CThrustWave(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;      // the request's, copied
    float scale;                // `size` is the reach, 15 x scale
    float carry[3] = {0, 0, 0}; // rings, stretched tubes, spindles
};

class CLanceThrust : public CCatalogueController {
  public:
    CLanceThrust(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float scale;                   // `size` is the reach, 12 x scale
    float carry[4] = {0, 0, 0, 0}; // rings, wind streaks, light columns, sparks
};

constexpr float THRUST_WAVE_END = 0.3f;
constexpr float LANCE_THRUST_END = 0.35f;

CThrustWave* ThrustWave_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale);
CLanceThrust* LanceThrust_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale);

// 143, 159.
void DirectedThrusts_Register();
