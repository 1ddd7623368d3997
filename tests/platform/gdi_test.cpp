// Fonts, text extents, glyph bitmaps and the family list, over the faces
// installed on the machine (a face covering simplified Chinese included).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/debug.h"

namespace {

// "黑体", "黑", "文泉驿正黑" in code page 936.
const char kHeiti[] = "\xBA\xDA\xCC\xE5";
// Each character takes two bytes, and the text calls count bytes: 2 for this one, 4 for the pair
// above.
const char kHei[] = "\xBA\xDA";
const char kZenHei[] = "\xCE\xC4\xC8\xAA\xE6\xE4\xD5\xFD\xBA\xDA";

// A positive height asks for a cell height, a negative one for the character height without
// internal leading, and 0 for the default. The record starts zeroed and the copy stops one byte
// short, so the face always ends in a NUL.
LOGFONTA Record(const char* face, BYTE charset, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Lines the layer writes to the debugger output while it lives.
class LogCapture {
  public:
    // Must be made before the font whose messages are wanted, as it sees only what is written
    // during its life.
    LogCapture() { Plat_SetDebugOutputSink(&LogCapture::Take, this); }
    // Clears the sink without restoring an earlier one, so two captures must not overlap.
    ~LogCapture() { Plat_SetDebugOutputSink(nullptr, nullptr); }
    std::vector<std::string> lines;

  private:
    static void Take(const char* text, void* user) { static_cast<LogCapture*>(user)->lines.push_back(text); }
};

// A memory context with a font and a top-down DIB section, white on black.
class Canvas {
  public:
    // Nothing here stops at a failed call, so a test must check Ready() before it touches the
    // pixels.
    Canvas(const LOGFONTA& record, int width, int height, bool topDown = true)
        : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        font_ = CreateFontIndirectA(&record);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory; a positive one puts the bottom row
        // first.
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // The pixels belong to the bitmap, so `bits_` is valid only until the bitmap is deleted.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        // The previous objects are kept because the destructor has to select them back before the
        // new ones can be deleted.
        oldFont_ = SelectObject(dc_, font_);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        SetMapMode(dc_, MM_TEXT);
        // White on black makes each lit pixel's value its glyph coverage, and an untouched pixel
        // 0.
        SetTextColor(dc_, RGB(255, 255, 255));
        SetBkColor(dc_, RGB(0, 0, 0));
        SetTextAlign(dc_, TA_LEFT);
    }
    ~Canvas() {
        // Deselects first: an object still selected in a context refuses deletion.
        SelectObject(dc_, oldBitmap_);
        SelectObject(dc_, oldFont_);
        DeleteObject(bitmap_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    bool Ready() const { return dc_ && font_ && bitmap_ && bits_; }
    HDC dc() const { return dc_; }
    // The index is a row in memory, which equals the screen row only for a top-down section. At 32
    // bits a pixel the rows need no padding, so the width is the stride. Neither coordinate is
    // checked.
    std::uint32_t At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }
    // Reads by position in memory, for tests of the row order itself.
    std::uint32_t Memory(size_t index) const { return bits_[index]; }
    // Bounds of the lit pixels; empty when none.
    RECT Lit() const {
        // Starts inside out, so the first lit pixel sets all four sides. Right and bottom are
        // exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}.
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        // The highest byte of a pixel is not part of its colour and is left out of the test.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) & 0x00FFFFFF) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // The left side never moved, so no pixel was lit.
        if (r.left == INT_MAX) return {0, 0, 0, 0};
        return r;
    }

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

// Shared edges count as inside. The empty result of Lit() sits at the origin, so it fails against
// a rectangle that starts further in.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The three lists run in parallel: the same index in each belongs to one callback.
struct Listed {
    std::vector<std::string> faces;
    std::vector<BYTE> charsets;
    std::vector<std::string> scripts;
};

// The enumeration hands over an ENUMLOGFONTEXA whose first member is the LOGFONTA, so the cast
// reaches the script name behind it. Returning 1 asks for the next family.
int CollectFamily(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM user) {
    auto* listed = reinterpret_cast<Listed*>(user);
    const auto* entry = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    listed->faces.push_back(entry->elfLogFont.lfFaceName);
    listed->charsets.push_back(entry->elfLogFont.lfCharSet);
    listed->scripts.push_back(reinterpret_cast<const char*>(entry->elfScript));
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    EXPECT_GT(metrics->tmHeight, 0);
    return 1;
}

// Counts its calls and returns 0, which ends the enumeration.
int StopAtFirst(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM user) {
    ++*reinterpret_cast<int*>(user);
    return 0;
}

// An empty face asks for all families of the character set; a name limits the list to that family.
Listed Enumerate(const char* face, BYTE charset) {
    Listed listed;
    LOGFONTA filter{};
    filter.lfCharSet = charset;
    std::strncpy(filter.lfFaceName, face, LF_FACESIZE - 1);
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(dc, &filter, CollectFamily, reinterpret_cast<LPARAM>(&listed), 0);
    ReleaseDC(nullptr, dc);
    return listed;
}

TEST(GdiFont, MissingFaceFallsBackToAFaceCoveringTheCharacterSetWithOneLogLine) {
    LogCapture log;
    LOGFONTA record = Record(kHeiti, GB2312_CHARSET, -20);
    {
        // The inner scope ends the canvas before the log is counted, so making, using and deleting
        // the font together may give only one line.
        Canvas canvas(record, 64, 40);
        ASSERT_TRUE(canvas.Ready());
        ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, ETO_OPAQUE, nullptr, kHei, 2, nullptr));
        const RECT lit = canvas.Lit();
        // The characters are about 20 pixels wide at this height, so a lit width above 10 needs a
        // real glyph.
        EXPECT_GT(lit.right - lit.left, 10) << "the Chinese glyph is drawn, not a box of the default glyph";
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("CreateFontIndirectA"), std::string::npos);
    EXPECT_NE(log.lines[0].find(kHeiti), std::string::npos);

    // The same request again is not logged again.
    HFONT again = CreateFontIndirectA(&record);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(DeleteObject(again));
    EXPECT_EQ(log.lines.size(), 1u);
}

// The text of the double-byte sets is laid out with Western letters in half
// a cell, as the system's own Chinese faces draw them: a stand-in for a face
// that is not installed draws them so too, where an installed face does,
// while a face that is installed is taken as it is.
TEST(GdiFont, AStandInForAChineseFaceHasHalfWidthWesternLetters) {
    // Measures a narrow letter, a wide letter and one Chinese character, which is enough to tell a
    // half-width design from a proportional one.
    const auto widths = [](const char* face) {
        LOGFONTA record = Record(face, GB2312_CHARSET, -20);
        HFONT font = CreateFontIndirectA(&record);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE narrow{}, wide{}, han{};
        GetTextExtentPoint32A(dc, "i", 1, &narrow);
        GetTextExtentPoint32A(dc, "M", 1, &wide);
        GetTextExtentPoint32A(dc, kHei, 2, &han);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return std::tuple{narrow.cx, wide.cx, han.cx};
    };
    // With half-width letters "i" and "M" share one width and two of them fill a Chinese cell,
    // such as 10, 10 and 20.
    const auto [i, m, hei] = widths(kHeiti);
    EXPECT_EQ(i, m);
    EXPECT_EQ(2 * i, hei);
    const auto [ownI, ownM, ownHei] = widths("WenQuanYi Zen Hei");
    EXPECT_LT(ownI, ownM) << "the installed face asked for by name keeps its own letters";
}

TEST(GdiFont, InstalledFacesByEitherNameAreTakenWithoutALogLine) {
    LogCapture log;
    // The same family under its English name and under its Chinese name in code page 936.
    for (const char* face : {"WenQuanYi Zen Hei", kZenHei}) {
        LOGFONTA record = Record(face, GB2312_CHARSET, -18);
        HFONT font = CreateFontIndirectA(&record);
        ASSERT_NE(font, nullptr) << face;
        EXPECT_TRUE(DeleteObject(font));
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST(GdiFont, WesternFaceAskedForByAWindowsNameDrawsLatinText) {
    Canvas canvas(Record("Arial", ANSI_CHARSET, -16, FW_BOLD), 64, 32);
    ASSERT_TRUE(canvas.Ready());
    ASSERT_TRUE(ExtTextOutA(canvas.dc(), 2, 2, 0, nullptr, "Hp", 2, nullptr));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "Hp", 2, &size));
    const RECT lit = canvas.Lit();
    EXPECT_GT(lit.right, lit.left);
    // The text starts at (2, 2), so its bounds do too. One pixel past the extent is allowed on the
    // right.
    EXPECT_TRUE(Inside(lit, {2, 2, 2 + size.cx + 1, 2 + size.cy}));
}

TEST(GdiFont, HeightsFollowTheCellAndCharacterRules) {
    struct Case {
        LONG height;
        LONG cell;    // 0: not checked
        LONG em;      // cell minus internal leading; 0: not checked
        bool clamped; // far out of range
    };
    // The sign decides which figure is fixed, so each case checks one of the two: 20 is the whole
    // cell, -20 the character height, and 0 gives a cell of 16. INT_MIN has no positive
    // counterpart in a LONG, so the height has to be limited before its sign is changed; both
    // extremes end at 2048.
    const Case cases[] = {
        {20, 20, 0, false}, {-20, 0, 20, false}, {0, 16, 0, false},        {1, 1, 0, false},
        {-1, 0, 1, false},  {-2, 0, 2, false},   {INT_MIN, 0, 2048, true}, {INT_MAX, 0, 2048, true},
    };
    for (const Case& c : cases) {
        LOGFONTA record = Record("WenQuanYi Zen Hei", GB2312_CHARSET, c.height);
        HFONT font = CreateFontIndirectA(&record);
        ASSERT_NE(font, nullptr) << c.height;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_GE(tm.tmHeight, 1);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        if (c.cell) {
            EXPECT_EQ(tm.tmHeight, c.cell) << c.height;
        }
        if (c.em) {
            // The character height is the cell height without the internal leading.
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.em) << c.height;
        }
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, "a", 1, &size));
        // The extent's height is that of the line and does not depend on the letters measured.
        EXPECT_EQ(size.cy, tm.tmHeight);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
}

