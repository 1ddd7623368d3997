// One instance per user: a second process cannot take the instance while the
// first holds it, and can once it is given up.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/folders.h"
#include "platform/win32/instance.h"

namespace {

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("quorin_instance_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
    }
    void TearDown() override {
        Plat_ReleaseSingleInstance("quorin");
        Plat_ReleaseSingleInstance("other/../name");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Whether another process could take the instance now.
    static bool OtherProcessAcquires(const char* name) {
        const pid_t child = fork();
        if (child == 0) _exit(Plat_AcquireSingleInstance(name) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::filesystem::path root_;
};

TEST_F(InstanceTest, SecondProcessIsRefusedWhileTheFirstRuns) {
    ASSERT_TRUE(OtherProcessAcquires("quorin")) << "free before anyone holds it";
    ASSERT_TRUE(Plat_AcquireSingleInstance("quorin"));
    EXPECT_TRUE(Plat_AcquireSingleInstance("quorin")) << "the holder asking again still holds it";
    EXPECT_FALSE(OtherProcessAcquires("quorin"));
    EXPECT_TRUE(OtherProcessAcquires("glyphsel")) << "other names are independent";
    Plat_ReleaseSingleInstance("quorin");
    EXPECT_TRUE(OtherProcessAcquires("quorin"));
}

TEST_F(InstanceTest, NamesStayInsideTheUserFolder) {
    ASSERT_TRUE(Plat_AcquireSingleInstance("other/../name"));
    EXPECT_FALSE(OtherProcessAcquires("other/../name"));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(entry.path().parent_path(), root_ / "data");
    }
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(Plat_AcquireSingleInstance(nullptr));
}

} // namespace
