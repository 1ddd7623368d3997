/*
 * Gathers positioned text and paints it all in one pass. Text arrives through the stream, where
 * sync cuts it into runs at the cursor, or directly through Printf and AddItem; both ways end in
 * Queue. The font setters only mark the font stale, and Draw rebuilds it when needed. Draw then
 * paints in queue order and empties the list, so stream text has to be flushed beforehand to
 * appear in that pass.
 */
#include "engine/graphics/TextOverlay.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/D3DFont.h"
#include "engine/graphics/FontRecords.h"
#include "platform/win32/codepage.h"

namespace {

constexpr UINT GlyphCacheSize = 256;

LONG ClampWeight(LONG weight) {
    return std::clamp<LONG>(weight, 0, 1000);
}

// The number after a position code: decimal, optionally signed, kept within
// 32 bits.
int32_t CodeNumber(const char* text) {
    // With no digits after the code strtoll answers 0, so a bare code moves the cursor to 0.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

int TextOverlayStreamBuf::sync() {
    // The buffer is emptied at once so that the next flush sees only new text. The added NUL ends
    // each scan below, even when a code's number is the last thing written.
    work = str();
    str(std::string());
    work.push_back('\0');
    char* const text = work.data();
    const std::size_t end = work.size() - 1;
    std::size_t p = 0;
    while (p < end && text[p] != '\0') {
        std::size_t q = p;
        // CharNextA steps over a double-byte character whole, so its second byte is not tested as
        // a delimiter.
        while (text[q] != '\0' && text[q] != '\r' && text[q] != '\n' &&
               static_cast<BYTE>(text[q]) != TEXTOVERLAY_CODE)
            q = static_cast<std::size_t>(CharNextA(text + q) - text);
        // The delimiter is kept because the NUL written over it cuts the run in place. An empty
        // run queues nothing, and queuing a run does not advance x.
        const BYTE delimiter = static_cast<BYTE>(text[q]);
        text[q] = '\0';
        if (q > p) owner->Queue(x, y, owner->textColor, TEXTOVERLAY_SHADOW_COLOR, text + p);
        if (delimiter == TEXTOVERLAY_CODE) {
            // At worst this reads the NUL added above.
            const char letter = text[q + 1];
            if (letter == 'H' || letter == 'P' || letter == 'h' || letter == 'p') {
                const char* number = text + q + 2;
                const int32_t value = CodeNumber(number);
                switch (letter) {
                case 'H':
                    topY = y = value;
                    break;
                case 'P':
                    y = value;
                    break;
                case 'h':
                    lineStartX = x = value;
                    break;
                default:
                    x = value;
                    break;
                }
                // Skips the code byte, the letter, the digits and their NUL: with q = 5 and "40"
                // the next run starts at 5 + 2 + 2 + 1 = 10. If the NUL is the added one, p passes
                // end and the loop stops.
                p = q + 2 + std::strlen(number) + 1;
            } else {
                p = q + 1; // the code byte alone is dropped
            }
        } else if (delimiter == '\r' || delimiter == '\n') {
            x = lineStartX;
            y += owner->fontSize;
            p = q + 1;
            if (delimiter == '\r' && text[p] == '\n') ++p;
        } else {
            // Only a NUL leads here, and the loop stops on it, so text written after a stray NUL
            // is dropped.
            p = q;
        }
    }
    return 0;
}

TextOverlay::TextOverlay() : BufHolder(this), std::ostream(&streamBuf), font(MessageFont) {
    font.lfWeight = 0;
}

TextOverlay::~TextOverlay() {
    SafeRelease_D3DFont(d3dFont);
}

void TextOverlay::SetFontSize(int32_t size) {
    if (size == fontSize) return;
    fontSize = size;
    fontDirty = 1;
}

void TextOverlay::SetFont(const LOGFONTA& logFont) {
    if (std::memcmp(&logFont, &font, sizeof font) == 0) return;
    font = logFont;
    font.lfWeight = ClampWeight(font.lfWeight);
    fontDirty = 1;
}

// Lets go of the font at once, unlike the setters, which leave the old one alive until the next
// Draw.
void TextOverlay::InvalidateFont() {
    SafeRelease_D3DFont(d3dFont);
    fontDirty = 1;
}

int TextOverlay::Printf(int x, int y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = VPrintf(x, y, format, args);
    va_end(args);
    return count;
}

int TextOverlay::VPrintf(int x, int y, const char* format, va_list args) {
    char buffer[TEXTOVERLAY_PRINTF_BUFFER];
    // A formatting failure still queues an item, with empty text.
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
    return Queue(x, y, textColor, TEXTOVERLAY_SHADOW_COLOR, buffer);
}

int TextOverlay::AddItem(const TextItem& item) {
    return Queue(item.x, item.y, item.color, item.shadowColor, item.text.c_str());
}

// Slots from itemCount onward are leftovers of earlier frames; overwriting them reuses their
// strings' storage. Null text is stored as empty.
int TextOverlay::Queue(int32_t x, int32_t y, D3DCOLOR color, D3DCOLOR shadowColor, const char* text) {
    if (static_cast<std::size_t>(itemCount) < items.size()) {
        TextItem& slot = items[static_cast<std::size_t>(itemCount)];
        slot.x = x;
        slot.y = y;
        slot.color = color;
        slot.shadowColor = shadowColor;
        slot.text.assign(text ? text : "");
    } else {
        items.push_back(TextItem{x, y, color, shadowColor, text ? text : ""});
    }
    return ++itemCount;
}

bool TextOverlay::Draw() {
    if (fontDirty || !d3dFont) {
        font.lfHeight = fontSize;
        SafeRelease_D3DFont(d3dFont);
        if (FAILED(D3D_CreateFont(&d3dFont, &font, GlyphCacheSize))) d3dFont = nullptr;
        // Cleared even when creation failed: the null font alone makes the next Draw try again.
        // This call's items are then dropped undrawn.
        fontDirty = 0;
    }
    if (d3dFont) {
        for (int i = 0; i < itemCount; ++i) {
            const TextItem& item = items[static_cast<std::size_t>(i)];
            const char* text = item.text.c_str();
            d3dFont->SetColor(item.shadowColor);
            if (outline) {
                for (int dy = -1; dy <= 1; ++dy) {
                    // Ten shadow copies surround the two text strokes at dx 0 and 1, whose own
                    // places are skipped. They go first so that the text covers them.
                    for (int dx = -1; dx <= 2; ++dx) {
                        if (dy == 0 && (dx == 0 || dx == 1)) continue;
                        d3dFont->Draw(item.x + dx, item.y + dy, text, nullptr);
                    }
                }
            } else {
                d3dFont->Draw(item.x + 1, item.y + 1, text, nullptr);
                d3dFont->Draw(item.x + 2, item.y + 1, text, nullptr);
            }
            // Twice, a pixel apart, for a bold stroke.
            d3dFont->SetColor(item.color);
            d3dFont->Draw(item.x, item.y, text, nullptr);
            d3dFont->Draw(item.x + 1, item.y, text, nullptr);
        }
    }
    Clear();
    return true;
}

void TextOverlay::Clear() {
    itemCount = 0;
    ResetCursor();
}

void TextOverlay::ResetCursor() {
    streamBuf.x = streamBuf.lineStartX;
    streamBuf.y = streamBuf.topY;
}
