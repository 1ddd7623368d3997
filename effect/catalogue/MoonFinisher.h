// The finisher of number 65, after its intro: for nine seconds a crowd of
// small runners scatters over the board and is lifted into the sky, dust
// blows, two singing ribbons spiral up, and a saucer comes down from a huge
// moon, shines its beam and flies back into a flash. The music is turned
// down while it runs and back up when it goes.
#pragma once

#include <cstdint>

#include "effect/catalogue/Finisher.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectHandle.h"
#include "effect/framework/EffectResources.h"
#include "effect/framework/Lightning.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DObject;

class CMoonFinisher : public CFinisher {
  public:
    explicit CMoonFinisher(const D3DXVECTOR3& centre);
    // The camera and the field light as every finisher; the music back up.
    ~CMoonFinisher() override;
    bool Update(float dt) override;

    EffectResourceList resources;
    D3DXVECTOR3 centre;
    float scale = 1.0f;
    float height = 80.0f;
    int32_t count = 0; // crowd sprites made

  private:
    void Crowd(float dt);
    void Dust(float dt);
    void Cues(float dt);
};

// The saucer: grows in while it comes down over 1.5 s, hovers spinning its
// animation up and down until 3.5 s, shrinks back to its start by 5 s.
class CUfoFlight : public CEffect {
  public:
    CUfoFlight(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float size);
    ~CUfoFlight() override;
    bool Update(float dt) override;
    bool Draw() override;

    D3DObject* model = nullptr;
    D3DXVECTOR3 start, end;
    float size;
    float speed = 0;
    uint8_t active = 0;
    uint8_t spunDown = 0;
};

// Cones of light growing down from the point and rings sinking from it.
class CLightBeam : public CEffect {
  public:
    CLightBeam(float duration, const D3DXVECTOR3& point, float strength);
    bool Update(float dt) override;

    float duration;
    D3DXVECTOR3 point;
    float strength;
    float length;
};

// A ribbon drawn up a widening spiral, throwing musical notes.
class CSpiralRibbon : public CEffect {
  public:
    CSpiralRibbon(const char* texture, float duration, const D3DXVECTOR3& centre, float rise, float radius,
                  float startAngle, float turn, float width, D3DCOLOR headColour, D3DCOLOR tailColour);
    bool Update(float dt) override;

    // The spiral's point at fraction x of its life.
    D3DXVECTOR3 PointAt(float x) const;

    float duration;
    D3DXVECTOR3 centre;
    float radius, rise, startAngle, turn, width;
    D3DCOLOR headColour, tailColour;
    EffectHandle<CGradientRibbon> ribbon;

  private:
    void AddPoint(float x);
};

constexpr float MOON_FINISHER_END = 9.0f;
constexpr int32_t MOON_FINISHER_CROWD = 300;
constexpr float UFO_FLIGHT_END = 5.0f;
// When nothing it made is left: the ribbons' points, made until 4.1 s, live
// twice the ribbons' four seconds.
constexpr float MOON_FINISHER_LONGEST = 12.5f;

CEffect* MoonFinisher_Launch(const D3DXVECTOR3& centre);

// The follow-up of the intro of 65.
void MoonFinisher_Register();
