// Strikes that travel or open along the request's direction at each target:
// a lance whose head flies out with a trail and rings behind it (105), a
// blast of cones (106), a flame cone (129) and a shock ring (130), built
// from shapes turned onto the direction. 86 and 87 reach 130 and 129 with
// the vertical. Also a halo beam and a cone flash between two points, which
// no number launches.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3dx9/math.h"

class CLanceStrike : public CCatalogueController {
  public:
    CLanceStrike(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float length, float reach,
                 float duration);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float length;
    float reach;
    float duration;
    uint32_t phase = 0;
    float carry[2] = {0, 0}; // trail, rings
};

class CConeBlast : public CCatalogueController {
  public:
    CConeBlast(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    int32_t tubes = 0;       // the opening tubes made, at most four
    float carry[2] = {0, 0}; // cones, tubes
};

class CFlameCone : public CCatalogueController {
  public:
    CFlameCone(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float carry = 0;
};

class CShockRing : public CCatalogueController {
  public:
    CShockRing(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float carry = 0;
};

// Toward a second point; the cone flash is the blast's first cone alone.
class CHaloBeam : public CCatalogueController {
  public:
    CHaloBeam(const D3DXVECTOR3& position, const D3DXVECTOR3& target, const D3DXVECTOR3& up, float scale);
    bool Update(float dt) override;

    D3DXVECTOR3 target;
    D3DXVECTOR3 direction; // position toward target, +Y when they meet
    D3DXVECTOR3 up;
};

class CConeFlash : public CCatalogueController {
  public:
    CConeFlash(const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
};

constexpr float LANCE_LENGTH = 15.0f;
constexpr float LANCE_REACH = 20.0f;
constexpr float LANCE_DURATION = 0.3f;
constexpr float CONE_BLAST_END = 0.35f;
constexpr float FLAME_CONE_END = 0.3f;
constexpr float SHOCK_RING_END = 0.35f;
constexpr float HALO_BEAM_END = 0.6f;
constexpr float CONE_FLASH_END = 0.6f;

CLanceStrike* LanceStrike_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float length,
                                 float reach, float duration);
CConeBlast* ConeBlast_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
CFlameCone* FlameCone_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
CShockRing* ShockRing_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
CHaloBeam* HaloBeam_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale);
CConeFlash* ConeFlash_Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale);

// 105, 106, 129, 130.
void DirectedStrikes_Register();
