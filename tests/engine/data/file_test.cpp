/*
 * Checks loading, querying and saving of files, both loose ones on disk and entries of a pack
 * named game00.dat. The fixture gives each test a folder tree of its own; a test puts files or a
 * pack there, calls the File_ functions and compares the data, the return values and, in many
 * cases, the exact log lines. Packs that were already read are kept in memory, so a test that
 * writes or removes a pack has to release them before the next lookup. The tests at the end cover
 * logging from a second thread and the request object that a loose reader works on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "engine/data/File.h"
#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/PackWriter.h"

namespace fs = std::filesystem;

namespace {

// FileTest.InfoAndExistence gives "FileTest_InfoAndExistence". Names of parameterized tests
// contain slashes, which would split a path built from the name, so they become underscores.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// The expected log line, with the code in eight hex digits and again in decimal:
// ERROR_FILE_NOT_FOUND is 2, so a load gives "load error. code:00000002(2) " and the path.
// snprintf cuts the line at 699 characters, which a very deep temporary folder could reach.
std::string Line(const char* what, DWORD code, const std::string& name) {
    char line[700];
    std::snprintf(line, sizeof line, "%s error. code:%08x(%d) %s", what, code, static_cast<int>(code),
                  name.c_str());
    return line;
}

// For tests that need a pack to be there but ask for a name it does not hold, or that damage its
// bytes. The entry itself is not loaded by any of them.
PackWriter OneFile() {
    PackWriter w;
    w.Add("data\\present.bin", "present");
    return w;
}

class FileTest : public ::testing::Test {
  protected:
    // Plain concatenation, so the program folder has to end in a separator and the relative part
    // must not start with one.
    std::string Prog(const std::string& relative) { return folders.Prog() + relative; }
    void WritePack(const PackWriter& w) {
        folders.Put("game00.dat", w.Build());
        // Without this a pack set built by an earlier lookup would go on answering from the old
        // contents.
        File_ReleasePacks();
    }
    // The data of a load, checking the size and the zero byte after it.
    std::string Load(const std::string& path, DWORD maximum = 0) {
        // A value other than zero, so that the check after a failed load proves that File_Load
        // itself cleared it.
        DWORD size = 77;
        void* data = File_Load(path.c_str(), &size, maximum);
        if (!data) {
            EXPECT_EQ(size, 0u);
            // A marker instead of an empty string, because an empty file loads successfully and
            // gives "".
            return "<null>";
        }
        std::string out(static_cast<const char*>(data), size);
        // The index equals the size and is still inside the block: the load adds one zero byte
        // that the size does not count.
        EXPECT_EQ(static_cast<const char*>(data)[size], '\0');
        // The block belongs to the caller and goes back through LocalFree, not free or delete.
        LocalFree(data);
        return out;
    }

    ArchiveFolders folders{TestName()};
};

TEST_F(FileTest, LoadWithoutNameLogsCode161) {
    DWORD size = 5;
    EXPECT_EQ(File_Load("", &size, 0), nullptr);
    EXPECT_EQ(size, 0u);
    // The size pointer may be null too; the call still logs its line, so two lines are expected
    // below.
    EXPECT_EQ(File_Load(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(folders.Lines(),
              (std::vector<std::string>{"load error. code:000000a1(161) (with out filename)",
                                        "load error. code:000000a1(161) (with out filename)"}));
}

TEST_F(FileTest, LooseFileLoadsWholeOrUpToTheMaximum) {
    std::string big;
    // The letters repeat every 26 bytes, so a piece read from a wrong offset or cut at a wrong
    // length compares unequal in nearly every case.
    for (int i = 0; i < 10000; ++i)
        big += static_cast<char>('a' + i % 26);
    folders.Put("data/big.bin", big);
    folders.Put("data/empty.bin", "");
    EXPECT_EQ(Load(Prog("data\\big.bin")), big);
    // A maximum below the size cuts the data: 4096 of 10000 bytes arrive and are reported as the
    // size. The 20000 of the next line is above the size and changes nothing, and the default of 0
    // means no limit.
    EXPECT_EQ(Load(Prog("data\\big.bin"), 4096), big.substr(0, 4096));
    EXPECT_EQ(Load(Prog("data\\big.bin"), 20000), big);
    EXPECT_EQ(Load(Prog("data\\empty.bin")), "");
    // Through the pack: the same limits.
    PackWriter w;
    w.Add("data\\packed.bin", big);
    // Written after the loose loads, so the same maximum is now applied to data that comes out of
    // the pack.
    WritePack(w);
    EXPECT_EQ(Load(Prog("data\\packed.bin"), 4096), big.substr(0, 4096));
    EXPECT_EQ(Load(Prog("data\\packed.bin")), big);
    EXPECT_TRUE(folders.Lines().empty());
}

TEST_F(FileTest, CaseVariantNamesAreFoundLooseAndPacked) {
    folders.Put("Script/Start.SCR", "loose script");
    PackWriter w;
    w.Add("Bmp\\Title.PNG", "packed picture");
    WritePack(w);
    // The path is built from a kind and a bare name in a different case from the file on disk, so
    // folder, name and extension all have to match without regard to case.
    EXPECT_EQ(Load(File_MakePath(PATH_SCRIPT, "start")), "loose script");
    EXPECT_EQ(Load(File_MakePath(PATH_BMP, "TITLE")), "packed picture");
    EXPECT_TRUE(File_Exists(Prog("SCRIPT\\start.scr").c_str()));
    // A file made by someone else after the folder was indexed is found too.
    folders.Put("Script/Other.scr", "later");
    EXPECT_EQ(Load(Prog("script\\OTHER.scr")), "later");
}

TEST_F(FileTest, MissingFileIsLookedUpFourTimesWithPacksRebuilt) {
    WritePack(OneFile());
    // The count starts with no pack set held, so the first lookup is forced to build one.
    File_ReleasePacks();
    // The counter is static and runs on through all tests of the process, so only the difference
    // from here means anything.
    int before = PackSet::buildCount;
    std::string path = Prog("data\\missing.bin");
    EXPECT_EQ(Load(path), "<null>");
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{Line("load", ERROR_FILE_NOT_FOUND, path)});
    // Built on first need, built again for the third attempt, and released
    // after the fourth.
    EXPECT_EQ(PackSet::buildCount - before, 2);
    EXPECT_EQ(FileArchive::Get().packSet, nullptr);
}

TEST_F(FileTest, PathsOutsideTheProgramFolderOrWithoutPacksFailWithCode3) {
    WritePack(OneFile());
    // Beside the program folder, not below it. The pack holds names relative to the program
    // folder, so it cannot answer for this path and the error is 3 (path not found) instead of 2.
    std::string outside = (folders.root / "user" / "x.bin").string();
    EXPECT_EQ(Load(outside), "<null>");
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{Line("load", ERROR_PATH_NOT_FOUND, outside)});
    fs::remove(folders.root / "prog" / "game00.dat");
    // Deleting the file on disk is not enough: a pack set already in memory would still count as a
    // pack.
    File_ReleasePacks();
    // The log still holds the line of the first half, which would break the exact comparison
    // below.
    folders.ClearLog();
    EXPECT_EQ(Load(Prog("data\\x.bin")), "<null>");
    EXPECT_EQ(folders.Lines(),
              std::vector<std::string>{Line("load", ERROR_PATH_NOT_FOUND, Prog("data\\x.bin"))});
}

TEST_F(FileTest, InfoAndExistence) {
    folders.Put("data/loose.bin", "12345");
    PackWriter w;
    w.Add("data\\packed.bin", "1234567");
    w.Add("music", "a file named like a folder");
    WritePack(w);
    // The nines show that a successful query writes all three fields. The failing query further
    // down starts from the packed result 1, 1, 7 and has to clear it.
    FileInfo info{9, 9, 9};
    EXPECT_EQ(File_GetInfo(Prog("data\\loose.bin").c_str(), &info), 1);
    EXPECT_EQ(info.exists, 1u);
    EXPECT_EQ(info.packed, 0u);
    // A loose file is reported without its size: the field is 0xFFFFFFFF although the file has 5
    // bytes. A packed entry gives its real size, 7 here.
    EXPECT_EQ(info.size, 0xFFFFFFFFu);
    EXPECT_EQ(File_GetInfo(Prog("data\\packed.bin").c_str(), &info), 1);
    EXPECT_EQ(info.exists, 1u);
    EXPECT_EQ(info.packed, 1u);
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(File_GetInfo(Prog("data\\none.bin").c_str(), &info), 0);
    EXPECT_EQ(info.exists + info.packed + info.size, 0u);
    EXPECT_EQ(File_GetInfo("", &info), 0);
    EXPECT_FALSE(File_Exists(""));
    EXPECT_FALSE(File_Exists(nullptr));
    EXPECT_TRUE(folders.Lines().empty()); // queries log nothing

    // A folder on disk: the load fails with the error of opening it, while the
    // existence test looks in the packs.
    fs::create_directories(folders.root / "prog" / "music");
    // "music" is a folder on disk and also an entry of the pack, and the entry makes it exist.
    // "data" is a folder as well, but the pack has just names below it, so it does not exist as a
    // file.
    EXPECT_TRUE(File_Exists(Prog("music").c_str()));
    EXPECT_FALSE(File_Exists(Prog("data").c_str()));
    EXPECT_EQ(Load(Prog("music")), "<null>");
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{Line("load", ERROR_ACCESS_DENIED, Prog("music"))});
}

TEST_F(FileTest, SaveCreatesAndReplaces) {
    std::string path = Prog("save\\save01.dat");
    EXPECT_EQ(File_Save(path.c_str(), "first", 5), 1); // the folder is made on demand
    EXPECT_EQ(folders.ReadAt(folders.root / "prog" / "save" / "save01.dat"), "first");
    EXPECT_EQ(File_Save(path.c_str(), "second!", 7), 1);
    EXPECT_EQ(folders.ReadAt(folders.root / "prog" / "save" / "save01.dat"), "second!");
    EXPECT_EQ(Load(path), "second!");
    // Null data is accepted together with length 0 and leaves an empty file, which then loads as
    // "" and not as a failure.
    EXPECT_EQ(File_Save(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(Load(path), "");
    // A name differing only in case replaces the file that is there.
    EXPECT_EQ(File_Save(Prog("SAVE\\SAVE01.DAT").c_str(), "third", 5), 1);
    EXPECT_EQ(folders.ReadAt(folders.root / "prog" / "save" / "save01.dat"), "third");
    size_t count = 0;
    // Counting the folder's entries catches a leftover temporary file as well as a second file
    // that differs in case.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folders.root / "prog" / "save"))
        ++count;
    EXPECT_EQ(count, 1u); // no second spelling and no temporary file left
    EXPECT_TRUE(folders.Lines().empty());
}

TEST_F(FileTest, SavedFileIsSeenByTheSecondRootAndTheIndex) {
    std::string second = (folders.root / "second").string() + "/";
    File_SetSecondRoot(second.c_str());
    const char* path = File_MakePath(PATH_SAVE, 3);
    EXPECT_EQ(std::string(path), second + "save\\save03.dat");
    // Asked before the save, so that a remembered "not there" would make the same question after
    // the save fail.
    EXPECT_FALSE(File_Exists(path));
    // Copied before further calls are made, so the test does not depend on how long the returned
    // pointer stays valid.
    std::string kept = path;
    EXPECT_EQ(File_Save(kept.c_str(), "slot", 4), 1);
    EXPECT_TRUE(File_Exists(kept.c_str()));
    EXPECT_EQ(Load(File_MakePath(PATH_SAVE, 3)), "slot");
}

TEST_F(FileTest, FailedSaveKeepsTheOldFileAndIsReported) {
    std::string path = Prog("save\\save02.dat");
    ASSERT_EQ(File_Save(path.c_str(), "precious", 8), 1);
    // One row for each step of a save that can fail, with the error the platform layer is told to
    // give and the log has to repeat.
    const struct {
        PlatFileFault step;
        DWORD error;
    } faults[] = {
        {PlatFileFault::Create, ERROR_ACCESS_DENIED},
        {PlatFileFault::Write, ERROR_DISK_FULL},
        {PlatFileFault::Flush, ERROR_IO_DEVICE},
        {PlatFileFault::Move, ERROR_ACCESS_DENIED}, // stopped between the write and the rename
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(static_cast<int>(f.step));
        folders.ClearLog();
        // Set anew for each row, directly before the save it is meant for.
        Plat_SetFileFault(f.step, f.error);
        EXPECT_EQ(File_Save(path.c_str(), "replacement that never lands", 28), 0);
        EXPECT_EQ(folders.Lines(), std::vector<std::string>{Line("save", f.error, path)});
        // The new data goes to a temporary file that is renamed over the old one as the last step,
        // so a failure at any of the four steps leaves the 8 old bytes in place.
        EXPECT_EQ(folders.ReadAt(folders.root / "prog" / "save" / "save02.dat"), "precious");
        // A failed save also has to clean up its temporary file, even when the data was fully
        // written and just the rename failed.
        EXPECT_FALSE(fs::exists(folders.root / "prog" / "save" / "save02.dat.~tmp"));
    }
}

TEST_F(FileTest, SaveFailuresLogTheirCode) {
    folders.ClearLog();
    EXPECT_EQ(File_Save("", "x", 1), 0);
    EXPECT_EQ(File_Save(nullptr, "x", 1), 0);
    // A folder stands where the file should go.
    fs::create_directories(folders.root / "prog" / "data" / "taken");
    std::string taken = Prog("data\\taken");
    EXPECT_EQ(File_Save(taken.c_str(), "x", 1), 0);
    std::vector<std::string> lines = folders.Lines();
    // Stops the test here if a line is missing, since the checks below index the vector without
    // looking at its size.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "save error. code:000000a1(161) (no filename)");
    EXPECT_EQ(lines[1], "save error. code:000000a1(161) (no filename)");
    // The error code for saving over a folder is left open; just the start of the line and the
    // path in it are fixed.
    EXPECT_EQ(lines[2].rfind("save error. code:", 0), 0u);
    EXPECT_NE(lines[2].find(taken), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folders.root / "prog" / "data" / "taken"));
}

// The log resolves its file's name through the archive, and the archive logs
// a damaged pack while it builds the pack set: a thread that logs beside one
// that loads through a damaged pack must never leave the two waiting for
// each other.
TEST_F(FileTest, LoggingBesideLoadsThroughADamagedPackNeverDeadlocks) {
    std::string bad = OneFile().Build();
    // Breaks the start of the pack, so building the pack set fails and logs a line beginning with
    // "pack initialize error.".
    bad[0] = 'X';
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        while (!stop)
            Log_Printf("beside");
    });
    constexpr int kLoads = 60;
    // Run as a future so that the main thread can wait with a time limit; a plain join would hang
    // along with a deadlock.
    auto loads = std::async(std::launch::async, [&] {
        int nulls = 0;
        for (int i = 0; i < kLoads; ++i) {
            // A new size each time, so the pack is read and reported again.
            folders.Put("game00.dat", bad + std::string(static_cast<size_t>(i), 'p'));
            // Each load fails, so the sum of the nulls has to reach kLoads. A null size pointer is
            // passed because the size is of no interest.
            nulls += File_Load(Prog("data\\missing.bin").c_str(), nullptr, 0) == nullptr;
        }
        return nulls;
    });
    if (loads.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the logging thread and the loads wait for each other";
        // Leaving normally would not work: the future's destructor waits for the stuck task, and
        // destroying a thread that is still joinable ends the program. _Exit runs no destructors.
        std::_Exit(1); // nothing can be joined any more
    }
    // Has to come before the join, because the logger loops until it sees the flag.
    stop = true;
    logger.join();
    EXPECT_EQ(loads.get(), kLoads);
    const std::vector<std::string> lines = folders.Lines();
    // The logger's own lines are mixed in, so lines are counted by their start. Sixty different
    // file sizes give sixty reports, even if a load builds the pack set more than once over the
    // same size.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("pack initialize error.", 0) == 0; }),
              kLoads);
}

TEST_F(FileTest, RequestRefusesSecondKindAndDataWithoutKind) {
    FileRequest request("x");
    void* block = LocalAlloc(LMEM_FIXED, 4);
    // Refused because the request has no kind yet. The block stays with the test, which offers it
    // again below once the kind is set.
    EXPECT_FALSE(request.SetData(block, 4));
    EXPECT_TRUE(request.MakeLoose(-1, 0));
    // The kind can be set once: after MakeLoose succeeded, both another kind and the same kind
    // again are refused.
    EXPECT_FALSE(request.MakePacked(1, 2, 3, 0));
    EXPECT_FALSE(request.MakeLoose(-1, 0));
    EXPECT_TRUE(request.SetData(block, 4)); // freed with the request
    LooseFileReader reader;
    FileRequest none("y");
    // The two failures are told apart by the error: a request without a kind gives
    // ERROR_FILE_NOT_FOUND, while the loose request made with -1 gives ERROR_INVALID_HANDLE.
    EXPECT_FALSE(reader.ReadInto(none, 0));
    EXPECT_EQ(reader.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(reader.ReadInto(request, 0));
    EXPECT_EQ(reader.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
