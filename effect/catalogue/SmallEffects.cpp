/*
 * Builds short effects out of billboards, shock rings, smoke and light flashes, and registers
 * launchers for them. Most controllers make their one-time pieces in the constructor and use
 * Update to emit more at fixed intervals, until it returns false. The pieces have their own
 * lifetimes and outlast the controller that made them. The shared helpers at the top give pieces
 * their throw and drift, so hearts and wind fragments fly alike. A failed allocation costs just
 * that piece: the loops skip it and go on.
 */
#include "effect/catalogue/SmallEffects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/catalogue/ThunderStrikes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ShapeEffect.h"

namespace {

constexpr float Pi = 3.1415927f;
// Caps the rings of a pulse. Without it, 0.96 s at one ring per 0.15 s would give about six.
constexpr int32_t PulseRings = 4;
constexpr float PulseInterval = 0.15f;
constexpr float PulseEnd = 0.96f;
// The "circle" pictures are numbered in two digits.
constexpr int32_t LastCirclePicture = 99;

// Heart burst pieces and dust fragments: a random direction of length
// 0.6-1.2 scaled by 2-3.5, plus 7-10 upward, all times 3.
D3DXVECTOR3 ThrowVelocity() {
    // After the factor 3 the sideways part is 3.6 to 12.6 long and the lift 21 to 30. Even a
    // direction pointing straight down leaves at least 8.4 upward, so each piece starts by rising.
    const D3DXVECTOR3 side = RandDirection() * RandRange(0.6f, 1.2f) * RandRange(2.0f, 3.5f);
    return (side + D3DXVECTOR3(0, RandRange(7.0f, 10.0f), 0)) * 3.0f;
}

// The track takes the starting velocity and a constant downward pull of 30.
void Throw(CBillboard* b, const D3DXVECTOR3& velocity) {
    b->positionTrack.SetVec3Pair(velocity, D3DXVECTOR3(0, -30, 0), Ease_Linear, &Track_BallisticVec3);
    Spawn_Envelope(b, 0.0f, 0.7f);
}

// A grey puff drifting out from the centre and rising, on layer 1.
void SmokePuff(const D3DXVECTOR3& centre, float maxOffset, float minSize, float maxSize, D3DCOLOR rgb,
               float minRise, float maxRise) {
    // The offset keeps at least 1 away from the centre. The sideways part of v is minus half of
    // it, so it points back inward: an offset of (2, 0, 0) gives -1 in x.
    const D3DXVECTOR3 o = RandInRingXZ(1.0f, maxOffset);
    const float size = RandRange(minSize, maxSize);
    const D3DCOLOR c = Spawn_WithAlpha(rgb, static_cast<uint32_t>(RandIntRange(70, 139)));
    const D3DXVECTOR3 v(-0.5f * o.x, RandRange(minRise, maxRise), -0.5f * o.z);
    SpawnSmokePuffRingOnLayer(1, centre + o, size, c, &v);
}

} // namespace

// ---- Utilities ---------------------------------------------------------------

float Ease_Pow12(float t) {
    // Keeps 0 and 1 in place and lags a little behind a straight line between them: 0.5 gives
    // about 0.435. t must not be negative, since pow has no real result for a negative base with
    // this exponent.
    return std::pow(t, 1.2f);
}

// Zero at t = 0, 0.1, 0.2 and so on, and 1 halfway between, at 0.05, 0.15 and so on: ten humps
// from 0 to 1. It ends at 0, not 1, so a track using it finishes where it began.
float Ease_AbsSine10(float t) {
    return std::fabs(std::sin(10 * Pi * t));
}

