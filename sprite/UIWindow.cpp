// One window: its items, selection, scrolling and drawing. The program-wide
// list, focus, input and routing are in UIToolkit.cpp.
#include "sprite/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/data/File.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/SpriteCommon.h"
#include "sprite/TextMeasure.h"
#include "sprite/UIToolkitState.h"

namespace {

constexpr UINT kGlyphCache = 256;

// A missing image counts as 0 pixels wide, so Draw and DrawFrame can work out their layout without
// testing each picture.
int ImageWidth(const D3DTexture* texture) {
    return texture ? static_cast<int>(texture->ImageWidth) : 0;
}
int ImageHeight(const D3DTexture* texture) {
    return texture ? static_cast<int>(texture->ImageHeight) : 0;
}

// Copies a source rectangle to the screen untinted. Missing pictures and empty or negative sizes
// are skipped, which lets callers pass a zero edge thickness or a side that came out below 0.
void DrawPiece(D3DTexture* texture, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (!texture || w <= 0 || h <= 0) return;
    const RECT dest{x, y, x + w, y + h};
    const RECT src{sx, sy, sx + sw, sy + sh};
    texture->DrawRectI(&dest, &src, 0xFFFFFFFF);
}

} // namespace

// ---- Items ----

void UIWindowItem::Init(int32_t flags, const char* text) {
    // The shorter forms go through InitHelp, so a reused item has its value and help reset too.
    InitHelp(flags, text, 0xFFFFFFFF, 0, nullptr);
}

void UIWindowItem::InitColour(int32_t flags, const char* text, D3DCOLOR colour) {
    InitHelp(flags, text, colour, 0, nullptr);
}

void UIWindowItem::InitValue(int32_t flags, const char* text, D3DCOLOR colour, int32_t value) {
    InitHelp(flags, text, colour, value, nullptr);
}

void UIWindowItem::InitHelp(int32_t flags, const char* text, D3DCOLOR colour, int32_t value,
                            const char* help) {
    Flags = flags;
    Text = text ? text : "";
    Colour = colour;
    Value = value;
    // Null leaves HelpText without a value, which is not the same as an empty help string.
    if (help)
        HelpText = help;
    else
        HelpText.reset();
    // The width is not known until AddItem measures its own copy, so an old one must not survive
    // here.
    Measured = RECT{};
}

// ---- The window ----

UIWindow::UIWindow()
    : FrameImages{}, FontRecord{}, Font(nullptr),
      ShrinkToFit(false), UpArrowRect{}, DownArrowRect{}, ThumbRect{}, Selection(0), Callback(nullptr),
      UserValue(0), Flags(0), X(0), Y(0), Width(0), Height(0), ContentWidth(0), ContentHeight(0),
      RowHeight(0), ScrollOffset(0), OuterRect{}, ListRect{}, Serial(UI_State().NextSerial++) {
    // Serial 0 names no window, even after the counter wraps.
    if (Serial == 0) Serial = UI_State().NextSerial++;
}

// The slots are nulled as they are released, so a second call does nothing and an image that is
// not loaded again reads as missing.
void UIWindow::ReleaseFrameImages() {
    for (D3DTexture*& image : FrameImages) {
        if (image) image->Release();
        image = nullptr;
    }
}

// The row fonts are shrunk copies of the window's font, so they go with it. ItemFonts keeps its
// length because RowFont indexes it by row.
void UIWindow::ReleaseFonts() {
    for (D3DFont*& font : ItemFonts) {
        if (font) font->Release();
        font = nullptr;
    }
    if (Font) Font->Release();
    Font = nullptr;
}

// Creates the font on first need. An existing font is returned as it is, so a change of FontRecord
// takes effect only after ReleaseFonts.
bool UIWindow::MakeFont() {
    if (Font) return true;
    if (FAILED(D3D_CreateFont(&Font, &FontRecord, kGlyphCache))) {
        if (Font) Font->Release();
        // Left null so that the next call tries again.
        Font = nullptr;
        return false;
    }
    return true;
}

