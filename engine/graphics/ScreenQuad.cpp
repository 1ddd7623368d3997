/*
 * Turns a rectangle in screen pixels into six finished vertices in the caller's array. The texel
 * forms funnel down: the rectangle writers derive the corners from position and size,
 * ScreenQuad_WriteTexels divides texels by the texture size, and ScreenQuad_Write lays out the
 * triangles through Put. Nothing is kept between calls, so quads can be chained into one array by
 * passing each result as the next out, as long as the array has room for six more vertices.
 */
#include "engine/graphics/ScreenQuad.h"

#include "engine/graphics/Math3D.h"

namespace {

// Only x and y are shifted, so a corner at 100 is stored as 99.5 while the quad keeps its size.
void Put(ScreenVertex* v, float x, float y, float u, float tv, D3DCOLOR color, float z, float rhw) {
    v->x = x - 0.5f;
    v->y = y - 0.5f;
    v->z = z;
    v->rhw = rhw;
    v->color = color;
    v->u = u;
    v->v = tv;
}

// Scales the corner's offset from the pivot: corner 30, pivot 10 and scale 2 give 10 + 20 * 2 =
// 50. A corner on the pivot stays where it is.
D3DXVECTOR2 Scaled(const D3DXVECTOR2& corner, const D3DXVECTOR2& pivot, const D3DXVECTOR2& scale) {
    D3DXVECTOR2 d;
    Math_Vec2Subtract(&d, &corner, &pivot);
    Math_Vec2Multiply(&d, &d, &scale);
    return pivot + d;
}

} // namespace

ScreenVertex* ScreenQuad_Write(ScreenVertex* out, const D3DXVECTOR2& topLeft, const D3DXVECTOR2& bottomRight,
                               const D3DXVECTOR2& uvTopLeft, const D3DXVECTOR2& uvBottomRight, D3DCOLOR color,
                               float z, float rhw) {
    const float l = topLeft.x, t = topLeft.y, r = bottomRight.x, b = bottomRight.y;
    const float u0 = uvTopLeft.x, v0 = uvTopLeft.y, u1 = uvBottomRight.x, v1 = uvBottomRight.y;
    // Both triangles run clockwise on screen. The shared corners, top-right and bottom-left, are
    // written twice with equal values so that no seam opens.
    Put(out + 0, l, t, u0, v0, color, z, rhw);
    Put(out + 1, r, t, u1, v0, color, z, rhw);
    Put(out + 2, l, b, u0, v1, color, z, rhw);
    Put(out + 3, r, t, u1, v0, color, z, rhw);
    Put(out + 4, r, b, u1, v1, color, z, rhw);
    Put(out + 5, l, b, u0, v1, color, z, rhw);
    return out + SCREENQUAD_VERTICES;
}

ScreenVertex* ScreenQuad_WriteTexels(ScreenVertex* out, const D3DXVECTOR2& topLeft,
                                     const D3DXVECTOR2& bottomRight, const D3DXVECTOR2& uvTopLeft,
                                     const D3DXVECTOR2& uvBottomRight, const D3DXVECTOR2& textureSize,
                                     D3DCOLOR color, float z, float rhw) {
    D3DXVECTOR2 uv0, uv1;
    // Both axes of textureSize must be non-zero. Texel 64 of a texture 256 wide becomes 0.25.
    Math_Vec2Divide(&uv0, &uvTopLeft, &textureSize);
    Math_Vec2Divide(&uv1, &uvBottomRight, &textureSize);
    return ScreenQuad_Write(out, topLeft, bottomRight, uv0, uv1, color, z, rhw);
}

ScreenVertex* ScreenQuad_WriteTexelRect(ScreenVertex* out, const D3DXVECTOR2& position,
                                        const FRect& texelRect, const D3DXVECTOR2& textureSize,
                                        D3DCOLOR color, float z, float rhw) {
    const D3DXVECTOR2 size(texelRect.right - texelRect.left, texelRect.bottom - texelRect.top);
    return ScreenQuad_WriteTexels(out, position, position + size, D3DXVECTOR2(texelRect.left, texelRect.top),
                                  D3DXVECTOR2(texelRect.right, texelRect.bottom), textureSize, color, z, rhw);
}

ScreenVertex* ScreenQuad_WriteTexelsScaled(ScreenVertex* out, const D3DXVECTOR2& position,
                                           const FRect& texelRect, const D3DXVECTOR2& pivot,
                                           const D3DXVECTOR2& scale, const D3DXVECTOR2& textureSize,
                                           D3DCOLOR color, float z, float rhw) {
    const D3DXVECTOR2 size(texelRect.right - texelRect.left, texelRect.bottom - texelRect.top);
    // Only the screen corners are scaled, so the same texels stretch: position 0, size 32, pivot
    // 16 and scale 2 span -16 to 48.
    return ScreenQuad_WriteTexels(out, Scaled(position, pivot, scale), Scaled(position + size, pivot, scale),
                                  D3DXVECTOR2(texelRect.left, texelRect.top),
                                  D3DXVECTOR2(texelRect.right, texelRect.bottom), textureSize, color, z, rhw);
}
