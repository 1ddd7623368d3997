/*
 * Runs Windows-style file calls against the native file system and compares the results with what
 * std::filesystem and plain streams see. Each fixture test gets its own temporary folder tree with
 * one ten-byte file under mixed-case names; SetUp builds it and TearDown deletes it. The tests
 * address it through `base` in Windows spellings, while `root` gives the exact native path for an
 * independent check. Error codes are read straight after the failing call, before another call can
 * replace them. The last test needs no files: it checks that a critical section is re-entrant for
 * its owner and exclusive between threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/win32/file.h"
#include "platform/win32/lock.h"

namespace fs = std::filesystem;

namespace {

class PlatFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs in parallel out of each other's folders.
        root = fs::temp_directory_path() / ("quorin_platfile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; CREATE_NEW, for one,
        // would fail on a leftover file.
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Sub");
        // The digit at each offset is the offset itself, so a read shows where it began: offset 6
        // gives '6'.
        Put(root / "Data" / "Sub" / "File.BIN", "0123456789");
        // The trailing slash lets the tests append relative names directly.
        base = root.string() + "/";
    }
    void TearDown() override { fs::remove_all(root); }
    // Writes through a plain stream, bypassing the calls under test. An existing file is
    // truncated, and the stream closes on return, so the bytes are in the file before the caller's
    // next step.
    static void Put(const fs::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    fs::path root;
    std::string base;
};

TEST_F(PlatFileTest, NamesAreFoundWithoutCaseAndWithEitherSeparator) {
    // Mixes both separators and gets the case of every component wrong, so each one has to be
    // matched against the real folder entries.
    std::string name = base + "data\\SUB/file.bin";
    EXPECT_EQ(Plat_NativePath(name.c_str()), base + "Data/Sub/File.BIN");
    EXPECT_EQ(GetFileAttributesA(name.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((base + "DATA\\sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr)); // short at the end, still a success
    EXPECT_EQ(read, 10u);
    EXPECT_TRUE(CloseHandle(h));
    // A missing last component keeps its spelling; the folders take theirs.
    EXPECT_EQ(Plat_NativePath((base + "data\\sub\\New.txt").c_str()), base + "Data/Sub/New.txt");
}

TEST_F(PlatFileTest, ErrorsUseWindowsCodes) {
    // The code tells which part is missing: the last component gives FILE_NOT_FOUND, a folder
    // before it gives PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA((base + "data\\none.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA((base + "none\\x.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The folder is found as "Data" but cannot be opened as a file, hence access denied and not a
    // not-found code.
    HANDLE h = CreateFileA((base + "data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // CREATE_ALWAYS makes the file only, never the folders leading to it.
    h = CreateFileA((base + "none\\x.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The last error belongs to the thread.
    SetLastError(42);
    // The join guarantees that the other thread has set its 7 before this thread looks for its own
    // 42.
    std::thread([] { SetLastError(7); }).join();
    EXPECT_EQ(GetLastError(), 42u);
}

TEST_F(PlatFileTest, CreateWriteSeekAndSize) {
    std::string name = base + "DATA\\sub\\out.bin";
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    // Starts at a wrong value, so the zero below must have been written by the call.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 6u);
    EXPECT_EQ(high, 0u);
    // Two bytes before the end of six is offset 4.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 4u);
    // 4 - 10 is before the start of the file. The failed seek must leave the pointer at 4, which
    // the read of "ef" below confirms.
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    char two[2];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, two, 2, &read, nullptr));
    // The buffer has no NUL, so the string takes its length from the count read.
    EXPECT_EQ(std::string(two, read), "ef");
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 6);
    EXPECT_TRUE(CloseHandle(h));
    // Created in the folder's own spelling, and seen by the next lookup.
    EXPECT_TRUE(fs::exists(root / "Data" / "Sub" / "out.bin"));
    EXPECT_NE(GetFileAttributesA((base + "data\\sub\\OUT.BIN").c_str()), INVALID_FILE_ATTRIBUTES);
    // CREATE_NEW refuses the existing file, although the name is spelled differently from the
    // folders on disk.
    h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Here the call succeeds and still sets an error code, to tell that a file was replaced. The
    // six old bytes are gone, so the size below is 0.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
}

TEST_F(PlatFileTest, MoveAndDelete) {
    std::string from = base + "data\\sub\\file.bin";
    std::string to = base + "data\\moved.bin";
    Put(root / "Data" / "moved.bin", "old");
    // Without the replace flag an existing target stops the move, and the source stays for the
    // second attempt.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
    std::ifstream f(root / "Data" / "moved.bin");
    std::string text;
    // Stops at white space, of which the digits have none, so the whole content is read.
    f >> text;
    EXPECT_EQ(text, "0123456789");
    EXPECT_TRUE(DeleteFileA((base + "DATA\\MOVED.BIN").c_str()));
    EXPECT_FALSE(fs::exists(root / "Data" / "moved.bin"));
    // A folder is not deleted by the file call.
    EXPECT_FALSE(DeleteFileA((base + "data").c_str()));
    // `from` was moved away above, so a real move could not report access denied; that code shows
    // that the injected fault answered.
    Plat_SetFileFault(PlatFileFault::Move, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PlatFileTest, FoldersAreMadeReusingExistingSpellings) {
    EXPECT_TRUE(Plat_CreateFolders((base + "data\\new\\deeper").c_str()));
    EXPECT_TRUE(fs::is_directory(root / "Data" / "new" / "deeper"));
    // On a case-sensitive file system, a lookup that missed "Data" would have made a second folder
    // "data" beside it.
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_FALSE(CreateDirectoryA((base + "DATA").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// The walk through the indexes answers as GetFileAttributesA does (less the
// read-only mark), for names there, missing, through a file, by another case
// or by a link.
TEST_F(PlatFileTest, AttributesBelowAFolderMatchTheLongWay) {
    fs::create_directories(root / "Data" / "Empty");
    // Three kinds of link: to a file, to a folder that is then walked through, and to a target
    // that does not exist.
    fs::create_symlink(root / "Data" / "Sub" / "File.BIN", root / "Data" / "Link.bin");
    fs::create_symlink(root / "Data" / "Sub", root / "Data" / "LinkDir");
    fs::create_symlink(root / "Data" / "Nowhere", root / "Data" / "Dangling");
    const char* names[] = {
        "data\\sub\\file.bin", "DATA/SUB/FILE.BIN", "data\\sub", "data\\Empty", "data\\link.bin",
        "data\\linkdir\\file.bin", "data\\dangling", "data\\none.bin", "none\\x.bin", "data\\sub\\file.bin\\x",
        "data\\.\\sub\\file.bin", "data\\sub\\..\\sub\\file.bin", "data\\\\sub\\file.bin", "data\\sub\\",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const DWORD want = GetFileAttributesA((base + name).c_str());
        // Taken at once, before the second lookup; it is compared only when the lookup fails, as a
        // success need not set it.
        const DWORD wantError = GetLastError();
        // Clears the code left by the first lookup, which would otherwise pass for one set by the
        // second.
        SetLastError(0);
        EXPECT_EQ(Plat_GetFileAttributesBelow(base.c_str(), name), want);
        if (want == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), wantError);
        }
    }
}

// Changes made beside the file calls (another program, or plain stream
// writes here) are seen by the very next look, misses included.
TEST_F(PlatFileTest, OutsideChangesReachTheIndexAtOnce) {
    const std::string name = "data\\sub\\later.bin";
    // Each round ends as it began, so an answer remembered from an earlier round, found or
    // missing, would show up as a failure.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Asks for the name before it exists, so that a remembered miss has to be given up after
        // the next line.
        EXPECT_EQ(Plat_GetFileAttributesBelow(base.c_str(), name.c_str()), INVALID_FILE_ATTRIBUTES);
        Put(root / "Data" / "Sub" / "LATER.bin", "x");
        EXPECT_EQ(Plat_GetFileAttributesBelow(base.c_str(), name.c_str()), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(Plat_NativePath((base + name).c_str()), (root / "Data" / "Sub" / "LATER.bin").string());
        // Moving the folder away changes the reason too: now a folder on the path is missing, no
        // longer just the file.
        fs::rename(root / "Data" / "Sub", root / "Data" / "Moved");
        EXPECT_EQ(Plat_GetFileAttributesBelow(base.c_str(), name.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        fs::rename(root / "Data" / "Moved", root / "Data" / "Sub");
        fs::remove(root / "Data" / "Sub" / "LATER.bin");
    }
}

// A read at an offset leaves the file pointer alone, so threads can share a
// handle.
TEST_F(PlatFileTest, ReadsAtAnOffsetLeaveThePointer) {
    HANDLE h = CreateFileA((base + "data\\sub\\file.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[8] = {};
    DWORD got = 0;
    OVERLAPPED at{};
    // Eight bytes are asked for at offset 6 of ten, so four come back. The plain read after it
    // starts at 0 and gives "012".
    at.Offset = 6;
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, &at));
    EXPECT_EQ(std::string(buf, got), "6789");
    EXPECT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "012");
    std::vector<std::thread> readers;
    // Sized before the threads start and never resized, so each thread can append to its own
    // string without a lock.
    std::vector<std::string> seen(8);
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                char c = 0;
                DWORD n = 0;
                OVERLAPPED o{};
                // Thread 3 in round 9 reads offset 12 % 10 = 2 and must get '2', whatever offsets
                // the others are reading.
                o.Offset = static_cast<DWORD>((t + i) % 10);
                if (ReadFile(h, &c, 1, &n, &o) && n == 1) seen[t] += c;
            }
        });
    // The strings may be read only after every thread has finished.
    for (auto& r : readers)
        r.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(seen[t][i], static_cast<char>('0' + (t + i) % 10)) << t << " " << i;
    CloseHandle(h);
}

TEST_F(PlatFileTest, AttributesWithSizeAndTimes) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA((base + "data\\SUB\\file.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 10u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // 2001-09-09 01:46:40 UTC is 10^9 seconds after 1970.
    fs::last_write_time(root / "Data" / "Sub" / "File.BIN",
                        fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000))));
    ASSERT_TRUE(GetFileAttributesExA((base + "data\\sub\\file.bin").c_str(), GetFileExInfoStandard, &data));
    // The time comes as two 32-bit halves and is joined before comparing.
    const std::uint64_t t = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond steps from 1601. The first number is 1970 in that count; 10^9
    // seconds add 10^16 steps, giving 126444736000000000.
    EXPECT_EQ(t, 116444736000000000ULL + 1000000000ULL * 10000000ULL);
    EXPECT_FALSE(GetFileAttributesExA((base + "none\\x").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(CriticalSectionTest, ReentrantForItsOwnerAndExclusiveForOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner enters again without blocking; from here two leaves are needed to free the
    // section.
    EnterCriticalSection(&cs);
    // A plain bool is enough: it is written inside the section, and read either while this thread
    // holds the section or after the join.
    bool otherGotIn = false;
    std::thread other([&] {
        EnterCriticalSection(&cs);
        otherGotIn = true;
        LeaveCriticalSection(&cs);
    });
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherGotIn); // still held once
    LeaveCriticalSection(&cs);
    // The thread must have left the section before it is deleted.
    other.join();
    EXPECT_TRUE(otherGotIn);
    DeleteCriticalSection(&cs);
}

} // namespace
