/*
 * Animates a textured quad and turns it into four vertices, either projected to the screen here or
 * placed in the world for the device to project. Update derives the current values from the base
 * values and the clock, and WriteVertices reads only the current ones, so a change to a track
 * shows after the next Update. The vertices can be gathered into a batch by a caller or drawn at
 * once by DrawSingle. Both kinds write the corners row by row, left before right, an order on
 * which the strip and the shared quad indices depend.
 */
#include "effect/framework/EffectBillboard.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"
#include "sprite/DeviceGuards.h"

BillboardDesc::BillboardDesc(const D3DXVECTOR3& position, const D3DXVECTOR2& size, float rotation,
                             D3DCOLOR colour, const UVRect& uv)
    : position(position), size(size), pivot(0, 0), rotation(rotation), colour(colour), uv(uv) {}

BillboardDesc::BillboardDesc(const D3DXVECTOR3& position, const D3DXVECTOR2& size, const D3DXVECTOR2& pivot,
                             float rotation, D3DCOLOR colour, const UVRect& uv)
    : position(position), size(size), pivot(pivot), rotation(rotation), colour(colour), uv(uv) {}

// Sizes are half extents, and the pivot runs from -1 to 1 across the quad. With a half width of
// 10, pivot 0 spans -10 to 10, pivot -1 spans 0 to 20 and pivot 1 spans -20 to 0.
void Billboard_Corners(const D3DXVECTOR2& half, const D3DXVECTOR2& pivot, float rotation,
                       float corners[4][2]) {
    const float x0 = -(pivot.x + 1.0f) * half.x, x1 = (1.0f - pivot.x) * half.x;
    const float y0 = -(pivot.y + 1.0f) * half.y, y1 = (1.0f - pivot.y) * half.y;
    const float plain[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    if (rotation == 0) {
        std::memcpy(corners, plain, sizeof plain);
        return;
    }
    // The turn is about the pivot point, which is the origin here. Screen y grows downwards, so a
    // positive angle turns clockwise: at a quarter turn (10, 0) becomes (0, 10).
    const float c = std::cos(rotation), s = std::sin(rotation);
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = plain[i][0] * c - plain[i][1] * s;
        corners[i][1] = plain[i][0] * s + plain[i][1] * c;
    }
}

// The point is taken as a row vector with w = 1. The result is not divided by w, since callers
// need w for size, fog and depth.
D3DXVECTOR4 Billboard_Clip(const D3DXVECTOR3& p) {
    const D3DXMATRIX& m = EffectView().ViewProjection();
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43, p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44};
}

void Billboard_WriteScreenQuad(BillboardScreenVertex* out, float x, float y, float depth, float rhw,
                               D3DCOLOR diffuse, D3DCOLOR specular, const float corners[4][2],
                               const UVRect& uv) {
    const float us[4] = {uv.uMin, uv.uMax, uv.uMin, uv.uMax};
    const float vs[4] = {uv.vMin, uv.vMin, uv.vMax, uv.vMax};
    for (int i = 0; i < 4; ++i)
        out[i] = {x + corners[i][0], y + corners[i][1], depth, rhw, diffuse, specular, us[i], vs[i]};
}

// ---- The screen kind --------------------------------------------------------

CBillboard::CBillboard(const BillboardDesc& desc, float lifetime, int32_t layer)
    : layer(layer), base(desc), lifetime(lifetime),
      alpha0(static_cast<float>(desc.colour >> 24) * 0.003921569f), current(desc) {}

// Copies the slot and the group flag too; Clone resets both afterwards. The texture is shared, so
// the copy takes a reference of its own.
CBillboard::CBillboard(const CBillboard& other)
    : slot(other.slot), layer(other.layer), base(other.base), lifetime(other.lifetime), alpha0(other.alpha0),
      flags(other.flags), elapsed(other.elapsed), texture(other.texture), depthTest(other.depthTest),
      current(other.current), positionTrack(other.positionTrack), sizeTrack(other.sizeTrack),
      pivotTrack(other.pivotTrack), rotationTrack(other.rotationTrack), colorTrack(other.colorTrack),
      alphaTrack(other.alphaTrack), uvTrack(other.uvTrack) {
    if (texture) IncrementRefCount(texture);
}

CBillboard::~CBillboard() {
    if (texture) texture->Release();
}

CBillboard* CBillboard::Clone(float elapsedTime) const {
    CBillboard* copy = new (std::nothrow) CBillboard(*this);
    if (!copy) return nullptr;
    // With the flag left on, adding the clone to a group would return it as already added.
    copy->flags &= ~BILLBOARD_FLAG_IN_GROUP;
    copy->slot = -1;
    copy->elapsed = elapsedTime;
    return copy;
}

