#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/SystemInfo.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/sysinfo.h"

namespace fs = std::filesystem;

namespace {

constexpr ULONGLONG GB = 1ull << 30;

// CPUID answers of a described processor.
struct Cpu {
    const char* vendor = "GenuineIntel";
    int type = 0, family = 6, model = 8, stepping = 1;
    int brandIndex = 0;
    const char* brand = nullptr;
    DWORD edx = 0, ecx = 0, ext = 0;
    DWORD maxExtended = 0x80000004u;
};

DWORD Chars(const char* s) {
    DWORD v = 0;
    std::memcpy(&v, s, 4);
    return v;
}

void Describe(Plat_FakeSystem& sys, const Cpu& cpu) {
    char vendor[13] = {};
    std::strncpy(vendor, cpu.vendor, 12);
    sys.cpuid[0] = {1, Chars(vendor), Chars(vendor + 8), Chars(vendor + 4)};
    DWORD signature = static_cast<DWORD>(cpu.type << 12 | cpu.family << 8 | cpu.model << 4 | cpu.stepping);
    sys.cpuid[1] = {signature, static_cast<DWORD>(cpu.brandIndex), cpu.ecx, cpu.edx};
    sys.cpuid[0x80000000u] = {cpu.maxExtended, 0, 0, 0};
    sys.cpuid[0x80000001u] = {0, 0, 0, cpu.ext};
    char brand[48] = {};
    if (cpu.brand) std::strncpy(brand, cpu.brand, 48);
    for (DWORD i = 0; i < 3; ++i) {
        std::array<DWORD, 4> regs;
        std::memcpy(regs.data(), brand + i * 16, 16);
        sys.cpuid[0x80000002u + i] = regs;
    }
}

void Capture(const char* text, void* user) {
    *static_cast<std::string*>(user) += text;
}

class SystemInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorin_sysinfo_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        Plat_SetDebugOutputSink(Capture, &log);
        LogEnabled = 1;
        LogFirstWrite = 1;
        Plat_UseFakeClock(true);
        sys.os = {"Linux", "6.1.0", "Debian GNU/Linux 12 (bookworm)"};
        sys.locale = "en_US.UTF-8";
        sys.totalPhys = 16 * GB;
    }
    void TearDown() override {
        Plat_UseFakeSystem(nullptr);
        Plat_UseFakeClock(false);
        Plat_SetPerformanceCounterAvailable(true);
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }
    SystemInfo* Run() {
        Plat_UseFakeSystem(&sys);
        return SystemReport();
    }
    bool Logged(const std::string& line) const {
        return log.find("\r\n" + line + "\r\n") != std::string::npos;
    }

    fs::path root;
    std::string log;
    Plat_FakeSystem sys;
};

struct NameCase {
    const char* what;
    Cpu cpu;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class CpuNameTest : public SystemInfoTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CpuNameTest, NamesTheProcessor) {
    Describe(sys, GetParam().cpu);
    SystemInfo* info = Run();
    EXPECT_STREQ(info->cpuName, GetParam().name);
    EXPECT_TRUE(Logged(std::string("CPU Detected: ") + GetParam().name)) << log;
}

Cpu Make(const char* vendor, int type, int family, int model, int brandIndex = 0,
         const char* brand = nullptr) {
    Cpu c;
    c.vendor = vendor;
    c.type = type;
    c.family = family;
    c.model = model;
    c.brandIndex = brandIndex;
    c.brand = brand;
    return c;
}

