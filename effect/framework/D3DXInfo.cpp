/*
 * Takes the view that effects draw with from the application and the device at the start of an
 * effect frame, and keeps one texture for a copy of the screen. BeginFrame runs fog, camera, world
 * and viewport in turn, and EndFrame closes the frame. The began and captured flags tie the screen
 * copy to the frame: it works only between those two calls, and once. The texture lives by counted
 * references that belong to its holders, so the last one returned through ReleaseTargetRef also
 * empties the target pointer.
 */
#include "effect/framework/D3DXInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "effect/framework/SurfaceCopy.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/RenderStateRecords.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// The program's snapshot, made before the entry runs.
CD3DXInfo TheInfo;

} // namespace

CD3DXInfo* CD3DXInfo::Instance = nullptr;

// ---- Fog --------------------------------------------------------------------

void FogState::Capture() {
    // Off until the states are read: an early return leaves mode 0, with which Factor hands
    // colours back unchanged.
    enabled = 0;
    mode = 0;
    FogRenderStates states;
    const bool read = states.Capture();
    if (!read || !states.Values[FogRenderStates::Enable]) return;
    if (states.Values[FogRenderStates::RangeEnable] == 1) {
        modeState = D3DRS_FOGVERTEXMODE;
        mode = states.Values[FogRenderStates::VertexMode];
    } else {
        modeState = D3DRS_FOGTABLEMODE;
        mode = states.Values[FogRenderStates::TableMode];
    }
    if (mode == D3DFOG_EXP || mode == D3DFOG_EXP2) {
        density = states.GetFloat(FogRenderStates::Density);
    } else if (mode == D3DFOG_LINEAR) {
        density = states.GetFloat(FogRenderStates::Start);
        end = states.GetFloat(FogRenderStates::End);
    }
    colour = states.Values[FogRenderStates::Color];
    enabled = 1;
}

// Linear fog from 10 to 110 at distance 60 gives (110 - 60) / (110 - 10) = 0.5, so the alpha byte
// becomes 127. EXP with density 0.02 at distance 50 gives 1/e, about 0.368, and alpha 93.
D3DCOLOR FogState::Factor(D3DCOLOR c, float d) const {
    float f;
    switch (mode) {
    case D3DFOG_EXP:
        f = 1.0f / std::pow(2.718282f, d * density);
        break;
    case D3DFOG_EXP2:
        f = 1.0f / std::pow(2.718282f, (d * density) * (d * density));
        break;
    case D3DFOG_LINEAR:
        f = (end - d) / (end - density); // density holds the start
        break;
    default:
        return c;
    }
    if (std::isnan(f) || f < 0) return c & 0x00FFFFFF; // a start equal to the end gives no factor
    // A point nearer than the linear start has a factor above 1. Without the limit, 1.5 would
    // become 382 (0x17E), and the shift would keep only 0x7E.
    const DWORD alpha = static_cast<DWORD>(std::min(f, 1.0f) * 255.0f);
    return (c & 0x00FFFFFF) | alpha << 24;
}

// ---- Snapshot ---------------------------------------------------------------

CD3DXInfo::CD3DXInfo() {
    D3DXMatrixIdentity(&viewProjection);
    Instance = this;
}

CD3DXInfo::~CD3DXInfo() {
    // A snapshot that a later one has replaced must not clear the later one's pointer.
    if (Instance == this) Instance = nullptr;
}

bool CD3DXInfo::BeginFrame() {
    fog.Capture();
    UpdateCamera();
    D3DXMATRIX world;
    if (D3DApp && SUCCEEDED(D3DApp->GetTransform(D3DTS_WORLD, &world))) SetWorld(world);
    IDirect3DDevice9* device = Device();
    D3DVIEWPORT9 viewport{};
    if (device && SUCCEEDED(device->GetViewport(&viewport))) SetViewport(viewport);
    // Taken from the stored viewport, so when the device gives none the previous size stays in
    // use.
    halfWidth = static_cast<float>(GetViewport().Width) * 0.5f;
    halfHeight = static_cast<float>(GetViewport().Height) * 0.5f;
    // The pixel scale follows the half width just read.
    pixelScale = PixelScale();
    if (device) {
        // Saved before the white material replaces it, so that SavedMaterial still gives the
        // battle's own.
        device->GetMaterial(&savedMaterial);
        D3DMATERIAL9 white{};
        white.Diffuse = {1, 1, 1, 1};
        white.Ambient = {1, 1, 1, 1};
        device->SetMaterial(&white);
    }
    began = 1;
    captured = 0;
    return true;
}

