#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/File.h"
#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "engine/data/PathKind.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/PackWriter.h"

namespace {

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

std::string PackError(DWORD code, const std::string& path) {
    char line[600];
    std::snprintf(line, sizeof line, "pack initialize error. code:%08x(%d) %s", code, static_cast<int>(code),
                  path.c_str());
    return line;
}

class PackFileTest : public ::testing::Test {
  protected:
    void WritePack(int number, const PackWriter& writer) { WriteRaw(number, writer.Build()); }
    void WriteRaw(int number, const std::string& bytes) {
        char name[16];
        std::snprintf(name, sizeof name, "game%02d.dat", number);
        folders.Put(name, bytes);
        File_ReleasePacks();
    }
    std::string PackPath(int number) {
        char name[16];
        std::snprintf(name, sizeof name, "game%02d.dat", number);
        return folders.Prog() + name;
    }
    // The data File_Load returns for a name under the program folder, or
    // "<null>".
    std::string Load(const std::string& relative, DWORD maximum = 0) {
        DWORD size = 123;
        void* data = File_Load((folders.Prog() + relative).c_str(), &size, maximum);
        if (!data) {
            EXPECT_EQ(size, 0u);
            return "<null>";
        }
        std::string out(static_cast<const char*>(data), size);
        EXPECT_EQ(static_cast<const char*>(data)[size], '\0');
        LocalFree(data);
        return out;
    }
    std::vector<std::string> PackLines() {
        folders.ClearLog();
        File_LogPacks(1, 0);
        return folders.Lines();
    }

    ArchiveFolders folders{TestName()};
};

PackWriter OneFile(const std::string& path, const std::string& data) {
    PackWriter w;
    w.Add(path, data);
    return w;
}

TEST_F(PackFileTest, ScanStopsAtFirstMissingNumber) {
    WritePack(0, OneFile("a.txt", "from 0"));
    WritePack(1, OneFile("b.txt", "from 1"));
    WritePack(3, OneFile("c.txt", "from 3"));
    EXPECT_EQ(PackLines(), (std::vector<std::string>{"", "[PackFile]", " Pack file No.0  dir:  1 file:     1",
                                                     " Pack file No.1  dir:  1 file:     1"}));
    EXPECT_EQ(Load("b.txt"), "from 1");
    EXPECT_EQ(Load("c.txt"), "<null>");
}

TEST_F(PackFileTest, PlaceholderIsSkippedSilentlyAndBadMagicIsLogged) {
    WritePack(0, OneFile("a.txt", "A"));
    std::string bad = OneFile("b.txt", "B").Build();
    bad[3] = '1';
    WriteRaw(1, bad);
    WriteRaw(2, std::string(4, '\0'));
    WritePack(3, OneFile("d.txt", "D"));
    folders.ClearLog();
    EXPECT_EQ(Load("d.txt"), "D");
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{PackError(PACK_E_MAGIC, PackPath(1))});
    EXPECT_EQ(Load("b.txt"), "<null>");
}

TEST_F(PackFileTest, EarlierPackWinsAndLooseFileHidesPacked) {
    WritePack(0, OneFile("data\\x.bin", "pack 0"));
    WritePack(1, OneFile("data\\x.bin", "pack 1"));
    EXPECT_EQ(Load("data\\x.bin"), "pack 0");
    folders.Put("data/x.bin", "loose");
    EXPECT_EQ(Load("data\\x.bin"), "loose");
}

TEST_F(PackFileTest, LookupIgnoresCaseAtEveryLevel) {
    PackWriter w;
    w.Add("bmp\\title.png", "title");
    w.Add("bmp\\effect\\Fire.png", "fire");
    w.Add("Script\\start.scr", "script");
    WritePack(0, w);
    EXPECT_EQ(Load("BMP\\TITLE.PNG"), "title");
    EXPECT_EQ(Load("Bmp/Effect/FIRE.png"), "fire");
    EXPECT_EQ(Load("script\\START.SCR"), "script");
    EXPECT_TRUE(File_Exists(File_MakePath(PATH_SCRIPT, "start")));
}

