/*
 * Holds a script value as an integer, a float or one of two kinds of text, and converts it on
 * request. ScriptParam works out each conversion anew from its type, while ScriptParamEx keeps the
 * last converted result in a second ScriptParam, its cache. The cache's own type tells which
 * conversion it holds, so each setter of ScriptParamEx has to reset it after changing the value.
 */
#include "engine/data/ScriptParam.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <locale>
#include <sstream>

#include "engine/core/NumText.h"

namespace {

// Lenient integer of a text; unusable texts give 0.
int32_t TextToInt(const std::string& t) {
    // Keeps the low 32 bits, so a parsed 4294967297 gives 1 instead of saturating.
    return static_cast<int32_t>(static_cast<uint32_t>(TextToInt64(t.c_str(), false, nullptr)));
}

// A strict integer text that is no float text (0x1F, 0b101) is read as an
// integer; everything else through the float parser.
double TextToFloat(const std::string& t) {
    const char* s = t.c_str();
    if (IsFloatText(s, true) || !IsIntText(s, true)) return TextToDouble(s, false, nullptr);
    return static_cast<double>(TextToInt64(s, false, nullptr));
}

} // namespace

// The language leaves an out-of-range narrowing undefined: saturate.
float ScriptParam_NarrowFloat(double d) {
    // 1e39 becomes infinity. NaN fails both comparisons and passes through the cast.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

int32_t ScriptParam_FloatToInt(float value) {
    // 2^63: beyond it the 64-bit conversion yields the integer indefinite,
    // whose low 32 bits are 0.
    constexpr float kLimit = 9223372036854775808.0f;
    if (std::isnan(value) || value >= kLimit || value < -kLimit) return 0;
    // Wraps through 64 bits: 3000000000.0f gives -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

std::string ScriptParam_FloatText(float value) {
    // The forms the number-text parser reads back, so that a not-given
    // marker survives a trip through text.
    if (std::isnan(value)) return std::signbit(value) ? "-1.#IND" : "1.#QNAN";
    if (std::isinf(value)) return value > 0 ? "1.#INF" : "-1.#INF";
    std::ostringstream os;
    os.imbue(std::locale::classic());
    // The stream's default of six significant digits applies: 1234567.0f becomes "1.23457e+06".
    os << value;
    return os.str();
}

// ScriptParam

ScriptParam::ScriptParam() : type(SPT_NONE) {
    value.i = 0;
}

ScriptParam::ScriptParam(int32_t v) : type(SPT_INT) {
    value.i = v;
}

ScriptParam::ScriptParam(float v) : type(SPT_FLOAT) {
    value.f = v;
}

ScriptParam::ScriptParam(const char* t, bool secondKind)
    : type(secondKind ? SPT_TEXT2 : SPT_TEXT), text(t ? t : "") {
    value.i = 0;
}

ScriptParam::ScriptParam(const std::string& t, bool secondKind)
    : type(secondKind ? SPT_TEXT2 : SPT_TEXT), text(t) {
    value.i = 0;
}

ScriptParam::ScriptParam(const ScriptParam& other) : type(other.type), value(other.value), text(other.text) {}

ScriptParam::~ScriptParam() = default;

void ScriptParam::Assign(const ScriptParam& other) {
    if (&other == this) return;
    type = other.type;
    switch (type) {
    case SPT_INT:
    case SPT_FLOAT:
        value = other.value;
        text.clear();
        break;
    case SPT_TEXT:
    case SPT_TEXT2:
        // The old number stays in value, which the conversions do not read for text types.
        text = other.text;
        break;
    default:
        value = other.value;
        text = other.text;
        break;
    }
}

void ScriptParam::SetText(const std::string& t) {
    type = SPT_TEXT;
    text = t;
}

void ScriptParam::SetText(const char* t) {
    type = SPT_TEXT;
    text = t ? t : "";
}

void ScriptParam::SetFloat(float v) {
    type = SPT_FLOAT;
    value.f = v;
    text.clear();
}

void ScriptParam::SetInt(int32_t v) {
    type = SPT_INT;
    value.i = v;
    text.clear();
}

void ScriptParam::SetText(const std::string& t, bool secondKind) {
    type = secondKind ? SPT_TEXT2 : SPT_TEXT;
    text = t;
}

void ScriptParam::SetText(const char* t, bool secondKind) {
    type = secondKind ? SPT_TEXT2 : SPT_TEXT;
    text = t ? t : "";
}

int32_t ScriptParam::ToInt() {
    switch (type) {
    case SPT_INT:
        return value.i;
    case SPT_FLOAT:
        return ScriptParam_FloatToInt(value.f);
    case SPT_TEXT:
    case SPT_TEXT2:
        return TextToInt(text);
    default:
        return 0;
    }
}

// The two text kinds differ here: "0x1F" as SPT_TEXT is read as an integer and gives 31, while
// SPT_TEXT2 goes straight to the float parser.
double ScriptParam::ToFloat() {
    switch (type) {
    case SPT_INT:
        return static_cast<double>(value.i);
    case SPT_FLOAT:
        return static_cast<double>(value.f);
    case SPT_TEXT:
        return TextToFloat(text);
    case SPT_TEXT2:
        return TextToDouble(text.c_str(), false, nullptr);
    default:
        return 0.0;
    }
}

const char* ScriptParam::GetText() {
    return ToText().c_str();
}

// For a number this overwrites text on each call but leaves type alone, so the number stays the
// real value. The returned reference changes with the next setter or conversion to text.
const std::string& ScriptParam::ToText() {
    if (type == SPT_INT)
        text = std::to_string(value.i);
    else if (type == SPT_FLOAT)
        text = ScriptParam_FloatText(value.f);
    return text;
}

bool ScriptParam::IsInt() const {
    switch (type) {
    case SPT_INT:
        return true;
    case SPT_FLOAT: {
        float f = value.f;
        // The range test must come before the cast below, which is undefined for a float outside
        // int32_t. After it, 3.0 counts as an integer and 2.5 does not, as it comes back as 2.
        if (std::isnan(f) || f < -2147483648.0f || f >= 2147483648.0f) return false;
        return static_cast<float>(static_cast<int32_t>(f)) == f;
    }
    case SPT_TEXT:
        return IsIntText(text.c_str(), true);
    default:
        return false;
    }
}

bool ScriptParam::IsFloat() const {
    switch (type) {
    case SPT_INT:
    case SPT_FLOAT:
        return true;
    case SPT_TEXT:
        return IsFloatText(text.c_str(), true);
    default:
        return false;
    }
}

// ScriptParamEx

void ScriptParamEx::Assign(const ScriptParam& other) {
    ScriptParam::Assign(other);
    cache = ScriptParam();
}

void ScriptParamEx::AssignIfOther(const ScriptParam& other) {
    // Assigning a parameter to itself keeps the cache, which Assign would drop.
    if (&other == this) return;
    Assign(other);
}

void ScriptParamEx::SetText(const std::string& t) {
    ScriptParam::SetText(t);
    cache = ScriptParam();
}

void ScriptParamEx::SetText(const char* t) {
    ScriptParam::SetText(t);
    cache = ScriptParam();
}

void ScriptParamEx::SetFloat(float v) {
    ScriptParam::SetFloat(v);
    cache = ScriptParam();
}

void ScriptParamEx::SetInt(int32_t v) {
    ScriptParam::SetInt(v);
    cache = ScriptParam();
}

void ScriptParamEx::SetText(const std::string& t, bool secondKind) {
    ScriptParam::SetText(t, secondKind);
    cache = ScriptParam();
}

void ScriptParamEx::SetText(const char* t, bool secondKind) {
    ScriptParam::SetText(t, secondKind);
    cache = ScriptParam();
}

int32_t ScriptParamEx::ToInt() {
    if (type == SPT_INT) return value.i;
    // There is one cache for all conversions, so alternating ToInt and ToFloat on a text parses it
    // again every time.
    if (cache.GetType() == SPT_INT) return cache.ToInt();
    int32_t v = ScriptParam::ToInt();
    cache.SetInt(v);
    return v;
}

// Integers and texts lose precision here that the base class keeps: 16777217 gives 16777216.0, the
// nearest float.
double ScriptParamEx::ToFloat() {
    if (type == SPT_FLOAT) return static_cast<double>(value.f);
    if (cache.GetType() == SPT_FLOAT) return cache.ToFloat();
    if (type != SPT_INT && type != SPT_TEXT && type != SPT_TEXT2) {
        // With no value set, the cache takes an integer 0, which a following ToInt returns.
        cache.SetInt(0);
        return 0.0;
    }
    // The cache holds a single-precision value; answer the cached value from
    // the first call on so that every call agrees.
    cache.SetFloat(ScriptParam_NarrowFloat(ScriptParam::ToFloat()));
    return cache.ToFloat();
}

// A number's text lives in the cache, not in text. A later ToInt or ToFloat can reuse the cache
// and empty the returned string, so copy it first if it must last.
const std::string& ScriptParamEx::ToText() {
    if (type == SPT_TEXT || type == SPT_TEXT2) return text;
    if (cache.GetType() == SPT_TEXT) return cache.ToText();
    if (type == SPT_INT)
        cache.SetText(std::to_string(value.i));
    else if (type == SPT_FLOAT)
        cache.SetText(ScriptParam_FloatText(value.f));
    else
        cache.SetText("");
    return cache.ToText();
}
