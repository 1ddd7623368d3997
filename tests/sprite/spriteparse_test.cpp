/*
 * Checks the number and comma-field readers from SpriteParse.h against literal text. The number
 * parsers return the position after the number, or null when none starts right at the given
 * position. The field readers work on top of such text by offset: each call is given the offset
 * the previous call produced, so a line is walked left to right.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "sprite/SpriteParse.h"

namespace {

TEST(SpriteParseTest, NumbersStartWhereTheyAreRead) {
    const struct {
        const char* text;
        int integer;
        float decimal;
        // A case without a number expects 0 in both outputs, though they start at 99, so a failed
        // parse must overwrite its output. Both parsers stop at the same place: "3." consumes 2
        // because the point is taken even with no digit after it.
        int consumed; // -1: no number
    } cases[] = {
        {"-12.75", -12, -12.75f, 6}, {"+7,1", 7, 7.0f, 2},  {"12abc", 12, 12.0f, 2}, {"3.", 3, 3.0f, 2},
        {"0.5x", 0, 0.5f, 3},        {"1.2.3", 1, 1.2f, 3}, {"-", 0, 0.0f, -1},      {"+", 0, 0.0f, -1},
        {"", 0, 0.0f, -1},           {" 5", 0, 0.0f, -1},   {".5", 0, 0.0f, -1},     {"-.5", 0, 0.0f, -1},
        {"x1", 0, 0.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t i = 99;
        float f = 99;
        const char* afterInt = ParseInteger(c.text, &i);
        const char* afterFloat = ParseFloat(c.text, &f);
        if (c.consumed < 0) {
            EXPECT_EQ(afterInt, nullptr);
            EXPECT_EQ(afterFloat, nullptr);
        } else {
            EXPECT_EQ(afterInt, c.text + c.consumed);
            EXPECT_EQ(afterFloat, c.text + c.consumed);
        }
        EXPECT_EQ(i, c.integer);
        EXPECT_FLOAT_EQ(f, c.decimal);
    }
}

TEST(SpriteParseTest, EndBoundsTheNumberAndLargeValuesSaturate) {
    const char text[] = "123";
    int32_t i = 9;
    EXPECT_EQ(ParseInteger(text, &i, text + 3), text + 3);
    EXPECT_EQ(i, 123);
    // The digits are not cut at the end pointer: with only "12" in bounds the result is failure
    // and 0, not 12.
    EXPECT_EQ(ParseInteger(text, &i, text + 2), nullptr); // runs past end
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ParseInteger(text, &i, text), nullptr);
    EXPECT_EQ(ParseInteger(nullptr, &i), nullptr);

    EXPECT_NE(ParseInteger("99999999999999999999", &i), nullptr);
    EXPECT_EQ(i, INT32_MAX);
    EXPECT_NE(ParseInteger("-2147483648", &i), nullptr);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_NE(ParseInteger("-99999999999", &i), nullptr);
    EXPECT_EQ(i, INT32_MIN);

    float f = 0;
    const std::string huge = "1" + std::string(400, '0');
    // Overflow still consumes all 401 digits, so the caller goes on after the number even though
    // the value became infinite.
    EXPECT_EQ(ParseFloat(huge.c_str(), &f), huge.c_str() + huge.size());
    EXPECT_TRUE(std::isinf(f));
    const std::string longFraction = "2." + std::string(500, '5');
    EXPECT_EQ(ParseFloat(longFraction.c_str(), &f), longFraction.c_str() + longFraction.size());
    EXPECT_FLOAT_EQ(f, 2.5555556f);
}

TEST(SpriteParseTest, CommaFieldsWalkTheText) {
    const char* text = "ORDER,12,,x";
    std::string field;
    int at = ReadCommaField(field, text, 0);
    EXPECT_EQ(field, "ORDER");
    EXPECT_EQ(at, 6);
    at = ReadCommaField(field, text, at);
    EXPECT_EQ(field, "12");
    EXPECT_EQ(at, 9);
    at = ReadCommaField(field, text, at);
    EXPECT_EQ(field, "");
    EXPECT_EQ(at, 10);
    at = ReadCommaField(field, text, at);
    EXPECT_EQ(field, "x");
    EXPECT_EQ(at, static_cast<int>(std::strlen(text)));
    // The offset is now 11, the length of the text. Reading there returns 0, which tells the end
    // apart from an empty field, where the offset still moves on.
    EXPECT_EQ(ReadCommaField(field, text, at), 0);
    EXPECT_EQ(field, "");
    EXPECT_EQ(ReadCommaField(field, "", 0), 0);

    // A comma after a lead byte belongs to its double-byte character.
    EXPECT_EQ(ReadCommaField(field, "\xB0,a,b", 0), 4);
    // Bytes 0 and 1 form one character, so the first separator is the comma at 3 and the next
    // field starts at 4.
    EXPECT_EQ(field, "\xB0,a");

    int32_t n = 0;
    at = 6;
    EXPECT_TRUE(ReadCommaInteger(text, at, &n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(ReadCommaInteger(text, at, &n)); // empty field
    EXPECT_FALSE(ReadCommaInteger(text, at, &n)); // "x"
    EXPECT_FALSE(ReadCommaInteger(text, at, &n)); // nothing left
    float f = 0;
    at = 0;
    EXPECT_TRUE(ReadCommaFloat("-1.5,2", at, &f));
    EXPECT_FLOAT_EQ(f, -1.5f);
    // The offset is updated in place: four characters of "-1.5" plus the comma give 5.
    EXPECT_EQ(at, 5);
}

} // namespace
