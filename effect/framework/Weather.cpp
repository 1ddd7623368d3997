/*
 * Keeps a sky of snow, leaves, fireflies or rain as a capped list of billboards, driven by one
 * shared set of parameters. Weather_Start creates the effect if needed, loads the texture and may
 * prewarm the sky. Each Update then runs Step, which spawns what is due and ages the live
 * particles, and Draw batches them into quads. A dead particle stays in the list without its
 * in-group flag until Spawn reuses it. Parameters belong before the start, since the texture is
 * read only there.
 */
#include "effect/framework/Weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "field/BoardMesh.h"
#include "sprite/DeviceGuards.h"

namespace {

// The effect that the Weather_ functions act on. The constructor sets it and the destructor clears
// it.
CWeatherEffect* Current = nullptr;

constexpr int32_t WeatherLayer = 2;
constexpr float HalfPi = 1.5707964f;
constexpr float SixthPi = 0.5235988f;
constexpr float TwoPi = 6.2831855f;
constexpr float PrewarmStep = 0.1f;

// The type is unsigned, so a negative number cast to it is far above WEATHER_RAIN and has no
// builder.
bool HasBuilder(uint32_t type) {
    return type <= WEATHER_RAIN;
}

int32_t PrewarmCount(uint32_t type) {
    // Steps of PrewarmStep, indexed by type: 150 steps stand for 15 seconds of weather, 50 for 5
    // and 10 for 1. A new type with a builder needs an entry here.
    static constexpr int32_t Counts[] = {150, 50, 150, 10};
    // Other types build nothing, so there is nothing to fill the sky with.
    return HasBuilder(type) ? Counts[type] : 0;
}

// Time between two spawns, shorter as rate3 grows: snow at rate3 2 gives 0.05 / 2 = 0.025. Callers
// check the rate first, because it is a divisor.
float SpawnInterval(const WeatherParams& params) {
    switch (params.type) {
    case WEATHER_FIREFLIES:
        return 0.15f / params.rate3;
    case WEATHER_RAIN:
        return 0.005f / params.rate3;
    case WEATHER_SNOW:
    case WEATHER_LEAVES:
        return 0.05f / params.rate3;
    default:
        return params.rate3;
    }
}

bool RateUsable(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

// The spawn point and the ground point below it; false where the board has
// no surface.
bool SpawnPoints(const WeatherParams& params, D3DXVECTOR3* spawn, D3DXVECTOR3* ground) {
    const D3DXVECTOR3& e = params.extents;
    if (const CBoardMesh* board = CBoardMesh::GetCurrent()) {
        const float x = RandRange(board->BoundsMin.x, board->BoundsMax.x);
        const float z = RandRange(board->BoundsMin.z, board->BoundsMax.z);
        const D3DXVECTOR3 probe(x, board->BoundsMax.y + 1.0f, z);
        if (board->GetSurfacePoint(ground, &probe) < 0) return false;
        // Fireflies start at 20 to 50 percent of the height extent above the ground, the others at
        // all of it: with a y extent of 20 a firefly starts 4 to 10 up.
        const float rise = params.type == WEATHER_FIREFLIES ? RandRange(0.2f, 0.5f) * e.y : e.y;
        *spawn = D3DXVECTOR3(x, ground->y + rise, z);
        return true;
    }
    // Without a board the weather surrounds the point the camera looks at, and the ground is taken
    // as 2 x e.y below it. With e.y 50, snow starts 50 above that point and has 150 to fall. Both
    // points are built relative to it, so `at` is added to the spawn last; added earlier, it would
    // count twice in the ground's x and z.
    D3DXVECTOR3 eye, at, up;
    D3D_GetCamera(&eye, &at, &up);
    if (params.type == WEATHER_FIREFLIES)
        *spawn = D3DXVECTOR3(RandRange(-1, 1) * e.x, RandRange(-1, 1) * e.y, RandRange(-1, 1) * e.z);
    else
        *spawn = D3DXVECTOR3(RandRange(-1, 1) * e.x, e.y, RandRange(-1, 1) * e.z);
    *ground = D3DXVECTOR3(spawn->x, -2.0f * e.y, spawn->z) + at;
    *spawn += at;
    return true;
}

// The random alpha goes into the top byte, so rgb must leave that byte zero: alpha 102 with white
// gives 0x66FFFFFF.
D3DCOLOR Colour(uint32_t alphaLow, uint32_t alphaHigh, D3DCOLOR rgb) {
    return RandUIntRange(alphaLow, alphaHigh) << 24 | rgb;
}

// Builds a particle of the current type into `out`; false for a type without
// a builder, unusable rates or no surface below.
bool BuildParticle(const WeatherParams& params, CBillboard** out, void* store) {
    // On false nothing has been constructed in `store` and `out` is untouched; on true the caller
    // must destroy the particle itself.
    if (!HasBuilder(params.type) || !RateUsable(params.rate1) || !RateUsable(params.rate2)) return false;
    D3DXVECTOR3 p, g;
    if (!SpawnPoints(params, &p, &g)) return false;
    const float rate1 = params.rate1, rate2 = params.rate2;
    const float k = RandRange(0.8f, 1.0f) * rate1;
    const UVRect full{0, 0, 1, 1};
    CBillboard* b = nullptr;
    switch (params.type) {
    case WEATHER_SNOW:
    case WEATHER_LEAVES: {
        const bool snow = params.type == WEATHER_SNOW;
        // Fall distance over speed, then shortened by type. A fall of 50 at k = 1 lasts 12.5 for
        // snow and 5 for leaves.
        const float lifetime = std::fabs((p.y - g.y) / k) * (snow ? 0.25f : 0.1f);
        const float s = (snow ? RandRange(0.1f, 0.2f) : RandRange(0.2f, 0.4f)) * rate2;
        const D3DCOLOR colour = snow ? Colour(102, 204, 0xFFFFFF) : Colour(128, 255, 0xC86428);
        b = new (store)
            CBillboard(BillboardDesc(p, D3DXVECTOR2(s, s), 0, colour, full), lifetime, WeatherLayer);
        // The path ends below the ground by more than the particle's size, so it sinks out of view
        // instead of vanishing on the surface.
        const float drop = snow ? s + 1.0f : RandRange(1.3f, 1.7f) * s + 1.0f;
        const float w = RandRange(SixthPi, HalfPi) * k / rate1;
        // The swing radius shrinks as the particle grows. With rate2 1, a flake of size 0.1 swings
        // 1.25 wide and one of 0.2 only 0.625.
        const float r = rate2 * rate2 / ((snow ? 8.0f : 6.0f) * s);
        // The second vector is no position: it packs turning speed, radius and phase in the order
        // Track_WeatherFlutter unpacks them.
        b->positionTrack.SetVec3Pair(D3DXVECTOR3(g.x, g.y - drop, g.z), D3DXVECTOR3(w, r, RandTo(TwoPi)),
                                     &Ease_Linear, &Track_WeatherFlutter);
        break;
    }
    case WEATHER_FIREFLIES: {
        const float lifetime = RandRange(2.0f, 4.0f) / k;
        const float s = RandRange(0.15f, 0.3f) * rate2;
        b = new (store) CBillboard(BillboardDesc(p, D3DXVECTOR2(s, s), 0, Colour(160, 255, 0x64C850), full),
                                   lifetime, WeatherLayer);
        // Fireflies have no target: a random velocity and acceleration carry them, and their
        // lifetime does not depend on the ground's distance.
        const D3DXVECTOR3 velocity = RandDirection() * (RandRange(0.7f, 1.3f) * rate1);
        const D3DXVECTOR3 acceleration = RandDirection() * (RandRange(1.0f, 1.6f) * rate1);
        b->positionTrack.SetVec3Pair(velocity, acceleration, &Ease_Linear, &Track_BallisticVec3);
        b->alphaTrack.SetFloatPair(0.3f, 0.7f, &Ease_Linear, &Track_EnvelopeFloat);
        break;
    }
    default: { // WEATHER_RAIN
        const float lifetime = std::fabs((p.y - g.y) / k) * 0.01f;
        const float w = RandRange(0.05f, 0.1f) * rate2;
        // A streak is 40 to 80 times as tall as wide, so the target below lies its full height
        // plus 1 under the ground.
        const float h = RandRange(40.0f, 80.0f) * w;
        b = new (store) CBillboard(BillboardDesc(p, D3DXVECTOR2(w, h), 0, Colour(102, 204, 0x6464C8), full),
                                   lifetime, WeatherLayer);
        b->positionTrack.SetVec3(D3DXVECTOR3(g.x, g.y - (h + 1.0f), g.z), &Ease_Linear, &Track_LerpVec3);
        break;
    }
    }
    *out = b;
    return true;
}

} // namespace

// One block for the whole program, made on first use. It outlives the effect, so settings survive
// a stop.
WeatherParams& Weather_Params() {
    static WeatherParams params;
    return params;
}

// A line from base to `first`, plus an offset circling in an upright plane that `phase` turns
// about the y axis. With phase 0 and radius 1 the offset starts at (1, 0, 0) and is (0, 1, 0) a
// quarter turn later, so a particle begins beside its base, not on it.
void Track_WeatherFlutter(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                          EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    const float a = elapsed * second->x;
    const float r = second->y, phase = second->z;
    const D3DXVECTOR3 offset(r * std::cos(a) * std::cos(phase), r * std::sin(a),
                             r * std::cos(a) * std::sin(phase));
    *out = *base + (*first - *base) * ease(elapsed / duration) + offset;
}

CWeatherEffect::CWeatherEffect() : CEffect(WeatherLayer, 0.0f, true) {
    Current = this;
}

CWeatherEffect::~CWeatherEffect() {
    Clear();
    // An effect that a newer one has replaced must not unregister the newer one.
    if (Current == this) Current = nullptr;
}

CWeatherEffect* CWeatherEffect::GetCurrent() {
    return Current;
}

size_t CWeatherEffect::LiveCount() const {
    size_t n = 0;
    for (const CBillboard* p : particles)
        if (p && (p->flags & BILLBOARD_FLAG_IN_GROUP)) ++n;
    return n;
}

// Frees live and dead particles alike. With both flags off, Update and Draw do nothing until the
// next Start.
void CWeatherEffect::Clear() {
    for (CBillboard* p : particles)
        delete p;
    particles.clear();
    firstOpen = 0;
    if (texture) texture->Release();
    texture = nullptr;
    active = enabled = false;
    timer = duration = 0;
}

// Zero for both value and duration means stop. With value 0 the effect ends after newDuration;
// with any other value it runs on past it. Particles of an earlier start stay in the list.
void CWeatherEffect::Start(int32_t value, float newDuration, int32_t prewarm) {
    if (value == 0 && newDuration == 0) {
        Clear();
        return;
    }
    if (texture) texture->Release();
    texture = nullptr;
    const WeatherParams& params = Weather_Params();
    if (!params.textureName.empty()) Effect_LoadTexture(&texture, params.textureName.c_str());
    active = enabled = true;
    keepRunning = value;
    timer = duration = 0;
    spawnTries = 0;
    if (value != 0 && prewarm != 0) Prewarm(params);
    timer = 0;
    duration = newDuration;
}

void CWeatherEffect::Prewarm(const WeatherParams& params) {
    // A start spawns at most one full list, however high the rate: each spawn
    // probes the board below, and a full list is all the sky can show. At
    // such a rate only the last steps whose spawns fit are taken, so that the
    // sky holds what the end of a whole prewarm would.
    int32_t steps = PrewarmCount(params.type);
    if (steps > 0 && RateUsable(params.rate3)) {
        // Snow at rate3 1 is due every 0.05, so 2 a step and 300 over 150 steps; steps are cut
        // only if the cap is below that. At a huge rate `fitting` drops under 1 and the clamp
        // still leaves one step.
        const double perStep = std::ceil(PrewarmStep / static_cast<double>(SpawnInterval(params)));
        const double fitting = static_cast<double>(WEATHER_PARTICLE_CAP) / std::max(perStep, 1.0);
        if (!(fitting >= steps)) steps = std::max(1, static_cast<int32_t>(std::max(fitting, 1.0)));
    }
    // On a clock of its own: the effect's own stays where it is, and each
    // step must count its emissions as a running effect would. A particle's
    // look depends only on its age, so the steps only age the particles and
    // their tracks are read once at the end.
    float clock = 0;
    for (int32_t i = steps; i > 0; --i) {
        clock += PrewarmStep;
        // Start zeroed spawnTries, so the budget is what earlier steps left of the cap. Failed
        // tries count too, since they may have probed the board.
        Step(PrewarmStep, clock, WEATHER_PARTICLE_CAP - std::min(spawnTries, WEATHER_PARTICLE_CAP), false);
    }
    for (CBillboard* p : particles)
        if (p && (p->flags & BILLBOARD_FLAG_IN_GROUP)) p->Update(0);
}

// Builds the particle in stack storage first and then assigns it, so that a dead particle's memory
// can be used again without an allocation.
void CWeatherEffect::Spawn() {
    alignas(CBillboard) unsigned char store[sizeof(CBillboard)];
    CBillboard* built = nullptr;
    // The first dead particle is taken over, else the first free place,
    // else the list grows; the places before firstOpen are all live.
    const size_t end = particles.size();
    size_t freePlace = end, recycledAt = end;
    for (size_t i = std::min(firstOpen, end); i < end; ++i) {
        CBillboard* p = particles[i];
        if (!p) {
            if (freePlace == end) freePlace = i;
        } else if (!(p->flags & BILLBOARD_FLAG_IN_GROUP)) {
            recycledAt = i;
            break;
        }
    }
    firstOpen = std::min(freePlace, recycledAt);
    // A full list returns before BuildParticle, which saves the board probe.
    if (recycledAt == end && freePlace == end && end >= WEATHER_PARTICLE_CAP) return;
    if (!BuildParticle(Weather_Params(), &built, store)) return;
    CBillboard* recycled = recycledAt < end ? particles[recycledAt] : nullptr;
    size_t placedAt = recycledAt;
    if (recycled) {
        recycled->Assign(*built);
    } else {
        recycled = new (std::nothrow) CBillboard(BillboardDesc(), 0.0f, WeatherLayer);
        if (recycled) {
            recycled->Assign(*built);
            placedAt = freePlace;
            if (freePlace < end)
                particles[freePlace] = recycled;
            else
                particles.push_back(recycled);
        }
    }
    // The storage is a plain byte array, so the destructor has to be called by hand on both paths,
    // after the assignment.
    built->~CBillboard();
    if (recycled) {
        recycled->flags |= BILLBOARD_FLAG_IN_GROUP;
        // firstOpen moves on only if its own place was filled. With a free place at 2 and a dead
        // particle at 5, the one at 5 is reused and firstOpen stays 2.
        if (placedAt == firstOpen) ++firstOpen;
    }
}

// Spawns before ageing, so new particles age by dt in the same step. Parameters are read afresh,
// so a changed type or rate applies to the next spawns.
void CWeatherEffect::Step(float dt, float clock, size_t mostSpawns, bool evaluate) {
    const WeatherParams& params = Weather_Params();
    if (HasBuilder(params.type) && RateUsable(params.rate3)) {
        // A huge rate makes billions due in a step: a step tries at most as
        // many as the list can hold, so it ends.
        const int32_t due = EmitCountThisFrame(SpawnInterval(params), clock, dt);
        const size_t tries = due > 0 ? std::min(static_cast<size_t>(due), mostSpawns) : 0;
        spawnTries += tries;
        for (size_t n = tries; n > 0; --n)
            Spawn();
    }
    for (size_t i = 0; i < particles.size(); ++i) {
        CBillboard* p = particles[i];
        if (!p || !(p->flags & BILLBOARD_FLAG_IN_GROUP)) continue;
        p->elapsed += dt;
        const bool lives = evaluate ? p->Update(dt) : p->elapsed < p->lifetime;
        if (!lives) {
            p->flags &= ~BILLBOARD_FLAG_IN_GROUP;
            // The next search must start no later than this place: if firstOpen is 10 and particle
            // 3 dies, it drops to 3.
            firstOpen = std::min(firstOpen, i);
        }
    }
}

// An inactive effect freezes but still returns true; false is returned only when a timed run ends.
bool CWeatherEffect::Update(float dt) {
    if (!active || dt == 0) return true;
    if (duration != 0) {
        timer += dt;
        if (timer >= duration) {
            if (keepRunning == 0) {
                Clear();
                return false;
            }
            // A duration of 0 means no time limit, so the timer is not looked at again.
            duration = 0;
        }
    }
    Step(dt, elapsed, WEATHER_PARTICLE_CAP, true);
    return true;
}

// Depends on `enabled` alone, so a hidden effect goes on being stepped while it is active.
bool CWeatherEffect::Draw() {
    if (!enabled) return true;
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device) return true;
    static BillboardScreenVertex vertices[BILLBOARD_BATCH_VERTICES];
    const uint16_t* indices = Billboard_QuadIndices();
    const FvfGuard fvf(BILLBOARD_SCREEN_FVF);
    const TextureStageGuard stage(0, texture);
    int pending = 0;
    const auto flush = [&] {
        // Four vertices make a quad of two triangles, hence pending / 2: 8 vertices give 4
        // triangles.
        if (pending > 0)
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(pending),
                                           static_cast<UINT>(pending / 2), indices, D3DFMT_INDEX16, vertices,
                                           sizeof(BillboardScreenVertex));
        pending = 0;
    };
    for (CBillboard* p : particles) {
        if (!p || !(p->flags & BILLBOARD_FLAG_IN_GROUP)) continue;
        pending += p->WriteVertices(vertices + pending);
        // Flushes once the array is full, before the next particle writes. The batch size must
        // therefore be a multiple of what one particle writes.
        if (pending > BILLBOARD_BATCH_VERTICES - 1) flush();
    }
    flush();
    return true;
}

