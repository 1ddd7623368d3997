// The game's font records: the built-in values, their block in the program
// file, and reading them back at start, also from a rewritten or damaged copy
// of this program run as a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/FontRecords.h"
#include "engine/core/Log.h"
#include "platform/gdi/fontblock.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/progfile.h"
#include "tests/fixtures/ProcessRunner.h"

namespace fs = std::filesystem;

namespace {

// Set for a child run of LoadsTheRecordsFromItsOwnProgramFile.
constexpr const char* kExpectFace = "QUORIN_TEST_FONT_FACE";
// Only its presence matters: the child compares the variable with null and never looks at the
// text, so the "1" passed by the damaged-copy test has no meaning of its own.
constexpr const char* kExpectFallback = "QUORIN_TEST_FONT_FALLBACK";
constexpr const char* kLoadTest = "FontRecordsTest.LoadsTheRecordsFromItsOwnProgramFile";

// "黑体" and "文泉驿正黑" in code page 936.
const char kHeiti[] = "\xBA\xDA\xCC\xE5";
const char kZenHei[] = "\xCE\xC4\xC8\xAA\xE6\xE4\xD5\xFD\xBA\xDA";

// Compares raw bytes, so the bytes of the face after its terminator count too. Two records that
// print the same name still differ if one keeps the tail of a longer, older name.
bool SameRecord(const LOGFONTA& a, const LOGFONTA& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class FontRecordsTest : public ::testing::Test {
  protected:
    // The process id and test name keep parent and child apart: a child started from a copy in the
    // parent's folder builds and removes a different root, not the one its program lies in.
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorin_fontrec_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        // The sink holds a bare pointer to this fixture, which lives for one test, so TearDown has
        // to unregister it before the object goes away.
        Plat_SetDebugOutputSink(&FontRecordsTest::Capture, this);
        LogEnabled = 1;
        LogFirstWrite = 1;
    }
    void TearDown() override {
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }

    // A copy of this test program beside the test's folders.
    std::string CopyOfThisProgram(std::vector<unsigned char>* bytes) {
        // The bytes also go back to the caller, which can alter them and write the copy again. The
        // unnamed stream closes at the end of its statement, before the copy is started; a program
        // still open for writing may refuse to run.
        EXPECT_TRUE(Plat_ReadProgramFile(bytes));
        const std::string path = (root / "prog" / "quorin").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        // A newly written file has no execute permission, and without it the child could not be
        // started.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Returns the child's exit code, 0 when its test passed, or -1 when it could not be started.
    // The filter is essential: an unfiltered child would run the copying tests too and start
    // children of its own.
    int RunLoadTest(const std::string& program, const std::map<std::string, std::string>& env) {
        ProcessRunner child;
        const std::string err = (root / "child.err").string();
        if (!child.Start(program, {"--gtest_filter=" + std::string(kLoadTest)}, env, err)) return -1;
        const int code = child.Wait(std::chrono::minutes(2));
        childErr = ReadFileText(err);
        return code;
    }

    fs::path root;
    std::vector<std::string> log;
    std::string childErr;

  private:
    static void Capture(const char* text, void* user) {
        static_cast<FontRecordsTest*>(user)->log.push_back(text);
    }
};

TEST_F(FontRecordsTest, BuiltInRecordsAreTheGamesFourFonts) {
    struct Expected {
        LONG height;
        LONG weight;
        BYTE charset;
        const char* face;
    };
    const Expected expected[] = {
        {0, 400, 134, kHeiti},
        {0, 400, 134, kHeiti},
        {20, 400, 134, kHeiti},
        {0, 700, 0, "Arial"},
    };
    for (int i = 0; i < 4; ++i) {
        const LOGFONTA& r = FontRecords_BuiltIn(i);
        EXPECT_EQ(r.lfHeight, expected[i].height) << i;
        EXPECT_EQ(r.lfWeight, expected[i].weight) << i;
        EXPECT_EQ(r.lfCharSet, expected[i].charset) << i;
        EXPECT_EQ(r.lfQuality, ANTIALIASED_QUALITY) << i;
        EXPECT_STREQ(r.lfFaceName, expected[i].face) << i;
        // Everything else is zero, the face padded with zero bytes.
        EXPECT_EQ(r.lfWidth | r.lfEscapement | r.lfOrientation, 0) << i;
        // The fields are joined with OR, so the result is zero only when each of them is zero.
        EXPECT_EQ(r.lfItalic | r.lfUnderline | r.lfStrikeOut | r.lfOutPrecision | r.lfClipPrecision |
                      r.lfPitchAndFamily,
                  0)
            << i;
        // EXPECT_STREQ stops at the terminator; this loop goes on from there to the end of the
        // array.
        for (size_t b = std::strlen(r.lfFaceName); b < LF_FACESIZE; ++b)
            EXPECT_EQ(r.lfFaceName[b], 0) << i;
    }
    // Index 4 is one past the last font and yields an empty record.
    EXPECT_TRUE(SameRecord(FontRecords_BuiltIn(4), LOGFONTA{}));
}

// Runs in two roles. In the normal suite neither variable is set and the block must equal the
// built-in records; in a child the variables say which face or which failure to expect.
TEST_F(FontRecordsTest, LoadsTheRecordsFromItsOwnProgramFile) {
    const char* face = std::getenv(kExpectFace);
    const bool fallback = std::getenv(kExpectFallback) != nullptr;
    // Cleared first, so that a value left from earlier cannot pass for a loaded one.
    MessageFont = LOGFONTA{};
    const bool loaded = FontRecords_Load();
    EXPECT_EQ(loaded, !fallback);
    if (fallback) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "font records: unknown font records version; built-in records used.\r\n");
    } else {
        EXPECT_TRUE(log.empty());
    }
    const LOGFONTA* records[] = {&MessageFont, &MenuFont, &WindowFont, &StatusFont};
    for (int i = 0; i < 4; ++i) {
        LOGFONTA expected = FontRecords_BuiltIn(i);
        // The chosen face replaces the first three names; the fourth record, StatusFont, must keep
        // Arial.
        if (face && i < 3) {
            const size_t n = std::strlen(face);
            std::memcpy(expected.lfFaceName, face, n + 1);
        }
        EXPECT_TRUE(SameRecord(*records[i], expected)) << i << " " << records[i]->lfFaceName;
    }
}

