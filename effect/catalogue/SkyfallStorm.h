// Effect 184, a finisher that starts at once at the targets' centre: for
// 8.75 seconds the camera circles the area while swirling rings and rays
// gather above the centre, spark bolts shoot up from the ground around it,
// bolts fall from the sky onto random cells of the whole board, and a quiet
// last phase lets it all fade. Each phase runs on its own clock, restarted
// when the phase changes.
//
// It holds the camera and dims the field from its constructor to its
// destructor, whether it ends by itself or the battle clears it.
#pragma once

#include <cstdint>

#include "effect/catalogue/Finisher.h"
#include "platform/d3dx9/math.h"

class CSkyfallStorm : public CFinisher {
  public:
    CSkyfallStorm(const D3DXVECTOR3& centre, bool playSounds);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    uint8_t playSounds;
    int32_t phase = 0;
    uint32_t boltCount = 0; // bolts launched in the falling phase
    float scale = 1.0f;
    // Rays; the two sound streams; rising bolts; closing rings; falling bolts.
    float carry[6] = {0, 0, 0, 0, 0, 0};

  private:
    bool Gather(float dt);
    bool Rise(float dt);
    void Fall(float dt);
    void FallingBolt();
};

// When each phase moves on, on its own clock, and the whole length.
constexpr float SKYFALL_GATHER_END = 2.4f;
constexpr float SKYFALL_RISE_END = 2.0f;
constexpr float SKYFALL_FALL_END = 2.5f;
constexpr float SKYFALL_QUIET_END = 1.85f;
constexpr float SKYFALL_STORM_END = 8.75f;

CSkyfallStorm* SkyfallStorm_Launch(const D3DXVECTOR3& centre, bool playSounds);

// 184.
void SkyfallStorm_Register();
