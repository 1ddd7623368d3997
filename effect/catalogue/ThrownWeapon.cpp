/*
 * Flies one weapon, either a mesh or a picture cut from a texture, from the attacker to a target
 * and, for three kinds, sets off a burst on arrival. The launcher looks the effect number up in
 * the Kinds table, and the row index it finds becomes the kind that steers the rest of the code.
 * Update turns elapsed time into a path fraction, works out the point and heading there and stores
 * the result in the world matrix. Draw places both the mesh and the glow from that matrix, so it
 * shows whatever the last Update left.
 */
#include "effect/catalogue/ThrownWeapon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DObject.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr D3DCOLOR Violet = 0xC86464C8; // alpha 200 over (100, 100, 200)
constexpr float TrailInterval = 0.02f;
constexpr float RestTime = 0.2f; // kinds without an impact wait this long at the end

// Edges are in texels of a texture 128 on a side. The scale is the half width of the picture for a
// weapon of size 1.
struct Picture {
    float left, top, right, bottom;
    float scale;
};

// A row's index is the kind that Bursts, Orientation, Update and Impact compare against, so rows
// cannot be reordered without changing those tests.
struct KindInfo {
    int32_t number;
    const char* model; // null for the picture kinds
    float sizeFactor;
    bool bendAtMiddle; // else the target's attach point
    float modelOffset;
    Picture picture; // kinds 6-9
};

const KindInfo Kinds[10] = {
    {174, "arrow01", 1.5f, false, 3.0f, {}},
    {149, "arrow01", 1.5f, true, 3.0f, {}},
    {150, "arrow01", 1.5f, false, 3.0f, {}},
    {175, "kunai", 1.0f, true, 3.0f, {}},
    {176, "syuriken", 1.0f, true, 0.0f, {}},
    {177, "rock01", 0.5f, false, 2.5f, {}},
    {193, nullptr, 1.5f, false, 0.0f, {4, 6, 28, 33, 0.6f}},
    {194, nullptr, 1.5f, false, 0.0f, {36, 4, 61, 37, 0.8f}},
    {195, nullptr, 1.5f, false, 0.0f, {3, 55, 54, 93, 1.4f}},
    {196, nullptr, 1.5f, false, 0.0f, {60, 44, 100, 95, 0.8f}},
};

// Update asks this to choose between a burst and a rest at the target. Impact has one branch for
// each of these kinds; a kind added here alone would end with no burst.
bool Bursts(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 7;
}

// The shortest turn taking `from` onto `to` (both unit length).
D3DXQUATERNION TurnOnto(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    const float c = D3DXVec3Dot(&from, &to);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &from, &to);
    D3DXQUATERNION q;
    if (c < -0.99999f) {
        // Opposite: any axis across `from` turns half way round.
        D3DXVECTOR3 across = std::fabs(from.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 0, 1);
        D3DXVec3Cross(&axis, &from, &across);
        D3DXVec3Normalize(&axis, &axis);
        return *D3DXQuaternionRotationAxis(&q, &axis, Pi);
    }
    // The cross product has the length of the angle's sine, so (axis, 1 + cosine) is a multiple of
    // the half-angle quaternion and only needs normalising. For a right angle the parts are 1 and
    // 1, which become 0.7071 each, the sine and cosine of 45 degrees. Near a half turn both parts
    // go to zero, which is why that case is handled above.
    q = D3DXQUATERNION(axis.x, axis.y, axis.z, 1.0f + c);
    return *D3DXQuaternionNormalize(&q, &q);
}

} // namespace

int32_t ThrownWeapon_KindOf(int32_t number) {
    for (int32_t k = 0; k < 10; ++k)
        if (Kinds[k].number == number) return k;
    return -1;
}

