/*
 * Places balloons on the screen, checks their rectangles and line counts, then reads back the
 * quads that the null device recorded when they were drawn. A test notes the number of records
 * before drawing and passes it as `from`, so earlier draws are left out. QuadsOf picks the records
 * by texture and has QuadOf decode them, and Tail finds one quad among them. Apart from the
 * bold-font test, expected sizes are built from 16-pixel tiles, 24-pixel lines and fake text
 * widths of 10 for a small letter and 30 for a W.
 */
#include "tests/sprite/UIFixture.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/graphics/D3DFont.h"

namespace {

// What one quad of a draw covers and samples.
struct Quad {
    float left, top, right, bottom; // vertex positions (with the half-pixel shift)
    float vTop, vBottom;            // texture v at the top and bottom vertices
    // Tells the frame's tile columns apart: in a picture 64 wide, a tile starting at x 48 has u 48
    // / 64 = 0.75.
    float uLeft;
    IDirect3DBaseTexture9* texture;
};

// Takes vertex 0 as the top left corner and vertex 3 as the bottom right. The record must hold at
// least four vertices, which QuadsOf checks before calling.
Quad QuadOf(const Plat_NullDrawRecord& draw) {
    ScreenVertex v[4];
    std::memcpy(v, draw.vertices.data(), sizeof v);
    return Quad{v[0].x, v[0].y, v[3].x, v[3].y, v[0].v, v[3].v, v[0].u, draw.state.textures[0]};
}

LONG SpaceHeight(D3DFont& font) {
    SIZE size{};
    return font.GetExtent(&size, " ")->cy;
}

class BalloonTest : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        PutBalloonPicture(); // 64 x 64: tiles of 16
    }
    // The quads drawn from a texture since `from`.
    std::vector<Quad> QuadsOf(const D3DTexture* texture, size_t from) const {
        std::vector<Quad> out;
        const auto& draws = Null()->Draws();
        for (size_t i = from; i < draws.size(); ++i)
            if (draws[i].state.textures[0] == texture->Texture &&
                draws[i].vertices.size() >= 4 * sizeof(ScreenVertex))
                out.push_back(QuadOf(draws[i]));
        return out;
    }
    // The tail: the only quad from the fourth tile column.
    Quad Tail(const BalloonHelp& balloon, size_t from) const {
        for (const Quad& q : QuadsOf(balloon.FrameImage, from))
            if (q.uLeft == 0.75f) return q;
        // ADD_FAILURE marks the test failed but does not leave it, so a zeroed quad is returned
        // and the caller's own checks still run.
        ADD_FAILURE() << "no tail drawn";
        return Quad{};
    }
};

// Line height trunc(1.2 x 20) = 24; tiles 16.
TEST_F(BalloonTest, NearTheTopItOpensBelowWithTheTailFlippedAboveIt) {
    BalloonHelp* balloon = UI_CreateBalloon(400, 10, nullptr, "abc", nullptr);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->LineHeight, 24);
    // Centred on the anchor: the width is 3 letters x 10 + 2 tiles = 62, and half of it is 31.
    EXPECT_EQ(balloon->Rect.left, 400 - 31);
    EXPECT_EQ(balloon->Rect.right - balloon->Rect.left, 30 + 2 * 16);
    // Below the anchor by a tile and a line: 10 + 16 + 24 = 50. Opening above would put the top of
    // this 72-pixel balloon at 10 - 72 = -62, off the screen.
    EXPECT_EQ(balloon->Rect.top, 10 + 16 + 24);
    EXPECT_EQ(balloon->Rect.bottom - balloon->Rect.top, 24 + 3 * 16);
    EXPECT_TRUE(balloon->IsBelowAnchor());

    const size_t from = Null()->Draws().size();
    EXPECT_EQ(balloon->Draw(), 1);
    const Quad tail = Tail(*balloon, from);
    // The tail is two tiles high and straddles the rectangle's top edge: with the top at 50 it
    // runs from 32.5 to 64.5, the 0.5 being the half-pixel shift.
    EXPECT_FLOAT_EQ(tail.top, balloon->Rect.top - 16 - 1 - 0.5f);
    EXPECT_FLOAT_EQ(tail.bottom, balloon->Rect.top + 16 - 1 - 0.5f);
    EXPECT_FLOAT_EQ(tail.left, 400 - 8 - 0.5f);
    EXPECT_GT(tail.vTop, tail.vBottom); // flipped
    delete balloon;
}