TEST(GdiFont, WidthSetsTheAverageCharacterAndScalesTheGlyphs) {
    // The double-byte sets' average is the half-width character: width 10
    // makes a full-width glyph 20 wide.
    LOGFONTA record = Record("WenQuanYi Zen Hei", GB2312_CHARSET, 20);
    record.lfWidth = 10;
    HFONT font = CreateFontIndirectA(&record);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, 10);
    // The width stretches the glyphs sideways only; the cell keeps its 20 pixels.
    EXPECT_EQ(tm.tmHeight, 20);
    SIZE size{};
    // Four bytes are two full-width characters of 20 each.
    ASSERT_TRUE(GetTextExtentPoint32A(dc, kHeiti, 4, &size));
    EXPECT_EQ(size.cx, 40);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(GdiText, ExtentsOfAsciiAndDoubleByteTextInAKnownFace) {
    LOGFONTA record = Record("WenQuanYi Zen Hei Mono", GB2312_CHARSET, -20);
    HFONT font = CreateFontIndirectA(&record);
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    struct Case {
        const char* text;
        int count;
        LONG width;
    };
    // At a character height of 20 a half-width letter takes 10 and a full-width one 20, so the
    // mixed text is 10 + 20 + 10 = 40. Its literal is split so that the "b" is not read as part of
    // the hex escape.
    const Case cases[] = {
        {"abcd", 4, 40}, // half-width
        {kHeiti, 4, 40}, // two full-width characters
        {"a\xBA\xDA"
         "b",
         4, 40},
        {"", 0, 0},
        {kHeiti, 2, 20}, // the count cuts the text
    };
    for (const Case& c : cases) {
        // Starts at -1, so even the 0 expected for empty text has to be written by the call.
        SIZE size{-1, -1};
        ASSERT_TRUE(GetTextExtentPoint32A(dc, c.text, c.count, &size)) << c.text;
        EXPECT_EQ(size.cx, c.width) << c.text;
        EXPECT_EQ(size.cy, tm.tmHeight) << c.text;
    }
    // A lead byte alone is measured as one character.
    SIZE lead{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, "\xA1\xA1", 1, &lead));
    EXPECT_GT(lead.cx, 0);
    // A negative count is an error, unlike a count of 0, which measures as nothing.
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "a", -1, &lead));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(GdiText, GlyphLandsInsideItsExtentAsGreyLevels) {
    Canvas canvas(Record("WenQuanYi Zen Hei", GB2312_CHARSET, 24), 80, 48);
    ASSERT_TRUE(canvas.Ready());
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), kHei, 2, &size));
    ASSERT_TRUE(ExtTextOutA(canvas.dc(), 10, 8, ETO_OPAQUE, nullptr, kHei, 2, nullptr));
    // GDI may hold drawing calls back, so they are flushed before the pixels are read from memory
    // directly.
    ASSERT_TRUE(GdiFlush());
    const RECT lit = canvas.Lit();
    EXPECT_GT(lit.right - lit.left, size.cx / 2);
    EXPECT_TRUE(Inside(lit, {10, 8, 10 + size.cx, 8 + size.cy}))
        << lit.left << "," << lit.top << "," << lit.right << "," << lit.bottom;

    // Both kinds of pixel must turn up: in-between levels at the edges and full white in the
    // strokes.
    bool partial = false;
    bool full = false;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) {
            const std::uint32_t p = canvas.At(x, y);
            const unsigned blue = p & 0xFF;
            // White text on black must give equal blue, green and red; a difference would mean
            // colour fringes or swapped channels.
            EXPECT_EQ((p >> 8) & 0xFF, blue);
            EXPECT_EQ((p >> 16) & 0xFF, blue);
            EXPECT_EQ(p >> 24, 0u);
            partial |= blue > 0 && blue < 255;
            full |= blue == 255;
        }
    EXPECT_TRUE(partial) << "antialiased edges";
    EXPECT_TRUE(full);
}