CThrownWeapon::CThrownWeapon(int32_t kind_, float flightTime_, const D3DXVECTOR3& start_,
                             const D3DXVECTOR3& bend_, const D3DXVECTOR3& end_, float size_)
    : CEffect(kind_ == 1 ? 2 : 0, 0.0f, true), kind(std::clamp(kind_, 0, 9)),
      // A time that is not a positive number arrives at once.
      flightTime(flightTime_ > 0 ? flightTime_ : 0.0f), start(start_), bend(bend_), end(end_), size(size_) {
    D3DXMatrixIdentity(&world);
    const KindInfo& info = Kinds[kind];
    if (info.model) {
        Effect_LoadMesh(&model, info.model, info.model, EFFECT_MESH_FLAGS);
        if (kind == 1) {
            const float half = 1.5f * size;
            glow = new (std::nothrow)
                CBillboard(BillboardDesc(start, D3DXVECTOR2(half, half), 0, 0xFF6464C8, UVRect{0, 0, 1, 1}),
                           flightTime, 2);
            if (glow) Effect_LoadTexture(&glow->texture, "ball_02");
        }
    } else {
        const Picture& p = info.picture;
        const UVRect uv{p.left / 128, p.top / 128, p.right / 128, p.bottom / 128};
        const float aspect = (p.bottom - p.top) / (p.right - p.left);
        // The height follows the shape of the cut-out so that the picture is not stretched. Kind 6
        // cuts 24 by 27 texels, an aspect of 1.125, which gives halves of 0.6 and 0.675 times
        // size.
        const D3DXVECTOR2 half(p.scale * size, p.scale * aspect * size);
        glow = new (std::nothrow)
            CBillboard(BillboardDesc(start, half, D3DXVECTOR2(0, 0.8f), 0, 0xFFFFFFFF, uv), flightTime, 0);
        if (glow) Effect_LoadCharTexture(&glow->texture, "throw");
    }
    modelOffset = info.modelOffset;
    if (kind == 1) {
        Effect_PlaySound("ef933");
        Effect_PlaySound("ef037");
    } else if (kind == 2) {
        Effect_PlaySound("ef044");
        Effect_PlaySound("ef037");
    }
}

CThrownWeapon::~CThrownWeapon() {
    delete glow;
    if (model) model->Release();
}

D3DXVECTOR3 CThrownWeapon::Segment(float s, bool second) const {
    // Each half is a quadratic Bezier from a to b with control point m. The control points lie a
    // quarter of the start-to-end vector before and after the bend, so both halves have the
    // derivative 2 * d there and the weapon passes the bend without a kink or a jump in speed.
    const D3DXVECTOR3 d = (end - start) * 0.25f;
    const D3DXVECTOR3 a = second ? bend : start;
    const D3DXVECTOR3 b = second ? end : bend;
    const D3DXVECTOR3 m = second ? bend + d : bend - d;
    return (a - 2 * m + b) * (s * s) + 2 * (m - a) * s + a;
}

D3DXVECTOR3 CThrownWeapon::PathPoint(float t, float* segmentParameter) const {
    // The halves get equal time whatever their lengths: t = 0.25 and t = 0.75 both give s = 0.5,
    // on the first and second half. At t = 0.5 the second half is used with s = 0, which is the
    // bend itself.
    const bool second = t >= 0.5f;
    const float s = second ? 2 * t - 1 : 2 * t;
    if (segmentParameter) *segmentParameter = s;
    return Segment(s, second);
}

