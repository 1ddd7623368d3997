/*
 * Tests the system report from its parts up to the whole. Parsers for locale names, os-release and
 * mountinfo get literal text, the Win32-style queries are asked about a fake system, and the last
 * test runs the report on the real machine. Plat_UseFakeSystem is given the address of a local and
 * stays in force between calls, so a test that installs a fake puts nullptr back before the local
 * goes out of scope. The debug sink in the last test is paired with its string in the same way.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SystemInfo.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/sysinfo_detail.h"

namespace fs = std::filesystem;

namespace {

// The codeset after '.' and the modifier after '@' don't count; what remains is split into
// language and territory. "de_AT@euro" is looked up as de and AT, while "de_LI.UTF-8" finds only
// the language and shows the bare LI in brackets. With no language before the underscore, "_US"
// comes back as it is.
TEST(LanguageName, FromLocale) {
    struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"en_US.UTF-8", "English (United States)"},
        {"zh_CN.GBK", "Chinese (PRC)"},
        {"zh_TW.UTF-8", "Chinese (Taiwan)"},
        {"de_AT@euro", "German (Austria)"},
        {"ja_JP", "Japanese (Japan)"},
        {"fr", "French"},
        {"de_LI.UTF-8", "German (LI)"}, // known language, territory not in the table
        {"tlh_XX.UTF-8", "tlh_XX"},     // unknown language: the locale's own name
        {"C", "Language Neutral"},
        {"C.UTF-8", "Language Neutral"},
        {"POSIX", "Language Neutral"},
        {"", "Language Neutral"},
        {".UTF-8", "Language Neutral"},
        {"_US", "_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plat_LanguageNameFromLocale(c.locale), c.name) << c.locale;
}

TEST(LanguageName, CopyIsCutToTheBuffer) {
    Plat_FakeSystem sys;
    sys.locale = "en_GB.UTF-8";
    Plat_UseFakeSystem(&sys);
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the name is cut after "English".
    // The result counts the characters without the terminator.
    EXPECT_EQ(Plat_UserLanguageName(small, sizeof small), 7u);
    EXPECT_STREQ(small, "English");
    // With no room even for a terminator, the result is 0.
    EXPECT_EQ(Plat_UserLanguageName(small, 0), 0u);
    Plat_UseFakeSystem(nullptr);
}

TEST(OsRelease, DistributionName) {
    // PRETTY_NAME wins although NAME comes first in the text.
    EXPECT_EQ(Plat_OsNameFromOsRelease(
                  "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(Plat_OsNameFromOsRelease("PRETTY_NAME='Some \"Quoted\" OS'"), "Some \"Quoted\" OS");
    // Backslash escapes inside the quotes are undone, and the carriage return before the newline
    // is not part of the value.
    EXPECT_EQ(Plat_OsNameFromOsRelease("PRETTY_NAME=\"Escaped \\\"x\\\" \\\\ OS\"\r\n"),
              "Escaped \"x\" \\ OS");
    // Without PRETTY_NAME the answer is built from NAME, followed by VERSION if there is one.
    EXPECT_EQ(Plat_OsNameFromOsRelease("NAME=Arch\nVERSION=rolling\n"), "Arch rolling");
    EXPECT_EQ(Plat_OsNameFromOsRelease("NAME=Arch\n"), "Arch");
    // Unterminated quotes, lines without '=', nothing at all.
    EXPECT_EQ(Plat_OsNameFromOsRelease("garbage\nPRETTY_NAME=\"Open"), "Open");
    EXPECT_EQ(Plat_OsNameFromOsRelease("PRETTY_NAME=\""), "");
    EXPECT_EQ(Plat_OsNameFromOsRelease(""), "");
}

TEST(MountInfo, ParsesFieldsEscapesAndSkipsMalformedLines) {
    // The optional fields before the lone dash vary in number: the first line has "shared:1", the
    // second none. Type and source can therefore only be found by looking for the dash. The last
    // line has no newline and must still count.
    const std::string text = "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "30 27 8:17 / /media/My\\040Stick rw - vfat /dev/sdb1 rw\n"
                             "31 27 254:0 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                             "short line\n"
                             "40 27 0:5 / /no/dash rw a b c d\n"
                             "41 27 0:6 / /dash/at/end rw - proc\n"
                             "\n"
                             "22 27 0:21 / /sys rw - sysfs sysfs rw";
    auto m = Plat_ParseMountInfo(text);
    // Of eight lines four survive. The short one, the one without a dash, the one with no source
    // after its type and the empty one are dropped without stopping the parse.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].device, "254:0");
    EXPECT_EQ(m[0].root, "/");
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[0].fsType, "ext4");
    EXPECT_EQ(m[0].source, "/dev/vda");
    // The octal escape \040 stands for a space.
    EXPECT_EQ(m[1].mountPoint, "/media/My Stick");
    EXPECT_EQ(m[2].root, "/var/lib/x/hosts");
    EXPECT_EQ(m[3].fsType, "sysfs");
    // A backslash at the very end, or not followed by octal digits, stays as it is.
    auto odd = Plat_ParseMountInfo("1 1 1:1 / /a\\09 rw - ext4 /dev/x\\ rw");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].mountPoint, "/a\\09");
    EXPECT_EQ(odd[0].source, "/dev/x\\");
}

TEST(MountInfo, DrivesAreWholeBlockFilesystemsOnce) {
    const std::string text = "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                             "2 1 0:20 / /proc rw - proc proc rw\n"
                             "3 1 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
                             "4 1 254:0 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                             "5 1 254:0 / /again rw - ext4 /dev/vda rw\n"
                             "6 1 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
                             "7 1 0:40 / /mnt/share rw - nfs4 server:/share rw\n"
                             "8 1 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                             "9 1 8:1 / /boot rw - ext4 /dev/sda1 rw\n";
    auto drives = Plat_DriveMounts(Plat_ParseMountInfo(text), 26);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].mountPoint, "/");
    EXPECT_EQ(drives[1].mountPoint, "/media/cd");
    EXPECT_EQ(drives[2].mountPoint, "/boot");
    // The second argument is an upper limit: three drives qualify, two are returned.
    EXPECT_EQ(Plat_DriveMounts(Plat_ParseMountInfo(text), 2).size(), 2u);
}

// Either the type or the source can settle the class: iso9660 is a CD even on a loop device, and
// /dev/sr1 is one even with type "auto". For both /dev/sr devices this outweighs the removable
// flag.
TEST(MountInfo, ClassifiesDriveTypes) {
    struct {
        const char* fsType;
        const char* source;
        bool removable;
        UINT type;
        bool floppy;
    } cases[] = {
        {"ext4", "/dev/sda1", false, DRIVE_FIXED, false},
        {"vfat", "/dev/sdb1", true, DRIVE_REMOVABLE, false},
        {"vfat", "/dev/fd0", true, DRIVE_REMOVABLE, true},
        {"iso9660", "/dev/loop3", false, DRIVE_CDROM, false},
        {"udf", "/dev/sr0", true, DRIVE_CDROM, false},
        {"auto", "/dev/sr1", true, DRIVE_CDROM, false},
        {"ext2", "/dev/ram0", false, DRIVE_RAMDISK, false},
        {"ext4", "/dev/zram1", false, DRIVE_RAMDISK, false},
        {"tmpfs", "tmpfs", false, DRIVE_RAMDISK, false},
        {"nfs4", "server:/share", false, DRIVE_REMOTE, false},
        {"cifs", "//server/share", false, DRIVE_REMOTE, false},
        {"proc", "proc", false, DRIVE_UNKNOWN, false},
        {"overlay", "overlay", false, DRIVE_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        // Starts as true, so the rows expecting false show that the function writes the flag
        // itself.
        bool floppy = true;
        EXPECT_EQ(Plat_ClassifyMount(c.fsType, c.source, c.removable, &floppy), c.type) << c.source;
        EXPECT_EQ(floppy, c.floppy) << c.source;
    }
}

TEST(ThreadPriority, KeepsTheLevelAndRefusesOthers) {
    HANDLE self = GetCurrentThread();
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    // Raising may not be allowed here; it is still reported as done.
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
    // Back to normal, so that the raised level does not stay with the thread the other tests run
    // on.
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    // 7 is not one of the defined levels.
    EXPECT_FALSE(SetThreadPriority(self, 7));
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Memory, StatusNeedsItsLengthAndHoldsMoreThan4GB) {
    MEMORYSTATUSEX status{};
    // dwLength is still zero here, and the call refuses a structure whose size was not filled in.
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    Plat_FakeSystem sys;
    sys.totalPhys = 64ull << 30;
    sys.availPhys = 16ull << 30;
    Plat_UseFakeSystem(&sys);
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullTotalPhys, 64ull << 30);
    EXPECT_EQ(status.ullAvailPhys, 16ull << 30);
    // 48 of 64 GB are in use, which is 75 percent.
    EXPECT_EQ(status.dwMemoryLoad, 75u);
    // From here the real machine answers, so only relations between the numbers can be checked.
    Plat_UseFakeSystem(nullptr);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
}

TEST(Drives, FakeDrivesAnswerTypeAndSpace) {
    Plat_FakeSystem sys;
    sys.drives = {{"/data", DRIVE_FIXED, false, 1000, 400}};
    Plat_UseFakeSystem(&sys);
    // The trailing slash does not keep the path from matching "/data".
    EXPECT_EQ(GetDriveTypeA("/data/"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("/elsewhere"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);
    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("/data", &avail, &total, &free));
    EXPECT_EQ(total.QuadPart, 1000u);
    EXPECT_EQ(free.QuadPart, 400u);
    EXPECT_FALSE(GetDiskFreeSpaceExA("/elsewhere", nullptr, &total, nullptr));
    // A leaf the fake does not describe reads as zeros.
    DWORD regs[4] = {1, 2, 3, 4};
    // The registers start out nonzero, so zeros afterwards prove that the call wrote them.
    Plat_CpuId(0x40000000u, regs);
    EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
    Plat_UseFakeSystem(nullptr);
}

// Appends, so a report that arrives in several pieces ends up as one string. The user pointer must
// be a std::string that lives until the sink is removed.
void Capture(const char* text, void* user) {
    *static_cast<std::string*>(user) += text;
}

// The real machine: whatever it is, the report is whole and its drives are real mounts.
TEST(RealMachine, ReportIsWhole) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("quorin_sysinfo_real_" + std::to_string(::getpid()));
    fs::create_directories(root / "prog");
    Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
    std::string log;
    Plat_SetDebugOutputSink(Capture, &log);
    SystemInfo* info = SystemReport();
    Plat_SetDebugOutputSink(nullptr, nullptr);
    fs::remove_all(root);

    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // log begins.
    EXPECT_EQ(log.rfind("\r\n[Information]\r\n", 0), 0u);
    EXPECT_NE(log.find("\r\nOS: "), std::string::npos);
    EXPECT_NE(log.find("\r\nLanguage: "), std::string::npos);
    EXPECT_NE(log.find("\r\nMemory: "), std::string::npos);
    EXPECT_NE(log.find("\r\nDrive List:\r\n"), std::string::npos);
    EXPECT_GT(info->physicalMemory, 0u);
    EXPECT_NE(info->osName[0], '\0');
#if defined(__x86_64__)
    EXPECT_NE(log.find("\r\nCPU Detected: "), std::string::npos);
    EXPECT_GT(info->cpuFrequency, 0);
#endif
    for (const auto& d : info->drives) {
        // Entries not marked present describe no drive and are passed over.
        if (!d.present) continue;
        EXPECT_NE(d.type, static_cast<int>(DRIVE_NO_ROOT_DIR)) << d.root;
        EXPECT_TRUE(fs::is_directory(d.root)) << d.root;
    }
    // Puts the whole report into the test output, where it can be read for the machine at hand.
    std::fputs(log.c_str(), stdout);
}

} // namespace