void CBillboard::Assign(const CBillboard& other) {
    if (this == &other) return;
    // The new reference is taken before the old one is dropped, so that when both share a texture
    // it cannot be freed in between.
    if (other.texture) IncrementRefCount(other.texture);
    if (texture) texture->Release();
    slot = other.slot;
    layer = other.layer;
    base = other.base;
    lifetime = other.lifetime;
    alpha0 = other.alpha0;
    flags = other.flags;
    elapsed = other.elapsed;
    texture = other.texture;
    depthTest = other.depthTest;
    current = other.current;
    positionTrack = other.positionTrack;
    sizeTrack = other.sizeTrack;
    pivotTrack = other.pivotTrack;
    rotationTrack = other.rotationTrack;
    colorTrack = other.colorTrack;
    alphaTrack = other.alphaTrack;
    uvTrack = other.uvTrack;
}

// The step is ignored: the owner must have advanced elapsed beforehand. A lifetime of 30 ends at
// exactly 30, and one of 0 at the first update.
bool CBillboard::Update(float) {
    if (lifetime <= elapsed) return false;
    // Each track starts from the base value, not from the last result, so rounding does not build
    // up from frame to frame.
    positionTrack.Evaluate(&current.position, &base.position, elapsed, lifetime);
    sizeTrack.Evaluate(&current.size, &base.size, elapsed, lifetime);
    pivotTrack.Evaluate(&current.pivot, &base.pivot, elapsed, lifetime);
    rotationTrack.Evaluate(&current.rotation, &base.rotation, elapsed, lifetime);
    if (colorTrack.IsSet()) {
        const D3DXCOLOR from = ColorFromARGB(base.colour);
        D3DXCOLOR to = from;
        colorTrack.Evaluate(&to, &from, elapsed, lifetime);
        current.colour = ColorToARGB(to);
    }
    // Runs after the colour track, which writes all four channels, so that the alpha track decides
    // the alpha. It starts from alpha0, about 0.502 for a base alpha of 0x80.
    if (alphaTrack.IsSet()) {
        float alpha = alpha0;
        alphaTrack.Evaluate(&alpha, &alpha0, elapsed, lifetime);
        current.colour = (current.colour & 0x00FFFFFF) | ColorChannelToByte(alpha) << 24;
    }
    uvTrack.Evaluate(&current.uv, &base.uv, elapsed, lifetime);
    return true;
}

// The stored colour stays as it is; premultiplying it in place would darken it again at each draw
// when no colour track rewrites it.
D3DCOLOR CBillboard::Diffuse() const {
    return layer == 3 ? PremultiplyARGB(current.colour) : current.colour;
}

int CBillboard::WriteVertices(void* out) {
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR4 clip = Billboard_Clip(current.position);
    // Nearer than the near plane or behind the camera.
    if (clip.z < 0) return 0;
    // Vertices already in screen space skip the device's fog calculation, and the fog factor is
    // read from the specular alpha. The colour part stays 0, so no highlight is added.
    const D3DCOLOR specular = view.FogEnabled() ? view.Fog().Factor(0, clip.w) : 0;
    // Under an ordinary perspective projection, a point that passed the near test has w above 0,
    // so the division holds.
    const float rhw = 1.0f / clip.w;
    // With a pixel scale of 600 and w = 20, a world unit covers 30 pixels and a half size of 2
    // becomes 60. Both axes use the same scale, so a square stays square.
    const float scale = view.GetPixelScale() * rhw;
    float corners[4][2];
    Billboard_Corners(D3DXVECTOR2(current.size.x * scale, current.size.y * scale), current.pivot,
                      current.rotation, corners);
    // From -1..1 to pixels, with y flipped: for half sizes of 400 and 300, the point (0.5, 0.5)
    // lands at (600, 150).
    Billboard_WriteScreenQuad(static_cast<BillboardScreenVertex*>(out),
                              view.HalfWidth() * (clip.x * rhw + 1.0f),
                              view.HalfHeight() * (1.0f - clip.y * rhw), clip.z * rhw, rhw, Diffuse(),
                              specular, corners, current.uv);
    return 4;
}

// A count of 0, from a quad in front of the near plane, draws nothing and gives false. The format
// and stride must match the vertex type that WriteVertices filled.
bool CBillboard::DrawVertices(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, int count) {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device || count == 0) return false;
    const FvfGuard fvf(GetFVF());
    const TextureStageGuard stage(0, texture);
    // The device has finished with the vertex memory when this call returns, so the callers can
    // pass arrays on their stack.
    return SUCCEEDED(device->DrawPrimitiveUP(type, primitives, vertices, GetStride()));
}

