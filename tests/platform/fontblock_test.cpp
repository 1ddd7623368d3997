// The font records block: finding and checking it in a file's bytes, and
// rewriting its faces in place of the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/fontblock.h"
#include "platform/win32/debug.h"
#include "platform/win32/progfile.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// The first three records are the ones whose faces get rewritten; the fourth must stay. The first
// name is longer than the ten-byte face written later: those bytes and their NUL cover "Longer Old
// ", leaving "Face Name" behind them.
constexpr LOGFONTA kRecords[FONTBLOCK_RECORDS] = {
    {0, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Longer Old Face Name"},
    {0, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Menu Face"},
    {20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Window Face"},
    {0, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial"},
};

// This program holds the block with its marker masked only, so that reading
// its own file never finds one.
constexpr FontBlock Masked(FontBlock block) {
    // XOR with the same mask twice gives the marker back, which is how Block() undoes this step.
    for (unsigned char& b : block.marker)
        b = static_cast<unsigned char>(b ^ fontblock_detail::kMask);
    return block;
}
// Masked during compilation, so the plain marker need not be stored in the program.
constexpr FontBlock kMaskedBlock = Masked(Plat_MakeFontBlock(kRecords));
// Volatile forces the mask to be read at run time. With a known constant the compiler could work
// out the plain marker and store it, and the ProgramFile test would then find it in this program's
// own file.
volatile unsigned char g_mask = fontblock_detail::kMask;

// Gives a valid block with its marker unmasked; the tests damage copies of its bytes.
FontBlock Block() {
    FontBlock block = kMaskedBlock;
    for (unsigned char& b : block.marker)
        b = static_cast<unsigned char>(b ^ g_mask);
    return block;
}

Bytes BytesOf(const FontBlock& block) {
    const auto* p = reinterpret_cast<const unsigned char*>(&block);
    return Bytes(p, p + sizeof block);
}

// Pseudo-random bytes that are the same in every run for a given seed. Unsigned arithmetic wraps
// by definition, and the byte comes from bits 16 to 23 because the lowest bits of such a generator
// repeat after very few steps.
Bytes Filler(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

// Filler, the block's bytes, more filler.
Bytes FileWith(const Bytes& block, size_t before = 4000, size_t after = 3000) {
    Bytes file = Filler(before, 1);
    file.insert(file.end(), block.begin(), block.end());
    const Bytes tail = Filler(after, 2);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Gives each test an empty folder and collects the debug output lines, so a test can check both
// what is on disk and what was reported.
class FontBlockFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorin_fontblock_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The sink holds a pointer to this fixture, so TearDown has to unset it before the object
        // goes away.
        Plat_SetDebugOutputSink(&FontBlockFiles::Capture, this);
    }
    void TearDown() override {
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }
    std::string Write(const std::string& name, const Bytes& bytes, mode_t mode = 0755) {
        const fs::path path = root / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written before the mode changes.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Sets the mode explicitly because the mode of a newly created file is cut by the
        // process's umask.
        chmod(path.c_str(), mode);
        return path.string();
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Keeps the permission bits and drops the file type, so the result compares directly with
    // values such as 0750.
    static mode_t Mode(const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    // Counts everything in the folder; a temporary file left by the writer would raise the number.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(root), {})); }

    fs::path root;
    std::vector<std::string> log;

  private:
    // Static, as the sink takes a plain function pointer; the fixture comes back through `user`.
    // The text is copied into the log.
    static void Capture(const char* text, void* user) {
        static_cast<FontBlockFiles*>(user)->log.push_back(text);
    }
};

TEST(FontBlock, LayoutHasTheMarkerVersionCountAndRecords) {
    const Bytes bytes = BytesOf(Block());
    // A header of 24 bytes and four records of 60: 24 + 240 = 264.
    ASSERT_EQ(bytes.size(), 264u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 11), "QuorinFonts");
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[20], 4);
    // FW_NORMAL is 400, or 0x190, so its lowest byte is 0x90. The weight follows four 4-byte
    // fields, at offset 16 of the record.
    EXPECT_EQ(bytes[24 + 16], FW_NORMAL & 0xFF) << "the first record's weight, little-endian";
    EXPECT_EQ(bytes[24 + 23], GB2312_CHARSET);
    // The fourth record starts at 24 + 180 = 204 and its face 28 bytes later, at 232.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[24 + 3 * 60 + 28])), "Arial");
}

TEST(FontBlock, FoundAnywhereInTheFileAndCopiedOut) {
    const Bytes block = BytesOf(Block());
    // Covers a block at the very start, at an odd address and, with 4093, across a 4096-byte
    // boundary, each time with and without bytes after it.
    for (size_t before : {size_t{0}, size_t{1}, size_t{4093}}) {
        for (size_t after : {size_t{0}, size_t{7}}) {
            const Bytes file = FileWith(block, before, after);
            FontBlock found{};
            // Starts at a value that no case expects, so the call has to set it.
            size_t offset = 99;
            ASSERT_EQ(Plat_FindFontBlock(file.data(), file.size(), &found, &offset), FontBlockStatus::Ok)
                << before << " " << after;
            EXPECT_EQ(offset, before);
            EXPECT_EQ(std::memcmp(&found, block.data(), block.size()), 0);
        }
    }
}

TEST(FontBlock, DamagedBlocksAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        size_t at; // byte of the block to change
        unsigned char value;
        FontBlockStatus status;
    };
    const size_t record = offsetof(FontBlock, records);
    const size_t charset = offsetof(LOGFONTA, lfCharSet);
    const size_t face = offsetof(LOGFONTA, lfFaceName);
    // Each case changes one byte of a good block. The character sets of the first three records
    // are tied together, while the fourth may have another one, so its change is still accepted.
    const Case cases[] = {
        {"version", 16, 2, FontBlockStatus::BadVersion},
        {"count", 20, 3, FontBlockStatus::BadCount},
        {"first charset", record + charset, ANSI_CHARSET, FontBlockStatus::BadCharset},
        {"window charset differs", record + 2 * 60 + charset, CHINESEBIG5_CHARSET,
         FontBlockStatus::BadCharset},
        {"status charset free", record + 3 * 60 + charset, SHIFTJIS_CHARSET, FontBlockStatus::Ok},
    };
    for (const Case& c : cases) {
        Bytes block = BytesOf(Block());
        block[c.at] = c.value;
        const Bytes file = FileWith(block);
        EXPECT_EQ(Plat_FindFontBlock(file.data(), file.size(), nullptr, nullptr), c.status) << c.what;
    }
    // A face field without a NUL, in a rewritten record and in the fourth.
    for (int r : {1, 3}) {
        Bytes block = BytesOf(Block());
        // Fills all 32 bytes of the field. The fourth record's face is checked as well, although
        // its character set is free.
        std::memset(&block[record + static_cast<size_t>(r) * 60 + face], 'x', LF_FACESIZE);
        const Bytes file = FileWith(block);
        EXPECT_EQ(Plat_FindFontBlock(file.data(), file.size(), nullptr, nullptr), FontBlockStatus::BadFace)
            << r;
    }
}

TEST(FontBlock, MissingRepeatedOrCutBlocksAreRefused) {
    const Bytes block = BytesOf(Block());
    const Bytes none = Filler(5000, 3);
    EXPECT_EQ(Plat_FindFontBlock(none.data(), none.size(), nullptr, nullptr), FontBlockStatus::NoBlock);
    EXPECT_EQ(Plat_FindFontBlock(nullptr, 0, nullptr, nullptr), FontBlockStatus::NoBlock);

    // The first block is valid by itself; a second one makes the file ambiguous, so neither is
    // chosen.
    Bytes twice = FileWith(block);
    twice.insert(twice.end(), block.begin(), block.end());
    EXPECT_EQ(Plat_FindFontBlock(twice.data(), twice.size(), nullptr, nullptr), FontBlockStatus::TwoBlocks);

    // Cuts in the header (16), inside the first record (30) and one byte before the end (263). As
    // the marker is there, the answer is a cut block and not a missing one.
    for (size_t keep : {size_t{16}, size_t{30}, block.size() - 1}) {
        Bytes cut = Filler(100, 4);
        cut.insert(cut.end(), block.begin(), block.begin() + static_cast<long>(keep));
        EXPECT_EQ(Plat_FindFontBlock(cut.data(), cut.size(), nullptr, nullptr), FontBlockStatus::Truncated)
            << keep;
    }
}

TEST_F(FontBlockFiles, WriterRefusesBadFilesAndFacesLeavingThemAlone) {
    Bytes damaged = BytesOf(Block());
    damaged[16] = 7;
    struct Case {
        const char* what;
        Bytes file;
        std::string face;
        FontBlockStatus status;
    };
    // A name of 32 bytes fills the field and leaves no room for its NUL, so it is refused just as
    // one of 40 is.
    const Case cases[] = {
        {"no block", Filler(6000, 5), "Face", FontBlockStatus::NoBlock},
        {"damaged block", FileWith(damaged), "Face", FontBlockStatus::BadVersion},
        {"face of 32 bytes", FileWith(BytesOf(Block())), std::string(32, 'F'), FontBlockStatus::FaceTooLong},
        {"face of 40 bytes", FileWith(BytesOf(Block())), std::string(40, 'F'), FontBlockStatus::FaceTooLong},
    };
    for (const Case& c : cases) {
        // Emptied in each round, since exactly one line is expected for each refusal.
        log.clear();
        const std::string path = Write("quorin", c.file, 0750);
        EXPECT_EQ(Plat_WriteFontFaces(path.c_str(), c.face.c_str()), c.status) << c.what;
        // A refusal has to leave content and mode as they were, with nothing else in the folder.
        EXPECT_EQ(Read(path), c.file) << c.what;
        EXPECT_EQ(Mode(path), 0750u) << c.what;
        EXPECT_EQ(Entries(), 1u) << "no temporary file left: " << c.what;
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_NE(log[0].find(Plat_FontBlockStatusText(c.status)), std::string::npos) << log[0];
    }
    // The file from the last case holds an undamaged block, so the refusal below comes from the
    // null face alone.
    const std::string path = (root / "quorin").string();
    EXPECT_EQ(Plat_WriteFontFaces(path.c_str(), nullptr), FontBlockStatus::NoFace);
    EXPECT_EQ(Plat_WriteFontFaces((root / "missing").c_str(), "Face"), FontBlockStatus::ReadFailed);
    EXPECT_EQ(Plat_ReadFontBlock((root / "missing").c_str(), nullptr), FontBlockStatus::ReadFailed);
    EXPECT_EQ(Plat_ReadFontBlock(root.c_str(), nullptr), FontBlockStatus::ReadFailed) << "a folder";
}

TEST_F(FontBlockFiles, WriterReplacesTheThreeFacesAndTheReaderSeesThem) {
    // The 777 bytes in front fix where the block begins; the comparison at the end subtracts them.
    const Bytes original = FileWith(BytesOf(Block()), 777, 555);
    const std::string path = Write("quorin", original, 0751);
    // "文泉驿正黑" in code page 936.
    const char face[] = "\xCE\xC4\xC8\xAA\xE6\xE4\xD5\xFD\xBA\xDA";
    ASSERT_EQ(Plat_WriteFontFaces(path.c_str(), face), FontBlockStatus::Ok);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Mode(path), 0751u);
    EXPECT_EQ(Entries(), 1u);

    FontBlock block{};
    ASSERT_EQ(Plat_ReadFontBlock(path.c_str(), &block), FontBlockStatus::Ok);
    // Only the names may change: the third record, for example, keeps its height of 20.
    for (DWORD i = 0; i < FONTBLOCK_REWRITTEN; ++i) {
        EXPECT_STREQ(block.records[i].lfFaceName, face) << i;
        EXPECT_EQ(block.records[i].lfHeight, kRecords[i].lfHeight);
        EXPECT_EQ(block.records[i].lfCharSet, GB2312_CHARSET);
    }
    EXPECT_STREQ(block.records[3].lfFaceName, "Arial");
    // Behind the written NUL the old name stays, as the chooser always did.
    EXPECT_STREQ(block.records[0].lfFaceName + std::strlen(face) + 1, "Face Name");

    // Only the face fields changed.
    const Bytes now = Read(path);
    ASSERT_EQ(now.size(), original.size());
    size_t changed = 0;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != original[i]) {
            // The third record's first face byte is at 777 + 24 + 120 + 28 = 949: inBlock is 148,
            // the remainder 28 and the record 2. A change before the records would wrap to a huge
            // number and fail the record check.
            const size_t inBlock = i - 777 - offsetof(FontBlock, records);
            EXPECT_LT(inBlock % 60, 28u + 32u) << i;
            EXPECT_GE(inBlock % 60, 28u) << i;
            EXPECT_LT(inBlock / 60, 3u) << i;
            ++changed;
        }
    // Without this the loop would also pass if nothing had been written.
    EXPECT_GT(changed, 0u);

    // A face of 31 bytes is the longest that fits.
    const std::string longest(31, 'L');
    // Also shows that a file already rewritten can be rewritten again.
    ASSERT_EQ(Plat_WriteFontFaces(path.c_str(), longest.c_str()), FontBlockStatus::Ok);
    ASSERT_EQ(Plat_ReadFontBlock(path.c_str(), &block), FontBlockStatus::Ok);
    EXPECT_EQ(std::string(block.records[2].lfFaceName), longest);
}

TEST_F(FontBlockFiles, WriterThroughALinkReplacesTheFileItNames) {
    const std::string target = Write("quorin.real", FileWith(BytesOf(Block())), 0700);
    const fs::path link = root / "quorin";
    fs::create_symlink(target, link);
    ASSERT_EQ(Plat_WriteFontFaces(link.c_str(), "Face"), FontBlockStatus::Ok);
    // Renaming a new file over the link would turn it into a regular file and leave the target
    // with its old faces; this check and the read of the target rule out both.
    EXPECT_TRUE(fs::is_symlink(link));
    FontBlock block{};
    ASSERT_EQ(Plat_ReadFontBlock(target.c_str(), &block), FontBlockStatus::Ok);
    EXPECT_STREQ(block.records[1].lfFaceName, "Face");
    EXPECT_EQ(Mode(target), 0700u);
}

TEST(ProgramFile, ReadsThisProgramsOwnFileWhichHoldsNoBlock) {
    Bytes bytes;
    ASSERT_TRUE(Plat_ReadProgramFile(&bytes));
    ASSERT_GT(bytes.size(), 4u);
    // The literal is split because the E would otherwise be read as another hex digit of \x7F.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x7F"
                                                             "ELF");
    // Holds only while this program stores the marker masked; a plain copy anywhere in the test's
    // data would break it.
    EXPECT_EQ(Plat_FindFontBlock(bytes.data(), bytes.size(), nullptr, nullptr), FontBlockStatus::NoBlock)
        << "only the game's records block holds the marker";
}

} // namespace
