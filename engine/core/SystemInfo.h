// The "[Information]" block that start-up writes to the log, and the record
// of it that the option sheet's information page shows.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

// One drive. There are no drive letters here: a drive is a mounted filesystem,
// named by its mount point.
struct SystemDrive {
    int present;
    int type;             // as GetDriveTypeA reports it
    ULONGLONG freeBytes;  // fixed drives only
    ULONGLONG totalBytes; // fixed drives only
    char root[MAX_PATH];
};

struct SystemInfo {
    int size;
    DWORD featureFlags;    // CPUID 1, EDX
    DWORD featureFlagsEx;  // CPUID 1, ECX
    DWORD extFeatureFlags; // CPUID 0x80000001, EDX
    DWORD reserved[4];
    int cpuFrequency; // in units of 10 kHz; 0 when not measured
    char vendor[16];
    char cpuName[64];
    char osName[64];
    char language[32];
    // 64 bits: a 32-bit amount cannot hold the memory of current machines.
    ULONGLONG physicalMemory;
    SystemDrive drives[26];
};

constexpr int kSystemDriveCount = 26;

// Logs the block and returns the filled record (one instance, refilled by
// every call).
SystemInfo* SystemReport();

// "2.80GHz" from 280000 units of 10 kHz, "733.00MHz" from 73300.
void FormatCpuFrequency(int units, char* text, size_t size);
