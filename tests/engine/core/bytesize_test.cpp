/*
 * Checks the texts FormatByteSize gives for byte counts. A table of counts and expected texts runs
 * through one parameterised test, and a plain test keeps two results at once. Counts below 1 MB
 * come out whole, larger ones with two decimals.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/ByteSize.h"

namespace {

struct Case {
    ULONGLONG bytes;
    const char* text;
};

// gtest finds this by argument lookup and uses it to show a failing row's count instead of the
// struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.bytes;
}

class FormatByteSizeTest : public ::testing::TestWithParam<Case> {};

TEST_P(FormatByteSizeTest, FormatsUnitAndFraction) {
    EXPECT_STREQ(FormatByteSize(GetParam().bytes), GetParam().text);
}

constexpr ULONGLONG KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;

INSTANTIATE_TEST_SUITE_P(Table, FormatByteSizeTest,
                         ::testing::Values(Case{0, "0byte"}, Case{512, "512byte"}, Case{1023, "1023byte"},
                                           Case{1024, "1KB"}, Case{1536, "1KB"}, Case{1048575, "1023KB"},
                                           Case{1048576, "1.00MB"}, Case{1572864, "1.50MB"},
                                           // The fraction is cut, never rounded: 1023.99 MB.
                                           Case{GB - 1, "1023.99MB"}, Case{3 * GB + GB / 2, "3.50GB"},
                                           Case{2 * TB + TB / 4, "2.25TB"},
                                           // TB is the last unit: counts beyond 1023 stay in it.
                                           Case{5000 * TB, "5000.00TB"}, Case{~0ull, "16777215.99TB"}));

// Both pointers are read after the second call, so that call must not overwrite the first call's
// text.
TEST(FormatByteSize, TwoSizesInOneLineStayApart) {
    const char* total = FormatByteSize(200 * GB);
    const char* free = FormatByteSize(80 * GB);
    EXPECT_EQ(std::string(total) + "(free: " + free + ")", "200.00GB(free: 80.00GB)");
}

} // namespace
