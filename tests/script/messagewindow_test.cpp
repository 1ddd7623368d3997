/*
 * Checks how message text is split into lines and where the pieces land, with no drawing involved.
 * Global words are expanded over the whole text first; the layout then takes one line per call
 * from a shared position and hands its pieces to a sink, which records position, colour, text and
 * a ruby flag. The tests compare those records with coordinates worked out for an 800 by 600 frame
 * and a text base of 20. Line count and auto wait live in the global Adv, so a test that lays out
 * several texts sets the count back to -1 between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "engine/graphics/D3DPlane.h"
#include "script/MessageWindow.h"
#include "tests/script/ScriptFixture.h"

namespace {

struct GlyphRun {
    int x, y;
    D3DCOLOR color;
    std::string text;
    bool ruby;
    bool operator==(const GlyphRun&) const = default;
};

class RecordingSink : public MessageGlyphSink {
  public:
    void ClearPage() override { ++clears; }
    void Text(int x, int y, D3DCOLOR color, const char* text, bool ruby) override {
        runs.push_back({x, y, color, text, ruby});
    }
    // The coloured copies of whole lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        // A line arrives twice, in grey and in its own colour. Skipping the grey copy makes one
        // entry per line, and a speaker line counts as well.
        for (const GlyphRun& r : runs)
            if (!r.ruby && r.color != 0xffc0c0c0) out.push_back(r.text);
        return out;
    }
    std::vector<GlyphRun> Ruby() const {
        std::vector<GlyphRun> out;
        for (const GlyphRun& r : runs)
            if (r.ruby) out.push_back(r);
        return out;
    }
    int clears = 0;
    std::vector<GlyphRun> runs;
};

const std::string kSpace = "\xA1\xA1";      // full-width space
const std::string kHan = "\xBA\xBA";        // a full-width character
const std::string kFullStop = "\xA1\xA3";   // 。
const std::string kCloseQuote = "\xA1\xB9"; // 」
const std::string kOpenQuote = "\xA1\xB8";  // 「

class MessageLayoutTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        TextSizeBase = 20;
        ScreenWidth = 800;
        ScreenHeight = 600;
        Adventure_ComputeFrame(800, 600);
        MsgUseRuby = 1;
        MsgAutoInterval = 2000;
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
        // Empties the log of whatever the setup wrote, so that a test comparing the whole log sees
        // its own messages alone.
        TakeLog();
    }
    void TearDown() override {
        // Scene outlives the test, so the plane made by the face test is released here and the
        // pointer cleared before the next test lays out its lines at full width.
        if (Scene.face) Scene.face->Release();
        Scene.face = nullptr;
        ScriptFixture::TearDown();
    }
    // Lays out a whole text as the message window does, line by line.
    std::vector<std::string> Layout(const std::string& text) {
        const std::string expanded = ExpandGlobalWords(text.c_str());
        size_t pos = 0;
        // Each call must move pos forward, otherwise this loop would not end. The sink keeps
        // collecting across calls, so a second text in the same test needs a fresh sink.
        while (pos < expanded.size())
            Message_LayoutLineTo(sink, nullptr, expanded, &pos);
        return sink.Lines();
    }
    RecordingSink sink;
};

TEST_F(MessageLayoutTest, SizesFollowTheTextBaseAndTheFrame) {
    const MessageMetrics m = Message_Metrics();
    EXPECT_EQ(m.textHeight, 26);
    EXPECT_EQ(m.lineStep, 39);
    EXPECT_EQ(m.rubyHeight, 10);
    EXPECT_EQ(m.areaHeight, 175);
    EXPECT_EQ(m.areaTop, 425);
}

TEST_F(MessageLayoutTest, ALineBeginsWithAFullWidthSpaceInGreyAndInColour) {
    Layout("ABC");
    ASSERT_EQ(sink.runs.size(), 2u);
    EXPECT_EQ(sink.runs[0], (GlyphRun{26, 13, 0xffc0c0c0, kSpace + "ABC", false}));
    EXPECT_EQ(sink.runs[1], (GlyphRun{26, 13 + 175, 0xffffffff, kSpace + "ABC", false}));
    EXPECT_EQ(sink.clears, 1);
    EXPECT_EQ(Adv.lineCount, 1);
    // The wait is the interval of 2000, a fixed 1000 and 50 for each byte: the full-width space
    // has two bytes and ABC three, which makes 3250.
    EXPECT_EQ(Adv.autoWaitMs, 2000 + 1000 + 50 * 5);
}

TEST_F(MessageLayoutTest, AnOpeningMarkTakesThePlaceOfTheSpace) {
    EXPECT_EQ(Layout(kOpenQuote + "A" + kCloseQuote),
              (std::vector<std::string>{kOpenQuote + "A" + kCloseQuote}));
}

TEST_F(MessageLayoutTest, ClosingMarksHangAtTheEndOfAFullLine) {
    // With the leading space, 25 characters fill the 26 cells of a line, so whatever follows has
    // to hang or move on.
    const std::string full = Repeat(kHan, 25);
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one mark hangs", full + kFullStop + "A", {kSpace + full + kFullStop, kSpace + "A"}},
        {"two marks move on",
         full + kFullStop + kCloseQuote,
         {kSpace + full, kSpace + kFullStop + kCloseQuote}},
        // A letter that is only a trail byte in the table is no mark.
        {"letters never hang", full + "ab", {kSpace + full, kSpace + "ab"}},
        {"plain characters move on", full + kHan, {kSpace + full, kSpace + kHan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink = RecordingSink{};
        // At -1 the next line starts a page again; without this the lines of the previous case
        // would count towards this one.
        Adv.lineCount = -1;
        EXPECT_EQ(Layout(c.text), c.lines);
    }
}

TEST_F(MessageLayoutTest, LinesStepDownThePageAndTheAutoWaitCountsEveryByte) {
    const std::string full = Repeat(kHan, 26);
    // A line takes the space and 25 characters, 52 bytes. Three lines use 75 of the 78 characters,
    // and the last holds the space, three characters and the x: 2 + 6 + 1 = 9 bytes.
    Layout(full + full + full + "x");
    ASSERT_EQ(sink.Lines().size(), 4u);
    std::vector<int> ys;
    for (const GlyphRun& r : sink.runs)
        if (r.color == 0xffc0c0c0) ys.push_back(r.y);
    EXPECT_EQ(ys, (std::vector<int>{13, 52, 91, 130}));
    EXPECT_EQ(Adv.lineCount, 4);
    EXPECT_EQ(Adv.autoWaitMs, 3000 + 50 * (3 * 52 + 9));
    EXPECT_EQ(sink.clears, 1); // one page
}

TEST_F(MessageLayoutTest, RubyIsCentredOnItsShareOfTheBaseOrOverhangsIt) {
    const std::string kanji = "\xBA\xBA\xD7\xD6";        // 漢字
    const std::string kana = "\xA4\xAB\xA4\xF3\xA4\xB8"; // かんじ
    // In the formula below k is a byte offset, 0, 2 and 4 for the three characters. That gives 52
    // + 8 - 5 = 55, 52 + 26 - 5 = 73 and 52 + 43 - 5 = 90, rounded down.
    Layout("{" + kanji + "/" + kana + "}");
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{kSpace + kanji}));
    // X = 26 + 26 * 2 / 2 = 52; base 52 wide, ruby 30 wide: 52 + 52 (k + 1) / 6 - 5.
    // Like the line, each ruby character goes into the grey copy and, one
    // message area (177 rows) lower, into the coloured one.
    EXPECT_EQ(sink.Ruby(), (std::vector<GlyphRun>{{55, 2, 0xffc0c0c0, "\xA4\xAB", true},
                                                  {55, 177, 0xffffffff, "\xA4\xAB", true},
                                                  {73, 2, 0xffc0c0c0, "\xA4\xF3", true},
                                                  {73, 177, 0xffffffff, "\xA4\xF3", true},
                                                  {90, 2, 0xffc0c0c0, "\xA4\xB8", true},
                                                  {90, 177, 0xffffffff, "\xA4\xB8", true}}));

    sink = RecordingSink{};
    Adv.lineCount = -1;
    Layout("{\xD7\xD6/" + kana + "}");
    // Base 26 wide, ruby 30: 52 + 13 - 15 + 5 k.
    std::vector<int> xs;
    for (const GlyphRun& r : sink.Ruby())
        xs.push_back(r.x);
    // The ruby is 4 pixels wider than its base, so it starts 2 pixels before it, at 50. Every x
    // appears twice, for the grey and the coloured copy.
    EXPECT_EQ(xs, (std::vector<int>{50, 50, 60, 60, 70, 70}));
}

TEST_F(MessageLayoutTest, RubyOffShowsTheBaseOnly) {
    MsgUseRuby = 0;
    EXPECT_EQ(Layout("{\xBA\xBA\xD7\xD6/\xA4\xAB}"), (std::vector<std::string>{kSpace + "\xBA\xBA\xD7\xD6"}));
    EXPECT_TRUE(sink.Ruby().empty());
}

TEST_F(MessageLayoutTest, RubyGroupsMoveWholeAndEvenAnOverlongOneIsPlaced) {
    const std::string full = Repeat(kHan, 25);
    // One cell too few is left for a group of two, and a group is not split, so both characters
    // open the next line.
    EXPECT_EQ(Layout(full + "{" + kHan + kHan + "/x}"),
              (std::vector<std::string>{kSpace + full, kSpace + kHan + kHan}));
    sink = RecordingSink{};
    Adv.lineCount = -1;
    // Thirty characters are wider than any line. The group is still placed on the first line,
    // because moving it on for want of room would never end.
    const std::string huge = Repeat(kHan, 30);
    EXPECT_EQ(Layout("{" + huge + "/x}A"), (std::vector<std::string>{kSpace + huge, kSpace + "A"}));
    sink = RecordingSink{};
    Adv.lineCount = -1;
    // A "{" without "/" is dropped.
    EXPECT_EQ(Layout("a{b"), (std::vector<std::string>{kSpace + "ab"}));
}

TEST_F(MessageLayoutTest, GlobalWordsFillInVariableNine) {
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 42);
    EXPECT_EQ(Layout("#"), (std::vector<std::string>{kSpace + "42"}));
    EXPECT_EQ(ExpandGlobalWords("a#0b#c"), "a42b42c");
    // Number 12 is no known word: the digits are consumed, nothing is put in their place and the
    // log names the number.
    EXPECT_EQ(ExpandGlobalWords("#12"), "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"GetGlobalWord: error. no(12)"}));
    // A "#" that is a trail byte is no global word.
    EXPECT_EQ(ExpandGlobalWords("\x81#"), "\x81#");
}

TEST_F(MessageLayoutTest, TheSpeakerLineUsesItsOwnColourAndKeepsThePosition) {
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 7);
    // The position stands at the end of the text on purpose: the speaker line must neither read
    // from the text nor move the position.
    size_t pos = 3;
    Message_LayoutLineTo(sink, "Ann#0", "xyz", &pos);
    EXPECT_EQ(pos, 3u);
    ASSERT_EQ(sink.runs.size(), 2u);
    EXPECT_EQ(sink.runs[1], (GlyphRun{39, 13 + 175, 0xff7ff4ff, "Ann7", false}));
    EXPECT_EQ(Adv.lineCount, 1);
}

TEST_F(MessageLayoutTest, AFaceShortensLinesToNineteenCells) {
    Scene.face = new D3DPlane();
    // The space and 17 characters are 18 cells. Starting at 9 * 26 = 234 they end at 702, the same
    // right edge as 26 cells starting at 26.
    const std::string row = Repeat(kHan, 17);
    EXPECT_EQ(Layout(row + kHan), (std::vector<std::string>{kSpace + row, kSpace + kHan}));
    EXPECT_EQ(sink.runs[0].x, 9 * 26);
}

TEST_F(MessageLayoutTest, PercentSignsShowAsTheTextMeansThem) {
    // A doubled percent sign becomes one, while a single one stays as it is and is not taken for a
    // format.
    EXPECT_EQ(Layout("100%% %d %s%"), (std::vector<std::string>{kSpace + "100% %d %s%"}));
}

TEST_F(MessageLayoutTest, WithoutADeviceAMessageIsRecordedAndTheScriptGoesOn) {
    EXPECT_TRUE(Message_Show("hello"));
    ASSERT_EQ(Backlog_Instance().Entries().size(), 1u);
    EXPECT_EQ(Backlog_Instance().Entries().front().text, "hello");
}

TEST(Cp936Text, CutsNeverSplitACharacter) {
    char out[6];
    // Five bytes fit beside the terminating zero, but the fifth would be the first half of the
    // second character, so the copy stops after four.
    Cp936_CopyCut(out, sizeof out, "ab\xBA\xBA\xBA\xBA");
    EXPECT_STREQ(out, "ab\xBA\xBA");
    Cp936_CopyCut(out, 4, "abc\xBA\xBA");
    EXPECT_STREQ(out, "abc");
    // The literal is in two parts because a c directly after \xBA would be read as another hex
    // digit.
    Cp936_CopyCut(out, 4,
                  "a\xBA\xBA"
                  "c");
    EXPECT_STREQ(out, "a\xBA\xBA");
}

} // namespace
