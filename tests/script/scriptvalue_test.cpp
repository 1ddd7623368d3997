/*
 * Pins down how a script value is built, decoded, read, combined, cast and assigned. Many cases
 * are table rows holding a function that makes a value; the fixture runs it and compares type,
 * payload and kind. References lead to the machine's variables, so the fixture fills variables 3
 * and 4 before each test, and assignments are checked through the variable they change. Two rules
 * run through the cases: a none operand makes the result of a binary operator none, and an
 * assignment or increment on something other than a reference turns it into none.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <functional>

#include "script/ScriptValue.h"
#include "tests/script/ScriptFixture.h"

namespace {

using V = ScriptValue;

// Comparing floats by their bits lets one payload field serve integers and floats, and it tells
// 0.0 from -0.0.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The value is made by a function, so the work happens inside Expect and a failure is traced under
// the row's name.
struct Case {
    const char* name;
    std::function<V()> make;
    int32_t type;
    uint32_t payload; // a float result: its bits
};

class ScriptValueTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        for (uint32_t i = 0; i < 8; ++i) M().SetVar(i, 0);
        M().SetVar(3, 41);
        M().SetVar(4, -8);
        TakeLog();
    }
    void Expect(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const V v = c.make();
            EXPECT_EQ(v.Type(), c.type);
            EXPECT_EQ(v.GetPayload(), c.payload);
            // The kind follows from the type: none, float and reference have their own, and the
            // rest, text included, count as integers.
            const int32_t kind = c.type == SVT_NONE    ? SVK_NONE
                                 : c.type == SVT_FLOAT ? SVK_FLOAT
                                 : c.type == SVT_REF   ? SVK_REF
                                                       : SVK_INT;
            EXPECT_EQ(v.Kind(), kind);
        }
    }
};

// Payload of none and also of text, whose characters are held apart from it. As a signed integer
// it is -1, which is why text + 1 gives 0.
const uint32_t kNone = 0xFFFFFFFFu;

TEST_F(ScriptValueTest, ConstructorsCutToTheirWidthAndWidenBack) {
    // The cut comes first, then the widening to 32 bits. Int8(0x1FF) keeps 0xFF, which is -1 and
    // widens to 0xFFFFFFFF; Int16(0x18000) keeps 0x8000 and widens to 0xFFFF8000. A boolean is not
    // reduced to 0 or 1: 0x102 keeps 2.
    Expect({
        {"boolean keeps the low byte", [] { return V::Bool(0x102); }, SVT_BOOL, 2},
        {"int8 sign-extends", [] { return V::Int8(0x1FF); }, SVT_INT8, kNone},
        {"uint8 zero-extends", [] { return V::UInt8(-1); }, SVT_UINT8, 0xFF},
        {"int16 sign-extends", [] { return V::Int16(0x18000); }, SVT_INT16, 0xFFFF8000u},
        {"uint16 zero-extends", [] { return V::UInt16(-1); }, SVT_UINT16, 0xFFFF},
        {"uint32", [] { return V::UInt32(0x80000000u); }, SVT_UINT32, 0x80000000u},
        {"float", [] { return V::Float(1.5f); }, SVT_FLOAT, Bits(1.5f)},
        {"text", [] { return V::Text("abc"); }, SVT_TEXT, kNone},
        {"none", [] { return V::None(); }, SVT_NONE, kNone},
    });
    EXPECT_STREQ(V::Text("abc").GetText(), "abc");
    // Values without text give two different answers: an integer an empty string, a reference a
    // null pointer. Code that may meet a reference has to check before using the result as a
    // string.
    EXPECT_STREQ(V::Int32(4).GetText(), "");
    EXPECT_EQ(V::Ref(3).GetText(), nullptr);
}

TEST_F(ScriptValueTest, DecodeBuildsEveryOperandKind) {
    // The lowest byte comes first, so this is the word 0xFFFE1234; a byte operand takes 0x34 from
    // it and a 16-bit one 0x1234.
    const uint8_t word[] = {0x34, 0x12, 0xFE, 0xFF};
    const uint8_t text[] = {'h', 'i', 0};
    // Unlike V::Bool, a decoded boolean is 1 for a non-zero word and not its low byte. Operand 12
    // adds the local base, 0xFFFE1234 + 0x10 = 0xFFFE1244, and comes back as an ordinary
    // reference, so the value no longer shows that it was local.
    Expect({
        {"1 boolean of a non-zero word", [&] { return V::Decode(1, word); }, SVT_BOOL, 1},
        {"2 int8 keeps the byte", [&] { return V::Decode(2, word); }, SVT_INT8, 0x34},
        {"3 uint8", [&] { return V::Decode(3, word); }, SVT_UINT8, 0x34},
        {"4 int16 low 16 bits", [&] { return V::Decode(4, word); }, SVT_INT16, 0x1234},
        {"5 uint16", [&] { return V::Decode(5, word); }, SVT_UINT16, 0x1234},
        {"6 literal", [&] { return V::Decode(6, word); }, SVT_LITERAL, 0xFFFE1234u},
        {"8 uint32", [&] { return V::Decode(8, word); }, SVT_UINT32, 0xFFFE1234u},
        {"9 float bits", [&] { return V::Decode(9, word); }, SVT_FLOAT, 0xFFFE1234u},
        {"10 text", [&] { return V::Decode(10, text); }, SVT_TEXT, kNone},
        {"11 reference", [&] { return V::Decode(11, word); }, SVT_REF, 0xFFFE1234u},
        {"12 reference plus the local base", [&] { return V::DecodeLocal(12, word, 0x10); }, SVT_REF,
         0xFFFE1244u},
        {"13 none", [&] { return V::Decode(13, word); }, SVT_NONE, kNone},
    });
    EXPECT_STREQ(V::Decode(10, text).GetText(), "hi");
}

TEST_F(ScriptValueTest, AccessorsReadReferencesAndReinterpretEverythingElse) {
    // A reference is followed and the number in its variable is converted: -8 gives 0xF8 as a byte
    // and -8.0 as a float. Its own payload remains the index 4.
    const V ref = V::Ref(4); // -8
    EXPECT_EQ(ref.ToInt32(), -8);
    EXPECT_EQ(ref.ToUInt8(), 0xF8);
    EXPECT_EQ(ref.ToInt16(), -8);
    EXPECT_FLOAT_EQ(ref.ToFloat(), -8.0f);
    EXPECT_TRUE(ref.ToBool());
    EXPECT_EQ(ref.GetPayload(), 4u);
    const V f = V::Float(2.0f);
    EXPECT_EQ(f.ToUInt32(), Bits(2.0f)); // the bits, not the number
    EXPECT_FLOAT_EQ(f.ToFloat(), 2.0f);
    // 0x100 has a zero low byte and reads as false here, whereas a cast to boolean tests the whole
    // number and gives 1.
    EXPECT_FALSE(V::Int32(0x100).ToBool()); // the low byte only
    EXPECT_EQ(V::Text("x").ToInt32(), -1);
    EXPECT_FLOAT_EQ(V::Int32(Bits(0.5f)).ToFloat(), 0.5f);
}

// A float on either side makes the result a float; otherwise it is int32 even for small types, so
// boolean 1 + uint8 255 is 256 and not cut to a byte. Integer division goes toward zero: -7 / 2 is
// -3 with remainder -1.
TEST_F(ScriptValueTest, ArithmeticTable) {
    // Remainder and bit operators cut floats to integers first: 7 % 2.5 becomes 7 % 2 and 1.5 & 3
    // becomes 1 & 3, both giving 1.0. A shift by 33 acts as a shift by 1. 16777217 is 2^24 + 1,
    // which a float cannot hold, so that sum comes out as 16777216.0.
    Expect({
        {"7 / 2", [] { return V::Literal(7).Divide(V::Literal(2)); }, SVT_INT32, 3},
        {"7 / 2.0", [] { return V::Literal(7).Divide(V::Float(2.0f)); }, SVT_FLOAT, Bits(3.5f)},
        {"-7 / 2", [] { return V::Literal(-7).Divide(V::Literal(2)); }, SVT_INT32, static_cast<uint32_t>(-3)},
        {"-7 % 2", [] { return V::Literal(-7).Remainder(V::Literal(2)); }, SVT_INT32, static_cast<uint32_t>(-1)},
        {"7 % 2.5 truncates the divisor", [] { return V::Literal(7).Remainder(V::Float(2.5f)); }, SVT_FLOAT,
         Bits(1.0f)},
        {"1 << 33", [] { return V::Literal(1).ShiftLeft(V::Literal(33)); }, SVT_INT32, 2},
        {"-8 >> 1", [] { return V::Literal(-8).ShiftRight(V::Literal(1)); }, SVT_INT32, static_cast<uint32_t>(-4)},
        {"1.5 & 3", [] { return V::Float(1.5f).BitAnd(V::Literal(3)); }, SVT_FLOAT, Bits(1.0f)},
        {"6 ^ 3", [] { return V::Literal(6).BitXor(V::Literal(3)); }, SVT_INT32, 5},
        {"6 | 3", [] { return V::Literal(6).BitOr(V::Literal(3)); }, SVT_INT32, 7},
        {"text + 1", [] { return V::Text("abc").Add(V::Literal(1)); }, SVT_INT32, 0},
        {"variable * 2", [] { return V::Ref(3).Multiply(V::Literal(2)); }, SVT_INT32, 82},
        {"variable - 0.5", [] { return V::Ref(3).Subtract(V::Float(0.5f)); }, SVT_FLOAT, Bits(40.5f)},
        {"boolean + uint8", [] { return V::Bool(1).Add(V::UInt8(255)); }, SVT_INT32, 256},
        {"int32 exactly in a float sum", [] { return V::Literal(16777217).Add(V::Float(0.0f)); }, SVT_FLOAT,
         Bits(16777216.0f)},
        {"none + 1", [] { return V::None().Add(V::Literal(1)); }, SVT_NONE, kNone},
        {"1 - none", [] { return V::Literal(1).Subtract(V::None()); }, SVT_NONE, kNone},
    });
}

// The processor would trap or the language leaves these open: each has one
// fixed result.
TEST_F(ScriptValueTest, DivisionByZeroOverflowAndWideFloatsHaveFixedResults) {
    // Integer results keep their low 32 bits: 65536 * 65536 is 2^32 and leaves 0. Wide float casts
    // do the same: 1e10 is 2 * 2^32 + 1410065408, and 1e30 as a float is a multiple of 2^76, so
    // its low bits are 0. Integer division by zero gives 0, but one float operand brings in the
    // float rules and 1.0 / 0 is infinity. Remainder looks at its divisor after the cut, so 0.5
    // counts as zero.
    Expect({
        {"5 / 0", [] { return V::Literal(5).Divide(V::Literal(0)); }, SVT_INT32, 0},
        {"5 % 0", [] { return V::Literal(5).Remainder(V::Literal(0)); }, SVT_INT32, 0},
        {"5 % 0.5 (truncated to 0)", [] { return V::Literal(5).Remainder(V::Float(0.5f)); }, SVT_FLOAT,
         Bits(0.0f)},
        {"INT_MIN / -1", [] { return V::Literal(INT_MIN).Divide(V::Literal(-1)); }, SVT_INT32, 0x80000000u},
        {"INT_MIN % -1", [] { return V::Literal(INT_MIN).Remainder(V::Literal(-1)); }, SVT_INT32, 0},
        {"INT_MAX + 1 wraps", [] { return V::Literal(INT_MAX).Add(V::Literal(1)); }, SVT_INT32, 0x80000000u},
        {"INT_MIN - 1 wraps", [] { return V::Literal(INT_MIN).Subtract(V::Literal(1)); }, SVT_INT32,
         0x7FFFFFFFu},
        {"65536 * 65536 wraps", [] { return V::Literal(65536).Multiply(V::Literal(65536)); }, SVT_INT32, 0},
        {"-INT_MIN", [] { return V::Literal(INT_MIN).Negate(); }, SVT_INT32, 0x80000000u},
        {"1.0 / 0", [] { return V::Float(1.0f).Divide(V::Literal(0)); }, SVT_FLOAT, Bits(INFINITY)},
        {"-1 / 0.0", [] { return V::Literal(-1).Divide(V::Float(0.0f)); }, SVT_FLOAT, Bits(-INFINITY)},
        {"3e38 * 10 overflows to infinity", [] { return V::Float(3e38f).Multiply(V::Literal(10)); }, SVT_FLOAT,
         Bits(INFINITY)},
        {"cast 1e10 to int32 keeps the low 32 bits", [] { return V::Float(1e10f).Cast(SVT_LITERAL); },
         SVT_LITERAL, 1410065408u},
        {"cast NaN to int32", [] { return V::Float(NAN).Cast(SVT_LITERAL); }, SVT_LITERAL, 0},
        {"cast 1e30 to int32", [] { return V::Float(1e30f).Cast(SVT_UINT32); }, SVT_UINT32, 0},
        {"1e30 & 1", [] { return V::Float(1e30f).BitAnd(V::Literal(1)); }, SVT_FLOAT, Bits(0.0f)},
    });
    // 0.0 / 0 is not a number, and such a value can have many bit patterns, so it is tested with
    // isnan and not through the table.
    const V q = V::Float(0.0f).Divide(V::Literal(0));
    EXPECT_TRUE(std::isnan(q.PayloadFloat()));
}

TEST_F(ScriptValueTest, UnaryOperators) {
    // Plus does real work: it reads a reference and turns booleans and text into int32. The
    // complement of a float acts on the cut integer: -2.7 becomes -2, ~-2 is 1, and the result is
    // 1.0.
    Expect({
        {"plus of a boolean", [] { return V::Bool(1).Plus(); }, SVT_INT32, 1},
        {"plus of a text", [] { return V::Text("t").Plus(); }, SVT_INT32, kNone},
        {"plus of a reference", [] { return V::Ref(3).Plus(); }, SVT_INT32, 41},
        {"plus of a float", [] { return V::Float(2.5f).Plus(); }, SVT_FLOAT, Bits(2.5f)},
        {"negate a reference", [] { return V::Ref(3).Negate(); }, SVT_INT32, static_cast<uint32_t>(-41)},
        {"negate a float", [] { return V::Float(2.5f).Negate(); }, SVT_FLOAT, Bits(-2.5f)},
        {"not 0", [] { return V::Literal(0).Not(); }, SVT_BOOL, 1},
        {"not -0.0", [] { return V::Float(-0.0f).Not(); }, SVT_BOOL, 1},
        {"not a reference to 41", [] { return V::Ref(3).Not(); }, SVT_BOOL, 0},
        {"complement", [] { return V::Literal(5).Complement(); }, SVT_INT32, ~5u},
        {"complement of -2.7", [] { return V::Float(-2.7f).Complement(); }, SVT_FLOAT, Bits(1.0f)},
        {"complement of none", [] { return V::None().Complement(); }, SVT_NONE, kNone},
    });
}

TEST_F(ScriptValueTest, IncrementsChangeOnlyReferences) {
    // The old number comes back as an int32 of its own, so it stays 41 after the variable has gone
    // to 42. The pre form below leaves the reference in place instead.
    const V old = V::Ref(3).PostIncrement();
    EXPECT_EQ(old.Type(), SVT_INT32);
    EXPECT_EQ(old.GetPayload(), 41u);
    EXPECT_EQ(Var(3), 42);
    V pre = V::Ref(3);
    pre.PreDecrement();
    EXPECT_EQ(pre.Type(), SVT_REF); // the reference itself
    EXPECT_EQ(Var(3), 41);
    // A literal has no variable to change, so both forms give none, and the pre form overwrites
    // the operand itself.
    EXPECT_EQ(V::Literal(5).PostIncrement().Type(), SVT_NONE);
    V literal = V::Literal(5);
    literal.PreIncrement();
    EXPECT_EQ(literal.Type(), SVT_NONE);
    EXPECT_EQ(literal.GetPayload(), kNone);
    M().SetVar(5, INT_MAX);
    V::Ref(5).PostIncrement();
    EXPECT_EQ(Var(5), INT_MIN);
}

TEST_F(ScriptValueTest, CastTable) {
    M().SetVar(6, 0x1FF);
    // Floats are cut to an integer and then to the target width: 300.0 to a byte leaves 300 - 256
    // = 44, and -2.5 to 16 bits gives -2, that is 0xFFFE. An int32 becomes 0 or 1 as a boolean,
    // but a boolean keeps its byte. Text is not parsed, so casting "12" gives none. Variable 6
    // holds 511, too large for a byte, which makes the cut to 0xFF visible.
    Expect({
        {"float 3.9 to 6", [] { return V::Float(3.9f).Cast(6); }, 6, 3},
        {"float 300.0 to 2 cuts to a byte", [] { return V::Float(300.0f).Cast(2); }, 2, 44},
        {"float -1.0 to 8", [] { return V::Float(-1.0f).Cast(8); }, 8, 4294967295u},
        {"float -2.5 to 5", [] { return V::Float(-2.5f).Cast(5); }, 5, 0xFFFE},
        {"float 0.0 to 1", [] { return V::Float(0.0f).Cast(1); }, 1, 0},
        {"float to 9 is the same float", [] { return V::Float(1.25f).Cast(9); }, 9, Bits(1.25f)},
        {"boolean payload 2 to 1 keeps its low byte", [] { return V::Bool(2).Cast(1); }, 1, 2},
        {"boolean to 9", [] { return V::Bool(1).Cast(9); }, 9, Bits(1.0f)},
        {"int8 -1 to 5", [] { return V::Int8(-1).Cast(5); }, 5, 0xFFFF},
        {"int8 -1 to 8", [] { return V::Int8(-1).Cast(8); }, 8, 0xFFFFFFFFu},
        {"uint8 255 to 4", [] { return V::UInt8(255).Cast(4); }, 4, 255},
        {"int16 -2 to 9", [] { return V::Int16(-2).Cast(9); }, 9, Bits(-2.0f)},
        {"uint16 to 2 takes the low byte", [] { return V::UInt16(0x1234).Cast(2); }, 2, 0x34},
        {"int32 0x100 to 1", [] { return V::Literal(0x100).Cast(1); }, 1, 1},
        {"int32 -1 to 9", [] { return V::Literal(-1).Cast(9); }, 9, Bits(-1.0f)},
        {"uint32 to 9 is unsigned", [] { return V::UInt32(0x80000000u).Cast(9); }, 9, Bits(2147483648.0f)},
        {"reference to 7 stays a reference", [] { return V::Ref(6).Cast(7); }, SVT_REF, 6},
        {"reference to 6 reads the variable", [] { return V::Ref(6).Cast(6); }, 6, 0x1FF},
        {"reference to 3", [] { return V::Ref(6).Cast(3); }, 3, 0xFF},
        {"reference to 9", [] { return V::Ref(6).Cast(9); }, 9, Bits(511.0f)},
        {"text to 6", [] { return V::Text("12").Cast(6); }, SVT_NONE, kNone},
        {"none to 9", [] { return V::None().Cast(9); }, SVT_NONE, kNone},
    });
}

TEST_F(ScriptValueTest, ComparisonsGiveBooleansOrNone) {
    // Uint32 0xFFFFFFFF counts as -1 here and is below 0. Floats are not cut: 2 >= 2.5 is false,
    // and 0.5 is true in a logical and. Comparing with none gives none and not false, so Equal
    // cannot be used to detect it.
    Expect({
        {"-1 < 1", [] { return V::Literal(-1).Less(V::Literal(1)); }, SVT_BOOL, 1},
        {"uint32 compares signed", [] { return V::UInt32(0xFFFFFFFFu).Less(V::Literal(0)); }, SVT_BOOL, 1},
        {"2 >= 2.5", [] { return V::Literal(2).GreaterEqual(V::Float(2.5f)); }, SVT_BOOL, 0},
        {"reference == 41", [] { return V::Ref(3).Equal(V::Literal(41)); }, SVT_BOOL, 1},
        {"NaN != NaN", [] { return V::Float(NAN).NotEqual(V::Float(NAN)); }, SVT_BOOL, 1},
        {"text == -1", [] { return V::Text("a").Equal(V::Literal(-1)); }, SVT_BOOL, 1},
        {"none == 0", [] { return V::None().Equal(V::Literal(0)); }, SVT_NONE, kNone},
        {"logical and", [] { return V::Literal(2).LogicalAnd(V::Float(0.5f)); }, SVT_BOOL, 1},
        {"logical or of zeros", [] { return V::Literal(0).LogicalOr(V::Float(-0.0f)); }, SVT_BOOL, 0},
        {"logical and with none", [] { return V::Literal(1).LogicalAnd(V::None()); }, SVT_NONE, kNone},
    });
}

TEST_F(ScriptValueTest, AssignmentStoresByTheRightSidesType) {
    // Text stores its length in bytes, 5 for "abcde", and not its payload -1. Floats are cut
    // toward zero, and uint32 0xFFFFFFFE lands in the signed variable as -2.
    const struct {
        const char* name;
        V right;
        int32_t stored;
    } cases[] = {
        {"float -2.7", V::Float(-2.7f), -2},
        {"text of 5 bytes", V::Text("abcde"), 5},
        {"int8", V::Int8(-3), -3},
        {"uint8", V::UInt8(200), 200},
        {"boolean", V::Bool(1), 1},
        {"int16", V::Int16(-300), -300},
        {"uint16", V::UInt16(65535), 65535},
        {"uint32", V::UInt32(0xFFFFFFFEu), -2},
        {"reference", V::Ref(3), 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        V left = V::Ref(7);
        left.Assign(c.right);
        EXPECT_EQ(Var(7), c.stored);
        EXPECT_EQ(left.Type(), SVT_REF);
    }
    // Assigning none turns the left side into none but leaves the variable at 9, so the failure
    // shows in the type alone.
    M().SetVar(7, 9);
    V left = V::Ref(7);
    left.Assign(V::None());
    EXPECT_EQ(left.Type(), SVT_NONE);
    EXPECT_EQ(Var(7), 9);
    V literal = V::Literal(1);
    literal.Assign(V::Literal(2));
    EXPECT_EQ(literal.Type(), SVT_NONE);
    V self = V::Ref(7);
    self.Assign(self);
    EXPECT_EQ(Var(7), 9);
}

TEST_F(ScriptValueTest, CompoundAssignmentsStoreTheOperatorResult) {
    // The operator's result is cut on storing like a plain assignment: 7 / 2.0 = 3.5 stores 3 and
    // 1 + 1.9 = 2.9 stores 2. A right shift keeps the sign, -16 to -4, and a remainder by 0 stores
    // 0.
    const struct {
        int op;
        int32_t start;
        V right;
        int32_t stored;
    } cases[] = {
        {SOP_MUL_ASSIGN, 6, V::Literal(7), 42},  {SOP_DIV_ASSIGN, 7, V::Float(2.0f), 3},
        {SOP_MOD_ASSIGN, 7, V::Literal(0), 0},   {SOP_ADD_ASSIGN, 1, V::Float(1.9f), 2},
        {SOP_SUB_ASSIGN, 1, V::Literal(3), -2},  {SOP_SHL_ASSIGN, 1, V::Literal(4), 16},
        {SOP_SHR_ASSIGN, -16, V::Literal(2), -4}, {SOP_AND_ASSIGN, 6, V::Literal(3), 2},
        {SOP_OR_ASSIGN, 6, V::Literal(3), 7},    {SOP_XOR_ASSIGN, 6, V::Literal(3), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // The row before left its result in variable 7, so each row sets its own start.
        M().SetVar(7, c.start);
        V left = V::Ref(7);
        left.CompoundAssign(c.op, c.right);
        EXPECT_EQ(Var(7), c.stored);
        EXPECT_EQ(left.Type(), SVT_REF);
    }
    M().SetVar(7, 5);
    V left = V::Ref(7);
    left.CompoundAssign(SOP_ADD_ASSIGN, V::None());
    EXPECT_EQ(left.Type(), SVT_NONE);
    EXPECT_EQ(Var(7), 5);
}

TEST_F(ScriptValueTest, TextCopiesShareTheirBytes) {
    V a = V::Text("shared");
    V b = a;
    V c;
    // Copying and moving hand on the same characters, so b and c return the same address; a is not
    // read after the move.
    c = std::move(a);
    EXPECT_STREQ(b.GetText(), "shared");
    EXPECT_STREQ(c.GetText(), "shared");
    EXPECT_EQ(b.GetText(), c.GetText());
    // Giving b another value ends just its own hold on the characters; c must still find them.
    b = V::Int32(1);
    EXPECT_STREQ(c.GetText(), "shared");
}

} // namespace
