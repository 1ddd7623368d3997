/*
 * Does arithmetic on hue, saturation and value colours and converts them to and from D3DXCOLOR.
 * The operators here and ColorHSV_ToRGB wrap the hue before using it, so hues a whole turn apart
 * act alike. Both conversions work on a 0 to 255 scale inside and divide by 255 on the way out.
 */
#include "engine/graphics/ColorHSV.h"

#include <algorithm>
#include <cmath>

#include "engine/core/WrapFloat.h"
#include "engine/graphics/Math3D.h"

ColorHSV ColorHSV::operator+(const ColorHSV& other) const {
    const float h = WrapFloat(WrapFloat(hue, 0.0f, 1.0f) + WrapFloat(other.hue, 0.0f, 1.0f), 0.0f, 1.0f);
    return {h, saturation + other.saturation, value + other.value, alpha + other.alpha};
}

ColorHSV ColorHSV::operator-(const ColorHSV& other) const {
    const float h = Math_AngleDifference(WrapFloat(hue, 0.0f, 1.0f), WrapFloat(other.hue, 0.0f, 1.0f));
    return {h, saturation - other.saturation, value - other.value, alpha - other.alpha};
}

bool ColorHSV::operator==(const ColorHSV& other) const {
    return WrapFloat(hue, 0.0f, 1.0f) == WrapFloat(other.hue, 0.0f, 1.0f) && saturation == other.saturation &&
           value == other.value && alpha == other.alpha;
}

ColorHSV* ColorHSV_FromRGB(ColorHSV* out, const D3DXCOLOR* color) {
    const float r = color->r * 255.0f, g = color->g * 255.0f, b = color->b * 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0, saturation = 0;
    // Black and the greys have delta 0, which skips both divisions and leaves hue and saturation
    // at 0.
    if (delta != 0) {
        saturation = delta / max * 255.0f;
        if (saturation != 0) {
            // The largest component picks the base angle and the other two the offset from it: r
            // 1, g 0, b 0.5 gives 60 * (0 - 127.5) / 255 = -30 degrees, stored as -1/12.
            if (r == max)
                hue = 60.0f * (g - b) / delta;
            else if (g == max)
                hue = 120.0f + 60.0f * (b - r) / delta;
            else
                hue = 240.0f + 60.0f * (r - g) / delta;
        }
    }
    out->hue = hue / 360.0f;
    out->saturation = saturation / 255.0f;
    out->value = max / 255.0f;
    out->alpha = color->a;
    return out;
}

D3DXCOLOR* ColorHSV_ToRGB(D3DXCOLOR* out, const ColorHSV* hsv) {
    const float v = hsv->value * 255.0f;
    const float s = hsv->saturation * 255.0f;
    const float h = WrapFloat(hsv->hue * 360.0f, 0.0f, 360.0f);
    float r = v, g = v, b = v;
    if (s != 0) {
        // Hue 0.5 gives h 180 and h6 1080, so sector 3 with f 0: q equals v, and full saturation
        // makes p 0, which is cyan. A value that is not finite takes sector 0, as it has no int
        // equivalent.
        const float h6 = h * 6.0f;
        // Degrees times six: each sixth of the circle spans 360.
        const int sector = std::isfinite(h6) ? static_cast<int>(h6) / 360 : 0;
        const float f = std::fmod(h6, 360.0f);
        const float p = (255.0f - s) * v / 255.0f;
        const float q = (255.0f - s * f / 360.0f) * v / 255.0f;
        const float t = (255.0f - (360.0f - f) * s / 360.0f) * v / 255.0f;
        switch (sector) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    out->r = r / 255.0f;
    out->g = g / 255.0f;
    out->b = b / 255.0f;
    out->a = hsv->alpha;
    return out;
}
