/*
 * Emits coloured particles around a target for a fixed time, either rising from it or falling from
 * a circle above it. The constructors make the flash and ask for the sounds, and Update spawns the
 * particles due in each step from two streams, each with its own carry. Both controllers use the
 * Trail helper for particles that leave copies behind. The element is nothing but a colour: the
 * launchers are templates on it, and the registration table at the end pairs effect numbers with
 * colours.
 */
#include "effect/catalogue/ElementAuras.h"

#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The second colour of each pair of trail particles. Its alpha of 100 matches that of the element
// colours below, so neither half of a pair outweighs the other.
constexpr D3DCOLOR FaintWhite = Kit_Argb(100, 255, 255, 255);

// A particle that leaves still copies a third of its life long, fading in
// from nothing.
KitBillboard Trail(const char* texture, const D3DXVECTOR3& at, float s, float rotation, D3DCOLOR colour,
                   float life) {
    auto* trail = new (std::nothrow) CBillboardTrail(Kit_Desc(at, s, rotation, colour), life, 2);
    // The callers chain their settings onto the result without testing it, so the failure comes
    // back as an empty handle and not as a bare pointer.
    if (!trail) return KitBillboard(nullptr);
    // Only the alpha byte is cleared; the hue stays. For the orange aura 0x64C86432 becomes
    // 0x00C86432, and the envelope set by the caller brings the opacity up.
    trail->current.colour &= 0x00FFFFFFu;
    // Tied to the particle's life so that the trail keeps its proportions: a life of 0.9 s gives
    // copies of 0.3 s.
    trail->copyLifetime = life / 3;
    return Kit_Add(texture, trail);
}

// A point on the circle of the size round the target, 6 to 7.5 units up.
D3DXVECTOR3 HighOnCircle(const D3DXVECTOR3& position, float size) {
    D3DXVECTOR3 at = position + RandDirectionXZ() * size;
    // The height is written over, not added, and does not grow with size: a larger aura gets a
    // wider circle at the same height.
    at.y = position.y + RandRange(6.0f, 7.5f);
    return at;
}

} // namespace

// ---- CRisingRunes ---------------------------------------------------------------------

CRisingRunes::CRisingRunes(const D3DXVECTOR3& position, D3DCOLOR colour, float scale, bool isLast)
    : CCatalogueController(position, scale * 2.15f, isLast), colour(colour) {
    // The element colours carry an alpha of 100, which is right for particles; the flash gets the
    // same hue with the alpha forced to 255.
    LightFlash(0.2f, 1.0f, 0.3f, position, LightFlash_Colour(colour | 0xFF000000u), size * 4);
    PlaySounds({"ef109"});
}

bool CRisingRunes::Update(float dt) {
    // Over 0.7 s this gives about twenty runes, and the second stream below about six waves of two
    // crosses.
    const uint32_t runes = EmitCountWithCarry(0.034f, 0.7f, elapsed, dt, &carry[0]);
    for (uint32_t k = 0; k < runes; ++k) {
        // On a shell round the target, a little taller than wide.
        D3DXVECTOR3 offset = RandDirection() * (size * RandRange(1.0f, 1.2f));
        offset.y *= 1.05f;
        const float life = RandRange(0.9f, 1.2f);
        // The rise works out at 4 to 5.6 units over the rune's life, whatever the aura's scale.
        const D3DXVECTOR3 rise(0, RandRange(1.0f, 1.4f) * 4, 0);
        // One quarter of the sheet.
        const BillboardDesc desc =
            Kit_Desc(position + offset, 2.5f, 2.5f, 0, colour, D3DXVECTOR2(0, 0), UVRect{0, 0.5f, 0.5f, 1});
        // The rune is held along the upright axis. It starts as a 2.5 by 2.5 square and ends three
        // times as tall as wide, so it stretches into a streak as it climbs.
        Kit_Along("recite_1", desc, life, D3DXVECTOR3(0, 1, 0))
            .MoveBy(rise, Ease_Linear)
            .SizeTo(2, 6, Ease_Linear)
            .Envelope(0.3f, 0.7f);
    }
    const uint32_t waves = EmitCountWithCarry(0.11f, 0.7f, elapsed, dt, &carry[1]);
    for (uint32_t k = 0; k < waves; ++k) {
        // One cross in the element colour and one in faint white. Each draws its own size, place
        // and turn, so they are scattered and not laid over each other.
        for (D3DCOLOR c : {colour, FaintWhite}) {
            const float s = RandRange(0.6f, 0.8f);
            const float life = RandRange(0.7f, 0.9f);
            const float r = RandTo(TwoPi);
            // Choosing the distance evenly, and not the area, gathers the crosses towards the
            // target.
            D3DXVECTOR3 at = position + RandDirectionXZ() * RandTo(1.8f * size);
            at.y = position.y + RandTo(1.5f);
            const D3DXVECTOR3 rise(0, RandRange(1.5f, 2.5f) * 4, 0);
            const float turn = RandBelow(2) == 0 ? -1.0f : 1.0f;
            Trail("cross_00", at, s, r, c, life)
                .MoveBy(rise, Ease_Square)
                .TurnTo(r + turn)
                .Envelope(0.4f, 0.6f);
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
            const D3DXVECTOR3 at = HighOnCircle(position, size);
            // Starting 6 to 7.5 units up and falling 3 to 4.5, a spark ends between 1.5 and 4.5
            // units above the target's height and so never reaches it.
            const D3DXVECTOR3 fall(0, -RandRange(3.0f, 4.5f), 0);
            Trail("ball_05", at, s, 0, c, life).MoveBy(fall, Ease_Square).Envelope(0.4f, 0.6f);
        }
    }
    const uint32_t swirls = EmitCountWithCarry(0.05f, 0.9f, elapsed, dt, &carry[1]);
    for (uint32_t k = 0; k < swirls; ++k) {
        const float s = RandRange(1.4f, 1.8f);
        const float r = RandTo(TwoPi);
        const float life = RandRange(1.0f, 1.4f);
        const D3DXVECTOR3 at = HighOnCircle(position, size);
        const D3DXVECTOR3 fall(0, -RandRange(3.0f, 4.5f), 0);
        const float spin = RandBelow(2) == 0 ? -1.5f * Pi : 1.5f * Pi;
        // The swirls start at full alpha, unlike the trails, which keep the element colour's 100,
        // and move towards fadeColour during their life.
        Kit_Screen("wind_00", Kit_Desc(at, s, r, Kit_Alpha(colour, 255)), life)
            .MoveBy(fall, Ease_Square)
            .Spin(spin)
            .ColourTo(fadeColour, Ease_Linear)
            .Envelope(0.3f, 0.7f);
    }
    return elapsed < 0.9f;
}