D3DXQUATERNION CThrownWeapon::Orientation(const D3DXVECTOR3& dir, float t) const {
    static const D3DXVECTOR3 PlusY(0, 1, 0);
    D3DXQUATERNION turn;
    float rate = 64;
    if (kind == 4) {
        rate = 16;
        // The star lies flat: its +Z along the flight, its +Y toward the sky.
        D3DXVECTOR3 side = PlusY - dir * D3DXVec3Dot(&PlusY, &dir);
        // A flight straight up or down leaves nothing of +Y across the heading, so +X takes its
        // place before the vector is normalised.
        if (D3DXVec3Dot(&side, &side) < 1e-10f) {
            const D3DXVECTOR3 plusX(1, 0, 0);
            side = plusX - dir * D3DXVec3Dot(&plusX, &dir);
        }
        D3DXVec3Normalize(&side, &side);
        D3DXVECTOR3 x;
        D3DXVec3Cross(&x, &side, &dir);
        D3DXMATRIX basis(x.x, x.y, x.z, 0, side.x, side.y, side.z, 0, dir.x, dir.y, dir.z, 0, 0, 0, 0, 1);
        D3DXQuaternionRotationMatrix(&turn, &basis);
    } else {
        turn = TurnOnto(PlusY, dir);
    }
    // A whole number of half turns by the arrival.
    const float halfTurns = std::trunc(flightTime * rate);
    D3DXQUATERNION spin, q;
    D3DXQuaternionRotationAxis(&spin, &PlusY, halfTurns * Pi * t);
    // D3DX applies the first quaternion first, so the model spins about its own +Y and is then
    // turned onto the path. A flight of 0.5 s makes 32 half turns, or 8 for kind 4.
    return *D3DXQuaternionMultiply(&q, &spin, &turn);
}

bool CThrownWeapon::Update(float dt) {
    // Bursting kinds end in the frame they arrive, while the others stay at the end point for
    // RestTime with t held at 1.
    if (elapsed >= flightTime) {
        if (Bursts(kind)) {
            Impact();
            return false;
        }
        if (elapsed >= flightTime + RestTime) return false;
    }
    const float t = flightTime > 0 ? std::min(1.0f, elapsed / flightTime) : 1.0f;
    float s = 0;
    const D3DXVECTOR3 p = PathPoint(t, &s);
    // The heading is the chord to a point 0.1 further along the same half. Near the end s + 0.1
    // passes 1 and the curve runs on beyond its end point, so there is still a direction at t = 1.
    const D3DXVECTOR3 step = Segment(s + 0.1f, t >= 0.5f) - p;
    const float length = D3DXVec3Length(&step);
    if (length > 1e-6f) heading = step / length;
    const D3DXVECTOR3 dir = heading;

    const D3DXQUATERNION q = Orientation(dir, t);
    D3DXMATRIX lift, placed;
    // The shift is along the model's own Y and is multiplied in first, so it is scaled and turned
    // with the model. An arrow starts 3 * size ahead of the path point, and the lead shrinks to
    // 0.6 * size on arrival.
    D3DXMatrixTranslation(&lift, 0, (1 - 0.8f * t) * modelOffset, 0);
    D3DXMatrixAffineTransformation(&placed, size, nullptr, &q, &p);
    D3DXMatrixMultiply(&world, &lift, &placed);

    // At most one puff is made per frame, even when a slow frame spans several intervals. It
    // starts at the shifted position where the mesh is drawn, not at the path point.
    if (kind == 1 && EmitCountThisFrame(TrailInterval, elapsed, dt) != 0)
        Trail(D3DXVECTOR3(world._41, world._42, world._43));
    return true;
}

void CThrownWeapon::Trail(const D3DXVECTOR3& at) {
    const float half = 1.2f * size;
    if (auto* ball = new (std::nothrow) CBillboard(Spawn_Desc(at, half, half, 0, Violet), 0.7f, 2)) {
        ball->depthTest = 0;
        ball->sizeTrack.SetVec2(D3DXVECTOR2(0, 0), Ease_Linear, &Track_LerpVec2);
        Spawn_Add("ball_02", ball);
    }
    for (int i = 0; i < 2; ++i) {
        const float life = RandRange(0.8f, 1.0f);
        const float h = RandRange(0.3f, 0.6f) * size;
        auto* cross = new (std::nothrow) CBillboard(Spawn_Desc(at, h, h, 0, Violet), life, 2);
        if (!cross) continue;
        cross->depthTest = 0;
        D3DXVECTOR3 v = RandInRingXZ(4, 8) * size;
        v.y += RandRange(-4, 4) * size;
        v += heading * (6 * size);
        cross->positionTrack.SetVec3Pair(v, D3DXVECTOR3(0, -30, 0), Ease_Linear, &Track_BallisticVec3);
        cross->alphaTrack.SetFloat(0, FlickerEase, &Track_LerpFloat);
        Spawn_Add("cross_00", cross);
    }
}

