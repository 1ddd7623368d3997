// The two token streams of the .x format: text and binary.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/d3dx9/xfile_internal.h"

namespace xfile {

namespace {

// Token numbers of the binary form.
enum : unsigned {
    // These values are stored in the file as 16-bit numbers, so they must not be renumbered. They
    // are separate from the values of Tok, and ReadBinary maps one to the other.
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOBrace = 10,
    kCBrace = 11,
    kOParen = 12,
    kCParen = 13,
    kOBracket = 14,
    kCBracket = 15,
    kOAngle = 16,
    kCAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUchar = 45,
    kSword = 46,
    kSdword = 47,
    kVoid = 48,
    kLpstr = 49,
    kUnicode = 50,
    kCstring = 51,
    kArray = 52,
};

struct Keyword {
    const char* text;
    Tok kind;
};
// Matching is exact, including case, so "Template" or "dword" stays an ordinary name. BYTE and
// STRING are second spellings of UCHAR and LPSTR.
constexpr Keyword kKeywords[] = {
    {"template", Tok::Template}, {"TEMPLATE", Tok::Template}, {"array", Tok::Array},
    {"ARRAY", Tok::Array},       {"WORD", Tok::Word},         {"DWORD", Tok::Dword},
    {"FLOAT", Tok::FloatType},   {"DOUBLE", Tok::Double},     {"CHAR", Tok::Char},
    {"UCHAR", Tok::Uchar},       {"BYTE", Tok::Uchar},        {"SWORD", Tok::Sword},
    {"SDWORD", Tok::Sdword},     {"VOID", Tok::Void},         {"LPSTR", Tok::Lpstr},
    {"STRING", Tok::Lpstr},      {"UNICODE", Tok::Unicode},   {"CSTRING", Tok::Cstring},
};

// Bytes from 0x80 up count as letters, so names with non-ASCII characters stay in one piece.
bool NameStart(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
// Dots and hyphens may continue a name but not start one, so "a.b" is a single name and not three
// tokens.
bool NameChar(std::uint8_t c) {
    return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool Digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Keeps only a pointer to the body's bytes, and names and strings are views into them. The bytes
// must therefore outlive the lexer and any token whose text is still used.
Lexer::Lexer(const Body& body)
    : p_(body.data), size_(body.size), binary_(body.binary), doubles_(body.doubles) {}

// Reading ahead moves pos_ past the held token, which is why ListLeft reports nothing while one is
// held. The returned reference shows a new token after a later Peek has to read again.
const Token& Lexer::Peek() {
    if (!peeked_) {
        peek_ = Read();
        peeked_ = true;
    }
    return peek_;
}

Token Lexer::Next() {
    if (peeked_) {
        peeked_ = false;
        return peek_;
    }
    return Read();
}

// Binary offsets count from the start of the unpacked body, not from the start of the file.
std::string Lexer::Where() const {
    char s[48];
    if (binary_)
        std::snprintf(s, sizeof(s), "offset %zu", pos_);
    else
        std::snprintf(s, sizeof(s), "line %zu", line_);
    return s;
}

// Keeps the pointer, not a copy, so the reason has to be a string literal or live as long. In
// text, pos_ stays on the offending token, so reading again fails again.
Token Lexer::Fail(const char* why) {
    error_ = why;
    Token t;
    t.kind = Tok::Error;
    return t;
}

Token Lexer::Read() {
    return binary_ ? ReadBinary() : ReadText();
}

Token Lexer::ReadText() {
    // Blanks, line ends and comments.
    for (;;) {
        if (pos_ >= size_) return Token{};
        const std::uint8_t c = p_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0 || c == 0x1A) {
            // Zero bytes and 0x1A, the old DOS end-of-file mark, count as blanks, so padding after
            // the text is no error.
            ++pos_;
        } else if (c == '#' || (c == '/' && pos_ + 1 < size_ && p_[pos_ + 1] == '/')) {
            // Stops on the line end without taking it, so that the branch above counts the line.
            while (pos_ < size_ && p_[pos_] != '\n')
                ++pos_;
        } else {
            break;
        }
    }
    Token t;
    const std::uint8_t c = p_[pos_];
    // Zero stands for no next character. It is neither a digit nor a dot, so the tests below need
    // no bounds check of their own.
    const std::uint8_t next = pos_ + 1 < size_ ? p_[pos_ + 1] : 0;
    switch (c) {
    case '{':
        t.kind = Tok::OBrace;
        ++pos_;
        return t;
    case '}':
        t.kind = Tok::CBrace;
        ++pos_;
        return t;
    case '(':
        t.kind = Tok::OParen;
        ++pos_;
        return t;
    case ')':
        t.kind = Tok::CParen;
        ++pos_;
        return t;
    case '[':
        t.kind = Tok::OBracket;
        ++pos_;
        return t;
    case ']':
        t.kind = Tok::CBracket;
        ++pos_;
        return t;
    case ',':
        t.kind = Tok::Comma;
        ++pos_;
        return t;
    case ';':
        t.kind = Tok::Semicolon;
        ++pos_;
        return t;
    default:
        break;
    }
    // Must come before the number test: ".5" is a float, while a dot with no digit after it is a
    // token of its own.
    if (c == '.' && !Digit(next)) {
        t.kind = Tok::Dot;
        ++pos_;
        return t;
    }
    if (c == '<') {
        std::size_t end = pos_ + 1;
        // The search gives up after 64 bytes, so a missing bracket does not scan the rest of the
        // file.
        while (end < size_ && end - pos_ < 64 && p_[end] != '>')
            ++end;
        if (end >= size_ || p_[end] != '>') return Fail("unterminated GUID");
        std::string_view text(reinterpret_cast<const char*>(p_ + pos_ + 1), end - pos_ - 1);
        // Blanks inside the brackets are trimmed because ParseGuidText wants exactly 36
        // characters.
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        if (!ParseGuidText(text, &t.guid)) return Fail("malformed GUID");
        t.kind = Tok::Guid;
        pos_ = end + 1;
        return t;
    }
    if (c == '"') {
        std::size_t end = pos_ + 1;
        // There are no escapes: the next quote ends the string, even after a backslash. Strings
        // may span lines, so their line ends are counted here.
        while (end < size_ && p_[end] != '"') {
            if (p_[end] == '\n') ++line_;
            ++end;
        }
        if (end >= size_) return Fail("unterminated string");
        t.kind = Tok::String;
        t.text = std::string_view(reinterpret_cast<const char*>(p_ + pos_ + 1), end - pos_ - 1);
        pos_ = end + 1;
        return t;
    }
    if (Digit(c) || c == '.' || ((c == '-' || c == '+') && (Digit(next) || next == '.'))) {
        std::size_t end = pos_ + 1;
        bool real = c == '.';
        // Gathers characters loosely and leaves the checking to from_chars, which must use them
        // all. "1.2.3" is gathered whole, but conversion stops after "1.2", so it is refused. A
        // sign is taken only right after an exponent letter, as in "1e-5".
        while (end < size_) {
            const std::uint8_t d = p_[end];
            if (d == '.' || d == 'e' || d == 'E') {
                real = true;
            } else if ((d == '-' || d == '+') && (p_[end - 1] == 'e' || p_[end - 1] == 'E')) {
            } else if (!Digit(d)) {
                break;
            }
            ++end;
        }
        // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
        const char* first = reinterpret_cast<const char*>(p_ + pos_ + (c == '+' ? 1 : 0));
        const char* last = reinterpret_cast<const char*>(p_ + end);
        if (real) {
            auto [ptr, ec] = std::from_chars(first, last, t.real);
            if (ec != std::errc() || ptr != last) return Fail("malformed number");
            t.kind = Tok::Float;
        } else {
            auto [ptr, ec] = std::from_chars(first, last, t.integer);
            // The range joins signed and unsigned 32-bit values. Both -1 and 4294967295 pass and
            // remain different numbers in the 64-bit field.
            if (ec != std::errc() || ptr != last || t.integer < -2147483648LL || t.integer > 4294967295LL)
                return Fail("integer out of range");
            t.kind = Tok::Integer;
        }
        pos_ = end;
        return t;
    }
    if (NameStart(c)) {
        std::size_t end = pos_ + 1;
        while (end < size_ && NameChar(p_[end]))
            ++end;
        t.text = std::string_view(reinterpret_cast<const char*>(p_ + pos_), end - pos_);
        t.kind = Tok::Name;
        // A keyword changes only the kind. The text keeps the spelling found in the file.
        for (const Keyword& k : kKeywords)
            if (t.text == k.text) t.kind = k.kind;
        pos_ = end;
        return t;
    }
    return Fail("unexpected character");
}

// Works through an open list first and otherwise reads a 16-bit token number. A list header yields
// no token itself: it sets the list state and the loop goes round again.
Token Lexer::ReadBinary() {
    Token t;
    // Moves pos_ only on success, so a failed read leaves the position as it was.
    auto u32 = [&](std::uint32_t* v) {
        if (size_ - pos_ < 4) return false;
        *v = static_cast<std::uint32_t>(p_[pos_]) | (static_cast<std::uint32_t>(p_[pos_ + 1]) << 8) |
             (static_cast<std::uint32_t>(p_[pos_ + 2]) << 16) |
             (static_cast<std::uint32_t>(p_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    };
    for (;;) {
        if (listLeft_ > 0) {
            --listLeft_;
            if (listKind_ == Tok::Integer) {
                std::uint32_t v = 0;
                u32(&v); // the list's size was checked when it began
                t.kind = Tok::Integer;
                // List values are taken as unsigned, so the bytes FF FF FF FF give 4294967295,
                // where the text form can also give -1.
                t.integer = v;
            } else if (doubles_) {
                // Copied bytewise because the value may sit at an unaligned address. The bytes are
                // used in the machine's own order, so this relies on a little-endian one.
                std::memcpy(&t.real, p_ + pos_, 8);
                pos_ += 8;
                t.kind = Tok::Float;
            } else {
                float f;
                std::memcpy(&f, p_ + pos_, 4);
                pos_ += 4;
                t.real = f;
                t.kind = Tok::Float;
            }
            return t;
        }
        // The data may end only between tokens; a single leftover byte is an error.
        if (pos_ >= size_) return Token{};
        if (size_ - pos_ < 2) return Fail("token cut short");
        const unsigned token = p_[pos_] | (p_[pos_ + 1] << 8);
        pos_ += 2;
        std::uint32_t n = 0;
        switch (token) {
        case kName:
        case kString:
            // The length is compared with what remains after the length field itself, since u32
            // has already moved pos_.
            if (!u32(&n) || n > size_ - pos_) return Fail("name or string runs past the end");
            t.kind = token == kName ? Tok::Name : Tok::String;
            t.text = std::string_view(reinterpret_cast<const char*>(p_ + pos_), n);
            pos_ += n;
            if (token == kString) {
                // The terminator is documented as a 32-bit token; a 16-bit one is accepted too.
                std::uint32_t term = 0;
                const std::size_t at = pos_;
                if (u32(&term) && (term == kSemicolon || term == kComma)) return t;
                // The wider read may have taken four bytes, so go back before trying two. With 14
                // 00 0A 00 the 32-bit value is 0x000A0014, which is no terminator. The 16-bit
                // value is 20, a semicolon, and 0A 00 is left to be read as an opening brace.
                pos_ = at;
                if (size_ - pos_ >= 2) {
                    term = p_[pos_] | (p_[pos_ + 1] << 8);
                    if (term == kSemicolon || term == kComma) {
                        pos_ += 2;
                        return t;
                    }
                }
                return Fail("string without terminator");
            }
            return t;
        case kInteger:
            if (!u32(&n)) return Fail("integer cut short");
            t.kind = Tok::Integer;
            t.integer = n;
            return t;
        case kGuid:
            // One check covers all 16 bytes, so the u32 below cannot fail: it takes 4, and the
            // remaining 12 are skipped together.
            if (size_ - pos_ < 16) return Fail("GUID cut short");
            u32(&t.guid.Data1);
            t.guid.Data2 = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
            t.guid.Data3 = static_cast<WORD>(p_[pos_ + 2] | (p_[pos_ + 3] << 8));
            std::memcpy(t.guid.Data4, p_ + pos_ + 4, 8);
            pos_ += 12;
            t.kind = Tok::Guid;
            return t;
        case kIntegerList:
        case kFloatList: {
            if (!u32(&n)) return Fail("list cut short");
            const std::size_t width = token == kIntegerList ? 4 : (doubles_ ? 8 : 4);
            // Dividing the remaining size avoids the overflow that multiplying a large count by
            // the width could cause. This one check also covers the later reads, which do not test
            // the bounds again.
            if (n > (size_ - pos_) / width) return Fail("list runs past the end");
            listKind_ = token == kIntegerList ? Tok::Integer : Tok::Float;
            listLeft_ = n;
            // An empty list leaves listLeft_ at zero, so the loop simply goes on to the token
            // after it.
            continue;
        }
        case kOBrace:
            t.kind = Tok::OBrace;
            return t;
        case kCBrace:
            t.kind = Tok::CBrace;
            return t;
        case kOParen:
            t.kind = Tok::OParen;
            return t;
        case kCParen:
            t.kind = Tok::CParen;
            return t;
        case kOBracket:
            t.kind = Tok::OBracket;
            return t;
        case kCBracket:
            t.kind = Tok::CBracket;
            return t;
        case kOAngle:
            t.kind = Tok::OAngle;
            return t;
        case kCAngle:
            t.kind = Tok::CAngle;
            return t;
        case kDot:
            t.kind = Tok::Dot;
            return t;
        case kComma:
            t.kind = Tok::Comma;
            return t;
        case kSemicolon:
            t.kind = Tok::Semicolon;
            return t;
        case kTemplate:
            t.kind = Tok::Template;
            // Keyword tokens carry no text in the binary form, so the usual spelling is filled in
            // from a literal and both forms give the parser a readable word.
            t.text = "template";
            return t;
        case kWord:
            t.kind = Tok::Word;
            t.text = "WORD";
            return t;
        case kDword:
            t.kind = Tok::Dword;
            t.text = "DWORD";
            return t;
        case kFloat:
            t.kind = Tok::FloatType;
            t.text = "FLOAT";
            return t;
        case kDouble:
            t.kind = Tok::Double;
            t.text = "DOUBLE";
            return t;
        case kChar:
            t.kind = Tok::Char;
            t.text = "CHAR";
            return t;
        case kUchar:
            t.kind = Tok::Uchar;
            t.text = "UCHAR";
            return t;
        case kSword:
            t.kind = Tok::Sword;
            t.text = "SWORD";
            return t;
        case kSdword:
            t.kind = Tok::Sdword;
            t.text = "SDWORD";
            return t;
        case kVoid:
            t.kind = Tok::Void;
            t.text = "VOID";
            return t;
        case kLpstr:
            t.kind = Tok::Lpstr;
            t.text = "STRING";
            return t;
        case kUnicode:
            t.kind = Tok::Unicode;
            t.text = "UNICODE";
            return t;
        case kCstring:
            t.kind = Tok::Cstring;
            t.text = "CSTRING";
            return t;
        case kArray:
            t.kind = Tok::Array;
            t.text = "array";
            return t;
        default:
            // Steps back over the number so that Where reports the offset of the unknown token
            // itself.
            pos_ -= 2;
            return Fail("unknown binary token");
        }
    }
}

} // namespace xfile
