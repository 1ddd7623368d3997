/*
 * Plays two finishers, each a timeline in seconds around one loaded mesh. The constructor loads
 * the mesh and starts the camera script; Update then compares the clock with fixed moments. Single
 * events fire in the frame that crosses their moment, while streams ask how many emissions fall
 * into the frame, so both keep their pace at any frame rate. The billboards, rings and bolts
 * launched on the way run on by themselves, and Draw shows only the mesh, during its own part of
 * the timeline.
 */
#include "effect/catalogue/MeshFinishers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/Lightning.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/Math3D.h"
#include "field/XModel.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr D3DCOLOR Ice = 0xFF6464C8;
constexpr D3DCOLOR Violet = 0xA0643296;

// Alpha 160-239 over the colour's RGB.
D3DCOLOR IceAlpha(D3DCOLOR rgb) {
    return Spawn_WithAlpha(rgb, static_cast<uint32_t>(RandIntRange(160, 240)));
}

} // namespace

// ---- Tornado ---------------------------------------------------------------------

CTornadoFinisher::CTornadoFinisher(const D3DXVECTOR3& centre_) : CFinisher(2), centre(centre_) {
    mesh.Load("eftest_tornad");
    mesh.SetAlpha(1.0f);
    // Without a mesh the radius and height stay 0 and no camera script, field light or sound is
    // started; the first Update then ends the finisher.
    if (!mesh.model) return;
    const D3DXVECTOR3 d = mesh.boundsMax - mesh.boundsMin;
    // Half the diagonal of the mesh's footprint, scaled: bounds of 40 by 30 have a diagonal of 50,
    // which at scale 1.5 gives 37.5. The bolts are placed by it.
    radius = 0.5f * scale * std::sqrt(d.x * d.x + d.z * d.z);
    height = scale * d.y;
    EffectCamera_PlayScript(55, centre, scale, height, 0);
    Finisher_FieldLight(0.4f, 1.0f);
    Effect_PlaySound("ef077b");
}

bool CTornadoFinisher::Update(float dt) {
    if (!mesh.model || elapsed >= TORNADO_FINISHER_END) return false;
    // Nothing shows for the first 0.8 seconds, and Draw waits for the same moment. From here on c
    // counts from the twister's appearance.
    if (elapsed < 0.8f) return true;
    const float c = elapsed - 0.8f;
    if (CrossedThisFrame(0.8f, elapsed, dt)) {
        // c is here the small overshoot past 0.8 in the crossing frame and is taken off: at 0.82
        // the first argument is 6.28.
        ShakeBattleCamera(6.3f - c, 1.0f);
        Spawn_PlaySounds(true, {"ef117b", "ef940b"});
    }
    if (CrossedThisFrame(3.1333333f, elapsed, dt)) Effect_PlaySound("ef077b");
    if (CrossedThisFrame(5.4666667f, elapsed, dt)) Effect_PlaySound("ef077b");
    if (CrossedThisFrame(4.3f, elapsed, dt)) Effect_PlaySound("ef940b");
    // It shows from the top down and vanishes from the bottom up.
    if (c < 2) {
        // The two edges of the band stay 2 apart and rise together: 0 and -2 at c = 0, 1.5 and
        // -0.5 at c = 1, 3 and 1 at c = 2, where full alpha takes over.
        const float e = 1.5f * c;
        mesh.SetAlphaBand(e, e - 2, Ease_Linear);
    } else if (c >= 5) {
        // At c = 5 this gives 3 again, the value the entry ended on, and then runs backwards, so
        // the change from full alpha starts without a step.
        const float e = 1.5f * (7 - c);
        mesh.SetAlphaBand(e, e - 2, Ease_Linear);
    } else {
        mesh.SetAlpha(1.0f);
    }
    if (CrossedThisFrame(0.7f, c, dt)) Finisher_FieldLight(0.0f, 1.0f);
    mesh.model->AdvanceTime(dt);
    if (c >= 1.4f && c < 4.9f) {
        // One emission for each 0.2 seconds between c = 1.4 and 4.9, which is 2.2 to 5.7 on the
        // finisher's own clock.
        const int32_t n = EmitCountThisFrame2(0.2f, c, dt);
        for (int32_t i = 0; i < n; ++i) {
            // Each bolt stands upright between 10% and 70% of the radius from the axis, inside the
            // twister. The two launches below share the same three points.
            const D3DXVECTOR3 p = centre + RandInRingXZ(0.1f * radius, 0.7f * radius);
            const D3DXVECTOR3 top = p + D3DXVECTOR3(0, height, 0), mid = p + D3DXVECTOR3(0, height / 2, 0);
            JitterBolt_Launch(0.7f, top, mid, p, 1.0f, true, 0, 0);
            JitterBolt_Launch(0.7f, top, mid, p, 0.5f, true, 0, 0);
        }
    }
    return true;
}

