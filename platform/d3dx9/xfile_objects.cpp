// The file, enumeration and data-object interfaces over a parsed document.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/d3dx9/xfile_internal.h"
#include "platform/d3dx9/xfile_model.h"

namespace xfile {

namespace {

class FileImpl;
class EnumImpl;

// Shared IUnknown part of the three interfaces. Objects must come from new, because the last
// Release deletes them.
template <class Interface> class RefCounted : public Interface {
  public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local, since refs_ is gone once the object has been deleted.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    // Answers for IUnknown and the one interface passed as own; a refused request sets *object to
    // null. Success adds a reference that the caller must release.
    HRESULT Query(REFIID riid, const IID& own, void** object) {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, own)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

  private:
    // Starts at 1, so whoever creates the object owns a reference without calling AddRef. The
    // count is a plain integer, not an atomic one, so uses from several threads need outside
    // locking.
    ULONG refs_ = 1;
};

class FileImpl final : public RefCounted<ID3DXFile> {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return Query(riid, IID_ID3DXFile, object); }
    HRESULT CreateEnumObject(LPCVOID source, D3DXF_FILELOADOPTIONS loadOptions,
                             ID3DXFileEnumObject** enumObject) override;
    HRESULT RegisterTemplates(LPCVOID data, SIZE_T size) override;
    HRESULT RegisterEnumTemplates(ID3DXFileEnumObject* enumObject) override;

    // Grows through RegisterTemplates and RegisterEnumTemplates. Documents parsed earlier keep the
    // set they were given.
    TemplateSet templates;
};

// Lifetimes chain upwards: a data object holds its enumeration, which holds its file and the
// document. Nothing points back down, so there is no cycle of counts, and releasing the file early
// is fine while an enumeration lives.
class EnumImpl final : public RefCounted<ID3DXFileEnumObject> {
  public:
    EnumImpl(FileImpl* file, std::shared_ptr<Document> d) : doc(std::move(d)), file_(file) {
        file_->AddRef();
    }
    ~EnumImpl() override { file_->Release(); }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_ID3DXFileEnumObject, object);
    }
    HRESULT GetFile(ID3DXFile** file) override {
        if (!file) return E_POINTER;
        file_->AddRef();
        *file = file_;
        return S_OK;
    }
    HRESULT GetChildren(SIZE_T* children) override {
        if (!children) return E_POINTER;
        *children = doc->top.size();
        return S_OK;
    }
    HRESULT GetChild(SIZE_T id, ID3DXFileData** object) override;
    HRESULT GetDataObjectById(REFGUID id, ID3DXFileData** object) override;
    HRESULT GetDataObjectByName(LPCSTR name, ID3DXFileData** object) override;

    // Makes a new DataImpl on each call, so two requests for the same child give two objects over
    // one node. Compare names or ids, not pointers.
    HRESULT Wrap(int node, ID3DXFileData** object);

    std::shared_ptr<Document> doc;

  private:
    FileImpl* file_;
};