// Stores a copy of the item and keeps ItemFonts in step, one slot per item. Measuring needs a font
// record, so with lfHeight 0 the row is added unmeasured and ContentWidth stays as it was.
int UIWindow::AddItem(const UIWindowItem& item) {
    Items.push_back(item);
    ItemFonts.push_back(nullptr);
    UIWindowItem& added = Items.back();
    int result = static_cast<int>(Items.size()) - 1;
    if (FontRecord.lfHeight != 0) {
        SIZE size{};
        // Measured in the window's font as it draws, cell by cell: the face's
        // own advances are narrower and the list would cut its widest row.
        if (MakeFont() &&
            UI_MeasureText(*Font, added.Text.c_str(), static_cast<int>(added.Text.size()), &size)) {
            added.Measured = RECT{0, 0, size.cx, RowHeight};
            // The widest row decides: texts of 80, 120 and 95 pixels leave ContentWidth at 120.
            ContentWidth = std::max<int32_t>(ContentWidth, size.cx);
        } else {
            result = -1;
        }
    }
    // Counted even when measuring failed, since the row is in the list: three rows of 20 give 60.
    // ListHeight uses this for an automatic height, and DrawScrollBar uses it to see whether the
    // rows overflow.
    ContentHeight += RowHeight;
    return result;
}

// Empties both vectors together, as their indices must match. Selection and ScrollOffset keep
// their values; GetItem answers null for a selection past the new end, and MoveSelection clamps
// its starting row.
void UIWindow::ClearItems() {
    for (D3DFont*& font : ItemFonts)
        if (font) font->Release();
    ItemFonts.clear();
    Items.clear();
    ContentWidth = 0;
    ContentHeight = 0;
}

// The old fonts must go before MakeFont, which would otherwise keep the existing one. Widths are
// taken in AddItem, so items already in the list keep their Measured and ContentWidth does not
// change.
void UIWindow::SetFont(const LOGFONTA& font) {
    FontRecord = font;
    ReleaseFonts();
    MakeFont();
}

// UI_AUTO in either value makes that side follow the content. ListRect and OuterRect change at the
// next Draw.
void UIWindow::SetSize(int32_t width, int32_t height) {
    Width = width;
    Height = height;
}

// Stores the row unchecked, without scrolling, closing the balloon or telling the owner;
// MoveSelection does those.
void UIWindow::SetSelection(int32_t row) {
    Selection = row;
}

const UIWindowItem* UIWindow::GetItem(int32_t row) const {
    if (row < 0) row = Selection;
    // Tested again because Selection itself may be negative or past the end.
    if (row < 0 || static_cast<size_t>(row) >= Items.size()) return nullptr;
    return &Items[static_cast<size_t>(row)];
}

// Works from the ListRect of the last Draw. With a list from 100 to 200, rows of 30 and no
// scrolling, row 3 spans 190 to 220 and is cut to 190 to 200. A row scrolled wholly out of view
// still returns 1, with a rectangle of no height.
int UIWindow::GetRowRect(int32_t row, RECT* rect) const {
    if (row < 0) row = Selection;
    if (row < 0 || static_cast<size_t>(row) >= Items.size() || !rect) return 0;
    // 64-bit, so a large row number times the row height cannot overflow before the clamp.
    const int64_t top =
        static_cast<int64_t>(ListRect.top) + static_cast<int64_t>(row) * RowHeight - ScrollOffset;
    RECT r{ListRect.left, static_cast<LONG>(std::clamp<int64_t>(top, ListRect.top, ListRect.bottom)),
           ListRect.right,
           static_cast<LONG>(std::clamp<int64_t>(top + RowHeight, ListRect.top, ListRect.bottom))};
    *rect = r;
    return 1;
}

int UIWindow::GetVisibleRows() const {
    // A row height of 0 shows no whole row (and divides nothing by it).
    if (RowHeight <= 0) return 0;
    // Rounded down: a list of 100 with rows of 30 shows 3 whole rows.
    return ListHeight() / RowHeight;
}