Cpu WithMaxExtended(Cpu c, DWORD maxExtended) {
    c.maxExtended = maxExtended;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuNameTest,
    ::testing::Values(
        NameCase{"BrandStringWins", Make("GenuineIntel", 0, 6, 8, 2, "   Intel(R) Core(TM) i7 CPU"),
                 "Intel(R) Core(TM) i7 CPU"},
        NameCase{"ModelRow", Make("GenuineIntel", 0, 6, 8),
                 "Intel Pentium\xA2\xF3 or Xeon or Celeron Processor"},
        NameCase{"ModelRowSecondNumeral", Make("GenuineIntel", 0, 6, 3), "Intel Pentium\xA2\xF2 Processor"},
        NameCase{"BrandIndexReplacesRow", Make("GenuineIntel", 0, 6, 8, 6),
                 "Intel Pentium\xA2\xF3 mobile Processor"},
        NameCase{"BrandIndexWithoutRow", Make("GenuineIntel", 0, 15, 1, 8), "Intel Pentium4 Processor"},
        NameCase{"BrandIndexWithoutName", Make("GenuineIntel", 0, 6, 8, 5),
                 "Intel  Unknown Processor (Type:00 Family:6, Model:8)"},
        NameCase{"BrandIndexAbove15Ignored", Make("GenuineIntel", 0, 15, 2, 16), "Intel Pentium4 Processor"},
        NameCase{"UnknownModel", Make("GenuineIntel", 0, 15, 3),
                 "Intel  Unknown Processor (Type:00 Family:15, Model:3)"},
        NameCase{"OverDrive", Make("AuthenticAMD", 1, 6, 2), "AMD Athlon OverDrive Processor"},
        NameCase{"ShiftJisRow", Make("CyrixInstead", 2, 6, 6), "Cylix \x87\x56 Dual Processor"},
        NameCase{"TypeThree", Make("GenuineTMx86", 3, 5, 4), "Transmeta Crusoe ??? Processor"},
        NameCase{"Centaur", Make("CentaurHauls", 0, 5, 9), "IDT WinChip 3 Processor"},
        NameCase{"UnknownVendor", Make("VIA VIA VIA ", 0, 6, 9),
                 " Unknown Processor (Type:00 Family:6, Model:9)"},
        // The end row of the table is never a match.
        NameCase{"EndRowIsNoMatch", Make("SomeOtherCPU", 0, 0, 0),
                 " Unknown Processor (Type:00 Family:0, Model:0)"},
        // Brand leaves are read only when the highest extended leaf reaches them.
        NameCase{"BrandNeedsExtendedLeaves",
                 WithMaxExtended(Make("AuthenticAMD", 0, 5, 8, 0, "AMD Athlon(tm) 64"), 0x80000001u),
                 "AMD K6-2 Processor"},
        NameCase{"BlankBrandString", Make("NexGenDriven", 0, 5, 0, 0, "      "), "NexGen Nx586 Processor"}),
    [](const auto& info) { return std::string(info.param.what); });

struct FeatureCase {
    const char* what;
    DWORD edx, ecx, ext;
    const char* line;
};

void PrintTo(const FeatureCase& c, std::ostream* os) {
    *os << c.what;
}

