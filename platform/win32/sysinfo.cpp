/*
 * Answers Windows-style questions about processor, system version, language, memory, drives and
 * thread priority from Linux sources such as /proc, /sys, sysinfo and statvfs. While g_fake is
 * set, the queries take their answers from it instead; the thread priority functions do not
 * consult it and keep their state per thread. Drive queries read the mount table anew on each
 * call, so they follow mounts and unmounts. g_fake has no lock, so it must not be switched while
 * another thread is querying.
 */
#include "platform/win32/sysinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "platform/win32/clock.h"
#include "platform/win32/sysinfo_detail.h"

namespace {

std::unique_ptr<Plat_FakeSystem> g_fake;

// The calling thread's pseudo-handle, as Windows documents it.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The level last set through SetThreadPriority, kept because a nice value cannot be mapped back to
// a level once it has been clamped or refused.
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
thread_local bool t_haveBaseNice = false;
thread_local int t_baseNice = 0;

// Reads a text file whole, up to a bound: system files are not trusted either.
std::string ReadTextFile(const char* path, size_t limit = 1 << 22) {
    std::string text;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    // The limit is applied to what is appended, not to what is read: with a limit of 16 a full
    // 4096-byte block still adds only 16 bytes.
    while (text.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, std::min(n, limit - text.size()));
    std::fclose(f);
    return text;
}

std::vector<Plat_MountEntry> ReadMounts() {
    return Plat_ParseMountInfo(ReadTextFile("/proc/self/mountinfo"));
}

bool BlockDeviceRemovable(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Entries in /sys/dev/block are links named major:minor. Resolving the link gives the real
    // device folder, where a partition lies inside the folder of its disk, so parent_path below
    // leads to the disk.
    fs::path dir = fs::canonical(fs::path("/sys/dev/block") / device, ec);
    if (ec) return false;
    // A partition carries no flag of its own: its disk does.
    if (fs::exists(dir / "partition", ec)) dir = dir.parent_path();
    std::string flag = ReadTextFile((dir / "removable").c_str(), 16);
    return !flag.empty() && flag[0] == '1';
}

UINT ClassifyEntry(const Plat_MountEntry& m, bool* floppy) {
    // The prefix test comes first, so sources such as tmpfs or a network share skip the look into
    // /sys.
    bool removable = m.source.rfind("/dev/", 0) == 0 && BlockDeviceRemovable(m.device);
    return Plat_ClassifyMount(m.fsType, m.source, removable, floppy);
}

// Strips trailing slashes so that "/media/usb/" and "/media/usb" compare equal. The root "/"
// itself is kept, and null becomes an empty text.
std::string NormalizeRoot(LPCSTR root) {
    std::string r = root ? root : "";
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// Needs g_fake to be set. The returned pointer refers into it and ends with the next
// Plat_UseFakeSystem.
const Plat_FakeDrive* FindFakeDrive(const std::string& root) {
    for (const auto& d : g_fake->drives)
        if (NormalizeRoot(d.root.c_str()) == root) return &d;
    return nullptr;
}

// Nice offsets of the Windows priority levels, relative to the thread's own.
bool NiceOffset(int priority, int* offset) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        *offset = 19;
        return true;
    case THREAD_PRIORITY_LOWEST:
        *offset = 10;
        return true;
    case THREAD_PRIORITY_BELOW_NORMAL:
        *offset = 5;
        return true;
    case THREAD_PRIORITY_NORMAL:
        *offset = 0;
        return true;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        *offset = -5;
        return true;
    case THREAD_PRIORITY_HIGHEST:
        *offset = -10;
        return true;
    case THREAD_PRIORITY_TIME_CRITICAL:
        *offset = -20;
        return true;
    default:
        return false;
    }
}

} // namespace

BOOL Plat_HasCpuId() {
    if (g_fake) return g_fake->hasCpuId ? TRUE : FALSE;
#if defined(__x86_64__)
    // The ID flag (bit 21 of the flags register) can always be toggled here.
    return TRUE;
#elif defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0 ? TRUE : FALSE;
#else
    return FALSE;
#endif
}

