/*
 * Checks how a kind number plus a name or number turns into a full path, and when that path is
 * refused or comes back empty. The tests build their expected text from the fixture's program
 * folder, user folder or a second root they set themselves, then compare it with what
 * File_MakePath returns. Results depend on process-wide state: the second root, the opened packs
 * and a ring of result buffers. Files therefore have to be put in place before the lookup that
 * should see them. The last tests cover the buffer-size limits and the two helpers that make a
 * name absolute and add an extension.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/PackWriter.h"

namespace {

// Joins suite and test name, for example "PathKindTest_RingOf32BuffersIsReused", so that each test
// gets a folder name of its own. It needs a running test, because current_test_info() returns null
// outside one; GoogleTest builds the fixture while its test is already current.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised GoogleTest names contain '/', which would split the folder name into nested
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

class PathKindTest : public ::testing::Test {
  protected:
    // Initialised when GoogleTest builds the fixture object, which it does anew for each test, so
    // TestName() sees the right test.
    ArchiveFolders folders{TestName()};
};

struct StringKindCase {
    int kind;
    const char* name;
    // Appended directly to folders.Prog(), which already ends in a separator, so these texts must
    // not start with one.
    const char* expected; // relative to the program folder
};

// A kind supplies text on both sides of the name: PATH_MESH_MAP_WAY turns "m01" into
// "mesh\map\m01way.x", with the suffix placed before the extension.
TEST_F(PathKindTest, StringKindsGiveFolderPatternAndDefaultExtension) {
    const StringKindCase cases[] = {
        {PATH_ROOT, "readme.txt", "readme.txt"},
        {PATH_DATA, "table", "data\\table"}, // no default extension
        {PATH_SPRITE, "unit", "sprite\\unit.kga"},
        {PATH_SPRITE, "unit.kga", "sprite\\unit.kga"},
        {PATH_SPRITE, "unit.kgx", "sprite\\unit.kgx"}, // another extension is never replaced
        {PATH_SCRIPT, "start", "script\\start.scr"},
        {PATH_SOUND, "se001", "sound\\se001.wav"},
        {PATH_VOICE, "v0001", "voice\\v0001.mp3"},
        {PATH_MESH_MAP, "m01", "mesh\\map\\m01.x"},
        {PATH_MESH_MAP_WAY, "m01", "mesh\\map\\m01way.x"},
        {PATH_MESH_MAP_PLANE, "m01", "mesh\\map\\m01plane.x"},
        {PATH_MESH_OBJ, "tree", "mesh\\obj\\tree.x"},
        {PATH_MESH_ENEMY, "slime", "mesh\\enemy\\slime.x"},
        {PATH_BMP_EFFECT, "fire", "bmp\\effect\\fire.png"},
        {PATH_BMP_JPG, "title", "bmp\\title.jpg"},
        {PATH_MESH_BMD, "hero", "mesh\\bmd\\hero.bmd"},
        {PATH_SPRITE, "a.b\\unit", "sprite\\a.b\\unit.kga"}, // a dot in a folder is no extension
        {PATH_DATA, "..x", "data\\..x"},                     // not a ".." component
    };
    folders.Put("readme.txt", "x"); // the root kind looks at the second root otherwise
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(File_MakePath(c.kind, c.name)), folders.Prog() + c.expected);
    }
}

// Numbers are padded to two digits, so 3 gives "game03.dat" and 7 gives "music\bgm07a.wav". The
// files are put with '/' while the paths come back with '\', so the lookup has to treat both as
// separators.
TEST_F(PathKindTest, NumberKindsUseProgramFolderWhenPresentElseSecondRoot) {
    folders.Put("game03.dat", "x");
    folders.Put("music/bgm07a.wav", "x");
    folders.Put("save/save01.dat", "x");
    EXPECT_EQ(std::string(File_MakePath(PATH_PACK, 3)), folders.Prog() + "game03.dat");
    EXPECT_EQ(std::string(File_MakePath(PATH_MUSIC, 7)), folders.Prog() + "music\\bgm07a.wav");
    EXPECT_EQ(std::string(File_MakePath(PATH_SAVE, 1)), folders.Prog() + "save\\save01.dat");
    // Not in the program folder: under the second root (the per-user folder
    // until one is set).
    EXPECT_EQ(std::string(File_MakePath(PATH_PACK, 4)), folders.User() + "game04.dat");
    // The kind's own folder is kept under the other root: number 2 still ends in
    // "save\save02.dat".
    EXPECT_EQ(std::string(File_MakePath(PATH_SAVE, 2)), folders.User() + "save\\save02.dat");
}

TEST_F(PathKindTest, SecondRootKindsResolveEmptyWithoutSecondRoot) {
    // With an empty root there is nowhere left to redirect to, so a missing file gives empty text
    // rather than a path relative to the current directory.
    File_SetSecondRoot("");
    folders.Put("save/save01.dat", "x");
    EXPECT_STREQ(File_MakePath(PATH_SAVE, 5), "");
    EXPECT_STREQ(File_MakePath(PATH_PACK, 0), "");
    EXPECT_STREQ(File_MakePath(PATH_MUSIC, 1), "");
    EXPECT_STREQ(File_MakePath(PATH_MOVIE, "op"), "");
    EXPECT_STREQ(File_MakePath(PATH_ROOT, "quorin.log"), "");
    EXPECT_EQ(Log_FileName(), "");
    // A file present in the program folder needs no second root.
    EXPECT_EQ(std::string(File_MakePath(PATH_SAVE, 1)), folders.Prog() + "save\\save01.dat");
    // Kinds without the flag never look at the second root.
    EXPECT_EQ(std::string(File_MakePath(PATH_SOUND, "x")), folders.Prog() + "sound\\x.wav");
}

TEST_F(PathKindTest, SecondRootServesSavesPacksMusicMoviesAndLog) {
    // The trailing "/" is needed because the root and the kind's pattern are joined as they stand.
    // The test puts no file under this folder, so absence from the program folder alone decides
    // the redirect.
    std::string second = (folders.root / "second").string() + "/";
    File_SetSecondRoot(second.c_str());
    EXPECT_EQ(std::string(File_MakePath(PATH_SAVE, 5)), second + "save\\save05.dat");
    EXPECT_EQ(std::string(File_MakePath(PATH_PACK, 0)), second + "game00.dat");
    EXPECT_EQ(std::string(File_MakePath(PATH_MUSIC, 12)), second + "music\\bgm12a.wav");
    EXPECT_EQ(std::string(File_MakePath(PATH_MOVIE, "op")), second + "movie\\op.avi");
    EXPECT_EQ(Log_FileName(), second + "quorin.log");
    // Even an empty file counts as present, and the next call already returns the program folder's
    // log, so the choice is made on each call and not remembered.
    folders.Put("quorin.log", "");
    EXPECT_EQ(Log_FileName(), folders.Prog() + "quorin.log");
}

TEST_F(PathKindTest, PictureFallsBackFromPngToJpg) {
    // Neither exists: ".jpg" all the same.
    EXPECT_EQ(std::string(File_MakePath(PATH_BMP, "title")), folders.Prog() + "bmp\\title.jpg");
    // Once the ".png" exists the same name resolves to it, so ".png" is tried first and ".jpg" is
    // the answer when that fails.
    folders.Put("bmp/title.png", "png");
    EXPECT_EQ(std::string(File_MakePath(PATH_BMP, "title")), folders.Prog() + "bmp\\title.png");
    // A picture held only by a pack counts as present.
    PackWriter pack;
    // The entry name is relative to the program folder and uses the same backslash form that the
    // picture kind produces.
    pack.Add("bmp\\back.png", "png");
    ASSERT_TRUE(pack.Write((folders.root / "prog" / "game00.dat").string()));
    // Earlier calls in this test searched for pictures before game00.dat existed. Releasing the
    // packs between writing the file and the next lookup lets the new pack be found.
    File_ReleasePacks();
    EXPECT_EQ(std::string(File_MakePath(PATH_BMP, "back")), folders.Prog() + "bmp\\back.png");
    // A given extension is kept and not redirected.
    EXPECT_EQ(std::string(File_MakePath(PATH_BMP, "face.bmp")), folders.Prog() + "bmp\\face.bmp");
}

// A full path is not joined to the program folder when it goes through the root kind.
TEST_F(PathKindTest, AbsoluteNameThroughRootIsUnchanged) {
    std::string absolute = (folders.root / "user" / "some.cfg").string();
    folders.PutAt(absolute, "x");
    EXPECT_EQ(std::string(File_MakePath(PATH_ROOT, absolute.c_str())), absolute);
}

TEST_F(PathKindTest, KindsOutOfRangeGiveEmptyText) {
    // The count is the first value past the valid kinds and -1 the last one below them. Both give
    // a non-null empty string, so a caller can use the result as text without a null check.
    const char* a = File_MakePath(PATH_KIND_COUNT, "x");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "");
    const char* b = File_MakePath(-1, "x");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "");
    char buffer[16] = "junk";
    // Unusable buffers are reported differently from bad kinds: a size of 0 or a null buffer gives
    // null, and with size 0 the buffer's old text stays.
    EXPECT_EQ(File_MakePathN(buffer, 0, PATH_DATA, "x"), nullptr);
    EXPECT_STREQ(buffer, "junk");
    EXPECT_EQ(File_MakePathN(nullptr, 16, PATH_DATA, "x"), nullptr);
}

TEST_F(PathKindTest, RingOf32BuffersIsReused) {
    const char* first = File_MakePath(PATH_DATA, "n0");
    const char* previous[32];
    previous[0] = first;
    for (int i = 1; i < 32; ++i) {
        std::string name = "n" + std::to_string(i);
        previous[i] = File_MakePath(PATH_DATA, name.c_str());
        // Comparing each new pointer with the ones before it makes 496 comparisons over 32 results
        // and shows that no slot is handed out twice within one round.
        for (int k = 0; k < i; ++k)
            EXPECT_NE(previous[i], previous[k]);
    }
    EXPECT_EQ(std::string(first), folders.Prog() + "data\\n0");
    // This has to be the 33rd call counted from "n0". Another File_MakePath call in between would
    // move the reuse to a different slot.
    const char* thirtyThird = File_MakePath(PATH_DATA, "n32");
    EXPECT_EQ(thirtyThird, first);
    // The old pointer now reads the new path. A result must be used or copied before 32 further
    // calls are made.
    EXPECT_EQ(std::string(first), folders.Prog() + "data\\n32");
}

TEST_F(PathKindTest, FolderNameEndingInBackslashGetsNoExtensionAndNoSecondRoot) {
    std::string second = (folders.root / "second").string() + "/";
    File_SetSecondRoot(second.c_str());
    EXPECT_EQ(std::string(File_MakePath(PATH_SPRITE, "units\\")), folders.Prog() + "sprite\\units\\");
    // Missing in the program folder, yet a folder is never redirected.
    EXPECT_EQ(std::string(File_MakePath(PATH_MOVIE, "clips\\")), folders.Prog() + "movie\\clips\\");
    // An empty name through the root kind counts as a folder too, so it gives the program folder
    // although a second root is set.
    EXPECT_EQ(std::string(File_MakePath(PATH_ROOT, "")), folders.Prog());
}

TEST_F(PathKindTest, NamesLeavingTheGameFoldersAreRefused) {
    // The refused text is the kind's folder plus the name as given, without a default extension:
    // the script case logs "script\a/../../b" and no ".scr".
    const struct {
        int kind;
        const char* name;
        const char* refused;
    } cases[] = {
        {PATH_DATA, "..\\..\\etc\\passwd", "data\\..\\..\\etc\\passwd"},
        {PATH_SCRIPT, "a/../../b", "script\\a/../../b"},
        {PATH_BMP, "/etc/passwd", "bmp\\/etc/passwd"},
        {PATH_SOUND, "C:\\windows\\x", "sound\\C:\\windows\\x"},
        {PATH_MESH_OBJ, "\\\\server\\share\\x", "mesh\\obj\\\\\\server\\share\\x"},
        {PATH_MOVIE, "..", "movie\\.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check below compares the whole log with one line, so lines from the previous case
        // have to go first.
        folders.ClearLog();
        EXPECT_STREQ(File_MakePath(c.kind, c.name), "");
        EXPECT_EQ(folders.Lines(), std::vector<std::string>{std::string("path refused: ") + c.refused});
    }
    // The engine's own absolute names through the root kind stay allowed.
    folders.ClearLog();
    EXPECT_STREQ(File_MakePath(PATH_ROOT, "/etc/passwd"), "/etc/passwd");
    EXPECT_TRUE(folders.Lines().empty());
}

TEST_F(PathKindTest, EmptyComponentsAndDottedNamesStayInside) {
    // Only a component that is exactly ".." leaves the folder; "..a", "b.." and "..." are ordinary
    // names. Doubled or mixed separators are accepted and come back unchanged.
    for (const char* name : {"a//b", "a\\\\b.png", "a\\/b", "..a\\b..", "a\\...\\b", "a/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(File_LeavesGameFolders(name));
        EXPECT_EQ(std::string(File_MakePath(PATH_DATA, name)), folders.Prog() + "data\\" + name);
    }
    EXPECT_TRUE(folders.Lines().empty());
    // The rule looks at components and not at where the path ends up: "a\.." would resolve to the
    // starting folder and still counts as leaving. A leading separator or a drive letter counts as
    // well.
    for (const char* name : {"/a", "\\\\host\\a", "a//..//b", "d:a", "a\\.."})
        EXPECT_TRUE(File_LeavesGameFolders(name)) << name;
}

// A full name of up to 519 bytes comes back whole; a longer one gives the
// empty text, never a name cut short that could be another file's (a load of
// it reports a missing file name). A default extension that does not fit
// whole is cut.
TEST_F(PathKindTest, LongNamesAreWholeOrEmpty) {
    // The room depends on how long the program folder's path is, so it is computed; one byte goes
    // to the terminator. With a 60-byte prefix and 519 usable bytes the name could have 459.
    const size_t room = PATH_BUFFER_SIZE - 1 - (folders.Prog() + "data\\").size();
    const std::string fits(room, 'a');
    EXPECT_EQ(std::string(File_MakePath(PATH_DATA, fits.c_str())), folders.Prog() + "data\\" + fits);
    EXPECT_STREQ(File_MakePath(PATH_DATA, (fits + "a").c_str()), "");
    EXPECT_STREQ(File_MakePath(PATH_DATA, std::string(2000, 'a').c_str()), "");
    // With a default extension the extension must fit too.
    const std::string sprite(PATH_BUFFER_SIZE - 1 - (folders.Prog() + "sprite\\.kga").size(), 'b');
    EXPECT_EQ(std::string(File_MakePath(PATH_SPRITE, sprite.c_str())), folders.Prog() + "sprite\\" + sprite + ".kga");
    // The name was sized to leave exactly four bytes for ".kga". Two more letters take half of
    // them, so ".k" is what remains.
    EXPECT_EQ(std::string(File_MakePath(PATH_SPRITE, (sprite + "bb").c_str())),
              folders.Prog() + "sprite\\" + sprite + "bb.k");
    EXPECT_TRUE(folders.Lines().empty());

    char small[12];
    // Filling the buffer with non-zero bytes means the terminator must come from the call. With 12
    // bytes, 11 characters of the path are kept; here the path is cut rather than emptied.
    std::memset(small, 'z', sizeof small);
    File_MakePathN(small, sizeof small, PATH_DATA, "x");
    EXPECT_EQ(std::string(small), (folders.Prog() + "data\\x").substr(0, sizeof small - 1));
}

TEST_F(PathKindTest, MakeAbsoluteAndDefaultExtension) {
    char out[PATH_BUFFER_SIZE];
    EXPECT_EQ(std::string(File_MakeAbsolute(out, nullptr, sizeof out)), folders.Prog());
    // The "." component is dropped and ".." cancels "b", which leaves "a\c.txt" under the program
    // folder.
    EXPECT_EQ(std::string(File_MakeAbsolute(out, "a\\.\\b\\..\\c.txt", sizeof out)),
              folders.Prog() + "a\\c.txt");
    EXPECT_EQ(std::string(File_MakeAbsolute(out, "/x/y", sizeof out)), "/x/y");
    EXPECT_EQ(File_MakeAbsolute(out, "x", 0), nullptr);
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the name is cut after "/x/yyyy".
    EXPECT_EQ(std::string(File_MakeAbsolute(small, "/x/yyyyyyyyyy", sizeof small)), "/x/yyyy");

    EXPECT_EQ(std::string(File_AddDefaultExtension("/x/y", out, sizeof out, ".dat")), "/x/y.dat");
    EXPECT_EQ(std::string(File_AddDefaultExtension("/x/y.txt", out, sizeof out, ".dat")), "/x/y.txt");
    EXPECT_EQ(std::string(File_AddDefaultExtension("/x/y", out, sizeof out, nullptr)), "/x/y");
    // A name ending in a backslash or in a drive colon names no file, so it gets no extension.
    EXPECT_EQ(std::string(File_AddDefaultExtension("/x/y\\", out, sizeof out, ".dat")), "/x/y\\");
    EXPECT_EQ(std::string(File_AddDefaultExtension("C:", out, sizeof out, ".dat")), "C:");
    EXPECT_EQ(std::string(File_AddDefaultExtension(nullptr, out, sizeof out, ".dat")), "");
    EXPECT_EQ(File_AddDefaultExtension("/x", nullptr, 10, ".dat"), nullptr);
    // The extension is cut to fit and the text stays terminated.
    char tiny[7];
    EXPECT_EQ(std::string(File_AddDefaultExtension("/x/y", tiny, sizeof tiny, ".dat")), "/x/y.d");
}

} // namespace