TEST(GdiText, NonAntialiasedQualityDrawsOnlyFullPixels) {
    LOGFONTA record = Record("WenQuanYi Zen Hei", GB2312_CHARSET, 24);
    record.lfQuality = NONANTIALIASED_QUALITY;
    Canvas canvas(record, 48, 32);
    ASSERT_TRUE(canvas.Ready());
    ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, kHei, 2, nullptr));
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const unsigned blue = canvas.At(x, y) & 0xFF;
            EXPECT_TRUE(blue == 0 || blue == 255);
            lit += blue != 0;
        }
    // An empty canvas would pass the check above, so some pixels have to be lit.
    EXPECT_GT(lit, 20);
}

TEST(GdiText, OpaqueRectangleClippingAndColours) {
    Canvas canvas(Record("WenQuanYi Zen Hei", GB2312_CHARSET, 20), 40, 30);
    ASSERT_TRUE(canvas.Ready());
    // Three different values expose a swapped order. A COLORREF has red in its lowest byte
    // (0x00302010 here), while the pixel has blue there (0x00102030).
    SetBkColor(canvas.dc(), RGB(0x10, 0x20, 0x30));
    // Right and bottom are exclusive: (14, 9) is filled and (15, 9) is not.
    const RECT fill{5, 5, 15, 10};
    // With no text at all, the opaque flag still fills the rectangle.
    ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, ETO_OPAQUE, &fill, "", 0, nullptr));
    EXPECT_EQ(canvas.At(5, 5), 0x00102030u) << "blue, green, red from the lowest byte";
    EXPECT_EQ(canvas.At(14, 9), 0x00102030u);
    EXPECT_EQ(canvas.At(15, 9), 0u);
    EXPECT_EQ(canvas.At(4, 5), 0u);

    // A clipped glyph stays inside the rectangle, cell background included.
    Canvas clipped(Record("WenQuanYi Zen Hei", GB2312_CHARSET, 20), 40, 30);
    // A background other than black counts as lit, so Lit() also shows whether the cell's
    // background crossed the clip.
    SetBkColor(clipped.dc(), RGB(0, 0, 0x40));
    // Eight pixels cut through the glyph, whose cell is wider than that.
    const RECT clip{0, 0, 8, 30};
    ASSERT_TRUE(ExtTextOutA(clipped.dc(), 0, 0, ETO_CLIPPED, &clip, kHei, 2, nullptr));
    const RECT lit = clipped.Lit();
    EXPECT_TRUE(Inside(lit, clip));
    EXPECT_EQ(clipped.At(0, 0), 0x00000040u) << "the cell's background";
}

