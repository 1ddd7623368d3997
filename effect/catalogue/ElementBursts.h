// Element bursts: spell impacts at a target, each a layer-6 controller that
// plays its billboards, rings, lightning, flashes, shakes and sounds over a
// few seconds. Those that preload their pictures keep them in a list they
// own, so nothing loads in the middle of a burst. Sounds play only for the
// dispatcher's last target.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3dx9/math.h"

// A spiral of rings winding in toward the target for 0.8 s, then a burst
// with lightning (9).
class CSpiralCharge : public CEffect {
  public:
    CSpiralCharge(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 centre;
    int32_t count = 0; // spiral rings made
    int32_t isLast;
};

// Wind blades spinning about the target, a flash and two shock rings (14).
class CWindSpin : public CEffect {
  public:
    CWindSpin(const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float windTime = 0.3f;
    float size = 8;
    int32_t winds = 0; // wind billboards made
    int32_t rings = 0;
    int32_t isLast;
};

// Fire smoke streaming from the source onto the target (178).
class CSmokeStream : public CEffect {
  public:
    CSmokeStream(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale, float duration,
                 bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 source, target;
    float scale;
    float duration;
    D3DXVECTOR3 velocity;
    int32_t isLast;
};

// A fire ring, sparks and a spray of fire rays (156).
class CFireBurst : public CEffect {
  public:
    CFireBurst(const D3DXVECTOR3& centre, float size, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float size;
    int32_t isLast;
};

// Ice shards thrown up from the target with trailing twinkles (144).
class CIceShardBurst : public CEffect {
  public:
    CIceShardBurst(const D3DXVECTOR3& centre, float size, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float size;
    int32_t shards = 0; // made so far
    int32_t isLast;
};

// A burst of light: flat shock rings, rising sparks and light spikes (140).
class CLightBurst : public CEffect {
  public:
    CLightBurst(const D3DXVECTOR3& centre, float size, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float size;
    float duration = 0.25f;
    int32_t isLast;
};

// A column of wind arcs rising up the target with spinning winds (15).
class CWhirlwindColumn : public CEffect {
  public:
    CWhirlwindColumn(const D3DXVECTOR3& target, float radius, float height, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 target;
    D3DXVECTOR3 middle;
    float radius, height;
    int32_t total;    // wind arcs to make
    int32_t arcs = 0; // made so far
    int32_t isLast;
};

// Fire gathering into the target, then a dome blast with rings, tubes and
// ground swirls (3). Each phase restarts the clock.
class CDomeBlast : public CEffect {
  public:
    enum Phase : int32_t { Gathering, Waiting, Swirling };

    CDomeBlast(const D3DXVECTOR3& centre, float scale, bool isLast);
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 centre;
    float scale;
    int32_t phase = Gathering;
    int32_t isLast;

  private:
    void Gather(float dt);
    void Blast();
};

// Arcs of lightning about the target, bolts flying out and twinkles, over
// a shock ring and a flickering flash (148; in layer 2).
class CThunderBurst : public CEffect {
  public:
    CThunderBurst(const D3DXVECTOR3& centre, float size, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    float size;
    float duration = 0.7f;
    int32_t isLast;
};

// The 24 fire sparks thrown up and out at the start of a fire burst.
void FireBurst_Sparks(const D3DXVECTOR3& centre, float size);

void ElementBursts_Register();
