/*
 * Plays the moon finisher: a crowd of sprites is sent towards a point above the centre, dust
 * streaks and two spiral ribbons rise, and a saucer and a light beam appear beneath a moon.
 * CMoonFinisher is the clock; its Update spreads the crowd and dust over time and starts the other
 * effects as its elapsed time crosses fixed marks. Once created, the saucer, beam and ribbons run
 * on their own elapsed time, so their inner timings must fit the marks that launch them. The beam
 * and ribbons draw nothing themselves but emit kit shapes and ribbon points from Update, while the
 * saucer moves its mesh in Draw.
 */
#include "effect/catalogue/MoonFinisher.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/ScreenFlash.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/EffectTrack.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DObject.h"
#include "field/BoardMesh.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR White = 0xFFFFFFFF;
constexpr D3DCOLOR MoonBlue = 0xFF6464C8;

// N is deduced from the array, so adding or removing a colour keeps the random index in range.
template <size_t N> D3DCOLOR Pick(const D3DCOLOR (&colours)[N]) {
    return colours[RandBelow(static_cast<uint32_t>(N))];
}

} // namespace

// ---- Finisher --------------------------------------------------------------------

CMoonFinisher::CMoonFinisher(const D3DXVECTOR3& centre_) : CFinisher(6), centre(centre_) {
    // These are the two moon pictures that Cues shows at 2.0 and 7.2 seconds.
    resources.AddTexture("moon01", EFFECT_DIVISOR_NONE);
    resources.AddTexture("moon01b", EFFECT_DIVISOR_NONE);
    EffectCamera_PlayScript(65, centre, 1.0f, 80.0f, 0);
    Finisher_FieldLight(0.4f, 0.5f);
    Effect_PlaySound("ef509");
    MusicVolumeFade_Launch(1.0f, 1.0f, 0.5f);
}

// Undoes the music fade begun in the constructor; being in the destructor, it also runs when the
// finisher is removed before its end time.
CMoonFinisher::~CMoonFinisher() {
    MusicVolumeFade_Back(1.0f, 0.5f);
}

// Starts sprites at one per 0.003 seconds, about five or six in a 60 Hz frame, until the crowd is
// full. The loop tests count again for each sprite, so a long frame cannot overshoot the limit.
// With a board, each sprite picks a random cell and scatters its start and turning point
// separately around the cell's centre.
void CMoonFinisher::Crowd(float dt) {
    const float s = scale, h = height * scale;
    const D3DXVECTOR3 sky = centre + D3DXVECTOR3(0, h, 0);
    const CBoardMesh* board = Kit_Board();
    for (int32_t n = EmitCountThisFrame(0.003, elapsed, dt); n > 0 && count < MOON_FINISHER_CROWD; --n) {
        D3DXVECTOR3 start, turn;
        if (board) {
            const int column = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Width)));
            const int row = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Depth)));
            D3DXVECTOR3 cell(0, 0, 0);
            board->GetCellCenter(&cell, board->CellIndex(column, row));
            start = Kit_OnBoard(*board, cell + RandInDiscXZ(2.49f));
            turn = Kit_OnBoard(*board, cell + RandInDiscXZ(2.4f));
        } else {
            // The square root spreads the points evenly over the disc's area; a plain random
            // radius would bunch them near the centre.
            start = centre + RandDirectionXZ() * std::sqrt(RandUnit()) * s * 30;
            turn = start + RandInRingXZ(2, 5);
        }
        const float hop = RandRange(2.5f, 7.5f);
        const float angle = RandAngleTo(TwoPi);
        // Registered at once; the manager owns it.
        (void)new (std::nothrow) CCharacterSprite(13, 2.5f, 1.5f, start, turn, sky, hop, 0.5f, angle);
        // Counts attempts, so a failed allocation also uses up a place and the crowd still comes
        // to an end.
        ++count;
    }
}