bool CTornadoFinisher::Draw() {
    if (elapsed >= 0.8f) Finisher_DrawMesh(mesh, 2, centre, scale);
    return true;
}

CEffect* TornadoFinisher_Launch(const D3DXVECTOR3& centre) {
    return new (std::nothrow) CTornadoFinisher(centre);
}

// ---- Ice -------------------------------------------------------------------------

CIceFinisher::CIceFinisher(const D3DXVECTOR3& centre_) : CFinisher(2), centre(centre_) {
    mesh.Load("ice04");
    mesh.SetAlpha(1.0f);
    if (mesh.model) {
        EffectCamera_PlayScript(60, centre, scale, height, 0);
        Finisher_FieldLight(0.4f, 0.5f);
    }
    // The flash reaches its full size at 0.5 seconds, the moment of Impact, starts to fall at 0.8
    // and is dark at 1.3.
    LightFlash(0.5f, 0.3f, 0.5f, centre, LightFlash_Colour(Ice), 10 * scale);
    Effect_PlaySound("ef077b");
}

// The blow that strikes the crystal at 0.5 seconds. Sizes are multiples of k, which is 42 at scale
// 1.4.
void CIceFinisher::Impact() {
    const float k = 30 * scale;
    SpawnGrowingBillboard("circle_11", 1.0f, centre, D3DXVECTOR2(0.8f * k, 0.8f * k), Ice, 2);
    SpawnShockRing(1.1f, centre, 0.7f * k, Violet, Ice, nullptr);
    SpawnShockRingPlain(1.1f, centre, 1.6f * k, Violet, Ice, nullptr);
    const float c = 0.4f * k;
    // Two flares that start as lines and open lengthwise, one along each axis: with c = 16.8 they
    // end at 16.8 by 67.2 and 67.2 by 16.8. Both are turned by 45 degrees, so together they make
    // an X.
    const D3DXVECTOR2 from[2] = {{c, 0}, {0, c}}, to[2] = {{c, 4 * c}, {4 * c, c}};
    for (int i = 0; i < 2; ++i) {
        auto* flare =
            new (std::nothrow) CBillboard(Spawn_Desc(centre, from[i].x, from[i].y, Pi / 4, Ice), 1.0f, 2);
        if (!flare) continue;
        // Without the depth test the crystal standing at the same point cannot cut into the flare.
        flare->depthTest = 0;
        Spawn_SizeTo(flare, to[i], Ease_Sqrt);
        Spawn_Envelope(flare, 0.1f, 0.8f);
        Spawn_Add("cross_01", flare);
    }
    ShakeBattleCamera(0.5, 1.0f);
    ShakeBattleCamera(1.5, 0.5f);
    Spawn_PlaySounds(true, {"ef933", "ef075", "ef805"});
}

void CIceFinisher::FallingShards(float dt) {
    const int32_t n = EmitCountThisFrame2(0.01f, elapsed, dt);
    for (int32_t i = 0; i < n; ++i) {
        // Each emission at its own moment: the point climbs the crystal,
        // slowly at first.
        const float m = (elapsed - dt) + 0.01f * static_cast<float>(i);
        // The climb goes from 10 * scale below the centre to the top of the crystal. Halfway in
        // time, m = 0.635, g is 0.125 and the height is -14 + 98 * 0.125 = -1.75, still below the
        // centre.
        const float g = Ease_Cube(m / 1.27f);
        // Grows from 1 at the foot to 1 + scale, 2.4, at the top, and widens both the sprites and
        // their scatter.
        const float F = g * scale + 1;
        const D3DXVECTOR3 E = centre + D3DXVECTOR3(0, -10 * scale + (height + 10 * scale) * g, 0);
        auto fall = [](CBillboard* b, float half) {
            // The drop is 4 to 6 times the sprite's own half size, so large ones fall further; the
            // square easing makes them gather speed.
            b->positionTrack.SetVec3(D3DXVECTOR3(0, -RandRange(4, 6) * half, 0), Ease_Square,
                                     &Track_OffsetVec3);
            Spawn_Envelope(b, 0, 1, FlickerEase);
        };
        {
            const float half = RandRange(0.5f, 1.0f) * F;
            auto* cross = new (std::nothrow)
                CBillboard(Spawn_Desc(E + RandInBall(10 * F), half, half, RandTo(TwoPi), IceAlpha(0x6464C8)),
                           RandRange(1.0f, 1.1f), 2);
            if (cross) {
                fall(cross, half);
                Spawn_Add("cross_00", cross);
            }
        }
        for (int j = 1; j <= 2; ++j) {
            // The second ball is drawn from a range twice as large as the first and takes the ice
            // colour instead of the violet one.
            const float half = static_cast<float>(j) * RandRange(0.5f, 1.5f) * F;
            auto* ball = new (std::nothrow) CBillboard(
                Spawn_Desc(E + RandInBall(6 * F), half, half, 0, IceAlpha(j == 1 ? 0x643296 : 0x6464C8)),
                RandRange(1.0f, 1.1f), 2);
            if (!ball) continue;
            fall(ball, half);
            Spawn_Add("ball_02", ball);
        }
    }
}

