/*
 * Derives the performance counter and the millisecond clocks from one nanosecond reading, and
 * converts between calendar fields, file times and the local time zone. The reading comes from the
 * system or, in tests, from a fake time that Sleep moves forward instead of waiting. The
 * wall-clock functions read the real time even while the fake clock is on.
 */
#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// The counter runs at 10 MHz, as on current Windows.
constexpr LONGLONG kCounterFrequency = 10'000'000;

std::atomic<bool> g_fake{false};
std::atomic<bool> g_counterAvailable{true};
std::atomic<LONGLONG> g_fakeNanos{0};

LONGLONG NowNanos() {
    if (g_fake.load()) return g_fakeNanos.load();
    timespec ts;
    // This clock counts on while the machine is suspended and does not jump when the wall clock is
    // set.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    // One tick is 100 ns, which must match kCounterFrequency: 1 ms is 1'000'000 ns, so 10'000
    // ticks.
    count->QuadPart = NowNanos() / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // Only the frequency query fails here; QueryPerformanceCounter does not look at this flag.
    if (!g_counterAvailable.load()) {
        frequency->QuadPart = 0;
        return FALSE;
    }
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

DWORD timeGetTime() {
    // The cast keeps the low 32 bits, so the value wraps to zero after 2^32 ms, about 49.7 days.
    // Unsigned subtraction of two readings stays right across one wrap.
    return static_cast<DWORD>(static_cast<ULONGLONG>(NowNanos() / 1'000'000));
}

DWORD GetTickCount() {
    return timeGetTime();
}

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;

// A tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year 2024,
// month 1.
void FromTm(const std::tm& tm, WORD milliseconds, SYSTEMTIME* t) {
    t->wYear = static_cast<WORD>(tm.tm_year + 1900);
    t->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    t->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    t->wDay = static_cast<WORD>(tm.tm_mday);
    t->wHour = static_cast<WORD>(tm.tm_hour);
    t->wMinute = static_cast<WORD>(tm.tm_min);
    t->wSecond = static_cast<WORD>(tm.tm_sec);
    t->wMilliseconds = milliseconds;
}

} // namespace

void GetSystemTime(SYSTEMTIME* t) {
    if (!t) return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    FromTm(tm, static_cast<WORD>(ts.tv_nsec / 1'000'000), t);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* t, FILETIME* ft) {
    if (!t || !ft || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 || t->wDay > 31) return FALSE;
    std::tm tm{};
    tm.tm_year = t->wYear - 1900;
    tm.tm_mon = t->wMonth - 1;
    tm.tm_mday = t->wDay;
    tm.tm_hour = t->wHour;
    tm.tm_min = t->wMinute;
    tm.tm_sec = t->wSecond;
    // Reads the fields as UTC, whatever the local zone; wDayOfWeek plays no part in the result.
    time_t secs = timegm(&tm);
    // 100-ns intervals since 1601-01-01.
    ULONGLONG v = (static_cast<ULONGLONG>(secs) + 11644473600ull) * 10'000'000ull +
                  static_cast<ULONGLONG>(t->wMilliseconds) * 10'000ull;
    ft->dwLowDateTime = static_cast<DWORD>(v);
    ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* t) {
    if (!t) return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    FromTm(tm, static_cast<WORD>(ts.tv_nsec / 1'000'000), t);
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime) {
    if (!fileTime || !localTime) return FALSE;
    const ULONGLONG v = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // Without this test the unsigned subtraction below would wrap for times before 1970.
    if (v < kFileTimeUnixEpoch) return FALSE;
    const time_t secs = static_cast<time_t>((v - kFileTimeUnixEpoch) / 10'000'000ull);
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return FALSE;
    // The offset is in seconds east of UTC at that moment, daylight saving included. At UTC+8 it
    // is 28'800, which adds 288'000'000'000 intervals. Shifting the whole value keeps the part
    // below one second.
    const LONGLONG shifted = static_cast<LONGLONG>(v) + static_cast<LONGLONG>(tm.tm_gmtoff) * 10'000'000ll;
    localTime->dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(shifted));
    localTime->dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(shifted) >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* t) {
    if (!fileTime || !t) return FALSE;
    const ULONGLONG v = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (v < kFileTimeUnixEpoch) return FALSE;
    const ULONGLONG since = v - kFileTimeUnixEpoch;
    const time_t secs = static_cast<time_t>(since / 10'000'000ull);
    std::tm tm{};
    if (!gmtime_r(&secs, &tm)) return FALSE;
    // With since at 15'234'567, secs is 1, the division gives 1523 whole milliseconds and the
    // remainder leaves 523.
    FromTm(tm, static_cast<WORD>(since / 10'000ull % 1000), t);
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (g_fake.load()) {
        g_fakeNanos += static_cast<LONGLONG>(milliseconds) * 1'000'000;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Switching on a fake clock that is already on keeps the time it has reached.
void Plat_UseFakeClock(bool on) {
    // Each use starts from zero, so a test's times do not hang on what ran before it.
    if (on && !g_fake.load()) g_fakeNanos = 0;
    g_fake = on;
}
void Plat_AdvanceFakeClock(double seconds) {
    g_fakeNanos += static_cast<LONGLONG>(seconds * 1e9);
}
void Plat_SetPerformanceCounterAvailable(bool available) {
    g_counterAvailable = available;
}
