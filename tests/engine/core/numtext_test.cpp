/*
 * Tests turning text into integers and doubles, and the scanning helpers for that work. Two tables
 * give each text with its strictness, whether it counts as a number, and its value; the checker
 * and the converter must agree on every row. Strict means the whole text must be a number, while
 * lenient accepts a number followed by other text. Further tests cover NaN bits, very long digit
 * runs, null text, character classes and the pointers the helpers return. The last test runs under
 * a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "engine/core/NumText.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();
// Built from bits because the sign of a NaN matters in these tests and a comparison of values
// cannot show it.
const double kQuietNaN = std::bit_cast<double>(0x7FF8000000000000ull);
const double kNegQuietNaN = std::bit_cast<double>(0xFFF8000000000000ull);

// "啊" in code page 936: a double-byte character.
#define DB "\xB0\xA1"

// isInt also decides the expected error flag, 0 for a number and 1 otherwise. A text that is no
// number must convert to 0.
struct IntCase {
    const char* text;
    bool strict;
    bool isInt;
    int64_t value;
};

// Integer texts, strict and lenient.
const IntCase kIntCases[] = {
    {" -12 ", true, true, -12},
    {"\t-12\t", true, true, -12},
    {"-12abc", true, false, 0},
    {"-12abc", false, true, -12},
    {"+7", true, true, 7},
    {"0", true, true, 0},
    {"007", true, true, 7},
    {"0x1f", true, true, 31},
    {"0X1F", true, true, 31},
    {"-0x10", true, true, -16},
    {"0b101", true, true, 5},
    {"0B101", true, true, 5},
    {"0x", true, false, 0},
    {"0x", false, false, 0},
    {"0xg", false, false, 0},
    {"0b", false, false, 0},
    {"0b2", false, false, 0},
    {"0b1012", false, true, 5},
    {"0x1fz", false, true, 31},
    {"0x1fz", true, false, 0},
    {"12" DB, false, true, 12},
    {"12" DB, true, false, 0},
    {"0x" DB, false, false, 0},
    {DB "12", false, false, 0},
    {"12\x81", false, true, 12}, // a lone lead byte before the end is no double-byte character
    {"12\x81", true, false, 0},
    {"", false, false, 0},
    {"   ", false, false, 0},
    {"-", false, false, 0},
    {"+", false, false, 0},
    {"--5", false, false, 0},
    {"- 5", false, false, 0},
    {".", false, false, 0},
    {"1.5", true, false, 0},
    {"1.5", false, true, 1},
    {"9223372036854775807", true, true, kMax},
    {"9223372036854775808", true, true, kMax},
    {"99999999999999999999999", true, true, kMax},
    {"-9223372036854775807", true, true, -kMax},
    {"-9223372036854775808", true, true, kMin},
    {"-99999999999999999999999", true, true, kMin},
    {"0x7FFFFFFFFFFFFFFF", true, true, kMax},
    {"0xFFFFFFFFFFFFFFFF", true, true, -1},
    {"0x1FFFFFFFFFFFFFFFF", true, true, -1},
    {"0xFFFFFFFF", true, true, 4294967295LL},
};

class IntTextTable : public ::testing::TestWithParam<IntCase> {};

// Decimal and prefixed texts treat overflow differently. Decimal values stop at the int64 limits,
// so 9223372036854775808 gives kMax. Hexadecimal ones keep their low 64 bits, so
// 0x1FFFFFFFFFFFFFFFF loses its top bit and gives -1. Neither counts as an error.
TEST_P(IntTextTable, ParsesAndConverts) {
    const IntCase& c = GetParam();
    EXPECT_EQ(IsIntText(c.text, c.strict), c.isInt);
    // Starts at a value the converter never reports in these tests, so a call that leaves it
    // unwritten fails.
    int error = -1;
    EXPECT_EQ(TextToInt64(c.text, c.strict, &error), c.value);
    EXPECT_EQ(error, c.isInt ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(NumText, IntTextTable, ::testing::ValuesIn(kIntCases));

// For a lenient row, value is what the accepted start of the text gives: "1.5e" is 1.5, because an
// exponent without digits is not taken.
struct FloatCase {
    const char* text;
    bool strict;
    bool isFloat;
    double value;
};

// Some rows are easy to misjudge. D serves as an exponent letter like E, so "1.5d2" is 150. There
// are no base prefixes: a lenient "0x1f" stops after the 0. Blanks may follow an ordinary number
// but not "1.#INF" in strict mode. A plus sign rules out the special forms, so "+1.#INF" yields 1.
// Values out of range become infinity or 0 without an error.
const FloatCase kFloatCases[] = {
    {" -12 ", true, true, -12.0},
    {"-12abc", false, true, -12.0},
    {"-12abc", true, false, 0.0},
    {"1.5", true, true, 1.5},
    {"+1.5", true, true, 1.5},
    {".5", true, true, 0.5},
    {"-.5", true, true, -0.5},
    {"5.", true, true, 5.0},
    {".", false, false, 0.0},
    {"-", false, false, 0.0},
    {"-.", false, false, 0.0},
    {"e5", false, false, 0.0},
    {"1.5e", true, false, 0.0},
    {"1.5e", false, true, 1.5},
    {"1.5E+", false, true, 1.5},
    {"1.5e-2", true, true, 1.5e-2},
    {"2E3", true, true, 2000.0},
    {"1.5d2", true, true, 150.0},
    {"1.5D-1", true, true, 0.15},
    {"1e+2", true, true, 100.0},
    {"1,5", false, true, 1.0},
    {"1,5", true, false, 0.0},
    {"0x1f", true, false, 0.0},
    {"0b101", true, false, 0.0},
    {"0x1f", false, true, 0.0},
    {"2.5" DB, false, true, 2.5},
    {"2.5" DB, true, false, 0.0},
    {"2.5e" DB, false, true, 2.5},
    {"", false, false, 0.0},
    {" \t ", false, false, 0.0},
    {"1.#INF", true, true, kInf},
    {"1.#inf", true, true, kInf},
    {"  1.#Inf", true, true, kInf},
    {"-1.#INF", true, true, -kInf},
    {"-1.#inf", true, true, -kInf},
    {"1.#INF00", false, true, kInf},
    {"1.#INF00", true, false, 0.0},
    {"1.#INF ", true, false, 0.0},
    {"1.#IN", false, true, 1.0},
    {"1.#IND", false, true, 1.0},
    {"+1.#INF", false, true, 1.0},
    {"1e400", true, true, kInf},
    {"-1e400", true, true, -kInf},
    {"1e-400", true, true, 0.0},
    {"0.0000001e-320", true, true, 0.0},
    {"4.9406564584124654e-324", true, true, 4.9406564584124654e-324},
    {"1e99999999999999999999", true, true, kInf},
    {"1e-99999999999999999999", true, true, 0.0},
    {"0e99999999999999999999", true, true, 0.0},
    {"1.7976931348623157e308", true, true, 1.7976931348623157e308},
    {"123456789012345678901234567890", true, true, 123456789012345678901234567890.0},
    {"0.1", true, true, 0.1},
};

class FloatTextTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTextTable, ParsesAndConverts) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(IsFloatText(c.text, c.strict), c.isFloat);
    int error = -1;
    double v = TextToDouble(c.text, c.strict, &error);
    // Exact on purpose: the converter must round to the same double as the compiler does for the
    // literal.
    EXPECT_EQ(v, c.value);
    // 0.0 equals -0.0, so the sign needs its own check; a refused "-." must give a positive zero.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    EXPECT_EQ(error, c.isFloat ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(NumText, FloatTextTable, ::testing::ValuesIn(kFloatCases));

// A NaN is unequal to itself, so the results are compared as bits. The trailing 0 in "1.#QNAN0" is
// allowed only in lenient mode.
TEST(NumText, SpecialNaNsKeepTheirBitPatterns) {
    for (const char* text : {"1.#QNAN", "1.#qnan", "1.#QNAN0"}) {
        int error = -1;
        double v = TextToDouble(text, false, &error);
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(kQuietNaN)) << text;
        EXPECT_EQ(error, 0);
    }
    int error = -1;
    double v = TextToDouble("-1.#IND", true, &error);
    EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(kNegQuietNaN));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(IsFloatText("1.#QNAN0", true));
}

TEST(NumText, LongDigitRunsConvertWithoutLoss) {
    std::string big = "1" + std::string(400, '0');
    EXPECT_EQ(TextToDouble(big.c_str(), true, nullptr), kInf);
    std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(TextToDouble(tiny.c_str(), true, nullptr), 0.0);
    // 300 zeros and a 1 make 1e-301, and the exponent 300 brings that back to 0.1. Dropping late
    // digits, or limiting the range before the exponent is applied, would give a wrong result.
    std::string manyZeros = "0." + std::string(300, '0') + "1e300";
    EXPECT_EQ(TextToDouble(manyZeros.c_str(), true, nullptr), 0.1);
    // A thousand nines must stop at the limit and not wrap around on the way.
    std::string intDigits = std::string(1000, '9');
    EXPECT_EQ(TextToInt64(intDigits.c_str(), true, nullptr), kMax);
}

TEST(NumText, NullTextIsNoNumber) {
    int error = -1;
    EXPECT_FALSE(IsIntText(nullptr, false));
    EXPECT_FALSE(IsFloatText(nullptr, false));
    EXPECT_EQ(TextToInt64(nullptr, false, &error), 0);
    EXPECT_EQ(error, 1);
    error = -1;
    EXPECT_EQ(TextToDouble(nullptr, false, &error), 0.0);
    EXPECT_EQ(error, 1);
    // The error pointer may be null when the caller does not want the flag.
    EXPECT_EQ(TextToInt64("5", true, nullptr), 5);
}

// The last text is too big for an int64 but still counts as an integer text, because the checker
// looks at form and not at range.
TEST(NumText, DecimalIntegerTextsAreFloatTexts) {
    for (const char* text : {"0", "-12", "+7", "  42  ", "9223372036854775808"}) {
        EXPECT_TRUE(IsIntText(text, true)) << text;
        EXPECT_TRUE(IsFloatText(text, true)) << text;
    }
}

TEST(NumText, CharClasses) {
    const char* text = "x";
    EXPECT_EQ(Num_CharClass(nullptr, nullptr), NUM_CLASS_NULL);
    // The end pointer is tested before the character: an empty span is at its end even though an
    // 'x' stands there.
    EXPECT_EQ(Num_CharClass(text, text), NUM_CLASS_END);
    EXPECT_EQ(Num_CharClass(text + 1, nullptr), NUM_CLASS_END);
    EXPECT_EQ(Num_CharClass(DB, nullptr), NUM_CLASS_DOUBLE_BYTE);
    // A lead byte followed by the terminating zero has no second half, so it is not a double-byte
    // character.
    EXPECT_EQ(Num_CharClass("\x81", nullptr), NUM_CLASS_OTHER);
    // 0x80 and 0xFF lie outside the lead bytes 0x81 to 0xFE of code page 936. The literal is split
    // because the hex escape would otherwise take in the A as another digit.
    EXPECT_EQ(Num_CharClass("\x80"
                            "A",
                            nullptr),
              NUM_CLASS_OTHER);
    EXPECT_EQ(Num_CharClass("\xFF"
                            "A",
                            nullptr),
              NUM_CLASS_OTHER);
    // '0', B and X have classes of their own since they form the 0x and 0b prefixes. The digit '1'
    // shares class 1 with letters and signs, so that class alone does not mean "not a digit". A
    // newline is in it too and is no blank.
    struct {
        char c;
        int cls;
    } table[] = {{' ', 2}, {'\t', 2}, {'+', 3}, {'-', 4}, {'.', 5}, {'D', 6}, {'E', 6}, {'d', 6}, {'e', 6},
                 {'0', 7}, {'B', 8},  {'b', 8}, {'X', 9}, {'x', 9}, {'1', 1}, {'a', 1}, {'#', 1}, {'\n', 1}};
    for (auto& row : table) {
        char s[2] = {row.c, '\0'};
        EXPECT_EQ(Num_CharClass(s, nullptr), row.cls) << row.c;
        // With the end one past the character, the class must match that of the zero-terminated
        // call.
        EXPECT_EQ(Num_CharClass(s, s + 1), row.cls) << row.c;
    }
}

TEST(NumText, SpanFinders) {
    // Three blanks and two digits come first, which puts the double-byte character at offset 5.
    const char* text = " \t 12" DB "34";
    EXPECT_EQ(Num_SkipBlanks(text), text + 3);
    EXPECT_EQ(Num_FindDoubleByte(text), text + 5);
    // With nothing found, the result is the terminating zero and not null; null comes back only
    // for null text.
    const char* plain = "\xB0";
    EXPECT_EQ(Num_FindDoubleByte(plain), plain + 1);
    EXPECT_EQ(Num_SkipBlanks(nullptr), nullptr);
    EXPECT_EQ(Num_FindDoubleByte(nullptr), nullptr);
}

TEST(NumText, PrefixParsersPointAtTheFirstDigit) {
    bool negative = false;
    int base = 0;
    // Two blanks, the sign and "0x" take five characters, so the result is the '1' at offset 5.
    const char* text = "  -0x1f ";
    EXPECT_EQ(Num_ParseIntPrefix(text, true, &negative, &base), text + 5);
    EXPECT_TRUE(negative);
    EXPECT_EQ(base, 16);
    text = "+0b1";
    EXPECT_EQ(Num_ParseIntPrefix(text, true, &negative, &base), text + 3);
    EXPECT_FALSE(negative);
    EXPECT_EQ(base, 2);

    int special = -1;
    text = " -.5e3";
    // The result is the digit after the point and not the point itself: offset 3, behind blank,
    // sign and point.
    EXPECT_EQ(Num_ParseFloatPrefix(text, true, &negative, &special), text + 3);
    EXPECT_TRUE(negative);
    EXPECT_EQ(special, NUM_SPECIAL_NONE);
    text = "\t-1.#ind";
    // For a special form the result is its start, sign included: offset 1, right behind the tab.
    EXPECT_EQ(Num_ParseFloatPrefix(text, true, &negative, &special), text + 1);
    EXPECT_EQ(special, NUM_SPECIAL_IND);
    text = "1.#QNAN";
    EXPECT_NE(Num_ParseFloatPrefix(text, true, &negative, &special), nullptr);
    EXPECT_EQ(special, NUM_SPECIAL_QNAN);
    // A refused text must also reset special, which still holds the QNAN value from the call
    // before.
    EXPECT_EQ(Num_ParseFloatPrefix("x", false, &negative, &special), nullptr);
    EXPECT_EQ(special, NUM_SPECIAL_NONE);
}

// A locale whose decimal point is a comma: an installed one, else one built
// with localedef into a temporary folder.
class CommaLocale {
  public:
    // Tries the installed locales first. Returning from that loop leaves folder_ empty, which
    // tells the destructor that there is nothing to remove.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name) && HasComma()) return;
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorin_numtext_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        std::string command =
            "localedef -i de_DE -f ISO-8859-1 '" + (folder_ / "de_DE").string() + "' >/dev/null 2>&1";
        // Without a working localedef, active_ stays false and the test is skipped.
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", folder_.c_str(), 1);
        // LOCPATH has to be set before this call, as the C library looks there for the new locale.
        // HasComma is called for its effect on active_.
        if (std::setlocale(LC_NUMERIC, "de_DE")) HasComma();
    }
    // The numeric locale belongs to the whole process, so it goes back to "C" for the tests that
    // follow. The folder is removed even when localedef failed, since it was created before.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            std::filesystem::remove_all(folder_);
        }
    }
    bool active() const { return active_; }

  private:
    // Stores its answer in active_ as well as returning it, so the last locale tried decides.
    bool HasComma() {
        active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        return active_;
    }
    std::filesystem::path folder_;
    bool active_ = false;
};

// The decimal point stays "." whatever LC_NUMERIC the process runs under.
TEST(NumText, ConversionIgnoresTheLocale) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    // strtod follows the locale, so reading "1,5" as 1.5 proves that the comma is really in force.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5)
        << "the C runtime ignores the locale: this test shows nothing";
    EXPECT_EQ(TextToDouble("1.5", true, nullptr), 1.5);
    EXPECT_EQ(TextToDouble("-2.25e1", true, nullptr), -22.5);
    // The comma ends the number for this converter, so lenient mode yields 1 and the strict check
    // below refuses the text.
    EXPECT_EQ(TextToDouble("1,5", false, nullptr), 1.0);
    EXPECT_FALSE(IsFloatText("1,5", true));
}

} // namespace
