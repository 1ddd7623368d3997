/*
 * Runs the path and string helpers on plain text, with '/' and '\\' both counting as separators,
 * often within one path. Many functions edit the caller's buffer in place, so the tests look at
 * the text left behind as well as the return value. Tables hold the ordinary cases, and buffers
 * filled to PLAT_PATH_LIMIT or names of 600 characters show what happens when a result does not
 * fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/path.h"

namespace {

// The last dot of the last component counts, so the dot in "q.v2" is ignored and "b.tar.gz" gives
// ".gz". A space after the dot, as in "v1.0 final", means there is no extension.
TEST(PathTest, FindExtensionLooksAtTheLastComponentOnly) {
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/opt/quorin/bmp\\title.png", ".png"},
        {"/opt/q.v2/bmp\\title", ""},
        {"a.b\\c", ""},
        {"a\\b.tar.gz", ".gz"},
        {"dir.d/", ""},
        {"name.", "."},
        {"v1.0 final", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const char* found = PathFindExtensionA(c.path);
        EXPECT_STREQ(found, c.ext);
        // Equal end addresses show that even an empty result is the path's own terminator and not
        // a separate empty string.
        EXPECT_EQ(found + std::strlen(found), c.path + std::strlen(c.path)); // points into the text
    }
}

TEST(PathTest, RemoveFileSpecAndAddBackslash) {
    char a[64] = "/opt/quorin/quorin";
    EXPECT_TRUE(PathRemoveFileSpecA(a));
    EXPECT_STREQ(a, "/opt/quorin");
    char b[64] = "/quorin";
    EXPECT_TRUE(PathRemoveFileSpecA(b));
    EXPECT_STREQ(b, "/");
    // Only the root is left, so there is nothing to remove and the call says so.
    EXPECT_FALSE(PathRemoveFileSpecA(b));
    char c[64] = "data\\x.bin";
    EXPECT_TRUE(PathRemoveFileSpecA(c));
    EXPECT_STREQ(c, "data");
    // The result points at the new terminator: four letters and the added backslash make offset 5.
    EXPECT_EQ(PathAddBackslashA(c), c + 5);
    EXPECT_STREQ(c, "data\\");
    EXPECT_EQ(PathAddBackslashA(c), c + 5); // already ends in a separator
    char d[64] = "/opt/";
    PathAddBackslashA(d);
    EXPECT_STREQ(d, "/opt/");
    char full[PLAT_PATH_LIMIT];
    std::memset(full, 'a', sizeof full - 1);
    full[sizeof full - 1] = '\0';
    // The text fills the buffer up to its terminator, so one more character cannot fit and the
    // result is null.
    EXPECT_EQ(PathAddBackslashA(full), nullptr);
}

// A backslash is put between the parts just when the folder lacks a separator. In ".\\a\\..\\b"
// the dot is dropped and ".." cancels "a", which leaves "b"; more ".." than there are folders stop
// at the root.
TEST(PathTest, CombineFoldsDotsAndKeepsAbsoluteNames) {
    char out[PLAT_PATH_LIMIT];
    const struct {
        const char* dir;
        const char* file;
        const char* expected;
    } cases[] = {
        {"/opt/quorin/", "bmp\\title.png", "/opt/quorin/bmp\\title.png"},
        {"/opt/quorin", "bmp\\title.png", "/opt/quorin\\bmp\\title.png"},
        {"/opt/quorin/", ".\\a\\..\\b", "/opt/quorin/b"},
        {"/opt/quorin/", "..\\..\\..\\x", "/x"},
        {"/opt/quorin/", "/etc/x", "/etc/x"},
        {"/opt/quorin/", "", "/opt/quorin/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(PathCombineA(out, c.dir, c.file), c.expected);
    }
    std::string longName(600, 'x');
    EXPECT_EQ(PathCombineA(out, "/opt/", longName.c_str()), nullptr);
    // The buffer still held the last table result, so a failed call must have emptied it.
    EXPECT_STREQ(out, "");
}

TEST(PathTest, Classification) {
    EXPECT_TRUE(PathIsRelativeA("bmp\\x"));
    EXPECT_TRUE(PathIsRelativeA(""));
    EXPECT_FALSE(PathIsRelativeA("/opt"));
    EXPECT_FALSE(PathIsRelativeA("\\x"));
    EXPECT_FALSE(PathIsRelativeA("C:\\x"));
    EXPECT_TRUE(PathIsUNCA("\\\\server\\share"));
    EXPECT_FALSE(PathIsUNCA("\\x"));
    EXPECT_TRUE(PathIsURLA("http://x"));
    // A single letter before the colon is a drive, not a URL scheme.
    EXPECT_FALSE(PathIsURLA("C:"));
    EXPECT_FALSE(PathIsURLA("bmp\\x"));
    EXPECT_STREQ(PathFindFileNameA("/opt/q/bmp\\title.png"), "title.png");
    // A trailing separator does not start a new component; it stays with the last one.
    EXPECT_STREQ(PathFindFileNameA("a\\dir\\"), "dir\\");
}

TEST(PathTest, StringHelpersStayInTheirBuffers) {
    char buf[8] = "ab";
    // The size is that of the whole buffer, not the room left: 2 letters present, 5 added and the
    // terminator make 8.
    StrNCatA(buf, "cdefghijk", sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    char copy[4];
    lstrcpynA(copy, "123456", sizeof copy);
    EXPECT_STREQ(copy, "123");
    // Both results are 3 for different reasons: the backslash is at index 3, and "bmp" has no
    // match, so its length is returned.
    EXPECT_EQ(StrCSpnA("bmp\\x", "\\/"), 3);
    EXPECT_EQ(StrCSpnA("bmp", "\\/"), 3);
}

// The shared leading components are dropped and each one left in the starting folder becomes "..",
// so "/opt/q/sprite" to "/opt/q/bmp\\a.png" gives "..\\bmp\\a.png". Case is ignored and the result
// uses backslashes. Different drives, or relative paths with no common start, fail.
TEST(PathTest, RelativePathFromAFolder) {
    const struct {
        const char* from;
        DWORD fromAttributes;
        const char* to;
        const char* expected; // null: fails
    } cases[] = {
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/opt/q/sprite\\unit.kga", ".\\unit.kga"},
        {"/opt/q/sprite", FILE_ATTRIBUTE_DIRECTORY, "/opt/q/sprite\\chara\\a.png", ".\\chara\\a.png"},
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/opt/q/bmp\\a.png", "..\\bmp\\a.png"},
        {"/OPT/Q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/opt/q/x/y/z.png", "..\\x\\y\\z.png"},
        {"/opt/q/sprite\\unit.kga", FILE_ATTRIBUTE_NORMAL, "/opt/q/sprite/a.png",
         ".\\a.png"},                                                                  // a file's folder
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/etc/passwd", "\\etc\\passwd"}, // only the root
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/opt/q/sprite\\", "."},
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "/opt/q", ".."},
        {"C:\\game\\sprite", FILE_ATTRIBUTE_DIRECTORY, "c:\\GAME\\a.png", "..\\a.png"},
        {"C:\\game\\sprite", FILE_ATTRIBUTE_DIRECTORY, "D:\\game\\a.png", nullptr},
        {"/opt/q/sprite\\", FILE_ATTRIBUTE_DIRECTORY, "a.png", nullptr},
        {"a\\b", FILE_ATTRIBUTE_DIRECTORY, "a\\c\\d", "..\\c\\d"},
        {"a\\b", FILE_ATTRIBUTE_DIRECTORY, "c\\d", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // The old text shows that a failed call empties the buffer.
        char out[PLAT_PATH_LIMIT] = "junk";
        EXPECT_EQ(PathRelativePathToA(out, c.from, c.fromAttributes, c.to, FILE_ATTRIBUTE_NORMAL),
                  c.expected != nullptr);
        EXPECT_STREQ(out, c.expected ? c.expected : "");
    }
    char out[PLAT_PATH_LIMIT];
    const std::string deep = "/a/" + std::string(600, 'x');
    EXPECT_FALSE(
        PathRelativePathToA(out, "/b", FILE_ATTRIBUTE_DIRECTORY, deep.c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(PathTest, RenameAndRemoveExtension) {
    char a[PLAT_PATH_LIMIT] = "/opt/q.v2/sprite\\unit.kga";
    EXPECT_TRUE(PathRenameExtensionA(a, ".kgx"));
    EXPECT_STREQ(a, "/opt/q.v2/sprite\\unit.kgx");
    char b[PLAT_PATH_LIMIT] = "/opt/q.v2/sprite\\unit";
    EXPECT_TRUE(PathRenameExtensionA(b, ".kga"));
    EXPECT_STREQ(b, "/opt/q.v2/sprite\\unit.kga");
    PathRemoveExtensionA(b);
    EXPECT_STREQ(b, "/opt/q.v2/sprite\\unit");
    PathRemoveExtensionA(b);
    EXPECT_STREQ(b, "/opt/q.v2/sprite\\unit");
    char full[PLAT_PATH_LIMIT];
    std::memset(full, 'a', sizeof full - 1);
    full[sizeof full - 1] = '\0';
    EXPECT_FALSE(PathRenameExtensionA(full, ".kga"));
    // A rename that does not fit leaves the name at its full length.
    EXPECT_EQ(std::strlen(full), sizeof full - 1);
}

TEST(MbStringTest, CaseFoldsSingleBytesButNotTrailBytes) {
    EXPECT_EQ(Plat_MbsICmp("BMP\\Title.PNG", "bmp\\title.png"), 0);
    EXPECT_LT(Plat_MbsICmp("abc", "ABD"), 0);
    // A text that is the start of another sorts before it.
    EXPECT_LT(Plat_MbsICmp("dat", "data"), 0);
    // "\x81\x41" and "\x81\x61" are two different double-byte characters.
    EXPECT_NE(Plat_MbsICmp("\x81\x41", "\x81\x61"), 0);
    // The 12 bytes take in the closing slash of "/opt/quorin/", so the folder "quorin2" in the
    // next line differs at the last of them.
    EXPECT_EQ(Plat_MbsNbICmp("/Opt/Quorin/bmp", "/opt/quorin/", 12), 0);
    EXPECT_NE(Plat_MbsNbICmp("/opt/quorin2/", "/opt/quorin/", 12), 0);
}

} // namespace
