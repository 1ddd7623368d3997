#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/DeletePolicy.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/FontRecords.h"
#include "engine/graphics/TextOverlay.h"
#include "tests/engine/D3DFixture.h"

namespace {

// Items as (x, y, text).
using Placed = std::vector<std::tuple<int, int, std::string>>;

Placed ItemsOf(const TextOverlay& o) {
    Placed out;
    for (int i = 0; i < o.GetItemCount(); ++i)
        out.emplace_back(o.GetItem(i).x, o.GetItem(i).y, o.GetItem(i).text);
    return out;
}

// A position code as the battle writes it: 0xFF, the letter, the number, NUL.
std::string Code(char letter, int value) {
    return std::string("\xFF") + letter + std::to_string(value) + std::string(1, '\0');
}

TEST(TextOverlay, ConstructedFromTheMessageFont) {
    TextOverlay o;
    EXPECT_EQ(o.GetFontSize(), 16);
    EXPECT_EQ(o.GetTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(o.GetFont().lfWeight, 0);
    EXPECT_STREQ(o.GetFont().lfFaceName, MessageFont.lfFaceName);
    EXPECT_EQ(o.GetFont().lfCharSet, MessageFont.lfCharSet);
    EXPECT_EQ(o.GetItemCount(), 0);
    EXPECT_EQ(o.GetD3DFont(), nullptr);
}

TEST(TextOverlay, LinesStartFontSizeBelowAtTheLineStart) {
    TextOverlay o;
    o << "first\nsecond" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "first"}, {0, 16, "second"}}));

    // CR LF is one line end; CR and LF alone are one each; empty lines queue nothing.
    o.Clear();
    o.SetFontSize(12);
    o << "a\r\nb\rc\n\nd" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "a"}, {0, 12, "b"}, {0, 24, "c"}, {0, 48, "d"}}));
}

TEST(TextOverlay, PositionCodesMoveTheCursorWithoutANewLine) {
    TextOverlay o;
    o << "A" << Code('h', 40) << "B\nC" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "A"}, {40, 0, "B"}, {40, 16, "C"}}));

    o.Clear(); // back to (line start 40, top 0)
    o << Code('P', 100) << "D" << Code('p', 7) << "E\nF" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{40, 100, "D"}, {7, 100, "E"}, {40, 116, "F"}}));
    o.Clear();
    EXPECT_EQ(o.GetStreamBuf().x, 40);
    EXPECT_EQ(o.GetStreamBuf().y, 0); // P moved y but not the top

    o << Code('H', 200) << "G\n" << std::flush;
    EXPECT_EQ(o.GetStreamBuf().y, 216);
    o.Clear();
    EXPECT_EQ(o.GetStreamBuf().y, 200);
    EXPECT_EQ(o.GetStreamBuf().topY, 200);

    // Negative numbers, and a code at the very end of a flush.
    o << Code('h', -5) << "H" << Code('P', 3) << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{-5, 200, "H"}}));
    EXPECT_EQ(o.GetStreamBuf().y, 3);
}

TEST(TextOverlay, CursorPersistsAcrossFlushes) {
    TextOverlay o;
    o << "one\n" << std::flush;
    o << Code('p', 30) << std::flush;
    o << "two" << std::endl; // the line end moves the cursor after the item
    o << "three" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "one"}, {30, 16, "two"}, {0, 32, "three"}}));
    // Text not yet flushed is not an item.
    o << "pending";
    EXPECT_EQ(o.GetItemCount(), 3);
}

TEST(TextOverlay, UnknownCodesAndDoubleByteText) {
    TextOverlay o;
    // 0xFF before another letter is dropped; the letter stays in the text.
    o << "x\xFFqy" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "x"}, {0, 0, "qy"}}));

    // A trail byte is never a delimiter: after the lead byte 0xB0 the 0xFF
    // and the LF belong to the character.
    o.Clear();
    o << "\xB0\xA1\xB0\xFFp5\xB0\nz" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "\xB0\xA1\xB0\xFFp5\xB0\nz"}}));

    // A NUL that ends no code ends the scan of this flush.
    o.Clear();
    o << "a" << std::string(1, '\0') << "b" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "a"}}));
    o << "c" << std::flush;
    EXPECT_EQ(ItemsOf(o), (Placed{{0, 0, "a"}, {0, 0, "c"}}));
}

