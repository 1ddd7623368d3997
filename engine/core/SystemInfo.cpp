/*
 * Gathers facts about the processor, operating system, language, memory and drives, logging them
 * as it goes and keeping them in one static record. SystemReport clears the record and then runs
 * the steps in order; without the CPUID instruction the processor step is skipped and its fields
 * stay zero. The processor's own brand text is preferred as its name, and the tables here serve
 * when that text is blank. Clock speed is found by comparing the time stamp counter with the
 * performance counter.
 */
#include "engine/core/SystemInfo.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ByteSize.h"
#include "engine/core/Log.h"
#include "platform/win32/clock.h"
#include "platform/win32/sysinfo.h"

namespace {

// Pairs the 12-character vendor text of CPUID 0 with the words put before a model name. A row's
// position is the vendor number used in kModels, so reordering the rows would mismatch the models.
struct VendorRow {
    const char* vendor;
    const char* prefix;
};

const VendorRow kVendors[] = {
    {"GenuineIntel", "Intel "},     {"AuthenticAMD", "AMD "},  {"CyrixInstead", "Cylix "},
    {"CentaurHauls", "IDT "},       {"RiseRiseRise", "Rise "}, {"NexGenDriven", "NexGen "},
    {"GenuineTMx86", "Transmeta "},
};
constexpr int kVendorCount = sizeof kVendors / sizeof kVendors[0];
// Must equal kVendorCount: it is the first number past the vendor table, so it never names a real
// row and can also mark the end of kModels.
constexpr int kUnknownVendor = 7;

// Indexed by the two type bits of the signature. The texts start with a space because they are
// joined directly to the model name.
const char* const kTypeNames[4] = {"", " OverDrive", " Dual", " ???"};

// Brand index of CPUID 1 (EBX bits 0-7); the numerals are code page 936.
const char* const kBrandNames[16] = {
    nullptr,
    "Celeron",
    "Pentium\xA2\xF3",
    "Pentium\xA2\xF3 Xeon or Celeron",
    "Pentium\xA2\xF3",
    nullptr,
    "Pentium\xA2\xF3 mobile",
    "Celeron mobile",
    "Pentium4",
    "Pentium4",
    "Pentium4",
    "Pentium4 Xeon",
    nullptr,
    nullptr,
    "Pentium4 Xeon",
    nullptr,
};

// One processor signature: vendor is a position in kVendors, family and model are four-bit fields
// from CPUID 1.
struct ModelRow {
    int vendor;
    int family;
    int model;
    const char* name;
};

// Searched from the top up to the end row, so a new row must go before that one, and the count
// asserted below must change with it.
const ModelRow kModels[] = {
    {0, 4, 1, "Intel486(tm) DX"},
    {0, 4, 2, "Intel486 SX"},
    {0, 4, 3, "IntelDX2"},
    {0, 4, 4, "Intel486SL"},
    {0, 4, 5, "IntelSX2"},
    {0, 4, 7, "Write-Back Enhanced IntelDX2"},
    {0, 4, 8, "IntelDX4"},
    {0, 5, 3, "Pentium"},
    {0, 5, 4, "Pentium with MMX technology"},
    {0, 6, 1, "Pentium Pro"},
    {0, 6, 3, "Pentium\xA2\xF2"},
    {0, 6, 5, "Pentium\xA2\xF2 or Celeron or Xeon"},
    {0, 6, 6, "Celeron w/128KB L2"},
    {0, 6, 7, "Pentium\xA2\xF3 or Xeon"},
    {0, 6, 8, "Pentium\xA2\xF3 or Xeon or Celeron"},
    {0, 6, 10, "Pentium\xA2\xF3 Xeon"},
    {0, 6, 11, "Pentium\xA2\xF3"},
    {0, 15, 2, "Pentium4"},
    {1, 4, 0, "Am486 or Am5x86"},
    {1, 5, 3, "K5"},
    {1, 5, 7, "K6"},
    {1, 5, 8, "K6-2"},
    {1, 5, 9, "K6-III"},
    {1, 6, 0, "K7 ES"},
    {1, 6, 2, "Athlon"},
    {1, 6, 3, "Dulon"},
    {1, 6, 6, "Athlon"},
    {1, 6, 7, "Dulon"},
    {2, 4, 4, "MediaGX"},
    {2, 5, 2, "6x86"},
    {2, 5, 4, "GXm"},
    {2, 6, 0, "6x86MX or MII"},
    {2, 6, 6, "\x87\x56"}, // the Roman numeral three in Shift-JIS
    {3, 5, 4, "WinChip C6"},
    {3, 5, 8, "WinChip 2"},
    {3, 5, 9, "WinChip 3"},
    {4, 5, 2, "mP6"},
    {4, 5, 9, "mP6-II"},
    {5, 5, 0, "Nx586"},
    {6, 5, 4, "Crusoe"},
    {kUnknownVendor, 0, 0, "Unknown"}, // end of the table
};
static_assert(sizeof kModels / sizeof kModels[0] == 41);

// The counter must advance this far while the time stamp is measured.
constexpr LONGLONG kMeasureCounts = 100000;
// A counter that never moves must not hang start-up.
constexpr long kMeasureMaxRounds = 1L << 24;

// The kEdx and kEcx masks belong to CPUID 1 and the kExt masks to EDX of CPUID 0x80000001; a mask
// tested against the wrong register would report another feature.
constexpr DWORD kEdxFpu = 1u << 0;
constexpr DWORD kEdxTsc = 1u << 4;
constexpr DWORD kEdxMmx = 1u << 23;
constexpr DWORD kEdxSse = 1u << 25;
constexpr DWORD kEdxSse2 = 1u << 26;
constexpr DWORD kEdxHtt = 1u << 28;
constexpr DWORD kEcxSse3 = 1u << 0;
constexpr DWORD kExtMmxAmd = 1u << 22;
constexpr DWORD kExtLongMode = 1u << 29;
constexpr DWORD kExt3DNowEx = 1u << 30;
constexpr DWORD kExt3DNow = 1u << 31;

// Cuts a text that is too long and still ends it with a zero; a null source gives an empty text.
void CopyText(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Names one level per group: SSE3 hides SSE2 and SSE, and the extended forms of MMX and 3DNow!
// replace the plain ones. Each word brings its own trailing space.
std::string FeatureText(const SystemInfo& info) {
    std::string text = "CPU Feature: ";
    DWORD edx = info.featureFlags, ecx = info.featureFlagsEx, ext = info.extFeatureFlags;
    if (edx & kEdxFpu) text += "FPU ";
    if (edx & kEdxTsc) text += "TimeStamp ";
    if (edx & kEdxHtt) text += "Hyper-Threading ";
    if (ext & kExtMmxAmd)
        text += "MMX(AMD) ";
    else if (edx & kEdxMmx)
        text += "MMX ";
    if (ecx & kEcxSse3)
        text += "SSE3 ";
    else if (edx & kEdxSse2)
        text += "SSE2 ";
    else if (edx & kEdxSse)
        text += "SSE ";
    if (ext & kExt3DNowEx)
        text += "3DNow!(Ex) ";
    else if (ext & kExt3DNow)
        text += "3DNow! ";
    if (ext & kExtLongMode) text += "EM64T(AMD64) ";
    return text;
}

int VendorIndex(const char* vendor) {
    for (int i = 0; i < kVendorCount; ++i)
        if (std::strcmp(vendor, kVendors[i].vendor) == 0) return i;
    return kUnknownVendor;
}

// Builds a name from the signature when the processor gives none. Vendor 0, family 6, model 1 with
// brand index 0 becomes "Intel Pentium Pro Processor". The type indexes kTypeNames directly, so it
// must be 0 to 3, as the caller's mask ensures.
void NameFromTables(SystemInfo& info, int vendor, int type, int family, int model, int brandIndex) {
    const char* name = nullptr;
    for (const ModelRow* row = kModels; row->vendor != kUnknownVendor; ++row) {
        if (row->vendor == vendor && row->family == family && row->model == model) {
            name = row->name;
            break;
        }
    }
    // A brand index of 1 to 15 overrides the model row, even where its entry is null; the name
    // then takes the "Unknown Processor" form. Index 0 keeps the row's name.
    if (brandIndex >= 1 && brandIndex <= 15) name = kBrandNames[brandIndex];
    // An unknown vendor has no row to read a prefix from.
    const char* prefix = vendor < kVendorCount ? kVendors[vendor].prefix : "";
    if (name)
        std::snprintf(info.cpuName, sizeof info.cpuName, "%s%s%s Processor", prefix, name, kTypeNames[type]);
    else
        std::snprintf(info.cpuName, sizeof info.cpuName,
                      "%s Unknown Processor (Type:%02d Family:%d, Model:%d)", prefix, type, family, model);
}

// Time stamp ticks against the performance counter, in units of 10 kHz; 0
// when it cannot be measured.
int MeasureCpuFrequency() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
    HANDLE thread = GetCurrentThread();
    // Kept so that the raised priority lasts only for the measurement, which other threads would
    // otherwise disturb more often.
    int oldPriority = GetThreadPriority(thread);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);

