/*
 * Keeps a pulsing decal on the ground and sends motes of light up from it until the keep flag is
 * cleared. Setters change the point, radius, colour and flags at any time, and Update and Draw
 * read them afresh each frame, both through IsVisible. The decal is drawn from the collision
 * probe, so point and radius have to change through their setters, which keep the probe in step.
 * Hiding and ending are separate: no visibility stops the drawing and the motes, but only keep ==
 * 0 makes Update return false.
 */
#include "effect/catalogue/SecretItemMark.h"

#include <new>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr int32_t MarkLayer = 2;
constexpr double MoteInterval = 0.05;

// Only the low byte of a is kept, so values wrap instead of saturating: 255 is opaque, 256 becomes
// 0 and makes the mark invisible.
D3DCOLOR WithAlpha(D3DCOLOR c, uint32_t a) {
    return (c & 0x00FFFFFF) | (a & 0xFF) << 24;
}

} // namespace

CSecretItemMark::CSecretItemMark(const D3DXVECTOR3& point_, float radius_, D3DCOLOR colour_)
    : CEffect(MarkLayer, 0.0f, true), probe(point_, radius_, 2 * radius_), point(point_), radius(radius_),
      colour(colour_) {
    Effect_LoadTexture(&texture, "ball_02");
    SetPosition(point_);
}

CSecretItemMark::~CSecretItemMark() {
    if (texture) texture->Release();
    texture = nullptr;
}

// Only hides the mark. The object is not deleted here, and Update goes on returning true until
// keep is cleared as well.
void CSecretItemMark::Release() {
    shown = 0;
}

// This is the live member, not a copy. A write through it would shift the motes but leave the
// probe, and so the decal, where it was; SetPosition moves both.
D3DXVECTOR3* CSecretItemMark::Position() {
    return &point;
}

void CSecretItemMark::SetPosition(float x, float y, float z) {
    SetPosition(D3DXVECTOR3(x, y, z));
}

void CSecretItemMark::SetPosition(const D3DXVECTOR3& p) {
    point = p;
    Collision_MoveProbe(&probe, &point);
}

float CSecretItemMark::GetRadius() {
    return radius;
}

void CSecretItemMark::SetRadius(float r) {
    radius = r;
    // The probe's height stays twice its radius, as the constructor set it up.
    probe.SetRadius(r);
    probe.Height = 2 * r;
}

uint32_t CSecretItemMark::GetAlpha() {
    return colour >> 24;
}

void CSecretItemMark::SetAlpha(uint32_t a) {
    colour = WithAlpha(colour, a);
}

int32_t CSecretItemMark::GetKeep() {
    return keep;
}

void CSecretItemMark::SetKeep(int32_t k) {
    keep = k;
}

bool CSecretItemMark::IsVisible() const {
    return shown && keep != 0 && (colour >> 24) > 0;
}

SECRETITEMMARKREF CSecretItemMark::Ref() {
    return SECRETITEMMARKREF(this, Life());
}

bool CSecretItemMark::Update(float dt) {
    if (IsVisible()) {
        const int32_t motes = EmitCountThisFrame(MoteInterval, elapsed, dt);
        const float alpha = static_cast<float>(GetAlpha());
        for (int32_t i = 0; i < motes; ++i) {
            // Everything scales with the radius: at radius 2 a mote starts within 0.8 of the
            // point, has a half size of 0.2 to 0.4 and climbs 1.6 to 3.6.
            const D3DXVECTOR3 start = point + RandInDiscXZ(0.4f * radius);
            const float half = RandRange(0.1f, 0.2f) * radius;
            const auto moteAlpha = static_cast<uint32_t>(RandRange(0.5f, 1.0f) * alpha);
            const float life = RandRange(0.8f, 1.0f);
            const D3DXVECTOR3 rise(0, RandRange(0.8f, 1.8f) * radius, 0);
            auto* mote = new CBillboard(BillboardDesc(start, D3DXVECTOR2(half, half), 0.0f,
                                                      WithAlpha(colour, moteAlpha), UVRect{0, 0, 1, 1}),
                                        life, MarkLayer);
            // The track takes the end position, not an offset, hence start + rise.
            mote->positionTrack.SetVec3(start + rise, Ease_Square, Track_LerpVec3);
            mote->alphaTrack.SetFloatPair(0.2f, 0.7f, Ease_Linear, Track_EnvelopeFloat);
            CBillboardGroup::AddWithTexture("ball_02", mote);
        }
    }
    // An alpha of 0 does not end the mark, so a later SetAlpha can bring it back.
    return keep != 0;
}

bool CSecretItemMark::Draw() {
    if (!IsVisible()) return true;
    const ScopedSamplerState clampU(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    const ScopedSamplerState clampV(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const TransformGuard world(D3DTS_WORLD, identity);
    const ScopedTexture stage(0, texture);
    // Between half and all of the visibility, 2 / pi seconds a pulse.
    const float pulse = Ease_AbsSine(elapsed * 1.5707964f);
    // Maps a pulse of 0 to 1 onto half to full alpha: with an alpha of 200 the glow runs between
    // 100 and 200.
    const auto alpha = static_cast<uint32_t>((pulse + 1) * 0.5f * static_cast<float>(GetAlpha()));
    const D3DXVECTOR2 scale(1, 1);
    Collision_DrawDecal(&probe, 0, 0.1f, WithAlpha(colour, alpha), &scale);
    return true;
}

CSecretItemMark* CreateSecretItemMark(const D3DXVECTOR3& point, float radius, D3DCOLOR colour) {
    return new (std::nothrow) CSecretItemMark(point, radius, colour);
}

SECRETITEMMARKREF Effect_CreateSecretItemMark(const D3DXVECTOR3& point, float radius, uint32_t colour) {
    // With the effects off the item works unseen.
    if (!Effect_IsEnabled()) return SECRETITEMMARKREF();
    CSecretItemMark* mark = CreateSecretItemMark(point, radius, colour);
    // A failed allocation gives the same empty reference as disabled effects, so the owner has one
    // case to handle.
    return mark ? mark->Ref() : SECRETITEMMARKREF();
}
