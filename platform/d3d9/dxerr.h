// Names of result codes for the log, as the DirectX error library gives them.
#pragma once

#include "platform/win32/types.h"

// The constant's name ("D3DERR_INVALIDCALL", "E_FAIL", "D3D_OK"...), or
// "Unknown" for a code it does not know. The text is static.
const char* DXGetErrorString9A(HRESULT hr);
inline const char* DXGetErrorString9(HRESULT hr) {
    return DXGetErrorString9A(hr);
}
