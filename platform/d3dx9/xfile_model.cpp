// Reads meshes, frames and animation sets out of .x data objects into plain
// structures, checking every count and index on the way.
#include "platform/d3dx9/xfile_model.h"

#include <cstring>
#include <new>

#include "platform/d3dx9/xfile_internal.h"

namespace {

using xfile::LogError;

// Locked data, read front to back with every read checked.
class Cursor {
  public:
    // Does not reset pos_ or ok_, so a Cursor serves for one successful Open. An unresolved
    // reference fails in Lock, and that error goes back before p_ is set.
    HRESULT Open(ID3DXFileData* data) {
        SIZE_T size = 0;
        LPCVOID p = nullptr;
        const HRESULT hr = data->Lock(&size, &p);
        if (FAILED(hr)) return hr;
        data->Unlock(); // the bytes stay valid while the object lives
        p_ = static_cast<const std::uint8_t*>(p);
        size_ = size;
        return S_OK;
    }
    bool Ok() const { return ok_; }
    // Whether count items of the given width can still follow.
    bool Has(std::uint64_t count, std::size_t width) {
        // Dividing the bytes left avoids the overflow that count * width could bring. With 40
        // bytes left and a width of 12, 40 / 12 is 3, so a count of 4 is refused. Asked before a
        // reserve, it keeps a count in the file from sizing a vector beyond what the data can
        // fill.
        if (ok_ && count <= (size_ - pos_) / width) return true;
        ok_ = false;
        return false;
    }
    DWORD U32() { return Get<DWORD>(); }
    WORD U16() { return Get<WORD>(); }
    float F32() { return Get<float>(); }
    const char* Str() {
        // The packed data holds a pointer to the characters, not the characters, so a string takes
        // sizeof(const char*) bytes whatever its length. A null pointer or a failed read gives "".
        const char* s = Get<const char*>();
        return s ? s : "";
    }
    D3DXVECTOR3 Vec3() {
        D3DXVECTOR3 v;
        // Separate statements fix the order of the reads; constructor arguments could be evaluated
        // in another order.
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    D3DXMATRIX Matrix() {
        D3DXMATRIX m;
        // Row by row: the seventh float, i = 6, lands in m[1][2].
        for (int i = 0; i < 16; ++i)
            m.m[i / 4][i % 4] = F32();
        return m;
    }
    Plat_XColor Color(bool alpha) {
        Plat_XColor c;
        c.r = F32();
        c.g = F32();
        c.b = F32();
        // Without alpha only 12 bytes are consumed, so the flag has to match the template or the
        // reads after it shift by four bytes.
        c.a = alpha ? F32() : 1.0f;
        return c;
    }

  private:
    // A failed read yields zero and clears ok_ for good, so a reader can take several fields in a
    // row and test Ok() once at the end. pos_ never passes size_, so the subtraction cannot wrap.
    template <class T> T Get() {
        T v{};
        if (!ok_ || size_ - pos_ < sizeof(T)) {
            ok_ = false;
            return v;
        }
        std::memcpy(&v, p_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    const std::uint8_t* p_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// References may name the same object many times; the walk is bounded.
struct Walk {
    // Counted over the whole read, not per branch. Depth alone bounds too little: if each frame
    // names the next one twice, ten levels already make 1024 visits, and each further level
    // doubles that.
    std::size_t visits = 0;
};
constexpr std::size_t kMaxVisits = std::size_t{1} << 20;

// A type that cannot be read comes back as GUID{}, so the child readers pass over an unresolved
// reference as a template they do not look for, instead of failing the whole read.
GUID TypeOf(ID3DXFileData* d) {
    GUID g{};
    if (FAILED(d->GetType(&g))) return GUID{};
    return g;
}

std::string NameOf(ID3DXFileData* d) {
    // The first call asks only for the size, which counts the terminator: "Box" gives 4, an
    // unnamed object 1. The buffer has room for the terminator, and the resize drops it again.
    SIZE_T size = 0;
    if (FAILED(d->GetName(nullptr, &size)) || size <= 1) return {};
    std::string s(size, '\0');
    if (FAILED(d->GetName(s.data(), &size))) return {};
    s.resize(size - 1);
    return s;
}

// Readers call this before they touch an object's data, with a depth one greater than the
// parent's. A cycle of references therefore ends at the depth limit, since each step round it goes
// one deeper.
HRESULT Enter(Walk& walk, int depth, ID3DXFileData* d, Cursor* cursor) {
    if (depth > PLAT_XFILE_MAX_DEPTH || ++walk.visits > kMaxVisits) {
        LogError("objects and references nest too deeply or too often");
        return D3DXFERR_BADDATAREFERENCE;
    }
    const HRESULT hr = cursor->Open(d);
    // GetName still answers for an unresolved reference, with the name the reference itself
    // carries, so the log can say what was missing.
    if (FAILED(hr)) LogError("reference to %s names no object", NameOf(d).c_str());
    return hr;
}

// f only borrows the child: its reference is dropped right after the call, so f must not keep the
// pointer. The first failure ends the loop and is returned.
template <class F> HRESULT ForEachChild(ID3DXFileData* d, F&& f) {
    SIZE_T n = 0;
    HRESULT hr = d->GetChildren(&n);
    if (FAILED(hr)) return hr;
    for (SIZE_T i = 0; i < n; ++i) {
        ID3DXFileData* child = nullptr;
        hr = d->GetChild(i, &child);
        if (FAILED(hr)) return hr;
        hr = f(child);
        child->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT Bad(const char* what, const std::string& owner) {
    LogError("%s in %s", what, owner.c_str());
    return D3DXFERR_BADVALUE;
}

bool ReadFaces(Cursor& c, DWORD count, DWORD vertexCount, Plat_XFaces* faces) {
    // A face takes at least four bytes, its corner count, so this bounds the reserve. A count that
    // could not be read arrives as 0 with ok_ cleared and is refused here as well.
    if (!c.Has(count, 4)) return false;
    faces->sizes.reserve(count);
    for (DWORD f = 0; f < count; ++f) {
        const DWORD k = c.U32();
        // Corners go into one flat list: a quad and a triangle give sizes {4, 3} and seven
        // indices. A face's first corner is found by adding up the sizes before it. A size of 0 is
        // accepted and adds no corners.
        if (!c.Has(k, 4)) return false;
        faces->sizes.push_back(k);
        for (DWORD i = 0; i < k; ++i) {
            const DWORD index = c.U32();
            if (index >= vertexCount) return false;
            faces->indices.push_back(index);
        }
    }
    return c.Ok();
}

HRESULT ReadMaterial(Walk& walk, int depth, ID3DXFileData* d, Plat_XMaterial* out) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    out->name = NameOf(d);
    // Eleven floats in stored order: diffuse with alpha (4), power (1), then specular and emissive
    // without alpha (3 each), 44 bytes together.
    out->diffuse = c.Color(true);
    out->power = c.F32();
    out->specular = c.Color(false);
    out->emissive = c.Color(false);
    if (!c.Ok()) return Bad("short material", out->name);
    return ForEachChild(d, [&](ID3DXFileData* child) {
        // The first non-empty file name wins; later ones are passed over without being opened.
        if (!IsEqualGUID(TypeOf(child), TID_D3DRMTextureFilename) || !out->textureFilename.empty())
            return S_OK;
        Cursor t;
        HRESULT r = Enter(walk, depth + 1, child, &t);
        if (FAILED(r)) return r;
        out->textureFilename = t.Str();
        return t.Ok() ? S_OK : Bad("short texture file name", out->name);
    });
}

// The checks below measure against m's positions and faces, so ReadMesh has to fill both before it
// visits the children.
HRESULT ReadMeshChild(Walk& walk, int depth, ID3DXFileData* d, Plat_XMesh* m) {
    const GUID type = TypeOf(d);
    // Tested before Enter, so children of other templates are neither opened nor counted as
    // visits.
    const bool known =
        IsEqualGUID(type, TID_D3DRMMeshNormals) || IsEqualGUID(type, TID_D3DRMMeshTextureCoords) ||
        IsEqualGUID(type, TID_D3DRMMeshVertexColors) || IsEqualGUID(type, TID_D3DRMMeshMaterialList) ||
        IsEqualGUID(type, DXFILEOBJ_XSkinMeshHeader) || IsEqualGUID(type, DXFILEOBJ_SkinWeights) ||
        IsEqualGUID(type, DXFILEOBJ_VertexDuplicationIndices) || IsEqualGUID(type, DXFILEOBJ_DeclData);
    if (!known) return S_OK;
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    const auto vertexCount = static_cast<DWORD>(m->positions.size());
    const DWORD faceCount = static_cast<DWORD>(m->faces.sizes.size());
    if (IsEqualGUID(type, TID_D3DRMMeshNormals)) {
        const DWORD n = c.U32();
        if (!c.Has(n, 12)) return Bad("bad normal count", m->name);
        m->normals.reserve(n);
        for (DWORD i = 0; i < n; ++i)
            m->normals.push_back(c.Vec3());
        // The limit here is n, the number of normals, since these indices point into normals and
        // not into positions.
        if (!ReadFaces(c, c.U32(), n, &m->normalFaces)) return Bad("bad normal faces", m->name);
        // With equal sizes one running corner position serves both lists: corner i of
        // faces.indices takes the normal at normalFaces.indices[i].
        if (m->normalFaces.sizes != m->faces.sizes) return Bad("normal faces differ from faces", m->name);
        m->hasNormals = true;
    } else if (IsEqualGUID(type, TID_D3DRMMeshTextureCoords)) {
        const DWORD n = c.U32();
        if (n != vertexCount || !c.Has(n, 8))
            return Bad("texture coordinates do not match the vertices", m->name);
        m->texCoords.reserve(n);
        for (DWORD i = 0; i < n; ++i) {
            D3DXVECTOR2 uv;
            uv.x = c.F32();
            uv.y = c.F32();
            m->texCoords.push_back(uv);
        }
    } else if (IsEqualGUID(type, TID_D3DRMMeshVertexColors)) {
        const DWORD n = c.U32();
        // Twenty bytes an entry: a four-byte index and four floats. Entries are kept as they come,
        // so the list may leave vertices out or name one twice.
        if (!c.Has(n, 20)) return Bad("bad vertex colour count", m->name);
        for (DWORD i = 0; i < n; ++i) {
            Plat_XVertexColor vc;
            vc.index = c.U32();
            vc.color = c.Color(true);
            if (vc.index >= vertexCount) return Bad("vertex colour index out of range", m->name);
            m->vertexColors.push_back(vc);
        }
    } else if (IsEqualGUID(type, TID_D3DRMMeshMaterialList)) {
        m->hasMaterialList = true;
        m->materialCount = c.U32();
        const DWORD n = c.U32();
        // Fewer entries than faces are let through, so code that uses faceMaterials must cope with
        // faces beyond its end.
        if (n > faceCount || !c.Has(n, 4)) return Bad("bad face material count", m->name);
        for (DWORD i = 0; i < n; ++i) {
            const DWORD index = c.U32();
            // Checked against the declared count, because the materials are read later; the
            // comparison after the child loop makes that count equal materials.size().
            if (index >= m->materialCount) return Bad("face material out of range", m->name);
            m->faceMaterials.push_back(index);
        }
        hr = ForEachChild(d, [&](ID3DXFileData* child) {
            if (!IsEqualGUID(TypeOf(child), TID_D3DRMMaterial)) return S_OK;
            if (m->materials.size() >= m->materialCount) return Bad("more materials than counted", m->name);
            m->materials.emplace_back();
            // The pointer to back() holds until the next append, and ReadMaterial appends nothing
            // to m->materials.
            return ReadMaterial(walk, depth + 1, child, &m->materials.back());
        });
        if (FAILED(hr)) return hr;
        if (m->materials.size() != m->materialCount) return Bad("fewer materials than counted", m->name);
    } else if (IsEqualGUID(type, DXFILEOBJ_XSkinMeshHeader)) {
        m->hasSkinHeader = true;
        m->maxSkinWeightsPerVertex = c.U16();
        m->maxSkinWeightsPerFace = c.U16();
        m->bones = c.U16();
    } else if (IsEqualGUID(type, DXFILEOBJ_SkinWeights)) {
        Plat_XSkinWeights w;
        w.transformNodeName = c.Str();
        const DWORD n = c.U32();
        // Eight bytes per influence, stored as two runs: for n = 2 the order is index, index,
        // weight, weight. Entry i of one vector belongs to entry i of the other.
        if (!c.Has(n, 8)) return Bad("bad skin weight count", m->name);
        w.vertexIndices.reserve(n);
        w.weights.reserve(n);
        for (DWORD i = 0; i < n; ++i) {
            w.vertexIndices.push_back(c.U32());
            if (w.vertexIndices.back() >= vertexCount) return Bad("skin weight vertex out of range", m->name);
        }
        for (DWORD i = 0; i < n; ++i)
            w.weights.push_back(c.F32());
        // Has above did not cover these 64 bytes; a short matrix is caught by the Ok() test at the
        // end of the function, when w is already in skinWeights.
        w.matrixOffset = c.Matrix();
        m->skinWeights.push_back(std::move(w));
    } else if (IsEqualGUID(type, DXFILEOBJ_VertexDuplicationIndices)) {
        m->hasDuplicationIndices = true;
        const DWORD n = c.U32();
        m->originalVertices = c.U32();
        if (!c.Has(n, 4)) return Bad("bad duplication index count", m->name);
        for (DWORD i = 0; i < n; ++i) {
            m->duplicationIndices.push_back(c.U32());
            if (m->duplicationIndices.back() >= m->originalVertices)
                return Bad("duplication index out of range", m->name);
        }
    } else {
        // Only DeclData is left of the known templates. An element is four DWORDs, hence the width
        // of 16.
        const DWORD n = c.U32();
        if (!c.Has(n, 16)) return Bad("bad declaration element count", m->name);
        for (DWORD i = 0; i < n; ++i) {
            Plat_XVertexElement e;
            e.type = c.U32();
            e.method = c.U32();
            e.usage = c.U32();
            e.usageIndex = c.U32();
            m->declElements.push_back(e);
        }
        // Counts DWORDs, not bytes. They are stored raw, without being checked against
        // declElements.
        const DWORD words = c.U32();
        if (!c.Has(words, 4)) return Bad("bad declaration data count", m->name);
        m->declData.reserve(words);
        for (DWORD i = 0; i < words; ++i)
            m->declData.push_back(c.U32());
    }
    return c.Ok() ? S_OK : Bad("short data object", m->name);
}

HRESULT ReadMesh(Walk& walk, int depth, ID3DXFileData* d, Plat_XMesh* m) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    *m = Plat_XMesh{};
    // The reset above comes after Enter, so a mesh that cannot be opened leaves *m as it was.
    m->name = NameOf(d);
    const DWORD n = c.U32();
    if (!c.Has(n, 12)) return Bad("bad vertex count", m->name);
    m->positions.reserve(n);
    for (DWORD i = 0; i < n; ++i)
        m->positions.push_back(c.Vec3());
    if (!ReadFaces(c, c.U32(), n, &m->faces)) return Bad("bad faces", m->name);
    return ForEachChild(d, [&](ID3DXFileData* child) { return ReadMeshChild(walk, depth + 1, child, m); });
}

HRESULT ReadFrame(Walk& walk, int depth, ID3DXFileData* d, Plat_XFrame* f) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    *f = Plat_XFrame{};
    f->name = NameOf(d);
    return ForEachChild(d, [&](ID3DXFileData* child) {
        const GUID type = TypeOf(child);
        if (IsEqualGUID(type, TID_D3DRMFrameTransformMatrix)) {
            Cursor t;
            HRESULT r = Enter(walk, depth + 1, child, &t);
            if (FAILED(r)) return r;
            f->transform = t.Matrix();
            return t.Ok() ? S_OK : Bad("short transform", f->name);
        }
        if (IsEqualGUID(type, TID_D3DRMFrame)) {
            // The recursion appends to the new child's own vectors, never to f->children, so the
            // pointer to back() stays good throughout. A frame reached through two references is
            // read twice, into two separate copies.
            f->children.emplace_back();
            return ReadFrame(walk, depth + 1, child, &f->children.back());
        }
        if (IsEqualGUID(type, TID_D3DRMMesh)) {
            f->meshes.emplace_back();
            return ReadMesh(walk, depth + 1, child, &f->meshes.back());
        }
        return S_OK;
    });
}

HRESULT ReadKeys(Walk& walk, int depth, ID3DXFileData* d, Plat_XAnimation* a) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    const DWORD keyType = c.U32();
    const DWORD n = c.U32();
    // Floats per key: 4 for a rotation, 3 for a scale or translation, 16 for a matrix; 0 marks a
    // type that is refused.
    const DWORD want = keyType == 0 ? 4 : keyType == 1 || keyType == 2 ? 3 : keyType == 4 ? 16 : 0;
    if (want == 0) return Bad("unknown animation key type", a->name);
    // A key is its time, its float count and the floats: 24 bytes for a rotation, 20 for a vector,
    // 72 for a matrix.
    if (!c.Has(n, 8 + 4 * want)) return Bad("bad animation key count", a->name);
    for (DWORD i = 0; i < n; ++i) {
        const DWORD time = c.U32();
        if (c.U32() != want) return Bad("animation key of the wrong size", a->name);
        if (keyType == 0) {
            Plat_XTimedQuaternion k;
            k.time = time;
            // The file puts w first, whereas D3DXQUATERNION declares it last, so the fields are
            // assigned by name.
            k.value.w = c.F32();
            k.value.x = c.F32();
            k.value.y = c.F32();
            k.value.z = c.F32();
            a->rotationKeys.push_back(k);
        } else if (keyType == 4) {
            a->matrixKeys.push_back(Plat_XTimedMatrix{time, c.Matrix()});
        } else {
            (keyType == 1 ? a->scaleKeys : a->translationKeys).push_back(Plat_XTimedVector{time, c.Vec3()});
        }
    }
    return c.Ok() ? S_OK : Bad("short animation keys", a->name);
}

HRESULT ReadAnimation(Walk& walk, int depth, ID3DXFileData* d, Plat_XAnimation* a) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    a->name = NameOf(d);
    return ForEachChild(d, [&](ID3DXFileData* child) {
        // The animated frame is named by a reference, which need not resolve.
        if (child->IsReference()) {
            // The first name found is kept. For a resolved reference it is the target's name,
            // otherwise the one written in the reference.
            if (a->frameName.empty()) a->frameName = NameOf(child);
            return S_OK;
        }
        const GUID type = TypeOf(child);
        if (IsEqualGUID(type, TID_D3DRMAnimationKey)) return ReadKeys(walk, depth + 1, child, a);
        if (IsEqualGUID(type, TID_D3DRMAnimationOptions)) {
            Cursor o;
            HRESULT r = Enter(walk, depth + 1, child, &o);
            if (FAILED(r)) return r;
            a->hasOptions = true;
            a->openClosed = o.U32();
            a->positionQuality = o.U32();
            return o.Ok() ? S_OK : Bad("short animation options", a->name);
        }
        if (IsEqualGUID(type, TID_D3DRMFrame) && a->frameName.empty()) a->frameName = NameOf(child);
        return S_OK;
    });
}

HRESULT ReadAnimationSet(Walk& walk, int depth, ID3DXFileData* d, Plat_XAnimationSet* s) {
    Cursor c;
    HRESULT hr = Enter(walk, depth, d, &c);
    if (FAILED(hr)) return hr;
    *s = Plat_XAnimationSet{};
    s->name = NameOf(d);
    return ForEachChild(d, [&](ID3DXFileData* child) {
        if (!IsEqualGUID(TypeOf(child), TID_D3DRMAnimation)) return S_OK;
        s->animations.emplace_back();
        return ReadAnimation(walk, depth + 1, child, &s->animations.back());
    });
}

// Keeps std::bad_alloc from leaving the public functions, which report failure through HRESULT.
template <class F> HRESULT Guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        LogError("out of memory");
        return E_OUTOFMEMORY;
    }
}

} // namespace

