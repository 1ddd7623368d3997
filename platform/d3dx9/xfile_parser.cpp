// Templates and data objects of an .x file, in either token stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3dx9/xfile_internal.h"

namespace xfile {

// Null tells the caller that the name is unknown. A hit is returned as shared ownership, so the
// template outlives a later replacement in the set.
std::shared_ptr<const Template> TemplateSet::Find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : list_[static_cast<std::size_t>(it->second)];
}

void TemplateSet::Add(Template t) {
    Add(std::make_shared<const Template>(std::move(t)));
}

// A repeated name overwrites the earlier template in its own slot, so indices already held in
// byName_ stay right. Objects built from the replaced template still own it through their shared
// pointer.
void TemplateSet::Add(std::shared_ptr<const Template> shared) {
    const auto it = byName_.find(shared->name);
    if (it != byName_.end()) {
        list_[static_cast<std::size_t>(it->second)] = std::move(shared);
        return;
    }
    // The size before the push is the slot the template is about to take, and the name must be
    // read before shared is moved from, so these two lines can't be swapped.
    byName_.emplace(shared->name, static_cast<int>(list_.size()));
    list_.push_back(std::move(shared));
}

namespace {

// These are the types that can size an array. ParseMember uses the test to accept a count member
// and ReadData uses it to record one, so both must agree.
bool IsIntegerPrim(Prim p) {
    return p == Prim::Word || p == Prim::Dword || p == Prim::Sword || p == Prim::Sdword || p == Prim::Char ||
           p == Prim::Uchar;
}

// Both string keywords collapse into Prim::String. On false, *prim is left untouched and the
// caller reports the bad type.
bool PrimOf(Tok kind, Prim* prim) {
    switch (kind) {
    case Tok::Word:
        *prim = Prim::Word;
        return true;
    case Tok::Dword:
        *prim = Prim::Dword;
        return true;
    case Tok::FloatType:
        *prim = Prim::Float;
        return true;
    case Tok::Double:
        *prim = Prim::Double;
        return true;
    case Tok::Char:
        *prim = Prim::Char;
        return true;
    case Tok::Uchar:
        *prim = Prim::Uchar;
        return true;
    case Tok::Sword:
        *prim = Prim::Sword;
        return true;
    case Tok::Sdword:
        *prim = Prim::Sdword;
        return true;
    case Tok::Lpstr:
    case Tok::Cstring:
        *prim = Prim::String;
        return true;
    default:
        return false;
    }
}

// Keywords may also serve as object names.
bool IsNameLike(Tok kind) {
    // The range test depends on the order of the Tok enumerators: a type keyword placed outside
    // Template..Cstring would stop working as a name.
    return kind == Tok::Name || (kind >= Tok::Template && kind <= Tok::Cstring);
}

// The raw bytes of the GUID become the key. The length is passed explicitly, so zero bytes inside
// it don't cut the key short.
std::string GuidKey(const GUID& g) {
    return std::string(reinterpret_cast<const char*>(&g), sizeof(GUID));
}

// A recursive descent parser meant for one Run over one document. Objects go into doc_.nodes and
// refer to each other by index. The step and byte totals run across the whole input and are not
// reset between objects.
class Parser {
  public:
    // The work limit grows with the input: a body of 1,000 bytes allows 2 * 1,000 + 4,096 = 6,096
    // steps.
    Parser(Lexer& lexer, Document& doc, std::size_t inputSize)
        : lx_(lexer), doc_(doc), stepLimit_(2 * inputSize + 4096) {}

    // Templates must come before the objects that use them, because ParseObject looks its template
    // up at once. References are linked only after the end of input, so they may name objects that
    // come later. On failure the document keeps whatever was parsed so far.
    HRESULT Run() {
        for (;;) {
            const Token& t = lx_.Peek();
            if (t.kind == Tok::End) break;
            HRESULT hr;
            if (t.kind == Tok::Template) {
                hr = ParseTemplate();
            } else if (t.kind == Tok::Name) {
                int index = -1;
                hr = ParseObject(nullptr, 1, &index);
                // Only outermost objects are listed here; nested ones are reached through the
                // children of their parent.
                if (SUCCEEDED(hr)) doc_.top.push_back(index);
            } else {
                return Fail(D3DXFERR_PARSEERROR, "expected a template or a data object");
            }
            if (FAILED(hr)) return hr;
        }
        return ResolveReferences();
    }

