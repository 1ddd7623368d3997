// The extension texts' common reader: tokens, quotes, comments, double-byte
// characters, put-back, keyword lookup, number arguments and the error lines
// with their line numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "field/ExtendReader.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/Cp936.h"

using Fixture::Gbk;

namespace {

// Collects every token; reports an error on the token numbered failAt (or
// after the last one when failAt equals their count).
class TokenReader : public CExtendReader {
  public:
    // The name given to the base class becomes the prefix of every error line, which the tests
    // compare as "CTokenReader: error: ...".
    TokenReader() : CExtendReader("CTokenReader") {}
    bool Parse(char* first) override {
        // A null first token, as text without tokens gives, skips the loop, so the reader ends
        // with an empty list and still answers true.
        for (char* t = first; t; t = NextToken()) {
            // The test comes before the push, so failAt is the zero-based index of the failing
            // token and tokens then holds just the ones before it: failAt 2 on "one two three"
            // fails at "three" with two tokens kept.
            if (static_cast<int>(tokens.size()) == failAt) return Error("bad %s", t);
            tokens.push_back(t);
            // The callback runs after the push, so tokens.size() already counts the current token.
            // Whatever the callback draws with NextToken is gone for this loop and never enters
            // tokens.
            if (onToken) onToken(*this);
        }
        // The loop has run out of tokens here, so this branch is reached with failAt equal to
        // their count. The literal "null" stands in for the token, because a null pointer must not
        // be formatted with %s.
        if (static_cast<int>(tokens.size()) == failAt) return Error("bad %s", "null");
        return true;
    }
    // The length is passed along with the pointer, so the end of the text comes from the string's
    // size and not from a search for a terminator.
    bool Run(const std::string& text) { return ParseText(text.data(), text.size()); }

