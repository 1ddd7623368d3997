// Effect 75's finisher proper: for 10.6 seconds the camera circles the
// targets' centre while a five-pointed star of smoke is drawn on the ground
// stroke by stroke, a pillar of smoke rises at each point, a fire cloud
// spreads and columns of coloured smoke rise from random cells all over the
// board. Built from three small emitters others may start too: rising smoke
// puffs at a point, a point moving along a line that leaves short plumes,
// and a spreading cloud of flame puffs.
#pragma once

#include <cstdint>

#include "effect/catalogue/Finisher.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CPentagramRitual : public CFinisher {
  public:
    // Shakes, holds the camera, plays its circling path and dims the field.
    CPentagramRitual(const D3DXVECTOR3& centre, float scale, bool playSounds);
    bool Update(float dt) override;

    D3DXVECTOR3 centre;
    uint8_t playSounds;
    float scale;
    uint32_t strokes = 0;
    float carry[3] = {0, 0, 0}; // the two sound streams and the board smoke

  private:
    void Stroke();
    void BoardSmoke(uint32_t count);
};

class CSmokePlume : public CEffect {
  public:
    CSmokePlume(const D3DXVECTOR3& position, float duration, float interval, float size, D3DCOLOR colour,
                int32_t sparkCount, bool depthTest);
    bool Update(float dt) override;

    D3DXVECTOR3 position;
    float duration, interval, size;
    D3DCOLOR colour;
    int32_t sparkCount;
    uint8_t depthTest;
    float carry = 0;
};

class CSmokeTrail : public CEffect {
  public:
    CSmokeTrail(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float duration, float interval, float size,
                D3DCOLOR colour, int32_t sparkCount, bool depthTest, uint8_t unused);
    bool Update(float dt) override;

    D3DXVECTOR3 from, to;
    float duration, interval, size;
    D3DCOLOR colour;
    int32_t sparkCount;
    uint8_t depthTest;
    uint8_t unused; // kept as launched, never read
    float carry = 0;
};

class CFireCloud : public CEffect {
  public:
    CFireCloud(const D3DXVECTOR3& position, float duration, float interval, float size, float radius,
               float riseSpeed, bool depthTest);
    bool Update(float dt) override;

    D3DXVECTOR3 position;
    float duration, interval, size, radius, riseSpeed;
    uint8_t depthTest;
    float carry[2] = {0, 0}; // flame puffs, wind swirls
};

constexpr float PENTAGRAM_RITUAL_END = 10.6f;

CPentagramRitual* PentagramRitual_Launch(const D3DXVECTOR3& centre, float scale, bool playSounds);
CSmokePlume* SmokePlume_Launch(const D3DXVECTOR3& position, float duration, float interval, float size,
                               D3DCOLOR colour, int32_t sparkCount, bool depthTest);
CSmokeTrail* SmokeTrail_Launch(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float duration, float interval,
                               float size, D3DCOLOR colour, int32_t sparkCount, bool depthTest,
                               uint8_t unused);
CFireCloud* FireCloud_Launch(const D3DXVECTOR3& position, float duration, float interval, float size,
                             float radius, float riseSpeed, bool depthTest);

// The ritual as the follow-up of effect 75's intro: (centre, 1.0, sounds on).
void PentagramRitual_Register();