// Each tick of 0.05 seconds makes three streaks, one for each j. The j also picks the texture cell
// and width factor: j = 2 gives u from 0.5 to 0.75 and the factor 1.5, so its half size lies
// between 0.9 and 3 times the scale.
void CMoonFinisher::Dust(float dt) {
    static constexpr D3DCOLOR Colours[] = {0xC8C85032, 0xC864FA14, 0xC86464C8, 0xC8C86496, 0xC8969632};
    static constexpr float Widths[3] = {1.2f, 1.5f, 1.0f};
    const float s = scale;
    const CBoardMesh* board = Kit_Board();
    for (int32_t n = EmitCountThisFrame(0.05, elapsed, dt); n > 0; --n)
        for (int j = 1; j <= 3; ++j) {
            D3DXVECTOR3 at;
            if (board)
                at = Kit_OnBoard(*board, D3DXVECTOR3(RandRange(board->BoundsMin.x, board->BoundsMax.x), 0,
                                                     RandRange(board->BoundsMin.z, board->BoundsMax.z)));
            else
                at = centre + RandDirectionXZ() * std::sqrt(RandUnit()) * s * 30;
            const float half = RandRange(0.15f, 0.5f) * 4 * s * Widths[j - 1];
            const D3DCOLOR colour = Pick(Colours);
            const float u = static_cast<float>(j) / 4;
            const float life = RandRange(0.5f, 0.7f);
            const D3DXVECTOR3 to = at + RandDirection() * RandRange(2, 3) * 4 * s;
            Kit_Screen("wind_0",
                       Kit_Desc(at, half, half, 0, colour, {0, 0}, UVRect{u, 0.5f, u + 0.25f, 0.75f}), life)
                .DepthTest(false)
                .MoveTo(to, Ease_Sqrt)
                .Envelope(0, 0.8f);
        }
}

void CMoonFinisher::Cues(float dt) {
    const float s = scale, h = height * scale;
    const D3DXVECTOR3 sky = centre + D3DXVECTOR3(0, h, 0);
    const D3DXVECTOR3 moon = centre + D3DXVECTOR3(0, 4 * h, h);
    const D3DXVECTOR3 saucer = moon - D3DXVECTOR3(0, 20 * s, 0);
    if (CrossedThisFrame(0.1f, elapsed, dt)) {
        // Both ribbons make two full turns in opposite directions, starting half a turn apart.
        const D3DXVECTOR3 base = centre + D3DXVECTOR3(0, 5 * s, 0);
        (void)new (std::nothrow)
            CSpiralRibbon("ball_03", 4.0f, base, 20 * s, 60 * s, 0, 4 * Pi, 3 * s, 0xFF6464C8, 0xFF643296);
        (void)new (std::nothrow)
            CSpiralRibbon("ball_03", 4.0f, base, 20 * s, 60 * s, Pi, -4 * Pi, 3 * s, 0xFF6464C8, 0xFF643296);
    } else if (CrossedThisFrame(2.0f, elapsed, dt)) {
        (void)new (std::nothrow) CUfoFlight(saucer, sky, s);
        (void)new (std::nothrow) CLightBeam(1.8f, sky, 5.0f);
        Kit_Screen("moon01", Kit_Desc(moon, 60 * s, 0, White), 7.1f, 1);
    } else if (CrossedThisFrame(2.6f, elapsed, dt)) {
        Effect_PlaySound("ef371");
        Effect_PlaySound("ef372");
    } else if (CrossedThisFrame(7.0f, elapsed, dt)) {
        // Two thin bars, one upright and one level, start with no length and grow to 48 by 4.8
        // times the scale, forming a cross where the saucer came from. The saucer starts at 2.0
        // and is back at that point after 5 seconds of its own time, which is this mark.
        const float t = 48 * s;
        const D3DXVECTOR2 from[2] = {{0.1f * t, 0}, {0, 0.1f * t}}, to[2] = {{0.1f * t, t}, {t, 0.1f * t}};
        for (int i = 0; i < 2; ++i)
            Kit_Screen("cross_01", Kit_Desc(saucer, from[i].x, from[i].y, 0, MoonBlue), 1.3f)
                .DepthTest(false)
                .SizeTo(to[i].x, to[i].y, Ease_Linear)
                .Envelope(0.2f, 0.5f);
        Effect_PlaySound("ef103");
    } else if (CrossedThisFrame(7.2f, elapsed, dt)) {
        // Laid over the first moon at the same place and size; both end together, as 2.0 + 7.1 and
        // 7.2 + 1.9 are each 9.1 seconds.
        Kit_Screen("moon01b", Kit_Desc(moon, 60 * s, 0, White), 1.9f, 1).Envelope(0.5f, 1.0f);
    }
}