TEST(GdiText, BottomUpSectionsKeepTheirLastRowFirst) {
    Canvas canvas(Record("WenQuanYi Zen Hei", GB2312_CHARSET, 16), 16, 32, false);
    ASSERT_TRUE(canvas.Ready());
    SetBkColor(canvas.dc(), RGB(255, 0, 0));
    // One row is enough to tell which end of the memory the top of the picture is at.
    const RECT top{0, 0, 16, 1};
    ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, ETO_OPAQUE, &top, "", 0, nullptr));
    // Index 31 * 16 = 496 is the first pixel of the last of 32 rows.
    EXPECT_EQ(canvas.Memory(31 * 16), 0x00FF0000u) << "screen row 0 is the last row in memory";
    EXPECT_EQ(canvas.Memory(0), 0u);
}

TEST(GdiText, DrawingCallsRefuseBadArguments) {
    Canvas canvas(Record("WenQuanYi Zen Hei", GB2312_CHARSET, 16), 16, 16);
    ASSERT_TRUE(canvas.Ready());
    SIZE size{};
    // The address of a local variable, which was never given out as a context; each call has to
    // refuse it.
    HDC stranger = reinterpret_cast<HDC>(&size);
    EXPECT_FALSE(GetTextExtentPoint32A(stranger, "a", 1, &size));
    EXPECT_FALSE(ExtTextOutA(stranger, 0, 0, 0, nullptr, "a", 1, nullptr));
    EXPECT_FALSE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, nullptr, 1, nullptr));
    EXPECT_FALSE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, "a", 100000, nullptr));
    EXPECT_EQ(SetTextColor(stranger, 0), CLR_INVALID);
    EXPECT_EQ(SetMapMode(canvas.dc(), 2), 0) << "only MM_TEXT";
    // Far outside the section, and a lead byte cut off by the count.
    EXPECT_TRUE(ExtTextOutA(canvas.dc(), -100000, INT_MAX - 5, 0, nullptr, "ab", 2, nullptr));
    EXPECT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, "\xBA", 1, nullptr));
    // One advance for each byte, not for each character: the text has three characters but four
    // entries.
    const INT dx[4] = {3, 3, 3, 3};
    EXPECT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr,
                            "a\xBA\xDA"
                            "b",
                            4, dx));
}

