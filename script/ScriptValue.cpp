/*
 * Implements the shared text block, operand decoding, conversions and operators of the machine's
 * values. A binary operator turns both sides into an Operand, where a reference is replaced by its
 * variable's current number, and Arithmetic, Bitwise or Compare computes a fresh value; a none on
 * either side gives none. The variables in ScriptMachine are the shared state: increments,
 * decrements and Assign write them, and each needs a reference to do so. CompoundAssign computes
 * first and then stores through Assign.
 */
#include "script/ScriptValue.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/data/ScriptParam.h"
#include "script/CScript.h"

// ScriptText

ScriptText::ScriptText(const char* t, size_t length) {
    // An empty text has no block: rep stays null, and t may be null as well.
    if (length == 0) return;
    // Header and characters share one block: "abc" takes the bytes before chars plus 4, the last
    // for the zero byte. Free has to release it with std::free, since malloc made it.
    rep = static_cast<Rep*>(std::malloc(offsetof(Rep, chars) + length + 1));
    if (!rep) throw std::bad_alloc();
    // This object holds the first share; the count is a plain integer, so copies of a text belong
    // on one thread.
    rep->refs = 1;
    rep->length = static_cast<uint32_t>(length);
    std::memcpy(rep->chars, t, length);
    rep->chars[length] = '\0';
}

void ScriptText::Free(Rep* r) {
    std::free(r);
}

// Arithmetic helpers

