/*
 * Sends a glowing missile or a stretched bolt from one point to another and sets off a burst when
 * its flight time is up. Both controllers build the flying picture in their constructor and
 * afterwards only watch the clock in Update. Picture and burst are joined by nothing but the
 * shared flight time, so a change to one side alone makes the burst come early or late. The
 * missile's controller stays for two hits, while the bolt's bursts once and ends. Only the missile
 * is registered under an effect number here.
 */
#include "effect/catalogue/SparkProjectiles.h"

#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
const D3DXVECTOR3 Up(0, 1, 0);

} // namespace

// ---- Spark projectile --------------------------------------------------------------

CSparkProjectile::CSparkProjectile(const D3DXVECTOR3& source, const D3DXVECTOR3& target_,
                                   const D3DXVECTOR3& direction_, float flightTime_, float scale)
    : CCatalogueController(source, SPARK_PROJECTILE_SIZE * scale, true), target(target_),
      direction(direction_), flightTime(flightTime_) {
    const D3DXVECTOR3 &S = position, &D = direction;
    const float T = flightTime;
    ShakeBattleCamera(0.1, 0.4f);
    Catalogue_Sounds({"ef061", "ef084z"});
    // The missile, leaving still copies of itself along its way.
    if (auto* ball =
            new (std::nothrow) CBillboardTrail(Kit_Desc(S, 2, 0, Kit_Argb(200, 150, 150, 50)), T, 2)) {
        // Both times are fractions of the flight, so the trail looks alike at any speed: a copy
        // lasts 0.4 / 0.05 = 8 intervals, whether the flight takes 0.5 or 2.
        ball->spawnInterval = 0.05f * T;
        ball->copyLifetime = 0.4f * T;
        Kit_Add("ball_05", ball)
            .MoveTo(target, Ease_Linear)
            .SizeTo(0.5f, 0.5f, Ease_Linear)
            .Envelope(0.2f, 0.8f);
    }
    // The launch flare: two cones turning opposite ways, each with a glow.
    for (int i = 0; i < 2; ++i) {
        // The missile and the flare keep fixed sizes at any scale; only Hit reads `size`.
        const float rotation = RandTo(TwoPi);
        const float turn = RandTo(Pi / 4);
        Kit_Tube(ShapeDesc(S + D * 0.8f, D3DXVECTOR3(0, -1.5f, 0), rotation, Kit_Argb(120, 150, 150, 50),
                           UVRect{0, 0, 4, 1}),
                 0.3f, 16, 1, 1.4f, 0.1f, "effect06")
            .ScaleTo(D3DXVECTOR3(8, -1.5f, 8), Ease_Sqrt)
            .Spin(i == 0 ? turn : -turn)
            .Envelope(0.3f, 0.4f)
            .Gradient(Kit_Rgb(60, 60, 20), Kit_Rgb(200, 50, 50))
            .TopAlpha(150)
            .BottomAlpha(50)
            .Axis(D);
        Kit_Facing("circle_02", Kit_Desc(S + D * 0.65f, 0, 0, Kit_Argb(70, 200, 100, 50)), 0.3f, D)
            .SizeTo(2.8f, 2.8f, Ease_Sqrt)
            .Envelope(0.3f, 0.4f);
    }
}

// `hits` counts the hits already made, so a flight time of 0.6 gives 0.6, then 0.7.
float CSparkProjectile::NextHit() const {
    return flightTime + static_cast<float>(hits) * SPARK_PROJECTILE_SECOND_HIT;
}

void CSparkProjectile::Hit() {
    const float s = size;
    LightFlash(0.05f, 0.1f, 0.3f, target, LightFlash_Colour(Kit_Argb(255, 150, 150, 50)), 1.5f * s);
    ShakeBattleCamera(0.3, 0.4f);
    if (hits == 0) Catalogue_Sounds({"ef044", "ef048", "ef24z"});
    Kit_Screen("circle_10", Kit_Desc(target, 0, 0, Kit_Argb(150, 60, 60, 20)), 0.38f)
        .SizeTo(0.75f * s, 0.75f * s, Ease_Sqrt)
        .Envelope(0, 0.65f)
        .DepthTest(false);
    for (int i = 0; i < 12; ++i) {
        const float life = RandRange(0.3f, 0.45f);
        const float half = RandRange(0.4f, 0.55f);
        SpawnSparkBurst(life, target, s, half, i % 2 ? Kit_Rgb(150, 150, 50) : Kit_Rgb(200, 100, 50), 0);
    }
    // Raised at the end, so the sound test above still sees 0 on the first hit, and needed for the
    // loop in Update to come to an end.
    ++hits;
}