// Makes the streak and the ground ring in both forms, then either debris or sparks. lifetime
// reaches only the streak and that first ring; the other pieces use fixed times. size sets widths
// and rings, spread sets height and throw.
void SpawnImpactPillar(float lifetime, const D3DXVECTOR3& point, float size, float spread, bool debris) {
    // Starts 2 * size wide with no height and ends with no width and a height of spread, which
    // turns a flat flash into a tall line.
    auto* streak = new (std::nothrow) CBillboard(
        BillboardDesc(point, D3DXVECTOR2(2 * size, 0), D3DXVECTOR2(0, 1), 0, 0x64C86432, UVRect{0, 0, 1, 1}),
        lifetime, 2);
    if (streak) {
        Spawn_SizeTo(streak, D3DXVECTOR2(0, spread), Ease_Root4);
        Spawn_Envelope(streak, 0.0f, 0.7f);
        Spawn_Add("ball_05", streak);
    }
    SpawnGrowingGroundQuad("circle_02", 2 * lifetime, point, D3DXVECTOR2(1.7f * size, 1.7f * size),
                           0xFFC89664, 2);
    // This form returns early, so the sparks and the second ring below belong to the form without
    // debris.
    if (debris) {
        SpawnDebrisBurst("stone_06", point, size, 2.5f * spread, 0.1f * size, 0xFFC86432, 1, 8);
        SpawnDebrisBurst("stone_07", point, size, 2.5f * spread, 0.1f * size, 0xFFC86432, 1, 8);
        FireRing_Launch(1.0f, point, 0.6f * size, 1.3f * size, 3.0f * size, 0);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        const float h = RandRange(0.1f, 0.5f) * size;
        const D3DCOLOR c = Spawn_WithAlpha(0xC86432, static_cast<uint32_t>(RandIntRange(140, 255)));
        auto* spark = new (std::nothrow) CBillboard(Spawn_Desc(point, h, h, 0, c), RandRange(0.8f, 1.2f), 2);
        if (!spark) continue;
        const D3DXVECTOR3 side = RandDirection() * RandRange(1.0f, 5.0f) * RandRange(1.0f, 2.0f);
        // At a spread of 18 the velocity is used as drawn. A spread of 9 halves it, so the upward
        // 20 to 40 becomes 10 to 20, while the pull of 30 stays the same.
        const D3DXVECTOR3 v = (side + D3DXVECTOR3(0, RandRange(20.0f, 40.0f), 0)) * (spread / 18.0f);
        spark->positionTrack.SetVec3Pair(v, D3DXVECTOR3(0, -30, 0), Ease_Linear, &Track_BallisticVec3);
        Spawn_Envelope(spark, 0.0f, 0.7f);
        Spawn_Add("ball_02", spark);
    }
    SpawnGrowingGroundQuad("circle_10", 0.7f, point, D3DXVECTOR2(2.2f * size, 2.2f * size), 0x64C89664, 2);
}

// ---- Heart pulse and shrinking ring pulse ---------------------------------------

CHeartPulse::CHeartPulse(const D3DXVECTOR3& centre_, bool isLast_, bool)
    : CEffect(6, 0.0f, true), centre(centre_), isLast(isLast_ ? 1 : 0) {}

// The third argument only selects the quiet constructor; its value is not read. The sound is added
// here so that the shrinking ring, which calls the quiet one directly, stays without it.
CHeartPulse::CHeartPulse(const D3DXVECTOR3& centre_, bool isLast_) : CHeartPulse(centre_, isLast_, true) {
    Spawn_PlaySounds(isLast_, {"ef053"});
}

// Both pulses share this. count lasts across updates and holds the total to four, even when a long
// frame owes more. A ring that could not be allocated still uses up its turn, because continue
// runs the loop's increments.
void CHeartPulse::Pulse(float dt, const char* texture, float half, D3DCOLOR colour) {
    const int32_t n = EmitCountThisFrame(PulseInterval, elapsed, dt);
    for (int32_t i = 0; i < n && count < PulseRings; ++i, ++count) {
        auto* ring = new (std::nothrow) CBillboard(Spawn_Desc(centre, half, half, 0, colour), 0.6f, 2);
        if (!ring) continue;
        // Drawn without a depth test, so the scene cannot hide the ring.
        ring->depthTest = 0;
        Spawn_SizeTo(ring, D3DXVECTOR2(0, 0), Ease_Square);
        Spawn_Envelope(ring, 0.3f, 1.0f);
        Spawn_Add(texture, ring);
    }
}

bool CHeartPulse::Update(float dt) {
    Pulse(dt, "heart_01", 15, 0xC8C86496);
    if (elapsed < PulseEnd) return true;
    // The burst runs by itself from here, so its pointer is not kept and the pulse can end in the
    // same step. It gets the same centre and isLast, so its sounds follow the same rule.
    new (std::nothrow) CHeartBurst(centre, isLast != 0);
    return false;
}

CShrinkingRingPulse::CShrinkingRingPulse(const D3DXVECTOR3& centre_, bool isLast_)
    : CHeartPulse(centre_, isLast_, true) {}

// Ends at the same moment as the heart pulse, but launches nothing afterwards.
bool CShrinkingRingPulse::Update(float dt) {
    Pulse(dt, "circle_10", 10, 0xC864FA14);
    return elapsed < PulseEnd;
}

// ---- Heart burst ---------------------------------------------------------------

