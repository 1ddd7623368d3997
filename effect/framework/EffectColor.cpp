#include "effect/framework/EffectColor.h"

// Kept in a byte: a float beyond it has no byte value to truncate to.
DWORD ColorChannelToByte(float v) {
    const float x = v * 255.0f;
    if (!(x > 0)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<DWORD>(x);
}

D3DCOLOR ColorToARGB(const D3DXCOLOR& c) {
    return ColorChannelToByte(c.a) << 24 | ColorChannelToByte(c.r) << 16 | ColorChannelToByte(c.g) << 8 |
           ColorChannelToByte(c.b);
}

D3DXCOLOR ColorFromARGB(D3DCOLOR c) {
    constexpr float k = 1.0f / 255.0f;
    return {static_cast<float>(c >> 16 & 0xFF) * k, static_cast<float>(c >> 8 & 0xFF) * k,
            static_cast<float>(c & 0xFF) * k, static_cast<float>(c >> 24) * k};
}

D3DCOLOR PremultiplyARGB(D3DCOLOR c) {
    const DWORD a = c >> 24;
    const DWORD r = (c >> 16 & 0xFF) * a / 255, g = (c >> 8 & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}
