// Wall-clock conversions between file times, UTC and local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/win32/clock.h"

namespace {

// Runs with a fixed zone, eight hours east of UTC.
class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        saved = old ? old : "";
        hadZone = old != nullptr;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool hadZone = false;
};

TEST_F(ClockTest, FileTimesConvertToLocalCalendarTime) {
    const SYSTEMTIME utc{2024, 2, 0, 29, 20, 30, 15, 250};
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
    EXPECT_EQ(back.wHour, 20);
    EXPECT_EQ(back.wMinute, 30);
    EXPECT_EQ(back.wSecond, 15);
    EXPECT_EQ(back.wMilliseconds, 250);

    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &back));
    EXPECT_EQ(back.wMonth, 3); // past midnight into the next day
    EXPECT_EQ(back.wDay, 1);
    EXPECT_EQ(back.wHour, 4);
    EXPECT_EQ(back.wMinute, 30);

    // Before 1970 is not a time this platform's files have.
    const FILETIME early{0, 0};
    EXPECT_FALSE(FileTimeToSystemTime(&early, &back));
    EXPECT_FALSE(FileTimeToLocalFileTime(&early, &local));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &back));
}

TEST_F(ClockTest, LocalTimeIsTheZonesView) {
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    // Eight hours ahead, give or take the moment between the calls.
    const int diff = ((local.wHour - utc.wHour) + 24) % 24;
    EXPECT_TRUE(diff == 8 || (diff == 9 && local.wMinute == 0)) << diff;
}

} // namespace
