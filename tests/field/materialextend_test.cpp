// The material text: blocks, every material keyword with its arguments and
// limits, lookup by kind and name, the error lines, and the file beside the
// model.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "field/MaterialExtend.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/Cp936.h"

using Fixture::Gbk;

namespace {

// About 1/255. It must yield the same float products as the reader, since Dump shows nine digits:
// 128 becomes about 0.502.
constexpr float kUnit = 0.003921569f;

// Puts a block's settings into one line, so that a single comparison also catches a setting that
// changed by mistake. Of the animation textures just the count is shown, and EveryKeyword checks
// the pointers separately.
std::string Dump(const ExtendEntry& e) {
    char buf[512];
    // The arguments must stay in the order and type of the format, since printf-style arguments
    // are not converted to match it. Text beyond the buffer is cut off.
    std::snprintf(buf, sizeof buf,
                  "kind=%d name=%s blend=%d layer=%d flags=%#x zbias=%.9g bump=%s/%d multi=%s/%.9g/%.9g "
                  "scroll=%d/%.9g/%.9g/%.9g fade=%d/%.9g/%.9g/%.9g/%.9g/%.9g anime=%zu/%.9g",
                  e.Kind, e.Name.c_str(), e.Blend, e.Layer, e.Flags, e.ZBias, e.Bump.Name.c_str(),
                  e.Bump.Strength, e.Multi.Name.c_str(), e.Multi.UScale, e.Multi.VScale, e.Scroll.Mode,
                  e.Scroll.USpeed, e.Scroll.VSpeed, e.Scroll.Period, e.Fade.Mode, e.Fade.DistanceFactor,
                  e.Fade.BaseAlpha, e.Fade.MinAlpha, e.Fade.Fade, e.Fade.RadiusA, e.Anime.Textures.size(),
                  e.Anime.CycleTime);
    return buf;
}

// Each test gets folders named after itself. The readers are made inside the tests, because the
// parsed blocks live in the reader and are looked at after Parse returns.
class MaterialExtendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("matext_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    static bool Parse(CXFileExtend& reader, const std::string& text) {
        return reader.ParseText(text.data(), text.size());
    }
    std::unique_ptr<ArchiveFolders> folders;
};

TEST_F(MaterialExtendTest, EntryDefaults) {
    // The constructor takes the id of the block's keyword, while Kind holds a separate constant
    // for texture or material.
    const ExtendEntry texture(EXTEND_TEXTURE), material(EXTEND_MATERIAL);
    EXPECT_EQ(texture.Kind, EXTEND_KIND_TEXTURE);
    EXPECT_EQ(material.Kind, EXTEND_KIND_MATERIAL);
    // 0.4 has no exact float, so nine digits print it as 0.400000006.
    EXPECT_EQ(Dump(texture),
              "kind=1 name= blend=0 layer=0 flags=0 zbias=0 bump=/255 multi=/1/1 scroll=0/0/0/0 "
              "fade=0/4/1/0.400000006/1/0 anime=0/0");
    // The copy that a model's subset keeps starts with the same bump strength and distance factor
    // as a block, plus fields of its own such as HomeGroup and FadeState.
    const CMaterialExtend m;
    EXPECT_EQ(m.Flags, 0);
    EXPECT_EQ(m.HomeGroup, 0);
    EXPECT_EQ(m.Bump.Strength, 255);
    EXPECT_EQ(m.Fade.DistanceFactor, 4.0f);
    EXPECT_EQ(m.SavedColors.Count, 0u);
    EXPECT_EQ(m.FadeState, 0);
}

