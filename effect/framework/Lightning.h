// Lightning and ribbons that catalogue effects spawn: jagged bolts drawn as
// camera-facing strips in screen pixels (a jittering bolt, one that travels
// along its path with a tail, and a flipbook one), an emitter that sprays
// short bolts and sparks from a point for a while, two ribbons that trail
// behind moving points, and a single quad tweened between two states.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectBillboard.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

constexpr int32_t LIGHTNING_MAX_SEGMENTS = 32;
constexpr int32_t RIBBON_MAX_POINTS = 129;

class CLightningBolt : public CEffect {
  public:
    // jitter 0 and segments 0 are worked out by the kind's constructor.
    CLightningBolt(const D3DXVECTOR3& start, const D3DXVECTOR3& bend, const D3DXVECTOR3& end, float width,
                   float jitter, int32_t segments, float interval);
    ~CLightningBolt() override;

    // A new random jitter every interval (none when it is 0).
    bool Update(float dt) override;
    bool Draw() override;
    // The base curve when the segment count changed, then a new jitter.
    bool Rebuild();
    bool LoadTexture(const char* name);

    // The automatic segment count of a path: length / width x 0.2, kept in
    // 0..32 before it becomes a whole number (a width of 0 gives 32).
    static int32_t AutoSegments(float length, float width);

    int32_t builtCount = -1;
    D3DXVECTOR3 basePoints[LIGHTNING_MAX_SEGMENTS + 1];
    D3DXVECTOR3 points[LIGHTNING_MAX_SEGMENTS + 1];
    D3DTexture* texture = nullptr;
    D3DXVECTOR3 start, bend, end;
    float width;
    float jitter;
    int32_t segments;
    float interval;
    D3DCOLOR colour = 0xFFFFA0FF;
    float u0 = 0, v0 = 0, u1 = 0.25f, v1 = 0.25f;
    int32_t firstVisible = 0;
    int32_t lastVisible;
    uint8_t taperedEnds = 0;
    D3DCOLOR tipColour = 0xFF603EFA;
    uint8_t depthTest = 1;
};

class CJitterBolt : public CLightningBolt {
  public:
    CJitterBolt(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend, const D3DXVECTOR3& end,
                float width, bool rejitter, float jitter, int32_t segments);
    // Fades out over its life; the shape freezes after 80 %.
    bool Update(float dt) override;

    float lifetime;

  protected:
    CJitterBolt(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend, const D3DXVECTOR3& end,
                float width, bool rejitter, float jitter, int32_t segments, float jitterFactor);
};

class CFlipbookBolt : public CJitterBolt {
  public:
    CFlipbookBolt(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend, const D3DXVECTOR3& end,
                  float width, bool rejitter, float jitter, int32_t segments);
    // Eight frames a second from an eight-frame strip.
    bool Update(float dt) override;
};

class CTravellingBolt : public CLightningBolt {
  public:
    CTravellingBolt(float lifetime, float tail, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                    const D3DXVECTOR3& end, float width, bool rejitter, float jitter, int32_t segments);
    // The visible stretch enters at the start and leaves at the end.
    bool Update(float dt) override;

    float lifetime;
    float tail;
};

class CLightningEmitter : public CEffect {
  public:
    CLightningEmitter(float duration, const D3DXVECTOR3& centre, float size, float widthFactor, bool sparks);
    bool Update(float dt) override;

    float duration;
    D3DXVECTOR3 centre;
    float size;
    float widthFactor;
    float scale;
    int32_t boltsMade = 0;
    int32_t sparks;
};

class CTrailRibbon : public CEffect {
  public:
    CTrailRibbon(D3DCOLOR colour, float width, float pointLifetime, bool fadeMode);
    ~CTrailRibbon() override;

    bool Update(float dt) override;
    bool Draw() override;
    // A full ribbon drops its oldest point.
    void AddPoint(const D3DXVECTOR3& position);
    void SetNewestPoint(const D3DXVECTOR3& position);
    bool LoadTexture(const char* name);

    uint8_t allExpired = 0;
    int32_t lastIndex = -1;
    float age[RIBBON_MAX_POINTS];
    D3DXVECTOR3 position[RIBBON_MAX_POINTS];
    float coordinate[RIBBON_MAX_POINTS];
    D3DCOLOR colour;
    // Owned; runs on this ribbon's clock and is drawn at its newest point
    // (placed by `placeAttached` when the owner gives one).
    CEffect* attached = nullptr;
    void (*placeAttached)(CEffect* effect, const D3DXVECTOR3& point) = nullptr;
    D3DTexture* texture = nullptr;
    float u0 = 0, u1 = 1;
    float width;
    float pointLifetime;
    uint8_t fadeMode;
};

class CGradientRibbon : public CEffect {
  public:
    CGradientRibbon(D3DCOLOR headColour, D3DCOLOR tailColour, float width, float pointLifetime,
                    bool fadeMode);
    CGradientRibbon(D3DCOLOR colour, float width, float pointLifetime, bool fadeMode);
    ~CGradientRibbon() override;

    bool Update(float dt) override;
    bool Draw() override;
    // The new point starts aged `startAgeFraction` of the point lifetime.
    void AddPoint(const D3DXVECTOR3& position, float startAgeFraction);
    void SetNewestPoint(const D3DXVECTOR3& position);
    bool LoadTexture(const char* name);

    uint8_t allExpired = 0;
    int32_t lastIndex = -1;
    float age[RIBBON_MAX_POINTS];
    D3DXVECTOR3 position[RIBBON_MAX_POINTS];
    float length[RIBBON_MAX_POINTS];
    D3DTexture* texture = nullptr;
    D3DCOLOR headColour, tailColour;
    float width;
    float alphaFactor = 1.0f;
    float pointLifetime;
    uint8_t fadeMode;
};

struct TweenQuadState {
    D3DXVECTOR3 position;
    D3DXVECTOR2 size;
    D3DXVECTOR2 pivot;
    float rotation;
    D3DCOLOR colour;
    UVRect uv;
};

class CTweenQuad : public CEffect {
  public:
    CTweenQuad(const char* texture, float duration, const TweenQuadState& from, const TweenQuadState& to,
               int32_t layer);
    ~CTweenQuad() override;

    bool Update(float dt) override;
    bool Draw() override;
    // The state at a = elapsed / duration.
    TweenQuadState At(float a) const;

    D3DTexture* texture = nullptr;
    float duration;
    TweenQuadState from, to;
};

CLightningEmitter* LightningEmitter_Launch(float duration, const D3DXVECTOR3& centre, float size,
                                           float widthFactor, bool sparks);
CJitterBolt* JitterBolt_Launch(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                               const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                               int32_t segments);
// From ground + (0, height, 0) down to the ground point, bent about the
// midpoint at random when asked.
CJitterBolt* JitterBolt_LaunchBent(float lifetime, const D3DXVECTOR3& ground, float height, float width,
                                   bool rejitter, bool randomBend);
CTravellingBolt* TravellingBolt_Launch(float lifetime, float tail, const D3DXVECTOR3& start,
                                       const D3DXVECTOR3& bend, const D3DXVECTOR3& end, float width,
                                       bool rejitter, float jitter, int32_t segments);
CFlipbookBolt* FlipbookBolt_Launch(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                                   const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                                   int32_t segments);
CFlipbookBolt* FlipbookBolt_LaunchBent(float lifetime, const D3DXVECTOR3& ground, float height, float width,
                                       bool rejitter, bool randomBend);
// A "ball_05" quad of 3 x 3 rising 20 units in a second as it fades.
CTweenQuad* TweenQuad_Launch(const D3DXVECTOR3& position, int32_t layer);
