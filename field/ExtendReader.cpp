/*
 * Splits a script text into tokens and gives a parser checked ways to fetch numbers, words and
 * file names from it. ParseText keeps two copies of the text: Tokenize cuts the working one up
 * with zero bytes, while the untouched one still shows where lines end, and an offset means the
 * same place in both. Tokens point into the working copy and die when ParseText returns. The first
 * error is logged with its line and stops the token flow, so the parse fails even if the parser
 * goes on.
 */
#include "field/ExtendReader.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/NumText.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/codepage.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"

// 拡張データの記述が間違ってます。%s
const char EXTEND_MSG_SYNTAX[] =
    "\x92\x88\x8F\x88\xA5\xC7\xA9`\xA5\xBF\xA4\xCE\xD3\x9B\xCA\xF6\xA4\xAC\xE9g\xDF`"
    "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";

namespace {

// The position in this table is the keyword's number, so the order must match the enumeration that
// ends with EXTEND_NONE. A new keyword goes into both at the same place.
constexpr const char* kKeywords[EXTEND_NONE] = {
    "@texture",
    "@material",
    "@blend",
    "copy",
    "alpha",
    "add",
    "sub",
    "anti",
    "alpha2",
    "mask",
    "copym",
    "copya",
    "multi",
    "@layer",
    "@poket",
    "@clip",
    "@trans",
    "@water",
    "@reflect",
    "@bump",
    "@multi",
    "@scroll",
    "@anime",
    "@zbias",
    "@trace",
    "@effect_only",
    "@normal_light",
    "@title",
    "@bg_image",
    "@bg_color",
    "@bg_form",
    "flat",
    "pipe",
    "sphere",
    "landscape",
    "@sky",
    "@camera",
    "@camera_pos",
    "@camera_axis",
    "@camera_angle",
    "@camera_zoom",
    "@camera_speed",
    "@camera_offset",
    "@perspective",
    "@light",
    "@light_diffuse",
    "@light_specular",
    "@light_ambient",
    "@light_dir",
    "@ambient",
    "@specular",
    "@fog",
    "@shadow",
};

// One character on: a lead byte and the byte after it are one unit, unless
// that byte ends the text.
inline const char* Step(const char* p) {
    // A lead byte that is the last byte of the text counts as one, so the step lands on the
    // terminator and not beyond it.
    return (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(*p)) && p[1]) ? p + 2 : p + 1;
}
inline char* Step(char* p) {
    return const_cast<char*>(Step(static_cast<const char*>(p)));
}

// A single-byte character out of the set (a lead byte never is one).
inline bool IsDelimiter(const char* p, const char* delimiters) {
    if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(*p)) && p[1]) return false;
    // The test of *p comes first because strchr would also find the terminating zero and call the
    // end of the text a delimiter.
    return *p && std::strchr(delimiters, *p) != nullptr;
}

} // namespace

// The comparison ignores case. A null token or an unknown word gives EXTEND_NONE, which
// ExtendKeyword_Text answers with null.
int ExtendKeyword_Find(const char* token) {
    if (!token) return EXTEND_NONE;
    for (int i = 0; i < EXTEND_NONE; ++i)
        if (Plat_MbsICmp(token, kKeywords[i]) == 0) return i;
    return EXTEND_NONE;
}

const char* ExtendKeyword_Text(int keyword) {
    return keyword >= 0 && keyword < EXTEND_NONE ? kKeywords[keyword] : nullptr;
}

// Keeps the low 8 bits of each value and does not clamp: 300 becomes 44 and -1 becomes 255. Alpha
// is fixed at 255.
D3DCOLOR Extend_ColorARGB(int r, int g, int b) {
    return 0xFF000000u | (static_cast<DWORD>(r) & 255) << 16 | (static_cast<DWORD>(g) & 255) << 8 |
           (static_cast<DWORD>(b) & 255);
}

// Reads an optional sign and then digits up to the first other character: "12abc" gives 12, and a
// lone "-" gives 0.
int Extend_LeadingInt(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Held at 2147483648 so that long digit runs cannot overflow. That is one above the
        // largest int because the smallest one, -2147483648, needs it; the positive case is cut
        // back at the end.
        if (magnitude > int64_t{INT32_MAX} + 1) magnitude = int64_t{INT32_MAX} + 1;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(value > INT32_MAX ? INT32_MAX : value);
}