int32_t Script_IntDivide(int32_t a, int32_t b) {
    if (b == 0) return 0;
    // Unsigned negation wraps, so INT32_MIN stays INT32_MIN where a signed division would
    // overflow.
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

int32_t Script_IntRemainder(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

int32_t Script_FloatToInt(float f) {
    return ScriptParam_FloatToInt(f);
}

namespace {

int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Rounds an extended result to single precision; beyond the float range the
// result is the infinity of its sign.
float Narrow(long double x) {
    // C++ leaves an out-of-range conversion to float undefined, hence the explicit infinities. NaN
    // fails both tests and passes through the cast as NaN.
    if (x > static_cast<long double>(FLT_MAX)) return HUGE_VALF;
    if (x < -static_cast<long double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(x);
}

// The quotient the floating-point unit gives, a zero divisor included.
long double FloatQuotient(long double a, long double b) {
    // 0 / 0 and NaN / 0 give NaN. Otherwise the signs decide: 1 / 0.0 is plus infinity and 1 /
    // -0.0 minus infinity. Two integers never come here; Script_IntDivide gives them 0.
    if (b == 0.0L) {
        if (a == 0.0L || std::isnan(a)) return NAN;
        const bool negative = std::signbit(a) != std::signbit(b);
        return negative ? -HUGE_VALL : HUGE_VALL;
    }
    return a / b;
}

// An operand's value as the operators see it.
struct Operand {
    bool none;
    bool isFloat;
    int32_t i;
    float f;
};

// Goes by kind, not type, so a text acts as the integer -1 of its payload: a text plus 1 is 0. A
// reference is read now, and later changes of its variable do not reach the Operand.
Operand Read(const ScriptValue& v) {
    switch (v.Kind()) {
    case SVK_INT:
        return {false, false, static_cast<int32_t>(v.GetPayload()), 0.0f};
    case SVK_FLOAT:
        return {false, true, 0, v.PayloadFloat()};
    case SVK_REF:
        return {false, false, ScriptMachine.GetVar(v.GetPayload()), 0.0f};
    default:
        return {true, false, 0, 0.0f};
    }
}

// A long double holds every 32-bit integer exactly, so 16777217 stays distinct from 16777216.0; a
// float would round them together.
long double Wide(const Operand& o) {
    return o.isFloat ? static_cast<long double>(o.f) : static_cast<long double>(o.i);
}

int32_t Truncated(const Operand& o) {
    return o.isFloat ? Script_FloatToInt(o.f) : o.i;
}

enum class Arith { Mul, Div, Add, Sub };

ScriptValue Arithmetic(const ScriptValue& lv, const ScriptValue& rv, Arith op) {
    const Operand l = Read(lv), r = Read(rv);
    if (l.none || r.none) return ScriptValue::None();
    // Two integers stay integers, so 7 / 2 is 3 while 7 / 2.0 is 3.5. Unsigned arithmetic makes
    // overflow wrap: 2147483647 + 1 gives -2147483648.
    if (!l.isFloat && !r.isFloat) {
        const uint32_t a = static_cast<uint32_t>(l.i), b = static_cast<uint32_t>(r.i);
        switch (op) {
        case Arith::Mul:
            return ScriptValue::Int32(static_cast<int32_t>(a * b));
        case Arith::Div:
            return ScriptValue::Int32(Script_IntDivide(l.i, r.i));
        case Arith::Add:
            return ScriptValue::Int32(static_cast<int32_t>(a + b));
        case Arith::Sub:
            return ScriptValue::Int32(static_cast<int32_t>(a - b));
        }
    }
    const long double a = Wide(l), b = Wide(r);
    long double x = 0.0L;
    switch (op) {
    case Arith::Mul:
        x = a * b;
        break;
    case Arith::Div:
        x = FloatQuotient(a, b);
        break;
    case Arith::Add:
        x = a + b;
        break;
    case Arith::Sub:
        x = a - b;
        break;
    }
    return ScriptValue::Float(Narrow(x));
}

enum class Bits { Mod, Shl, Shr, And, Xor, Or };

// Integer-only operators: a float operand truncates both sides first and
// turns the integer result back into a float.
ScriptValue Bitwise(const ScriptValue& lv, const ScriptValue& rv, Bits op) {
    const Operand l = Read(lv), r = Read(rv);
    if (l.none || r.none) return ScriptValue::None();
    const int32_t a = Truncated(l), b = Truncated(r);
    int32_t x = 0;
    switch (op) {
    case Bits::Mod:
        x = Script_IntRemainder(a, b);
        break;
    case Bits::Shl:
        // The count is masked to 0-31, since C++ leaves larger or negative shifts undefined: 1 <<
        // 33 gives 2, and a count of -1 shifts by 31.
        x = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
        break;
    case Bits::Shr:
        x = a >> (b & 31);
        break;
    case Bits::And:
        x = a & b;
        break;
    case Bits::Xor:
        x = a ^ b;
        break;
    case Bits::Or:
        x = a | b;
        break;
    }
    if (l.isFloat || r.isFloat) return ScriptValue::Float(static_cast<float>(x));
    return ScriptValue::Int32(x);
}

enum class Cmp { Lt, Gt, Le, Ge, Eq, Ne };

// With a NaN on either side just Ne holds.
template <class T> bool Holds(Cmp op, T a, T b) {
    switch (op) {
    case Cmp::Lt: return a < b;
    case Cmp::Gt: return a > b;
    case Cmp::Le: return a <= b;
    case Cmp::Ge: return a >= b;
    case Cmp::Eq: return a == b;
    case Cmp::Ne: return a != b;
    }
    return false;
}

ScriptValue Compare(const ScriptValue& lv, const ScriptValue& rv, Cmp op) {
    const Operand l = Read(lv), r = Read(rv);
    if (l.none || r.none) return ScriptValue::None();
    // Integers compare as signed whatever their type, so an SVT_UINT32 of 4294967295 counts as -1
    // and is less than 0. One float widens both sides.
    const bool result = l.isFloat || r.isFloat ? Holds(op, Wide(l), Wide(r)) : Holds(op, l.i, r.i);
    return ScriptValue::Bool(result ? 1 : 0);
}

// NaN counts as true and -0.0 as false.
bool Truth(const Operand& o) {
    return o.isFloat ? o.f != 0.0f : o.i != 0;
}

} // namespace

// Construction

ScriptValue ScriptValue::Text(const char* t) {
    return Text(t, t ? std::strlen(t) : 0);
}

ScriptValue ScriptValue::Text(const char* t, size_t length) {
    // Read sees just the integer kind and the payload of -1; code that must tell a text from a
    // number has to look at the type.
    ScriptValue v(SVT_TEXT, 0xFFFFFFFFu, SVK_INT);
    v.text = ScriptText(t, length);
    return v;
}

// Float, text and reference types give none here; Cast deals with a float target before it calls
// this.
ScriptValue ScriptValue::OfType(int32_t t, int32_t v) {
    switch (t) {
    case SVT_BOOL: return Bool(v);
    case SVT_INT8: return Int8(v);
    case SVT_UINT8: return UInt8(v);
    case SVT_INT16: return Int16(v);
    case SVT_UINT16: return UInt16(v);
    case SVT_LITERAL: return Literal(v);
    case SVT_INT32: return Int32(v);
    case SVT_UINT32: return UInt32(static_cast<uint32_t>(v));
    default: return None();
    }
}

int ScriptValue::OperandSize(uint8_t operandKind) {
    switch (operandKind) {
    case 1: case 6: case 7: case 8: case 9: case 11: case 12:
        return 4;
    case 2: case 3:
        return 1;
    case 4: case 5:
        return 2;
    case 10:
        return -1;
    default:
        return 0;
    }
}

ScriptValue ScriptValue::Decode(uint8_t operandKind, const uint8_t* b) {
    uint32_t u32 = 0;
    if (OperandSize(operandKind) == 4) std::memcpy(&u32, b, 4);
    switch (operandKind) {
    // All 32 bits are tested, so 256 is true; Bool would cut it to its low byte, 0.
    case 1: return ScriptValue(SVT_BOOL, u32 != 0 ? 1u : 0u, SVK_INT);
    // The byte is stored without its sign: 0xFF becomes payload 255, which the operators read as
    // 255, while Cast and Assign narrow it by type to -1.
    case 2: return ScriptValue(SVT_INT8, b[0], SVK_INT);
    case 3: return ScriptValue(SVT_UINT8, b[0], SVK_INT);
    case 4: return ScriptValue(SVT_INT16, static_cast<uint32_t>(b[0] | (b[1] << 8)), SVK_INT);
    case 5: return ScriptValue(SVT_UINT16, static_cast<uint32_t>(b[0] | (b[1] << 8)), SVK_INT);
    case 6: case 7: case 8: return ScriptValue(operandKind, u32, SVK_INT);
    case 9: return ScriptValue(SVT_FLOAT, u32, SVK_FLOAT);
    case 10: return Text(reinterpret_cast<const char*>(b));
    case 11: case 12: return ScriptValue(SVT_REF, u32, SVK_REF);
    default: return ScriptValue(SVT_NONE, 0xFFFFFFFFu, SVK_NONE);
    }
}

// The base is added in unsigned arithmetic, so a negative one moves the index down; index 3 with
// base 100 refers to variable 103. It is added whatever kind was decoded, so only a variable
// operand belongs here.
ScriptValue ScriptValue::DecodeLocal(uint8_t operandKind, const uint8_t* bytes, int32_t localBase) {
    ScriptValue v = Decode(operandKind, bytes);
    v.payload += static_cast<uint32_t>(localBase);
    return v;
}

// Accessors

int32_t ScriptValue::ToInt32() const {
    // A float gives its bit pattern, not its number: 1.0 reads as 1065353216. Script_FloatToInt
    // gives the value.
    return type == SVT_REF ? ScriptMachine.GetVar(payload) : static_cast<int32_t>(payload);
}
uint32_t ScriptValue::ToUInt32() const {
    return static_cast<uint32_t>(ToInt32());
}
bool ScriptValue::ToBool() const {
    // A reference tests the whole number, anything else just the low byte: a variable holding 256
    // is true, a plain 256 false.
    return type == SVT_REF ? ScriptMachine.GetVar(payload) != 0 : (payload & 0xFF) != 0;
}
int8_t ScriptValue::ToInt8() const {
    return static_cast<int8_t>(ToInt32());
}
uint8_t ScriptValue::ToUInt8() const {
    return static_cast<uint8_t>(ToInt32());
}
int16_t ScriptValue::ToInt16() const {
    return static_cast<int16_t>(ToInt32());
}
uint16_t ScriptValue::ToUInt16() const {
    return static_cast<uint16_t>(ToInt32());
}
float ScriptValue::ToFloat() const {
    if (type == SVT_REF) return static_cast<float>(ScriptMachine.GetVar(payload));
    return PayloadFloat();
}
const char* ScriptValue::GetText() const {
    // The pointer is owned by the shared text and must not outlive the last value that holds it.
    return type == SVT_REF ? nullptr : text.c_str();
}

// Unary operators

ScriptValue ScriptValue::PostIncrement() const {
    if (kind != SVK_REF) return None();
    const int32_t old = ScriptMachine.GetVar(payload);
    ScriptMachine.SetVar(payload, static_cast<int32_t>(static_cast<uint32_t>(old) + 1u));
    // The old number replaces the reference, so the result cannot be assigned to.
    return Int32(old);
}

ScriptValue ScriptValue::PostDecrement() const {
    if (kind != SVK_REF) return None();
    const int32_t old = ScriptMachine.GetVar(payload);
    ScriptMachine.SetVar(payload, static_cast<int32_t>(static_cast<uint32_t>(old) - 1u));
    return Int32(old);
}

// A reference stays one, so reading it later gives the new number and it can still be assigned to.
void ScriptValue::PreIncrement() {
    if (kind != SVK_REF) {
        *this = None();
        return;
    }
    const int32_t old = ScriptMachine.GetVar(payload);
    ScriptMachine.SetVar(payload, static_cast<int32_t>(static_cast<uint32_t>(old) + 1u));
}

void ScriptValue::PreDecrement() {
    if (kind != SVK_REF) {
        *this = None();
        return;
    }
    const int32_t old = ScriptMachine.GetVar(payload);
    ScriptMachine.SetVar(payload, static_cast<int32_t>(static_cast<uint32_t>(old) - 1u));
}

ScriptValue ScriptValue::Plus() const {
    const Operand o = Read(*this);
    if (o.none) return None();
    return o.isFloat ? Float(o.f) : Int32(o.i);
}

ScriptValue ScriptValue::Negate() const {
    const Operand o = Read(*this);
    if (o.none) return None();
    return o.isFloat ? Float(-o.f) : Int32(static_cast<int32_t>(0u - static_cast<uint32_t>(o.i)));
}

ScriptValue ScriptValue::Not() const {
    const Operand o = Read(*this);
    if (o.none) return None();
    return Bool(Truth(o) ? 0 : 1);
}

ScriptValue ScriptValue::Complement() const {
    const Operand o = Read(*this);
    if (o.none) return None();
    if (o.isFloat) return Float(static_cast<float>(~Script_FloatToInt(o.f)));
    return Int32(~o.i);
}

// Goes by type, unlike the operators, and narrows the payload to the source's width before
// converting. Text and none sources give none, as do text and reference targets.
ScriptValue ScriptValue::Cast(int32_t t) const {
    if (t < SVT_BOOL || t > SVT_FLOAT) return None();
    // 64 bits hold both signed and unsigned sources: an SVT_UINT32 of 4294967295 cast to float
    // gives 4294967296.0, not -1.0.
    int64_t v = 0; // the source's integer value
    switch (type) {
    case SVT_BOOL:
        v = payload & 0xFF;
        if (t == SVT_BOOL) return Bool(static_cast<int32_t>(v));
        break;
    case SVT_INT8: v = static_cast<int8_t>(payload); break;
    case SVT_UINT8: v = static_cast<uint8_t>(payload); break;
    case SVT_INT16: v = static_cast<int16_t>(payload); break;
    case SVT_UINT16: v = static_cast<uint16_t>(payload); break;
    case SVT_LITERAL:
    case SVT_INT32: v = static_cast<int32_t>(payload); break;
    case SVT_UINT32: v = payload; break;
    case SVT_FLOAT: {
        const float f = PayloadFloat();
        if (t == SVT_BOOL) return Bool(f != 0.0f ? 1 : 0);
        if (t == SVT_FLOAT) return Float(f);
        // Truncation comes before the cut to width: 300.7 as SVT_UINT8 gives 300, then 44.
        return OfType(t, Script_FloatToInt(f));
    }
    case SVT_REF:
        if (t == SVT_INT32) return *this; // the reference stays on the stack
        v = ScriptMachine.GetVar(payload);
        break;
    default:
        return None();
    }
    if (t == SVT_BOOL) return Bool(v != 0 ? 1 : 0);
    if (t == SVT_FLOAT) return Float(static_cast<float>(v));
    return OfType(t, static_cast<int32_t>(Wrap(v)));
}

// Binary operators

ScriptValue ScriptValue::Multiply(const ScriptValue& r) const { return Arithmetic(*this, r, Arith::Mul); }
ScriptValue ScriptValue::Divide(const ScriptValue& r) const { return Arithmetic(*this, r, Arith::Div); }
ScriptValue ScriptValue::Add(const ScriptValue& r) const { return Arithmetic(*this, r, Arith::Add); }
ScriptValue ScriptValue::Subtract(const ScriptValue& r) const { return Arithmetic(*this, r, Arith::Sub); }
ScriptValue ScriptValue::Remainder(const ScriptValue& r) const { return Bitwise(*this, r, Bits::Mod); }
ScriptValue ScriptValue::ShiftLeft(const ScriptValue& r) const { return Bitwise(*this, r, Bits::Shl); }
ScriptValue ScriptValue::ShiftRight(const ScriptValue& r) const { return Bitwise(*this, r, Bits::Shr); }
ScriptValue ScriptValue::BitAnd(const ScriptValue& r) const { return Bitwise(*this, r, Bits::And); }
ScriptValue ScriptValue::BitXor(const ScriptValue& r) const { return Bitwise(*this, r, Bits::Xor); }
ScriptValue ScriptValue::BitOr(const ScriptValue& r) const { return Bitwise(*this, r, Bits::Or); }
ScriptValue ScriptValue::Less(const ScriptValue& r) const { return Compare(*this, r, Cmp::Lt); }
ScriptValue ScriptValue::Greater(const ScriptValue& r) const { return Compare(*this, r, Cmp::Gt); }
ScriptValue ScriptValue::LessEqual(const ScriptValue& r) const { return Compare(*this, r, Cmp::Le); }
ScriptValue ScriptValue::GreaterEqual(const ScriptValue& r) const { return Compare(*this, r, Cmp::Ge); }
ScriptValue ScriptValue::Equal(const ScriptValue& r) const { return Compare(*this, r, Cmp::Eq); }
ScriptValue ScriptValue::NotEqual(const ScriptValue& r) const { return Compare(*this, r, Cmp::Ne); }

ScriptValue ScriptValue::LogicalAnd(const ScriptValue& r) const {
    // Both sides are already values, so there is no short circuit: false && none gives none.
    const Operand l = Read(*this), o = Read(r);
    if (l.none || o.none) return None();
    return Bool(Truth(l) && Truth(o) ? 1 : 0);
}

ScriptValue ScriptValue::LogicalOr(const ScriptValue& r) const {
    const Operand l = Read(*this), o = Read(r);
    if (l.none || o.none) return None();
    return Bool(Truth(l) || Truth(o) ? 1 : 0);
}

// The assigning forms share the case of their base operator and compute only; storing is left to
// CompoundAssign.
ScriptValue ScriptValue_Binary(int op, const ScriptValue& l, const ScriptValue& r) {
    switch (op) {
    case SOP_MUL: case SOP_MUL_ASSIGN: return l.Multiply(r);
    case SOP_DIV: case SOP_DIV_ASSIGN: return l.Divide(r);
    case SOP_MOD: case SOP_MOD_ASSIGN: return l.Remainder(r);
    case SOP_ADD: case SOP_ADD_ASSIGN: return l.Add(r);
    case SOP_SUB: case SOP_SUB_ASSIGN: return l.Subtract(r);
    case SOP_SHL: case SOP_SHL_ASSIGN: return l.ShiftLeft(r);
    case SOP_SHR: case SOP_SHR_ASSIGN: return l.ShiftRight(r);
    case SOP_LT: return l.Less(r);
    case SOP_GT: return l.Greater(r);
    case SOP_LE: return l.LessEqual(r);
    case SOP_GE: return l.GreaterEqual(r);
    case SOP_EQ: return l.Equal(r);
    case SOP_NE: return l.NotEqual(r);
    case SOP_AND: case SOP_AND_ASSIGN: return l.BitAnd(r);
    case SOP_XOR: case SOP_XOR_ASSIGN: return l.BitXor(r);
    case SOP_OR: case SOP_OR_ASSIGN: return l.BitOr(r);
    default: return ScriptValue::None();
    }
}

// Assignments

void ScriptValue::Assign(const ScriptValue& r) {
    if (kind != SVK_REF) {
        *this = None();
        return;
    }
    if (&r == this) return;
    int32_t number = 0;
    // Variables hold 32-bit integers alone, so the right side is reduced by its type: 2.9 stores
    // 2, the text "abc" stores its length 3, and a reference stores a copy of the other variable's
    // number.
    switch (r.type) {
    case SVT_BOOL:
    case SVT_UINT8: number = static_cast<uint8_t>(r.payload); break;
    case SVT_INT8: number = static_cast<int8_t>(r.payload); break;
    case SVT_INT16: number = static_cast<int16_t>(r.payload); break;
    case SVT_UINT16: number = static_cast<uint16_t>(r.payload); break;
    case SVT_LITERAL:
    case SVT_INT32:
    case SVT_UINT32: number = static_cast<int32_t>(r.payload); break;
    case SVT_FLOAT: number = Script_FloatToInt(r.PayloadFloat()); break;
    case SVT_TEXT: number = static_cast<int32_t>(r.text.size()); break;
    case SVT_REF: number = ScriptMachine.GetVar(r.payload); break;
    // A none on the right stores nothing and also turns this side into none.
    default:
        *this = None();
        return;
    }
    ScriptMachine.SetVar(payload, number);
}

void ScriptValue::CompoundAssign(int op, const ScriptValue& r) {
    // With 2 in the variable, += 1.5 computes 3.5 and stores 3. If op is unknown, the none result
    // makes this value none and the variable keeps its number.
    const ScriptValue result = ScriptValue_Binary(op, *this, r);
    Assign(result);
}