TEST(GdiObjects, SectionsAreOnly32BitInMemoryOfASaneSize) {
    struct Case {
        LONG width;
        LONG height;
        WORD bits;
        DWORD compression;
        bool made;
    };
    // Only 32-bit uncompressed sections are made, in either row order. A width must be positive
    // and a height not 0. 100000 by 100000 pixels would need 40,000,000,000 bytes, and INT_MIN
    // cannot be negated to get a row count.
    const Case cases[] = {
        {16, -16, 32, BI_RGB, true}, {16, 16, 32, BI_RGB, true},           {16, -16, 24, BI_RGB, false},
        {16, -16, 32, 3, false},     {0, -16, 32, BI_RGB, false},          {16, 0, 32, BI_RGB, false},
        {-4, 4, 32, BI_RGB, false},  {100000, -100000, 32, BI_RGB, false}, {16, INT_MIN, 32, BI_RGB, false},
    };
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
        // Starts as something other than null, so a refused call has to clear it.
        void* bits = reinterpret_cast<void*>(1);
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(bitmap != nullptr, c.made) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(bits != nullptr, c.made);
        if (bitmap) {
            // The last pixel of the section; both cases that succeed are 16 by 16, so this is
            // index 255.
            EXPECT_EQ(static_cast<std::uint32_t*>(bits)[c.width * 16 - 1], 0u) << "zeroed";
            EXPECT_TRUE(DeleteObject(bitmap));
        }
    }
}

TEST(GdiObjects, SelectedObjectsStayUntilDeselected) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(first, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    LOGFONTA record = Record("WenQuanYi Zen Hei", GB2312_CHARSET, 12);
    HFONT font = CreateFontIndirectA(&record);

    // A new context already holds a default bitmap and font. They are kept, as selecting them back
    // is the way to release the test's own objects.
    HGDIOBJ stockBitmap = SelectObject(first, bitmap);
    ASSERT_NE(stockBitmap, nullptr);
    // The refusal leaves the bitmap in the first context, as the exchange further down confirms.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "one context at a time";
    HGDIOBJ stockFont = SelectObject(first, font);
    ASSERT_NE(stockFont, nullptr);
    // Still selected, so neither object is deleted and both remain usable.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(font));

    // Selecting returns what was selected before, here the test's own object, which is then free
    // to be deleted.
    EXPECT_EQ(SelectObject(first, stockBitmap), bitmap);
    EXPECT_EQ(SelectObject(first, stockFont), font);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(font));
    // A handle that is already deleted is refused, and the same holds for the contexts below.
    EXPECT_FALSE(DeleteObject(font)) << "already gone";
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(first));
    EXPECT_EQ(ReleaseDC(nullptr, second), 0);
}