// Steps over headings, scrolls the selection into view and reports a change to the owner. A move
// of 0 rows skips the stepping but still closes the balloon and scrolls.
int UIWindow::MoveSelection(int32_t rows) {
    if (Flags & UIWND_PASSIVE) return 0;
    const int count = static_cast<int>(Items.size());
    const int old = Selection;
    if (count > 0 && rows != 0) {
        const int step = rows > 0 ? 1 : -1;
        // Longer moves, such as a page, stop at the end instead of wrapping.
        const bool wrap = (Flags & UIWND_WRAP) && (rows == 1 || rows == -1);
        int at = std::clamp(Selection, 0, count - 1);
        // Starts as the unclamped selection, so when no step succeeds Selection keeps its exact
        // value.
        int target = Selection;
        for (int moved = 0; moved < std::abs(rows); ++moved) {
            // The next row that is not a heading; none before the end keeps the selection.
            int next = at;
            bool found = false;
            // At most one full round, which ends the search when wrapping through a list of
            // nothing but headings. With headings at rows 0 and 2 of four, a wrapping step down
            // from row 3 passes 0 and lands on 1.
            for (int tries = 0; tries < count; ++tries) {
                next += step;
                if (next < 0 || next >= count) {
                    if (!wrap) break;
                    next = next < 0 ? count - 1 : 0;
                }
                if (!(Items[static_cast<size_t>(next)].Flags & UIITEM_HEADING)) {
                    found = true;
                    break;
                }
            }
            // A long move keeps the rows it has already gained and stops at the last one found.
            if (!found) break;
            at = next;
            target = next;
        }
        Selection = target;
    }
    UI_CloseBalloon();
    // Scrolls by the least amount that shows the row. With rows of 20 in a list of 100, selecting
    // row 7 from offset 0 gives 160 - 100 = 60; going back to row 2 then gives 40.
    if (Selection >= 0 && RowHeight > 0) {
        const int listHeight = ListHeight();
        const int64_t top = static_cast<int64_t>(Selection) * RowHeight;
        if (top < ScrollOffset)
            ScrollOffset = static_cast<int32_t>(top);
        else if (top + RowHeight > static_cast<int64_t>(ScrollOffset) + listHeight)
            ScrollOffset = static_cast<int32_t>(std::max<int64_t>(0, top + RowHeight - listHeight));
    }
    // Kept last because the owner may delete the window in its callback; no member may be touched
    // after it.
    if (Selection != old && Callback) Callback(this, UIMSG_SELECT, Selection, UserValue);
    return 1;
}

// Slots whose file does not exist are left alone and nothing is released here, so the caller must
// empty the array first if it holds images.
void UI_LoadFrameSet(const char* path, D3DTexture* (&images)[5]) {
    if (!path) return;
    // "frame.png" gives frame0.png to frame4.png.
    const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
    const char* dot = std::strrchr(path, '.');
    // A dot in a folder name is not an extension: "a.b/frame" becomes "a.b/frame0", not
    // "a0.b/frame".
    if (dot && slash && dot < slash) dot = nullptr;
    const std::string stem(path, dot ? static_cast<size_t>(dot - path) : std::strlen(path));
    const char* extension = dot ? dot : "";
    for (int i = 0; i < 5; ++i) {
        const std::string name = stem + std::to_string(i) + extension;
        if (File_Exists(name.c_str())) images[i] = Sprite_LoadTexture(name.c_str());
    }
}

// Releasing comes first because the loader overwrites slots without releasing them. With a null
// path the loader returns at once and the window is left without images.
void UIWindow::LoadFrameImages(const char* path) {
    ReleaseFrameImages();
    UI_LoadFrameSet(path, FrameImages);
}

// ---- Drawing ----

