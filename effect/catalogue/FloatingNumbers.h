// Effect numbers 76-80: an amount floating over each target. The digits are
// cut from the glyph sheets "btltex05" and "btltex06", laid across the view
// centred on the target and rise and fade over 0.7 s; 80 shows one word
// glyph instead. The controller builds its glyphs in its first update and
// ends there.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3dx9/math.h"

class CFloatingNumber : public CEffect {
  public:
    // Styles 1-4: the digits of the amount's magnitude (no sign is shown).
    CFloatingNumber(const D3DXVECTOR3& position, int32_t amount, int32_t style);
    // Style 0: the word glyph alone.
    CFloatingNumber(const D3DXVECTOR3& position, int32_t style);
    bool Update(float dt) override;

    D3DXVECTOR3 position;
    int32_t amount = 0;
    // 0 word glyph; 1, 2 "btltex05"; 3 "btltex06"; 4 "btltex06" with a suffix.
    int32_t style;
    int32_t digits[10]; // least significant first, -1 past the last
    uint32_t digitCount = 0;
    uint32_t cursor = 0; // the digit being laid out

  private:
    void Glyph(const char* sheet, const UVRect& uv, float x, const D3DXVECTOR3& right, float s,
               const D3DXVECTOR2& half);
};

// The glyph rectangle of digit d (0-9) in a style's rows.
UVRect FloatingNumber_DigitCell(int32_t style, int32_t d);
// The level vector to the right of the screen for a viewing direction; the
// camera's right vector, made level, when the view has no level part.
D3DXVECTOR3 FloatingNumber_RowDirection(const D3DXVECTOR3& view, const D3DXVECTOR3& cameraRight);

CFloatingNumber* FloatingNumber_Launch(const D3DXVECTOR3& position, int32_t amount, int32_t style);
CFloatingNumber* FloatingNumber_LaunchWord(const D3DXVECTOR3& position);

void FloatingNumbers_Register();
