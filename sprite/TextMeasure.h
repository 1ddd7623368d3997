// Text extents for the window toolkit and balloon help, as the font that
// draws the text lays it out. Tests put a measurer of their own in its place.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/types.h"

class D3DFont;

// The extent of the first `count` bytes of the text in the font.
using TextMeasurer = bool (*)(D3DFont& font, const char* text, int count, SIZE* size);

bool UI_MeasureText(D3DFont& font, const char* text, int count, SIZE* size);
// Returns the measurer it replaces; null puts the font's own measure back.
TextMeasurer UI_SetTextMeasurer(TextMeasurer measurer);