TEST_F(BalloonTest, FurtherDownItOpensAboveWithTheTailBelowTheBody) {
    BalloonHelp* balloon = UI_CreateBalloon(300, 400, "Title", "abc", nullptr);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Rect.bottom, 400);
    EXPECT_EQ(balloon->Rect.bottom - balloon->Rect.top, 24 * 2 + 3 * 16); // the title takes a line
    EXPECT_FALSE(balloon->IsBelowAnchor());
    const size_t from = Null()->Draws().size();
    balloon->Draw();
    const Quad tail = Tail(*balloon, from);
    EXPECT_FLOAT_EQ(tail.top, 400 - 32 - 0.5f);
    EXPECT_FLOAT_EQ(tail.bottom, 400 - 0.5f);
    EXPECT_LT(tail.vTop, tail.vBottom);
    // The body ends one tile above the rectangle's bottom.
    float bodyBottom = 0;
    for (const Quad& q : QuadsOf(balloon->FrameImage, from))
        if (q.uLeft != 0.75f) bodyBottom = std::max(bodyBottom, q.bottom);
    EXPECT_FLOAT_EQ(bodyBottom, 400 - 16 - 0.5f);
    delete balloon;
}

TEST_F(BalloonTest, NearTheRightEdgeItMovesLeftOntoTheScreen) {
    // Ten letters make 100 + 32 = 132. Centred on 790 the balloon would span 724 to 856, so it is
    // pushed back until its right edge is at 800.
    BalloonHelp* balloon = UI_CreateBalloon(790, 300, nullptr, "abcdefghij", nullptr);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Rect.right, 800);
    EXPECT_EQ(balloon->Rect.left, 800 - 132);
    BalloonHelp* left = UI_CreateBalloon(5, 300, nullptr, "abcdefghij", nullptr);
    EXPECT_EQ(left->Rect.left, 0);
}

// The width is the widest line's, each line measured alone without its markup.
TEST_F(BalloonTest, LinesSplitAtSlashesAndLineFeedsAndMarkupTakesNoRoom) {
    struct Case {
        const char* text;
        int lines;
        // Bytes in the longest line once markup is gone. It need not belong to the widest line: in
        // "WWW/abcdef" the second line is longest with 6, while the first is widest with 3 x 30 =
        // 90.
        int longest;
        LONG width; // text width; tiles add 32
    } cases[] = {
        {"[FF0000]abc/WW", 2, 3, 60},
        {"WWW/abcdef", 2, 6, 90}, // not the first six bytes of "WWWabcdef"
        {"a\nb/c", 3, 1, 10},
        {"[ab/cd]xy", 1, 2, 20}, // a "/" inside markup ends no line
        {"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, c.text, nullptr);
        ASSERT_NE(balloon, nullptr) << c.text;
        EXPECT_EQ(balloon->LineCount, c.lines) << c.text;
        EXPECT_EQ(balloon->LongestLine, c.longest) << c.text;
        EXPECT_EQ(balloon->Rect.right - balloon->Rect.left, c.width + 32) << c.text;
        EXPECT_EQ(balloon->Rect.bottom - balloon->Rect.top, 24 * c.lines + 48) << c.text;
        delete balloon;
    }
}

// Measured by the bold font that draws it: every glyph drawn stays inside the
// border tiles, the widest line ending exactly where the right border begins.
TEST_F(BalloonTest, TextIsMeasuredAsTheBoldFontDrawsIt) {
    // Takes the fake measurer out so that widths come from the real font; the last line of the
    // test puts it back.
    UI_SetTextMeasurer(nullptr);
    const char* texts[] = {
        "\xB5\xDA\xD2\xBB\xC4\xBB\xA3\xBA\xB8\xDB\xBF\xDA", // 第一幕：港口
        "Harbour \xB8\xDB\xBF\xDA/WWW",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, text, nullptr);
        ASSERT_NE(balloon, nullptr);
        const D3DFont& font = *balloon->Font;
        ASSERT_EQ(font.Font.lfWeight, FW_BOLD);
        ASSERT_EQ(font.CellWidth, 21); // half the height a byte, one more in bold
        const size_t from = Null()->Draws().size();
        balloon->Draw();
        float right = 0;
        // Glyphs may be drawn from either texture, so the right edge is the furthest over both.
        for (const D3DTexture* sheet : {font.Sheet, font.GlyphCache})
            for (const Quad& q : QuadsOf(sheet, from))
                right = std::max(right, q.right + 0.5f);
        const float inner = static_cast<float>(balloon->Rect.right - 16);
        // The two checks bracket the text: ending a cell or more short of the border means it was
        // measured too wide, passing the border means too narrow.
        EXPECT_GT(right, inner - 21);
        EXPECT_LE(right, inner);
        delete balloon;
    }
    // The first: six double-byte cells of 21.
    BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, texts[0], nullptr);
    EXPECT_EQ(balloon->Rect.right - balloon->Rect.left, 6 * 21 + 32);
    EXPECT_EQ(balloon->LineHeight, static_cast<int32_t>(1.2 * SpaceHeight(*balloon->Font)));
    delete balloon;
    UI_SetTextMeasurer(FakeMeasure);
}