    DWORD regs[4];
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    Plat_CpuId(0, regs); // serialises: earlier instructions finish before the read
    ULONGLONG tscStart = Plat_ReadTimeStampCounter(), tscNow = tscStart;
    bool done = false;
    for (long round = 0; round < kMeasureMaxRounds; ++round) {
        if (!QueryPerformanceCounter(&now)) break;
        Plat_CpuId(0, regs);
        tscNow = Plat_ReadTimeStampCounter();
        // Both counters are read in the same round, so the two differences cover nearly the same
        // stretch of time.
        if (now.QuadPart - start.QuadPart >= kMeasureCounts) {
            done = true;
            break;
        }
    }
    // The error value is not a priority, so it must not be set as one.
    if (oldPriority != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread, oldPriority);
    // The difference is unsigned, so a time stamp that went backwards would turn into a huge
    // speed.
    if (!done || tscNow <= tscStart) return 0;

    // Ticks times counter frequency over elapsed counts is ticks per second, and 10000 brings that
    // to the 10 kHz unit. With a 10 MHz counter, 100000 counts last 10 ms; 28000000 ticks in that
    // time give 280000 units, or 2.80 GHz. The product of two 64-bit values needs the 128-bit
    // type.
    unsigned __int128 units = static_cast<unsigned __int128>(tscNow - tscStart) *
                              static_cast<unsigned __int128>(frequency.QuadPart) /
                              (static_cast<unsigned __int128>(10000) *
                               static_cast<unsigned __int128>(now.QuadPart - start.QuadPart));
    return units > INT_MAX ? INT_MAX : static_cast<int>(units);
}