float Extend_LeadingNumber(const char* token) {
    // The engine's number texts read like the C runtime's atof: a decimal
    // prefix, with its special texts for infinity and NaN.
    const double value = TextToDouble(token, false, nullptr);
    // A double beyond the float range becomes infinity here instead of going through an undefined
    // conversion. NaN fails both comparisons and passes on as NaN.
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

// Replaces the model file's extension by the suffix and ".txt": "data/a.b/unit.x" with "_e" gives
// "data/a.b/unit_e.txt". The dot in the folder name is not taken, because the search for it starts
// at the file name.
std::string ExtendText_Path(const char* modelPath, const char* suffix) {
    // The file name starts after the last separator; its extension at the
    // last dot within it. A trail byte is never taken for either.
    const char* name = modelPath;
    for (const char* p = modelPath; *p; p = Step(p))
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    const char* dot = nullptr;
    for (const char* p = name; *p; p = Step(p))
        if (*p == '.') dot = p;
    const size_t stem = dot ? static_cast<size_t>(dot - modelPath) : std::strlen(modelPath);
    return std::string(modelPath, stem) + suffix + ".txt";
}

// The "*" stands for the file in error messages when text is parsed without Load.
CExtendReader::CExtendReader(const char* className)
    : ClassName(className), FilePath("*"), TextStart(nullptr), Current(nullptr), PushedBack(0),
      Cursor(nullptr), ErrorLogged(false) {}

CExtendReader::~CExtendReader() = default;

void CExtendReader::LogError(const char* line) {
    Log_Printf("%s", line);
}

const char* CExtendReader::Delimiters() const {
    // Commas count the same as blanks and line breaks, and runs of them collapse: "1,,2" and "1 2"
    // give the same two tokens.
    return ", \t\r\n";
}

bool CExtendReader::IsComment(const char* token) const {
    return token[0] == '/' && token[1] == '/';
}

bool CExtendReader::IsKeyword(const char* token) const {
    return token[0] == '@';
}

bool CExtendReader::IsNumberStart(const char* token) const {
    return (token[0] >= '0' && token[0] <= '9') || token[0] == '+' || token[0] == '-';
}

// Differs from IsNumberStart only by the dot, so ".5" is accepted as a number but not as an
// integer. "1.5" passes as an integer and is read as 1.
bool CExtendReader::IsNumberChar(const char* token) const {
    return IsNumberStart(token) || token[0] == '.';
}

// An empty file fails like a missing one, without a log line here and with the old FilePath kept.
// The block has to be freed on each way out.
bool CExtendReader::Load(const char* path) {
    DWORD size = 0;
    void* block = File_Load(path, &size, 0);
    if (!block || !size) {
        if (block) LocalFree(block);
        return false;
    }
    FilePath = path;
    const bool ok = ParseText(static_cast<const char*>(block), size);
    LocalFree(block);
    return ok;
}

bool CExtendReader::ParseText(const char* text, size_t size) {
    // The two extra zero bytes let the last token end at the text's end and the cursor still stand
    // on a zero: with 10 bytes, the terminator is at 10 and the cursor at 11.
    std::vector<char> working(size + 2, '\0');
    if (size) std::memcpy(working.data(), text, size);
    // Must be copied before the first Tokenize call, which starts overwriting line breaks.
    Pristine = working;
    TextStart = working.data();
    PushedBack = 0;
    ErrorLogged = false;
    Current = Tokenize(TextStart);
    SkipComments();
    bool ok = Parse(Current);
    ok = ok && !ErrorLogged;
    // The tokens lived in the working copy.
    TextStart = Current = Cursor = nullptr;
    return ok;
}

// Works like strtok: a start begins there, null goes on from the cursor. A quoted part is one
// token without its quotes, so "a b" stays whole and "" gives an empty token.
char* CExtendReader::Tokenize(char* start) {
    if (start) Cursor = start;
    char* p = Cursor;
    if (!p || !*p) {
        Cursor = nullptr;
        return nullptr;
    }
    const char* delimiters = Delimiters();
    while (*p && IsDelimiter(p, delimiters))
        p = Step(p);
    if (!*p) {
        Cursor = nullptr;
        return nullptr;
    }
    char* token;
    char* end;
    if (*p == '"') {
        token = end = p + 1;
        // A quote that never closes runs to the end of the text.
        while (*end && *end != '"')
            end = Step(end);
    } else {
        token = end = p;
        while (*end && !IsDelimiter(end, delimiters))
            end = Step(end);
    }
    // The text is followed by two zero bytes, so the byte after the
    // terminator is always inside the copy.
    *end = '\0';
    Cursor = end + 1;
    return token;
}

bool CExtendReader::FindLineEnd(size_t from, size_t* end) const {
    // Leaves out the two zero bytes added by ParseText.
    const size_t size = Pristine.size() < 2 ? 0 : Pristine.size() - 2;
    const char* base = Pristine.data();
    for (const char* p = base + from; p < base + size; p = Step(p)) {
        if (*p == '\r' || *p == '\n') {
            *end = static_cast<size_t>(p - base);
            return true;
        }
    }
    return false;
}

// The line end and the line break's length: CR LF counts as one break.
size_t CExtendReader::LineBreakLength(size_t end) const {
    // Looking one byte past the line end is within bounds because of the zero bytes at the end.
    return (Pristine[end] == '\r' && Pristine[end + 1] == '\n') ? 2 : 1;
}

// A token starts on a character, so the first line end from it on is its
// line's: no walk from the start of the text for every comment.
bool CExtendReader::NextLineStart(size_t offset, size_t* next) const {
    size_t end = 0;
    if (!FindLineEnd(offset, &end)) return false;
    *next = end + LineBreakLength(end);
    return true;
}

// Walks the line breaks from the top until one lies at or after the offset. In "a", CR, LF, "b",
// offset 3 is past the break at 1, so the line is 2. An offset of SIZE_MAX runs through them all
// and gives the last line.
int CExtendReader::LineOf(size_t offset) const {
    int line = 1;
    size_t start = 0, end = 0;
    while (FindLineEnd(start, &end) && offset > end) {
        ++line;
        start = end + LineBreakLength(end);
    }
    return line;
}

// The rest of a comment line is found in the untouched copy, since the break after the comment's
// first token may already be a zero in the working one. It loops because the next line can be a
// comment too.
void CExtendReader::SkipComments() {
    while (Current && IsComment(Current)) {
        size_t next = 0;
        // A comment on the last line has no break after it, so the text ends there.
        if (!NextLineStart(static_cast<size_t>(Current - TextStart), &next)) {
            Current = nullptr;
            Cursor = nullptr;
            return;
        }
        Current = Tokenize(TextStart + next);
    }
}

// Returns null at the end of the text and also after an error, so a parser that loops until null
// stops in both cases.
char* CExtendReader::NextToken() {
    if (PushedBack) {
        PushedBack = 0;
        return Current;
    }
    if (!TextStart || ErrorLogged) return Current = nullptr;
    Current = Tokenize(nullptr);
    SkipComments();
    return Current;
}

// Only sets a flag, as Current still holds the token. One token can be given back, not two.
int CExtendReader::UngetToken() {
    PushedBack = 1;
    return 1;
}

// Later errors are dropped, so the log shows the first cause and not what follows from it. The
// result is always false, which lets callers return it directly.
bool CExtendReader::Error(const char* format, ...) {
    if (ErrorLogged) return false;
    ErrorLogged = true;
    // Without a current token, as at the end of the text, this offset makes LineOf report the last
    // line.
    const size_t offset = (Current && TextStart) ? static_cast<size_t>(Current - TextStart) : SIZE_MAX;
    char head[64];
    std::snprintf(head, sizeof head, "): line(%d): ", LineOf(offset));
    std::string line = ClassName + ": error: file(" + FilePath + head;
    va_list args;
    va_start(args, format);
    line += Log_FormatV(format, args);
    va_end(args);
    LogError(line.c_str());
    return false;
}

// A missing token, like a wrong one, is an error here, and value is then left unchanged. The
// message must hold a %s for the token.
bool CExtendReader::ArgInt(int& value, const char* message) {
    const char* token = NextToken();
    if (!token) return Error(message, "null");
    if (!IsNumberStart(token)) return Error(message, token);
    value = Extend_LeadingInt(token);
    return true;
}

bool CExtendReader::ArgNumber(float& value, const char* message) {
    const char* token = NextToken();
    if (!token) return Error(message, "null");
    if (!IsNumberChar(token)) return Error(message, token);
    value = Extend_LeadingNumber(token);
    return true;
}

// The word points into the working copy, so a caller that needs it after parsing has to copy it,
// as ArgFileName does.
bool CExtendReader::ArgWord(const char*& word, const char* message) {
    const char* token = NextToken();
    if (!token) return Error(message, "null");
    if (IsKeyword(token)) return Error(message, token);
    word = token;
    return true;
}

bool CExtendReader::ArgFileName(std::string& name, const char* message) {
    const char* word = nullptr;
    if (!ArgWord(word, message)) return false;
    // The name is joined onto a data folder later: keep it inside the game's folders.
    if (File_LeavesGameFolders(word)) return Error(message, word);
    name = word;
    return true;
}

// The end of the text or a keyword means the argument was left out; the keyword is given back so
// that the parser reads it next. Any other token that is no number is an error, and value keeps
// its default unless ARG_GIVEN is returned.
CExtendReader::ArgResult CExtendReader::OptInt(int& value, const char* message) {
    const char* token = NextToken();
    if (!token) return ARG_ABSENT;
    if (IsKeyword(token)) {
        UngetToken();
        return ARG_ABSENT;
    }
    if (!IsNumberStart(token)) {
        Error(message, token);
        return ARG_WRONG;
    }
    value = Extend_LeadingInt(token);
    return ARG_GIVEN;
}

CExtendReader::ArgResult CExtendReader::OptNumber(float& value, const char* message) {
    const char* token = NextToken();
    if (!token) return ARG_ABSENT;
    if (IsKeyword(token)) {
        UngetToken();
        return ARG_ABSENT;
    }
    if (!IsNumberChar(token)) {
        Error(message, token);
        return ARG_WRONG;
    }
    value = Extend_LeadingNumber(token);
    return ARG_GIVEN;
}