void CIceFinisher::Shatter() {
    const float k = 30 * scale;
    // Bursts go out over the half of the sphere turned towards the camera.
    D3DXMATRIX R;
    // The identity stays in use when there is no application or the eye lies on the look-at point,
    // which gives no direction to normalise; the bursts then go upwards.
    D3DXMatrixIdentity(&R);
    if (D3DApp) {
        const D3DXVECTOR3 up(0, 1, 0), back = D3DApp->Eye - D3DApp->LookAt;
        D3DXVECTOR3 toCamera;
        if (D3DXVec3Length(&back) > 0) {
            D3DXVec3Normalize(&toCamera, &back);
            Math_MatrixRotationBetween(&R, &up, &toCamera);
        }
    }
    auto burst = [&R]() {
        D3DXVECTOR3 d = RandDirection();
        // Folding y to positive keeps the direction in the upper half of the sphere; R then turns
        // that half from up towards the camera.
        d.y = std::fabs(d.y);
        D3DXVECTOR3 out;
        D3DXVec3TransformNormal(&out, &d, &R);
        return out;
    };
    SpawnShockRing(0.9f, centre, 4 * k, Violet, Ice, nullptr);
    SpawnGrowingBillboard("circle_11", 1.5f, centre, D3DXVECTOR2(2.2f * k, 2.2f * k), Ice, 2);
    for (int i = 0; i < 64; ++i) {
        const float half = RandRange(2, 4) * scale, life = RandRange(0.7f, 1.1f);
        auto* trail =
            new (std::nothrow) CBillboardTrail(Spawn_Desc(centre, half, half, 0, 0x006464C8), life, 2);
        if (!trail) continue;
        trail->spawnInterval = life / 3;
        // The trails end 49 to 91 from the centre at scale 1.4, and the square root easing sends
        // them off fast and slows them down.
        trail->positionTrack.SetVec3(centre + burst() * (RandRange(0.7f, 1.3f) * scale * 50), Ease_Sqrt,
                                     &Track_LerpVec3);
        trail->alphaTrack.SetFloat(RandRange(0.7f, 0.9f), FlickerEase, &Track_LerpFloat);
        Spawn_Add("cross_00", trail);
    }
    for (int i = 0; i < 64; ++i) {
        const char* texture = RandBelow(2) ? "ice_05" : "ice_04";
        const UVRect cell = SpriteCellRect(2, static_cast<int32_t>(RandBelow(4)));
        const float half = RandRange(4, 8) * scale;
        auto* shard = new (std::nothrow) CBillboard(
            BillboardDesc(centre, D3DXVECTOR2(half, half), RandTo(TwoPi), IceAlpha(0x6464C8), cell),
            RandRange(0.9f, 1.4f), 2);
        if (!shard) continue;
        // With 65 in place of 50 the shards reach 63.7 to 118.3, so they fly out beyond the
        // trails.
        shard->positionTrack.SetVec3(centre + burst() * (RandRange(0.7f, 1.3f) * scale * 65), Ease_Sqrt,
                                     &Track_LerpVec3);
        shard->rotationTrack.SetFloat(RandRange(-Pi, Pi), Ease_Linear, &Track_OffsetFloat);
        Spawn_Envelope(shard, 0.1f, 0.8f);
        Spawn_Add(texture, shard);
    }
    ShakeBattleCamera(1.5, 2.0f);
    Spawn_PlaySounds(true, {"ef093", "ef095", "ef376", "ef382"});
}