  private:
    // Logs and hands back the same code, so a caller can fail in one return statement. The
    // position is where the lexer stands now, which may be just past the token that caused the
    // failure. If the next token is a lexer error, its text is added.
    HRESULT Fail(HRESULT hr, const char* what) {
        if (lx_.Peek().kind == Tok::Error)
            LogError("%s (%s) at %s", what, lx_.Error(), lx_.Where().c_str());
        else
            LogError("%s at %s", what, lx_.Where().c_str());
        return hr;
    }

    // A token that doesn't match stays unread, so the caller can try something else or report it.
    bool Accept(Tok kind) {
        if (lx_.Peek().kind != kind) return false;
        lx_.Next();
        return true;
    }

    // Any run of commas and semicolons counts as one separator, so "1;;,2" reads as two values.
    // Values are therefore told apart by the template's layout, not by the punctuation.
    void SkipSeparators() {
        while (lx_.Peek().kind == Tok::Comma || lx_.Peek().kind == Tok::Semicolon)
            lx_.Next();
    }

    HRESULT ParseTemplate() {
        // Run has only peeked at the template keyword, so it is consumed here.
        lx_.Next();
        if (lx_.Peek().kind != Tok::Name) return Fail(D3DXFERR_PARSEERROR, "template without a name");
        Template t;
        t.name = std::string(lx_.Next().text);
        if (!Accept(Tok::OBrace)) return Fail(D3DXFERR_PARSEERROR, "expected { after the template name");
        if (lx_.Peek().kind != Tok::Guid) return Fail(D3DXFERR_PARSEERROR, "template without a GUID");
        t.guid = lx_.Next().guid;
        for (;;) {
            const Tok kind = lx_.Peek().kind;
            if (kind == Tok::CBrace) {
                lx_.Next();
                break;
            }
            // A restriction has to be the last thing in the body: after its closing bracket only }
            // is accepted.
            if (kind == Tok::OBracket) {
                lx_.Next();
                const HRESULT hr = ParseRestriction(&t);
                if (FAILED(hr)) return hr;
                if (!Accept(Tok::CBrace))
                    return Fail(D3DXFERR_PARSEERROR, "expected } after the restriction");
                break;
            }
            const HRESULT hr = ParseMember(&t);
            if (FAILED(hr)) return hr;
        }
        if (t.members.size() > 0xFFFF) return Fail(D3DXFERR_PARSEERROR, "template with too many members");
        // The copy into declared has to come before the move. That list keeps each declaration in
        // file order, repeated names included, while templates holds just the latest one for a
        // name.
        doc_.declared.push_back(t);
        doc_.templates.Add(std::move(t));
        return S_OK;
    }

    // The caller has consumed the opening bracket; success means the closing one is consumed too.
    HRESULT ParseRestriction(Template* t) {
        if (lx_.Peek().kind == Tok::Dot) {
            // The ellipsis arrives as three separate Dot tokens.
            for (int i = 0; i < 3; ++i)
                if (!Accept(Tok::Dot)) return Fail(D3DXFERR_PARSEERROR, "malformed open restriction");
            if (!Accept(Tok::CBracket)) return Fail(D3DXFERR_PARSEERROR, "expected ] after ...");
            t->restriction = Restriction::Open;
            return S_OK;
        }
        t->restriction = Restriction::Listed;
        for (;;) {
            if (!IsNameLike(lx_.Peek().kind)) return Fail(D3DXFERR_PARSEERROR, "expected a template name");
            Allowed a;
            a.name = std::string(lx_.Next().text);
            // The GUID is optional. When it is present, Allows compares it and ignores the name.
            if (lx_.Peek().kind == Tok::Guid) {
                a.hasGuid = true;
                a.guid = lx_.Next().guid;
            }
            t->allowed.push_back(std::move(a));
            if (Accept(Tok::CBracket)) return S_OK;
            if (!Accept(Tok::Comma)) return Fail(D3DXFERR_PARSEERROR, "expected , or ] in a restriction");
        }
    }

