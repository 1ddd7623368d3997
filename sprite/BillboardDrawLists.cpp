/*
 * Opens and closes a render pass and supplies the matrices that building billboard vertices needs.
 * BeginPass resets the counts, captures the view, measures the render target and reads the fog.
 * BillboardBuildState::Begin derives its matrices from that captured view, so it has to run after
 * BeginPass. Project, Unproject and ViewDepth use these stored products and follow a camera change
 * only after the next Begin.
 */
#include "sprite/BillboardDrawLists.h"

#include <cmath>
#include <cstring>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"

namespace {

// The device hands float render states back as raw bits in a DWORD; a cast would convert the
// number instead.
float FloatOf(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void BillboardFogState::Read() {
    // Cleared first, so each early return below leaves fog off; the three values are stored only
    // once all of them were read.
    Enabled = false;
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device) return;
    DWORD on = 0, mode = 0, start = 0, end = 0, color = 0;
    if (FAILED(device->GetRenderState(D3DRS_FOGENABLE, &on)) || !on) return;
    if (FAILED(device->GetRenderState(D3DRS_FOGVERTEXMODE, &mode)) || mode != D3DFOG_LINEAR) return;
    if (FAILED(device->GetRenderState(D3DRS_FOGSTART, &start)) ||
        FAILED(device->GetRenderState(D3DRS_FOGEND, &end)) ||
        FAILED(device->GetRenderState(D3DRS_FOGCOLOR, &color)))
        return;
    Start = FloatOf(start);
    End = FloatOf(end);
    Color = color;
    Enabled = true;
}

BillboardDrawLists::BillboardDrawLists(BillboardCore* core)
    : Core(core), ScreenVertices(BILLBOARD_VERTEX_SIZE, BILLBOARD_SCREEN_FVF),
      WorldVertices(BILLBOARD_VERTEX_SIZE, BILLBOARD_WORLD_FVF), RenderWidth(ScreenWidth),
      RenderHeight(ScreenHeight) {}

void BillboardDrawLists::BeginPass() {
    if (InPass) EndPass();
    InPass = true;
    BlendedPieces = false;
    NeedPieces = NeedScreenVertices = NeedWorldVertices = NeedIndices = 0;
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (D3DApp) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DApp->SetTransform(D3DTS_WORLD, &identity);
    }
    View.Capture();
    // The screen size stands in when there is no device or the target can't be described.
    RenderWidth = ScreenWidth;
    RenderHeight = ScreenHeight;
    IDirect3DSurface9* target = nullptr;
    if (device && SUCCEEDED(device->GetRenderTarget(0, &target)) && target) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(target->GetDesc(&desc))) {
            RenderWidth = static_cast<int32_t>(desc.Width);
            RenderHeight = static_cast<int32_t>(desc.Height);
        }
        // GetRenderTarget adds a reference to the surface, which would leak in each pass without
        // this.
        target->Release();
    }
    Fog.Read();
}

void BillboardDrawLists::EndPass() {
    if (!InPass) return;
    InPass = false;
    Fog.Enabled = false;
}

void BillboardDrawLists::ReleaseBuffers() {
    ScreenVertices.Release();
    WorldVertices.Release();
    Indices.Release();
}

BillboardBuildState::BillboardBuildState(BillboardCore* core, BillboardDrawLists* lists)
    : Core(core), Lists(lists) {
    D3DXMatrixIdentity(&CameraRotation);
    D3DXMatrixIdentity(&CameraInverse);
    D3DXMatrixIdentity(&Upright);
    D3DXMatrixIdentity(&ViewProjection);
    D3DXMatrixIdentity(&InverseViewProjection);
    D3DXMatrixIdentity(&ViewNormalized);
    for (auto& pair : Scratch)
        for (D3DXVECTOR3& v : pair)
            v = D3DXVECTOR3(0, 0, 0);
}