// Destroys the effect, whereas a start with zero value and duration only empties it.
void Weather_Stop() {
    delete Current;
    Current = nullptr;
}

void Weather_Start(int keepRunning, float duration, int prewarm) {
    if (!Effect_IsEnabled()) return;
    if (!Current) {
        // The pointer is not stored here because the constructor has already put it in Current.
        CWeatherEffect* effect = new (std::nothrow) CWeatherEffect();
        if (!effect) return;
    }
    Current->Start(keepRunning, duration, prewarm);
}

// A running effect uses new rates and type from its next step, but shows the new texture only
// after another start. A refused call leaves the old settings whole.
void Weather_SetParams(int type, float rate1, float rate2, float rate3, const char* textureName) {
    const uint32_t kind = static_cast<uint32_t>(type);
    // The builders divide by the rates and live as long as a distance over
    // them: a particle of rate 0 would never end.
    if (HasBuilder(kind) && !(RateUsable(rate1) && RateUsable(rate2) && RateUsable(rate3))) {
        Log_Printf("Weather_SetParams: rates %g, %g, %g refused.", static_cast<double>(rate1),
                   static_cast<double>(rate2), static_cast<double>(rate3));
        return;
    }
    WeatherParams& params = Weather_Params();
    params.type = kind;
    params.rate1 = rate1;
    params.rate2 = rate2;
    params.rate3 = rate3;
    // Each accepted call for a type with a builder resets the extents, so Weather_SetExtents has
    // to come after it.
    if (HasBuilder(kind))
        params.extents = kind == WEATHER_FIREFLIES ? D3DXVECTOR3(50, 20, 50) : D3DXVECTOR3(50, 50, 50);
    // A null name, an empty one and a lone "*" all select the default texture.
    const bool none = !textureName || !*textureName || (textureName[0] == '*' && !textureName[1]);
    params.textureName = none ? "ball_02" : textureName;
}

void Weather_SetExtents(float x, float y, float z) {
    Weather_Params().extents = D3DXVECTOR3(x, y, z);
}

// With no effect the queries answer false and the setters do nothing; a setting made then is not
// kept for a later start.
bool Weather_IsActive() {
    return Current && Current->IsActive();
}
void Weather_SetActive(bool on) {
    if (Current) Current->SetActive(on);
}
bool Weather_IsEnabled() {
    return Current && Current->IsEnabled();
}
void Weather_SetEnabled(bool on) {
    if (Current) Current->SetEnabled(on);
}
