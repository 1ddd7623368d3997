// The timelines of two cinematic finishers that follow the finisher intro:
// number 50 brings a dark vortex into the sky over the targets and drives a
// beam of light down onto them, with bolts all around; number 70 lifts a
// rain of stones out of the ground around them while explosions bloom.
#pragma once

#include <cstdint>

#include "effect/catalogue/Finisher.h"
#include "effect/framework/EffectHandle.h"
#include "platform/d3dx9/math.h"

class CTrailRibbon;

class CSkyBeamFinisher : public CFinisher {
  public:
    explicit CSkyBeamFinisher(const D3DXVECTOR3& centre);
    bool Update(float dt) override;

    // The sky point the vortex turns at and the beam comes down from.
    D3DXVECTOR3 SkyPoint() const { return centre + D3DXVECTOR3(0, height, 0); }

    D3DXVECTOR3 centre;
    float scale = 1.0f;
    float height = 100;
    float cameraHeight = 200; // read by the camera script
    // The beam ends by itself and the manager deletes it, maybe first.
    EffectHandle<CTrailRibbon> beam;
    uint32_t boltCount = 0;

  private:
    void Vortex();
    void BeamArrives();
    void Flare();
    void Descend(float dt);
    void BoltBursts(float dt);
};

class CSpaceStoneFinisher : public CFinisher {
  public:
    explicit CSpaceStoneFinisher(const D3DXVECTOR3& centre);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float scale = 1.0f;
    uint32_t counter = 0; // its lowest bit alternates the pillars' debris
    float groundPlane[4]; // through the centre, facing up: the stones' clip plane

  private:
    void Stone();
    void Blasts();
};

constexpr float SKY_BEAM_FINISHER_END = 8.5f;
constexpr float SPACE_STONE_FINISHER_END = 7.5f;
// Stones rise while the clock is below this, one every 0.03 s.
constexpr float SPACE_STONE_RAIN_END = 4.4f;

CEffect* SkyBeamFinisher_Launch(const D3DXVECTOR3& centre);
CEffect* SpaceStoneFinisher_Launch(const D3DXVECTOR3& centre);

// The follow-ups of the intros of 50 and 70.
void FinisherTimelines_Register();