void BillboardBuildState::Begin() {
    Stale = false;
    GetCameraRotation(&CameraRotation, &CameraInverse);
    ViewSnapshot& view = Lists->View;
    Viewport = view.GetViewport();
    ViewProjection = view.GetViewProjection();
    // D3DXMatrixInverse returns null for a matrix without an inverse; the identity keeps
    // Unproject's matrix defined.
    if (!D3DXMatrixInverse(&InverseViewProjection, nullptr, &ViewProjection))
        D3DXMatrixIdentity(&InverseViewProjection);
    D3DXMatrixMultiply(&ViewNormalized, &view.GetView(), &view.GetNormalizedProjection());
    // The heading from the look-at point to the eye, turned so that the
    // plane's front faces the eye.
    D3DXVECTOR3 eye, at, up;
    D3D_GetCamera(&eye, &at, &up);
    const D3DXVECTOR3 d = eye - at;
    // With the eye at (0, 0, -10) from the look-at point, atan2(-10, 0) is -pi/2 and the angle
    // comes to 0, so the normal stays (0, 0, 1), pointing away from the eye. The camera's height
    // plays no part.
    D3DXMatrixRotationY(&Upright, -std::atan2(d.z, d.x) - D3DX_PI / 2);
    const D3DXVECTOR3 forward(0, 0, 1);
    D3DXVec3TransformNormal(&UprightNormal, &forward, &Upright);
}

D3DXVECTOR3 BillboardBuildState::Project(const D3DXVECTOR3& world) const {
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &world, &ViewProjection);
    // A w of 0 counts as 1 to avoid the division by zero. In an 800 by 600 viewport at the origin,
    // x/w and y/w of 0.5 give pixel (600, 150), since rows run down while clip y runs up.
    const float w = clip.w != 0 ? clip.w : 1.0f;
    return D3DXVECTOR3(Viewport.X + (1 + clip.x / w) * Viewport.Width / 2.0f,
                       Viewport.Y + (1 - clip.y / w) * Viewport.Height / 2.0f,
                       Viewport.MinZ + clip.z / w * (Viewport.MaxZ - Viewport.MinZ));
}

D3DXVECTOR3 BillboardBuildState::Unproject(const D3DXVECTOR3& screen) const {
    const float depthRange = Viewport.MaxZ - Viewport.MinZ;
    // Project's steps undone: pixel 600 of 800 gives 2 * 600 / 800 - 1 = 0.5. An empty depth range
    // gives depth 0 instead of a division by zero.
    const D3DXVECTOR3 ndc(2 * (screen.x - Viewport.X) / static_cast<float>(Viewport.Width) - 1,
                          1 - 2 * (screen.y - Viewport.Y) / static_cast<float>(Viewport.Height),
                          depthRange != 0 ? (screen.z - Viewport.MinZ) / depthRange : 0.0f);
    D3DXVECTOR3 world;
    D3DXVec3TransformCoord(&world, &ndc, &InverseViewProjection);
    return world;
}

float BillboardBuildState::ViewDepth(const D3DXVECTOR3& world) const {
    D3DXVECTOR4 v;
    D3DXVec3Transform(&v, &world, &ViewNormalized);
    return v.w;
}

const D3DXMATRIX& GetIdentityMatrix() {
    static const D3DXMATRIX identity = [] {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }();
    return identity;
}

const D3DXMATRIX& GetHalfTurnY() {
    static D3DXMATRIX turn;
    static const bool made = D3DXMatrixRotationY(&turn, D3DX_PI) != nullptr;
    (void)made;
    return turn;
}

const D3DXMATRIX& GetHalfTurnX() {
    static D3DXMATRIX turn;
    static const bool made = D3DXMatrixRotationX(&turn, D3DX_PI) != nullptr;
    (void)made;
    return turn;
}

void GetCameraRotation(D3DXMATRIX* out, D3DXMATRIX* outInverse) {
    D3DXVECTOR3 eye, at, up;
    D3DXMATRIX rotation;
    D3D_GetCamera(&eye, &at, &up);
    const D3DXVECTOR3 yAxis(0, 1, 0);
    // World up is passed in place of the camera's own up vector, so a roll of the camera does not
    // enter this rotation.
    D3DXMatrixLookAtLH(&rotation, &eye, &at, &yAxis);
    if (rotation._44 != 1.0f && rotation._44 != 0.0f) {
        D3DXMATRIX scaling;
        D3DXMatrixScaling(&scaling, 1.0f / rotation._44, 1.0f / rotation._44, 1.0f / rotation._44);
        D3DXMatrixMultiply(&rotation, &rotation, &scaling);
    }
    // Cleared before the inverse is taken, so that both results only turn points and do not move
    // them.
    rotation._41 = rotation._42 = rotation._43 = 0;
    if (out) *out = rotation;
    if (outInverse && !D3DXMatrixInverse(outInverse, nullptr, &rotation)) D3DXMatrixIdentity(outInverse);
}