// One block per case; the expected entry is the default one changed by hand.
TEST_F(MaterialExtendTest, EveryKeyword) {
    // The body is what follows the block's keyword and name, so one case can serve both kinds of
    // block.
    struct Case {
        std::string body;
        std::function<void(ExtendEntry&)> expect;
    };
    // Flag keywords add bits: @trans with @water gives 0x4 | 0x10 = 0x14, and a repeated @poket
    // changes nothing. @trace sets one bit for each nonzero argument, so 1 0 5 gives 0x1000 |
    // 0x4000. Out-of-range values for bump strength, fade alpha, Z bias and frame count are
    // clamped: a bias of 40 becomes 16, a strength of 300 becomes 255.
    const Case cases[] = {
        {"", [](ExtendEntry&) {}},
        {"@blend copy", [](ExtendEntry& e) { e.Blend = 0; }},
        {"@blend ALPHA", [](ExtendEntry& e) { e.Blend = 1; }},
        {"@blend add", [](ExtendEntry& e) { e.Blend = 2; }},
        {"@blend sub", [](ExtendEntry& e) { e.Blend = 3; }},
        {"@blend anti", [](ExtendEntry& e) { e.Blend = 4; }},
        {"@blend alpha2", [](ExtendEntry& e) { e.Blend = 6; }},
        {"@blend mask", [](ExtendEntry& e) { e.Blend = 7; }},
        {"@blend copym", [](ExtendEntry& e) { e.Blend = 8; }},
        {"@blend copya", [](ExtendEntry& e) { e.Blend = 9; }},
        {"@blend multi", [](ExtendEntry& e) { e.Blend = 10; }},
        {"@layer 0", [](ExtendEntry& e) { e.Layer = 0; }},
        {"@layer 31", [](ExtendEntry& e) { e.Layer = 31; }},
        {"@poket", [](ExtendEntry& e) { e.Flags = 0x1; }},
        {"@poket @poket @clip", [](ExtendEntry& e) { e.Flags = 0x3; }},
        {"@trans", [](ExtendEntry& e) { e.Flags = 0x4; }},
        {"@trans @water", [](ExtendEntry& e) { e.Flags = 0x14; }},
        {"@trans 2.5", [](ExtendEntry& e) { e.Flags = 0x4, e.Fade.DistanceFactor = 2.5f; }},
        {"@trans 2.5 128 2",
         [](ExtendEntry& e) {
             e.Flags = 0x4;
             // The arguments after @trans are optional and come in the order distance factor,
             // minimum alpha, mode. The alpha is written as 0 to 255 and stored as a fraction.
             e.Fade.DistanceFactor = 2.5f;
             e.Fade.MinAlpha = 128 * kUnit;
             e.Fade.Mode = 2;
         }},
        // The minimum alpha is a colour byte.
        {"@trans 1 999",
         [](ExtendEntry& e) { e.Flags = 0x4, e.Fade.DistanceFactor = 1, e.Fade.MinAlpha = 255 * kUnit; }},
        {"@trans 1 -7",
         [](ExtendEntry& e) { e.Flags = 0x4, e.Fade.DistanceFactor = 1, e.Fade.MinAlpha = 0; }},
        {"@water", [](ExtendEntry& e) { e.Flags = 0x10; }},
        {"@reflect", [](ExtendEntry& e) { e.Flags = 0x20; }},
        {"@bump wave.png", [](ExtendEntry& e) { e.Flags = 0x40, e.Bump.Name = "wave.png"; }},
        {"@bump * 100", [](ExtendEntry& e) { e.Flags = 0x40, e.Bump.Name = "*", e.Bump.Strength = 100; }},
        {"@bump b.png 300",
         [](ExtendEntry& e) { e.Flags = 0x40, e.Bump.Name = "b.png", e.Bump.Strength = 255; }},
        {"@bump b.png -5",
         [](ExtendEntry& e) { e.Flags = 0x40, e.Bump.Name = "b.png", e.Bump.Strength = 0; }},
        {"@multi m.png", [](ExtendEntry& e) { e.Flags = 0x80, e.Multi.Name = "m.png"; }},
        {"@multi m.png 2 @water",
         [](ExtendEntry& e) { e.Flags = 0x90, e.Multi.Name = "m.png", e.Multi.UScale = 2; }},
        {"@multi \"sub dir\\m 2.png\" 2 0.5",
         [](ExtendEntry& e) {
             e.Flags = 0x80;
             // A subfolder is allowed in a texture name, and the quotes keep the space inside it
             // from ending the name.
             e.Multi.Name = "sub dir\\m 2.png";
             e.Multi.UScale = 2;
             e.Multi.VScale = 0.5f;
         }},
        {"@scroll 1", [](ExtendEntry& e) { e.Scroll.Mode = 1; }},
        {"@scroll 2 0.5 -0.25 4",
         [](ExtendEntry& e) {
             e.Scroll.Mode = 2;
             // After the mode come the two speeds and the period. They may be left out, as the
             // case before this one shows.
             e.Scroll.USpeed = 0.5f;
             e.Scroll.VSpeed = -0.25f;
             e.Scroll.Period = 4;
         }},
        {"@anime 4 2.0", [](ExtendEntry& e) { e.Anime.Reset(4, 2.0f); }},
        {"@anime 0 1", [](ExtendEntry& e) { e.Anime.Reset(0, 1.0f); }},
        // Thousands of frames would mean thousands of texture loads.
        {"@anime 100000 1", [](ExtendEntry& e) { e.Anime.Reset(256, 1.0f); }},
        {"@zbias 3.5", [](ExtendEntry& e) { e.ZBias = 3.5f; }},
        {"@zbias 40", [](ExtendEntry& e) { e.ZBias = 16; }},
        {"@zbias -3", [](ExtendEntry& e) { e.ZBias = 0; }},
        {"@trace 1 0 5", [](ExtendEntry& e) { e.Flags = 0x5000; }},
        {"@trace 0 -1 0", [](ExtendEntry& e) { e.Flags = 0x2000; }},
        {"@effect_only", [](ExtendEntry& e) { e.Flags = 0x100; }},
        {"@normal_light // lit evenly\n@reflect", [](ExtendEntry& e) { e.Flags = 0x220; }},
    };
    for (const Case& c : cases) {
        // Both kinds of block accept the same keywords with the same effect.
        for (const char* block : {"@texture", "@material"}) {
            const std::string text = std::string(block) + " Name01.PNG " + c.body;
            SCOPED_TRACE(text);
            // The block's word is turned into its keyword id, which the constructor uses to set
            // the kind.
            ExtendEntry expected(ExtendKeyword_Find(block));
            // The name keeps its capitals. Case is ignored in the lookup, not changed on reading.
            expected.Name = "Name01.PNG";
            c.expect(expected);
            // A reader gathers blocks, so each text needs a new one for the count of 1 to hold.
            CXFileExtend reader;
            folders->ClearLog();
            EXPECT_TRUE(Parse(reader, text));
            EXPECT_TRUE(folders->Lines().empty());
            // Stops the test here if no block was read, because the lines below use entry 0.
            ASSERT_EQ(reader.GetEntryCount(), 1u);
            EXPECT_EQ(Dump(*reader.GetEntry(0)), Dump(expected));
            // Parsing makes room for the frames but loads no texture, so each slot must still be
            // null.
            for (D3DTexture* t : reader.GetEntry(0)->Anime.Textures)
                EXPECT_EQ(t, nullptr);
        }
    }
}

