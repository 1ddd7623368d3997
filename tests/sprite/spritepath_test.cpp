/*
 * Checks how sprite names become paths, using a temporary program folder with loose files and one
 * pack. The fixture builds these afresh for each test, and the tests then resolve names and
 * compare full path, share name and folder. Names that leave the program folder must be refused
 * with empty outputs, while names that merely match no file still yield a path. The last test
 * covers the opposite direction, turning a full path into one relative to the sprite folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data/File.h"
#include "sprite/SpritePath.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/PackWriter.h"

namespace {

std::string TestName() {
    // Valid only while a test is running. The fixture meets this because its member is initialised
    // when the object for the current test is constructed.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

class SpritePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folders.Put("sprite/unit.kga", "KGA4");
        folders.Put("sprite/ghost.kgx", "KGX4");
        folders.Put("sprite/chara/hero.kga", "KGA4");
        folders.Put("sprite/face.bmp", "BM");
        folders.Put("bmp/back.kga", "KGA4");
        PackWriter pack;
        // Stored in mixed case and asked for below as "packed\\bird", so that lookups in a pack
        // are shown to ignore case as well.
        pack.Add("sprite\\Packed\\Bird.KGX", "KGX4");
        folders.Put("game00.dat", pack.Build());
        File_ReleasePacks();
    }
    // Prog() has to end in a separator, since the rest is appended directly.
    std::string Sprite(const std::string& rest) const { return folders.Prog() + "sprite\\" + rest; }

    ArchiveFolders folders{TestName()};
};

TEST_F(SpritePathTest, FolderIsTheSpriteKindWithASeparator) {
    EXPECT_EQ(Sprite_GetFolder(), Sprite(""));
}

TEST_F(SpritePathTest, AnimeNamesResolveAgainstTheSpriteFolder) {
    const struct {
        const char* name;
        std::string full;   // relative to the sprite folder's full path
        const char* share;  // share name
        std::string folder; // relative to the sprite folder's full path
    } cases[] = {
        {"unit", "unit.kga", ".\\unit.kga", ""},
        {"ghost", "ghost.kgx", ".\\ghost.kgx", ""},     // ".kga" missing: ".kgx"
        {"ghost.kga", "ghost.kgx", ".\\ghost.kgx", ""}, // the extension is replaced
        {"UNIT.KGA", "UNIT.KGA", ".\\UNIT.KGA", ""},    // found without case, kept as asked
        {"chara\\hero", "chara\\hero.kga", ".\\chara\\hero.kga", "chara\\"},
        {".\\chara\\hero", "chara\\hero.kga", ".\\chara\\hero.kga", "chara\\"},
        {"chara/hero", "chara/hero.kga", ".\\chara\\hero.kga", "chara/"},
        {"..\\bmp\\back", "..\\bmp\\back.kga", "..\\bmp\\back.kga", "..\\bmp\\"},
        {"packed\\bird", "packed\\bird.kgx", ".\\packed\\bird.kgx", "packed\\"}, // in a pack
        {"missing", "missing", ".\\missing", ""}, // kept as composed; the load fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string full, share, folder;
        ASSERT_TRUE(ResolveAnimeName(c.name, full, share, folder));
        std::string expectedFull = Sprite(c.full);
        std::string expectedFolder = Sprite(c.folder);
        // Dropping the three characters of "..\\" turns "..\\bmp\\back.kga" into "bmp\\back.kga"
        // under the program folder. The share name is not folded and keeps its leading "..\\".
        if (c.full[0] == '.') { // folded by the path join
            expectedFull = folders.Prog() + c.full.substr(3);
            expectedFolder = folders.Prog() + c.folder.substr(3);
        }
        EXPECT_EQ(full, expectedFull);
        EXPECT_EQ(share, c.share);
        EXPECT_EQ(folder, expectedFolder);
    }
}

TEST_F(SpritePathTest, AbsoluteNamesInsideTheProgramFolderStayAsGiven) {
    std::string full, share, folder;
    // The forward slash is deliberate: the full path and the folder keep it, while the share name
    // is written with backslashes.
    const std::string name = folders.Prog() + "bmp/back.kga";
    ASSERT_TRUE(ResolveAnimeName(name.c_str(), full, share, folder));
    EXPECT_EQ(full, name);
    EXPECT_EQ(share, "..\\bmp\\back.kga");
    EXPECT_EQ(folder, folders.Prog() + "bmp/");
}

TEST_F(SpritePathTest, NamesLeavingTheProgramFolderAreRefused) {
    for (const char* name :
         {"..\\..\\..\\etc\\passwd", "/etc/passwd", "\\\\server\\share\\a", "C:\\a.kga", "C:a.kga"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so a refusal logged for an earlier one cannot satisfy the check
        // below.
        folders.ClearLog();
        // Filled beforehand so that the empty results prove the outputs are cleared on refusal.
        std::string full = "x", share = "x", folder = "x";
        EXPECT_FALSE(ResolveAnimeName(name, full, share, folder));
        EXPECT_EQ(full, "");
        EXPECT_EQ(share, "");
        EXPECT_EQ(folder, "");
        EXPECT_TRUE(folders.Logged(std::string("path refused: ") + name)) << folders.captured;
        std::string out = "x";
        EXPECT_FALSE(ResolveResourcePath(out, name, SPRITE_EXTENSIONS_IMAGE));
        EXPECT_EQ(out, "");
    }
    std::string full = "x", share = "x", folder = "x";
    EXPECT_FALSE(ResolveAnimeName(nullptr, full, share, folder));
    EXPECT_EQ(full + share + folder, "");
    EXPECT_FALSE(ResolveAnimeName("", full, share, folder));
}

TEST_F(SpritePathTest, ImageNamesTryPngBmpJpg) {
    std::string out;
    EXPECT_TRUE(ResolveResourcePath(out, "face", SPRITE_EXTENSIONS_IMAGE));
    EXPECT_EQ(out, Sprite("face.bmp"));
    // The extension given is replaced by the one that exists, but the base name keeps the caller's
    // case.
    EXPECT_TRUE(ResolveResourcePath(out, "FACE.png", SPRITE_EXTENSIONS_IMAGE));
    EXPECT_EQ(out, Sprite("FACE.bmp"));
    // Nothing found: the name as given under the sprite folder.
    EXPECT_FALSE(ResolveResourcePath(out, "face.tga.x", SPRITE_EXTENSIONS_ANIME));
    EXPECT_EQ(out, Sprite("face.tga.x"));
    // With no candidate found the original ".tga" comes back, not the last extension tried. False
    // here means not found, and the path is still filled in, unlike a refusal.
    EXPECT_FALSE(ResolveResourcePath(out, "nothing.tga", SPRITE_EXTENSIONS_IMAGE));
    EXPECT_EQ(out, Sprite("nothing.tga"));
    EXPECT_FALSE(ResolveResourcePath(out, nullptr, SPRITE_EXTENSIONS_IMAGE));
    EXPECT_EQ(out, "");
}

TEST_F(SpritePathTest, RelativeToTheSpriteFolder) {
    const struct {
        std::string path;
        // Whether to drop the extension.
        bool strip;
        const char* expected;
        // The expected return value: whether a relative path could be made. The output is filled
        // either way, and the extension is dropped even when the result is false, as in the last
        // case.
        bool made;
    } cases[] = {
        {Sprite("chara\\a.png"), false, ".\\chara\\a.png", true},
        {folders.Prog() + "bmp\\a.png", false, "..\\bmp\\a.png", true},
        {folders.Prog() + "BMP\\a.png", true, "..\\BMP\\a", true},
        {Sprite("a.png"), true, ".\\a", true},
        {"a.png", false, "a.png", false},  // shares no root with the folder
        {"\\a.png", false, "a.png", true}, // only the root is shared
        {"chara\\a.png", true, "chara\\a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out;
        EXPECT_EQ(MakeSpriteRelativePath(out, c.path.c_str(), c.strip), c.made);
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
