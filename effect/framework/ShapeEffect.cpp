/*
 * Animates and draws one textured mesh. The base description holds the starting values; Update
 * runs the tracks against it and writes the results to the current fields, which Draw and
 * WorldMatrix read. Colour and alpha live in the vertices, so Update also pushes them to the mesh,
 * colour before alpha. Draw sets its device states through guards that undo themselves on return.
 */
#include "effect/framework/ShapeEffect.h"

#include <cmath>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"
#include "sprite/DeviceGuards.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

const D3DXVECTOR3 PlusY(0, 1, 0);

// A direction that a rotation onto it can mean something for: finite and
// not of length 0.
bool UsableAxis(const D3DXVECTOR3& a) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return false;
    const float l = D3DXVec3LengthSq(&a);
    return std::isfinite(l) && l > 0;
}

// Rotation that takes +Y onto the axis. An unusable axis gives the identity, so no NaN from a
// zero-length normalize reaches the world matrix.
D3DXQUATERNION OntoAxis(const D3DXVECTOR3& axis) {
    D3DXQUATERNION q;
    if (!UsableAxis(axis)) return *D3DXQuaternionIdentity(&q);
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &axis);
    return *Math_QuaternionRotationBetween(&q, &PlusY, &unit);
}

uint32_t AlphaOf(D3DCOLOR c) {
    return c >> 24;
}

D3DCOLOR WithAlpha(D3DCOLOR c, uint32_t a) {
    return (c & 0x00FFFFFF) | (a & 0xFF) << 24;
}

// The stage-0 texture matrix, saved and put back.
class TextureTransformScope {
  public:
    // The new matrix is set only once the old one has been read, so there is no change that could
    // not be undone.
    explicit TextureTransformScope(const D3DMATRIX& m) {
        IDirect3DDevice9* device = Device();
        saved = device && SUCCEEDED(device->GetTransform(D3DTS_TEXTURE0, &old));
        if (saved) device->SetTransform(D3DTS_TEXTURE0, &m);
    }
    // The device is looked up again because the pointer is not kept, and a scope whose read failed
    // restores nothing.
    ~TextureTransformScope() {
        if (IDirect3DDevice9* device = Device(); saved && device) device->SetTransform(D3DTS_TEXTURE0, &old);
    }
    TextureTransformScope(const TextureTransformScope&) = delete;
    TextureTransformScope& operator=(const TextureTransformScope&) = delete;

  private:
    D3DMATRIX old{};
    bool saved = false;
};

// User clip plane 0, saved and put back.
class ClipPlaneScope {
  public:
    explicit ClipPlaneScope(const float plane[4]) {
        IDirect3DDevice9* device = Device();
        saved = device && SUCCEEDED(device->GetClipPlane(0, old));
        if (saved) device->SetClipPlane(0, plane);
    }
    ~ClipPlaneScope() {
        if (IDirect3DDevice9* device = Device(); saved && device) device->SetClipPlane(0, old);
    }
    ClipPlaneScope(const ClipPlaneScope&) = delete;
    ClipPlaneScope& operator=(const ClipPlaneScope&) = delete;

  private:
    float old[4] = {0, 0, 0, 0};
    bool saved = false;
};

} // namespace

ShapeDesc::ShapeDesc(const D3DXVECTOR3& position, float scale, float rotation, D3DCOLOR colour,
                     const UVRect& uv)
    : ShapeDesc(position, D3DXVECTOR3(scale, scale, scale), rotation, colour, uv) {}

ShapeDesc::ShapeDesc(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float rotation, D3DCOLOR colour,
                     const UVRect& uv)
    : position(position), scale(scale), rotation(rotation), colourA(colour), colourB(colour), uv(uv) {}

// The description is stored twice: base stays as the reference for the tracks, while the separate
// fields are overwritten by Update.
CShapeEffect::CShapeEffect(const ShapeDesc& desc, float lifetime, int32_t layer)
    : CEffect(layer, 0.0f, true), base(desc), lifetime(lifetime), mesh(desc.colourA), position(desc.position),
      scale(desc.scale), rotation(desc.rotation), colourA(desc.colourA), colourB(desc.colourB), uv(desc.uv) {
    positionTrack.Clear();
    scaleTrack.Clear();
    rotationTrack.Clear();
    uvTrack.Clear();
    colourATrack.Clear();
    colourBTrack.Clear();
    alphaTrack.Clear();
}

CShapeEffect::~CShapeEffect() {
    if (texture) texture->Release();
    texture = nullptr;
}

// Changes the base only. The mesh sees it when Update next runs a colour or alpha track. Just the
// low eight bits count, so 256 becomes 0.
void CShapeEffect::SetAlphaA(uint32_t alpha) {
    base.colourA = WithAlpha(base.colourA, alpha);
}

void CShapeEffect::SetAlphaB(uint32_t alpha) {
    base.colourB = WithAlpha(base.colourB, alpha);
}

void CShapeEffect::SetAxis(const D3DXVECTOR3* given) {
    axisMode = given != nullptr;
    if (given) axis = *given;
}

bool CShapeEffect::LoadTexture(const char* name) {
    return Effect_LoadTexture(&texture, name);
}

