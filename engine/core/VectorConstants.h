// The vector and matrix constants every module shares. They are constant
// initialised, so code that runs before the entry (other modules' static
// objects) may read them.
#pragma once

#include "platform/d3dx9/math.h"

inline constexpr D3DXVECTOR2 VEC2_ZERO(0.0f, 0.0f);
inline constexpr D3DXVECTOR2 VEC2_ONE(1.0f, 1.0f);

inline constexpr D3DXVECTOR3 VEC3_ZERO(0.0f, 0.0f, 0.0f);
inline constexpr D3DXVECTOR3 VEC3_ONE(1.0f, 1.0f, 1.0f);
inline constexpr D3DXVECTOR3 VEC3_UP(0.0f, 1.0f, 0.0f);

inline constexpr D3DXMATRIX MATRIX_IDENTITY(D3DMATRIX{{{
    1.0f, 0.0f, 0.0f, 0.0f, //
    0.0f, 1.0f, 0.0f, 0.0f, //
    0.0f, 0.0f, 1.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 1.0f, //
}}});