// The constructors take their arguments in a different order from the launch functions and from
// each other. Numbers, flags and colours convert silently in C++, so a swapped argument would
// still compile. A failed allocation gives null.
CRisingRunes* RisingRunes_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour) {
    return new (std::nothrow) CRisingRunes(position, colour, scale, isLast);
}

CFallingSwirls* FallingSwirls_Launch(const D3DXVECTOR3& position, float scale, bool isLast, D3DCOLOR colour,
                                     D3DCOLOR fadeColour) {
    return new (std::nothrow) CFallingSwirls(position, scale, colour, fadeColour, isLast);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// With the colour as a template argument each colour yields a plain function, which can be
// registered as it is and needs no stored data. The colours must therefore be compile-time
// constants.
template <D3DCOLOR Colour> CEffect* LaunchRunes(const EffectLaunch& launch) {
    return RisingRunes_Launch(launch.point, launch.scale, launch.IsLast(), Colour);
}
template <D3DCOLOR Colour, D3DCOLOR Fade> CEffect* LaunchSwirls(const EffectLaunch& launch) {
    return FallingSwirls_Launch(launch.point, launch.scale, launch.IsLast(), Colour, Fade);
}

constexpr D3DCOLOR Orange = Kit_Argb(100, 200, 100, 50);
constexpr D3DCOLOR Blue = Kit_Argb(100, 100, 100, 200);
constexpr D3DCOLOR Olive = Kit_Argb(100, 150, 150, 50);
constexpr D3DCOLOR Purple = Kit_Argb(100, 100, 50, 150);
constexpr D3DCOLOR Green = Kit_Argb(100, 50, 200, 50);
constexpr D3DCOLOR White = Kit_Argb(100, 255, 255, 255);
constexpr D3DCOLOR Pink = Kit_Argb(100, 200, 100, 150);
constexpr D3DCOLOR SkyBlue = Kit_Argb(100, 95, 190, 255);

} // namespace

void ElementAuras_Register() {
    Effect_RegisterLauncher(31, LaunchRunes<Orange>);
    // The fade colour is the element colour at 40 percent with half the alpha: 200, 100, 50
    // becomes 80, 40, 20. The swirls below follow the same rule except number 200, which turns to
    // a stronger blue instead of darkening.
    Effect_RegisterLauncher(32, LaunchSwirls<Orange, Kit_Argb(50, 80, 40, 20)>);
    for (int32_t n : {34, 172})
        Effect_RegisterLauncher(n, LaunchRunes<Blue>);
    Effect_RegisterLauncher(35, LaunchSwirls<Blue, Kit_Argb(50, 40, 40, 80)>);
    for (int32_t n : {37, 171})
        Effect_RegisterLauncher(n, LaunchRunes<Olive>);
    Effect_RegisterLauncher(38, LaunchSwirls<Olive, Kit_Argb(50, 60, 60, 20)>);
    for (int32_t n : {40, 170})
        Effect_RegisterLauncher(n, LaunchRunes<Purple>);
    Effect_RegisterLauncher(41, LaunchSwirls<Purple, Kit_Argb(50, 40, 20, 60)>);
    for (int32_t n : {43, 169})
        Effect_RegisterLauncher(n, LaunchRunes<Green>);
    Effect_RegisterLauncher(44, LaunchSwirls<Green, Kit_Argb(50, 20, 80, 20)>);
    for (int32_t n : {28, 58, 173})
        Effect_RegisterLauncher(n, LaunchRunes<White>);
    Effect_RegisterLauncher(197, LaunchRunes<Pink>);
    Effect_RegisterLauncher(199, LaunchSwirls<Pink, Kit_Argb(50, 80, 40, 60)>);
    Effect_RegisterLauncher(198, LaunchRunes<SkyBlue>);
    Effect_RegisterLauncher(200, LaunchSwirls<SkyBlue, Kit_Argb(50, 30, 145, 255)>);
}