void UIWindow::Draw() {
    if (Flags & UIWND_HIDDEN) return;
    Flags |= UIWND_DRAWN;
    // Taken before any callback runs, since the window may be gone afterwards and its members
    // unreadable.
    const UIWindowHandle self = Handle();

    // Images 1 and 2 each hold a pair of opposite edges, so half the picture is the thickness of
    // one edge. A corner takes its size from the edges, or from a quarter of image 3 where an edge
    // picture is missing.
    const int a = ImageWidth(FrameImages[1]) / 2;
    const int b = ImageHeight(FrameImages[2]) / 2;
    const int cornerW = a ? a : ImageWidth(FrameImages[3]) / 2;
    const int cornerH = b ? b : ImageHeight(FrameImages[3]) / 2;
    const int width = ListWidth();
    const int height = ListHeight();

    // Centred on the render target when automatic, then kept on the screen
    // (the left and top edges win over the right and bottom ones).
    const SIZE target = Sprite_RenderTargetSize();
    int x = X == UI_AUTO ? (static_cast<int>(target.cx) - width) / 2 : X;
    int y = Y == UI_AUTO ? (static_cast<int>(target.cy) - height) / 2 : Y;
    // The frame counts as part of the window: on a 640 screen, a list 200 wide with an edge of 8
    // and X at 500 moves to 432. X and Y keep the requested values, so this is worked out anew at
    // each drawing.
    if (x + width + a > ScreenWidth) x = ScreenWidth - width - a;
    if (x - a < 0) x = a;
    if (y + height + b > ScreenHeight) y = ScreenHeight - height - b;
    if (y - b < 0) y = b;
    // Both rectangles are set before UIMSG_DRAW so that the owner can draw by them.
    ListRect = RECT{x, y, x + width, y + height};
    OuterRect = RECT{x - a, y - b, x + width + a, y + height + b};

    if (Callback && Callback(this, UIMSG_DRAW, 0, UserValue) != 0) return;
    // An owner may answer 0 and still have deleted the window, so this must come before the next
    // use of a member.
    if (!UI_FindWindow(self)) return;

    Sprite_SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Sprite_SetFilter(D3DTEXF_POINT);
    Sprite_SetAddress(D3DTADDRESS_CLAMP);
    // An empty window needs no font; one with items but no font draws neither frame nor rows.
    if (!Items.empty() && !MakeFont()) return;

    // The background tiles, and so do the edges after it: wrapping stays on
    // for them even when there is no background.
    Sprite_SetAddress(D3DTADDRESS_WRAP);
    if (!(Flags & UIWND_NOBACKGROUND))
        DrawPiece(FrameImages[0], OuterRect.left, OuterRect.top, width + 2 * a, height + 2 * b, 0, 0,
                  width + 2 * a, height + 2 * b);
    if (!(Flags & UIWND_NOFRAME)) DrawFrame(a, b, cornerW, cornerH);
    DrawScrollBar();
    Sprite_SetAddress(D3DTADDRESS_CLAMP);

    if (!DrawRows()) return;
    // Cleared only after the rows, because DrawRows reads it to move the cursor once.
    Flags &= ~UIWND_JUSTFOCUSED;
    if (Callback) Callback(this, UIMSG_DRAWN, 0, UserValue);
}

void UIWindow::DrawFrame(int a, int b, int cornerW, int cornerH) {
    const int width = ListWidth();
    const int height = ListHeight();
    if (D3DTexture* corners = FrameImages[3]; corners && cornerW && cornerH) {
        const int w = ImageWidth(corners);
        const int h = ImageHeight(corners);
        DrawPiece(corners, OuterRect.left, OuterRect.top, cornerW, cornerH, 0, 0, cornerW, cornerH);
        DrawPiece(corners, OuterRect.right - cornerW, OuterRect.top, cornerW, cornerH, w - cornerW, 0,
                  cornerW, cornerH);
        DrawPiece(corners, OuterRect.left, OuterRect.bottom - cornerH, cornerW, cornerH, 0, h - cornerH,
                  cornerW, cornerH);
        DrawPiece(corners, OuterRect.right - cornerW, OuterRect.bottom - cornerH, cornerW, cornerH,
                  w - cornerW, h - cornerH, cornerW, cornerH);
    }
    // Without one edge picture the other edges end at the corners.
    const int side = b == 0 ? height - 2 * cornerH : height;
    const int across = a == 0 ? width - 2 * cornerW : width;
    const int sideTop = OuterRect.top + cornerH;
    DrawPiece(FrameImages[1], OuterRect.left, sideTop, a, side, 0, 0, a, side);
    DrawPiece(FrameImages[1], ListRect.right + cornerW - a, sideTop, a, side, a, 0, a, side);
    DrawPiece(FrameImages[2], OuterRect.left + cornerW, OuterRect.top, across, b, 0, 0, across, b);
    DrawPiece(FrameImages[2], OuterRect.left + cornerW, OuterRect.bottom - b, across, b, 0, b, across, b);
}

