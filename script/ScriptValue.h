// The tagged value of the script machine's value stack: an integer of some
// width, a float, a text or a reference to a script variable, with the
// operators of the instruction set. Variables hold only 32-bit integers;
// floats and texts live on the stack alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

enum ScriptValueType : int32_t {
    SVT_NONE = 0,
    SVT_BOOL = 1,
    SVT_INT8 = 2,
    SVT_UINT8 = 3,
    SVT_INT16 = 4,
    SVT_UINT16 = 5,
    SVT_LITERAL = 6, // a 32-bit literal of the code
    SVT_INT32 = 7,   // a computed 32-bit result
    SVT_UINT32 = 8,
    SVT_FLOAT = 9,
    SVT_TEXT = 10,
    SVT_REF = 11,
};

// The operand class the operators dispatch on.
enum ScriptValueKind : int32_t {
    SVK_NONE = 0,
    SVK_INT = 7, // types 1-8, and texts with payload -1
    SVK_FLOAT = 9,
    SVK_REF = 11,
};

// An immutable text shared between copies of a value.
class ScriptText {
  public:
    ScriptText() = default;
    ScriptText(const char* text, size_t length);
    ScriptText(const ScriptText& other) : rep(other.rep) {
        if (rep) ++rep->refs;
    }
    ScriptText(ScriptText&& other) noexcept : rep(other.rep) { other.rep = nullptr; }
    ScriptText& operator=(const ScriptText& other) {
        if (other.rep) ++other.rep->refs;
        Drop();
        rep = other.rep;
        return *this;
    }
    ScriptText& operator=(ScriptText&& other) noexcept {
        if (this != &other) {
            Drop();
            rep = other.rep;
            other.rep = nullptr;
        }
        return *this;
    }
    ~ScriptText() { Drop(); }

    const char* c_str() const { return rep ? rep->chars : ""; }
    size_t size() const { return rep ? rep->length : 0; }
    bool empty() const { return size() == 0; }

  private:
    struct Rep {
        uint32_t refs;
        uint32_t length;
        char chars[1];
    };
    void Drop() {
        if (rep && --rep->refs == 0) Free(rep);
        rep = nullptr;
    }
    static void Free(Rep* r);
    Rep* rep = nullptr;
};

class ScriptValue {
  public:
    ScriptValue() = default; // none
    ScriptValue(int32_t t, uint32_t p, int32_t k) : type(t), payload(p), kind(k) {}

