// Controllers other effects start as building blocks (ground swirls, streak
// stars, a galaxy swirl, a dark vortex, an explosion core, a blast cluster,
// a ribbon spiral, a fade of the field's light) and effect 85, a geyser of
// sparks. None is drawn itself: each spawns particles, shapes and bolts.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectHandle.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// A forward declaration is enough, because the header names the ribbon only as the type argument
// of a handle. Code that works on the ribbon through that handle has to include its full
// definition.
class CGradientRibbon;

// Takes isLast but has no field of its own for it, unlike CBlastCluster, so what depends on the
// flag has to be settled during construction.
class CSparkGeyser : public CEffect {
  public:
    CSparkGeyser(const D3DXVECTOR3& position, float scale, bool isLast);
    bool Update(float dt) override;

    // No constructor or launch parameter carries a duration; the geyser begins with this value
    // unless the field is written.
    float duration = 0.3f;
    D3DXVECTOR3 position;
    float scale;
};

class CStreakStar : public CEffect {
  public:
    CStreakStar(float timeScale, const D3DXVECTOR3& position, float size, float aspect, D3DCOLOR colour,
                int32_t countLimit, bool spin);
    bool Update(float dt) override;

    float timeScale;
    D3DXVECTOR3 position;
    float size, aspect;
    D3DCOLOR colour;
    int32_t countLimit;
    uint8_t spin;
    // Progress lives in the object because Update runs many times; it starts at 0 and is held
    // apart from countLimit, which comes from the caller.
    int32_t count = 0;
};

class CGroundSwirls : public CEffect {
  public:
    CGroundSwirls(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t billboardLayer);
    bool Update(float dt) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    int32_t billboardLayer;
    int32_t count = 0;
};

class CGalaxySwirl : public CEffect {
  public:
    CGalaxySwirl(float duration, float particleLifetime, const D3DXVECTOR3& position, float startHalf,
                 float endHalf, D3DCOLOR startColour, D3DCOLOR endColour);
    bool Update(float dt) override;

    // Two separate times from the caller, neither derived from the other here.
    float duration, particleLifetime;
    D3DXVECTOR3 position;
    float startHalf, endHalf;
    D3DCOLOR startColour, endColour;
};

class CExplosionCore : public CEffect {
  public:
    CExplosionCore(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                   float sparkRadius);
    bool Update(float dt) override;

    float lifetime;
    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    float sparkRadius;
};

class CRibbonSpiral : public CEffect {
  public:
    CRibbonSpiral(const char* texture, float duration, const D3DXVECTOR3& centre, float height, float radius,
                  float startAngle, float turnRate, float ribbonWidth, D3DCOLOR headColour,
                  D3DCOLOR tailColour);
    bool Update(float dt) override;
    // The point of the spiral at u (0..1) appended to the ribbon.
    void Step(float u);

    float duration;
    D3DXVECTOR3 centre;
    float height, radius, startAngle, turnRate;
    // Step appends to the same ribbon call after call, so the controller has to keep hold of it
    // between updates.
    EffectHandle<CGradientRibbon> ribbon;
};

class CLightScaleFade : public CEffect {
  public:
    // LightScaleFade_Launch deals with a duration of 0 without making this object, so code that
    // constructs it directly has to handle that case itself.
    CLightScaleFade(float duration, float target);
    bool Update(float dt) override;

    float duration;
    // Not a parameter: the caller chooses only where the fade ends, not the level it leaves from.
    float start;
    float target;
};

class CDarkVortex : public CEffect {
  public:
    CDarkVortex(float duration, const D3DXVECTOR3& position, float size);
    bool Update(float dt) override;

    float duration;
    D3DXVECTOR3 position;
    float size;
    int32_t swirls = 0;
};

class CBlastCluster : public CEffect {
  public:
    CBlastCluster(const D3DXVECTOR3& position, float size, bool isLast);
    bool Update(float dt) override;

    D3DXVECTOR3 position;
    float size;
    // A byte that holds the constructor's bool; kept, so Update can still read it after
    // construction.
    uint8_t isLast;
    int32_t emissions = 0;
};

CSparkGeyser* SparkGeyser_Launch(const D3DXVECTOR3& position, float scale, bool isLast);
CStreakStar* StreakStar_Launch(float timeScale, const D3DXVECTOR3& position, float size, float aspect,
                               D3DCOLOR colour, int32_t countLimit, bool spin);
CGroundSwirls* GroundSwirls_Launch(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t layer);
CGalaxySwirl* GalaxySwirl_Launch(float duration, float particleLifetime, const D3DXVECTOR3& position,
                                 float startHalf, float endHalf, D3DCOLOR startColour, D3DCOLOR endColour);
CExplosionCore* ExplosionCore_Launch(float lifetime, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                                     float sparkRadius);
// Five floats stand in a row here, from height to ribbonWidth, then two colours. The compiler
// accepts them in any order, so check a call against this list.
CRibbonSpiral* RibbonSpiral_Launch(const char* texture, float duration, const D3DXVECTOR3& centre,
                                   float height, float radius, float startAngle, float turnRate,
                                   float ribbonWidth, D3DCOLOR headColour, D3DCOLOR tailColour);
// Duration 0 sets the light at once and makes no effect (null).
CLightScaleFade* LightScaleFade_Launch(float duration, float target);
CDarkVortex* DarkVortex_Launch(float duration, const D3DXVECTOR3& position, float size);
CBlastCluster* BlastCluster_Launch(const D3DXVECTOR3& position, float size, bool isLast);

void SparkGeysers_Register();