TEST_F(FontRecordsTest, TheBuiltGameCarriesOneSoundBlockOfTheBuiltInRecords) {
    const std::string game = BuildDir() + "/quorin";
    if (!fs::exists(game)) GTEST_SKIP() << "the game is not built in " << BuildDir();
    FontBlock block{};
    ASSERT_EQ(Plat_ReadFontBlock(game.c_str(), &block), FontBlockStatus::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameRecord(block.records[i], FontRecords_BuiltIn(i))) << i;
}

TEST_F(FontRecordsTest, ARewrittenCopyStartsWithTheChosenFace) {
    std::vector<unsigned char> bytes;
    const std::string copy = CopyOfThisProgram(&bytes);
    ASSERT_EQ(Plat_WriteFontFaces(copy.c_str(), kZenHei), FontBlockStatus::Ok);
    EXPECT_EQ(RunLoadTest(copy, {{kExpectFace, kZenHei}}), 0) << childErr;
}

TEST_F(FontRecordsTest, ADamagedCopyFallsBackToTheBuiltInRecordsWithOneLogLine) {
    std::vector<unsigned char> bytes;
    const std::string copy = CopyOfThisProgram(&bytes);
    size_t offset = 0;
    ASSERT_EQ(Plat_FindFontBlock(bytes.data(), bytes.size(), nullptr, &offset), FontBlockStatus::Ok);
    // One byte of the version changes in memory, and the whole image is then written over the
    // copy. Truncating an existing file keeps its permissions, so it can still be started.
    bytes[offset + offsetof(FontBlock, version)] = 0x7F;
    std::ofstream(copy, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(Plat_WriteFontFaces(copy.c_str(), kZenHei), FontBlockStatus::BadVersion)
        << "the chooser refuses it";
    // No face is passed, so the child expects plain built-in records. It also proves that the
    // refused write left the bad version in place.
    EXPECT_EQ(RunLoadTest(copy, {{kExpectFallback, "1"}}), 0) << childErr;
}

} // namespace
