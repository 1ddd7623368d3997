#include "effect/catalogue/ElementAuras.h"

#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/FamilyBillboards.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR FaintWhite = Family_Argb(100, 255, 255, 255);

// A particle that leaves still copies a third of its life long, fading in
// from nothing.
CBillboardTrail* Trail(const char* texture, const D3DXVECTOR3& at, float s, float rotation, D3DCOLOR colour,
                       float life) {
    auto* trail = new (std::nothrow) CBillboardTrail(Family_Desc(at, s, s, rotation, colour), life, 2);
    if (!trail) return nullptr;
    trail->current.colour &= 0x00FFFFFFu;
    trail->copyLifetime = life / 3;
    return static_cast<CBillboardTrail*>(Family_Add(texture, trail));
}

// A point on the circle of the size round the target, 6 to 7.5 units up.
D3DXVECTOR3 HighOnCircle(const D3DXVECTOR3& position, float size) {
    D3DXVECTOR3 at = position + RandDirectionXZ() * size;
    at.y = position.y + RandRange(6.0f, 7.5f);
    return at;
}

} // namespace

// ---- CRisingRunes ---------------------------------------------------------------------

CRisingRunes::CRisingRunes(const D3DXVECTOR3& position, D3DCOLOR colour, float scale, bool isLast)
    : CCatalogueController(position, scale * 2.15f, isLast), colour(colour) {
    LightFlash(0.2f, 1.0f, 0.3f, position, LightFlash_Colour(colour | 0xFF000000u), size * 4);
    PlaySounds({"ef109"});
}

bool CRisingRunes::Update(float dt) {
    const uint32_t runes = EmitCountWithCarry(0.034f, 0.7f, elapsed, dt, &carry[0]);
    for (uint32_t k = 0; k < runes; ++k) {
        // On a shell round the target, a little taller than wide.
        D3DXVECTOR3 offset = RandDirection() * (size * RandRange(1.0f, 1.2f));
        offset.y *= 1.05f;
        const float life = RandRange(0.9f, 1.2f);
        CBillboard* rune = Family_Stretched(
            "recite_1", Family_Desc(position + offset, 2.5f, 2.5f, 0, colour, UVRect{0, 0.5f, 0.5f, 1}), life,
            D3DXVECTOR3(0, 1, 0));
        if (!rune) continue;
        Family_Rise(rune, D3DXVECTOR3(0, RandRange(1.0f, 1.4f) * 4, 0));
        Spawn_SizeTo(rune, D3DXVECTOR2(2, 6), Ease_Linear);
        Spawn_Envelope(rune, 0.3f, 0.7f);
    }
    const uint32_t waves = EmitCountWithCarry(0.11f, 0.7f, elapsed, dt, &carry[1]);
    for (uint32_t k = 0; k < waves; ++k) {
        for (D3DCOLOR c : {colour, FaintWhite}) {
            const float s = RandRange(0.6f, 0.8f);
            const float life = RandRange(0.7f, 0.9f);
            const float r = RandTo(TwoPi);
            D3DXVECTOR3 at = position + RandDirectionXZ() * RandTo(1.8f * size);
            at.y = position.y + RandTo(1.5f);
            CBillboardTrail* cross = Trail("cross_00", at, s, r, c, life);
            if (!cross) continue;
            Family_Rise(cross, D3DXVECTOR3(0, RandRange(1.5f, 2.5f) * 4, 0), Ease_Square);
            const float turn = RandBelow(2) == 0 ? -1.0f : 1.0f;
            cross->rotationTrack.SetFloat(r + turn, Ease_Linear, &Track_LerpFloat);
            Spawn_Envelope(cross, 0.4f, 0.6f);
        }
    }
    return elapsed < 0.7f;
}

// ---- CFallingSwirls --------------------------------------------------------------------

CFallingSwirls::CFallingSwirls(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, D3DCOLOR fadeColour,
                               bool isLast)
    : CCatalogueController(position, scale * 3.0f, isLast), colour(colour), fadeColour(fadeColour) {
    LightFlash(0.4f, 1.4f, 0.35f, position, LightFlash_Colour(colour | 0xFF000000u), size * 3);
    ShakeBattleCamera(2.3, 0.25f);
    PlaySounds({"ef098", "ef045z"});
}

