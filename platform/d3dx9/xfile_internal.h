// Inside the .x reader: the container, the token streams, templates and the
// parsed tree of data objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/d3dx9/xfile_api.h"

namespace xfile {

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool ParseGuidText(std::string_view text, GUID* guid);
std::string GuidText(const GUID& guid);

// The file after its header, unpacked when it was compressed.
struct Body {
    bool binary = false;
    bool doubles = false; // 64-bit floats
    std::vector<std::uint8_t> unpacked;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
HRESULT OpenBody(const std::uint8_t* data, std::size_t size, Body* body);

enum class Tok : std::uint8_t {
    End,
    Error,
    Name,
    String,
    Integer,
    Float,
    Guid,
    OBrace,
    CBrace,
    OParen,
    CParen,
    OBracket,
    CBracket,
    OAngle,
    CAngle,
    Dot,
    Comma,
    Semicolon,
    Template,
    Array,
    Word,
    Dword,
    FloatType,
    Double,
    Char,
    Uchar,
    Sword,
    Sdword,
    Void,
    Lpstr,
    Unicode,
    Cstring,
};

struct Token {
    Tok kind = Tok::End;
    std::string_view text; // names, strings and keywords; points into the file
    std::int64_t integer = 0;
    double real = 0;
    GUID guid{};
};

class Lexer {
  public:
    Lexer(const Body& body);
    const Token& Peek();
    Token Next();
    // Where the next token starts, for error lines.
    std::string Where() const;
    const char* Error() const { return error_; }

    // Binary integer and float lists also hand out their values in bulk:
    // how many values of the list being read are left when the next token is
    // one of them (of `kind`, Integer or Float, and nothing peeked), where
    // they start, and skipping those taken.
    std::uint32_t ListLeft(Tok kind) const {
        return !peeked_ && binary_ && listKind_ == kind ? listLeft_ : 0;
    }
    const std::uint8_t* ListData() const { return p_ + pos_; }
    bool Doubles() const { return doubles_; }
    void SkipListValues(std::uint32_t n) {
        pos_ += static_cast<std::size_t>(n) * (listKind_ == Tok::Float && doubles_ ? 8 : 4);
        listLeft_ -= n;
    }

  private:
    Token Read();
    Token ReadText();
    Token ReadBinary();
    Token Fail(const char* why);

    const std::uint8_t* p_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    bool binary_;
    bool doubles_;
    // A binary integer or float list hands out its values one at a time.
    Tok listKind_ = Tok::End;
    std::uint32_t listLeft_ = 0;
    bool peeked_ = false;
    Token peek_;
    const char* error_ = "";
};

enum class Prim : std::uint8_t { Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String, Template };

struct Dim {
    std::uint32_t fixed = 0;
    int member = -1; // the count comes from this earlier member
};

struct Member {
    Prim prim = Prim::Dword;
    std::string typeName; // for Prim::Template
    std::string name;
    std::vector<Dim> dims;
};

enum class Restriction : std::uint8_t { Closed, Open, Listed };

struct Allowed {
    std::string name;
    bool hasGuid = false;
    GUID guid{};
};

struct Template {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    Restriction restriction = Restriction::Closed;
    std::vector<Allowed> allowed;
};

class TemplateSet {
  public:
    // Objects keep the template they were read with, even when a later
    // declaration of the same name replaces it here.
    std::shared_ptr<const Template> Find(std::string_view name) const;
    void Add(Template t);
    void Add(std::shared_ptr<const Template> t);

  private:
    std::vector<std::shared_ptr<const Template>> list_;
    std::unordered_map<std::string, int> byName_;
};

struct Node {
    std::shared_ptr<const Template> tmpl; // null for references
    GUID type{};
    std::string name;
    bool hasId = false;
    GUID id{};
    bool reference = false;
    GUID refId{};
    int target = -1; // resolved reference
    std::vector<std::uint8_t> data;
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<std::uint32_t> memberOffsets; // per top-level member, plus the end
    std::vector<int> children;
};

struct Document {
    TemplateSet templates;          // every template the file could use
    std::vector<Template> declared; // those the file itself declared
    std::vector<Node> nodes;
    std::vector<int> top;
};

// Parses a whole file (header included) into the document, whose templates
// start as the registered ones.
HRESULT ParseFile(const std::uint8_t* data, std::size_t size, Document* doc);

} // namespace xfile
