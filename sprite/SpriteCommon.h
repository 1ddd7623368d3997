// Small helpers the 2D toolkit and the sprite players share: pictures loaded
// with the default options, the device states of 2D drawing and the cursor in
// client pixels.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"

class D3DTexture;

// A shared texture of the file, or null (nothing is kept on failure).
D3DTexture* Sprite_LoadTexture(const char* path);

// Alpha blending with the given factors, no depth test.
void Sprite_SetBlend(D3DBLEND source, D3DBLEND dest);
// Minification and magnification filter of sampler 0.
void Sprite_SetFilter(D3DTEXTUREFILTERTYPE filter);
// Texture addressing of sampler 0 in u and v.
void Sprite_SetAddress(D3DTEXTUREADDRESS address);

// The mouse cursor in client pixels of the main window (windowed mode).
POINT Sprite_CursorClientPoint();
// The current render target's size, else the chosen screen size.
SIZE Sprite_RenderTargetSize();
