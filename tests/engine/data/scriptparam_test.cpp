/*
 * Checks how a script value held as an integer, a float or one of two text kinds converts to the
 * other forms. One table of cases drives both ScriptParam, which converts on each call, and
 * ScriptParamEx, which remembers its last conversion. The later tests cover construction,
 * assignment and the cache. Since a conversion can replace what is cached, the order of calls
 * within those tests matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/Constants.h"
#include "engine/data/ScriptParam.h"

namespace {

struct ConversionCase {
    const char* name;
    // Takes the base class by reference, so the same case can fill a ScriptParam or, through its
    // virtual setters, a ScriptParamEx.
    std::function<void(ScriptParam&)> set;
    int32_t asInt;
    double asFloat; // NaN: expect a NaN
    const char* asText;
    // Tells whether the value counts as an integer, not whether it converts: "1e3" converts to 1
    // yet is no integer, while the float 3.0 is one.
    bool isInt;
    bool isFloat;
};

// Floats lose their fraction toward zero, so -2.9 gives -2, and their text has six significant
// digits, so 1234567 gives "1.23457e+06". Large floats wrap: 1e10 less twice 2^32 is 1410065408.
// Texts are read up to the first character that does not fit, so "-12ab" gives -12.
const ConversionCase kCases[] = {
    {"int", [](ScriptParam& p) { p.SetInt(42); }, 42, 42.0, "42", true, true},
    {"negative int", [](ScriptParam& p) { p.SetInt(-7); }, -7, -7.0, "-7", true, true},
    {"float 2.9", [](ScriptParam& p) { p.SetFloat(2.9f); }, 2, 2.9f, "2.9", false, true},
    {"float -2.9", [](ScriptParam& p) { p.SetFloat(-2.9f); }, -2, -2.9f, "-2.9", false, true},
    {"whole float", [](ScriptParam& p) { p.SetFloat(3.0f); }, 3, 3.0, "3", true, true},
    {"int32 minimum float", [](ScriptParam& p) { p.SetFloat(-2147483648.0f); }, INT32_MIN, -2147483648.0,
     "-2.14748e+09", true, true},
    {"2^31 float", [](ScriptParam& p) { p.SetFloat(2147483648.0f); }, INT32_MIN, 2147483648.0, "2.14748e+09",
     false, true},
    // 64-bit truncation keeps the low 32 bits.
    {"float 1e10", [](ScriptParam& p) { p.SetFloat(1e10f); }, 1410065408, 1e10, "1e+10", false, true},
    {"float -3e9", [](ScriptParam& p) { p.SetFloat(-3e9f); }, 1294967296, -3e9, "-3e+09", false, true},
    {"small float", [](ScriptParam& p) { p.SetFloat(0.0001f); }, 0, 0.0001f, "0.0001", false, true},
    {"float needing exponent", [](ScriptParam& p) { p.SetFloat(1234567.0f); }, 1234567, 1234567.0,
     "1.23457e+06", true, true},
    {"not-given float", [](ScriptParam& p) { p.SetFloat(NOT_GIVEN_FLOAT); }, 0, NAN, "-1.#IND", false, true},
    {"infinity", [](ScriptParam& p) { p.SetFloat(FLOAT_INFINITY); }, 0, FLOAT_INFINITY, "1.#INF", false,
     true},
    {"hex text", [](ScriptParam& p) { p.SetText("0x1F"); }, 31, 31.0, "0x1F", true, false},
    {"binary text", [](ScriptParam& p) { p.SetText("0b101"); }, 5, 5.0, "0b101", true, false},
    {"exponent text", [](ScriptParam& p) { p.SetText("1e3"); }, 1, 1000.0, "1e3", false, true},
    {"decimal text", [](ScriptParam& p) { p.SetText("12.7"); }, 12, 12.7, "12.7", false, true},
    {"integer text between blanks", [](ScriptParam& p) { p.SetText(" -12 "); }, -12, -12.0, " -12 ", true,
     true},
    {"number then letters", [](ScriptParam& p) { p.SetText("-12ab"); }, -12, -12.0, "-12ab", false, false},
    {"no number", [](ScriptParam& p) { p.SetText("abc"); }, 0, 0.0, "abc", false, false},
    {"null text", [](ScriptParam& p) { p.SetText(static_cast<const char*>(nullptr)); }, 0, 0.0, "", false,
     false},
    {"not-given text", [](ScriptParam& p) { p.SetText("-1.#IND"); }, -1, NAN, "-1.#IND", false, true},
    // The second kind converts but never counts as a number text, and its
    // float is always read by the float parser.
    {"second kind number", [](ScriptParam& p) { p.SetText("5", true); }, 5, 5.0, "5", false, false},
    {"second kind hex", [](ScriptParam& p) { p.SetText(std::string("0x1F"), true); }, 31, 0.0, "0x1F", false,
     false},
    {"none", [](ScriptParam&) {}, 0, 0.0, "", false, false},
};

// With singlePrecision set, floats are compared as float, because a cached 12.7 has fewer correct
// digits than the double in the table.
void ExpectCase(ScriptParam& p, const ConversionCase& c, bool singlePrecision) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.ToInt(), c.asInt);
    double f = p.ToFloat();
    // A NaN is unequal even to itself, so an equality check could not pass.
    if (std::isnan(c.asFloat))
        EXPECT_TRUE(std::isnan(f));
    else if (singlePrecision)
        EXPECT_FLOAT_EQ(static_cast<float>(f), static_cast<float>(c.asFloat));
    else
        EXPECT_DOUBLE_EQ(f, c.asFloat);
    EXPECT_EQ(p.ToText(), c.asText);
    EXPECT_STREQ(p.GetText(), c.asText);
    EXPECT_EQ(p.ToString(), c.asText);
    EXPECT_EQ(p.IsInt(), c.isInt);
    EXPECT_EQ(p.IsFloat(), c.isFloat);
}

TEST(ScriptParamTest, ConversionsByType) {
    for (const auto& c : kCases) {
        ScriptParam p;
        c.set(p);
        ExpectCase(p, c, false);
    }
}

TEST(ScriptParamTest, CachedConversionsGiveTheSameResultsOnEveryCall) {
    for (const auto& c : kCases) {
        ScriptParamEx p;
        ScriptParam& base = p; // the setters and conversions are virtual
        c.set(base);
        ExpectCase(base, c, true);
        // The second pass begins with whatever the first one left in the cache, so a stale or
        // wrongly typed entry would show up here.
        ExpectCase(base, c, true);
    }
}

TEST(ScriptParamTest, ConstructorsAndValidity) {
    EXPECT_EQ(ScriptParam().GetType(), SPT_NONE);
    EXPECT_FALSE(ScriptParam().IsValid());
    EXPECT_EQ(ScriptParam(int32_t{5}).GetType(), SPT_INT);
    EXPECT_EQ(ScriptParam(1.5f).GetType(), SPT_FLOAT);
    EXPECT_EQ(ScriptParam("x").GetType(), SPT_TEXT);
    EXPECT_EQ(ScriptParam("x", true).GetType(), SPT_TEXT2);
    EXPECT_TRUE(ScriptParam("x", true).IsValid());
    // The cast selects the const char* constructor; a null pointer becomes empty text.
    ScriptParam fromNull(static_cast<const char*>(nullptr), false);
    EXPECT_EQ(fromNull.ToText(), "");
    ScriptParam fromString(std::string("7"), true);
    EXPECT_EQ(fromString.GetType(), SPT_TEXT2);
    ScriptParam copy(fromString);
    // A copy keeps the second text kind and does not turn into ordinary text.
    EXPECT_EQ(copy.GetType(), SPT_TEXT2);
    EXPECT_EQ(copy.ToText(), "7");
}

TEST(ScriptParamTest, NotGivenMarkerSurvivesTextRoundTrip) {
    ScriptParam marker(NOT_GIVEN_FLOAT);
    ScriptParam back(marker.ToText());
    double d = back.ToFloat();
    ASSERT_TRUE(std::isnan(d));
    // Bits are compared because NaN values cannot be told apart with ==. 0xFFC00000 is a quiet NaN
    // with the sign bit set, so the sign has to survive the trip through "-1.#IND".
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(d)), 0xFFC00000u);
    ScriptParam quiet(SPRITE_NOT_GIVEN_FLOAT);
    // This marker has a text of its own, so the two stay distinguishable once written out.
    EXPECT_EQ(quiet.ToText(), "1.#QNAN");
    EXPECT_EQ(ScriptParam(FLOAT_NEG_INFINITY).ToText(), "-1.#INF");
}

TEST(ScriptParamTest, AssignCopiesByType) {
    ScriptParam target("old text");
    target.Assign(ScriptParam(int32_t{9}));
    EXPECT_EQ(target.GetType(), SPT_INT);
    EXPECT_EQ(target.ToInt(), 9);

    // Number to text: the text is emptied first, then ToText writes it.
    ScriptParam number(2.5f);
    number.Assign(ScriptParam("hello", true));
    EXPECT_EQ(number.GetType(), SPT_TEXT2);
    EXPECT_EQ(number.ToText(), "hello");

    ScriptParam none;
    ScriptParam textParam("keep");
    textParam = none;
    EXPECT_EQ(textParam.GetType(), SPT_NONE);
    EXPECT_EQ(textParam.ToText(), "");

    ScriptParam self("same");
    // Emptying the target before copying would lose the text when source and target are the same
    // object.
    self.Assign(self);
    EXPECT_EQ(self.ToText(), "same");
}

TEST(ScriptParamTest, NumberSettersEmptyTheText) {
    ScriptParam p("text");
    p.SetInt(3);
    p.SetText(std::string("4"));
    EXPECT_EQ(p.GetType(), SPT_TEXT);
    // The value held "4" as text just before, so "1.25" shows that the old text does not linger
    // behind the number.
    p.SetFloat(1.25f);
    EXPECT_EQ(p.ToText(), "1.25");
    p.SetInt(-1);
    EXPECT_EQ(p.ToText(), "-1");
}

TEST(ScriptParamExTest, EverySetterAndAssignmentEmptiesTheCache) {
    ScriptParamEx p("12");
    ScriptParam& base = p;
    // Nine ways to change the value, each leading to 1. The loop starts from 12, so an answer
    // taken from an old cache would differ.
    const std::function<void()> changes[] = {
        [&] { base.SetInt(1); },
        [&] { base.SetFloat(1.0f); },
        [&] { base.SetText("1"); },
        [&] { base.SetText(std::string("1")); },
        [&] { base.SetText("1", true); },
        [&] { base.SetText(std::string("1"), false); },
        [&] { base.Assign(ScriptParam("1")); },
        [&] { p.AssignIfOther(ScriptParam("1")); },
        [&] { p = ScriptParamEx("1"); },
    };
    for (const auto& change : changes) {
        p.SetText("12");
        // Fills the cache; without a cached float beforehand, the check for an empty cache after
        // the change would prove nothing.
        EXPECT_EQ(p.ToFloat(), 12.0);
        EXPECT_EQ(p.CachedType(), SPT_FLOAT);
        change();
        // Has to come before ToInt, which may store a new conversion.
        EXPECT_EQ(p.CachedType(), SPT_NONE);
        EXPECT_EQ(p.ToInt(), 1);
    }
}

// There is a single cache slot: asking for text, then a float, then text again replaces its
// content each time. A request for the value's own type leaves the slot empty.
TEST(ScriptParamExTest, CacheHoldsTheLastConversionOnly) {
    ScriptParamEx p(int32_t{7});
    EXPECT_EQ(p.ToInt(), 7);
    EXPECT_EQ(p.CachedType(), SPT_NONE); // own value, nothing cached
    EXPECT_EQ(p.ToText(), "7");
    EXPECT_EQ(p.CachedType(), SPT_TEXT);
    EXPECT_EQ(p.ToFloat(), 7.0);
    EXPECT_EQ(p.CachedType(), SPT_FLOAT);
    EXPECT_EQ(p.ToText(), "7"); // recomputed into the cache
    EXPECT_EQ(p.CachedType(), SPT_TEXT);

    // Texts answer from themselves; numbers are cached.
    ScriptParamEx t("0x10");
    EXPECT_EQ(t.ToText(), "0x10");
    EXPECT_EQ(t.CachedType(), SPT_NONE);
    EXPECT_EQ(t.ToInt(), 16);
    EXPECT_EQ(t.CachedType(), SPT_INT);

    // Other types cache the integer 0 for a float request.
    ScriptParamEx none;
    // The cached type is therefore SPT_INT here, although a float was asked for.
    EXPECT_EQ(none.ToFloat(), 0.0);
    EXPECT_EQ(none.CachedType(), SPT_INT);
    EXPECT_EQ(none.ToText(), "");
}

TEST(ScriptParamExTest, CopyAndSelfAssignment) {
    ScriptParamEx p(2.5f);
    EXPECT_EQ(p.ToInt(), 2);
    ScriptParamEx copy(p);
    // The source has a cached integer at this point; the copy takes the value and starts without a
    // cache.
    EXPECT_EQ(copy.CachedType(), SPT_NONE);
    EXPECT_EQ(copy.ToFloat(), 2.5);
    // Assigning an object to itself is skipped, so the integer cached by ToInt above is still
    // there.
    p.AssignIfOther(p);
    EXPECT_EQ(p.CachedType(), SPT_INT); // untouched
    ScriptParamEx fromBase(ScriptParam("-2.5"));
    EXPECT_EQ(fromBase.ToInt(), -2);
    EXPECT_EQ(fromBase.ToFloat(), -2.5);
}

// 1e300 fits a double but lies far beyond the single-precision limit of about 3.4e38, so the
// cached conversion gives infinity with the sign kept.
TEST(ScriptParamExTest, HugeTextSaturatesToInfinity) {
    ScriptParamEx p("1e300");
    EXPECT_EQ(p.ToFloat(), DOUBLE_INFINITY);
    ScriptParamEx n("-1e300");
    EXPECT_EQ(n.ToFloat(), DOUBLE_NEG_INFINITY);
}

} // namespace
