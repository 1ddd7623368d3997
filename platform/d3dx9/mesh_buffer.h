// D3DX data buffers: a reference-counted block of bytes that D3DX functions
// hand out (materials, adjacency, remaps, compressed data).
#pragma once

#include "platform/win32/memory.h"
#include "platform/win32/unknown.h"

constexpr IID IID_ID3DXBuffer = {
    0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};

class ID3DXBuffer : public IUnknown {
  public:
    // The block, aligned for any scalar; null only for an empty buffer.
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A zero-filled buffer of the given size (0 allowed). E_OUTOFMEMORY when the
// block cannot be allocated.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);