TEST(TextOverlay, PrintfAndAddItemReuseSlots) {
    TextOverlay o;
    o.SetTextColor(0xFF00FF00);
    EXPECT_EQ(o.Printf(5, 6, "hp %d/%d", 7, 9), 1);
    const TextItem& item = o.GetItem(0);
    EXPECT_EQ(item.text, "hp 7/9");
    EXPECT_EQ(item.color, 0xFF00FF00u);
    EXPECT_EQ(item.shadowColor, 0xFF000000u);
    EXPECT_EQ(o.Printf(0, 0, "%s", std::string(5000, 'w').c_str()), 2);
    EXPECT_EQ(o.GetItem(1).text.size(), 4095u);

    TextItem extra;
    extra.x = 1;
    extra.y = 2;
    extra.color = 0xFF112233;
    extra.shadowColor = 0xFF445566;
    extra.text = "extra";
    for (int i = 0; i < 3; ++i)
        o.AddItem(extra);
    EXPECT_EQ(o.GetItemCount(), 5);
    EXPECT_EQ(o.GetSlotCount(), 5u);

    o.Clear();
    EXPECT_EQ(o.AddItem(extra), 1); // into the first kept slot
    EXPECT_EQ(o.GetSlotCount(), 5u);
    EXPECT_EQ(o.GetItem(0).text, "extra");
    EXPECT_EQ(o.GetItem(0).shadowColor, 0xFF445566u);
    EXPECT_EQ(o.GetItem(0).x, 1);
}

TEST(TextOverlay, FontSettingsMarkTheFontForRebuilding) {
    TextOverlay o;
    LOGFONTA lf = o.GetFont();
    lf.lfWeight = 5000;
    std::strcpy(lf.lfFaceName, "Other");
    o.SetFont(lf);
    EXPECT_EQ(o.GetFont().lfWeight, 1000);
    EXPECT_STREQ(o.GetFont().lfFaceName, "Other");
    lf.lfWeight = -3;
    o.SetFont(lf);
    EXPECT_EQ(o.GetFont().lfWeight, 0);
}

class TextOverlayDraw : public D3DFixture {
  protected:
    void TearDown() override {
        D3D_ReleaseAllFonts();
        D3DFixture::TearDown();
    }

    // Each glyph draw's top-left pixel and colour.
    struct Glyph {
        LONG x, y;
        D3DCOLOR color;
        bool operator==(const Glyph&) const = default;
    };
    std::vector<Glyph> Glyphs() const {
        std::vector<Glyph> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            ScreenVertex v;
            std::memcpy(&v, d.vertices.data(), sizeof v);
            out.push_back({static_cast<LONG>(v.x + 0.5f), static_cast<LONG>(v.y + 0.5f), v.color});
        }
        return out;
    }
    // The glyph draws relative to the first draw at the item's own position.
    static std::vector<Glyph> Relative(const std::vector<Glyph>& g, std::size_t mainIndex) {
        std::vector<Glyph> out;
        for (const Glyph& x : g)
            out.push_back({x.x - g[mainIndex].x, x.y - g[mainIndex].y, x.color});
        return out;
    }
};