    std::vector<std::string> tokens;
    // A token count is never negative, so -1 means the reader reports no error of its own.
    int failAt = -1;
    // Left empty by most tests, which is why Parse checks it first: calling an empty std::function
    // throws.
    std::function<void(TokenReader&)> onToken;
};

class ExtendReaderTest : public ::testing::Test {
  protected:
    // The running test's name goes into the folder name, for example "extend_Tokens", so the tests
    // of this fixture do not work in each other's files.
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("extend_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::unique_ptr<ArchiveFolders> folders;
};

TEST_F(ExtendReaderTest, Tokens) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Each case pairs a text with the tokens expected in order. An opening quote counts only at
    // the start of a token: a"b c splits into a"b and c, while "ab"cd ends one token at the
    // closing quote and starts the next without a delimiter. In the same way // starts a comment
    // only where a token could start, so a//b stays whole.
    const Case cases[] = {
        {"", {}},
        {" ,\t\r\n", {}},
        {"a b,c\td\r\ne\nf\rg", {"a", "b", "c", "d", "e", "f", "g"}},
        {",,, a ,,", {"a"}},
        {"\"two words, here\" x", {"two words, here", "x"}},
        {"\"\" x", {"", "x"}},
        {"a\"b c", {"a\"b", "c"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"a\nb\" c", {"a\nb", "c"}},
        // Comments run to the end of their line, whatever ends it.
        {"x // comment y\nz", {"x", "z"}},
        {"// one\r\n// two\rq // three\nr", {"q", "r"}},
        {"a//b c", {"a//b", "c"}},
        {"\"// quoted\" y\nz", {"z"}},
        {"//last", {}},
        {"a //c", {"a"}},
        {"a\n//\n\n//x\r\n b", {"a", "b"}},
        // A double-byte character is one unit: a trail byte that equals a
        // delimiter or a quote splits and closes nothing.
        {"\x81,x y", {"\x81,x", "y"}},
        {"\x81 \x82\t z", {"\x81 \x82\t", "z"}},
        {"\"\x81\"abc\" d", {"\x81\"abc", "d"}},
        {"\x81/\x81/ x", {"\x81/\x81/", "x"}},
        // GBK characters whose trail bytes look like ASCII letters or "@".
        {Gbk("間違 ") + "\x81@ \x81\x41", {Gbk("間違"), "\x81@", "\x81\x41"}},
        // A lead byte as the last byte of the text.
        {"a \x81", {"a", "\x81"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new reader for each case, because tokens is only ever appended to and would carry over
        // the previous results.
        TokenReader r;
        EXPECT_TRUE(r.Run(c.text));
        EXPECT_EQ(r.tokens, c.tokens);
    }
    // Checked once after the loop: none of the cases may have written a line to the log.
    EXPECT_TRUE(folders->Lines().empty());
}

TEST_F(ExtendReaderTest, UngetGivesTheTokenOnceMore) {
    TokenReader r;
    std::vector<std::string> seen;
    // After "a" the callback puts it back twice and then reads twice. Had both put-backs counted,
    // the second read could not be "b". The main loop then goes on with "c", so "b" appears in
    // seen but not in tokens.
    r.onToken = [&](TokenReader& reader) {
        // Acts on the first token only. The size does not change inside the callback, so the later
        // calls with sizes 2 and 3 return at once.
        if (reader.tokens.size() != 1) return;
        reader.UngetToken();
        reader.UngetToken(); // one level only
        seen.push_back(reader.NextToken());
        seen.push_back(reader.NextToken());
    };
    EXPECT_TRUE(r.Run("a b c d"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.tokens, (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(ExtendReaderTest, ErrorLinesCountLines) {
    struct Case {
        std::string text;
        int failAt;
        int line;
    };
    const Case cases[] = {
        {"a", 0, 1},
        {"a\nb", 1, 2},
        {"a\r\nb", 1, 2},
        {"a\rb", 1, 2},
        {"a\n\r\n\rb", 1, 4},
        {"a\n// b\n  c", 1, 3},
        // A missing token is reported on the line after the last line break.
        {"a", 1, 1},
        {"a\n", 1, 2},
        {"a\r\n\r\n", 1, 3},
        {"a // x\n", 1, 2},
        // Double-byte characters before the token, with trail bytes that look
        // like letters, "@" and the backslash.
        {Gbk("間違\n") + "\x81\x41\x81\x61\r\n\x95\x5C \x81@\nz", 3, 3},
        {Gbk("間違\n") + "\x81\x41\x81\x61\r\n\x95\x5C \x81@\nz", 4, 4},
        // A lead byte swallows the byte after it, a line end included.
        {"\x81\nb\nc", 1, 2},
        // Quoted tokens with line breaks inside count them.
        {"\"a\nb\" c", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TokenReader r;
        r.failAt = c.failAt;
        // The log is emptied before each run so that the count of one below belongs to this case
        // alone.
        folders->ClearLog();
        EXPECT_FALSE(r.Run(c.text));
        // Must be an ASSERT, since the next line indexes the first entry and an empty log would
        // make that access invalid.
        ASSERT_EQ(folders->Lines().size(), 1u);
        const std::string line = folders->Lines()[0];
        // Text parsed from memory has no path, so the message shows * as the file. The comparison
        // stops after "bad " and leaves the token itself unchecked; only the prefix and the line
        // number matter here.
        const std::string head = "CTokenReader: error: file(*): line(" + std::to_string(c.line) + "): bad ";
        EXPECT_EQ(line.substr(0, head.size()), head);
    }
}

TEST_F(ExtendReaderTest, ErrorLineNamesTheTokenAndTheFile) {
    folders->Put("mesh/map/f_env.txt", "one two\nthree");
    TokenReader r;
    r.failAt = 2;
    // The file was stored with forward slashes and is loaded with backslashes. Both spellings must
    // reach the same file, while the message and GetPath repeat the path exactly as it was passed.
    const std::string path = folders->Prog() + "mesh\\map\\f_env.txt";
    EXPECT_FALSE(r.Load(path.c_str()));
    EXPECT_EQ(folders->Lines(),
              (std::vector<std::string>{"CTokenReader: error: file(" + path + "): line(2): bad three"}));
    EXPECT_EQ(r.GetPath(), path);

    // Missing and empty files answer false without a message.
    folders->Put("mesh/map/empty_env.txt", "");
    // Removes the "bad three" line, which would otherwise fail the prefix check at the end of this
    // test.
    folders->ClearLog();
    TokenReader missing, empty;
    EXPECT_FALSE(missing.Load((folders->Prog() + "mesh\\map\\none_env.txt").c_str()));
    EXPECT_FALSE(empty.Load((folders->Prog() + "mesh\\map\\empty_env.txt").c_str()));
    // After a failed load the path is still *, the same text that error lines show for a reader
    // without a file.
    EXPECT_EQ(missing.GetPath(), "*");
    // Lines from other sources are allowed here. rfind with position 0 can match only at the start
    // of the line, so a result of 0 means the reader itself wrote it.
    for (const std::string& l : folders->Lines())
        EXPECT_NE(l.rfind("CTokenReader", 0), 0u) << l;
}

// A quote that never closes takes the rest of the text, delimiters and line
// breaks included, as its token.
TEST_F(ExtendReaderTest, UnclosedQuoteRunsToTheEndOfTheText) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // In the third case the lead byte 0x81 takes the following quote as its trail byte, so the
    // quoted token stays open to the end. In the last case the opening quote is the final byte,
    // and the result is an empty token, not a missing one.
    const Case cases[] = {
        {"a\n\"bc d", {"a", "bc d"}},
        {"\"x y\n z,", {"x y\n z,"}},
        {"a \"\x81\"", {"a", "\x81\""}},
        {"a \"", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TokenReader r;
        folders->ClearLog();
        EXPECT_TRUE(r.Run(c.text));
        EXPECT_EQ(r.tokens, c.tokens);
        EXPECT_TRUE(folders->Lines().empty());
    }
    // In a comment the quote is not a token.
    TokenReader r;
    // Had the quote inside the comment opened a token, b on the next line would have been
    // swallowed with it.
    EXPECT_TRUE(r.Run("a // \"open\nb"));
    EXPECT_EQ(r.tokens, (std::vector<std::string>{"a", "b"}));
}

// Each reader keeps its own place in its own text.
TEST_F(ExtendReaderTest, TwoReadersAtOnce) {
    TokenReader outer, inner;
    outer.onToken = [&](TokenReader& reader) {
        // At this point the outer reader has just returned b, with a line break, a comment and two
        // tokens still ahead. The inner reader runs from start to end in between, so a shared
        // position or buffer would cost the outer one its c and e.
        if (reader.tokens.size() == 2) {
            EXPECT_TRUE(inner.Run("p \"q r\" // s\nt"));
        }
    };
    EXPECT_TRUE(outer.Run("a b\nc // d\ne"));
    EXPECT_EQ(outer.tokens, (std::vector<std::string>{"a", "b", "c", "e"}));
    EXPECT_EQ(inner.tokens, (std::vector<std::string>{"p", "q r", "t"}));
}

TEST(ExtendKeywordTest, TableLookupIgnoresCaseOfSingleByteLettersOnly) {
    // The order is the point of this table: each text sits at the index that is its keyword value.
    // The array is sized by EXTEND_NONE, so a keyword added to the enumeration without a text here
    // leaves a null entry that the loop below runs into.
    const char* texts[EXTEND_NONE] = {"@texture",
                                      "@material",
                                      "@blend",
                                      "copy",
                                      "alpha",
                                      "add",
                                      "sub",
                                      "anti",
                                      "alpha2",
                                      "mask",
                                      "copym",
                                      "copya",
                                      "multi",
                                      "@layer",
                                      "@poket",
                                      "@clip",
                                      "@trans",
                                      "@water",
                                      "@reflect",
                                      "@bump",
                                      "@multi",
                                      "@scroll",
                                      "@anime",
                                      "@zbias",
                                      "@trace",
                                      "@effect_only",
                                      "@normal_light",
                                      "@title",
                                      "@bg_image",
                                      "@bg_color",
                                      "@bg_form",
                                      "flat",
                                      "pipe",
                                      "sphere",
                                      "landscape",
                                      "@sky",
                                      "@camera",
                                      "@camera_pos",
                                      "@camera_axis",
                                      "@camera_angle",
                                      "@camera_zoom",
                                      "@camera_speed",
                                      "@camera_offset",
                                      "@perspective",
                                      "@light",
                                      "@light_diffuse",
                                      "@light_specular",
                                      "@light_ambient",
                                      "@light_dir",
                                      "@ambient",
                                      "@specular",
                                      "@fog",
                                      "@shadow"};
    for (int i = 0; i < EXTEND_NONE; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_STREQ(ExtendKeyword_Text(i), texts[i]);
        // Finding every text at its own index also shows that no two keywords share a text.
        EXPECT_EQ(ExtendKeyword_Find(texts[i]), i);
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        // The characters @ and _ and the digits stay as they are.
        std::string upper = texts[i];
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ExtendKeyword_Find(upper.c_str()), i);
    }
    // EXTEND_NONE is both the number of keywords and the answer for "not found". The whole text
    // has to match: a trailing blank or a mere beginning such as "@ble" finds nothing.
    EXPECT_EQ(ExtendKeyword_Find(nullptr), EXTEND_NONE);
    EXPECT_EQ(ExtendKeyword_Find("@nothing"), EXTEND_NONE);
    EXPECT_EQ(ExtendKeyword_Find("@blend "), EXTEND_NONE);
    EXPECT_EQ(ExtendKeyword_Find("@ble"), EXTEND_NONE);
    EXPECT_EQ(ExtendKeyword_Find(""), EXTEND_NONE);
    // Indexes just past either end of the table give null instead of reading outside it.
    EXPECT_EQ(ExtendKeyword_Text(EXTEND_NONE), nullptr);
    EXPECT_EQ(ExtendKeyword_Text(-1), nullptr);
}

TEST(ExtendNumberTest, LeadingIntegersAndNumbers) {
    // Reading stops at the first character that does not fit, so "0x10" gives 0 and "1.9" gives 1,
    // and values beyond the range stick to the nearest limit. The lowest int is written as
    // -2147483647 - 1 because 2147483648 alone does not fit an int.
    const std::pair<const char*, int> ints[] = {
        {"12ab", 12},
        {"-7", -7},
        {"+3", 3},
        {"-", 0},
        {"+", 0},
        {"0x10", 0},
        {"007", 7},
        {"1.9", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(Extend_LeadingInt(text), value) << text;
    // An exponent counts only with digits behind it: "1.5e2x" is 150, but "1e" is 1. Hexadecimal
    // is not read, so "0x10" stops after the 0, and "1e-60" is too small for a float and becomes
    // 0.
    const std::pair<const char*, float> numbers[] = {
        {"1.5", 1.5f},  {"1.5e2x", 150.0f}, {".5", 0.5f}, {"-.25", -0.25f}, {"+2", 2.0f},   {"3.", 3.0f},
        {"7abc", 7.0f}, {"1e", 1.0f},       {"-", 0.0f},  {".", 0.0f},      {"0x10", 0.0f}, {"1e-60", 0.0f},
    };
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(Extend_LeadingNumber(text), value) << text;
    // Overflow gives infinity with the sign kept. 1e39 would fit a double but not a float, so the
    // limit that counts is the float's.
    EXPECT_EQ(Extend_LeadingNumber("1e999"), HUGE_VALF);
    EXPECT_EQ(Extend_LeadingNumber("-1e39"), -HUGE_VALF);
    EXPECT_EQ(Extend_ColorARGB(255, 0, 0), 0xFFFF0000u);
    // Each channel keeps only its low byte: 257 becomes 01 and -1 becomes FF, and neither spills
    // into its neighbour. Alpha is FF in both results.
    EXPECT_EQ(Extend_ColorARGB(256 + 1, -1, 0x12), 0xFF01FF12u);
}

TEST(ExtendPathTest, TextBesideTheModel) {
    // Only the last dot of the file name starts the extension, so "model.v2.x" keeps "model.v2".
    // The dot in the folder "a.b" lies before the last separator and is ignored, so the suffix is
    // simply appended to "model".
    const std::pair<const char*, const char*> cases[] = {
        {"/game/mesh\\map\\field01.x", "/game/mesh\\map\\field01_env.txt"},
        {"/game/mesh/map/Field.X", "/game/mesh/map/Field_env.txt"},
        {"C:\\a.b\\model", "C:\\a.b\\model_env.txt"},
        {"model.v2.x", "model.v2_env.txt"},
        // A trail byte 0x5C is no separator: the dot before it starts the extension.
        {"m\\a.\x95\\b", "m\\a_env.txt"},
    };
    for (const auto& [model, text] : cases)
        EXPECT_EQ(ExtendText_Path(model, "_env"), text) << model;
    EXPECT_EQ(ExtendText_Path("/g/mesh\\map\\f.x", ""), "/g/mesh\\map\\f.txt");
}

} // namespace
