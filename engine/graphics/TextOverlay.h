// An output stream whose text is laid out as positioned lines and drawn over
// the scene with a D3DFont, each line with a drop shadow or an outline. The
// battle writes its on-screen log into one during a frame, draws it and
// clears it.
//
// Text reaches the overlay when the stream is flushed. CR, LF or CR LF
// starts a new line, fontSize below, at the line-start x. A 0xFF byte, a
// letter and a decimal number ended by a NUL move the cursor without
// starting a line: "H" sets the top y and y, "P" sets y, "h" sets the
// line-start x and x, "p" sets x. The cursor persists across flushes until
// Clear or Draw returns it to (line-start x, top y).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"

class D3DFont;
class TextOverlay;

constexpr int TEXTOVERLAY_PRINTF_BUFFER = 4096;
constexpr D3DCOLOR TEXTOVERLAY_SHADOW_COLOR = 0xFF000000;
constexpr BYTE TEXTOVERLAY_CODE = 0xFF;

struct TextItem {
    int32_t x = 0, y = 0;
    D3DCOLOR color = 0xFFFFFFFF;
    D3DCOLOR shadowColor = TEXTOVERLAY_SHADOW_COLOR;
    std::string text;
};

// Parses what was written since the last flush into the owner's items.
class TextOverlayStreamBuf : public std::stringbuf {
  public:
    explicit TextOverlayStreamBuf(TextOverlay* owner) : owner(owner) {}

    TextOverlay* owner;
    std::string work;
    int32_t lineStartX = 0, topY = 0, x = 0, y = 0;

  protected:
    int sync() override;
};

namespace textoverlay_detail {
// Holds the stream buffer so that it is built before the stream that uses it.
struct BufHolder {
    explicit BufHolder(TextOverlay* owner) : streamBuf(owner) {}
    TextOverlayStreamBuf streamBuf;
};
} // namespace textoverlay_detail

class TextOverlay : private textoverlay_detail::BufHolder, public std::ostream {
  public:
    TextOverlay();
    ~TextOverlay() override;
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    void SetFontSize(int32_t size);
    void SetFont(const LOGFONTA& logFont);
    void SetTextColor(D3DCOLOR color) { textColor = color; }
    void SetOutline(bool on) { outline = on ? 1 : 0; }
    void InvalidateFont();

    // Queues formatted text (cut to 4095 characters) at (x, y) in the text
    // colour; the new item count.
    int Printf(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int VPrintf(int x, int y, const char* format, va_list args) __attribute__((format(printf, 4, 0)));
    // Queues a copy of the item, reusing the next slot kept from earlier frames.
    int AddItem(const TextItem& item);

    // Draws the queued items and clears them.
    bool Draw();
    // Drops the queued items and returns the cursor to (line-start x, top y).
    void Clear();

    int32_t GetFontSize() const { return fontSize; }
    D3DCOLOR GetTextColor() const { return textColor; }
    const LOGFONTA& GetFont() const { return font; }
    D3DFont* GetD3DFont() const { return d3dFont; }
    int GetItemCount() const { return itemCount; }
    const TextItem& GetItem(int index) const { return items[static_cast<std::size_t>(index)]; }
    std::size_t GetSlotCount() const { return items.size(); }
    const TextOverlayStreamBuf& GetStreamBuf() const { return streamBuf; }

  private:
    friend class TextOverlayStreamBuf;
    int Queue(int32_t x, int32_t y, D3DCOLOR color, D3DCOLOR shadowColor, const char* text);
    void ResetCursor();

    LOGFONTA font;
    int32_t fontSize = 16;
    D3DCOLOR textColor = 0xFFFFFFFF;
    uint8_t outline = 0;
    uint8_t fontDirty = 1;
    D3DFont* d3dFont = nullptr;
    int32_t itemCount = 0;
    std::vector<TextItem> items;
};
