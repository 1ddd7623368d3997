#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/win32/file.h"
#include "platform/win32/lock.h"

namespace fs = std::filesystem;

namespace {

class PlatFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorin_platfile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Sub");
        Put(root / "Data" / "Sub" / "File.BIN", "0123456789");
        base = root.string() + "/";
    }
    void TearDown() override { fs::remove_all(root); }
    static void Put(const fs::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    fs::path root;
    std::string base;
};

TEST_F(PlatFileTest, NamesAreFoundWithoutCaseAndWithEitherSeparator) {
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
    EXPECT_EQ(GetFileAttributesA((base + "data\\none.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA((base + "none\\x.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    HANDLE h = CreateFileA((base + "data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    h = CreateFileA((base + "none\\x.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The last error belongs to the thread.
    SetLastError(42);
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
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 6u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 4u);
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    char two[2];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, two, 2, &read, nullptr));
    EXPECT_EQ(std::string(two, read), "ef");
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 6);
    EXPECT_TRUE(CloseHandle(h));
    // Created in the folder's own spelling, and seen by the next lookup.
    EXPECT_TRUE(fs::exists(root / "Data" / "Sub" / "out.bin"));
    EXPECT_NE(GetFileAttributesA((base + "data\\sub\\OUT.BIN").c_str()), INVALID_FILE_ATTRIBUTES);
    h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
}

TEST_F(PlatFileTest, MoveAndDelete) {
    std::string from = base + "data\\sub\\file.bin";
    std::string to = base + "data\\moved.bin";
    Put(root / "Data" / "moved.bin", "old");
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
    std::ifstream f(root / "Data" / "moved.bin");
    std::string text;
    f >> text;
    EXPECT_EQ(text, "0123456789");
    EXPECT_TRUE(DeleteFileA((base + "DATA\\MOVED.BIN").c_str()));
    EXPECT_FALSE(fs::exists(root / "Data" / "moved.bin"));
    EXPECT_FALSE(DeleteFileA((base + "data").c_str()));
    Plat_SetFileFault(PlatFileFault::Move, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PlatFileTest, FoldersAreMadeReusingExistingSpellings) {
    EXPECT_TRUE(Plat_CreateFolders((base + "data\\new\\deeper").c_str()));
    EXPECT_TRUE(fs::is_directory(root / "Data" / "new" / "deeper"));
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_FALSE(CreateDirectoryA((base + "DATA").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(CriticalSectionTest, ReentrantForItsOwnerAndExclusiveForOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    bool otherGotIn = false;
    std::thread other([&] {
        EnterCriticalSection(&cs);
        otherGotIn = true;
        LeaveCriticalSection(&cs);
    });
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherGotIn); // still held once
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(otherGotIn);
    DeleteCriticalSection(&cs);
}

} // namespace
