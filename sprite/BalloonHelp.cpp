/*
 * Lays out and draws speech balloons and keeps them in one shared list. UI_CreateBalloon loads the
 * pictures and the font, measures the text and fixes the rectangle once; Draw then works from that
 * stored rectangle and splits the text again. The constructor and destructor keep the list in step
 * with the living balloons. In each frame the marks have to be cleared before any balloon is
 * drawn, so that the pending pass at the end draws just those that nobody has drawn yet.
 */
#include "sprite/BalloonHelp.h"

#include <algorithm>
#include <cmath>

#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "platform/win32/codepage.h"
#include "sprite/SpriteCommon.h"
#include "sprite/TextMeasure.h"
#include "sprite/UIToolkitState.h"

namespace {

constexpr D3DCOLOR kTitleColour = 0xFF40C0FF;
constexpr D3DCOLOR kTitleShadow = 0xFF000000;
constexpr D3DCOLOR kTextColour = 0xFF000000;

// Where a bracketed markup that starts at p ends (past its "]", or the end of the text).
const char* SkipMarkup(const char* p) {
    // An opening bracket without its "]" swallows the rest of the text, and the result then points
    // at the terminating zero, which ends the callers' loops.
    const char* q = p + 1;
    while (*q && *q != ']')
        q = CharNextA(q);
    return *q ? q + 1 : q;
}

LOGFONTA BoldFont() {
    LOGFONTA record = MessageFont;
    record.lfHeight = 20;
    record.lfWeight = FW_BOLD;
    return record;
}

// The source edges are passed on as given, so a source bottom above its top turns the picture
// upside down; the tail of a balloon below its anchor relies on this.
void DrawPiece(D3DTexture* texture, float l, float t, float r, float b, float sl, float st, float sr,
               float sb) {
    const FRect dest(l, t, r, b);
    const FRect src(sl, st, sr, sb);
    texture->DrawRect(&dest, &src, 0xFFFFFFFF);
}

} // namespace

std::vector<std::string> Balloon_SplitLines(const char* text) {
    // The list starts with one empty line, so null or empty text still counts as one line. "a/b"
    // gives two lines, "a/" gives "a" and an empty one, and "[x/y]a/b" gives "[x/y]a" and "b".
    std::vector<std::string> lines(1);
    if (!text) return lines;
    const char* p = text;
    while (*p) {
        if (*p == '[') {
            const char* end = SkipMarkup(p);
            lines.back().append(p, end);
            p = end;
        } else if (*p == '/' || *p == '\n') {
            lines.emplace_back();
            ++p;
        } else {
            // Copies a double-byte character whole; stepping by single bytes could take its second
            // byte for a "[".
            const char* next = CharNextA(p);
            lines.back().append(p, next);
            p = next;
        }
    }
    return lines;
}

std::string Balloon_StripMarkup(const std::string& line) {
    std::string out;
    const char* p = line.c_str();
    while (*p) {
        if (*p == '[') {
            p = SkipMarkup(p);
            continue;
        }
        const char* next = CharNextA(p);
        out.append(p, next);
        p = next;
    }
    return out;
}

const std::vector<BalloonHelp*>& UI_BalloonList() {
    return UI_State().Balloons;
}

BalloonHelp::BalloonHelp()
    : FrameImage(nullptr), Icon(nullptr), Font(nullptr), Flags(0), AnchorX(0), AnchorY(0), LongestLine(0),
      LineCount(0), Rect{}, LineHeight(0) {
    UI_State().Balloons.push_back(this);
}

// Deleting a balloon is all it takes to close it: it leaves the list, and the toolkit's
// ItemBalloon is cleared if it pointed here. Since the list changes, do not delete balloons while
// walking it.
BalloonHelp::~BalloonHelp() {
    if (FrameImage) FrameImage->Release();
    if (Icon) Icon->Release();
    if (Font) Font->Release();
    UIToolkitState& state = UI_State();
    std::erase(state.Balloons, this);
    if (state.ItemBalloon == this) state.ItemBalloon = nullptr;
}

