// Colours of effects: four floats (r, g, b, a) in 0..1 worked on channel by
// channel, and 32-bit ARGB words for the vertices.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// Each channel x 255, truncated; channels outside 0..1 end at 0 or 255.
D3DCOLOR ColorToARGB(const D3DXCOLOR& c);
// One channel so; kept in a byte, since a float beyond it has no byte value
// to truncate to.
inline DWORD ColorChannelToByte(float v) {
    const float x = v * 255.0f;
    if (!(x > 0)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<DWORD>(x);
}
D3DXCOLOR ColorFromARGB(D3DCOLOR c);
// A byte value (an alpha, a flicker depth) as a fraction of 255.
inline float ByteFraction(uint32_t b) {
    return static_cast<float>(b) / 255.0f;
}
// (r, g, b) x a / 255 in whole numbers, a kept.
D3DCOLOR PremultiplyARGB(D3DCOLOR c);

// A scalar on all four channels, in place or into a copy.
inline D3DXCOLOR& ColorAdd(D3DXCOLOR& c, float s) {
    c.r += s;
    c.g += s;
    c.b += s;
    c.a += s;
    return c;
}
inline D3DXCOLOR& ColorSubtract(D3DXCOLOR& c, float s) {
    return ColorAdd(c, -s);
}
inline D3DXCOLOR& ColorMultiply(D3DXCOLOR& c, float s) {
    return c *= s;
}
inline D3DXCOLOR& ColorDivide(D3DXCOLOR& c, float s) {
    return c /= s;
}
inline D3DXCOLOR ColorAdded(D3DXCOLOR c, float s) {
    return ColorAdd(c, s);
}
inline D3DXCOLOR ColorSubtracted(D3DXCOLOR c, float s) {
    return ColorSubtract(c, s);
}
inline D3DXCOLOR ColorMultiplied(D3DXCOLOR c, float s) {
    return c *= s;
}
inline D3DXCOLOR ColorDivided(D3DXCOLOR c, float s) {
    return c /= s;
}
// Two colours added channel by channel.
inline D3DXCOLOR& ColorAdd(D3DXCOLOR& c, const D3DXCOLOR& other) {
    return c += other;
}