bool CBillboard::DrawSingle() {
    BillboardScreenVertex v[4];
    const int count = WriteVertices(v);
    return DrawVertices(D3DPT_TRIANGLESTRIP, 2, v, count);
}

// ---- The world kind ---------------------------------------------------------

CBillboardWorld::CBillboardWorld(const BillboardDesc& desc, float lifetime, int32_t layer, uint8_t axisMode,
                                 const D3DXVECTOR3& axis, uint8_t faceCamera)
    : CBillboard(desc, lifetime, layer), axisMode(axisMode), axis(axis), faceCamera(faceCamera) {}

// Built with this class's own copy constructor; copying as a plain CBillboard would lose the axis
// settings.
CBillboardWorld* CBillboardWorld::Clone(float elapsedTime) const {
    CBillboardWorld* copy = new (std::nothrow) CBillboardWorld(*this);
    if (!copy) return nullptr;
    copy->flags &= ~BILLBOARD_FLAG_IN_GROUP;
    copy->slot = -1;
    copy->elapsed = elapsedTime;
    return copy;
}

D3DXMATRIX CBillboardWorld::WorldMatrix() const {
    static const D3DXVECTOR3 PlusY(0, 1, 0), PlusZ(0, 0, 1);
    const D3DXVECTOR3& p = current.position;
    D3DXMATRIX turn, move;
    D3DXMatrixTranslation(&move, p.x, p.y, p.z);
    // The quad lies in the XZ plane with its normal along Y. Its Z side is laid along the axis and
    // its normal turned to the eye as far as the axis permits; the rotation value is not used.
    if (faceCamera) {
        const D3DXVECTOR3 toEye = EffectView().Eye() - p;
        D3DXVECTOR3 facing;
        Math_OrthogonalUnit(&facing, &axis, &toEye);
        Math_MatrixAlignTwoPairs(&turn, &PlusZ, &PlusY, &axis, &facing);
    } else if (current.rotation == 0) {
        // Without an axis mode or a rotation, the quad stays flat in the XZ plane and is only
        // moved.
        if (!axisMode) return move;
        D3DXQUATERNION q;
        Math_QuaternionRotationBetween(&q, &PlusY, &axis);
        D3DXMatrixRotationQuaternion(&turn, &q);
    } else if (axisMode) {
        D3DXMATRIX spin, tilt;
        D3DXMatrixRotationY(&spin, current.rotation);
        D3DXQUATERNION q;
        Math_QuaternionRotationBetween(&q, &PlusY, &axis);
        D3DXMatrixRotationQuaternion(&tilt, &q);
        // The spin comes first, about the quad's own normal, and the tilt then carries that normal
        // onto the axis. The other order would spin the tilted quad about world Y.
        D3DXMatrixMultiply(&turn, &spin, &tilt);
    } else {
        // Here the axis is what the quad turns about, not the direction of its normal.
        D3DXMatrixRotationAxis(&turn, &axis, current.rotation);
    }
    D3DXMATRIX out;
    // Turned about its pivot and then moved; the reverse would swing the position around the world
    // origin.
    D3DXMatrixMultiply(&out, &turn, &move);
    return out;
}

int CBillboardWorld::WriteVertices(void* out) {
    const D3DXVECTOR2& h = current.size;
    const D3DXVECTOR2& pv = current.pivot;
    const float x0 = -(pv.x + 1.0f) * h.x, x1 = (1.0f - pv.x) * h.x;
    // Z runs against screen y, so the top row of the picture is at the larger z. A half height of
    // 5 with pivot 0 spans 5 to -5, and with pivot -1 it spans 0 to -10.
    const float z0 = (pv.y + 1.0f) * h.y, z1 = -(1.0f - pv.y) * h.y;
    const D3DXVECTOR3 corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1}};
    const D3DXMATRIX m = WorldMatrix();
    const D3DCOLOR diffuse = Diffuse();
    const UVRect& uv = current.uv;
    const float us[4] = {uv.uMin, uv.uMax, uv.uMin, uv.uMax};
    const float vs[4] = {uv.vMin, uv.vMin, uv.vMax, uv.vMax};
    auto* v = static_cast<BillboardWorldVertex*>(out);
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 w;
        D3DXVec3TransformCoord(&w, &corners[i], &m);
        v[i] = {w.x, w.y, w.z, diffuse, 0, us[i], vs[i]};
    }
    // There is no near test as in the screen kind: these are world points, which the device clips
    // itself.
    return 4;
}

bool CBillboardWorld::DrawSingle() {
    BillboardWorldVertex v[4];
    const int count = WriteVertices(v);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The vertices are already in world space, so any other world matrix would move them a second
    // time.
    const TransformGuard world(D3DTS_WORLD, identity);
    return DrawVertices(D3DPT_TRIANGLESTRIP, 2, v, count);
}