// Image 4 is used in quarters: thumb caps at the upper left, thumb body at the upper right, down
// arrow at the lower left and up arrow at the lower right.
void UIWindow::DrawScrollBar() {
    // Emptied first, so a part that is not drawn this time has an empty rectangle.
    UpArrowRect = DownArrowRect = ThumbRect = RECT{};
    D3DTexture* bar = FrameImages[4];
    const int height = ListHeight();
    const int content = ContentHeight;
    if (!bar || content <= height) return;
    const int p = ImageWidth(bar);
    const int q = ImageHeight(bar) / 2;
    const int half = p / 2;
    if (!(Flags & (UIWND_NOTHUMB | UIWND_PASSIVE))) {
        // Position and length are in proportion to the content: 400 pixels of rows in a list of
        // 100, scrolled by 200, put the thumb 50 down and 25 long. At the last offset, 300, it
        // ends exactly at the list's bottom.
        const int top = ListRect.top + static_cast<int>(int64_t{ScrollOffset} * height / content);
        const int thumb = static_cast<int>(int64_t{height} * height / content);
        const int capTop = q / 2;
        // Takes the odd pixel: a height of 15 splits into 7 and 8.
        const int capBottom = q - capTop;
        DrawPiece(bar, ListRect.right, top, half, thumb, half, 1, p - half, q - 2);
        DrawPiece(bar, ListRect.right, top - capTop, half, capTop, 0, 0, half, capTop);
        DrawPiece(bar, ListRect.right, top + thumb, half, capBottom, 0, capTop, half, capBottom);
        ThumbRect = RECT{ListRect.right, top - capTop, ListRect.right + half, top + thumb + capBottom};
    }
    if (!(Flags & (UIWND_NOARROWS | UIWND_PASSIVE))) {
        const int x = (ListRect.left + ListRect.right) / 2 - half / 2;
        // Each arrow appears only while there is something further to scroll to on its side.
        if (int64_t{ScrollOffset} + height < content) {
            DrawPiece(bar, x, ListRect.bottom, half, q, 0, q, half, q);
            DownArrowRect = RECT{x, ListRect.bottom, x + half, ListRect.bottom + q};
        }
        if (ScrollOffset >= 1) {
            DrawPiece(bar, x, ListRect.top - q, half, q, half, q, p - half, q);
            UpArrowRect = RECT{x, ListRect.top - q, x + half, ListRect.top};
        }
    }
}

namespace {

// The sign of lfHeight only tells GDI which height is meant, so the size is its absolute value; 0
// falls back to the font's line height.
int FontHeight(const D3DFont& font) {
    const int height = std::abs(static_cast<int>(font.Font.lfHeight));
    return height ? height : static_cast<int>(font.LineHeight);
}

// A record height scaled down by fit / size, keeping its sign and at least 1.
LONG ShrinkTo(LONG value, LONG fit, LONG size) {
    // Also keeps a size of 0 out of the division below.
    if (size <= fit || size <= 0) return value;
    // For example -24 with 60 pixels for a text of 80 gives -18.
    const LONG magnitude =
        std::max<LONG>(1, static_cast<LONG>(int64_t{std::labs(value)} * std::max<LONG>(fit, 0) / size));
    return value < 0 ? -magnitude : magnitude;
}

} // namespace

// Returns a font the window still owns, so the caller must not release it; it may be null when the
// window has none. A shrunk font is made once per row and then reused until ClearItems or
// ReleaseFonts.
D3DFont* UIWindow::RowFont(size_t row, int visibleHeight) {
    if (!ShrinkToFit || row >= ItemFonts.size()) return Font;
    if (ItemFonts[row]) return ItemFonts[row];
    const std::string& text = Items[row].Text;
    SIZE size{};
    if (!Font || !UI_MeasureText(*Font, text.c_str(), static_cast<int>(text.size()), &size)) return Font;
    const LONG listWidth = TextWidth();
    if (size.cx <= listWidth && size.cy <= visibleHeight) return Font;
    LOGFONTA record = FontRecord;
    // A width of 0 leaves the choice to GDI and cannot be scaled, so half the height stands in. A
    // height of 24 starts from 12, and a text of 300 in a list of 200 brings that to 8.
    const LONG width = record.lfWidth ? record.lfWidth : record.lfHeight / 2;
    record.lfWidth = ShrinkTo(width ? width : 1, listWidth, size.cx);
    record.lfHeight = ShrinkTo(record.lfHeight ? record.lfHeight : 1, visibleHeight, size.cy);
    D3DFont* made = nullptr;
    if (FAILED(D3D_CreateFont(&made, &record, kGlyphCache))) {
        if (made) made->Release();
        return Font;
    }
    ItemFonts[row] = made;
    return made;
}