TEST_F(MaterialExtendTest, BlocksAndLookup) {
    CXFileExtend reader;
    // Six blocks, numbered from 0 in the order of the text. "stone" appears three times, twice as
    // a material and once as a texture, to test both the first-match rule and the split by kind.
    const std::string text = "@texture Water01.PNG @blend add\n"
                             "@material @blend @layer 2\r\n"
                             "@MATERIAL stone @layer 5\n"
                             "@material STONE @layer 6\n"
                             "@texture stone @layer 7\n"
                             "@material " +
                             Gbk("間") + " @layer 8\n";
    ASSERT_TRUE(Parse(reader, text));
    ASSERT_EQ(reader.GetEntryCount(), 6u);
    // A block's name is whatever token follows, a keyword included.
    EXPECT_EQ(reader.GetEntry(1)->Name, "@blend");
    // "@blend" was taken as the name, so "@layer 2" is an ordinary setting of that block. Read as
    // a keyword, @blend would have failed on "@layer".
    EXPECT_EQ(reader.GetEntry(1)->Layer, 2);

    // Find ignores the case of ASCII letters and returns the reader's own entry, not a copy.
    EXPECT_EQ(reader.Find(EXTEND_KIND_TEXTURE, "water01.png"), reader.GetEntry(0));
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, "water01.png"), nullptr);
    // Of two blocks of one kind with the same name, the first wins.
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, "Stone")->Layer, 5);
    // The kind is part of the search, so the texture is found although two materials of that name
    // stand before it.
    EXPECT_EQ(reader.Find(EXTEND_KIND_TEXTURE, "STONE")->Layer, 7);
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, "@BLEND")->Layer, 2);
    // A null name is allowed and matches nothing.
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, nullptr), nullptr);
    // A double-byte name compares as it stands: its trail byte "g" is no letter.
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, Gbk("間").c_str())->Layer, 8);
    std::string folded = Gbk("間");
    // Changing the trail byte from "g" to "G" makes a different character. A search that folded
    // single bytes would wrongly match it with the block above.
    folded[1] = 'G';
    EXPECT_EQ(reader.Find(EXTEND_KIND_MATERIAL, folded.c_str()), nullptr);
}