void CThrownWeapon::Impact() {
    if (kind == 1) {
        FireRing_LaunchColour(0.4f, end, 2 * size, 0, 4 * size, 1, Violet);
        SpawnGrowingBillboard("circle_04", 0.6f, end, D3DXVECTOR2(15 * size, 15 * size), Violet, 2);
        LightFlash(0.1f, 0.8f, 0.3f, end, LightFlash_Colour(0xFF6464C8), 10 * size);
        ShakeBattleCamera(1.2, 0.5f * size);
        Spawn_PlaySounds(true, {"ef073", "ef060", "ef061"});
    } else if (kind == 2) {
        SparkBurst_Launch(120, end, 4 * size, D3DXVECTOR3(0, 1, 0));
        FireRing_LaunchColour(0.1f, end + D3DXVECTOR3(0, size, 0), 2.5f * size, 0, 0, 0, 0xC8C85032);
        SpawnGrowingGroundQuad("circle_04", 0.6f, end, D3DXVECTOR2(15 * size, 15 * size), Violet, 2);
        ShakeBattleCamera(0.7, 0.5f * size);
        Spawn_PlaySounds(true, {"ef803"});
    } else if (kind == 7) {
        const float u = 2 * size;
        FireRing_Launch(0.8f, end + D3DXVECTOR3(0, 0.5f * u, 0), u, 0.8f * u, 2.2f * u, 0);
        LightFlash(0.1f, 0.8f, 0.3f, end, LightFlash_Colour(0xFFC85032), 15 * size);
        ShakeBattleCamera(1.4, 0.5f * size);
        Spawn_PlaySounds(true, {"ef060", "ef061"});
    }
}

bool CThrownWeapon::Draw() {
    if (model) {
        model->WorldMatrix = world;
        model->Flags &= ~D3DOBJ_REBUILD_WORLD; // a shared model placed by another must not undo this
        model->InvalidateFrames();
        model->Advance(0);
        const ScopedRenderState unlit(D3DRS_LIGHTING, FALSE);
        model->Render(0);
    }
    if (glow) {
        // Both positions are overwritten so that the glow follows the mesh's shifted place. The
        // picture kinds have no model offset, so for them this is the path point.
        glow->base.position = glow->current.position = D3DXVECTOR3(world._41, world._42, world._43);
        if (glow->layer != 0) {
            const ScopedRenderState noDepth(D3DRS_ZENABLE, FALSE);
            glow->DrawSingle();
        } else {
            glow->DrawSingle();
        }
    }
    return true;
}

namespace {

CEffect* LaunchThrownWeapon(const EffectLaunch& launch) {
    const int32_t kind = ThrownWeapon_KindOf(launch.number);
    if (kind < 0) return nullptr;
    const KindInfo& info = Kinds[kind];
    // A bend at the midpoint makes a, m and b evenly spaced in both halves, so the squared term
    // vanishes and the flight is a straight line at constant speed. The other kinds pass through
    // the attach point instead.
    const D3DXVECTOR3 bend = info.bendAtMiddle ? (launch.source + launch.point) * 0.5f : launch.attach;
    return new (std::nothrow) CThrownWeapon(kind, launch.timeValue, launch.source, bend, launch.point,
                                            launch.scale * info.sizeFactor);
}

} // namespace

void ThrownWeapon_Register() {
    for (const KindInfo& info : Kinds) {
        Effect_RegisterLauncher(info.number, LaunchThrownWeapon);
        if (info.model) Effect_RegisterBattleMesh(info.model);
    }
}
