/*
 * Shows an amount, or one word glyph, as textured quads floating at a target. The constructor
 * splits the amount into decimal digits; the first update reads the camera's direction and
 * distance, places one glyph per digit along a level row across the view and ends the controller.
 * The glyphs then move and fade on their own tracks, so the row is not laid out again if the
 * camera moves. The launchers for 76 to 80 choose the style, which selects the sheet, the digit
 * rows and the suffix.
 */
#include "effect/catalogue/FloatingNumbers.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float CellWidth = 0.125f;
constexpr float CellHeight = 0.1875f;
constexpr float GlyphLife = 0.7f;
constexpr int32_t GlyphLayer = 5;
// The word starts at u 0.375 in "btltex05", exactly where the cells of digits 7-9 end; the suffix
// sits beside those digits in the same way in "btltex06".
constexpr UVRect WordGlyph{0.375f, 0.375f, 1.0f, 1.0f};
constexpr UVRect SuffixGlyph{0.375f, 0.1875f, 0.65f, 0.375f};
constexpr D3DCOLOR White = 0xFFFFFFFF;

const char* SheetOf(int32_t style) {
    return style == 3 || style == 4 ? "btltex06" : "btltex05";
}

// Beyond 80 units everything grows with the distance, so it reads the same.
float ScaleFor(float distance) {
    return distance > 80.0f ? distance * 0.0125f : 1.0f;
}

} // namespace

// d must be 0 to 9. Seven digits fill a row, so digit 8 in style 1 gets u 0.125 and v 0.375.
UVRect FloatingNumber_DigitCell(int32_t style, int32_t d) {
    // The v of the row holding digits 0-6, then of the row holding 7-9.
    float rows[2] = {0.0f, 0.375f};
    if (style == 2) rows[0] = 0.1875f, rows[1] = 0.5625f;
    if (style == 3) rows[0] = 0.375f, rows[1] = 0.5625f;
    if (style == 4) rows[0] = 0.0f, rows[1] = 0.1875f;
    const float u = static_cast<float>(d % 7) * CellWidth;
    const float v = rows[d / 7];
    return {u, v, u + CellWidth, v + CellHeight};
}

D3DXVECTOR3 FloatingNumber_RowDirection(const D3DXVECTOR3& view, const D3DXVECTOR3& cameraRight) {
    const float level = std::sqrt(view.x * view.x + view.z * view.z);
    if (!(level > 1e-6f)) {
        // Looking straight down (or up): the camera's own right, laid level.
        const float l = std::sqrt(cameraRight.x * cameraRight.x + cameraRight.z * cameraRight.z);
        return l > 1e-6f ? D3DXVECTOR3(cameraRight.x / l, 0, cameraRight.z / l) : D3DXVECTOR3(1, 0, 0);
    }
    // Rounding can push the ratio just outside -1 to 1, where acos would give NaN.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, view.x / level));
    float heading = std::acos(c) * (180.0f / Pi) - 90.0f;
    // acos covers only half the circle, so views towards negative z are mirrored: looking along +z
    // gives a heading of 0 degrees, along -z 180.
    if (view.z < 0) heading = 180.0f - heading;
    return Vec3FromAngleXZ(heading * (Pi / 180.0f));
}

CFloatingNumber::CFloatingNumber(const D3DXVECTOR3& position, int32_t amount, int32_t style)
    : CEffect(6, 0.0f, true), position(position), amount(amount), style(style) {
    for (int32_t& d : digits)
        d = -1;
    // The loop below yields no digits for zero, so its single digit is stored here.
    if (amount == 0) {
        digits[0] = 0;
        digitCount = 1;
        return;
    }
    // The remainder of a truncating division: a negative amount gives its
    // magnitude's digits (no overflow for the most negative).
    int32_t rest = amount;
    // -305 is stored as 5, 0, 3. Ten places are enough for any 32-bit amount.
    while (rest != 0 && digitCount < 10) {
        digits[digitCount++] = std::abs(rest % 10);
        rest /= 10;
    }
}

CFloatingNumber::CFloatingNumber(const D3DXVECTOR3& position, int32_t style)
    : CEffect(6, 0.0f, true), position(position), style(style) {
    for (int32_t& d : digits)
        d = -1;
}

void CFloatingNumber::Glyph(const char* sheet, const UVRect& uv, float x, const D3DXVECTOR3& right, float s,
                            const D3DXVECTOR2& half) {
    Kit_Screen(sheet, Kit_Desc(position + right * x, half.x, half.y, 0, White, D3DXVECTOR2(0, 0), uv),
               GlyphLife, GlyphLayer)
        .MoveBy(D3DXVECTOR3(0, 1.5f * s, 0), Ease_Sqrt)
        .Envelope(0.0f, 0.75f)
        .DepthTest(false);
}

bool CFloatingNumber::Update(float) {
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR3 right = FloatingNumber_RowDirection(view.Direction(), view.Right());
    const float distance = view.Distance();
    const float s = ScaleFor(distance);
    const D3DXVECTOR2 half(0.4f * s, 0.6f * s);

    if (style == 0) {
        const float c = distance > 80.0f ? distance * 0.01875f : 2.0f;
        Kit_Screen("btltex05", Kit_Desc(position, c, c, 0, White, D3DXVECTOR2(0, 0), WordGlyph), GlyphLife,
                   GlyphLayer)
            .Envelope(0.0f, 0.8f)
            .DepthTest(false);
        return false;
    }
    const float n = static_cast<float>(digitCount);
    // The suffix takes the next place to the right and does not shift the number: with three
    // digits and s at 1, the digits lie at 0.7, 0 and -0.7 and the suffix at 1.4.
    if (style == 4) Glyph("btltex06", SuffixGlyph, (n + 1) * 0.35f * s, right, s, half);
    // The least significant digit rightmost, the number centred.
    for (cursor = 0; cursor < digitCount; ++cursor) {
        const float x = (n - 1) * 0.35f * s - static_cast<float>(cursor) * 0.7f * s;
        Glyph(SheetOf(style), FloatingNumber_DigitCell(style, digits[cursor]), x, right, s, half);
    }
    return false;
}

CFloatingNumber* FloatingNumber_Launch(const D3DXVECTOR3& position, int32_t amount, int32_t style) {
    return new (std::nothrow) CFloatingNumber(position, amount, style);
}

CFloatingNumber* FloatingNumber_LaunchWord(const D3DXVECTOR3& position) {
    return new (std::nothrow) CFloatingNumber(position, 0);
}

namespace {

// The style is a template argument because a launcher is given only the launch, which does not
// carry it; each style thus becomes a function of its own.
template <int32_t Style> CEffect* LaunchDigits(const EffectLaunch& launch) {
    return FloatingNumber_Launch(launch.point, launch.timeAmount, Style);
}

CEffect* LaunchWord(const EffectLaunch& launch) {
    return FloatingNumber_LaunchWord(launch.point);
}

} // namespace

void FloatingNumbers_Register() {
    Effect_RegisterLauncher(76, LaunchDigits<1>);
    Effect_RegisterLauncher(77, LaunchDigits<2>);
    Effect_RegisterLauncher(78, LaunchDigits<3>);
    Effect_RegisterLauncher(79, LaunchDigits<4>);
    Effect_RegisterLauncher(80, LaunchWord);
}