class CpuFeatureTest : public SystemInfoTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(CpuFeatureTest, ListsWordsInOrder) {
    Cpu cpu;
    cpu.edx = GetParam().edx;
    cpu.ecx = GetParam().ecx;
    cpu.ext = GetParam().ext;
    Describe(sys, cpu);
    Plat_SetPerformanceCounterAvailable(false); // no frequency measurement here
    SystemInfo* info = Run();
    EXPECT_TRUE(Logged(GetParam().line)) << log;
    EXPECT_EQ(info->featureFlags, GetParam().edx);
    EXPECT_EQ(info->featureFlagsEx, GetParam().ecx);
    EXPECT_EQ(info->extFeatureFlags, GetParam().ext);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuFeatureTest,
    ::testing::Values(
        FeatureCase{"None", 0, 0, 0, "CPU Feature: "},
        FeatureCase{"All", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                    "CPU Feature: FPU TimeStamp Hyper-Threading MMX(AMD) SSE3 3DNow!(Ex) EM64T(AMD64) "},
        FeatureCase{"IntelP4", 1u | 1u << 4 | 1u << 23 | 1u << 25 | 1u << 26 | 1u << 28, 0, 0,
                    "CPU Feature: FPU TimeStamp Hyper-Threading MMX SSE2 "},
        FeatureCase{"SseOnly", 1u << 23 | 1u << 25, 0, 0, "CPU Feature: MMX SSE "},
        FeatureCase{"Sse3OverSse2", 1u << 26, 1u, 0, "CPU Feature: SSE3 "},
        FeatureCase{"AmdMmxOverMmx", 1u << 23, 0, 1u << 22, "CPU Feature: MMX(AMD) "},
        FeatureCase{"Plain3DNow", 0, 0, 1u << 31 | 1u << 29, "CPU Feature: 3DNow! EM64T(AMD64) "}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SystemInfoTest, CpuIdLineInHex) {
    Cpu cpu = Make("GenuineIntel", 1, 15, 10);
    cpu.stepping = 11;
    Describe(sys, cpu);
    SystemInfo* info = Run();
    EXPECT_STREQ(info->vendor, "GenuineIntel");
    EXPECT_TRUE(Logged("CPU Vendor: GenuineIntel")) << log;
    EXPECT_TRUE(Logged("CPU ID: Type:01 Family:0f Model:0a Stepping:0b")) << log;
}

TEST_F(SystemInfoTest, MeasuresFrequencyAgainstTheCounter) {
    Cpu cpu;
    cpu.edx = 1u << 4;
    Describe(sys, cpu);
    sys.tscHz = 2.8e9;
    SystemInfo* info = Run();
    EXPECT_EQ(info->cpuFrequency, 280000);
    EXPECT_TRUE(Logged("CPU Frequency: 2.80GHz")) << log;
    // The priority raised for the measurement is given back.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST_F(SystemInfoTest, NoFrequencyWithoutTimeStampCounterOrPerformanceCounter) {
    Cpu cpu;
    Describe(sys, cpu);
    sys.tscHz = 2.8e9;
    EXPECT_EQ(Run()->cpuFrequency, 0);
    EXPECT_EQ(log.find("CPU Frequency"), std::string::npos);

    // A machine without a counter must not wait for it forever.
    cpu.edx = 1u << 4;
    Describe(sys, cpu);
    Plat_SetPerformanceCounterAvailable(false);
    log.clear();
    EXPECT_EQ(Run()->cpuFrequency, 0);
    EXPECT_EQ(log.find("CPU Frequency"), std::string::npos);
}

TEST(FormatCpuFrequency, TwoFormsAroundOneGigahertz) {
    struct {
        int units;
        const char* text;
    } cases[] = {{280000, "2.80GHz"},  {73300, "733.00MHz"}, {100000, "1.00GHz"},
                 {99999, "999.99MHz"}, {123456, "1.23GHz"},  {5, "0.05MHz"}};
    for (const auto& c : cases) {
        char text[32];
        FormatCpuFrequency(c.units, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.units;
    }
}

TEST_F(SystemInfoTest, ReportBlockInOrderWithDrives) {
    Describe(sys, Make("GenuineIntel", 0, 6, 8));
    sys.totalPhys = 6 * GB; // above what 32 bits can hold
    sys.drives = {
        {"/", DRIVE_FIXED, false, 200 * GB, 80 * GB},   {"/media/x", DRIVE_REMOVABLE, false, 0, 0},
        {"/media/floppy", DRIVE_REMOVABLE, true, 0, 0}, {"/media/cd", DRIVE_CDROM, false, 0, 0},
        {"/mnt/ram", DRIVE_RAMDISK, false, 0, 0},       {"/mnt/net", DRIVE_REMOTE, false, 0, 0},
        {"/mnt/odd", DRIVE_UNKNOWN, false, 0, 0},
    };
    SystemInfo* info = Run();

    EXPECT_EQ(info->size, static_cast<int>(sizeof(SystemInfo)));
    EXPECT_EQ(info->physicalMemory, 6 * GB);
    EXPECT_STREQ(info->osName, "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))");
    EXPECT_STREQ(info->language, "English (United States)");

    const char* expected = "\r\n[Information]\r\n"
                           "CPU Vendor: GenuineIntel\r\n"
                           "CPU Feature: \r\n"
                           "CPU ID: Type:00 Family:06 Model:08 Stepping:01\r\n"
                           "CPU Detected: Intel Pentium\xA2\xF3 or Xeon or Celeron Processor\r\n"
                           "OS: Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))\r\n"
                           "Language: English (United States)\r\n"
                           "Memory: 6.00GB\r\n"
                           "Drive List:\r\n"
                           "  /: HDD 200.00GB(free: 80.00GB)\r\n"
                           "  /media/x: Removable\r\n"
                           "  /media/floppy: FDD\r\n"
                           "  /media/cd: CD-ROM\r\n"
                           "  /mnt/ram: RAM Drive\r\n";
    EXPECT_EQ(log, expected);

    // The log file gets the same block.
    std::ifstream f(root / "user" / "quorin.log", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), expected);

    // The record holds every drive, the unlisted ones with their type.
    EXPECT_STREQ(info->drives[0].root, "/");
    EXPECT_EQ(info->drives[0].present, 1);
    EXPECT_EQ(info->drives[0].type, static_cast<int>(DRIVE_FIXED));
    EXPECT_EQ(info->drives[0].totalBytes, 200 * GB);
    EXPECT_EQ(info->drives[0].freeBytes, 80 * GB);
    EXPECT_EQ(info->drives[1].totalBytes, 0u); // byte counts for fixed drives only
    EXPECT_EQ(info->drives[5].type, static_cast<int>(DRIVE_REMOTE));
    EXPECT_EQ(info->drives[5].present, 1);
    EXPECT_EQ(info->drives[7].present, 0);
}

TEST_F(SystemInfoTest, WithoutCpuIdOsFollowsHeading) {
    sys.hasCpuId = false;
    sys.os = {"Linux", "6.18.4", ""};
    sys.locale = "C";
    SystemInfo* info = Run();
    EXPECT_EQ(log.rfind("\r\n[Information]\r\nOS: Linux 6.18.4\r\nLanguage: Language Neutral\r\n", 0), 0u)
        << log;
    EXPECT_EQ(info->vendor[0], '\0');
    EXPECT_EQ(info->cpuName[0], '\0');
}

TEST_F(SystemInfoTest, LongTextsAreCutToTheirFields) {
    sys.hasCpuId = false;
    sys.os = {"Linux", std::string(80, 'r'), "Distro"};
    sys.locale = "xx_" + std::string(60, 'Y') + ".UTF-8";
    for (int i = 0; i < 30; ++i)
        sys.drives.push_back({"/d" + std::to_string(i), DRIVE_CDROM, false, 0, 0});
    SystemInfo* info = Run();
    EXPECT_EQ(std::strlen(info->osName), sizeof info->osName - 1);
    EXPECT_EQ(std::string(info->language), ("xx_" + std::string(60, 'Y')).substr(0, 31));
    // At most 26 drives.
    EXPECT_EQ(info->drives[25].present, 1);
    EXPECT_TRUE(Logged("  /d25: CD-ROM"));
    EXPECT_EQ(log.find("/d26"), std::string::npos);
}

TEST_F(SystemInfoTest, ClockWithoutCounterAdvancesInWholeMilliseconds) {
    Plat_SetPerformanceCounterAvailable(false);
    double start = Clock_GetSeconds();
    Plat_AdvanceFakeClock(0.0015);
    EXPECT_DOUBLE_EQ(Clock_GetSeconds() - start, 0.001);
    Plat_AdvanceFakeClock(0.0004);
    EXPECT_DOUBLE_EQ(Clock_GetSeconds() - start, 0.001);
    Plat_AdvanceFakeClock(0.0001);
    EXPECT_DOUBLE_EQ(Clock_GetSeconds() - start, 0.002);

    // The counter is asked on every call: once it is back it is used at once.
    Plat_SetPerformanceCounterAvailable(true);
    double fine = Clock_GetSeconds();
    Plat_AdvanceFakeClock(0.00025);
    EXPECT_NEAR(Clock_GetSeconds() - fine, 0.00025, 1e-9);
}

} // namespace