    HRESULT ParseMember(Template* t) {
        Member m;
        const bool array = Accept(Tok::Array);
        // Copied rather than bound by reference, since the token is still used after further calls
        // to the lexer.
        const Token type = lx_.Next();
        if (type.kind == Tok::Name) {
            m.prim = Prim::Template;
            // Only the name is stored. ReadData looks it up when an object is read, so a member
            // may use a template declared further down, and an unknown type goes unnoticed until
            // then.
            m.typeName = std::string(type.text);
        } else if (!PrimOf(type.kind, &m.prim)) {
            return Fail(D3DXFERR_PARSEERROR, "unknown or unsupported member type");
        }
        if (lx_.Peek().kind == Tok::Name) m.name = std::string(lx_.Next().text);
        if (array) {
            if (m.name.empty()) return Fail(D3DXFERR_PARSEERROR, "array without a name");
            while (Accept(Tok::OBracket)) {
                const Token d = lx_.Next();
                Dim dim;
                if (d.kind == Tok::Integer && d.integer >= 0) {
                    dim.fixed = static_cast<std::uint32_t>(d.integer);
                } else if (d.kind == Tok::Name) {
                    // Only scalar integer members qualify, as ReadData records no others. The
                    // member being parsed isn't in the list yet, so an array can't size itself.
                    // With duplicate names the last match wins.
                    for (std::size_t i = 0; i < t->members.size(); ++i) {
                        const Member& e = t->members[i];
                        if (e.name == d.text && e.dims.empty() && IsIntegerPrim(e.prim))
                            dim.member = static_cast<int>(i);
                    }
                    if (dim.member < 0)
                        return Fail(D3DXFERR_PARSEERROR, "array size names no earlier count member");
                } else {
                    return Fail(D3DXFERR_PARSEERROR, "malformed array size");
                }
                if (!Accept(Tok::CBracket))
                    return Fail(D3DXFERR_PARSEERROR, "expected ] after an array size");
                // Tested before the push, so eight dimensions pass and a ninth fails.
                if (m.dims.size() >= 8) return Fail(D3DXFERR_PARSEERROR, "array of too many dimensions");
                m.dims.push_back(dim);
            }
            if (m.dims.empty()) return Fail(D3DXFERR_PARSEERROR, "array without a size");
        }
        if (!Accept(Tok::Semicolon)) return Fail(D3DXFERR_PARSEERROR, "expected ; after a member");
        t->members.push_back(std::move(m));
        return S_OK;
    }

    // An entry with a GUID matches by GUID alone, even if the names differ; an entry without one
    // matches by name. A parent that is not open and lists nothing refuses every child.
    static bool Allows(const Template& parent, const Template& child) {
        if (parent.restriction == Restriction::Open) return true;
        for (const Allowed& a : parent.allowed)
            if (a.hasGuid ? IsEqualGUID(a.guid, child.guid) : a.name == child.name) return true;
        return false;
    }

