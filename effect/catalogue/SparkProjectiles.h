// Glowing missiles thrown from one point to another that burst where they
// arrive: the spark projectile of number 158 (a ball with an afterimage
// trail from the source to each target in the request's time, struck twice
// there) and the bolt of the skyfall storm (a stretched spark that gathers
// speed and bursts into a cone of sparks and a widening ring beyond its end
// point).
//
// A flight time of 0 strikes at the first update (a moment at 0 is never
// passed by a clock that starts there), and a step long enough to pass both
// hits makes both, so a projectile always ends. A source on its target
// flies and flares upright.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CSparkProjectile : public CCatalogueController {
  public:
    // `position` is the source; `size` 8.5 x the scale. Sounds always play.
    CSparkProjectile(const D3DXVECTOR3& source, const D3DXVECTOR3& target, const D3DXVECTOR3& direction,
                     float flightTime, float scale);
    bool Update(float dt) override;

    // The moment of the next hit: the flight time, then 0.1 s after it.
    float NextHit() const;

    D3DXVECTOR3 target;
    D3DXVECTOR3 direction; // unit, source to target
    float flightTime;
    int32_t hits = 0;

  private:
    void Hit();
};

class CSparkBoltStrike : public CCatalogueController {
  public:
    // `position` is where it leaves from; `size` the bolt's half width.
    CSparkBoltStrike(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float flightTime, float size,
                     bool playSounds);
    bool Update(float dt) override;

    // Where it bursts: 2.5 x size beyond `to` along the flight.
    D3DXVECTOR3 BurstPoint() const;

    D3DXVECTOR3 to;
    D3DXVECTOR3 direction; // unit, from to `to`
    float flightTime;
    D3DCOLOR colour;
};

constexpr float SPARK_PROJECTILE_SECOND_HIT = 0.1f;
constexpr float SPARK_PROJECTILE_SIZE = 8.5f;

// The direction is the unit vector from source to target (up when they meet).
CSparkProjectile* SparkProjectile_Launch(const D3DXVECTOR3& source, const D3DXVECTOR3& target,
                                         float flightTime, float scale);
CSparkBoltStrike* SparkBoltStrike_Launch(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float flightTime,
                                         float size, bool playSounds);
// A bolt from 50-75 x k above the point down to 13.5 x k above it, with its
// sounds.
CSparkBoltStrike* LaunchSparkBoltFromSky(const D3DXVECTOR3& point, float k);

// 158.
void SparkProjectiles_Register();