void ReportCpu(SystemInfo& info) {
    DWORD regs[4];
    Plat_CpuId(0, regs);
    // The registers arrive as EAX, EBX, ECX, EDX, but the vendor text runs through EBX, EDX, ECX,
    // hence the order 1, 3, 2.
    std::memcpy(info.vendor, &regs[1], 4);
    std::memcpy(info.vendor + 4, &regs[3], 4);
    std::memcpy(info.vendor + 8, &regs[2], 4);
    info.vendor[12] = '\0';

    Plat_CpuId(1, regs);
    DWORD signature = regs[0];
    int brandIndex = static_cast<int>(regs[1] & 0xFF);
    info.featureFlagsEx = regs[2];
    info.featureFlags = regs[3];

    // Three leaves of 16 bytes fill 48; the last byte stays zero and ends the text.
    char brand[49] = {};
    Plat_CpuId(0x80000000u, regs);
    // The highest extended leaf the processor knows. Leaves beyond it give no meaningful answer,
    // so flags and brand text are fetched only if it reaches them.
    DWORD maxExtended = regs[0];
    if (maxExtended >= 0x80000001u) {
        Plat_CpuId(0x80000001u, regs);
        info.extFeatureFlags = regs[3];
    }
    if (maxExtended >= 0x80000004u) {
        for (DWORD i = 0; i < 3; ++i) {
            Plat_CpuId(0x80000002u + i, regs);
            std::memcpy(brand + i * 16, regs, 16);
        }
    }
    // Leading blanks are skipped, so a brand made up of blanks counts as empty and the tables are
    // used.
    const char* brandName = brand;
    while (*brandName == ' ' || *brandName == '\t')
        ++brandName;

    Log_Printf("CPU Vendor: %s", info.vendor);
    Log_Printf("%s", FeatureText(info).c_str());

    int vendor = VendorIndex(info.vendor);
    // A signature of 0x0F29 splits into type 0, family 15, model 2 and stepping 9.
    int type = static_cast<int>((signature >> 12) & 3);
    int family = static_cast<int>((signature >> 8) & 15);
    int model = static_cast<int>((signature >> 4) & 15);
    int stepping = static_cast<int>(signature & 15);
    Log_Printf("CPU ID: Type:%02x Family:%02x Model:%02x Stepping:%02x", type, family, model, stepping);

    if (*brandName)
        CopyText(info.cpuName, sizeof info.cpuName, brandName);
    else
        NameFromTables(info, vendor, type, family, model, brandIndex);
    Log_Printf("CPU Detected: %s", info.cpuName);

    // Reading the time stamp is an invalid instruction on a processor without the counter, so the
    // flag is tested first.
    if (info.featureFlags & kEdxTsc) {
        info.cpuFrequency = MeasureCpuFrequency();
        if (info.cpuFrequency > 0) {
            char text[32];
            FormatCpuFrequency(info.cpuFrequency, text, sizeof text);
            Log_Printf("CPU Frequency: %s", text);
        }
    }
}