    // Reads the type, an optional name and GUID, the values the template calls for, and then
    // children up to the closing brace. Callers have already seen a Name token. *out is set only
    // on success, and a parent's index is lower than those of its children.
    HRESULT ParseObject(const Template* parent, int depth, int* out) {
        // Top-level objects start at depth 1, so exactly PLAT_XFILE_MAX_DEPTH levels are accepted.
        // The test also bounds the recursion on the native stack.
        if (depth > PLAT_XFILE_MAX_DEPTH) return Fail(D3DXFERR_PARSEERROR, "data objects nested too deeply");
        const Token type = lx_.Next();
        std::shared_ptr<const Template> shared = doc_.templates.Find(type.text);
        if (!shared) {
            LogError("unknown template %.*s at %s", static_cast<int>(type.text.size()), type.text.data(),
                     lx_.Where().c_str());
            return D3DXFERR_BADOBJECT;
        }
        const Template& tmpl = *shared;
        if (parent && !Allows(*parent, tmpl)) {
            LogError("%s may not hold %s at %s", parent->name.c_str(), tmpl.name.c_str(),
                     lx_.Where().c_str());
            return D3DXFERR_PARSEERROR;
        }
        // Parsing children appends to nodes, so the object is held by index and looked up again
        // when needed. The reference n below lives only in a block where nothing is appended.
        const int index = static_cast<int>(doc_.nodes.size());
        doc_.nodes.emplace_back();
        {
            Node& n = doc_.nodes.back();
            n.tmpl = shared;
            n.type = tmpl.guid;
            if (IsNameLike(lx_.Peek().kind)) n.name = std::string(lx_.Next().text);
            if (!Accept(Tok::OBrace))
                return Fail(D3DXFERR_PARSEERROR, "expected { after a data object's name");
            if (lx_.Peek().kind == Tok::Guid) {
                n.hasId = true;
                n.id = lx_.Next().guid;
            }
        }
        // All member values come before the first child, and the template alone decides how many
        // are read.
        HRESULT hr = ReadData(index, tmpl, 0, true);
        if (FAILED(hr)) return hr;
        for (;;) {
            // Takes the separators left after the last value, such as the end of "3;;", as well as
            // those between children.
            SkipSeparators();
            const Tok kind = lx_.Peek().kind;
            if (kind == Tok::CBrace) {
                lx_.Next();
                break;
            }
            int child = -1;
            if (kind == Tok::OBrace) {
                lx_.Next();
                hr = ParseReference(&child);
            } else if (kind == Tok::Name) {
                if (tmpl.restriction == Restriction::Closed) {
                    LogError("%s takes no child objects at %s", tmpl.name.c_str(), lx_.Where().c_str());
                    return D3DXFERR_PARSEERROR;
                }
                hr = ParseObject(&tmpl, depth + 1, &child);
            } else if (kind == Tok::End) {
                return Fail(D3DXFERR_PARSEERROR, "data object not closed");
            } else {
                return Fail(D3DXFERR_PARSEERROR, "expected a child object, a reference or }");
            }
            if (FAILED(hr)) return hr;
            // This lookup must follow the parse of the child, which has grown nodes. Children keep
            // their file order.
            doc_.nodes[static_cast<std::size_t>(index)].children.push_back(child);
        }
        *out = index;
        return S_OK;
    }

    // The opening brace is already consumed. A name, a GUID or both may be given, and each
    // reference gets a node of its own. The GUID goes into refId, since it identifies the target
    // and not this node.
    HRESULT ParseReference(int* out) {
        Node n;
        n.reference = true;
        if (IsNameLike(lx_.Peek().kind)) n.name = std::string(lx_.Next().text);
        if (lx_.Peek().kind == Tok::Guid) {
            n.hasId = true;
            n.refId = lx_.Next().guid;
        }
        if (n.name.empty() && !n.hasId) return Fail(D3DXFERR_PARSEERROR, "empty reference");
        if (!Accept(Tok::CBrace)) return Fail(D3DXFERR_PARSEERROR, "expected } after a reference");
        *out = static_cast<int>(doc_.nodes.size());
        doc_.nodes.push_back(std::move(n));
        return S_OK;
    }

    // A float token is accepted and truncated toward zero, so 3.7 gives 3. The bounds are
    // exclusive and one past the 32-bit ranges, so 4294967295.5 still fits; testing first keeps
    // the conversion defined. On false the offending token stays unread for Fail to report.
    bool TakeInteger(std::int64_t* v) {
        SkipSeparators();
        const Token t = lx_.Peek();
        if (t.kind == Tok::Integer) {
            *v = t.integer;
        } else if (t.kind == Tok::Float && std::isfinite(t.real) && t.real > -2147483649.0 &&
                   t.real < 4294967296.0) {
            *v = static_cast<std::int64_t>(t.real);
        } else {
            return false;
        }
        lx_.Next();
        return true;
    }

    // Integer tokens are widened, so a float member may be written as plain "1".
    bool TakeFloat(double* v) {
        SkipSeparators();
        const Token t = lx_.Peek();
        if (t.kind == Tok::Float)
            *v = t.real;
        else if (t.kind == Tok::Integer)
            *v = static_cast<double>(t.integer);
        else
            return false;
        lx_.Next();
        return true;
    }

    HRESULT Put(Node& n, const void* bytes, std::size_t size) {
        // Charged before the copy, so nothing is appended once the total for the whole document
        // passes the cap.
        dataBytes_ += size;
        if (dataBytes_ > PLAT_XFILE_MAX_BYTES) return Fail(D3DXFERR_BADFILE, "data objects too large");
        const auto* b = static_cast<const std::uint8_t*>(bytes);
        n.data.insert(n.data.end(), b, b + size);
        return S_OK;
    }

