// Clocks of the platform: the high-resolution counter, the millisecond clock
// since start-up (32 bits, wrapping as the Windows clock does), the wall clock.
#pragma once

#include "platform/win32/types.h"

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD timeGetTime();
DWORD GetTickCount();
void GetSystemTime(SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
void Sleep(DWORD milliseconds);
// The wall clock in the local time zone.
void GetLocalTime(SYSTEMTIME* time);
// A file time moved into the local time zone (still a file time).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);

// Test backend: a clock that only moves when told, from zero each time it is
// switched on. Off by default.
void Plat_UseFakeClock(bool on);
void Plat_AdvanceFakeClock(double seconds);
// Makes QueryPerformanceFrequency fail, as on machines without a counter.
void Plat_SetPerformanceCounterAvailable(bool available);