// Once the lifetime is reached the tracks are no longer run; the callback alone decides whether
// the effect stays, and without one it ends. Current values then remain as last evaluated unless
// the callback changes them.
bool CShapeEffect::Update(float) {
    if (lifetime <= elapsed) return onFinished ? onFinished(this) : false;
    positionTrack.Evaluate(&position, &base.position, elapsed, lifetime);
    scaleTrack.Evaluate(&scale, &base.scale, elapsed, lifetime);
    rotationTrack.Evaluate(&rotation, &base.rotation, elapsed, lifetime);
    uvTrack.Evaluate(&uv, &base.uv, elapsed, lifetime);

    if (colourATrack.IsSet() || colourBTrack.IsSet()) {
        const D3DXCOLOR baseA = ColorFromARGB(base.colourA), baseB = ColorFromARGB(base.colourB);
        D3DXCOLOR a = baseA, b = baseB;
        colourATrack.Evaluate(&a, &baseA, elapsed, lifetime);
        colourBTrack.Evaluate(&b, &baseB, elapsed, lifetime);
        const D3DCOLOR na = ColorToARGB(a), nb = ColorToARGB(b);
        // Compared as packed colours, so a change too small to alter a byte does not rewrite the
        // vertex buffer.
        if (na != colourA || nb != colourB) {
            // Equal ends need one flat fill. Otherwise the unpacked colours are passed on, so the
            // rows are blended before rounding to bytes.
            if (na == nb)
                mesh.SetColour(na);
            else
                mesh.SetColourGradient(a, b, gradientEasing);
            colourA = na;
            colourB = nb;
        }
    }

    if (alphaTrack.IsSet()) {
        const float one = 1.0f;
        float f = one;
        alphaTrack.Evaluate(&f, &one, elapsed, lifetime);
        // Truncated, then kept in the byte range the fills clamp to, so an
        // unchanged result refills nothing.
        auto alphaOf = [f](D3DCOLOR c) {
            const float x = static_cast<float>(AlphaOf(c)) * f;
            // Written as a negated test so that NaN also gives 0; converting NaN to an integer
            // would be undefined.
            if (!(x > 0)) return int32_t{0};
            return x >= 255.0f ? int32_t{255} : static_cast<int32_t>(x);
        };
        // The factor applies to the base alphas, not the current ones, so it does not compound
        // from frame to frame. A base alpha of 200 gives 100 at f = 0.5 and is held at 255 at f =
        // 1.5. Running after the colour step, this replaces any alpha the colour tracks wrote.
        const int32_t a = alphaOf(base.colourA), b = alphaOf(base.colourB);
        if (static_cast<uint32_t>(a) != AlphaOf(colourA) || static_cast<uint32_t>(b) != AlphaOf(colourB)) {
            if (a == b)
                mesh.SetAlpha(a);
            else
                mesh.SetAlphaGradient(a, b, alphaEasing);
            colourA = WithAlpha(colourA, static_cast<uint32_t>(a));
            colourB = WithAlpha(colourB, static_cast<uint32_t>(b));
        }
    }
    return true;
}

D3DXMATRIX CShapeEffect::WorldMatrix() const {
    D3DXQUATERNION q;
    if (axisMode) {
        D3DXQUATERNION spin;
        D3DXQuaternionRotationAxis(&spin, &PlusY, rotation);
        // Spin comes first, while the shape still stands on +Y, then the tilt carries that axis
        // onto the given one. Multiplied the other way round, the shape would swing about the
        // world's +Y.
        const D3DXQUATERNION tilt = OntoAxis(axis);
        D3DXQuaternionMultiply(&q, &spin, &tilt);
    } else {
        D3DXVECTOR3 about = PlusY;
        // Here the axis is only what the shape turns about. With axis +X and rotation 0 the shape
        // is not turned at all, whereas the branch above would lay its +Y along +X.
        if (UsableAxis(axis)) D3DXVec3Normalize(&about, &axis);
        D3DXQuaternionRotationAxis(&q, &about, rotation);
    }
    if (faceCamera) {
        // Applied last, so it turns the already rotated shape as a whole.
        const D3DXQUATERNION toViewer = OntoAxis(-EffectView().Direction());
        D3DXQuaternionMultiply(&q, &q, &toViewer);
    }
    D3DXMATRIX s, r, t, m;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixRotationQuaternion(&r, &q);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    // D3DX matrices act on row vectors, so the left factor works first: scale, rotate, then move.
    // The position is therefore neither scaled nor turned.
    D3DXMatrixMultiply(&m, &s, &r);
    D3DXMatrixMultiply(&m, &m, &t);
    return m;
}

bool CShapeEffect::Draw() {
    const TransformGuard world(D3DTS_WORLD, WorldMatrix());
    D3DXMATRIX window;
    D3DXMatrixIdentity(&window);
    // Maps mesh coordinates 0 to 1 onto the window. With two-component coordinates the offset
    // belongs in the third row, not the fourth. For uMin 0.25 and uMax 0.75, u = 0 becomes 0.25
    // and u = 1 becomes 0.75.
    window._11 = uv.uMax - uv.uMin;
    window._22 = uv.vMax - uv.vMin;
    window._31 = uv.uMin;
    window._32 = uv.vMin;
    const TextureTransformScope textureMatrix(window);
    const ScopedTextureStageState count(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const ScopedTexture stage(0, texture);
    const ScopedRenderState cull(D3DRS_CULLMODE, cullCCW ? D3DCULL_CCW : D3DCULL_NONE);
    const ScopedRenderState depth(D3DRS_ZENABLE, depthTest);
    const ScopedSamplerState addressU(0, D3DSAMP_ADDRESSU, static_cast<DWORD>(addressMode));
    const ScopedSamplerState addressV(0, D3DSAMP_ADDRESSV, static_cast<DWORD>(addressMode));
    if (clipEnabled) {
        // Both guards live only in this block, so the mesh has to be drawn inside it. The value 1
        // sets bit 0, which enables plane 0.
        const ClipPlaneScope plane(clipPlane);
        const ScopedRenderState enable(D3DRS_CLIPPLANEENABLE, 1);
        mesh.Draw();
    } else {
        mesh.Draw();
    }
    return true;
}
