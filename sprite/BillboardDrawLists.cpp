#include "sprite/BillboardDrawLists.h"

#include <cstring>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"

namespace {

float FloatOf(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void BillboardFogState::Read() {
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
    RenderWidth = ScreenWidth;
    RenderHeight = ScreenHeight;
    IDirect3DSurface9* target = nullptr;
    if (device && SUCCEEDED(device->GetRenderTarget(0, &target)) && target) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(target->GetDesc(&desc))) {
            RenderWidth = static_cast<int32_t>(desc.Width);
            RenderHeight = static_cast<int32_t>(desc.Height);
        }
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
    for (auto& pair : Scratch)
        for (D3DXVECTOR3& v : pair)
            v = D3DXVECTOR3(0, 0, 0);
}

void BillboardBuildState::Begin() {
    Stale = false;
    GetCameraRotation(&CameraRotation, &CameraInverse);
}

void GetCameraRotation(D3DXMATRIX* out, D3DXMATRIX* outInverse) {
    D3DXVECTOR3 eye, at, up;
    D3DXMATRIX rotation;
    D3D_GetCamera(&eye, &at, &up);
    const D3DXVECTOR3 yAxis(0, 1, 0);
    D3DXMatrixLookAtLH(&rotation, &eye, &at, &yAxis);
    if (rotation._44 != 1.0f && rotation._44 != 0.0f) {
        D3DXMATRIX scaling;
        D3DXMatrixScaling(&scaling, 1.0f / rotation._44, 1.0f / rotation._44, 1.0f / rotation._44);
        D3DXMatrixMultiply(&rotation, &rotation, &scaling);
    }
    rotation._41 = rotation._42 = rotation._43 = 0;
    if (out) *out = rotation;
    if (outInverse && !D3DXMatrixInverse(outInverse, nullptr, &rotation)) D3DXMatrixIdentity(outInverse);
}