namespace {

// One piece of the opening flash, living 1 second. from and to are sizes for each axis, so a piece
// can stretch in one direction only.
void BurstPiece(const char* texture, const D3DXVECTOR3& at, const D3DXVECTOR2& from, const D3DXVECTOR2& to,
                float rotation, D3DCOLOR colour) {
    auto* b = new (std::nothrow)
        CBillboard(BillboardDesc(at, from, D3DXVECTOR2(0, 0), rotation, colour, UVRect{0, 0, 1, 1}), 1.0f, 2);
    if (!b) return;
    Spawn_SizeTo(b, to, Ease_Sqrt);
    Spawn_Envelope(b, 0.2f, 0.5f);
    Spawn_Add(texture, b);
}

} // namespace

// Everything that happens once is done here: five pieces, light, shake and sounds. Update then
// only throws the small hearts.
CHeartBurst::CHeartBurst(const D3DXVECTOR3& centre_, bool isLast) : CEffect(6, 0.0f, true), centre(centre_) {
    BurstPiece("heart_01", centre, {3.5f, 3.5f}, {17.5f, 17.5f}, 0, 0xC8C86496);
    BurstPiece("circle_02", centre, {0, 0}, {7, 7}, 0, 0xFFC86496);
    BurstPiece("circle_17", centre, {3.5f, 3.5f}, {7, 7}, 0, 0xFF6464C8);
    // The two crosses grow along different axes, one from 0 to 28 in height, the other in width.
    // With the same eighth turn they form one large diagonal star.
    BurstPiece("cross_01", centre, {7, 0}, {7, 28}, Pi / 4, 0xFF6464C8);
    BurstPiece("cross_01", centre, {0, 7}, {28, 7}, Pi / 4, 0xFF6464C8);
    LightFlash(0.2f, 0.6f, 0.5f, centre, LightFlash_Colour(0xFFC86496), 18);
    ShakeBattleCamera(1.0, 0.2f);
    Spawn_PlaySounds(isLast, {"ef108", "ef109", "ef810"});
}

// Throws ten pairs every 0.05 s for 0.7 s, about 140 in all. The pieces live 1.05 to 1.5 s, so
// they fly on after this controller is gone.
bool CHeartBurst::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.05, elapsed, dt);
    for (int32_t e = 0; e < n; ++e) {
        for (int k = 0; k < 10; ++k) {
            // Place, size, life and velocity are drawn once and used for both the heart and its
            // glow. Drawing them separately would pull the two apart.
            const D3DXVECTOR3 at = centre + RandInDiscXZ(3);
            const float h = RandRange(0.3f, 0.5f) * 3;
            const float life = RandRange(0.7f, 1.0f) * 1.5f;
            const D3DXVECTOR3 v = ThrowVelocity();
            const SpriteSheetDesc sheet(1, 0.2f, 2, 2, Ease_Linear, -1, 0);
            auto* heart =
                new (std::nothrow) CBillboardSheet(sheet, Spawn_Desc(at, h, h, 0, 0xFFFFFFFF), life, 1);
            if (heart) {
                Throw(heart, v);
                Spawn_Add("heart", heart);
            }
            auto* glow = new (std::nothrow) CBillboard(Spawn_Desc(at, h, h, 0, 0xA0C86496), life, 2);
            if (glow) {
                Throw(glow, v);
                Spawn_Add("ball_02", glow);
            }
        }
    }
    return elapsed < 0.7f;
}

// ---- Double shock ring (82) -------------------------------------------------------

namespace {

// Used for both rings of the pair, so they cannot differ in size or colour.
void DoubleShockRingPiece(const D3DXVECTOR3& centre, float size) {
    SpawnShockRing(0.7f, centre, size, 0x5A6464C8, 0xB4C86432, nullptr);
}

// The light flash and the two ray bursts of 82.
void FlashSet82(const D3DXVECTOR3& p) {
    LightFlash(0.3f, 0.1f, 0.4f, p, LightFlash_Colour(0xFFC86432), 25);
    RayBurst_Launch(0.3f, 0.005f, p, 30, 1.0f, 0xA0C85032, 0);
    RayBurst_Launch(0.3f, 0.005f, p, 30, 0.1f, 0xC86464C8, 0);
}

// The smoke ring, flat ring, flash and shake of 145; the smoke ring.
CSmokeRing* FlashSet145(const D3DXVECTOR3& p, bool isLast) {
    // The smoke ring is handed back because the launcher returns it as the effect; it is null if
    // it could not be made. The other pieces run regardless.
    CSmokeRing* smoke = SmokeRing_Launch(p + D3DXVECTOR3(0, 1.4f, 0), 7, 0xA0C8C8C8, true);
    SpawnShockRingPlain(0.6f, p, 17.5f, 0x006464C8, 0xA06464C8, nullptr);
    LightFlash(0.3f, 0.3f, 0.3f, p, LightFlash_Colour(0xFFFFFFFF), 14);
    ShakeBattleCamera(0.8, 0.5f);
    Spawn_PlaySounds(isLast, {"ef060", "ef073"});
    return smoke;
}

} // namespace