TEST(GdiBadInput, FacesThatAreEmptyUnterminatedOrUnknownStillDraw) {
    LOGFONTA unterminated = Record("", GB2312_CHARSET, 20);
    // Overwrites the NUL as well, so reading the name has to stop at the end of the field.
    std::memset(unterminated.lfFaceName, 'Q', LF_FACESIZE);
    const LOGFONTA records[] = {
        Record("", GB2312_CHARSET, 20), unterminated, Record("No Such Face Here", GB2312_CHARSET, 0),
        Record("\xFF\xFF\xFF", GB2312_CHARSET, 20), // not text in the code page
    };
    for (const LOGFONTA& record : records) {
        // A new capture for each record, so each has to log its own substitution exactly once.
        LogCapture log;
        {
            Canvas canvas(record, 48, 32);
            ASSERT_TRUE(canvas.Ready());
            ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, kHei, 2, nullptr));
            const RECT lit = canvas.Lit();
            EXPECT_GT(lit.right - lit.left, 5);
        }
        // The length is bounded because one of the names has no NUL.
        EXPECT_EQ(log.lines.size(), 1u) << std::string(record.lfFaceName, strnlen(record.lfFaceName, 32));
    }
}

TEST(GdiFamilies, ChineseSetListsTheInstalledFaceByItsChineseName) {
    const Listed listed = Enumerate("", GB2312_CHARSET);
    ASSERT_FALSE(listed.faces.empty());
    bool found = false;
    for (size_t i = 0; i < listed.faces.size(); ++i) {
        found |= listed.faces[i] == kZenHei;
        EXPECT_EQ(listed.charsets[i], GB2312_CHARSET);
        EXPECT_EQ(listed.scripts[i], "CHINESE_GB2312");
        // Windows marks the vertical variant of a face with a leading '@'; those stay out of this
        // list.
        EXPECT_NE(listed.faces[i][0], '@');
        // Short enough to fit a face field together with its NUL.
        EXPECT_LT(listed.faces[i].size(), 32u);
    }
    EXPECT_TRUE(found);
    // The face chosen from the list makes a font without substitution.
    LogCapture log;
    // Takes the name in the form the list gives it, so a choice from the list leads back to the
    // same face.
    LOGFONTA record = Record(kZenHei, GB2312_CHARSET, -16);
    HFONT font = CreateFontIndirectA(&record);
    EXPECT_NE(font, nullptr);
    DeleteObject(font);
    EXPECT_TRUE(log.lines.empty());
}

TEST(GdiFamilies, FiltersByCharacterSetAndFaceAndStopsOnRequest) {
    const Listed western = Enumerate("", ANSI_CHARSET);
    bool sans = false;
    for (const std::string& face : western.faces)
        sans |= face == "DejaVu Sans";
    EXPECT_TRUE(sans);
    // The face from the Chinese list may be offered here too, but not under its Chinese name.
    for (const std::string& face : western.faces)
        EXPECT_NE(face, kZenHei) << "Western names for Western text";

    // With both a name and one character set given, the family appears once.
    const Listed one = Enumerate("DejaVu Sans", ANSI_CHARSET);
    ASSERT_EQ(one.faces.size(), 1u);
    EXPECT_EQ(one.faces[0], "DejaVu Sans");
    EXPECT_TRUE(Enumerate("DejaVu Sans", GB2312_CHARSET).faces.empty()) << "no Chinese in that face";

    // DEFAULT_CHARSET lists each family once per set it covers.
    const Listed all = Enumerate(kZenHei, DEFAULT_CHARSET);
    // The Chinese face covers at least one more set, so it comes up more than once.
    EXPECT_GE(all.faces.size(), 2u);

    int calls = 0;
    LOGFONTA filter{};
    filter.lfCharSet = ANSI_CHARSET;
    HDC dc = GetDC(nullptr);
    // The result is the callback's last return value, so stopping at the first family gives 0
    // after one call.
    EXPECT_EQ(EnumFontFamiliesExA(dc, &filter, StopAtFirst, reinterpret_cast<LPARAM>(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    // A null filter has to be refused before any callback: StopAtFirst would write through the
    // null `user` passed here.
    EXPECT_EQ(EnumFontFamiliesExA(dc, nullptr, StopAtFirst, 0, 0), 0);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

} // namespace