bool UIWindow::DrawRows() {
    const UIWindowHandle self = Handle();
    const UIToolkitState& state = UI_State();
    int scroll = ScrollOffset;
    // Rounded down to a whole row: an offset of 50 with rows of 20 draws from 40.
    if (!(Flags & UIWND_PIXELSCROLL) && RowHeight > 0) scroll = scroll / RowHeight * RowHeight;
    int64_t y = int64_t{ListRect.top} - scroll;
    // The size is read afresh on each pass because the owner may change the list from its
    // callback.
    for (size_t i = 0; i < Items.size(); ++i) {
        if (y >= ListRect.bottom) break;
        const int64_t rowTop = y;
        const int64_t rowBottom = y + RowHeight;
        // Advanced before any skip, so rows above the list still take up their height.
        y = rowBottom;
        if (rowBottom <= ListRect.top) continue;
        const RECT visible{ListRect.left, static_cast<LONG>(std::max<int64_t>(rowTop, ListRect.top)),
                           ListRect.right, static_cast<LONG>(std::min<int64_t>(rowBottom, ListRect.bottom))};

        if (state.Focus == this && !(Flags & UIWND_PASSIVE) && static_cast<int64_t>(i) == Selection &&
            !(Items[i].Flags & UIITEM_NOHIGHLIGHT)) {
            // Brightest at 0 seconds, so a new selection shows at once; it falls to 0 after about
            // 0.79 seconds and is full again after about 1.57.
            const DWORD alpha = static_cast<DWORD>(std::fabs(std::cos(2.0 * state.PulseTimer)) * 255.0);
            Sprite_SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
            D3D_ColorFillRect(&visible, (alpha << 24) | 0xA0);
            // Put back for the texts and for whatever the owner draws in its callback.
            Sprite_SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            if (Flags & UIWND_JUSTFOCUSED) {
                const POINT cursor = Sprite_CursorClientPoint();
                // Keeps the cursor's column where it lies in the row, else brings it 8 pixels
                // inside: in a row from 100 to 300, a cursor at 50 goes to 108.
                const LONG x = std::max<LONG>(visible.left + 8, std::min<LONG>(cursor.x, visible.right - 8));
                Cursor_MoveTo(static_cast<int>(x), static_cast<int>(visible.bottom - 8));
            }
        }

        if (Callback) {
            // Item points into Items, so it is good only until the owner adds or clears rows.
            const UIRowRecord record{static_cast<int32_t>(i),
                                     RECT{ListRect.left, static_cast<LONG>(rowTop),
                                          ListRect.left + Items[i].Measured.right,
                                          static_cast<LONG>(rowTop + RowHeight)},
                                     &Items[i]};
            const int32_t answer =
                Callback(this, UIMSG_DRAWROW, reinterpret_cast<intptr_t>(&record), UserValue);
            // Tested before the answer, since a deleted window must stop the drawing whatever was
            // returned.
            if (!UI_FindWindow(self)) return false;
            if (answer != 0) continue;
            if (i >= Items.size()) break; // the owner emptied the list
        }

        // Looked up after the callback, which may have moved the items in memory.
        const UIWindowItem& item = Items[i];
        if (item.Text.empty()) continue;
        D3DFont* font = RowFont(i, static_cast<int>(visible.bottom - visible.top));
        if (!font) continue;
        int x = ListRect.left + TextIndent;
        if (item.Flags & UIITEM_CENTRED) {
            SIZE extent{};
            font->GetExtent(&extent, item.Text.c_str());
            // Centred in the space right of the indent, using the row's own font: a list of 210
            // with an indent of 10 and a text of 100 starts 60 from the left.
            x += (static_cast<int>(TextWidth()) - static_cast<int>(extent.cx)) / 2;
        }
        // Centred in the visible part of the row: a font of 14 in 20 visible pixels starts 3 down.
        const int textY =
            visible.top + (static_cast<int>(visible.bottom - visible.top) - FontHeight(*font)) / 2;
        font->SetColor(item.Colour);
        font->Draw(x, textY, item.Text.c_str(), &visible);
    }
    return true;
}