TEST_F(MaterialExtendTest, ErrorLines) {
    struct Case {
        std::string text;
        const char* message; // UTF-8, without the token
        std::string token;
        int line;
        // Number of blocks the reader should hold after the failure, counting the one that was
        // being filled.
        size_t entries;
        // The members are filled in order, so a case that sets the name must also give this
        // function, even an empty one.
        std::function<void(ExtendEntry&)> expect = [](ExtendEntry&) {};
        std::string name = "a"; // of the last block
    };
    const char* syntax = "拡張データの記述が間違ってます。";
    // A setting needs an open block, so "@blend copy" on its own fails with no entry. @trans,
    // @bump and @multi set their flag before reading arguments, so the flag survives the error,
    // and "@trace 1 0 x" keeps the bit of its first argument. A layer outside 0 to 31 is refused,
    // not clamped. A block without a name is still added, with an empty name.
    const Case cases[] = {
        {"@blend copy", syntax, "@blend", 1, 0},
        {"name @texture a", syntax, "name", 1, 0},
        {"@texture a @bg_color 1 2 3", syntax, "@bg_color", 1, 1},
        {"@texture a\n copy", syntax, "copy", 2, 1},
        {"@texture a 12", syntax, "12", 1, 1},
        {"@texture a @nothing", syntax, "@nothing", 1, 1},
        {"@texture a @layer 1\n@material", "名前の指定がありません。", "", 2, 2,
         [](ExtendEntry& e) { e.Kind = EXTEND_KIND_MATERIAL; }, ""},
        {"@texture a @blend", "ブレンドの指定が間違ってます。", "null", 1, 1},
        {"@texture a @blend @layer 1", "ブレンドの指定が間違ってます。", "@layer", 1, 1},
        {"@texture a @blend flat", "ブレンドの指定が間違ってます。", "flat", 1, 1},
        {"@texture a @layer 32", "レイヤーの指定が間違ってます。", "32", 1, 1},
        {"@texture a @layer -1", "レイヤーの指定が間違ってます。", "-1", 1, 1},
        {"@texture a @layer top", "レイヤーの指定が間違ってます。", "top", 1, 1},
        {"@texture a @trans x", "トランスの指定が間違ってます。", "x", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x4; }},
        {"@texture a @trans 2 .5", "トランスの指定が間違ってます。", ".5", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x4, e.Fade.DistanceFactor = 2; }},
        {"@texture a @bump", "バンプの指定が間違ってます。", "null", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x40; }},
        {"@texture a @bump b.png x", "バンプの指定が間違ってます。", "x", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x40, e.Bump.Name = "b.png"; }},
        // Names that would leave the game's folders.
        {"@texture a @bump ..\\b.png", "バンプの指定が間違ってます。", "..\\b.png", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x40; }},
        {"@texture a @multi /m.png", "マルチレイヤ－の指定が間違ってます。", "/m.png", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x80; }},
        {"@texture a @multi C:m.png", "マルチレイヤ－の指定が間違ってます。", "C:m.png", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x80; }},
        {"@texture a @multi m.png 1 x", "マルチレイヤ－の指定が間違ってます。", "x", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x80, e.Multi.Name = "m.png", e.Multi.UScale = 1; }},
        {"@texture a @scroll", "スクロールの指定が間違ってます。", "null", 1, 1},
        {"@texture a @scroll 3", "スクロールの指定が間違ってます。", "3", 1, 1},
        {"@texture a @scroll 1 x", "スクロールの指定が間違ってます。", "x", 1, 1,
         [](ExtendEntry& e) { e.Scroll.Mode = 1; }},
        {"@texture a @anime 4", "アニメーションの指定が間違ってます。", "null", 1, 1},
        {"@texture a @anime -1 2", "アニメーションの指定が間違ってます。", "-1", 1, 1},
        {"@texture a @anime x 2", "アニメーションの指定が間違ってます。", "x", 1, 1},
        {"@texture a @zbias", "Ｚバイアスの指定が間違ってます。", "null", 1, 1},
        {"@texture a @zbias high", "Ｚバイアスの指定が間違ってます。", "high", 1, 1},
        {"@texture a @trace 1 0 x", "トレースの指定が間違ってます。", "x", 1, 1,
         [](ExtendEntry& e) { e.Flags = 0x1000; }},
        {"@texture a\r\n@trace 1 1\r\n", "トレースの指定が間違ってます。", "null", 3, 1,
         [](ExtendEntry& e) { e.Flags = 0x3000; }},
        // Double-byte names before the error, with trail bytes like letters.
        {"@material " + Gbk("間違") + "\n@texture \x81\x41\n\x81@", syntax, "\x81@", 3, 2,
         [](ExtendEntry&) {}, "\x81\x41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CXFileExtend reader;
        folders->ClearLog();
        EXPECT_FALSE(Parse(reader, c.text));
        // The whole log must be this one line. The token is added as raw bytes, since the
        // double-byte ones are already in the text's encoding.
        EXPECT_EQ(folders->Lines(),
                  (std::vector<std::string>{"CXFileExtend: error: file(*): line(" + std::to_string(c.line) +
                                            "): " + Gbk(c.message) + c.token}));
        // The blocks read so far stay, the last one as far as it was filled.
        ASSERT_EQ(reader.GetEntryCount(), c.entries);
        // Without a block there is nothing to compare, and entries - 1 would wrap round to a huge
        // index because the count is unsigned.
        if (!c.entries) continue;
        // The last block is taken to be a texture. The case that ends in a material changes the
        // kind in its own function.
        ExtendEntry expected(EXTEND_TEXTURE);
        expected.Name = c.name;
        c.expect(expected);
        EXPECT_EQ(Dump(*reader.GetEntry(c.entries - 1)), Dump(expected));
    }
}

