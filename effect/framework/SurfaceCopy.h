// Copies between the screen and effect textures: the device's StretchRect,
// and the screen-copy fallback that the device may refuse into.
#pragma once

#include "platform/d3d9/d3d9.h"

class D3DTexture;

// Level 0 of the source texture (null: the current render target) into
// level 0 of the destination texture (null: the current render target); the
// rectangles null for the whole surfaces. The render target and the viewport
// are as before afterwards. False when the device could not copy.
bool Effect_CopySurface(D3DTexture* source, const RECT* sourceRect, D3DTexture* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter);

// The screen copy through device contexts, the source rectangle clipped to
// both surfaces. Surfaces here have no device context, so a copy that has
// anything to copy is refused with the first of the three error lines. False
// only when a surface cannot be described.
bool DXBitBlt(IDirect3DSurface9* destination, const POINT* destinationPoint, IDirect3DSurface9* source,
              const RECT* sourceRect);