// The first ring appears at once; Update makes the second.
CDoubleShockRing::CDoubleShockRing(float delay_, const D3DXVECTOR3& centre_, float size_, bool isLast)
    : CEffect(6, 0.0f, true), delay(delay_), centre(centre_), size(size_) {
    DoubleShockRingPiece(centre, size);
    Spawn_PlaySounds(isLast, {"ef802"});
}

// Waits until the clock reaches delay, makes the second ring and ends. For 82 that is the first
// update at or after 0.2 s.
bool CDoubleShockRing::Update(float) {
    if (elapsed < delay) return true;
    DoubleShockRingPiece(centre, size);
    return false;
}

// ---- Ring flash (136) -------------------------------------------------------------

int32_t RingFlash_PictureNumber(int32_t style) {
    // For example, 0 gives 11, -7 gives 7 and 150 gives 99. The constructor treats only positive 1
    // and 2 as shock rings, so -1 comes here and gives picture 1.
    if (style == 0) return 11;
    // In 64 bits: the smallest integer has no 32-bit opposite.
    const int64_t n = std::llabs(static_cast<int64_t>(style));
    return n > LastCirclePicture ? LastCirclePicture : static_cast<int32_t>(n);
}

// Makes its one ring here. The direction counts as zero only if all three parts are exactly 0; any
// other value aims the ring along it.
CRingFlash::CRingFlash(const D3DXVECTOR3& p, float s, D3DCOLOR c, const D3DXVECTOR3& d, int32_t k)
    : CEffect(6, 0.0f, true) {
    const bool flat = d.x == 0 && d.y == 0 && d.z == 0;
    if (k == 1 || k == 2) {
        CShapeEffect* ring = nullptr;
        if (k == 1)
            ring = flat ? SpawnShockRingTiled(0.7f, p, s, c, c, nullptr, 0.4f)
                        : SpawnShockRingTiledPlain(0.7f, p, s, c, c, &d, 0.4f);
        else
            ring =
                flat ? SpawnShockRing(0.7f, p, s, c, c, nullptr) : SpawnShockRingPlain(0.7f, p, s, c, c, &d);
        // Only an aimed shock ring has its depth test switched off; a flat one keeps what its
        // spawner set. The ring can be null here.
        if (ring && !flat) ring->depthTest = 0;
        return;
    }
    // The name needs 10 bytes at most: seven letters and marks, two digits and the end. The limit
    // in RingFlash_PictureNumber keeps it to two digits.
    char texture[16];
    std::snprintf(texture, sizeof texture, "circle_%02d", RingFlash_PictureNumber(k));
    const BillboardDesc desc = Spawn_Desc(p, 0, 0, 0, c);
    CBillboard* ring = flat ? new (std::nothrow) CBillboard(desc, 0.7f, 2)
                            : new (std::nothrow) CBillboardWorld(desc, 0.7f, 2, 1, d, 0);
    if (!ring) return;
    Spawn_SizeTo(ring, D3DXVECTOR2(s, s), Ease_Root4);
    Spawn_Envelope(ring, 0.0f, 0.7f);
    ring->depthTest = 0;
    Spawn_Add(texture, ring);
}

bool CRingFlash::Update(float) {
    return false;
}

// ---- Dust cloud (24) ---------------------------------------------------------------

namespace {

// WindFragments picks with RandBelow(5), which must match the number of entries.
constexpr D3DCOLOR DustColours[5] = {0xC8C85032, 0xC864FA14, 0xC86464C8, 0xC8C86496, 0xC8969632};

void WindFragments(const D3DXVECTOR3& centre) {
    static constexpr float Stretch[3] = {1.2f, 1.5f, 1.0f};
    // j picks both the quarter of the picture's third row and the stretch. For j = 2 the piece
    // shows u from 0.5 to 0.75 and its size is 0.675 to 2.25. j cannot go past 3: Stretch would be
    // overrun and u1 would pass 1.
    for (int j = 1; j <= 3; ++j) {
        const float h = RandRange(0.15f, 0.5f) * 3 * Stretch[j - 1];
        const float u0 = static_cast<float>(j) / 4, u1 = static_cast<float>(j + 1) / 4;
        const D3DCOLOR c = DustColours[RandBelow(5)];
        auto* b = new (std::nothrow) CBillboard(
            BillboardDesc(centre + RandInDiscXZ(3), D3DXVECTOR2(h, h), 0, c, UVRect{u0, 0.5f, u1, 0.75f}),
            RandRange(0.7f, 1.0f), 2);
        if (!b) continue;
        Throw(b, ThrowVelocity());
        Spawn_Add("wind_0", b);
    }
}

} // namespace