bool CMoonFinisher::Update(float dt) {
    if (count < MOON_FINISHER_CROWD) Crowd(dt);
    // elapsed already includes dt, so elapsed - dt is the start of the frame; the frame that
    // crosses 2.5 seconds still emits its dust.
    if (elapsed - dt < 2.5f) Dust(dt);
    Cues(dt);
    return elapsed < MOON_FINISHER_END;
}

// ---- Saucer ----------------------------------------------------------------------

CUfoFlight::CUfoFlight(const D3DXVECTOR3& start_, const D3DXVECTOR3& end_, float size_)
    : CEffect(0, 0.0f, true), start(start_), end(end_), size(size_) {
    // After a failed load the model stays null, Draw does nothing and the first Update ends the
    // effect.
    if (!Effect_LoadMesh(&model, "UFO01", "UFO01") || !model) {
        model = nullptr;
        return;
    }
    model->SetPosition(start);
    model->SetScale(size, size, size);
}

CUfoFlight::~CUfoFlight() {
    if (model) model->Release();
}

bool CUfoFlight::Update(float dt) {
    active = elapsed >= 1.5f && elapsed < 3.5f ? 1 : 0;
    if (active) {
        // The speed climbs by 5 per second and reaches 1.9 after 0.38 seconds. Braking starts at
        // 3.12 because the same 0.38 seconds bring it back to zero at 3.5, when the saucer leaves.
        // Changing the rate, the top speed or the window means moving this mark too.
        if (elapsed < 3.12f) {
            speed = std::min(1.9f, speed + 5 * dt);
        } else {
            speed = std::max(0.0f, speed - 5 * dt);
            if (!spunDown) {
                spunDown = 1;
                Effect_PlaySound("ef425");
            }
        }
    }
    // Clearing the pointer keeps the destructor from releasing the model twice, and makes this
    // Update return false.
    if (elapsed >= UFO_FLIGHT_END && model) {
        model->Release();
        model = nullptr;
    }
    if (CrossedThisFrame(3.5f, elapsed, dt)) {
        Effect_PlaySound("ef048");
        Effect_PlaySound("ef510");
    }
    return model != nullptr;
}

bool CUfoFlight::Draw() {
    if (!model) return true;
    // f is 0 at the start point and 1 at the hover point, and drives position, size and yaw
    // together. It rises over 1.5 seconds, holds until 3.5, then falls over another 1.5, so the
    // way back retraces the path, shrinking and unwinding the three turns. At 0.75 and at 4.25
    // seconds it is 0.5: halfway along and half size.
    float f = 1;
    if (elapsed < 1.5f)
        f = elapsed / 1.5f;
    else if (elapsed >= 3.5f)
        f = std::max(0.0f, 1 - (elapsed - 3.5f) / 1.5f);
    model->SetPosition(start + (end - start) * f);
    model->SetScale(f * size, f * size, f * size);
    model->SetRotationY(std::sqrt(f) * 6 * Pi);
    model->SetAnimation(0u, 0.0);
    model->Advance(active ? speed : 0.0);
    model->Render(0);
    return true;
}

// ---- Beam ------------------------------------------------------------------------

CLightBeam::CLightBeam(float duration_, const D3DXVECTOR3& point_, float strength_)
    : CEffect(6, 0.0f, true), duration(duration_), point(point_), strength(strength_),
      length(20 * strength_) {}

// Cones appear until duration, each stretching downwards from the point because its height scale
// runs from 0 to -length. The rings sink the same distance while widening from k to 6k, and go on
// for one more second. With a strength of 5 the length is 100.
bool CLightBeam::Update(float dt) {
    const float k = strength;
    if (elapsed - dt < duration && EmitCountThisFrame2(0.4f, elapsed, dt) > 0) {
        const float turn = RandAngleTo(TwoPi);
        KitShape cone = Kit_Tube(ShapeDesc(point, D3DXVECTOR3(k, 0, k), turn, 0x3C6464C8, UVRect{0, 0, 4, 1}),
                                 2.0f, 12, 1, 4.0f, 1.0f, "effect09");
        cone.DepthTest(true).ScaleTo(D3DXVECTOR3(k, -length, k), Ease_Linear).TurnTo(turn + Pi / 20);
        if (cone) cone.get()->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Square, &Track_EnvelopeFloat);
    }
    for (int32_t n = EmitCountThisFrame(0.2, elapsed, dt); n > 0; --n)
        Kit_Flat("circle_04", Kit_Desc(point, k, 0, 0x8C32C832), 3.5f)
            .MoveTo(point - D3DXVECTOR3(0, length, 0), Ease_Linear)
            .SizeTo(6 * k, 6 * k, Ease_Linear);
    return elapsed < duration + 1;
}

