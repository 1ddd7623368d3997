// One instance per user: a second process cannot take the instance while the
// first holds it, and can once it is given up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/folders.h"
#include "platform/win32/instance.h"

namespace {

// Checks that a named instance belongs to one process at a time, with forked children as the
// rivals. SetUp points the platform folders at a temporary directory named after the process id,
// so parallel runs do not meet. OtherProcessAcquires asks from a child that exits at once; the
// second test instead keeps a child alive as the holder. TearDown gives up the names this process
// may hold, then deletes the directory.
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
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(root_, ec);
    }
    // Whether another process could take the instance now.
    static bool OtherProcessAcquires(const char* name) {
        const pid_t child = fork();
        // _exit skips the exit handlers copied from the parent, and the answer travels as the exit
        // code: 0 for acquired, 1 for refused.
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
    // Asking twice does not count up: the single release below is enough for another process to
    // get in.
    EXPECT_TRUE(Plat_AcquireSingleInstance("quorin")) << "the holder asking again still holds it";
    EXPECT_FALSE(OtherProcessAcquires("quorin"));
    EXPECT_TRUE(OtherProcessAcquires("glyphsel")) << "other names are independent";
    Plat_ReleaseSingleInstance("quorin");
    EXPECT_TRUE(OtherProcessAcquires("quorin"));
}

TEST_F(InstanceTest, AnotherHolderAndAMissingFolderAreToldApart) {
    // Held by another process.
    int ready[2];
    // The child writes one byte once it has its answer, so the parent cannot ask before the
    // instance is taken.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        const char held = Plat_AcquireSingleInstance("quorin") ? 1 : 0;
        if (write(ready[1], &held, 1) != 1) _exit(1);
        // The hold has to outlast the parent's check, so the child sleeps until it is killed.
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    // The marker shows that HeldElsewhere leaves the text alone; only Unavailable writes a reason.
    std::string why = "untouched";
    EXPECT_EQ(Plat_TryAcquireSingleInstance("quorin", &why), Plat_InstanceState::HeldElsewhere);
    EXPECT_EQ(why, "untouched");
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    // A per-user folder that cannot be made (a file stands in its way).
    std::filesystem::create_directories(root_ / "blocked");
    { std::ofstream(root_ / "blocked" / "file") << "x"; }
    // The parent of "data" is a regular file, so no directory can be created there.
    const std::string folder = (root_ / "blocked" / "file" / "data").string() + "/";
    Plat_OverrideFolders("", folder, "");
    EXPECT_EQ(Plat_TryAcquireSingleInstance("quorin", &why), Plat_InstanceState::Unavailable);
    EXPECT_EQ(why, "the per-user folder " + folder + " cannot be made");
    EXPECT_FALSE(Plat_AcquireSingleInstance("quorin"));
    EXPECT_EQ(Plat_TryAcquireSingleInstance(nullptr, &why), Plat_InstanceState::Unavailable);
}

TEST_F(InstanceTest, NamesStayInsideTheUserFolder) {
    // Pasted unchanged into a path, this name would climb out of its folder.
    ASSERT_TRUE(Plat_AcquireSingleInstance("other/../name"));
    EXPECT_FALSE(OtherProcessAcquires("other/../name"));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(entry.path().parent_path(), root_ / "data");
    }
    // The count also catches a file outside root_, which the walk would miss and leave at 0.
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(Plat_AcquireSingleInstance(nullptr));
}

} // namespace
