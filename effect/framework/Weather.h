// Weather over a scene: many small quads spawned above the battle board (or
// around the camera without a board) that flutter down, drift or streak to
// the ground. One weather effect at a time; scripts choose its look through
// the parameter record, then start and stop it (system procedures 100-103).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3dx9/math.h"

class CBillboard;
class D3DTexture;

// 0-3 choose a particle builder; 4 (the initial value) and above build none.
enum WeatherType : uint32_t {
    WEATHER_SNOW = 0,
    WEATHER_FIREFLIES = 1,
    WEATHER_LEAVES = 2,
    WEATHER_RAIN = 3,
    WEATHER_NONE = 4,
};

struct WeatherParams {
    uint32_t type = WEATHER_NONE;
    float rate1 = 0; // fall or drift speed
    float rate2 = 0; // particle size
    float rate3 = 0; // spawn rate divisor (types 4 and above: the spawn interval)
    std::string textureName;
    D3DXVECTOR3 extents{0, 0, 0};
};

// The one record, kept from call to call until changed.
WeatherParams& Weather_Params();

// A live particle list never holds more than this.
constexpr size_t WEATHER_PARTICLE_CAP = 8192;

class CWeatherEffect : public CEffect {
  public:
    CWeatherEffect();
    ~CWeatherEffect() override;

    static CWeatherEffect* GetCurrent();

    void Start(int32_t keepRunning, float duration, int32_t prewarm);
    bool Update(float dt) override;
    bool Draw() override;
    // Every particle deleted, the texture let go, inactive.
    void Clear();

    bool IsActive() const { return active; }
    bool IsEnabled() const { return enabled; }
    void SetActive(bool on) { active = on; }
    void SetEnabled(bool on) { enabled = on; }

    const std::vector<CBillboard*>& Particles() const { return particles; }
    size_t LiveCount() const;
    D3DTexture* Texture() const { return texture; }
    float Duration() const { return duration; }

    // Spawns tried since the last start; each probes the board below.
    size_t SpawnTries() const { return spawnTries; }

  private:
    // One step of the given length on the emission clock `clock`, spawning at
    // most `mostSpawns`; without `evaluate` the particles only age.
    void Step(float dt, float clock, size_t mostSpawns, bool evaluate);
    void Prewarm(const WeatherParams& params);
    void Spawn();

    D3DTexture* texture = nullptr;
    std::vector<CBillboard*> particles; // null: a free place
    // Every place before it holds a live particle: a spawn looks for a dead
    // or free one from here, not from the start of the list.
    size_t firstOpen = 0;
    bool active = false;
    bool enabled = false;
    int32_t keepRunning = 0;
    float timer = 0;
    float duration = 0;
    size_t spawnTries = 0;
};

// System procedures 100-103.
void Weather_Stop();
void Weather_Start(int keepRunning, float duration, int prewarm);
void Weather_SetParams(int type, float rate1, float rate2, float rate3, const char* textureName);
void Weather_SetExtents(float x, float y, float z);

// The current effect's flags (false without one).
bool Weather_IsActive();
void Weather_SetActive(bool on);
bool Weather_IsEnabled();
void Weather_SetEnabled(bool on);

// The flutter fall: base + (first - base) x ease(t) plus a circle of radius
// r in the vertical plane at angle phase; second = (w, r, phase).
void Track_WeatherFlutter(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                          EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second);