    static ScriptValue None() { return ScriptValue(); }
    static ScriptValue Bool(int32_t v) { return ScriptValue(SVT_BOOL, static_cast<uint8_t>(v), SVK_INT); }
    static ScriptValue Int8(int32_t v) {
        return ScriptValue(SVT_INT8, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))), SVK_INT);
    }
    static ScriptValue UInt8(int32_t v) { return ScriptValue(SVT_UINT8, static_cast<uint8_t>(v), SVK_INT); }
    static ScriptValue Int16(int32_t v) {
        return ScriptValue(SVT_INT16, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))),
                           SVK_INT);
    }
    static ScriptValue UInt16(int32_t v) { return ScriptValue(SVT_UINT16, static_cast<uint16_t>(v), SVK_INT); }
    static ScriptValue Literal(int32_t v) { return ScriptValue(SVT_LITERAL, static_cast<uint32_t>(v), SVK_INT); }
    static ScriptValue Int32(int32_t v) { return ScriptValue(SVT_INT32, static_cast<uint32_t>(v), SVK_INT); }
    static ScriptValue UInt32(uint32_t v) { return ScriptValue(SVT_UINT32, v, SVK_INT); }
    static ScriptValue Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return ScriptValue(SVT_FLOAT, bits, SVK_FLOAT);
    }
    static ScriptValue Text(const char* text);
    static ScriptValue Text(const char* text, size_t length);
    static ScriptValue Ref(uint32_t index) { return ScriptValue(SVT_REF, index, SVK_REF); }
    // An integer of type t (1-8), cut to its width and widened back.
    static ScriptValue OfType(int32_t t, int32_t v);

    // Builds a value from an operand kind byte and the bytes after it, which
    // hold at least OperandSize (kind) bytes (a text: up to its zero byte).
    static ScriptValue Decode(uint8_t operandKind, const uint8_t* bytes);
    static ScriptValue DecodeLocal(uint8_t operandKind, const uint8_t* bytes, int32_t localBase);
    // Bytes after the kind byte that Decode reads; -1 for a text.
    static int OperandSize(uint8_t operandKind);

    // Accessors for the built-ins: a reference reads its variable, anything
    // else gives its payload as stored.
    bool ToBool() const;
    int8_t ToInt8() const;
    uint8_t ToUInt8() const;
    int16_t ToInt16() const;
    uint16_t ToUInt16() const;
    int32_t ToInt32() const;
    uint32_t ToUInt32() const;
    float ToFloat() const;
    // Null for a reference; the text (empty for non-texts) otherwise.
    const char* GetText() const;
    uint32_t GetPayload() const { return payload; }

    int32_t Type() const { return type; }
    int32_t Kind() const { return kind; }
    const ScriptText& TextValue() const { return text; }
    float PayloadFloat() const {
        float f;
        std::memcpy(&f, &payload, 4);
        return f;
    }

    // A state block restores the four fields as they were written.
    void SetRaw(int32_t t, uint32_t p, int32_t k) {
        type = t;
        payload = p;
        kind = k;
    }
    void SetText(const char* t, size_t length) { text = ScriptText(t, length); }
    // Becomes a number of the given type and kind, without text.
    void SetNumber(int32_t t, uint32_t p, int32_t k) {
        type = t;
        payload = p;
        kind = k;
        if (!text.empty()) text = ScriptText();
    }

    // Unary operators: the result replaces the operand on the stack.
    ScriptValue PostIncrement() const;
    ScriptValue PostDecrement() const;
    // The reference itself after the change; anything else becomes none.
    void PreIncrement();
    void PreDecrement();
    ScriptValue Plus() const;
    ScriptValue Negate() const;
    ScriptValue Not() const;
    ScriptValue Complement() const;
    ScriptValue Cast(int32_t t) const;

    // Binary operators (this OP right).
    ScriptValue Multiply(const ScriptValue& r) const;
    ScriptValue Divide(const ScriptValue& r) const;
    ScriptValue Remainder(const ScriptValue& r) const;
    ScriptValue Add(const ScriptValue& r) const;
    ScriptValue Subtract(const ScriptValue& r) const;
    ScriptValue ShiftLeft(const ScriptValue& r) const;
    ScriptValue ShiftRight(const ScriptValue& r) const;
    ScriptValue Less(const ScriptValue& r) const;
    ScriptValue Greater(const ScriptValue& r) const;
    ScriptValue LessEqual(const ScriptValue& r) const;
    ScriptValue GreaterEqual(const ScriptValue& r) const;
    ScriptValue Equal(const ScriptValue& r) const;
    ScriptValue NotEqual(const ScriptValue& r) const;
    ScriptValue BitAnd(const ScriptValue& r) const;
    ScriptValue BitXor(const ScriptValue& r) const;
    ScriptValue BitOr(const ScriptValue& r) const;
    ScriptValue LogicalAnd(const ScriptValue& r) const;
    ScriptValue LogicalOr(const ScriptValue& r) const;

    // Assignments store into the variable this value refers to; a left side
    // that is no reference becomes none and nothing is stored.
    void Assign(const ScriptValue& r);
    // op is an operator number 29-38 (multiply-assign … exclusive-or-assign).
    void CompoundAssign(int op, const ScriptValue& r);

  private:
    int32_t type = SVT_NONE;
    uint32_t payload = 0xFFFFFFFFu;
    int32_t kind = SVK_NONE;
    ScriptText text;
};

// Operator numbers of the instruction set.
enum ScriptOperator : uint8_t {
    SOP_POST_INC = 0,
    SOP_POST_DEC = 1,
    SOP_PRE_INC = 2,
    SOP_PRE_DEC = 3,
    SOP_PLUS = 4,
    SOP_NEGATE = 5,
    SOP_NOT = 6,
    SOP_COMPLEMENT = 7,
    SOP_CAST = 8,
    SOP_MUL = 9,
    SOP_DIV = 10,
    SOP_MOD = 11,
    SOP_ADD = 12,
    SOP_SUB = 13,
    SOP_SHL = 14,
    SOP_SHR = 15,
    SOP_LT = 16,
    SOP_GT = 17,
    SOP_LE = 18,
    SOP_GE = 19,
    SOP_EQ = 20,
    SOP_NE = 21,
    SOP_AND = 22,
    SOP_XOR = 23,
    SOP_OR = 24,
    SOP_ASSIGN = 28,
    SOP_MUL_ASSIGN = 29,
    SOP_DIV_ASSIGN = 30,
    SOP_MOD_ASSIGN = 31,
    SOP_ADD_ASSIGN = 32,
    SOP_SUB_ASSIGN = 33,
    SOP_SHL_ASSIGN = 34,
    SOP_SHR_ASSIGN = 35,
    SOP_AND_ASSIGN = 36,
    SOP_OR_ASSIGN = 37,
    SOP_XOR_ASSIGN = 38,
};

// The binary operator of number op (9-24; the base operator of 29-38), or none
// for any other number.
ScriptValue ScriptValue_Binary(int op, const ScriptValue& l, const ScriptValue& r);

// Integer arithmetic with fixed results where the machine's processor would
// trap: x / 0 and x % 0 give 0, INT32_MIN / -1 gives INT32_MIN and
// INT32_MIN % -1 gives 0; everything else wraps around.
int32_t Script_IntDivide(int32_t a, int32_t b);
int32_t Script_IntRemainder(int32_t a, int32_t b);
// Truncation toward zero of a float to 32 bits (the command containers' rule).
int32_t Script_FloatToInt(float f);