TEST_F(TextOverlayDraw, ShadowThenDoubledTextForEachQueuedItem) {
    TextOverlay o;
    o.SetTextColor(0xFFFFFF00);
    o.Printf(100, 50, "A");
    Null()->ClearRecords();
    ASSERT_TRUE(o.Draw());
    ASSERT_NE(o.GetD3DFont(), nullptr);
    EXPECT_EQ(o.GetD3DFont()->Font.lfHeight, 16);
    EXPECT_EQ(o.GetD3DFont()->CacheEntryCount, 256u);
    const std::vector<Glyph> g = Glyphs();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(
        Relative(g, 2),
        (std::vector<Glyph>{{1, 1, 0xFF000000}, {2, 1, 0xFF000000}, {0, 0, 0xFFFFFF00}, {1, 0, 0xFFFFFF00}}));
    EXPECT_EQ(o.GetItemCount(), 0); // drawn and cleared

    // The outline: ten shadow draws around the doubled stroke.
    o.SetOutline(true);
    o.Printf(100, 50, "A");
    Null()->ClearRecords();
    o.Draw();
    const std::vector<Glyph> r = Relative(Glyphs(), 10);
    ASSERT_EQ(r.size(), 12u);
    std::vector<std::pair<LONG, LONG>> around;
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(r[i].color, 0xFF000000u);
        around.emplace_back(r[i].x, r[i].y);
    }
    EXPECT_EQ(around,
              (std::vector<std::pair<LONG, LONG>>{
                  {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {-1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(r[11], (Glyph{1, 0, 0xFFFFFF00}));
}

TEST_F(TextOverlayDraw, OnlyTheQueuedItemsDrawAndSlotsAreReused) {
    TextOverlay o;
    for (int i = 0; i < 5; ++i)
        o.Printf(10 * i, 0, "B");
    o.Draw();
    for (int i = 0; i < 3; ++i)
        o.Printf(10 * i, 100, "C");
    Null()->ClearRecords();
    o.Draw();
    EXPECT_EQ(Glyphs().size(), 3u * 4u);
    EXPECT_EQ(o.GetSlotCount(), 5u);
}

TEST_F(TextOverlayDraw, FontIsRebuiltOnlyWhenItsSettingsChange) {
    TextOverlay o;
    o.Draw();
    D3DFont* first = o.GetD3DFont();
    ASSERT_NE(first, nullptr);
    o.SetFontSize(16); // unchanged
    o.Draw();
    EXPECT_EQ(o.GetD3DFont(), first);

    o.SetFontSize(12);
    o.Draw();
    ASSERT_NE(o.GetD3DFont(), nullptr);
    EXPECT_EQ(o.GetD3DFont()->Font.lfHeight, 12);
    EXPECT_EQ(D3D_FontList().size(), 1u); // the old one was released

    o.InvalidateFont();
    EXPECT_EQ(o.GetD3DFont(), nullptr);
    EXPECT_TRUE(D3D_FontList().empty());
    o.Draw();
    EXPECT_EQ(D3D_FontList().size(), 1u);
}

TEST_F(TextOverlayDraw, WithoutADeviceNothingIsDrawnAndItemsStillClear) {
    TextOverlay o;
    o.Printf(0, 0, "x");
    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr;
    EXPECT_TRUE(o.Draw());
    D3DApp->Device = device;
    EXPECT_EQ(o.GetD3DFont(), nullptr);
    EXPECT_EQ(o.GetItemCount(), 0);
    EXPECT_TRUE(Null()->Draws().empty());
}

TEST_F(TextOverlayDraw, SafeReleaseEmptiesTheSlotAndReportsExceptions) {
    const LOGFONTA lf = MessageFont;
    D3DFont* font = nullptr;
    ASSERT_EQ(D3D_CreateFont(&font, &lf, 256), D3D_OK);
    D3DFont* other = nullptr;
    ASSERT_EQ(D3D_CreateFont(&other, &lf, 256), D3D_OK); // shared: two references
    ASSERT_EQ(other, font);
    std::string log;
    Plat_SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                            &log);
    SafeRelease_D3DFont(other);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(font->RefCount, 1);
    SafeRelease_D3DFont(font);
    EXPECT_EQ(font, nullptr);
    EXPECT_TRUE(D3D_FontList().empty());
    SafeRelease_D3DFont(font); // empty slot
    EXPECT_TRUE(log.empty());

    // A release step that throws is reported, and the slot still empties.
    int dummy = 0;
    int* slot = &dummy;
    GuardedRelease(slot, [](int*) { throw 1; });
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log, "exception ! \r\n");
    Plat_SetDebugOutputSink(nullptr, nullptr);
}

} // namespace
