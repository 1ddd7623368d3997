/*
 * Rebinds a stream, index buffer or texture while its guard lives. Each Set needs the guard's save
 * to have succeeded, since otherwise nothing could be put back, and leaves the saved binding
 * alone.
 */
#include "effect/framework/ScopedStates.h"

#include "engine/graphics/D3DApplication.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

} // namespace

HRESULT ScopedStreamSource::Set(IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    IDirect3DDevice9* device = Device();
    if (!Saved || !device) return D3DERR_INVALIDCALL;
    return device->SetStreamSource(Stream, buffer, offset, stride);
}

HRESULT ScopedIndices::Set(IDirect3DIndexBuffer9* buffer) {
    IDirect3DDevice9* device = Device();
    if (!Saved || !device) return D3DERR_INVALIDCALL;
    return device->SetIndices(buffer);
}

HRESULT ScopedTexture::Set(D3DTexture* texture) {
    if (!Saved) return D3DERR_INVALIDCALL;
    return D3D_SetTexture(Stage, texture);
}

// Goes straight to the device and so checks for one; the overload above leaves that to
// D3D_SetTexture.
HRESULT ScopedTexture::Set(IDirect3DBaseTexture9* texture) {
    IDirect3DDevice9* device = Device();
    if (!Saved || !device) return D3DERR_INVALIDCALL;
    return device->SetTexture(Stage, texture);
}
