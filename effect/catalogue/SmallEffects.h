// The short effects of the first catalogue family: heart and ring pulses
// (33, 201), the double shock ring of 82, the smoke burst of 145, the ring
// flash of 136, the dust cloud of 24, and the smoke the dispatcher shows
// where an effect number has nothing of its own. Also the small utilities
// the family's bigger effects call: two easings and the ground impact pillar.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// t^1.2.
float Ease_Pow12(float t);
// |sin(10 pi t)|: five flashes over a lifetime.
float Ease_AbsSine10(float t);

// A flat flash that narrows into a tall streak, a ground ring, and either
// debris with a fire ring or a handful of sparks with a second ring.
void SpawnImpactPillar(float lifetime, const D3DXVECTOR3& point, float size, float spread, bool debris);

class CHeartPulse : public CEffect {
  public:
    CHeartPulse(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    int32_t isLast;
    int32_t count = 0; // rings made

  protected:
    // The ring pulse without its sound or burst (the shrinking ring).
    CHeartPulse(const D3DXVECTOR3& centre, bool isLast, bool quiet);
    // Rings for this step, at most four in all.
    void Pulse(float dt, const char* texture, float half, D3DCOLOR colour);
};

class CShrinkingRingPulse : public CHeartPulse {
  public:
    CShrinkingRingPulse(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;
};

class CHeartBurst : public CEffect {
  public:
    CHeartBurst(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
};

class CDoubleShockRing : public CEffect {
  public:
    CDoubleShockRing(float delay, const D3DXVECTOR3& centre, float size, bool isLast);
    bool Update(float dt) override;

    float delay;
    D3DXVECTOR3 centre;
    float size;
};

class CRingFlash : public CEffect {
  public:
    // A zero direction lays the ring flat toward the camera; style 1 and 2
    // are shock rings, any other style a growing "circle" picture.
    CRingFlash(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, const D3DXVECTOR3& direction,
               int32_t style);
    // Lives for one update: the pieces it made run on their own.
    bool Update(float dt) override;
};

class CDustCloud : public CEffect {
  public:
    CDustCloud(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    int32_t isLast; // its sounds, the crackle every 0.15 s too
};

class CFallbackSmoke : public CEffect {
  public:
    explicit CFallbackSmoke(const D3DXVECTOR3& centre);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
};

// The picture number the ring flash shows for a style other than 1 and 2:
// |style|, 11 for 0, kept within the pictures there are.
int32_t RingFlash_PictureNumber(int32_t style);

CEffect* FallbackSmoke_Launch(const D3DXVECTOR3& point);

void SmallEffects_Register();
