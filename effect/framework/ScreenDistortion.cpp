/*
 * Draws a time-limited warp of the screen on a camera-facing or level disc. The base class Draw
 * runs the whole frame and calls the subclass for the tilt, the flat shape and the displaced
 * shape. Vertices persist between frames, so the order is fixed: capture, flatten, project texture
 * coordinates, displace, draw. The constructors build no mesh; the launch functions at the end do,
 * and hand over an effect the caller owns.
 */
#include "effect/framework/ScreenDistortion.h"

#include <cmath>
#include <new>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/ScopedStates.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr int32_t DistortionLayer = 4;
constexpr float TwoPi = 6.2831855f;
// The ring counts are tied to the row and column steps written into the Displace methods: 1/14 is
// 0.071428575 and 1/20 is 0.05. Change one and the other must follow, or the rim no longer lands
// at radius 1.
constexpr int32_t RippleRings = 14;
constexpr int32_t TwistRings = 20;
constexpr float RippleFrequency = 18.849556f; // six pi
constexpr float TwistAngle = -12.566371f;     // minus four pi

// Takes ownership of the new effect, which may be null from the nothrow new, and deletes it if the
// disc fails, so a caller gets a drawable effect or null.
template <class T> T* Launch(T* effect, int32_t rings) {
    if (!effect) return nullptr;
    if (!effect->mesh.BuildDisc(rings, rings)) {
        delete effect;
        return nullptr;
    }
    return effect;
}

} // namespace

CScreenDistortion::CScreenDistortion(float lifetime, const D3DXVECTOR3& position, float radius,
                                     float parameter, uint8_t alpha, int32_t faceCamera)
    : CEffect(DistortionLayer, 0.0f, true), lifetime(lifetime), position(position), radius(radius),
      parameter(parameter), faceCamera(faceCamera), mesh(static_cast<D3DCOLOR>(alpha) << 24 | 0xFFFFFF) {}

CScreenDistortion::~CScreenDistortion() {
    if (CD3DXInfo* view = CD3DXInfo::GetInstance()) view->ReleaseTargetRef(target);
}

bool CScreenDistortion::Update(float) {
    return elapsed < lifetime;
}

