#include "sprite/TextMeasure.h"

#include <cstring>
#include <string>

#include "engine/graphics/D3DFont.h"

namespace {

// The pen's advance over the text, with the font's own cell widths and
// spacing; an empty text is one line high.
bool FontMeasure(D3DFont& font, const char* text, int count, SIZE* size) {
    const std::string part(text ? text : "", text ? strnlen(text, static_cast<size_t>(count)) : 0);
    font.GetExtent(size, part.c_str());
    if (size->cy == 0) {
        SIZE space{};
        size->cy = font.GetExtent(&space, " ")->cy;
    }
    return true;
}

TextMeasurer Measurer = FontMeasure;

} // namespace

bool UI_MeasureText(D3DFont& font, const char* text, int count, SIZE* size) {
    SIZE ignored{};
    return Measurer(font, text, count < 0 ? 0 : count, size ? size : &ignored);
}

TextMeasurer UI_SetTextMeasurer(TextMeasurer measurer) {
    const TextMeasurer old = Measurer;
    Measurer = measurer ? measurer : FontMeasure;
    return old == FontMeasure ? nullptr : old;
}