// Takes no notice of the step's length; only `elapsed` matters. With a flight of 0.6, a step from
// 0.5 to 0.75 makes both hits in this one call.
bool CSparkProjectile::Update(float) {
    // Each hit at the first update at or past its moment: the same step as
    // a crossing, and a flight time of 0 (or a step past both) still strikes.
    while (hits < 2 && elapsed >= NextHit())
        Hit();
    return hits < 2;
}

CSparkProjectile* SparkProjectile_Launch(const D3DXVECTOR3& source, const D3DXVECTOR3& target,
                                         float flightTime, float scale) {
    return Controller_Launch<CSparkProjectile>(source, target, Kit_UnitOrUp(target - source), flightTime,
                                               scale);
}

// ---- Spark bolt --------------------------------------------------------------------

CSparkBoltStrike::CSparkBoltStrike(const D3DXVECTOR3& from, const D3DXVECTOR3& to_, float flightTime_,
                                   float size_, bool playSounds_)
    : CCatalogueController(from, size_, playSounds_), to(to_), direction(Kit_UnitOrUp(to_ - from)),
      flightTime(flightTime_) {
    PlaySounds({"ef084"});
    // Chosen once at even odds and kept, because the sparks and the ring in Update have to match
    // the bolt.
    colour = RandBelow(2) != 0 ? Kit_Argb(255, 50, 50, 200) : Kit_Argb(255, 100, 50, 150);
    const float z = size;
    // It gathers speed and thins as it comes.
    Kit_Along("spark_ball", Kit_Desc(from, z, 4 * z, 0, colour, D3DXVECTOR2(0, 0), UVRect{0, 0, 0.25f, 1}),
              flightTime, direction)
        .MoveTo(to, Ease_Square)
        .SizeTo(0.4f * z, 4 * z, Ease_Square)
        .Envelope(0.25f, 1.0f);
}

// LaunchSparkBoltFromSky relies on this reach: a size of 5k carries the burst 12.5k past an end
// 13.5k above the point, so it opens k above it.
D3DXVECTOR3 CSparkBoltStrike::BurstPoint() const {
    return to + direction * 2.5f * size;
}

bool CSparkBoltStrike::Update(float) {
    // Nothing happens until arrival; then the burst is made and false is returned in the same
    // call, so it comes once.
    if (elapsed < flightTime) return true;
    PlaySounds({"ef101z", "ef24z", "ef933"});
    const D3DXVECTOR3 B = BurstPoint();
    for (int i = 0; i < 8; ++i) {
        const float life = RandRange(0.3f, 0.45f);
        const float half = RandRange(0.35f, 0.55f);
        SpawnSparkCone(B, life, half, 6.5f, colour & 0x00FFFFFFu, Up);
    }
    const float rotation = RandTo(TwoPi);
    // One draw serves both x and z, so the ring stays round; it spreads to 8-10 while its height
    // falls from 5 to 0.5.
    const float v = RandRange(8, 10);
    Kit_Tube(ShapeDesc(B, D3DXVECTOR3(0, 5, 0), rotation, colour, UVRect{0, 0, 8, 1}), 0.45f, 16, 1, 1.75f,
             1.0f, "effect01")
        .ScaleTo(D3DXVECTOR3(v, 0.5f, v), Ease_Sqrt)
        .Envelope(0, 0.6f)
        .TopAlpha(255)
        .BottomAlpha(0);
    return false;
}

CSparkBoltStrike* SparkBoltStrike_Launch(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float flightTime,
                                         float size, bool playSounds) {
    return Controller_Launch<CSparkBoltStrike>(from, to, flightTime, size, playSounds);
}

CSparkBoltStrike* LaunchSparkBoltFromSky(const D3DXVECTOR3& point, float k) {
    // Start and end share x and z, so the bolt falls straight down.
    const D3DXVECTOR3 from = point + D3DXVECTOR3(0, RandRange(50, 75) * k, 0);
    const float flightTime = RandRange(0.8f, 1.2f);
    return SparkBoltStrike_Launch(from, point + D3DXVECTOR3(0, 13.5f * k, 0), flightTime, 5 * k, true);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

CEffect* LaunchSparkProjectile(const EffectLaunch& l) {
    return SparkProjectile_Launch(l.source, l.point, l.timeValue, l.scale);
}

} // namespace

void SparkProjectiles_Register() {
    Effect_RegisterLauncher(158, LaunchSparkProjectile);
}
