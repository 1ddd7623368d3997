/*
 * Packs float colours into 32-bit ARGB words, unpacks them, and scales a packed word's colour by
 * its own alpha.
 */
#include "effect/framework/EffectColor.h"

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
    // Multiplied before the division: 200 at alpha 128 gives 25600 / 255 = 100, where dividing
    // first would give 0.
    const DWORD r = (c >> 16 & 0xFF) * a / 255, g = (c >> 8 & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}