    HRESULT ReadValue(Node& n, Prim prim) {
        if (prim == Prim::String) {
            SkipSeparators();
            if (lx_.Peek().kind != Tok::String) return Fail(D3DXFERR_PARSEERROR, "expected a string");
            const std::string_view s = lx_.Next().text;
            // The node's data holds only a pointer to the text. Each string has its own heap
            // block, so that pointer stays valid when strings grows or the node is moved.
            auto copy = std::make_unique<char[]>(s.size() + 1);
            std::memcpy(copy.get(), s.data(), s.size());
            copy[s.size()] = 0;
            const char* p = copy.get();
            n.strings.push_back(std::move(copy));
            // The text is charged before Put adds the pointer, so its check covers both: ten
            // characters and an 8-byte pointer count as 18.
            dataBytes_ += s.size();
            return Put(n, &p, sizeof(p));
        }
        if (prim == Prim::Float || prim == Prim::Double) {
            double d;
            if (!TakeFloat(&d)) return Fail(D3DXFERR_PARSEERROR, "expected a number");
            if (prim == Prim::Double) return Put(n, &d, 8);
            const float f = static_cast<float>(d);
            return Put(n, &f, 4);
        }
        std::int64_t v;
        if (!TakeInteger(&v)) return Fail(D3DXFERR_PARSEERROR, "expected an integer");
        // ReadData picks the value up from here when the member is an array count, without
        // decoding the stored bytes.
        last_ = v;
        // The conversion wraps modulo 2^32, so -1 becomes FFFFFFFF. Put then copies the leading
        // bytes, which on a little-endian machine are the low ones: a Sword of -1 is stored as FF
        // FF.
        const auto u = static_cast<std::uint32_t>(v);
        switch (prim) {
        case Prim::Word:
        case Prim::Sword:
            return Put(n, &u, 2);
        case Prim::Char:
        case Prim::Uchar:
            return Put(n, &u, 1);
        default:
            return Put(n, &u, 4);
        }
    }

    // These widths must match what ReadValue passes to Put, or the bulk path would lay data out
    // differently. Strings fall into the default, but ReadValues never uses their size.
    static std::size_t StoredSize(Prim prim) {
        switch (prim) {
        case Prim::Word:
        case Prim::Sword:
            return 2;
        case Prim::Char:
        case Prim::Uchar:
            return 1;
        case Prim::Double:
            return 8;
        default:
            return 4;
        }
    }