TEST_F(MaterialExtendTest, TextBesideTheModel) {
    const std::string model = folders->Prog() + "mesh\\map\\field01.x";
    CXFileExtend missing;
    folders->ClearLog();
    // No text beside the model gives null without a log line, so a model with no settings is not
    // reported as an error.
    EXPECT_EQ(XFileExtend_Load(&missing, model.c_str()), nullptr);
    EXPECT_EQ(missing.GetEntryCount(), 0u);
    EXPECT_TRUE(folders->Lines().empty());

    // The second block fails because 99 is above the highest layer, 31.
    folders->Put("mesh/map/field01.txt", "@texture a.png @blend add\n@material m @layer 99");
    CXFileExtend broken;
    // Null is returned even though the reader now holds blocks. Those read before the error can
    // still be found, including the material whose layer was refused.
    EXPECT_EQ(XFileExtend_Load(&broken, model.c_str()), nullptr);
    ASSERT_EQ(broken.GetEntryCount(), 2u);
    EXPECT_EQ(broken.Find(EXTEND_KIND_TEXTURE, "A.PNG")->Blend, EXTEND_BLEND_ADD);
    // The text has the model's name with .txt in place of .x, and no suffix such as the "_env" of
    // the field environment.
    const std::string path = folders->Prog() + "mesh\\map\\field01.txt";
    EXPECT_EQ(folders->Lines(),
              (std::vector<std::string>{"CXFileExtend: error: file(" + path +
                                        "): line(2): " + Gbk("レイヤーの指定が間違ってます。") + "99"}));

    folders->Put("mesh/map/field01.txt", "@texture a.png @water");
    CXFileExtend good;
    // On success the reader that was passed in comes back, so the result doubles as a yes or no.
    EXPECT_EQ(XFileExtend_Load(&good, model.c_str()), &good);
    EXPECT_EQ(good.GetEntry(0)->Flags, EXTEND_FLAG_WATER);
}

TEST_F(MaterialExtendTest, SubsetCopyTakesTheBlocksSettings) {
    CXFileExtend reader;
    // Sets values that differ from the defaults in each group, so that a setting Assign failed to
    // copy would show up in the checks below.
    ASSERT_TRUE(Parse(reader,
                      "@material m @blend alpha @layer 4 @trans 3 64 1 @bump b.png 9 @multi m.png 2 3 "
                      "@scroll 2 1 2 3 @anime 3 1.5 @zbias 2 @normal_light"));
    CMaterialExtend m;
    m.Assign(*reader.GetEntry(0));
    // The bits of @trans, @bump, @multi and @normal_light, together 0x2C4. The other keywords in
    // this block set no flag.
    EXPECT_EQ(m.Flags, 0x4 | 0x40 | 0x80 | 0x200);
    EXPECT_EQ(m.ZBias, 2.0f);
    EXPECT_EQ(m.HomeGroup, 0); // set by the model's loader
    EXPECT_EQ(m.Bump.Name, "b.png");
    EXPECT_EQ(m.Bump.Strength, 9);
    EXPECT_EQ(m.Multi.Name, "m.png");
    EXPECT_EQ(m.Multi.VScale, 3.0f);
    EXPECT_EQ(m.Scroll.Mode, 2);
    EXPECT_EQ(m.Scroll.Period, 3.0f);
    EXPECT_EQ(m.Fade.Mode, 1);
    EXPECT_EQ(m.Fade.DistanceFactor, 3.0f);
    // The block already holds the alpha as a fraction, 64 / 255 or about 0.251, and the copy must
    // not scale it again.
    EXPECT_EQ(m.Fade.MinAlpha, 64 * kUnit);
    // The number of frames is carried over along with the cycle time, so the copy has three slots
    // as well.
    EXPECT_EQ(m.Anime.Textures.size(), 3u);
    EXPECT_EQ(m.Anime.CycleTime, 1.5f);
}

} // namespace
