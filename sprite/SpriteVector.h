// Small vector and rectangle helpers of the sprite code and the battle code
// that draws sprites of its own.
#pragma once

#include <cmath>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/math.h"

// Component-wise product and quotient.
inline D3DXVECTOR3* Sprite_Vec3Multiply(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    *out = D3DXVECTOR3(a.x * b.x, a.y * b.y, a.z * b.z);
    return out;
}
inline D3DXVECTOR3* Sprite_Vec3Divide(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    *out = D3DXVECTOR3(a.x / b.x, a.y / b.y, a.z / b.z);
    return out;
}
inline D3DXVECTOR3* Sprite_Vec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3& a, float s) {
    *out = D3DXVECTOR3(a.x * s, a.y * s, a.z * s);
    return out;
}
// Multiplies by 1/s.
inline D3DXVECTOR3* Sprite_Vec3DivideScalar(D3DXVECTOR3* out, const D3DXVECTOR3& a, float s) {
    return Sprite_Vec3Scale(out, a, 1.0f / s);
}

// Whether every component lies within epsilon of the reference's.
inline bool Sprite_Near2(const D3DXVECTOR2& v, const D3DXVECTOR2& reference, float epsilon) {
    return std::fabs(v.x - reference.x) <= epsilon && std::fabs(v.y - reference.y) <= epsilon;
}
inline bool Sprite_Near3(const D3DXVECTOR3& v, const D3DXVECTOR3& reference, float epsilon) {
    return std::fabs(v.x - reference.x) <= epsilon && std::fabs(v.y - reference.y) <= epsilon &&
           std::fabs(v.z - reference.z) <= epsilon;
}

// A float rectangle as integers, by truncation or rounded (+0.5, truncated).
inline RECT* Sprite_TruncateRect(RECT* out, const FRect& r) {
    out->left = static_cast<LONG>(r.left);
    out->top = static_cast<LONG>(r.top);
    out->right = static_cast<LONG>(r.right);
    out->bottom = static_cast<LONG>(r.bottom);
    return out;
}
inline RECT* Sprite_RoundRect(RECT* out, const FRect& r) {
    return Sprite_TruncateRect(out, FRect(r.left + 0.5f, r.top + 0.5f, r.right + 0.5f, r.bottom + 0.5f));
}

// "DEFAULT", "MANAGED", "SYSTEM", "SCRATCH", or "Unknown".
inline const char* PoolName(D3DPOOL pool) {
    return D3D_GetPoolName(pool);
}
