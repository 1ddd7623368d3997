#include "sprite/TextMeasure.h"

namespace {

bool GdiMeasure(const LOGFONTA& font, const char* text, int count, SIZE* size) {
    *size = SIZE{0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    bool ok = false;
    if (HFONT handle = CreateFontIndirectA(&font)) {
        if (HGDIOBJ old = SelectObject(dc, handle)) {
            ok = GetTextExtentPoint32A(dc, text ? text : "", text ? count : 0, size) != FALSE;
            SelectObject(dc, old);
        }
        DeleteObject(handle);
    }
    DeleteDC(dc);
    return ok;
}

TextMeasurer Measurer = GdiMeasure;

} // namespace

bool UI_MeasureText(const LOGFONTA& font, const char* text, int count, SIZE* size) {
    SIZE ignored{};
    return Measurer(font, text, count < 0 ? 0 : count, size ? size : &ignored);
}

TextMeasurer UI_SetTextMeasurer(TextMeasurer measurer) {
    const TextMeasurer old = Measurer;
    Measurer = measurer ? measurer : GdiMeasure;
    return old == GdiMeasure ? nullptr : old;
}