    // `count` values of one type. Runs of a binary list are copied straight
    // from it, with the same results as value by value.
    HRESULT ReadValues(Node& n, Prim prim, std::uint64_t count) {
        const bool floating = prim == Prim::Float || prim == Prim::Double;
        const std::size_t size = StoredSize(prim);
        // The count was checked against the file's size.
        if (count > 1 && prim != Prim::String) n.data.reserve(n.data.size() + count * size);
        for (std::uint64_t k = 0; k < count;) {
            const std::uint32_t left =
                prim == Prim::String ? 0 : lx_.ListLeft(floating ? Tok::Float : Tok::Integer);
            // A run may end before the array does: for 10 values with 6 left in the list, this
            // takes 6 and the loop goes on with the other 4.
            const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, count - k));
            // Near the byte cap the bulk copy gives way too. With 10 bytes left and four Dwords to
            // read, two are stored singly and Put refuses the third.
            if (take == 0 || dataBytes_ + take * size > PLAT_XFILE_MAX_BYTES) {
                // One at a time, through the tokens; this also reports what is wrong.
                const HRESULT hr = ReadValue(n, prim);
                if (FAILED(hr)) return hr;
                ++k;
                continue;
            }
            const std::uint8_t* src = lx_.ListData();
            const std::size_t at = n.data.size();
            n.data.resize(at + take * size);
            std::uint8_t* out = n.data.data() + at;
            if (floating) {
                // The width in the list and the width of the member are independent, so all four
                // pairings of 4 and 8 bytes occur. The source has no guaranteed alignment, hence
                // memcpy.
                const bool doubles = lx_.Doubles();
                for (std::uint32_t j = 0; j < take; ++j) {
                    double d;
                    if (doubles) {
                        std::memcpy(&d, src + j * 8, 8);
                    } else {
                        float f;
                        std::memcpy(&f, src + j * 4, 4);
                        d = f;
                    }
                    if (prim == Prim::Double) {
                        std::memcpy(out + j * 8, &d, 8);
                    } else {
                        const float f = static_cast<float>(d);
                        std::memcpy(out + j * 4, &f, 4);
                    }
                }
            } else {
                std::uint32_t v = 0;
                for (std::uint32_t j = 0; j < take; ++j) {
                    const std::uint8_t* b = src + j * 4;
                    // List integers are little-endian, whatever the host: bytes 34 12 00 00 give
                    // 0x1234.
                    v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
                    std::memcpy(out + j * size, &v, size); // the low bytes, as Put stores them
                }
                last_ = v;
            }
            // The byte total, the lexer's position and k must advance by the same run, or later
            // values would be read twice or skipped.
            dataBytes_ += take * size;
            lx_.SkipListValues(take);
            k += take;
        }
        return S_OK;
    }

    // The members in template order; counts of arrays come from earlier members.
    HRESULT ReadData(int index, const Template& t, int depth, bool top) {
        // This counts templates nested as members, not objects. A template that contains itself
        // ends here, or at the step limit.
        if (depth > PLAT_XFILE_MAX_TEMPLATE_DEPTH)
            return Fail(D3DXFERR_PARSEERROR, "templates nested too deeply");
        // Templates without values must not multiply into endless work.
        if (++steps_ > stepLimit_) return Fail(D3DXFERR_BADARRAYSIZE, "data larger than the file");
        // One slot per member, indexed by Dim::member. Up to eight members need no heap
        // allocation; slots of members that aren't counts stay zero.
        std::int64_t small[8] = {};
        std::vector<std::int64_t> large;
        std::int64_t* counts = small;
        if (t.members.size() > 8) {
            large.assign(t.members.size(), 0);
            counts = large.data();
        }
        for (std::size_t i = 0; i < t.members.size(); ++i) {
            const Member& m = t.members[i];
            // Offsets are recorded for the object's own members only; those of nested templates
            // add none.
            if (top)
                doc_.nodes[static_cast<std::size_t>(index)].memberOffsets.push_back(
                    static_cast<std::uint32_t>(doc_.nodes[static_cast<std::size_t>(index)].data.size()));
            // A scalar keeps the empty product of 1. Dimensions multiply, so [3][4] reads 12
            // values, and a zero dimension reads none.
            std::uint64_t count = 1;
            for (const Dim& d : m.dims) {
                const std::int64_t n = d.member >= 0 ? counts[d.member] : d.fixed;
                if (n < 0) return Fail(D3DXFERR_BADARRAYSIZE, "negative array size");
                count *= static_cast<std::uint64_t>(n);
                // Tested after each factor, before anything is reserved or read. With a limit of
                // 6,096 and one step used, 5,000 by 2 is rejected.
                if (count > stepLimit_ - steps_)
                    return Fail(D3DXFERR_BADARRAYSIZE, "array larger than the file");
            }
            // Elements that are templates are charged again by their own ReadData call: an array
            // of three costs 3 here and at least 3 more below.
            if (!m.dims.empty()) steps_ += count;
            std::shared_ptr<const Template> sub;
            if (m.prim == Prim::Template) {
                sub = doc_.templates.Find(m.typeName);
                if (!sub) {
                    LogError("member %s of %s has unknown type %s", m.name.c_str(), t.name.c_str(),
                             m.typeName.c_str());
                    return D3DXFERR_BADOBJECT;
                }
            }
            if (sub) {
                for (std::uint64_t k = 0; k < count; ++k) {
                    // Nested values go straight into the same node's data without padding, and
                    // each call has its own counts, so an array can't be sized by a member of an
                    // enclosing template.
                    const HRESULT hr = ReadData(index, *sub, depth + 1, false);
                    if (FAILED(hr)) return hr;
                }
            } else {
                const HRESULT hr = ReadValues(doc_.nodes[static_cast<std::size_t>(index)], m.prim, count);
                if (FAILED(hr)) return hr;
            }
            // Must happen before the next member is read, since any integer overwrites last_.
            if (m.dims.empty() && IsIntegerPrim(m.prim)) counts[i] = last_;
        }
        if (top) {
            Node& n = doc_.nodes[static_cast<std::size_t>(index)];
            // The closing offset lets member i span offsets i to i + 1. A Word followed by a Dword
            // gives 0, 2, 6.
            n.memberOffsets.push_back(static_cast<std::uint32_t>(n.data.size()));
        }
        return S_OK;
    }

    // Indexes every real object first, then links references, then checks for loops. A reference
    // that finds nothing keeps a negative target and isn't an error here.
    HRESULT ResolveReferences() {
        std::unordered_map<std::string, int> byName;
        std::unordered_map<std::string, int> byId;
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            const Node& n = doc_.nodes[i];
            if (n.reference) continue;
            // emplace keeps the existing entry, so the first object in the file wins when names or
            // GUIDs repeat.
            if (!n.name.empty()) byName.emplace(n.name, static_cast<int>(i));
            if (n.hasId) byId.emplace(GuidKey(n.id), static_cast<int>(i));
        }
        for (Node& n : doc_.nodes) {
            if (!n.reference) continue;
            if (n.hasId) {
                const auto it = byId.find(GuidKey(n.refId));
                if (it != byId.end()) n.target = it->second;
            }
            // The name is a fallback, used when there is no GUID or no object carries it.
            if (n.target < 0 && !n.name.empty()) {
                const auto it = byName.find(n.name);
                if (it != byName.end()) n.target = it->second;
            }
        }
        // A reference that leads back to an object containing it would make
        // every walk of the tree endless.
        std::vector<std::uint8_t> state(doc_.nodes.size(), 0);
        // Depth-first walk with its own stack of node and next edge. State 0 is unvisited, 1 is on
        // the current path and 2 is finished.
        std::vector<std::pair<int, std::size_t>> stack;
        for (int root : doc_.top) {
            if (state[static_cast<std::size_t>(root)] != 0) continue;
            stack.emplace_back(root, 0);
            state[static_cast<std::size_t>(root)] = 1;
            while (!stack.empty()) {
                auto& [node, next] = stack.back();
                const Node& n = doc_.nodes[static_cast<std::size_t>(node)];
                int edge = -1;
                if (n.reference) {
                    // A reference has a single edge, its target. An unresolved one has none and
                    // finishes at once.
                    if (next == 0) edge = n.target;
                } else if (next < n.children.size()) {
                    edge = n.children[next];
                }
                if (edge < 0) {
                    state[static_cast<std::size_t>(node)] = 2;
                    stack.pop_back();
                    continue;
                }
                // next refers into the top stack entry, so it must be advanced before
                // emplace_back, which may move the entries.
                ++next;
                const std::uint8_t s = state[static_cast<std::size_t>(edge)];
                // Meeting a node on the current path closes a loop: object A holding a reference
                // to A goes A, reference, A. A finished node is fine, so two references may share
                // one target.
                if (s == 1) {
                    LogError("reference loop through %s",
                             doc_.nodes[static_cast<std::size_t>(edge)].name.c_str());
                    return D3DXFERR_BADDATAREFERENCE;
                }
                if (s == 0) {
                    state[static_cast<std::size_t>(edge)] = 1;
                    stack.emplace_back(edge, 0);
                }
            }
        }
        return S_OK;
    }

    Lexer& lx_;
    Document& doc_;
    // Work done so far: one per template read plus one per array element, checked against
    // stepLimit_.
    std::size_t steps_ = 0;
    const std::size_t stepLimit_;
    // Bytes stored in all nodes, string text included, held against PLAT_XFILE_MAX_BYTES.
    std::size_t dataBytes_ = 0;
    // The integer read most recently; ReadValue and ReadValues both set it.
    std::int64_t last_ = 0;
};

} // namespace

// The caller owns doc and should use it only on success, since a failure can leave it partly
// filled.
HRESULT ParseFile(const std::uint8_t* data, std::size_t size, Document* doc) {
    Body body;
    HRESULT hr = OpenBody(data, size, &body);
    if (FAILED(hr)) return hr;
    try {
        Lexer lexer(body);
        // The step limit is based on the size of the opened body, not on the size passed in.
        Parser parser(lexer, *doc, body.size);
        hr = parser.Run();
    } catch (const std::bad_alloc&) {
        // Containers in the parser may throw at any point; turning that into an HRESULT here
        // spares the parse methods their own checks.
        LogError("out of memory");
        hr = E_OUTOFMEMORY;
    }
    return hr;
}

} // namespace xfile