void CD3DXInfo::UpdateCamera() {
    if (D3DApp) {
        eye = D3DApp->Eye;
        lookAt = D3DApp->LookAt;
        up = D3DApp->Up;
    }
    const D3DXVECTOR3 d = lookAt - eye;
    distance = D3DXVec3Length(&d);
    // A camera on its own look-at point has no direction.
    direction = distance > 0 ? d / distance : D3DXVECTOR3(0, 0, 0);
    yaw = std::atan2(d.x, d.z);
    // Looking along (0, -3, 4) gives distance 5, yaw 0 and pitch asin(0.6), about 0.64 radians:
    // looking down is positive. The clamp keeps a ratio rounded just past 1 from giving NaN.
    pitch = distance > 0 ? std::asin(std::clamp(-d.y / distance, -1.0f, 1.0f)) : 0.0f;
    roll = 0;
    D3DXVec3Cross(&right, &up, &direction);
    D3DXMATRIX m;
    // Both matrices must be stored before the pixel scale and the combined matrix are derived from
    // them.
    if (D3DApp && SUCCEEDED(D3DApp->GetTransform(D3DTS_PROJECTION, &m))) SetProjection(m);
    if (D3DApp && SUCCEEDED(D3DApp->GetTransform(D3DTS_VIEW, &m))) SetView(m);
    pixelScale = PixelScale();
    viewProjection = GetViewProjection();
}

bool CD3DXInfo::EndFrame() {
    if (!began) return false;
    began = captured = 0;
    return true;
}

// This is the screen offset in x of the view point (1, 1, 1 / _34). With _11 = 1.5, _34 = 1, the
// other terms 0 and a half width of 400, it is 600 pixels.
float CD3DXInfo::PixelScale() const {
    const D3DXMATRIX& p = GetProjection();
    // An orthographic projection has no _34 to divide by.
    const float first = p._34 != 0 ? p._31 / p._34 : 0.0f;
    const float below = 1.0f + p._44 + p._24 + p._14;
    if (below == 0) return 0;
    return halfWidth * (first + p._41 + p._21 + p._11) / below;
}

float CD3DXInfo::ViewW(const D3DXVECTOR3& point) const {
    D3DXVECTOR3 v;
    D3DXVec3TransformCoord(&v, &point, &GetView());
    const D3DXMATRIX& p = GetProjection();
    return v.x * p._14 + v.y * p._24 + v.z * p._34 + p._44;
}

// ---- Render target ----------------------------------------------------------

D3DTexture* CD3DXInfo::GetTarget() {
    // Each later caller adds a reference; the first caller gets the one the texture was created
    // with.
    if (target) {
        IncrementRefCount(target);
        return target;
    }
    IDirect3DDevice9* device = Device();
    UINT width = 0, height = 0;
    IDirect3DSurface9* current = nullptr;
    if (device && SUCCEEDED(device->GetRenderTarget(0, &current))) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(current->GetDesc(&desc))) {
            width = desc.Width;
            height = desc.Height;
        }
        current->Release();
    }
    D3DTexture* texture = nullptr;
    const HRESULT hr = width && height ? D3D_CreateTexture(&texture, width, height, D3DUSAGE_RENDERTARGET,
                                                           D3DFMT_UNKNOWN, D3DPOOL_DEFAULT)
                                       : E_FAIL;
    if (FAILED(hr)) {
        if (texture) texture->Release();
        Log_Printf("CD3DXInfo::GetTarget: CreateTexture: error");
        return nullptr;
    }
    texture->SetName("EffectRnderTarget");
    texture->ImageWidth = static_cast<UINT>(ScreenWidth);
    texture->ImageHeight = static_cast<UINT>(ScreenHeight);
    // Set before the capture, which refuses to run without a target. Outside a frame the texture
    // is still returned, with nothing captured into it yet.
    target = texture;
    CaptureScreen();
    return target;
}

bool CD3DXInfo::CaptureScreen() {
    if (!began) return false;
    if (captured) return true;
    if (!target) return false;
    // Marked before the copy, so a copy that fails is not tried again in this frame.
    captured = 1;
    return Effect_CopySurface(nullptr, nullptr, target, nullptr, D3DTEXF_NONE);
}

void CD3DXInfo::ReleaseTarget() {
    while (target)
        if (target->Release() <= 0) target = nullptr;
}

void CD3DXInfo::ReleaseTargetRef(D3DTexture* texture) {
    // After ReleaseTarget the target is null, so a holder that lets go late is ignored here
    // instead of releasing a second time.
    if (!texture || texture != target) return;
    if (target->Release() <= 0) target = nullptr;
}
