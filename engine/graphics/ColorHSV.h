// Colours as hue, saturation and value, converted to and from the D3DX
// four-float colour. The hue is in turns and wraps; alpha passes through.
#pragma once

#include "platform/d3dx9/math.h"

struct ColorHSV {
    float hue;        // turns, 0 to 1
    float saturation; // 0 to 1
    float value;      // 0 to 1
    float alpha;      // as the RGB colour's, bit for bit

    ColorHSV() : hue(0), saturation(0), value(0), alpha(0) {}
    ColorHSV(float h, float s, float v, float a) : hue(h), saturation(s), value(v), alpha(a) {}

    // The hues add within [0, 1) and subtract as a signed turn; the other
    // components add and subtract as they are.
    ColorHSV operator+(const ColorHSV& other) const;
    ColorHSV operator-(const ColorHSV& other) const;
    ColorHSV& operator+=(const ColorHSV& other) { return *this = *this + other; }
    ColorHSV& operator-=(const ColorHSV& other) { return *this = *this - other; }
    // All four components, the hue included.
    ColorHSV operator*(float f) const { return {hue * f, saturation * f, value * f, alpha * f}; }
    ColorHSV operator/(float f) const { return {hue / f, saturation / f, value / f, alpha / f}; }
    ColorHSV& operator*=(float f) { return *this = *this * f; }
    ColorHSV& operator/=(float f) { return *this = *this / f; }
    // Equal when all four are, the hues compared after wrapping.
    bool operator==(const ColorHSV& other) const;
    bool operator!=(const ColorHSV& other) const { return !(*this == other); }
};
static_assert(sizeof(ColorHSV) == 16);

// The hue is not wrapped: from magenta to red (red the largest component,
// blue above green) it comes out between -1/6 and 0.
ColorHSV* ColorHSV_FromRGB(ColorHSV* out, const D3DXCOLOR* color);
D3DXCOLOR* ColorHSV_ToRGB(D3DXCOLOR* out, const ColorHSV* hsv);