// A fresh Walk gives each call its own visit budget. On failure *out may hold the part read so
// far.
HRESULT Plat_XFileReadMesh(ID3DXFileData* mesh, Plat_XMesh* out) {
    if (!mesh || !out) return E_POINTER;
    Walk walk;
    return Guarded([&] { return ReadMesh(walk, 1, mesh, out); });
}

HRESULT Plat_XFileReadFrame(ID3DXFileData* frame, Plat_XFrame* out) {
    if (!frame || !out) return E_POINTER;
    Walk walk;
    return Guarded([&] { return ReadFrame(walk, 1, frame, out); });
}

HRESULT Plat_XFileReadAnimationSet(ID3DXFileData* set, Plat_XAnimationSet* out) {
    if (!set || !out) return E_POINTER;
    Walk walk;
    return Guarded([&] { return ReadAnimationSet(walk, 1, set, out); });
}

HRESULT Plat_XFileReadModel(ID3DXFileEnumObject* file, Plat_XModel* out) {
    if (!file || !out) return E_POINTER;
    *out = Plat_XModel{};
    // One Walk for the whole file, so the visit limit covers its top-level objects together.
    Walk walk;
    return Guarded([&] {
        SIZE_T n = 0;
        HRESULT hr = file->GetChildren(&n);
        for (SIZE_T i = 0; SUCCEEDED(hr) && i < n; ++i) {
            ID3DXFileData* d = nullptr;
            hr = file->GetChild(i, &d);
            if (FAILED(hr)) break;
            const GUID type = TypeOf(d);
            if (IsEqualGUID(type, TID_D3DRMFrame)) {
                out->frames.emplace_back();
                hr = ReadFrame(walk, 1, d, &out->frames.back());
            } else if (IsEqualGUID(type, TID_D3DRMMesh)) {
                out->meshes.emplace_back();
                hr = ReadMesh(walk, 1, d, &out->meshes.back());
            } else if (IsEqualGUID(type, TID_D3DRMAnimationSet)) {
                out->animationSets.emplace_back();
                hr = ReadAnimationSet(walk, 1, d, &out->animationSets.back());
            } else if (IsEqualGUID(type, DXFILEOBJ_AnimTicksPerSecond)) {
                Cursor c;
                hr = Enter(walk, 1, d, &c);
                if (SUCCEEDED(hr)) {
                    out->ticksPerSecond = c.U32();
                    if (!c.Ok()) hr = Bad("short ticks per second", "the file");
                }
            } else if (!IsEqualGUID(type, TID_D3DRMHeader)) {
                out->others.emplace_back();
                hr = Plat_XFileReadObject(d, &out->others.back());
                // Set after the call, because Plat_XFileReadObject resets its output. The index
                // counts the top-level objects of every kind: after a header and a mesh, the first
                // entry in others gets 2.
                out->others.back().enumIndex = i;
            }
            // Reached on failure too, since the branches only set hr; the loop condition then
            // stops the walk.
            d->Release();
        }
        return hr;
    });
}

HRESULT Plat_XFileLoadModel(const void* data, SIZE_T size, Plat_XModel* out) {
    if (!data || !out) return E_POINTER;
    ID3DXFile* file = nullptr;
    HRESULT hr = D3DXFileCreate(&file);
    if (FAILED(hr)) return hr;
    // Templates go in before the enumeration is created, because CreateEnumObject gives the
    // document the set as it stands at that moment.
    hr = file->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES);
    if (SUCCEEDED(hr)) hr = file->RegisterTemplates(XSKINEXP_TEMPLATES, XSKINEXP_TEMPLATE_BYTES);
    if (SUCCEEDED(hr)) hr = file->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES);
    ID3DXFileEnumObject* e = nullptr;
    if (SUCCEEDED(hr)) {
        D3DXF_FILELOADMEMORY mem{data, size};
        hr = file->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &e);
    }
    if (SUCCEEDED(hr)) {
        hr = Plat_XFileReadModel(e, out);
        // The model holds its own strings and vectors, so nothing in it depends on the enumeration
        // or the file after these releases.
        e->Release();
    }
    file->Release();
    return hr;
}