bool CFallingSwirls::Update(float dt) {
    const uint32_t waves = EmitCountWithCarry(0.14f, 0.9f, elapsed, dt, &carry[0]);
    for (uint32_t k = 0; k < waves; ++k) {
        for (D3DCOLOR c : {colour, FaintWhite}) {
            const float s = RandRange(1.0f, 1.4f);
            const float life = RandRange(1.0f, 1.3f);
            CBillboardTrail* spark = Trail("ball_05", HighOnCircle(position, size), s, 0, c, life);
            if (!spark) continue;
            Family_Rise(spark, D3DXVECTOR3(0, -RandRange(3.0f, 4.5f), 0), Ease_Square);
            Spawn_Envelope(spark, 0.4f, 0.6f);
        }
    }
    const uint32_t swirls = EmitCountWithCarry(0.05f, 0.9f, elapsed, dt, &carry[1]);
    for (uint32_t k = 0; k < swirls; ++k) {
        const float s = RandRange(1.4f, 1.8f);
        const float r = RandTo(TwoPi);
        const float life = RandRange(1.0f, 1.4f);
        const D3DXVECTOR3 at = HighOnCircle(position, size);
        CBillboard* swirl = Family_Screen("wind_00", Family_Desc(at, s, s, r, colour | 0xFF000000u), life);
        if (!swirl) continue;
        Family_Rise(swirl, D3DXVECTOR3(0, -RandRange(3.0f, 4.5f), 0), Ease_Square);
        Family_Spin(swirl, RandBelow(2) == 0 ? -1.5f * Pi : 1.5f * Pi);
        swirl->colorTrack.SetColor(D3DXCOLOR(fadeColour), Ease_Linear, &Track_LerpColor);
        Spawn_Envelope(swirl, 0.3f, 0.7f);
    }
    return elapsed < 0.9f;
}

CRisingRunes* RisingRunes_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour) {
    return new (std::nothrow) CRisingRunes(position, colour, scale, isLast);
}

CFallingSwirls* FallingSwirls_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour,
                                     D3DCOLOR fadeColour) {
    return new (std::nothrow) CFallingSwirls(position, scale, colour, fadeColour, isLast);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

template <D3DCOLOR Colour> CEffect* LaunchRunes(const EffectLaunch& launch) {
    return RisingRunes_Launch(launch.point, launch.scale, launch.IsLast(), Colour);
}
template <D3DCOLOR Colour, D3DCOLOR Fade> CEffect* LaunchSwirls(const EffectLaunch& launch) {
    return FallingSwirls_Launch(launch.point, launch.scale, launch.IsLast(), Colour, Fade);
}

constexpr D3DCOLOR Orange = Family_Argb(100, 200, 100, 50);
constexpr D3DCOLOR Blue = Family_Argb(100, 100, 100, 200);
constexpr D3DCOLOR Olive = Family_Argb(100, 150, 150, 50);
constexpr D3DCOLOR Purple = Family_Argb(100, 100, 50, 150);
constexpr D3DCOLOR Green = Family_Argb(100, 50, 200, 50);
constexpr D3DCOLOR White = Family_Argb(100, 255, 255, 255);
constexpr D3DCOLOR Pink = Family_Argb(100, 200, 100, 150);
constexpr D3DCOLOR SkyBlue = Family_Argb(100, 95, 190, 255);

} // namespace

void ElementAuras_Register() {
    Effect_RegisterLauncher(31, LaunchRunes<Orange>);
    Effect_RegisterLauncher(32, LaunchSwirls<Orange, Family_Argb(50, 80, 40, 20)>);
    for (int32_t n : {34, 172})
        Effect_RegisterLauncher(n, LaunchRunes<Blue>);
    Effect_RegisterLauncher(35, LaunchSwirls<Blue, Family_Argb(50, 40, 40, 80)>);
    for (int32_t n : {37, 171})
        Effect_RegisterLauncher(n, LaunchRunes<Olive>);
    Effect_RegisterLauncher(38, LaunchSwirls<Olive, Family_Argb(50, 60, 60, 20)>);
    for (int32_t n : {40, 170})
        Effect_RegisterLauncher(n, LaunchRunes<Purple>);
    Effect_RegisterLauncher(41, LaunchSwirls<Purple, Family_Argb(50, 40, 20, 60)>);
    for (int32_t n : {43, 169})
        Effect_RegisterLauncher(n, LaunchRunes<Green>);
    Effect_RegisterLauncher(44, LaunchSwirls<Green, Family_Argb(50, 20, 80, 20)>);
    for (int32_t n : {28, 58, 173})
        Effect_RegisterLauncher(n, LaunchRunes<White>);
    Effect_RegisterLauncher(197, LaunchRunes<Pink>);
    Effect_RegisterLauncher(199, LaunchSwirls<Pink, Family_Argb(50, 80, 40, 60)>);
    Effect_RegisterLauncher(198, LaunchRunes<SkyBlue>);
    Effect_RegisterLauncher(200, LaunchSwirls<SkyBlue, Family_Argb(50, 30, 145, 255)>);
}
