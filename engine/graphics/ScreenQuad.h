// Writers of pre-transformed screen quads: two triangles of six vertices,
// (top-left, top-right, bottom-left) and (top-right, bottom-right,
// bottom-left), for DrawPrimitiveUP as a triangle list. Corners move by -0.5
// pixel so that texels land on pixels. Each returns the position after the
// six vertices it wrote.
#pragma once

#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/math.h"

constexpr int SCREENQUAD_VERTICES = 6;

ScreenVertex* ScreenQuad_Write(ScreenVertex* out, const D3DXVECTOR2& topLeft, const D3DXVECTOR2& bottomRight,
                               const D3DXVECTOR2& uvTopLeft, const D3DXVECTOR2& uvBottomRight, D3DCOLOR color,
                               float z, float rhw);
// Texture coordinates given in texels of a texture of textureSize.
ScreenVertex* ScreenQuad_WriteTexels(ScreenVertex* out, const D3DXVECTOR2& topLeft,
                                     const D3DXVECTOR2& bottomRight, const D3DXVECTOR2& uvTopLeft,
                                     const D3DXVECTOR2& uvBottomRight, const D3DXVECTOR2& textureSize,
                                     D3DCOLOR color, float z, float rhw);
// The texel rectangle drawn at its own size with its top-left at position.
ScreenVertex* ScreenQuad_WriteTexelRect(ScreenVertex* out, const D3DXVECTOR2& position,
                                        const FRect& texelRect, const D3DXVECTOR2& textureSize,
                                        D3DCOLOR color, float z, float rhw);
// The same, scaled per axis about pivot (screen pixels).
ScreenVertex* ScreenQuad_WriteTexelsScaled(ScreenVertex* out, const D3DXVECTOR2& position,
                                           const FRect& texelRect, const D3DXVECTOR2& pivot,
                                           const D3DXVECTOR2& scale, const D3DXVECTOR2& textureSize,
                                           D3DCOLOR color, float z, float rhw);
