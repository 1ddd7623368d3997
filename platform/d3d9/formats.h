// Pixel formats as the device keeps them in memory: sizes and conversion of
// single pixels to and from 32-bit ARGB. Rows are tightly packed.
#pragma once

#include "platform/d3d9/d3d9types.h"

// Bytes per pixel (or per index) of a format the device can hold in memory;
// 0 for formats it cannot (block-compressed, four-character codes, unknown).
UINT Plat_D3DFormatBytes(D3DFORMAT format);
// Bits per pixel as the platform documents them; 0 when unknown.
UINT Plat_D3DFormatBits(D3DFORMAT format);

bool Plat_D3DIsDepthFormat(D3DFORMAT format);
bool Plat_D3DHasStencil(D3DFORMAT format);
// Depth formats whose pixels may be locked.
bool Plat_D3DIsLockableDepthFormat(D3DFORMAT format);
// Formats whose pixels convert to and from ARGB (the colour formats below).
bool Plat_D3DIsColorFormat(D3DFORMAT format);

// One pixel of a colour format from and to ARGB; false for other formats.
// Channels narrower than 8 bits are cut when encoded and widened by bit
// replication when decoded; formats without alpha decode with 0xFF.
bool Plat_D3DEncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* pixel);
bool Plat_D3DDecodeColor(D3DFORMAT format, const BYTE* pixel, D3DCOLOR* color);

// One depth (0..1) and stencil value in a depth format; false for others.
bool Plat_D3DEncodeDepth(D3DFORMAT format, float z, DWORD stencil, bool writeDepth, bool writeStencil,
                         BYTE* pixel);

// Size of a vertex of a flexible vertex format; 0 when the code is not valid.
UINT Plat_D3DFvfSize(DWORD fvf);
