/*
 * Copies between textures and the current render target by StretchRect, keeping the caller's
 * drawing state. Effect_CopySurface takes a surface reference for each side, copies while a guard
 * has the destination as target, puts the viewport back and releases both references. A refused
 * copy goes on to DXBitBlt, which clips the rectangles and logs, and the result stays false.
 */
#include "effect/framework/SurfaceCopy.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// Level 0 of the texture, or the current render target; a reference each.
IDirect3DSurface9* SurfaceOf(IDirect3DDevice9* device, D3DTexture* texture) {
    IDirect3DSurface9* surface = nullptr;
    if (texture) {
        // A texture object that holds no device texture gives null, so the copy fails instead of
        // falling back to the render target.
        if (!texture->Texture || FAILED(texture->Texture->GetSurfaceLevel(0, &surface))) return nullptr;
    } else if (FAILED(device->GetRenderTarget(0, &surface))) {
        return nullptr;
    }
    return surface;
}

} // namespace

bool Effect_CopySurface(D3DTexture* source, const RECT* sourceRect, D3DTexture* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    IDirect3DSurface9* from = SurfaceOf(device, source);
    IDirect3DSurface9* to = SurfaceOf(device, destination);
    bool copied = false;
    if (from && to) {
        // Changing the target resets the viewport, which the battle's
        // drawing goes on with.
        D3DVIEWPORT9 viewport{};
        const bool viewportRead = SUCCEEDED(device->GetViewport(&viewport));
        {
            // The inner block ends the guard before SetViewport below. Restoring the old target
            // resets the viewport again, so a viewport set inside the block would be lost.
            RenderTargetGuard targetGuard(0, to);
            copied = SUCCEEDED(device->StretchRect(from, sourceRect, to, destinationRect, filter));
            if (!copied) {
                // The fallback has no device contexts to copy through here:
                // it only logs, and the copy stays a failure.
                POINT at{0, 0};
                if (destinationRect) at = {destinationRect->left, destinationRect->top};
                DXBitBlt(to, &at, from, sourceRect);
            }
        }
        if (viewportRead) device->SetViewport(&viewport);
    }
    if (from) from->Release();
    if (to) to->Release();
    return copied;
}

bool DXBitBlt(IDirect3DSurface9* destination, const POINT* destinationPoint, IDirect3DSurface9* source,
              const RECT* sourceRect) {
    D3DSURFACE_DESC to{}, from{};
    if (!destination || !source || FAILED(destination->GetDesc(&to)) || FAILED(source->GetDesc(&from)))
        return false;
    RECT r{0, 0, static_cast<LONG>(from.Width), static_cast<LONG>(from.Height)};
    if (sourceRect) {
        r.left = std::max(r.left, sourceRect->left);
        r.top = std::max(r.top, sourceRect->top);
        r.right = std::min(r.right, sourceRect->right);
        r.bottom = std::min(r.bottom, sourceRect->bottom);
    }
    const POINT at = destinationPoint ? *destinationPoint : POINT{0, 0};
    // The size is cut to the room right of and below the point: 50 columns copied to x 40 of a
    // surface 64 wide leave 24.
    const LONG width = std::min(r.right - r.left, static_cast<LONG>(to.Width) - at.x);
    const LONG height = std::min(r.bottom - r.top, static_cast<LONG>(to.Height) - at.y);
    // Nothing left after clipping counts as success and logs nothing.
    if (width <= 0 || height <= 0) return true;
    // The destination's device context: none on this platform.
    Log_Printf("DXBitBlt: error 1");
    return true;
}
