// Text extents for the window toolkit and balloon help, in a font record, as
// GDI measures them. Tests put a measurer of their own in its place.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/types.h"

// The extent of the first `count` bytes of the text; false when the font
// cannot be made.
using TextMeasurer = bool (*)(const LOGFONTA& font, const char* text, int count, SIZE* size);

bool UI_MeasureText(const LOGFONTA& font, const char* text, int count, SIZE* size);
// Returns the measurer it replaces; null puts GDI back.
TextMeasurer UI_SetTextMeasurer(TextMeasurer measurer);