void ReportDrives(SystemInfo& info) {
    Log_Printf("Drive List:");
    std::vector<Plat_Drive> drives = Plat_EnumDrives(kSystemDriveCount);
    // The second bound keeps the writes inside info.drives however many entries come back.
    for (size_t i = 0; i < drives.size() && i < kSystemDriveCount; ++i) {
        SystemDrive& d = info.drives[i];
        d.present = 1;
        CopyText(d.root, sizeof d.root, drives[i].root.c_str());
        d.type = static_cast<int>(GetDriveTypeA(d.root));
        switch (d.type) {
        case DRIVE_REMOVABLE:
            Log_Printf("  %s: %s", d.root, drives[i].floppy ? "FDD" : "Removable");
            break;
        case DRIVE_FIXED: {
            ULARGE_INTEGER total{}, free{};
            // If the query fails, both sizes keep the zero from the cleared record and the drive
            // is still logged.
            if (GetDiskFreeSpaceExA(d.root, nullptr, &total, &free)) {
                d.totalBytes = total.QuadPart;
                d.freeBytes = free.QuadPart;
            }
            Log_Printf("  %s: HDD %s(free: %s)", d.root, FormatByteSize(d.totalBytes),
                       FormatByteSize(d.freeBytes));
            break;
        }
        case DRIVE_CDROM:
            Log_Printf("  %s: CD-ROM", d.root);
            break;
        case DRIVE_RAMDISK:
            Log_Printf("  %s: RAM Drive", d.root);
            break;
        default: // remote and unknown drives are not listed
            break;
        }
    }
}

} // namespace

// The switch to GHz comes at 100000 units, which is 1 GHz. Digits are cut, not rounded: 279999
// gives "2.79GHz".
void FormatCpuFrequency(int units, char* text, size_t size) {
    if (units >= 100000)
        std::snprintf(text, size, "%d.%02dGHz", units / 100000, (units / 1000) % 100);
    else
        std::snprintf(text, size, "%d.%02dMHz", units / 100, units % 100);
}

SystemInfo* SystemReport() {
    static SystemInfo info;
    // Drives and figures from an earlier call must not linger, and later steps rely on zero for
    // what they cannot find out. Pointers from earlier calls see the new contents.
    std::memset(&info, 0, sizeof info);
    info.size = static_cast<int>(sizeof info);
    Log_Printf("\r\n[Information]");

    if (Plat_HasCpuId()) ReportCpu(info);

    Plat_OsVersion os;
    Plat_GetOsVersion(&os);
    // Without a descriptive name the brackets are left out too.
    if (os.prettyName.empty())
        std::snprintf(info.osName, sizeof info.osName, "%s %s", os.sysname.c_str(), os.release.c_str());
    else
        std::snprintf(info.osName, sizeof info.osName, "%s %s (%s)", os.sysname.c_str(), os.release.c_str(),
                      os.prettyName.c_str());
    Log_Printf("OS: %s", info.osName);

    Plat_UserLanguageName(info.language, sizeof info.language);
    Log_Printf("Language: %s", info.language);

    MEMORYSTATUSEX memory{};
    // The call requires the structure's size to be set beforehand.
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) info.physicalMemory = memory.ullTotalPhys;
    Log_Printf("Memory: %s", FormatByteSize(info.physicalMemory));

    ReportDrives(info);
    return &info;
}