bool CScreenDistortion::Draw() {
    CD3DXInfo& view = EffectView();
    // The target is fetched on the first Draw and kept, so one reference is held until the
    // destructor gives it back.
    if (!target) target = view.GetTarget();
    if (!target) return false;
    view.CaptureScreen();

    D3DXMATRIX rotation;
    D3DXMatrixIdentity(&rotation);
    if (faceCamera) {
        D3DXMATRIX yaw, pitch;
        D3DXMatrixRotationY(&yaw, view.Yaw());
        const D3DXVECTOR3 right = view.Right();
        D3DXMatrixRotationAxis(&pitch, &right, view.Pitch() - Tilt());
        D3DXMatrixMultiply(&rotation, &yaw, &pitch);
    }
    D3DXMATRIX s, t, world;
    // Only x and z are scaled by the radius; heights stay in world units, which is why the ripple
    // multiplies its amplitude by the radius itself.
    D3DXMatrixScaling(&s, radius, 1.0f, radius);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    D3DXMatrixMultiply(&world, &s, &rotation);
    D3DXMatrixMultiply(&world, &world, &t);
    const TransformGuard worldGuard(D3DTS_WORLD, world);

    ShapeBuffers* buffers = mesh.buffers;
    if (!buffers) return false;
    const UINT count = buffers->vertices.count;
    // The buffer still holds the last frame's displaced vertices. Projecting those would make the
    // texture follow the warp, and the picture would look undisturbed.
    if (ShapeVertex* v = buffers->LockVertices(0, count, D3DLOCK_NOSYSLOCK)) {
        ResetDisc(v);
        buffers->UnlockVertices();
    }
    // Texture coordinates are fixed here from the flat disc, so moving the vertices afterwards
    // drags the captured pixels along with them.
    mesh.ProjectUV(world, static_cast<float>(target->ImageWidth), static_cast<float>(target->ImageHeight));
    const float time = elapsed / lifetime;
    const float e = Ease_Sine(time);
    if (ShapeVertex* v = buffers->LockVertices(0, count, D3DLOCK_NOSYSLOCK)) {
        Displace(v, time, e);
        buffers->UnlockVertices();
    }

    const ScopedRenderState blend(D3DRS_ALPHABLENDENABLE, 1);
    const ScopedRenderState alphaTest(D3DRS_ALPHATESTENABLE, 0);
    const ScopedRenderState destBlend(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const ScopedRenderState srcBlend(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    const ScopedRenderState depth(D3DRS_ZENABLE, 0);
    const ScopedRenderState depthWrite(D3DRS_ZWRITEENABLE, 0);
    // Made with no texture first, so that the guard saves the old binding and the real bind below
    // returns a result that can be logged.
    ScopedTexture stage(0, static_cast<D3DTexture*>(nullptr));
    if (FAILED(stage.Set(target))) {
        Log_Printf("%s", SetTextureError());
        return true;
    }
    mesh.Draw();
    return true;
}

CRipple::CRipple(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha, int32_t faceCamera)
    : CScreenDistortion(lifetime, position, radius, RippleFrequency, alpha, faceCamera) {}

float CRipple::Tilt() const {
    return 1.0471976f; // a third of pi
}

// Displace changes only y in this class, so x and z from BuildDisc are still good.
void CRipple::ResetDisc(ShapeVertex* v) const {
    for (int32_t n = (mesh.rows + 1) * (mesh.columns + 1); n > 0; --n, ++v)
        v->y = 0;
}

// Moves each ring as a whole. The factor 1 - l brings the wave to nearly nothing at the rim, so
// the disc meets the untouched picture there. With radius 8 and e = 0.5 the amplitude is 1. As t
// grows, a given crest sits at a smaller l, so with positive speed the waves run towards the
// centre.
void CRipple::Displace(ShapeVertex* v, float t, float e) const {
    const float amplitude = e * radius * 0.25f;
    const float phase = t * speed;
    for (int32_t i = 0; i <= mesh.rows; ++i) {
        const float l = static_cast<float>(i) * 0.071428575f;
        const float y = std::sin((l + phase) * parameter) * (1.0f - l) * amplitude;
        for (int32_t j = 0; j <= mesh.columns; ++j)
            (v++)->y = y;
    }
}

CTwist::CTwist(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha, int32_t faceCamera)
    : CScreenDistortion(lifetime, position, radius, TwistAngle, alpha, faceCamera) {}

float CTwist::Tilt() const {
    return 1.5707964f; // half of pi
}

// With e = 0 the twist is 0, which yields the plain disc; y is never moved by this class.
void CTwist::ResetDisc(ShapeVertex* v) const {
    Displace(v, 0.0f, 0.0f);
}

// Recomputes x and z from the grid position, not from the old vertex, so errors do not build up
// over frames. Column 5 lies at 2 pi * 0.25, a quarter turn, before the swirl is added; the
// swirl's easing input falls from 1 at the centre to about 0 at the rim.
void CTwist::Displace(ShapeVertex* v, float, float e) const {
    const float twist = e * parameter;
    for (int32_t i = 0; i <= mesh.rows; ++i) {
        const float r = 0.05f * static_cast<float>(i);
        const float turn = Ease_Square(1.0f - r) * twist;
        for (int32_t j = 0; j <= mesh.columns; ++j, ++v) {
            const float angle = TwoPi * 0.05f * static_cast<float>(j) + turn;
            v->x = r * std::cos(angle);
            v->z = r * std::sin(angle);
        }
    }
}

CRipple* Effect_LaunchRipple(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha,
                             int32_t faceCamera) {
    return Launch(new (std::nothrow) CRipple(lifetime, position, radius, alpha, faceCamera), RippleRings);
}

CTwist* Effect_LaunchTwist(float lifetime, const D3DXVECTOR3& position, float radius, uint8_t alpha,
                           int32_t faceCamera) {
    return Launch(new (std::nothrow) CTwist(lifetime, position, radius, alpha, faceCamera), TwistRings);
}