TEST_F(PackFileTest, FolderComponentsMatchWholeNamesOnly) {
    PackWriter w;
    w.Add("data\\x.bin", "x");
    w.Add("x.bin", "root x");
    WritePack(0, w);
    EXPECT_EQ(Load("data\\x.bin"), "x");
    EXPECT_EQ(Load("dat\\x.bin"), "<null>");    // a prefix of "data"
    EXPECT_EQ(Load("\\x.bin"), "<null>");       // an empty component
    EXPECT_EQ(Load("data\\\\x.bin"), "<null>"); // an empty component
    EXPECT_EQ(Load("x.bin"), "root x");
    EXPECT_EQ(Load("data"), "<null>"); // a folder is not a file
    EXPECT_EQ(Load("data\\"), "<null>");
}

TEST_F(PackFileTest, AFileAndAFolderMayShareAName) {
    PackWriter w;
    w.Add("data\\data", "inner file");
    w.Add("data\\data\\x.bin", "deeper");
    w.Add("Data", "root file");
    WritePack(0, w);
    EXPECT_EQ(Load("data"), "root file");
    EXPECT_EQ(Load("DATA\\data"), "inner file");
    EXPECT_EQ(Load("data\\Data\\x.bin"), "deeper");
    EXPECT_EQ(Load("data\\x.bin"), "<null>");
}

TEST_F(PackFileTest, DirectoryForms) {
    // Names in the NUL-terminated form, files stored out of order, and a last
    // folder whose stored end is 0 all read back.
    PackWriter w;
    w.nulNames = true;
    w.sortFiles = false;
    w.zeroLastEnd = true;
    w.Add("z.txt", "z");
    w.Add("a.txt", "a");
    w.Add("sub\\m.txt", "m");
    w.Add("sub\\b.txt", "b");
    w.Add("sub\\y.txt", "y");
    std::string bytes = w.Build();
    ASSERT_EQ(PackWriter::GetU32(bytes, PackWriter::kHeaderSize + PackWriter::kFolderRecordSize + 4), 0u);
    WriteRaw(0, bytes);
    const std::pair<const char*, const char*> expected[] = {
        {"z.txt", "z"}, {"a.txt", "a"}, {"sub\\m.txt", "m"}, {"sub\\b.txt", "b"}, {"sub\\y.txt", "y"}};
    for (const auto& [name, data] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Load(name), data);
    }
    EXPECT_EQ(Load("sub\\z.txt"), "<null>");
}

TEST_F(PackFileTest, PackWithoutFoldersLoadsButHoldsNothing) {
    std::string bytes = "PAK0";
    PackWriter::PutU32(bytes, 4, 16);
    PackWriter::PutU32(bytes, 8, 0);
    PackWriter::PutU32(bytes, 12, 0);
    WriteRaw(0, bytes);
    EXPECT_EQ(PackLines()[2], " Pack file No.0  dir:  0 file:     0");
    EXPECT_EQ(Load("a.txt"), "<null>");
}

TEST_F(PackFileTest, NoPackFileLogsSo) {
    EXPECT_EQ(PackLines(), (std::vector<std::string>{"", "[PackFile]", "no pack file.", ""}));
    folders.ClearLog();
    EXPECT_FALSE(File_LogPacks(0, 0));
}