// A thin handle: the index of a node plus a counted reference to the enumeration whose document
// stores it. Most calls go through Target(), so a reference behaves like the object it names;
// IsReference looks at the node itself.
class DataImpl final : public RefCounted<ID3DXFileData> {
  public:
    DataImpl(EnumImpl* owner, int node) : owner_(owner), node_(node) { owner_->AddRef(); }
    ~DataImpl() override { owner_->Release(); }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_ID3DXFileData, object);
    }

    HRESULT GetEnum(ID3DXFileEnumObject** enumObject) override {
        if (!enumObject) return E_POINTER;
        owner_->AddRef();
        *enumObject = owner_;
        return S_OK;
    }
    HRESULT GetName(LPSTR name, SIZE_T* size) override {
        if (!size) return E_POINTER;
        const Node* t = Target();
        // An unresolved reference still succeeds here, with its own name, where the other getters
        // that need the target return D3DXFERR_BADDATAREFERENCE.
        const std::string& s = t ? t->name : Self().name;
        if (!name) {
            *size = s.size() + 1;
            return S_OK;
        }
        // Sizes include the terminator, so "Box" needs 4. A buffer that is too small leaves both
        // name and *size untouched.
        if (*size < s.size() + 1) return D3DXFERR_BADVALUE;
        std::memcpy(name, s.c_str(), s.size() + 1);
        *size = s.size() + 1;
        return S_OK;
    }
    HRESULT GetId(GUID* id) override {
        if (!id) return E_POINTER;
        const Node* t = Target();
        if (!t) return D3DXFERR_BADDATAREFERENCE;
        *id = t->hasId ? t->id : GUID{};
        return S_OK;
    }
    // Hands out the node's own bytes without a copy. They last as long as the document, which this
    // object keeps alive through its owner, and that is why Unlock has nothing to do.
    HRESULT Lock(SIZE_T* size, LPCVOID* data) override {
        if (!size || !data) return E_POINTER;
        const Node* t = Target();
        if (!t) return D3DXFERR_BADDATAREFERENCE;
        *size = t->data.size();
        *data = t->data.data();
        return S_OK;
    }
    HRESULT Unlock() override { return S_OK; }
    HRESULT GetType(GUID* type) override {
        if (!type) return E_POINTER;
        const Node* t = Target();
        if (!t) return D3DXFERR_BADDATAREFERENCE;
        *type = t->type;
        return S_OK;
    }
    BOOL IsReference() override { return Self().reference ? TRUE : FALSE; }
    HRESULT GetChildren(SIZE_T* children) override {
        if (!children) return E_POINTER;
        const Node* t = Target();
        if (!t) return D3DXFERR_BADDATAREFERENCE;
        *children = t->children.size();
        return S_OK;
    }
    HRESULT GetChild(SIZE_T id, ID3DXFileData** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const Node* t = Target();
        if (!t) return D3DXFERR_BADDATAREFERENCE;
        // Valid ids run from 0 to the count minus 1; past them the code is D3DXFERR_NOMOREOBJECTS,
        // which lets a caller loop without asking for the count.
        if (id >= t->children.size()) return D3DXFERR_NOMOREOBJECTS;
        return owner_->Wrap(t->children[id], object);
    }

    // node_ is not checked here; it must be an index into doc->nodes, as the values in top and
    // children and the positions found by the searches are.
    const Node& Self() const { return owner_->doc->nodes[static_cast<std::size_t>(node_)]; }
    // The object itself, or the one a reference names; null when unresolved.
    const Node* Target() const {
        const Node& n = Self();
        if (!n.reference) return &n;
        // A negative target marks a reference that found no object. Only one step is followed.
        if (n.target < 0) return nullptr;
        return &owner_->doc->nodes[static_cast<std::size_t>(n.target)];
    }

  private:
    EnumImpl* owner_;
    int node_;
};

