// What the information report asks of the machine: the processor, the thread
// priority, the operating system, the user's language, memory and drives.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Processor. Registers come back as EAX, EBX, ECX, EDX.
BOOL Plat_HasCpuId();
void Plat_CpuId(DWORD leaf, DWORD regs[4]);
ULONGLONG Plat_ReadTimeStampCounter();

// Thread priority. Only the calling thread's pseudo-handle is understood.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

HANDLE GetCurrentThread();
int GetThreadPriority(HANDLE thread);
// Raising needs rights the player may not have; the request is then kept
// without effect and still reported as done.
BOOL SetThreadPriority(HANDLE thread, int priority);

// Operating system: kernel name and release (uname) and the distribution's
// own name (os-release PRETTY_NAME), empty when unknown.
struct Plat_OsVersion {
    std::string sysname;
    std::string release;
    std::string prettyName;
};
void Plat_GetOsVersion(Plat_OsVersion* version);

// The user's language as a readable name ("English (United States)"), the
// counterpart of the language name of the user's default language id. Returns
// the length copied, at most size - 1.
DWORD Plat_UserLanguageName(LPSTR buffer, DWORD size);

// Memory.
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
// dwLength must be set to the record's size.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// Drives. There are no drive letters: a drive is a mounted filesystem backed
// by a block device, named by its mount point.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

struct Plat_Drive {
    std::string root; // mount point
    bool floppy = false;
};
// The drives in mount order, each device once, at most maxCount.
std::vector<Plat_Drive> Plat_EnumDrives(size_t maxCount);
// The type of the filesystem mounted exactly at root; DRIVE_NO_ROOT_DIR when
// nothing is mounted there.
UINT GetDriveTypeA(LPCSTR root);
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes);

// Test backend: a machine described by the test. Leaves missing from the map
// read as zeros. Each time-stamp read moves the fake clock (Plat_UseFakeClock)
// by tscStepSeconds and returns the fake clock's time at tscHz.
struct Plat_FakeDrive {
    std::string root;
    UINT type = DRIVE_FIXED;
    bool floppy = false;
    ULONGLONG totalBytes = 0;
    ULONGLONG freeBytes = 0;
};
struct Plat_FakeSystem {
    bool hasCpuId = true;
    std::map<DWORD, std::array<DWORD, 4>> cpuid;
    double tscHz = 0;
    double tscStepSeconds = 0.001;
    Plat_OsVersion os;
    std::string locale; // as in LANG, e.g. "en_US.UTF-8"
    ULONGLONG totalPhys = 0;
    ULONGLONG availPhys = 0;
    std::vector<Plat_FakeDrive> drives;
};
// Copies the description; null returns to the real machine.
void Plat_UseFakeSystem(const Plat_FakeSystem* fake);