BalloonHelp* UI_CreateBalloon(int32_t anchorX, int32_t anchorY, const char* title, const char* text,
                              const char* icon) {
    BalloonHelp* balloon = new BalloonHelp();
    // Layout may stop halfway; the destructor releases whatever was loaded by then and takes the
    // balloon off the list again.
    if (!balloon->Layout(anchorX, anchorY, title, text, icon)) {
        delete balloon;
        return nullptr;
    }
    return balloon;
}

int BalloonHelp::Layout(int32_t x, int32_t y, const char* title, const char* text, const char* icon) {
    FrameImage = Sprite_LoadTexture(File_MakePath(PATH_BMP, "baloon"));
    if (!FrameImage) return 0;
    if (icon && *icon) {
        Icon = Sprite_LoadTexture(File_MakePath(PATH_BMP, icon));
        if (!Icon) return 0;
    }
    const LOGFONTA record = BoldFont();
    if (FAILED(D3D_CreateFont(&Font, &record, 256))) return 0;

    const std::vector<std::string> lines = Balloon_SplitLines(text);
    LineCount = static_cast<int32_t>(lines.size());
    // A single line beside an icon still gets the height of two. The count serves the height of
    // the panel, while Draw goes by the split text.
    if (Icon) LineCount = std::max(LineCount, 2);
    if (title && *title) Title = title;
    Text = text ? text : "";
    AnchorX = x;
    AnchorY = y;

    const int tw = static_cast<int>(FrameImage->ImageWidth / 4);
    const int th = static_cast<int>(FrameImage->ImageHeight / 4);

    // The widest line sets the width, each measured on its own, in the font
    // that draws it: its cells are wider than the face's own advances.
    LONG textWidth = 0;
    LONG textHeight = 0;
    LongestLine = 0;
    for (const std::string& line : lines) {
        // The text is stored with its markup for drawing, so the markup has to be stripped here or
        // it would widen the panel.
        const std::string plain = Balloon_StripMarkup(line);
        LongestLine = std::max(LongestLine, static_cast<int32_t>(plain.size()));
        SIZE size{};
        if (!UI_MeasureText(*Font, plain.c_str(), static_cast<int>(plain.size()), &size)) return 0;
        textWidth = std::max(textWidth, size.cx);
        textHeight = std::max(textHeight, size.cy);
    }
    // A fifth is added as line spacing and the fraction dropped: a text height of 22 gives 26.
    LineHeight = static_cast<int32_t>(1.2 * textHeight);

    // One tile of margin on either side, plus four tiles for the icon. In the height, two of the
    // three tiles are the body's margins and the third is left to the tail.
    const int width = static_cast<int>(textWidth) + (Icon ? 6 : 2) * tw;
    const int height = LineHeight * (LineCount + (Title ? 1 : 0)) + 3 * th;
    int left = x - width / 2;
    // With a screen width of 800, an anchor at 790 and a width of 100, left goes from 740 to 700.
    // The test against 0 comes last, so a panel wider than the screen keeps its left edge visible.
    if (left + width > ScreenWidth) left = ScreenWidth - width;
    if (left < 0) left = 0;
    // Normally the panel ends at the anchor: y 300 and height 100 give 200 to 300. At y 60 it does
    // not fit above, so with 8-pixel tiles and 26-pixel lines it starts at 94, which leaves room
    // for the tail.
    int top = y < height ? y + th + LineHeight : y - height;
    Rect = RECT{left, top, left + width, top + height};
    return 1;
}

