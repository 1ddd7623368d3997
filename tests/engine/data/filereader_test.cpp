/*
 * Checks the readers that take a path or a data file name when constructed and read the file at
 * the first EnsureLoaded. The outcome is remembered, a failure as well, so later calls do not go
 * back to the disk. The fixture points the program folder at a temporary tree and collects the
 * debug output in a string, which lets a test prove that nothing was logged. The last tests cover
 * the helpers that release an object or a block and set its pointer to null.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/DeletePolicy.h"
#include "engine/data/FileReader.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/KdbWriter.h"

namespace fs = std::filesystem;

namespace {

class FileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep runs that go on side by side apart; the removal below
        // clears what an aborted run with the same id may have left.
        root = fs::temp_directory_path() / ("quorin_filereader_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string() + "/", (root / "user").string() + "/",
                             (root / "cfg").string() + "/");
        Plat_SetDebugOutputSink(Capture, &log);
    }
    void TearDown() override {
        // The sink holds a pointer to the log member, so it has to be detached before the fixture
        // is destroyed.
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }
    static void Capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }
    void WriteData(const char* name, const std::string& text) {
        // A fatal assertion in a helper returns from the helper alone: the test is marked as
        // failed but goes on to its next line.
        ASSERT_TRUE(Fixture::WriteBytes((root / "prog" / "data" / name).string(),
                                        std::vector<BYTE>(text.begin(), text.end())));
    }
    // Tells a reader without an image from one whose file is empty: the first gives "<null>", the
    // second "".
    static std::string Image(const FILESOURCE& s) {
        return s.GetImage() ? std::string(reinterpret_cast<const char*>(s.GetImage()), s.GetSize())
                            : "<null>";
    }

    fs::path root;
    std::string log;
};

TEST_F(FileReaderTest, DataFileReaderReadsTheDataFolderOnce) {
    WriteData("BtAction.dat", "action bytes");
    DATAFILEREADER reader("BtAction.dat", false);
    EXPECT_STREQ(reader.GetName(), "BtAction.dat");
    EXPECT_FALSE(reader.WasTried());
    // Constructing the reader touches no file; name and path are known before anything is read.
    EXPECT_EQ(reader.GetImage(), nullptr);
    ASSERT_TRUE(reader.EnsureLoaded());
    EXPECT_TRUE(reader.WasTried());
    EXPECT_EQ(Image(reader), "action bytes");
    EXPECT_EQ(reader.GetImage()[reader.GetSize()], 0); // a zero byte follows the data
    const BYTE* first = reader.GetImage();
    EXPECT_TRUE(reader.EnsureLoaded());
    // The same address shows that the second call kept the image and did not read the file again.
    EXPECT_EQ(reader.GetImage(), first);
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(FileReaderTest, FailedLoadIsNotRetried) {
    DATAFILEREADER reader("BtRace.dat", false);
    EXPECT_FALSE(reader.EnsureLoaded());
    EXPECT_TRUE(reader.WasTried());
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.GetImage(), nullptr);
    EXPECT_TRUE(log.empty()) << log; // log flag clear: the archive is not asked
    // The file now exists, but the reader remembers the failed attempt and gives the same answer
    // without looking.
    WriteData("BtRace.dat", "late");
    EXPECT_FALSE(reader.EnsureLoaded());
    EXPECT_EQ(reader.GetImage(), nullptr);
}

TEST_F(FileReaderTest, LogFlagSendsTheLoadStraightToTheArchive) {
    DATAFILEREADER reader("BtMissing.dat", true);
    EXPECT_FALSE(reader.EnsureLoaded());
    // With the flag set, a missing file leaves the load error line that the same case with a clear
    // flag does not produce.
    EXPECT_NE(log.find("load error. code:"), std::string::npos) << log;
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST_F(FileReaderTest, NamesAndEmptyPaths) {
    const std::string full = (root / "prog" / "loose.bin").string();
    ASSERT_TRUE(Fixture::WriteBytes(full, {1, 2, 3}));
    FILEREADER byPath(full.c_str(), false);
    // The name is the last part of the path, while GetPath returns the path as it was given.
    EXPECT_STREQ(byPath.GetName(), "loose.bin");
    EXPECT_EQ(byPath.GetPath(), full);
    ASSERT_TRUE(byPath.EnsureLoaded());
    EXPECT_EQ(byPath.GetSize(), 3u);

    DATAFILEREADER none(nullptr, false);
    // A null name leaves the path empty instead of naming the data folder itself, so the load
    // fails without a file to try.
    EXPECT_EQ(none.GetPath(), "");
    EXPECT_STREQ(none.GetName(), "");
    EXPECT_FALSE(none.EnsureLoaded());
    FILEREADER bare(false);
    EXPECT_FALSE(bare.EnsureLoaded());
    FILEREADER nullPath(nullptr, false);
    EXPECT_EQ(nullPath.GetPath(), "");
}

TEST_F(FileReaderTest, CopiesOwnTheirImage) {
    WriteData("BtText.dat", "text table");
    DATAFILEREADER loaded("BtText.dat", false);
    ASSERT_TRUE(loaded.EnsureLoaded());

    DATAFILEREADER copy(loaded);
    // A different address: the image is duplicated, so either reader can be destroyed without
    // harming the other.
    EXPECT_NE(copy.GetImage(), loaded.GetImage());
    EXPECT_EQ(Image(copy), "text table");
    EXPECT_EQ(copy.GetImage()[copy.GetSize()], 0);
    EXPECT_TRUE(copy.WasTried());
    EXPECT_STREQ(copy.GetName(), "BtText.dat");
    EXPECT_TRUE(copy.EnsureLoaded());

    // Assignment over a loaded reader releases its old image (leak-checked).
    FILEREADER other((root / "prog" / "data" / "BtText.dat").string().c_str(), false);
    ASSERT_TRUE(other.EnsureLoaded());
    // The two have different types, so the assignment goes through the FILEREADER part they share.
    other = loaded;
    EXPECT_EQ(Image(other), "text table");
    // An assignment that released the old image before copying would lose the data here.
    other = other; // self-assignment keeps the image
    EXPECT_EQ(Image(other), "text table");

    // A reader without image copies as untried and empty.
    DATAFILEREADER failed("BtNone.dat", false);
    EXPECT_FALSE(failed.EnsureLoaded());
    other = failed;
    EXPECT_EQ(other.GetImage(), nullptr);
    EXPECT_EQ(other.GetSize(), 0u);
    EXPECT_FALSE(other.WasTried());
    DATAFILEREADER fresh(failed);
    EXPECT_FALSE(fresh.WasTried());
    EXPECT_TRUE(log.empty()) << log;
}

struct Throwing {
    // Destructors are noexcept by default, and a throw would then end the program; noexcept(false)
    // lets the exception reach SafeDelete.
    virtual ~Throwing() noexcept(false) { throw 42; }
};
// Counts destructor runs through a pointer to the test's own variable, which can still be read
// after the object is gone.
struct Counted {
    explicit Counted(int* n) : n(n) {}
    virtual ~Counted() { ++*n; }
    int* n;
};
struct DerivedCounted : Counted {
    DerivedCounted(int* n, int* m) : Counted(n), m(m) {}
    ~DerivedCounted() override { ++*m; }
    int* m;
};

TEST_F(FileReaderTest, SafeDeleteEmptiesTheSlotEvenWhenTheDestructorThrows) {
    int base = 0, derived = 0;
    // Held through the base type, so the derived count rises only if the deletion goes through the
    // virtual destructor.
    Counted* slot = new DerivedCounted(&base, &derived);
    SafeDelete(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(base, 1);
    EXPECT_EQ(derived, 1); // through the virtual destructor
    SafeDelete(slot);      // null slot
    EXPECT_EQ(base, 1);
    EXPECT_TRUE(log.empty());

    Throwing* bad = new Throwing;
    SafeDelete(bad);
    // The slot is emptied although the destructor threw; the exception is swallowed and leaves one
    // line in the debug output.
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(log, "exception ! \r\n");
}

TEST_F(FileReaderTest, FreePoliciesReleaseAndEmptyTheSlot) {
    // Each block comes from the allocator that matches its policy: malloc, LocalAlloc,
    // GlobalAlloc. The second Release of each pair gets the emptied slot and has to do nothing.
    void* a = std::malloc(8);
    FreePolicy::Release(a);
    EXPECT_EQ(a, nullptr);
    FreePolicy::Release(a);

    BYTE* b = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 8));
    LocalFreePolicy::Release(b);
    EXPECT_EQ(b, nullptr);
    LocalFreePolicy::Release(b);

    char* c = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 8));
    GlobalFreePolicy::Release(c);
    EXPECT_EQ(c, nullptr);
    GlobalFreePolicy::Release(c);
}

} // namespace