TEST_F(PackFileTest, LoadRefusesBadArguments) {
    PackFile pack(nullptr);
    DWORD error = 0;
    EXPECT_FALSE(pack.Load(nullptr, 0, &error));
    EXPECT_EQ(error, PACK_E_NO_PATH);
    EXPECT_FALSE(pack.Load("", 0, &error));
    EXPECT_EQ(error, PACK_E_NO_PATH);
    EXPECT_FALSE(pack.Load(PackPath(0).c_str(), -1, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(pack.Load(PackPath(0).c_str(), 0, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(pack.number, -1);
}

// A pack with one folder "sub" holding "f.txt", and "r.txt" in the root.
std::string Sample() {
    PackWriter w;
    w.Add("r.txt", "root");
    w.Add("sub\\f.txt", "file");
    return w.Build();
}
// Offsets in Sample(): D = 2, F = 2.
constexpr size_t kFolder1 = 16 + 8;
constexpr size_t kFiles = 16 + 16;
constexpr size_t kNames = kFiles + 32;

struct HostileCase {
    const char* label;
    DWORD code;
    void (*mutate)(std::string&);
};

const HostileCase kHostile[] = {
    {"header cut short", PACK_E_SHORT, [](std::string& b) { b.resize(7); }},
    {"directory cut short", PACK_E_SHORT, [](std::string& b) { b.resize(kNames + 3); }},
    {"huge directory size", PACK_E_SHORT, [](std::string& b) { PackWriter::PutU32(b, 4, 0xFFFFFFFFu); }},
    {"directory smaller than its header", PACK_E_SHORT, [](std::string& b) { PackWriter::PutU32(b, 4, 12); }},
    {"folder count past the block", PACK_E_SHORT,
     [](std::string& b) { PackWriter::PutU32(b, 8, 0x10000000u); }},
    {"file count past the block", PACK_E_SHORT,
     [](std::string& b) { PackWriter::PutU32(b, 12, 0xFFFFFFFFu); }},
    {"bad magic", PACK_E_MAGIC, [](std::string& b) { b[0] = 'X'; }},
    {"parent past the table", PACK_E_PARENT, [](std::string& b) { PackWriter::PutU32(b, kFolder1, 7); }},
    {"negative parent", PACK_E_PARENT, [](std::string& b) { PackWriter::PutU32(b, kFolder1, 0xFFFFFFF0u); }},
    {"folder its own parent", PACK_E_PARENT, [](std::string& b) { PackWriter::PutU32(b, kFolder1, 1); }},
    {"record 0 not the root", PACK_E_ROOT, [](std::string& b) { PackWriter::PutU32(b, 16, 1); }},
    {"second root", PACK_E_SECOND_ROOT, [](std::string& b) { PackWriter::PutU32(b, kFolder1, 0xFFFFFFFFu); }},
    {"file range past the table", PACK_E_PARENT,
     [](std::string& b) { PackWriter::PutU32(b, kFolder1 + 4, 9); }},
    {"root range past the table", PACK_E_PARENT, [](std::string& b) { PackWriter::PutU32(b, 16 + 4, 3); }},
    {"folder name past the block", PACK_E_FOLDER_NAME,
     [](std::string& b) {
         // Only the folder name: the directory ends right after it.
         PackWriter::PutU32(b, 12, 0);
         PackWriter::PutU32(b, 16 + 4, 0);
         PackWriter::PutU32(b, kFolder1 + 4, 0);
         std::string tail = std::string(1, '\x03') + "sub";
         b = b.substr(0, 16 + 16) + tail;
         PackWriter::PutU32(b, 4, static_cast<std::uint32_t>(b.size()));
     }},
    {"file name past the block", PACK_E_FILE_NAME,
     [](std::string& b) {
         // The last name's length reaches past the directory's end.
         uint32_t size = PackWriter::GetU32(b, 4);
         b[size - 7] = static_cast<char>(200);
     }},
    {"unterminated name", PACK_E_FILE_NAME,
     [](std::string& b) {
         uint32_t size = PackWriter::GetU32(b, 4);
         b[size - 7] = 0; // the NUL form, with no NUL before the end
         for (uint32_t i = size - 6; i < size; ++i)
             b[i] = 'q';
     }},
    {"data past the end of the file", PACK_E_SHORT,
     [](std::string& b) { PackWriter::PutU32(b, kFiles + 16 + 4, 1000); }},
    {"data offset past the end of the file", PACK_E_SHORT,
     [](std::string& b) { PackWriter::PutU32(b, kFiles, 0xFFFFFFF0u); }},
};

// A stored end of 0 makes a folder's files run to the last file, so the
// ranges of a damaged pack can overlap: such a pack is still read as its
// records say, each folder holding the files of its range.
TEST_F(PackFileTest, OverlappingFileRangesReadAsTheirRecordsSay) {
    PackWriter w;
    w.Add("r.txt", "root");
    w.Add("a\\x.txt", "x");
    w.Add("b\\y.txt", "y");
    std::string bytes = w.Build();
    ASSERT_EQ(PackWriter::GetU32(bytes, 16 + 8 + 4), 2u); // a's files end after x.txt
    ASSERT_EQ(PackWriter::GetU32(bytes, 16 + 16 + 4), 3u);
    PackWriter::PutU32(bytes, 16 + 8 + 4, 0); // a: x.txt and y.txt; b: all three
    WriteRaw(0, bytes);
    EXPECT_EQ(Load("a\\x.txt"), "x");
    EXPECT_EQ(Load("a\\y.txt"), "y");
    EXPECT_EQ(Load("b\\r.txt"), "root");
    EXPECT_EQ(Load("b\\y.txt"), "y");
    EXPECT_EQ(Load("a\\r.txt"), "<null>");
}

TEST_F(PackFileTest, HostilePacksAreRefusedAndTheRestStaysReadable) {
    std::string good = Sample();
    // The last name in Sample() is "f.txt": its length byte sits 7 bytes
    // before the directory's end.
    ASSERT_EQ(good[PackWriter::GetU32(good, 4) - 7], 5);
    for (const HostileCase& c : kHostile) {
        SCOPED_TRACE(c.label);
        std::string bad = good;
        c.mutate(bad);
        WriteRaw(0, bad);
        WritePack(1, OneFile("other.txt", "other"));
        folders.Put("loose.txt", "loose");
        folders.ClearLog();
        EXPECT_EQ(Load("other.txt"), "other");
        EXPECT_EQ(folders.Lines(), std::vector<std::string>{PackError(c.code, PackPath(0))});
        EXPECT_EQ(Load("loose.txt"), "loose");
        EXPECT_EQ(Load("r.txt"), "<null>");
    }
}

// A damaged pack is read and reported once; while its size and time of last
// write stay the same it is skipped unread, and once either changes it is
// read again.
TEST_F(PackFileTest, ADamagedPackIsReportedOnceWhileItStaysTheSame) {
    const std::string good = OneFile("x.txt", "mended").Build();
    std::string bad = good;
    bad[3] = '1';
    WriteRaw(0, bad);
    const std::filesystem::path pack = folders.root / "prog" / "game00.dat";
    const auto written = std::filesystem::last_write_time(pack);
    folders.ClearLog();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Load("none.txt"), "<null>");
    const std::vector<std::string> lines = folders.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), PackError(PACK_E_MAGIC, PackPath(0))), 1)
        << lines.size();
    EXPECT_EQ(lines.size(), 11u); // and one "load error" per load

    // Mended in place with the same size and time: still taken for the
    // damaged pack, so it was not read again.
    folders.Put("game00.dat", good);
    std::filesystem::last_write_time(pack, written);
    EXPECT_EQ(Load("x.txt"), "<null>");
    std::filesystem::last_write_time(pack, written + std::chrono::seconds(2));
    EXPECT_EQ(Load("x.txt"), "mended");

    // Beside a pack that loads, the lookups of missing files rebuild the set
    // without another report.
    bad = OneFile("y.txt", "y").Build();
    bad[0] = 'Q';
    WriteRaw(1, bad);
    folders.ClearLog();
    EXPECT_EQ(Load("x.txt"), "mended");
    EXPECT_EQ(Load("missing.txt"), "<null>");
    EXPECT_EQ(Load("missing.txt"), "<null>");
    const std::vector<std::string> later = folders.Lines();
    EXPECT_EQ(std::count(later.begin(), later.end(), PackError(PACK_E_MAGIC, PackPath(1))), 1);
    // File_ReleasePacks starts over: the next build reads and reports it again.
    File_ReleasePacks();
    folders.ClearLog();
    EXPECT_EQ(Load("x.txt"), "mended");
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{PackError(PACK_E_MAGIC, PackPath(1))});
}

// Entries are read outside the archive's lock from the open packs: many
// threads at once each get their own bytes.
TEST_F(PackFileTest, ThreadsReadEntriesAtOnce) {
    PackWriter w;
    for (int i = 0; i < 16; ++i)
        w.Add("data\\f" + std::to_string(i) + ".bin", std::string(1000 + i, static_cast<char>('a' + i)));
    WritePack(0, w);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int k = 0; k < 100; ++k) {
                const int i = (t + k) % 16;
                DWORD size = 0;
                void* data =
                    File_Load((folders.Prog() + "data\\F" + std::to_string(i) + ".BIN").c_str(), &size, 0);
                if (!data || std::string(static_cast<const char*>(data), size) !=
                                 std::string(1000 + i, static_cast<char>('a' + i)))
                    ++wrong;
                LocalFree(data);
            }
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(folders.Lines().empty());
}

TEST_F(PackFileTest, SampleIsReadableUnchanged) {
    WriteRaw(0, Sample());
    EXPECT_EQ(Load("r.txt"), "root");
    EXPECT_EQ(Load("sub\\f.txt"), "file");
}

} // namespace