// ---- Spiral ribbon ---------------------------------------------------------------

CSpiralRibbon::CSpiralRibbon(const char* texture, float duration_, const D3DXVECTOR3& centre_, float rise_,
                             float radius_, float startAngle_, float turn_, float width_,
                             D3DCOLOR headColour_, D3DCOLOR tailColour_)
    : CEffect(6, 0.0f, true), duration(duration_), centre(centre_), radius(radius_), rise(rise_),
      startAngle(startAngle_), turn(turn_), width(width_), headColour(headColour_), tailColour(tailColour_) {
    // The handle must be set before AddPoint, which does nothing without a ribbon. If the
    // allocation fails the handle stays empty and the first Update ends the effect.
    auto* made = new (std::nothrow) CGradientRibbon(headColour, tailColour, width, 2 * duration, true);
    if (!made) return;
    made->LoadTexture(texture);
    ribbon = EffectHandle<CGradientRibbon>(made);
    AddPoint(0);
}

// One eased value q drives angle, distance and height, so the curve winds outwards as it climbs.
// With a turn of 4 Pi, q = 0.5 is one full turn, half the radius and half the rise.
D3DXVECTOR3 CSpiralRibbon::PointAt(float x) const {
    const float q = Ease_Sqrt(x);
    return centre + Vec3FromAngleXZ(startAngle + q * turn) * q * radius + D3DXVECTOR3(0, q * rise, 0);
}

// The last update can pass an x slightly above 1, so the clamp to zero keeps the square root from
// getting a negative number. At x = 0.95 the factor is about 0.41.
void CSpiralRibbon::AddPoint(float x) {
    CGradientRibbon* r = ribbon.Get();
    if (!r) return;
    r->AddPoint(PointAt(x), 0);
    // It fades during the last tenth.
    if (x > 0.9f) r->alphaFactor = std::sqrt(std::max(0.0f, (1 - x) * 3.3333333f));
}

bool CSpiralRibbon::Update(float dt) {
    if (!ribbon) return false;
    // A duration of zero counts as already finished, which avoids dividing by zero.
    const float x = duration > 0 ? elapsed / duration : 1.0f;
    if (EmitCountThisFrame(1.0 / 60.0, elapsed, dt) > 0) AddPoint(x);
    if (EmitCountThisFrame(0.1, elapsed, dt) > 0) {
        static constexpr D3DCOLOR Glows[] = {0x64C83232, 0x6432C832, 0x643232C8,
                                             0x64643296, 0x64969632, 0x64C86432};
        const D3DXVECTOR3 p = PointAt(x);
        // M builds on m, so it is always the larger: m is 1.2 to 1.5 widths and M 1.32 to 2.25.
        const float m = RandRange(1.2f, 1.5f) * width;
        const float M = RandRange(1.1f, 1.5f) * m;
        const D3DXVECTOR3 bob = p + D3DXVECTOR3(0, RandRange(-2, 2) * width, 0);
        const float tilt = RandRange(-0.314159f, 0.314159f);
        const int32_t cell = static_cast<int32_t>(RandBelow(12));
        Kit_FloatingNote(p, bob, m, M, tilt, cell, Pick(Glows), 2.0f, 1, Ease_AbsSine4);
    }
    return elapsed < duration;
}

// ---- Launcher --------------------------------------------------------------------

CEffect* MoonFinisher_Launch(const D3DXVECTOR3& centre) {
    return new (std::nothrow) CMoonFinisher(centre);
}

// Must run before the follow-up for 65 is looked up; the constructor plays the camera script of
// the same number.
void MoonFinisher_Register() {
    FinisherIntro_SetFollowUp(65, MoonFinisher_Launch);
}
