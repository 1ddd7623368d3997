/*
 * Wraps the Direct3D 9 and Win32 calls that sprite drawing shares. The state setters write
 * straight to the device of the global D3DApp, so what they set holds for later draws until it is
 * set again; without a device they do nothing. The two query functions start from plain screen
 * values and refine them when a window or a render target is at hand.
 */
#include "sprite/SpriteCommon.h"

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/texture.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

D3DTexture* Sprite_LoadTexture(const char* path) {
    if (!path || !*path) return nullptr;
    D3DTexture* texture = nullptr;
    if (FAILED(D3D_LoadTexture(path, &texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE))) {
        // Should a failed load have set the pointer, its reference is dropped here so that the
        // caller has nothing to release.
        if (texture) texture->Release();
        return nullptr;
    }
    return texture;
}

void Sprite_SetBlend(D3DBLEND source, D3DBLEND dest) {
    if (!D3DApp || !D3DApp->Device) return;
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, dest);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
}

void Sprite_SetFilter(D3DTEXTUREFILTERTYPE filter) {
    if (!D3DApp || !D3DApp->Device) return;
    D3DApp->Device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    D3DApp->Device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
}

void Sprite_SetAddress(D3DTEXTUREADDRESS address) {
    if (!D3DApp || !D3DApp->Device) return;
    D3DApp->Device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    D3DApp->Device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
}

POINT Sprite_CursorClientPoint() {
    POINT p{};
    GetCursorPos(&p);
    if (PresentParameters.Windowed && MainWindow) ScreenToClient(MainWindow, &p);
    return p;
}

SIZE Sprite_RenderTargetSize() {
    SIZE size{ScreenWidth, ScreenHeight};
    IDirect3DSurface9* surface = nullptr;
    // Any failure on the way leaves the screen size in place; a surface once obtained is released
    // whether or not GetDesc succeeds.
    if (D3DApp && D3DApp->Device && SUCCEEDED(GetRenderSurface(&surface)) && surface) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(surface->GetDesc(&desc)))
            size = SIZE{static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        surface->Release();
    }
    return size;
}