int BalloonHelp::Draw() {
    // Set before the early return, so a balloon without frame or font also counts as drawn in this
    // frame.
    Flags |= 1;
    if (!FrameImage || !Font) return 1;
    Sprite_SetAddress(D3DTADDRESS_WRAP);
    Sprite_SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Sprite_SetFilter(D3DTEXF_POINT);

    const float tw = static_cast<float>(FrameImage->ImageWidth / 4);
    const float th = static_cast<float>(FrameImage->ImageHeight / 4);
    const float l = static_cast<float>(Rect.left);
    const float t = static_cast<float>(Rect.top);
    const float r = static_cast<float>(Rect.right);
    const float b = static_cast<float>(Rect.bottom) - th; // the body leaves the last tile row to the tail

    // Nine-slice body from columns 0 to 2, rows 0 to 2.
    const float cols[4] = {0, tw, 2 * tw, 3 * tw};
    const float rows[4] = {0, th, 2 * th, 3 * th};
    // The corners keep their tile size; the middle column and row stretch to fill what is left.
    const float xs[4] = {l, l + tw, r - tw, r};
    const float ys[4] = {t, t + th, b - th, b};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            DrawPiece(FrameImage, xs[col], ys[row], xs[col + 1], ys[row + 1], cols[col], rows[row],
                      cols[col + 1], rows[row + 1]);

    // The tail, one tile wide and two high, centred on the anchor.
    const float tailLeft = static_cast<float>(AnchorX) - std::floor(tw / 2);
    if (IsBelowAnchor()) {
        // The lower half of the tail covers the body's top border. The source rows run from 2 * th
        // to 0, which flips the tail to point up.
        const float top = t - th - 1;
        DrawPiece(FrameImage, tailLeft, top, tailLeft + tw, top + 2 * th, 3 * tw, 2 * th, 4 * tw, 0);
    } else {
        // The upper half covers the body's bottom border and the tip ends at Rect.bottom, which is
        // the anchor's height here.
        DrawPiece(FrameImage, tailLeft, b - th, tailLeft + tw, b + th, 3 * tw, 0, 4 * tw, 2 * th);
    }
    Sprite_SetAddress(D3DTADDRESS_CLAMP);

    const int itw = static_cast<int>(tw);
    const int ith = static_cast<int>(th);
    // Matches the margins in Layout: the icon fills tiles 1 to 4, so the text starts at tile 5.
    const int x = Rect.left + (Icon ? 5 : 1) * itw;
    int y = Rect.top + ith;
    if (Title) {
        Font->SetColor(kTitleShadow);
        Font->Draw(x + 1, y + 1, Title->c_str(), nullptr);
        Font->SetColor(kTitleColour);
        Font->Draw(x, y, Title->c_str(), nullptr);
        y += LineHeight;
    }
    Font->SetColor(kTextColour);
    for (const std::string& line : Balloon_SplitLines(Text.c_str())) {
        if (line.empty()) continue;
        Font->Draw(x, y, line.c_str(), nullptr);
        y += LineHeight;
    }

    if (Icon) {
        // The icon is scaled to four by four tiles whatever its own size and is placed from the
        // bottom up, so extra lines of text leave free room above it.
        const int bottom = Rect.bottom - static_cast<int>(1.4 * th);
        const RECT dest{Rect.left + itw, bottom - 4 * ith, Rect.left + 5 * itw, bottom};
        const RECT src{0, 0, static_cast<LONG>(Icon->ImageWidth), static_cast<LONG>(Icon->ImageHeight)};
        Icon->DrawRectI(&dest, &src, 0xFFFFFFFF);
    }
    return 1;
}

// Has to run once a frame before the drawing; a mark left set would keep its balloon out of
// UI_DrawPendingBalloons.
void UI_ClearBalloonMarks() {
    for (BalloonHelp* balloon : UI_State().Balloons)
        balloon->Flags &= ~1;
}

void UI_DrawPendingBalloons() {
    // Drawing runs no callbacks, so the list stays as it is.
    for (BalloonHelp* balloon : UI_State().Balloons)
        if (!(balloon->Flags & 1)) balloon->Draw();
}
