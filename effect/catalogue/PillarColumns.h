// Columns of light or energy raised on each target over a fraction of a
// second: a swirl pillar (121), a blast column (122), a lance cone (113), a
// piercing tube (114), a wave pillar (115) and a sky pillar (116), tubes
// that rise and spin with rings opening round them. 113, 114, 115 and 122
// lie along the request's direction, 116 along the vertical, 121 upright;
// 88 reaches 116 at scale 1.
#pragma once

#include <cstdint>

#include "effect/catalogue/SecondFamily.h"
#include "platform/d3dx9/math.h"

class CSwirlPillar : public CCatalogueController {
  public:
    CSwirlPillar(const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;

    uint32_t phase = 0;
    float carry = 0;
};

class CBlastColumn : public CCatalogueController {
  public:
    CBlastColumn(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float carry = 0;
};

class CLanceCone : public CCatalogueController {
  public:
    CLanceCone(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    uint32_t phase = 0;
    float carry[2] = {0, 0}; // cones, discs
};

class CPiercingTube : public CCatalogueController {
  public:
    CPiercingTube(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float carry[2] = {0, 0}; // tubes, cones
};

class CWavePillar : public CCatalogueController {
  public:
    CWavePillar(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float size);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    uint32_t phase = 0;
    float carry = 0;
};

class CSkyPillar : public CCatalogueController {
  public:
    CSkyPillar(const D3DXVECTOR3& position, const D3DXVECTOR3& axis, float scale);
    bool Update(float dt) override;

    D3DXVECTOR3 direction;
    float scale;
    float carry[2] = {0, 0}; // rings, streaks
};

constexpr float SWIRL_PILLAR_SIZE = 18.0f;
constexpr float SWIRL_PILLAR_END = 0.3f; // of its last phase
constexpr float BLAST_COLUMN_END = 0.5f;
constexpr float LANCE_CONE_SIZE = 5.5f;
constexpr float LANCE_CONE_END = 0.8f;
constexpr float PIERCING_TUBE_END = 0.5f;
constexpr float WAVE_PILLAR_END = 0.37f;
constexpr float SKY_PILLAR_END = 0.18f;

CSkyPillar* SkyPillar_Launch(const D3DXVECTOR3& position, float scale);

// 113-116, 121, 122.
void PillarColumns_Register();