// Smoke ring, light and shake happen once, at the start; Update adds the lasting part.
CDustCloud::CDustCloud(const D3DXVECTOR3& centre_, bool isLast_)
    : CEffect(6, 0.0f, true), centre(centre_), isLast(isLast_ ? 1 : 0) {
    SmokeRing_Launch(centre + D3DXVECTOR3(0, 1, 0), 6, 0x8CFFFFFF, true);
    LightFlash(0.2f, 0.6f, 0.5f, centre, LightFlash_Colour(0xFFFFFFFF), 18);
    ShakeBattleCamera(1.0, 0.2f);
    Spawn_PlaySounds(isLast_, {"ef060", "ef064", "ef073"});
}

bool CDustCloud::Update(float dt) {
    // Tests the time at the start of the frame, so a frame that crosses 0.49 still emits its full
    // share. With elapsed 0.6 and dt 0.2 the start is 0.4, and puffs are made.
    if (elapsed - dt < 0.49f) {
        const int32_t n = EmitCountThisFrame(0.02, elapsed, dt);
        for (int32_t i = 0; i < n; ++i)
            SmokePuff(centre, 3.0f, 1.5f, 2.5f, 0xDCDCDC, 2.5f, 4.0f);
    }
    // Fragments keep coming after the puffs stop, three for each 0.05 s until the end at 0.7.
    const int32_t m = EmitCountThisFrame(0.05, elapsed, dt);
    for (int32_t i = 0; i < m; ++i)
        WindFragments(centre);
    if (isLast) {
        const int32_t s = EmitCountThisFrame(0.15, elapsed, dt);
        for (int32_t i = 0; i < s; ++i)
            Effect_PlaySound("ef447");
    }
    return elapsed < 0.7f;
}

// ---- Fallback smoke -----------------------------------------------------------------

CFallbackSmoke::CFallbackSmoke(const D3DXVECTOR3& centre_) : CEffect(6, 0.0f, true), centre(centre_) {}

// Makes about 75 puffs over 1.5 s, spread wider and rising faster than the dust cloud's, and
// without sound.
bool CFallbackSmoke::Update(float dt) {
    const int32_t n = EmitCountThisFrame(0.02, elapsed, dt);
    for (int32_t i = 0; i < n; ++i)
        SmokePuff(centre, 4.0f, 1.5f, 3.0f, 0xC8C8C8, 3.0f, 5.0f);
    return elapsed < 1.5f;
}

CEffect* FallbackSmoke_Launch(const D3DXVECTOR3& point) {
    return new (std::nothrow) CFallbackSmoke(point);
}

// ---- Registration -------------------------------------------------------------------

namespace {

CEffect* Launch33(const EffectLaunch& l) {
    return new (std::nothrow) CHeartPulse(l.point, l.IsLast());
}
CEffect* Launch201(const EffectLaunch& l) {
    return new (std::nothrow) CShrinkingRingPulse(l.point, l.IsLast());
}
CEffect* Launch24(const EffectLaunch& l) {
    return new (std::nothrow) CDustCloud(l.point, l.IsLast());
}
// The flash and rays are made before the controller, so they show even if its allocation fails.
CEffect* Launch82(const EffectLaunch& l) {
    FlashSet82(l.point);
    return new (std::nothrow) CDoubleShockRing(0.2f, l.point, 40, l.IsLast());
}
CEffect* Launch145(const EffectLaunch& l) {
    return FlashSet145(l.point, l.IsLast());
}
// The launch fields carry other meanings here: variant holds the ARGB colour and timeAmount the
// ring style.
CEffect* Launch136(const EffectLaunch& l) {
    return new (std::nothrow)
        CRingFlash(l.point, l.scale, static_cast<D3DCOLOR>(l.variant), l.direction, l.timeAmount);
}

} // namespace

// Ties each number to its launcher. The fallback is set apart from the numbers and receives only a
// point.
void SmallEffects_Register() {
    Effect_RegisterLauncher(33, Launch33);
    Effect_RegisterLauncher(201, Launch201);
    Effect_RegisterLauncher(24, Launch24);
    Effect_RegisterLauncher(82, Launch82);
    Effect_RegisterLauncher(145, Launch145);
    Effect_RegisterLauncher(136, Launch136);
    Effect_SetFallbackLauncher(FallbackSmoke_Launch);
}