void CIceFinisher::RisingStreaks(float dt) {
    const float t = elapsed - 4.9f;
    const int32_t n = EmitCountThisFrame2(0.01f, t, dt);
    for (int32_t i = 0; i < n; ++i) {
        // In the first frame t - dt lies before the start of the stream; without the clamp the
        // square root below would get a negative number.
        const float m = std::max(0.0f, (t - dt) + 0.01f * static_cast<float>(i));
        // The factor is 1 / 0.6, the length of the stream from 4.9 to 5.5. The area opens quickly:
        // at m = 0.15 it already has half the radius, 49 of 98.
        const float reach = Ease_Sqrt(m * 1.6666666f) * radius;
        for (int j = 1; j <= 2; ++j) {
            const float s = static_cast<float>(j) * RandRange(2, 4);
            auto* streak = new (std::nothrow)
                CBillboard(Spawn_Desc(centre + RandInBall(reach), 0.4f * s, s, 0, IceAlpha(0x6464C8)),
                           RandRange(0.7f, 0.8f), 2);
            if (!streak) continue;
            streak->positionTrack.SetVec3(D3DXVECTOR3(0, RandRange(2, 4) * s, 0), Ease_Linear,
                                          &Track_OffsetVec3);
            // From 0.4 by 1 to 0.1 by 5 times s: the ball is drawn out into a thin upright streak
            // as it rises.
            Spawn_SizeTo(streak, D3DXVECTOR2(0.1f * s, 5 * s), Ease_Linear);
            Spawn_Envelope(streak, 0.1f, 0.7f);
            Spawn_Add("ball_02", streak);
        }
    }
}

bool CIceFinisher::Update(float dt) {
    if (!mesh.model || elapsed >= ICE_FINISHER_END) return false;
    const float k = 30 * scale;
    const D3DXVECTOR3 top = centre + D3DXVECTOR3(0, height, 0);
    if (CrossedThisFrame(0.5f, elapsed, dt)) Impact();
    // Tested against the start of the frame, so the frame that passes 1.27 still emits its share.
    if (elapsed - dt < 1.27f) FallingShards(dt);
    if (CrossedThisFrame(2.0f, elapsed, dt)) {
        SpawnGrowingBillboard("circle_11", 0.7f, top, D3DXVECTOR2(2 * k, 2 * k), Ice, 2);
        ShakeBattleCamera(0.5, 1.5f);
        Spawn_PlaySounds(true, {"ef051", "ef093", "ef095"});
    }
    if (CrossedThisFrame(2.7f, elapsed, dt)) {
        SpawnGrowingBillboard("circle_11", 0.7f, top, D3DXVECTOR2(1.5f * k, 1.5f * k), Ice, 2);
        ShakeBattleCamera(0.5, 0.5f);
    }
    // For 0.8 seconds a glow opens every 0.05 seconds somewhere over the top of the crystal, each
    // with its own sound.
    if (elapsed >= 2.7f && elapsed < 3.5f) {
        const int32_t n = EmitCountThisFrame2(0.05f, elapsed, dt);
        for (int32_t i = 0; i < n; ++i) {
            const float half = RandRange(0.9f, 1.5f) * k;
            SpawnGrowingBillboard("circle_11", 0.7f, top + RandInDiscXZ(radius), D3DXVECTOR2(half, half), Ice,
                                  2);
            Effect_PlaySound("ef933");
        }
    }
    if (CrossedThisFrame(2.9f, elapsed, dt)) {
        ShakeBattleCamera(1.2, 2.0f);
        Effect_PlaySound("ef806");
    }
    if (elapsed >= 2.9f && elapsed < 3.7f) {
        const int32_t n = EmitCountThisFrame2(0.05f, elapsed, dt);
        for (int32_t i = 0; i < n; ++i)
            Effect_PlaySound("ef005");
    }
    if (CrossedThisFrame(4.9f, elapsed, dt)) Shatter();
    if (elapsed >= 4.9f && elapsed - dt < 5.5f) RisingStreaks(dt);
    // The crystal keeps animating after Shatter at 4.9 and goes at 6.2; the finisher itself lives
    // on to 6.8.
    if (elapsed < ICE_FINISHER_CRYSTAL_END) mesh.model->AdvanceTime(dt);
    return true;
}

bool CIceFinisher::Draw() {
    if (elapsed < ICE_FINISHER_CRYSTAL_END) Finisher_DrawMesh(mesh, 2, centre, scale);
    return true;
}

CEffect* IceFinisher_Launch(const D3DXVECTOR3& centre) {
    return new (std::nothrow) CIceFinisher(centre);
}

void MeshFinishers_Register() {
    FinisherIntro_SetFollowUp(55, TornadoFinisher_Launch);
    FinisherIntro_SetFollowUp(60, IceFinisher_Launch);
}