// Subleaf 0 is queried for every leaf. A leaf that the fake does not list reads as four zeros.
void Plat_CpuId(DWORD leaf, DWORD regs[4]) {
    if (g_fake) {
        auto it = g_fake->cpuid.find(leaf);
        for (int i = 0; i < 4; ++i)
            regs[i] = it == g_fake->cpuid.end() ? 0 : it->second[i];
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    __cpuid_count(leaf, 0, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
#else
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

ULONGLONG Plat_ReadTimeStampCounter() {
    if (g_fake) {
        // The fake clock moves on before each read, and the counter is derived from it: a count of
        // 5,000,000 is 0.5 seconds, which at a tscHz of 3,000,000,000 gives 1,500,000,000.
        Plat_AdvanceFakeClock(g_fake->tscStepSeconds);
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        // The counter runs at 10 MHz.
        return static_cast<ULONGLONG>(static_cast<long double>(count.QuadPart) * g_fake->tscHz / 1e7L);
    }
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

HANDLE GetCurrentThread() {
    return kCurrentThread;
}

int GetThreadPriority(HANDLE thread) {
    if (thread != kCurrentThread) return THREAD_PRIORITY_ERROR_RETURN;
    return t_priority;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    int offset;
    if (thread != kCurrentThread || !NiceOffset(priority, &offset)) return FALSE;
    pid_t tid = static_cast<pid_t>(gettid());
    // The starting nice value is read once per thread, so levels do not add up: from 0,
    // BELOW_NORMAL gives 5 and a later LOWEST gives 10, not 15.
    if (!t_haveBaseNice) {
        // getpriority can return -1 as a valid nice value, so only errno tells a failure apart,
        // and it must be cleared first.
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        t_baseNice = errno == 0 ? nice : 0;
        t_haveBaseNice = true;
    }
    // A thread that starts at nice 5 and is set to IDLE would come to 24, which is held at 19.
    int nice = std::clamp(t_baseNice + offset, -20, 19);
    // Without the right to raise it the thread just runs on as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    // The requested level is recorded even when the system refuses the change, so
    // GetThreadPriority returns what the caller set.
    t_priority = priority;
    return TRUE;
}

void Plat_GetOsVersion(Plat_OsVersion* version) {
    if (!version) return;
    if (g_fake) {
        *version = g_fake->os;
        return;
    }
    *version = Plat_OsVersion{};
    utsname u;
    if (uname(&u) == 0) {
        version->sysname = u.sysname;
        version->release = u.release;
    }
    std::string text = ReadTextFile("/etc/os-release", 1 << 16);
    // The second path is the fallback when the first file is absent, unreadable or empty.
    if (text.empty()) text = ReadTextFile("/usr/lib/os-release", 1 << 16);
    version->prettyName = Plat_OsNameFromOsRelease(text);
}

DWORD Plat_UserLanguageName(LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::string locale;
    if (g_fake) {
        locale = g_fake->locale;
    } else {
        // The language of messages, in the order the C library looks.
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(var);
            // A variable that is set but empty counts as unset, and the search goes on.
            if (value && *value) {
                locale = value;
                break;
            }
        }
    }
    std::string name = Plat_LanguageNameFromLocale(locale);
    // One byte is kept for the terminator: a size of 4 takes at most three characters. The return
    // value leaves the terminator out, and a longer name is cut without notice.
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    // The caller must fill in dwLength before the call, as on Windows.
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
    ULONGLONG total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    if (g_fake) {
        total = g_fake->totalPhys;
        avail = g_fake->availPhys;
    } else {
        struct sysinfo si;
        if (sysinfo(&si) != 0) return FALSE;
        // sysinfo counts memory in units of mem_unit bytes; 0 is taken as single bytes.
        ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
        total = si.totalram * unit;
        long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        // sysconf returns -1 when it cannot tell, and the free memory from sysinfo is used then.
        avail = pages > 0 && pageSize > 0 ? static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(pageSize)
                                          : si.freeram * unit;
        swapTotal = si.totalswap * unit;
        swapFree = si.freeswap * unit;
    }
    // The values come from separate calls and may disagree. Without this limit the unsigned
    // subtraction below could wrap around.
    if (avail > total) avail = total;
    // The user half of the 48-bit address space.
    constexpr ULONGLONG kUserSpace = 1ull << 47;
    // With 8 GiB in total and 6 GiB available the load is 25. A total of 0 gives 0 instead of a
    // division by zero.
    status->dwMemoryLoad = total ? static_cast<DWORD>((total - avail) * 100 / total) : 0;
    status->ullTotalPhys = total;
    status->ullAvailPhys = avail;
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = avail + swapFree;
    status->ullTotalVirtual = kUserSpace;
    status->ullAvailVirtual = kUserSpace;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

std::vector<Plat_Drive> Plat_EnumDrives(size_t maxCount) {
    std::vector<Plat_Drive> drives;
    if (g_fake) {
        for (const auto& d : g_fake->drives) {
            if (drives.size() >= maxCount) break;
            drives.push_back({d.root, d.floppy});
        }
        return drives;
    }
    // The list is requested without a limit because some mounts are skipped below; maxCount then
    // counts only the drives returned.
    for (const auto& m : Plat_DriveMounts(ReadMounts(), SIZE_MAX)) {
        if (drives.size() >= maxCount) break;
        struct stat st;
        if (stat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        Plat_Drive d;
        d.root = m.mountPoint;
        // Called only for the floppy flag; the drive type it returns is not needed here.
        ClassifyEntry(m, &d.floppy);
        drives.push_back(d);
    }
    return drives;
}

UINT GetDriveTypeA(LPCSTR root) {
    std::string r = NormalizeRoot(root);
    if (r.empty()) return DRIVE_NO_ROOT_DIR;
    if (g_fake) {
        const Plat_FakeDrive* d = FindFakeDrive(r);
        return d ? d->type : DRIVE_NO_ROOT_DIR;
    }
    // Points into mounts, which therefore has to live until the entry is classified. Only an exact
    // mount point matches: a plain folder on a mounted disk gives DRIVE_NO_ROOT_DIR.
    const Plat_MountEntry* found = nullptr;
    auto mounts = ReadMounts();
    // A later mount on the same point hides the earlier ones.
    for (const auto& m : mounts)
        if (m.mountPoint == r) found = &m;
    if (!found) return DRIVE_NO_ROOT_DIR;
    bool floppy;
    return ClassifyEntry(*found, &floppy);
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes) {
    ULONGLONG avail, total, free;
    if (g_fake) {
        // The fake knows only the roots of its drives, whereas statvfs below accepts any path on
        // the file system.
        const Plat_FakeDrive* d = FindFakeDrive(NormalizeRoot(directory));
        if (!d) return FALSE;
        avail = free = d->freeBytes;
        total = d->totalBytes;
    } else {
        struct statvfs sv;
        if (!directory || statvfs(directory, &sv) != 0) return FALSE;
        // statvfs counts blocks in units of f_frsize, so 1000 blocks of 4096 bytes make 4,096,000
        // bytes; f_bsize stands in when f_frsize is 0.
        ULONGLONG unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
        total = static_cast<ULONGLONG>(sv.f_blocks) * unit;
        free = static_cast<ULONGLONG>(sv.f_bfree) * unit;
        // f_bavail leaves out the blocks reserved for privileged users, so it can be smaller than
        // f_bfree.
        avail = static_cast<ULONGLONG>(sv.f_bavail) * unit;
    }
    if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = avail;
    if (totalBytes) totalBytes->QuadPart = total;
    if (totalFreeBytes) totalFreeBytes->QuadPart = free;
    return TRUE;
}

// Keeps its own copy, so the caller's object may go away or change afterwards. Null returns to the
// real system.
void Plat_UseFakeSystem(const Plat_FakeSystem* fake) {
    if (fake)
        g_fake = std::make_unique<Plat_FakeSystem>(*fake);
    else
        g_fake.reset();
}