// Defined below DataImpl because it constructs one. Its callers set *object to null beforehand, so
// running out of memory leaves null there.
HRESULT EnumImpl::Wrap(int node, ID3DXFileData** object) {
    try {
        *object = new DataImpl(this, node);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT EnumImpl::GetChild(SIZE_T id, ID3DXFileData** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (id >= doc->top.size()) return D3DXFERR_NOMOREOBJECTS;
    return Wrap(doc->top[id], object);
}

HRESULT EnumImpl::GetDataObjectById(REFGUID id, ID3DXFileData** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Searches the nodes at all levels, not just the top ones, and returns the first match.
    // References are left out, so the result is the object itself.
    for (std::size_t i = 0; i < doc->nodes.size(); ++i) {
        const Node& n = doc->nodes[i];
        if (!n.reference && n.hasId && IsEqualGUID(n.id, id)) return Wrap(static_cast<int>(i), object);
    }
    return D3DXFERR_NOTFOUND;
}

HRESULT EnumImpl::GetDataObjectByName(LPCSTR name, ID3DXFileData** object) {
    if (!object || !name) return E_POINTER;
    *object = nullptr;
    for (std::size_t i = 0; i < doc->nodes.size(); ++i) {
        const Node& n = doc->nodes[i];
        if (!n.reference && n.name == name) return Wrap(static_cast<int>(i), object);
    }
    return D3DXFERR_NOTFOUND;
}

// Appends to *bytes and returns false on a failed open, a read error or a file that is too large;
// logging is left to the caller.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        bytes->insert(bytes->end(), chunk, chunk + n);
        // Tested after each chunk, so an oversized file is given up at most one 64 KiB chunk past
        // the limit instead of being read to its end.
        if (bytes->size() > PLAT_XFILE_MAX_BYTES) ok = false;
        if (n < sizeof(chunk) || !ok) break;
    }
    // A short read means either the end of the file or an error; only ferror tells them apart.
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

HRESULT FileImpl::CreateEnumObject(LPCVOID source, D3DXF_FILELOADOPTIONS loadOptions,
                                   ID3DXFileEnumObject** enumObject) {
    if (!enumObject || !source) return E_POINTER;
    *enumObject = nullptr;
    try {
        // Declared outside the branches so that the bytes outlive ParseFile. They are freed on
        // return, so a document must not keep pointers into its source.
        std::vector<std::uint8_t> fileBytes;
        const std::uint8_t* data;
        std::size_t size;
        if (loadOptions == D3DXF_FILELOAD_FROMMEMORY) {
            const auto* mem = static_cast<const D3DXF_FILELOADMEMORY*>(source);
            if (!mem->lpMemory) return E_POINTER;
            data = static_cast<const std::uint8_t*>(mem->lpMemory);
            size = mem->dSize;
        } else if (loadOptions == D3DXF_FILELOAD_FROMFILE) {
            if (!ReadWholeFile(static_cast<const char*>(source), &fileBytes)) {
                LogError("cannot read %s", static_cast<const char*>(source));
                return D3DXFERR_FILENOTFOUND;
            }
            data = fileBytes.data();
            size = fileBytes.size();
        } else {
            LogError("source kind %u is not available", loadOptions);
            return D3DXFERR_BADVALUE;
        }
        auto doc = std::make_shared<Document>();
        // The document gets the file's templates as its own starting set. Those the source itself
        // declares reach the file only through RegisterEnumTemplates.
        doc->templates = templates;
        const HRESULT hr = ParseFile(data, size, doc.get());
        if (FAILED(hr)) return hr;
        *enumObject = new EnumImpl(this, std::move(doc));
    } catch (const std::bad_alloc&) {
        LogError("out of memory");
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

namespace {

// Templates that files of template declarations alone declare, by their
// bytes: every model load registers the same standard ones.
struct KnownTemplates {
    // The full text is kept and compared, so a hit means identical bytes, not just an equal hash.
    std::vector<std::uint8_t> bytes;
    std::vector<std::shared_ptr<const Template>> declared;
};
// The list below is shared by all file objects in the process, so it is read and changed only
// under this lock.
std::mutex knownLock;
std::vector<KnownTemplates> known;

bool FindKnown(const std::uint8_t* data, std::size_t size,
               std::vector<std::shared_ptr<const Template>>* out) {
    std::lock_guard<std::mutex> hold(knownLock);
    for (const KnownTemplates& k : known)
        if (k.bytes.size() == size && std::memcmp(k.bytes.data(), data, size) == 0) {
            *out = k.declared;
            return true;
        }
    return false;
}

} // namespace

HRESULT FileImpl::RegisterTemplates(LPCVOID data, SIZE_T size) {
    if (!data) return E_POINTER;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        std::vector<std::shared_ptr<const Template>> declared;
        // A hit skips the parsing but still adds the templates, since this file object may not
        // have them yet. The pointers were copied out under the lock, which is already free again
        // here.
        if (FindKnown(bytes, size, &declared)) {
            for (const auto& t : declared)
                templates.Add(t);
            return S_OK;
        }
        // Parsed into a scratch document that starts with the templates known so far. If parsing
        // fails, the file's own set is unchanged.
        Document doc;
        doc.templates = templates;
        const HRESULT hr = ParseFile(bytes, size, &doc);
        if (FAILED(hr)) return hr;
        // Made shared and const, because the file's set and the known list hold the same Template
        // objects.
        for (Template& t : doc.declared)
            declared.push_back(std::make_shared<const Template>(std::move(t)));
        for (const auto& t : declared)
            templates.Add(t);
        // Data objects depend on the templates known before; declarations alone do not.
        if (doc.top.empty() && size <= 64 * 1024) {
            std::lock_guard<std::mutex> hold(knownLock);
            // At most 16 entries, never replaced; later declarations are simply parsed each time.
            if (known.size() < 16)
                known.push_back({std::vector<std::uint8_t>(bytes, bytes + size), declared});
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT FileImpl::RegisterEnumTemplates(ID3DXFileEnumObject* enumObject) {
    // Also gives null for a null pointer or an enumeration of another implementation, and both end
    // in E_INVALIDARG.
    auto* e = dynamic_cast<EnumImpl*>(enumObject);
    if (!e) return E_INVALIDARG;
    try {
        for (const Template& t : e->doc->declared)
            templates.Add(t);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Reads a member's values back out of the packed data.
class Decoder {
  public:
    // The step limit bounds the work by the size of the data: 100 bytes allow 2 * 100 + 4096 =
    // 4296 steps. Without it, a large array of a template that holds no data could loop for long
    // without running out of bytes.
    Decoder(const Document& doc, const Node& node)
        : doc_(doc), p_(node.data.data()), size_(node.data.size()), stepLimit_(2 * node.data.size() + 4096) {}

    // Walks the members in order and consumes the data as it goes. At the root, top is set and
    // each member gets its own value list; nested calls pass null for top and append to the
    // enclosing member's list, which is how nested templates become flat.
    bool Template(const xfile::Template& t, int depth, std::vector<Plat_XMember>* top,
                  std::vector<Plat_XValue>* flat) {
        if (depth > PLAT_XFILE_MAX_TEMPLATE_DEPTH || ++steps_ > stepLimit_) return false;
        // The integer value of each scalar member of this instance, for use as an array size by
        // others. Members not read yet, and those that are not integers, stay 0.
        std::vector<std::int64_t> counts(t.members.size(), 0);
        for (std::size_t i = 0; i < t.members.size(); ++i) {
            const Member& m = t.members[i];
            std::vector<Plat_XValue>* out = flat;
            if (top) {
                top->push_back(Plat_XMember{m.name, {}});
                out = &top->back().values;
            }
            std::uint64_t count = 1;
            for (const Dim& d : m.dims) {
                const std::int64_t n = d.member >= 0 ? counts[static_cast<std::size_t>(d.member)] : d.fixed;
                if (n < 0) return false;
                // Sizes multiply: dimensions 3 and 4 give 12 values. The limit is tested after
                // each factor, so the product is still small when the next one comes in.
                count *= static_cast<std::uint64_t>(n);
                if (count > stepLimit_ - steps_) return false;
            }
            if (!m.dims.empty()) steps_ += count;
            std::shared_ptr<const xfile::Template> sub;
            // Nested templates are looked up by name in the document's own set; a missing one
            // fails the object.
            if (m.prim == Prim::Template && !(sub = doc_.templates.Find(m.typeName))) return false;
            for (std::uint64_t k = 0; k < count; ++k) {
                if (sub ? !Template(*sub, depth + 1, nullptr, out) : !Value(m.prim, out)) return false;
            }
            // Remembers the value just read in case a later dimension names it. With a count of 8
            // followed by an array of 8 three-float templates, counts holds 8, the loop runs 8
            // times and 24 values are added.
            if (m.dims.empty() && m.prim != Prim::Template && !out->empty() &&
                std::holds_alternative<std::int64_t>(out->back()))
                counts[i] = std::get<std::int64_t>(out->back());
        }
        return true;
    }

    // Bytes left over mean that template and data disagree, so a successful walk is not enough on
    // its own.
    bool Done() const { return pos_ == size_; }

  private:
    template <class T> bool Get(T* v) {
        if (size_ - pos_ < sizeof(T)) return false;
        std::memcpy(v, p_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

    bool Value(Prim prim, std::vector<Plat_XValue>* out) {
        switch (prim) {
        case Prim::Word:
            return Push<std::uint16_t>(out);
        case Prim::Sword:
            return Push<std::int16_t>(out);
        case Prim::Dword:
            return Push<std::uint32_t>(out);
        case Prim::Sdword:
            return Push<std::int32_t>(out);
        case Prim::Uchar:
            return Push<std::uint8_t>(out);
        case Prim::Char:
            return Push<std::int8_t>(out);
        case Prim::Float: {
            float f;
            if (!Get(&f)) return false;
            out->emplace_back(static_cast<double>(f));
            return true;
        }
        case Prim::Double: {
            double d;
            if (!Get(&d)) return false;
            out->emplace_back(d);
            return true;
        }
        case Prim::String: {
            const char* s;
            if (!Get(&s)) return false;
            out->emplace_back(std::string(s ? s : ""));
            return true;
        }
        default:
            return false;
        }
    }

    // T decides how the bits widen: the bytes FF FF become 65535 as uint16_t and -1 as int16_t.
    template <class T> bool Push(std::vector<Plat_XValue>* out) {
        T v;
        if (!Get(&v)) return false;
        out->emplace_back(static_cast<std::int64_t>(v));
        return true;
    }

    const Document& doc_;
    const std::uint8_t* p_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t steps_ = 0;
    const std::size_t stepLimit_;
};

// Gives null for an ID3DXFileData of another implementation, which has no node to look into.
DataImpl* Impl(ID3DXFileData* object) {
    return dynamic_cast<DataImpl*>(object);
}

} // namespace

} // namespace xfile

HRESULT D3DXFileCreate(ID3DXFile** file) {
    if (!file) return E_POINTER;
    try {
        *file = new xfile::FileImpl();
    } catch (const std::bad_alloc&) {
        *file = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Plat_XFileGetMember(ID3DXFileData* object, LPCSTR member, SIZE_T* offset, SIZE_T* size) {
    if (!object || !member || !offset || !size) return E_POINTER;
    xfile::DataImpl* impl = xfile::Impl(object);
    if (!impl) return E_INVALIDARG;
    const xfile::Node* n = impl->Target();
    if (!n) return D3DXFERR_BADDATAREFERENCE;
    const auto& members = n->tmpl->members;
    // memberOffsets has an entry for the end of each member as well as its start. With offsets 0,
    // 4 and 100, the second member starts at 4 and is 96 bytes long.
    for (std::size_t i = 0; i < members.size() && i + 1 < n->memberOffsets.size(); ++i) {
        if (members[i].name == member) {
            *offset = n->memberOffsets[i];
            *size = n->memberOffsets[i + 1] - n->memberOffsets[i];
            return S_OK;
        }
    }
    return D3DXFERR_NOTFOUND;
}

HRESULT Plat_XFileReadObject(ID3DXFileData* object, Plat_XDataObject* out) {
    if (!object || !out) return E_POINTER;
    xfile::DataImpl* impl = xfile::Impl(object);
    if (!impl) return E_INVALIDARG;
    const xfile::Node* n = impl->Target();
    if (!n) return D3DXFERR_BADDATAREFERENCE;
    ID3DXFileEnumObject* e = nullptr;
    impl->GetEnum(&e);
    // The cast holds because a DataImpl is always built with an EnumImpl as owner. The reference
    // stays good after the Release, since object still holds the enumeration.
    const xfile::Document& doc = *static_cast<xfile::EnumImpl*>(e)->doc;
    e->Release();
    try {
        *out = Plat_XDataObject{};
        out->type = n->type;
        out->typeName = n->tmpl->name;
        out->name = n->name;
        xfile::Decoder decoder(doc, *n);
        // The root call passes top and no flat list. On a mismatch *out keeps the members decoded
        // so far, so its contents count only after S_OK.
        if (!decoder.Template(*n->tmpl, 0, &out->members, nullptr) || !decoder.Done()) {
            xfile::LogError("data of %s does not match its template", n->tmpl->name.c_str());
            return D3DXFERR_BADVALUE;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Returns the first match or null. The pointer goes into members and is void once that vector
// changes.
const Plat_XMember* Plat_XDataObject::Member(const char* wanted) const {
    for (const Plat_XMember& m : members)
        if (m.name == wanted) return &m;
    return nullptr;
}

// Written out because the GUID is compared with IsEqualGUID; unlike the defaulted operators, it
// needs a new field added by hand.
bool Plat_XDataObject::operator==(const Plat_XDataObject& o) const {
    return IsEqualGUID(type, o.type) && typeName == o.typeName && name == o.name && members == o.members &&
           enumIndex == o.enumIndex;
}
