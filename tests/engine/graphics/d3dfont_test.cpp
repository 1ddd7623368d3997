/*
 * Checks how D3DFont measures and draws text without needing a screen. Fonts are created from
 * LOGFONTA records, text goes through GetExtent or Draw, and the null device records the draws.
 * The fixture turns those records back into pixel rectangles, texel rectangles and colours, and
 * looks a texel rectangle up in the font's sheet to find the character it shows. A test that
 * counts glyphs after several draws clears the records in between. Fonts live in one shared list,
 * which the fixture's teardown empties after each test.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/D3DFont.h"
#include "engine/graphics/FontRecords.h"
#include "platform/d3d9/dxerr.h"
#include "tests/engine/D3DFixture.h"

namespace {

const char kHeiti[] = "\xBA\xDA\xCC\xE5"; // the records' face, in code page 936

// lfWidth stays 0, which matters to the sharing test, since a created font may store a different
// width.
LOGFONTA Record(LONG height, BYTE charSet, const char* face = kHeiti) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charSet;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE);
    return lf;
}

// One glyph quad as the null device recorded it.
struct GlyphDraw {
    IDirect3DBaseTexture9* texture;
    RECT dst;
    RECT src;
    D3DCOLOR color;
};

LONG Round(float f) {
    return static_cast<LONG>(std::lround(f));
}

class D3DFontTest : public D3DFixture {
  protected:
    void TearDown() override {
        // Fonts hold textures, so they are released before the base fixture tears down.
        D3D_ReleaseAllFonts();
        D3DFixture::TearDown();
    }

    // The reference belongs to the caller, yet a test may drop it, because TearDown releases the
    // fonts whatever their counts.
    D3DFont* Make(const LOGFONTA& lf, UINT cacheSize = 256) {
        D3DFont* font = nullptr;
        EXPECT_EQ(D3D_CreateFont(&font, &lf, cacheSize), D3D_OK);
        return font;
    }

    // Vertices 0 and 3 are taken as the top left and bottom right corners of each quad. Results
    // keep the drawing order, so tests can index glyphs by their place in the text.
    std::vector<GlyphDraw> Glyphs(const D3DFont* font) const {
        std::vector<GlyphDraw> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            ScreenVertex v0, v3;
            std::memcpy(&v0, &d.vertices[0], sizeof v0);
            std::memcpy(&v3, &d.vertices[3 * sizeof(ScreenVertex)], sizeof v3);
            // Texture coordinates are fractions of a texture's size, so the right texture is
            // needed to scale them back. A draw that doesn't use the cache is taken to come from
            // the sheet.
            const D3DTexture* t = font->GlyphCache && d.state.textures[0] == font->GlyphCache->Texture
                                      ? font->GlyphCache
                                      : font->Sheet;
            const float tw = static_cast<float>(t->TextureWidth);
            const float th = static_cast<float>(t->TextureHeight);
            // Quads sit half a pixel up and left, as Direct3D 9 needs to line texels up with
            // pixels: 99.5 + 0.5 gives 100. A u of 0.078125 in a 256-texel texture gives texel 20.
            out.push_back({d.state.textures[0],
                           {Round(v0.x + 0.5f), Round(v0.y + 0.5f), Round(v3.x + 0.5f), Round(v3.y + 0.5f)},
                           {Round(v0.u * tw), Round(v0.v * th), Round(v3.u * tw), Round(v3.v * th)},
                           v0.color});
        }
        return out;
    }

    // The sheet character a draw took its texels from, or 0.
    static char CharOf(const D3DFont* font, const GlyphDraw& g) {
        // The whole rectangle has to match, so a clipped glyph or one from the double-byte cache
        // yields 0.
        for (int i = 0; i < D3DFONT_SHEET_CHARS; ++i) {
            const RECT& r = font->GlyphRects[i];
            if (g.texture == font->Sheet->Texture && r.left == g.src.left && r.top == g.src.top &&
                r.right == g.src.right && r.bottom == g.src.bottom)
                return static_cast<char>(D3DFONT_FIRST_CHAR + i);
        }
        return 0;
    }

    static LONG WidthOf(const D3DFont* font, char c) {
        const RECT& r = font->GlyphRects[c - D3DFONT_FIRST_CHAR];
        return r.right - r.left;
    }
    // Entry 0 belongs to D3DFONT_FIRST_CHAR; the tests use its height as that of one line of text.
    static LONG SpaceHeight(const D3DFont* font) {
        return font->GlyphRects[0].bottom - font->GlyphRects[0].top;
    }

    std::string LogLine(const char* label, HRESULT hr) const {
        return std::string(label) + ": " + DXGetErrorString9A(hr);
    }
};

TEST_F(D3DFontTest, Gb2312CellsAndFixedPitchExtents) {
    D3DFont* font = Make(Record(19, GB2312_CHARSET));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->CellWidth, 19);
    EXPECT_EQ(font->CellHeight, 19);
    // Only whole cells count: 256 / 19 gives 13 a side, 13 * 13 = 169 in all.
    EXPECT_EQ(font->CacheEntryCount, 13u * 13u);
    const LONG h = SpaceHeight(font);
    ASSERT_GT(h, 0);

    struct Case {
        const char* text;
        LONG cx, cy;
    };
    // Single-byte characters advance half a cell rounded up, (19 + 1) / 2 = 10, and a pair the
    // full 19, so "a" and one pair make 29. The widest line sets the width. In "[12 4]" the space
    // ends the colour code and is swallowed with it, which leaves "4]" at 20. Newlines at the
    // start or end of the text add no height.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 30, h},
        {"\xC4\xE3\xBA\xC3", 38, h},
        {"a\xC4\xE3", 29, h},
        {"ab\n\xC4\xE3\xBA\xC3", 38, 2 * h},
        {"[FF0000]ab[]c", 30, h},
        {"[12 4]", 20, h},
        {"a\\[b", 30, h},
        {"a\\", 10, h},
        {"\\\\", 10, h},
        {"\n\na", 10, h},
        {"[", 0, 0},
        {"x\n", 10, h},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that empty text stores zeros instead of leaving the caller's
        // values.
        SIZE size{-1, -1};
        EXPECT_EQ(font->GetExtent(&size, c.text), &size);
        EXPECT_EQ(size.cx, c.cx) << c.text;
        EXPECT_EQ(size.cy, c.cy) << c.text;
    }
}

TEST_F(D3DFontTest, OtherCharacterSetsUseGlyphWidthsAndSkipDoubleBytes) {
    D3DFont* font = Make(Record(20, ANSI_CHARSET, "DejaVu Sans"));
    ASSERT_NE(font, nullptr);
    // With no cache there is no double-byte glyph to draw, so both bytes of a pair are passed over
    // without moving the pen.
    EXPECT_EQ(font->GlyphCache, nullptr);
    EXPECT_EQ(font->CacheEntryCount, 0u);
    const LONG h = SpaceHeight(font);
    const LONG wa = WidthOf(font, 'a'), wb = WidthOf(font, 'b'), wi = WidthOf(font, 'i');
    // Different widths show that the face is proportional; otherwise the sums below couldn't tell
    // glyph widths from a fixed pitch.
    EXPECT_NE(wi, WidthOf(font, 'W'));

    struct Case {
        const char* text;
        LONG cx, cy;
    };
    // The literal is split before "b" because b is a hex digit and would be read as part of the
    // escape in front of it.
    const Case cases[] = {
        {"ab", wa + wb, h},
        {"a\xC4\xE3"
         "b",
         wa + wb, h},
        {"\xC4\xE3", 0, 0},
        {"i\nab", wa + wb, 2 * h},
    };
    for (const Case& c : cases) {
        SIZE size{};
        font->GetExtent(&size, c.text);
        EXPECT_EQ(size.cx, c.cx) << c.text;
        EXPECT_EQ(size.cy, c.cy) << c.text;
    }

    ASSERT_EQ(font->Draw(100, 40,
                         "a\xC4\xE3"
                         "b",
                         nullptr),
              D3D_OK);
    const std::vector<GlyphDraw> g = Glyphs(font);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(CharOf(font, g[1]), 'b');
    EXPECT_EQ(g[1].dst.left, 100 + wa);
}

TEST_F(D3DFontTest, ColourCodesAndEscapes) {
    D3DFont* font = Make(Record(19, GB2312_CHARSET));
    ASSERT_NE(font, nullptr);
    // Text starts in this colour, and an empty code [] goes back to it.
    font->SetColor(0xFF00FF00);
    const D3DCOLOR red = 0xFFFF0000, green = 0xFF00FF00;

    struct Case {
        const char* text;
        std::string chars;
        std::vector<D3DCOLOR> colors;
    };
    // Each digit multiplies the value by 16 and adds its own: "aBz" is 10 * 256 + 11 * 16 + 35 =
    // 2771, or 0xAD3. The colour is made opaque whatever alpha the code gives, so 80FF0000 draws
    // as 0xFFFF0000. A space or a double-byte pair ends the code early and is lost, and the text
    // goes on after it. A backslash makes the next character plain text, and as the last character
    // it draws nothing.
    const Case cases[] = {
        {"[FF0000]red[]white", "redwhite", {red, red, red, green, green, green, green, green}},
        {"[80FF0000]x", "x", {red}},
        {"[12 4]", "4]", {0xFF000012, 0xFF000012}},
        {"[aBz]q", "q", {0xFF000AD3}}, // letters past "f" count on: "z" is 35
        {"[7fFFFFFF]k", "k", {0xFFFFFFFF}},
        {"[1\xC4\xE3"
         "2]x",
         "2]x",
         {0xFF000001, 0xFF000001, 0xFF000001}},
        {"a\\[b", "a[b", {green, green, green}},
        {"\\\\\\]", "\\]", {green, green}},
        {"a\\", "a", {green}},
        {"[", "", {}},
        {"[]z", "z", {green}},
    };
    for (const Case& c : cases) {
        Null()->ClearRecords();
        EXPECT_EQ(font->Draw(0, 0, c.text, nullptr), D3D_OK) << c.text;
        const std::vector<GlyphDraw> g = Glyphs(font);
        std::string chars;
        std::vector<D3DCOLOR> colors;
        for (const GlyphDraw& d : g) {
            chars += CharOf(font, d);
            colors.push_back(d.color);
        }
        EXPECT_EQ(chars, c.chars) << c.text;
        EXPECT_EQ(colors, c.colors) << c.text;
    }
}

TEST_F(D3DFontTest, PenMovesByHalfCellsNewlinesAndEscapedNewlines) {
    D3DFont* font = Make(Record(19, GB2312_CHARSET));
    ASSERT_NE(font, nullptr);
    const LONG h = SpaceHeight(font);

    ASSERT_EQ(font->Draw(100, 50, "il\nW\\\nj", nullptr), D3D_OK);
    const std::vector<GlyphDraw> g = Glyphs(font);
    ASSERT_EQ(g.size(), 4u);
    // Each single-byte character takes half the 19-pixel cell rounded up, 10. The escaped newline
    // neither draws nor starts a line but still takes its 10, which puts "j" at 100 + 10 + 10 =
    // 120.
    const struct {
        char c;
        LONG x, y;
    } want[] = {{'i', 100, 50}, {'l', 110, 50}, {'W', 100, 50 + h}, {'j', 120, 50 + h}};
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(CharOf(font, g[i]), want[i].c);
        EXPECT_EQ(g[i].dst.left, want[i].x) << want[i].c;
        EXPECT_EQ(g[i].dst.top, want[i].y) << want[i].c;
        EXPECT_EQ(g[i].dst.right - g[i].dst.left, WidthOf(font, want[i].c));
    }
}

TEST_F(D3DFontTest, DoubleByteGlyphComesFromTheCache) {
    D3DFont* font = Make(Record(20, GB2312_CHARSET));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GlyphCache, nullptr);
    EXPECT_STREQ(font->GlyphCache->Name, (std::string("SJIS:") + kHeiti + "( 0, 20 )").c_str());
    EXPECT_STREQ(font->Sheet->Name, (std::string("ANSI:") + kHeiti + "(20)").c_str());
    // The record came in with width 0, and the font filled in half the height.
    EXPECT_EQ(font->Font.lfWidth, 10);

    ASSERT_EQ(font->Draw(30, 40,
                         "a\xC4\xE3"
                         "b",
                         nullptr),
              D3D_OK);
    std::vector<GlyphDraw> g = Glyphs(font);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].texture, font->GlyphCache->Texture);
    EXPECT_EQ(g[1].dst.left, 40); // after "a", half a 20-pixel cell
    EXPECT_EQ(g[1].dst.top, 40);
    EXPECT_EQ(g[1].dst.right, 60);
    EXPECT_EQ(g[1].dst.bottom, 60);
    EXPECT_EQ(g[1].src.left, 0);
    EXPECT_EQ(g[1].src.right, 20);
    EXPECT_EQ(g[2].dst.left, 60);
    // The first byte of the pair becomes the low byte of the code: C4 E3 gives 0xE3C4.
    EXPECT_EQ(font->CacheEntries[0].Code, 0xE3C4u);
    EXPECT_EQ(font->CacheEntries[0].Age, D3DFONT_CACHE_AGE);

    // The glyph's cell holds ink, white with the grey level as alpha.
    int ink = 0;
    for (UINT y = 0; y < 20; ++y)
        for (UINT x = 0; x < 20; ++x) {
            const D3DCOLOR c = TexelOf(font->GlyphCache->Texture, x, y);
            if (c != 0) {
                ++ink;
                EXPECT_EQ(c & 0x00FFFFFF, 0x00FFFFFFu);
            }
        }
    EXPECT_GT(ink, 20);

    // Drawing it again finds it without ageing anything.
    ASSERT_EQ(font->Draw(0, 0, "\xC4\xE3", nullptr), D3D_OK);
    EXPECT_EQ(font->CacheEntries[0].Age, D3DFONT_CACHE_AGE);
    // The second slot is still untouched, so the repeat used the glyph already rendered.
    EXPECT_EQ(font->CacheEntries[1].Age, 0u);
}

TEST_F(D3DFontTest, FullCacheReplacesTheFirstRenderedGlyph) {
    D3DFont* font = Make(Record(20, GB2312_CHARSET));
    ASSERT_NE(font, nullptr);
    // 256 / 20 leaves 12 whole cells a side, so 144 glyphs fill the cache and the next has to
    // replace one.
    ASSERT_EQ(font->CacheEntryCount, 144u);
    // Gives distinct GB2312 characters with the lead byte low. Trail bytes run from A1 to FE, 94
    // to a lead byte, so index 143 has lead B1 and trail A1 + 49 = D2, code 0xD2B1.
    auto code = [](int i) {
        return static_cast<DWORD>(0xB0 + i / 94) | (static_cast<DWORD>(0xA1 + i % 94) << 8);
    };
    auto text = [&](int i) {
        const DWORD c = code(i);
        return std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    };
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(font->Draw(0, 0, text(i).c_str(), nullptr), D3D_OK);
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(font->FindGlyph(code(i)), i);

    // Slots run along a row, then down: 13 is row 1, column 1, hence 20,20. Slot 11 ends row 0 at
    // 240, and the 16 texels left over stay unused.
    const struct {
        int index;
        RECT cell;
    } cells[] = {
        {0, {0, 0, 20, 20}}, {11, {220, 0, 240, 20}}, {13, {20, 20, 40, 40}}, {143, {220, 220, 240, 240}}};
    for (const auto& c : cells) {
        const RECT& r = font->CacheEntries[c.index].Rect;
        EXPECT_EQ(r.left, c.cell.left) << c.index;
        EXPECT_EQ(r.top, c.cell.top) << c.index;
        EXPECT_EQ(r.right, c.cell.right) << c.index;
        EXPECT_EQ(r.bottom, c.cell.bottom) << c.index;
    }

    // Drawn a moment ago, the first glyph still goes first; then the second.
    ASSERT_EQ(font->Draw(0, 0, text(0).c_str(), nullptr), D3D_OK);
    ASSERT_EQ(font->Draw(0, 0, text(144).c_str(), nullptr), D3D_OK);
    EXPECT_EQ(font->FindGlyph(code(144)), 0);
    EXPECT_EQ(font->FindGlyph(code(0)), -1);
    EXPECT_EQ(font->CacheGlyph(code(145)), 1);
    EXPECT_EQ(font->FindGlyph(code(1)), -1);
    EXPECT_EQ(font->FindGlyph(code(2)), 2);
}

TEST_F(D3DFontTest, CacheSmallerThanACellDrawsNoDoubleBytes) {
    D3DFont* font = Make(Record(40, GB2312_CHARSET), 32);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->CacheEntryCount, 0u);
    EXPECT_EQ(font->CacheGlyph(0xE3C4), -1);
    ASSERT_EQ(font->Draw(0, 0,
                         "\xC4\xE3"
                         "a",
                         nullptr),
              D3D_OK);
    const std::vector<GlyphDraw> g = Glyphs(font);
    ASSERT_EQ(g.size(), 1u);
    // A 40-pixel cell doesn't fit in 32 texels, so the pair isn't drawn, but it still moves the
    // pen by its full cell.
    EXPECT_EQ(g[0].dst.left, 40);
}

TEST_F(D3DFontTest, SharingByRecordAndCacheSize) {
    D3DFont* a = Make(MessageFont);
    D3DFont* b = Make(MessageFont);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);

    // Height 20 width 0: the stored copy has width 10 and no longer matches.
    D3DFont* c = Make(Record(20, GB2312_CHARSET));
    D3DFont* d = Make(Record(20, GB2312_CHARSET));
    EXPECT_NE(c, d);
    // The record as the font keeps it, width included, does match, and raises the count to 2.
    LOGFONTA stored = c->Font;
    EXPECT_EQ(Make(stored), c);
    EXPECT_EQ(c->RefCount, 2);

    // The cache size matters only to fonts with a cache.
    LOGFONTA wide = Record(20, GB2312_CHARSET);
    wide.lfWidth = 10;
    // d stores the same record, but c was created first and is the one found.
    EXPECT_EQ(Make(wide, 256), c);
    EXPECT_NE(Make(wide, 512), c);
    LOGFONTA latin = Record(20, ANSI_CHARSET, "DejaVu Sans");
    latin.lfWidth = 10;
    D3DFont* e = Make(latin, 256);
    EXPECT_EQ(Make(latin, 512), e);

    const size_t before = D3D_FontList().size();
    // a and b are one font, so the first release leaves one reference and the second takes the
    // font off the list.
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(D3D_FontList().size(), before - 1);

    // Whatever the counts, every font and its textures go.
    D3D_ReleaseAllFonts();
    EXPECT_TRUE(D3D_FontList().empty());
    EXPECT_TRUE(D3D_TextureList().empty());
}

TEST_F(D3DFontTest, DestroyAllReleasesFonts) {
    EXPECT_EQ(D3D_ReleaseAllFontsHook, &D3D_ReleaseAllFonts);
    D3DFont* font = Make(WindowFont);
    IncrementRefCount(font);
    // Two references are outstanding and the shutdown frees the font all the same, so the pointer
    // must not be used afterwards.
    EXPECT_EQ(font->RefCount, 2);
    D3D_DestroyAll();
    EXPECT_TRUE(D3D_FontList().empty());
}

TEST_F(D3DFontTest, AwkwardRecordsStillGiveReadableFonts) {
    LOGFONTA unterminated = Record(20, GB2312_CHARSET);
    std::memset(unterminated.lfFaceName, 'X', LF_FACESIZE);
    LOGFONTA bold = Record(20, GB2312_CHARSET);
    bold.lfWeight = FW_BOLD;
    LOGFONTA italic = Record(20, GB2312_CHARSET);
    italic.lfItalic = 1;
    // In a LOGFONTA, height 0 asks for a default size and a negative height means character height
    // rather than cell height, so neither gives the cell size directly.
    const struct {
        const char* what;
        LOGFONTA lf;
    } cases[] = {
        {"message font, height 0", MessageFont},
        {"status font, height 0", StatusFont},
        {"empty face", Record(20, GB2312_CHARSET, "")},
        {"unterminated face", unterminated},
        {"face not installed", Record(20, ANSI_CHARSET, "NoSuchFace")},
        {"character height", Record(-20, GB2312_CHARSET)},
        {"height 1", Record(1, GB2312_CHARSET)},
        {"bold", bold},
        {"italic", italic},
    };
    for (const auto& c : cases) {
        D3DFont* font = nullptr;
        ASSERT_EQ(D3D_CreateFont(&font, &c.lf, 256), D3D_OK) << c.what;
        ASSERT_NE(font->Sheet, nullptr) << c.what;
        const bool gb = c.lf.lfCharSet == GB2312_CHARSET;
        if (gb) {
            EXPECT_GT(font->CellWidth, 0) << c.what;
            EXPECT_GT(font->CellHeight, 0) << c.what;
            EXPECT_GT(font->CacheEntryCount, 0u) << c.what;
            EXPECT_GE(font->LineHeight, font->CellHeight) << c.what;
        }
        SIZE size{};
        font->GetExtent(&size, "Ag\xC4\xE3");
        EXPECT_GT(size.cx, 0) << c.what;
        EXPECT_GT(size.cy, 0) << c.what;
        Null()->ClearRecords();
        EXPECT_EQ(font->Draw(10, 10, "Ag\xC4\xE3", nullptr), D3D_OK) << c.what;
        // "A", "g" and the pair make 3 glyphs; with another character set the pair is skipped and
        // 2 remain.
        EXPECT_EQ(Glyphs(font).size(), gb ? 3u : 2u) << c.what;
        font->Release();
    }
    // A default height takes its cell from the face's own cell height.
    D3DFont* message = Make(MessageFont);
    EXPECT_EQ(message->CellHeight, SpaceHeight(message));
    // Height 0 gives nothing to halve, so the stored width stays 0 and a second request with the
    // same record still matches.
    EXPECT_EQ(message->Font.lfWidth, 0);
    // Bold cells are one wider.
    D3DFont* b = Make(bold);
    EXPECT_EQ(b->CellWidth, 21);
}

TEST_F(D3DFontTest, SheetGrowsUntilTheGlyphsFitAndHoldsWhiteTexels) {
    const struct {
        LONG height;
        bool larger;
    } cases[] = {{8, false}, {48, true}, {100, true}};
    for (const auto& c : cases) {
        D3DFont* font = Make(Record(c.height, ANSI_CHARSET, "DejaVu Sans"));
        ASSERT_NE(font, nullptr);
        const UINT side = font->Sheet->TextureWidth;
        EXPECT_EQ(font->Sheet->TextureHeight, side);
        EXPECT_EQ(font->Sheet->Format, D3DFMT_A4R4G4B4);
        EXPECT_EQ(side > 128, c.larger) << c.height;
        // A power of two has a single bit set, so 256 & 255 is 0, while 192 & 191 would leave 128.
        EXPECT_EQ(side & (side - 1), 0u);
        for (int i = 0; i < D3DFONT_SHEET_CHARS; ++i) {
            const RECT& r = font->GlyphRects[i];
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, static_cast<LONG>(side));
            EXPECT_LE(r.bottom, static_cast<LONG>(side));
            EXPECT_LE(r.bottom - r.top, font->LineHeight);
        }
    }

    D3DFont* font = Make(Record(24, ANSI_CHARSET, "DejaVu Sans"));
    const RECT& a = font->GlyphRects['A' - D3DFONT_FIRST_CHAR];
    const RECT& space = font->GlyphRects[0];
    int ink = 0;
    for (LONG y = a.top; y < a.bottom; ++y)
        for (LONG x = a.left; x < a.right; ++x) {
            const D3DCOLOR t = TexelOf(font->Sheet->Texture, static_cast<UINT>(x), static_cast<UINT>(y));
            // A texel of 0 is transparent background. Ink is white with varying alpha, so
            // multiplying by the vertex colour gives the text its colour.
            if (t == 0) continue;
            ++ink;
            EXPECT_EQ(t & 0x00FFFFFF, 0x00FFFFFFu);
        }
    EXPECT_GT(ink, 0);
    for (LONG y = space.top; y < space.bottom; ++y)
        for (LONG x = space.left; x < space.right; ++x)
            EXPECT_EQ(TexelOf(font->Sheet->Texture, static_cast<UINT>(x), static_cast<UINT>(y)), 0u);
}

TEST_F(D3DFontTest, GlyphsAreClippedEdgeForEdge) {
    D3DFont* font = Make(Record(20, ANSI_CHARSET, "DejaVu Sans"));
    const RECT& w = font->GlyphRects['W' - D3DFONT_FIRST_CHAR];
    const LONG ww = w.right - w.left, wh = w.bottom - w.top;

    // The clip cuts as many texels as pixels, so the glyph keeps its scale: a left edge of 15 on a
    // glyph at 10 takes 5 columns off both rectangles. Right and bottom are exclusive, so a clip
    // that ends at 10 leaves nothing of a glyph starting there.
    const struct {
        RECT clip;
        bool drawn;
        RECT dst;
        RECT src;
    } cases[] = {
        {{0, 0, 800, 600}, true, {10, 10, 10 + ww, 10 + wh}, w},
        {{15, 12, 800, 600}, true, {15, 12, 10 + ww, 10 + wh}, {w.left + 5, w.top + 2, w.right, w.bottom}},
        {{0, 0, 13, 14}, true, {10, 10, 13, 14}, {w.left, w.top, w.left + 3, w.top + 4}},
        {{0, 0, 10, 600}, false, {}, {}},
        {{0, 0, 800, 10}, false, {}, {}},
        {{10 + ww, 0, 800, 600}, false, {}, {}},
        {{0, 10 + wh, 800, 600}, false, {}, {}},
    };
    for (const auto& c : cases) {
        Null()->ClearRecords();
        ASSERT_EQ(font->Draw(10, 10, "W", &c.clip), D3D_OK);
        const std::vector<GlyphDraw> g = Glyphs(font);
        ASSERT_EQ(g.size(), c.drawn ? 1u : 0u) << c.clip.left << "," << c.clip.top;
        if (!c.drawn) continue;
        EXPECT_EQ(std::memcmp(&g[0].dst, &c.dst, sizeof(RECT)), 0) << c.clip.left << "," << c.clip.top;
        EXPECT_EQ(std::memcmp(&g[0].src, &c.src, sizeof(RECT)), 0) << c.clip.left << "," << c.clip.top;
    }

    // Without a clip the render target bounds: a start past them draws nothing.
    Null()->ClearRecords();
    EXPECT_EQ(font->Draw(801, 0, "W", nullptr), D3D_OK);
    EXPECT_EQ(font->Draw(0, 601, "W", nullptr), D3D_OK);
    EXPECT_EQ(font->Draw(800, 0, "W", nullptr), D3D_OK);
    EXPECT_TRUE(Null()->Draws().empty());
}

TEST_F(D3DFontTest, FailedGlyphStopsTheTextWithALogLine) {
    D3DFont* font = Make(Record(20, GB2312_CHARSET));
    // With the scene closed the device refuses the draw, which provides the failure.
    ASSERT_EQ(D3DApp->Device->EndScene(), D3D_OK);
    folders->ClearLog();
    const HRESULT hr = font->Draw(0, 0, "ab", nullptr);
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    // One glyph tried, then the text stops.
    const std::vector<std::string> want = {"Direct3D9: Draw: outside a scene",
                                           LogLine("D3DTexture::DrawPrimitive", hr),
                                           LogLine("D3DFont::Draw", hr)};
    // Each layer adds its line on the way up, the device first. An attempt at "b" would add more
    // lines and fail the comparison.
    EXPECT_EQ(folders->Lines(), want);
    ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);
}

TEST_F(D3DFontTest, CreationWithoutADeviceIsLoggedAndDrawsNothing) {
    D3D_DestroyAll();
    D3DFont* font = nullptr;
    const LOGFONTA lf = Record(20, GB2312_CHARSET);
    EXPECT_EQ(D3D_CreateFont(&font, &lf, 256), E_FAIL);
    // The object is handed over even on failure, so the caller has a reference to release.
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(folders->Logged(LogLine("D3DFont::Create", E_FAIL)));
    EXPECT_EQ(font->Sheet, nullptr);
    // Without a clip Draw takes its bounds from the render target, and there is no device here to
    // have one.
    const RECT clip{0, 0, 100, 100};
    EXPECT_EQ(font->Draw(0, 0, "ab", &clip), D3D_OK);
    // A failed font is never handed out again.
    D3DFont* again = nullptr;
    D3D_CreateFont(&again, &lf, 256);
    EXPECT_NE(again, font);
    again->Release();
    // A result of 0 shows that the second request took no reference to the failed font.
    EXPECT_EQ(font->Release(), 0);

    D3DFont* none = nullptr;
    EXPECT_EQ(D3D_CreateFont(&none, nullptr, 256), E_POINTER);
    EXPECT_TRUE(folders->Logged(LogLine("D3DFont::Create", E_POINTER)));
    // Even a null record leaves an object behind, which has to be released like the others.
    none->Release();
}

} // namespace