TEST_F(BalloonTest, DoubleByteCharactersNeverSplitOrOpenMarkup) {
    // 0x81 0x5B and 0x81 0x2F are no bracket and no slash: the second byte belongs to its character.
    const std::vector<std::string> lines = Balloon_SplitLines("\x81\x5B"
                                                              "a/\x81\x5D"
                                                              "b");
    // The plain slash after the "a" is the one split. Reading 0x5B as a bracket would open markup
    // that swallows the slash and leave a single line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\x81\x5B"
                        "a");
    EXPECT_EQ(Balloon_StripMarkup(lines[0]), "\x81\x5B"
                                             "a");
    EXPECT_EQ(Balloon_StripMarkup("x[FFFFFF]y[]z"), "xyz");
}

TEST_F(BalloonTest, EmptyLinesAreCountedButNotDrawn) {
    BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, "ab//cd", nullptr);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->LineCount, 3);
    const size_t from = Null()->Draws().size();
    balloon->Draw();
    std::set<float> rows;
    for (const Quad& q : QuadsOf(balloon->Font->Sheet, from))
        rows.insert(q.top);
    const float first = static_cast<float>(balloon->Rect.top + 16) - 0.5f;
    // "cd" sits 24 below "ab" and not 48: the empty line counts in LineCount, but the drawing does
    // not step over a row for it.
    EXPECT_EQ(rows, (std::set<float>{first, first + 24}));
    EXPECT_EQ(balloon->Flags & 1, 1);
}

TEST_F(BalloonTest, AnIconWidensTheBalloonAndSitsAtItsLeft) {
    PutPng("bmp/icon.png", 8, 8, 0xFFFF0000);
    BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, "abc", "icon");
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->LineCount, 2);
    // Four tiles more than without an icon: 30 + 96 = 126 instead of 30 + 32 = 62.
    EXPECT_EQ(balloon->Rect.right - balloon->Rect.left, 30 + 6 * 16);
    const size_t from = Null()->Draws().size();
    balloon->Draw();
    const std::vector<Quad> icon = QuadsOf(balloon->Icon, from);
    ASSERT_EQ(icon.size(), 1u);
    const float bottom = static_cast<float>(balloon->Rect.bottom - 22) - 0.5f; // trunc(1.4 x 16)
    EXPECT_FLOAT_EQ(icon[0].bottom, bottom);
    EXPECT_FLOAT_EQ(icon[0].top, bottom - 64);
    EXPECT_FLOAT_EQ(icon[0].left, static_cast<float>(balloon->Rect.left + 16) - 0.5f);
    // The text starts five tiles in.
    float leftmost = 1e9f;
    for (const Quad& q : QuadsOf(balloon->Font->Sheet, from))
        leftmost = std::min(leftmost, q.left);
    EXPECT_GE(leftmost, static_cast<float>(balloon->Rect.left + 5 * 16) - 0.5f);
}

TEST_F(BalloonTest, MissingPicturesGiveNoBalloon) {
    EXPECT_EQ(UI_CreateBalloon(400, 300, nullptr, "abc", "no such icon"), nullptr);
    std::filesystem::remove(folders->root / "prog" / "bmp" / "baloon.png");
    EXPECT_EQ(UI_CreateBalloon(400, 300, nullptr, "abc", nullptr), nullptr);
    // Neither failed call may leave a half-made balloon in the toolkit's list.
    EXPECT_TRUE(UI_BalloonList().empty());
}

TEST_F(BalloonTest, TheToolkitDrawsBalloonsAfterItsWindowsOncePerFrame) {
    BalloonHelp* balloon = UI_CreateBalloon(400, 300, nullptr, "abc", nullptr);
    ASSERT_NE(balloon, nullptr);
    UIWindow* window = UI_CreateWindow(0, 0, 10, 10, 10, nullptr, 0, 0);
    ASSERT_NE(window, nullptr);
    const size_t first = Null()->Draws().size();
    UI_DrawAll();
    const size_t once = Null()->Draws().size();
    EXPECT_GT(once, first);
    UI_DrawAll();
    // A second call in the same frame adds no draws; Frame() has to pass before UI_DrawAll adds
    // more.
    EXPECT_EQ(Null()->Draws().size(), once);
    Frame();
    UI_DrawAll();
    EXPECT_GT(Null()->Draws().size(), once);
}

} // namespace
