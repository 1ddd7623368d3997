// Three finishers that come without the intro: number 181 gathers light into
// each target and blows it apart (one finisher per target, each holding the
// camera), number 182 lowers a column of dark light over the targets' centre
// that throws lightning and ends in a fire blast and a white flash, and
// number 183 sweeps a trail of light spikes from the attacker across the
// board, striking each target as the sweep passes it (the camera is left to
// the battle).
#pragma once

#include <cstdint>
#include <vector>

#include "effect/catalogue/Finisher.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CGatherBlastFinisher : public CFinisher {
  public:
    CGatherBlastFinisher(const D3DXVECTOR3& position, float scale);
    bool Update(float dt) override;

    int32_t phase = 0;     // 1 from the first second on
    float duration = 3.0f; // of the gathering
    D3DXVECTOR3 centre;
    float scale;

  private:
    void Gather(float dt);
    void Halo();
    void Blast();
};

// The column of dark light that comes down over the centre, with its rings
// and the bolts about it.
class CThunderColumn : public CEffect {
  public:
    CThunderColumn(float duration, const D3DXVECTOR3& top, const D3DXVECTOR3& bottom, EaseFn easing,
                   float size);
    bool Update(float dt) override;

    // Where the column is at its time now.
    D3DXVECTOR3 Point() const;

    float duration;
    D3DXVECTOR3 top;
    D3DXVECTOR3 bottom;
    EaseFn easing;
    float size;
};

class CThunderColumnFinisher : public CFinisher {
  public:
    CThunderColumnFinisher(const D3DXVECTOR3& centre, float scale);
    bool Update(float dt) override;

    float duration = 7.0f;
    D3DXVECTOR3 centre;
    float scale;
    float height;

  private:
    void Swirl(float dt);
    void Lightning(float dt);
};

// A ring of spikes rising into needles, with a glow on the ground under it.
class CTrailTube : public CEffect {
  public:
    // Kind 3 light, kind 2 dark; also the layer of its pieces.
    CTrailTube(const D3DXVECTOR3& point, float size, D3DCOLOR colour, int32_t kind);
    bool Update(float dt) override;

    float lifetime = 0.2f;
    D3DXVECTOR3 point;
    float size;
    D3DCOLOR colour;
    int32_t kind;

  private:
    void Spike();
};

class CChainStrike : public CEffect {
  public:
    // Time: when the farthest target is struck; the others earlier, in
    // proportion to their distance from the source.
    CChainStrike(float time, const D3DXVECTOR3& source, const D3DXVECTOR3* targets, int32_t count,
                 float unused);
    bool Update(float dt) override;

    D3DXVECTOR3 source;
    std::vector<D3DXVECTOR3> points;
    std::vector<double> strikeTimes;
    float unused;
    int32_t emitted = 1; // sweep emissions made, plus one
    // Where the sweep ends (the farthest target) and when.
    D3DXVECTOR3 sweepEnd;
    double sweepTime = 0;

  private:
    void Sweep(float dt);
    void Strike(const D3DXVECTOR3& target);
    bool started = false;
};

constexpr float GATHER_BLAST_END = 7.5f;
constexpr float THUNDER_COLUMN_FINISHER_END = 7.0f;

CEffect* GatherBlastFinisher_Launch(const D3DXVECTOR3& position, float scale);
CEffect* ThunderColumnFinisher_Launch(const D3DXVECTOR3& centre, float scale);
CEffect* ChainStrike_Launch(float time, const D3DXVECTOR3& source, const D3DXVECTOR3* targets, int32_t count);

// Numbers 181, 182 and 183 into the dispatcher.
void StrikeFinishers_Register();
