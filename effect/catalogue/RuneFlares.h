// Short hits on each target: a rune flare, ring and spark bursts, ring
// pulses, halo rays, ring volleys and star rays (89-95, 97-99, 103), most
// made in their first step, a few over two or three tenths of a second.
// 97, 98 and 103 stack a second controller on 89, 90 and 95 at their own
// size; 99 starts the ring spin burst of 91 twice. Silent.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CRuneFlareBurst : public CCatalogueController {
  public:
    CRuneFlareBurst(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CRuneSparkBurst : public CCatalogueController {
  public:
    CRuneSparkBurst(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CRingSparkBurst : public CCatalogueController {
  public:
    CRingSparkBurst(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CRuneRayBurst : public CCatalogueController {
  public:
    CRuneRayBurst(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CRingSpinBurst : public CCatalogueController {
  public:
    CRingSpinBurst(const D3DXVECTOR3& position, float size, bool flash);
    bool Update(float dt) override;
};

class CDoubleRingRays : public CCatalogueController {
  public:
    CDoubleRingRays(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CRingPulse : public CCatalogueController {
  public:
    CRingPulse(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

class CHaloRays : public CCatalogueController {
  public:
    CHaloRays(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;

    float carry = 0;
};

class CRingVolley : public CCatalogueController {
  public:
    CRingVolley(const D3DXVECTOR3& position, float size, bool flash);
    bool Update(float dt) override;

    float carry = 0;
};

class CStarRays : public CCatalogueController {
  public:
    CStarRays(const D3DXVECTOR3& position, float size, D3DCOLOR colour, float angle, bool flash);
    bool Update(float dt) override;

    D3DCOLOR colour;
    float angle;
};

class CRayBursts : public CCatalogueController {
  public:
    CRayBursts(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;
};

constexpr float RUNE_RAY_END = 0.12f;
constexpr float DOUBLE_RING_END = 0.16f;
constexpr float RING_PULSE_END = 0.25f;
constexpr float HALO_RAYS_END = 0.25f;
constexpr float RING_VOLLEY_END = 0.25f;
constexpr float RAY_BURSTS_END = 0.1f;

CRingSpinBurst* RingSpinBurst_Launch(const D3DXVECTOR3& position, float size, bool flash);

// 89-95, 97-99, 103.
void RuneFlares_Register();
