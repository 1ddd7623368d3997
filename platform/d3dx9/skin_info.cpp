/*
 * Stores which vertices each bone moves and by how much, and blends positions and normals in
 * software from bone matrices that the caller passes in. A skin starts either blank or filled from
 * a parsed mesh, whose weights per file position are spread over the vertices made from it. An
 * update copies the source vertices to the destination, sums the bones' shares in scratch buffers
 * and then writes the sums back. Those buffers belong to the object, so two updates of one skin
 * must not overlap. The stored offset matrices are not applied there: the caller multiplies them
 * in beforehand.
 */
#include "platform/d3dx9/skin_info.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/debug.h"

namespace {

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) {
    char line[512];
    int n = std::snprintf(line, sizeof(line), "D3DX: skin: ");
    va_list args;
    va_start(args, format);
    // The prefix takes 12 of the 512 bytes. Holding back 2 more cuts a long message at 497
    // characters, which leaves room for the newline and the terminator.
    std::vsnprintf(line + n, sizeof(line) - static_cast<size_t>(n) - 2, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// Skinning reads untransformed positions only.
bool SkinnableFVF(DWORD fvf) {
    // D3DFVF_XYZB1 to D3DFVF_XYZB5 are consecutive even codes under the mask, so a range test
    // finds them. D3DFVF_XYZRHW lies below the range and D3DFVF_XYZW above it, so both are turned
    // down.
    const DWORD pos = fvf & D3DFVF_POSITION_MASK;
    return pos == D3DFVF_XYZ || (pos >= D3DFVF_XYZB1 && pos <= D3DFVF_XYZB5);
}

// vertices and weights are parallel lists of the same length; an influence index names one entry
// in both.
struct Bone {
    std::string name;
    bool named = false;
    D3DXMATRIX offset{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<DWORD> vertices;
    std::vector<FLOAT> weights;
};

// Where UpdateSkinnedMesh reads vertices and gathers its sums.
struct SkinTarget {
    const BYTE* vertices;
    UINT stride;
    size_t normalAt;
    DWORD count;
    D3DXVECTOR3* pos;
    D3DXVECTOR3* nrm;
    BYTE* touched;
};

// One bone's share of every vertex it moves, added to the sums:
// D3DXVec3TransformCoord and D3DXVec3TransformNormal, inline and in their
// order. An affine bone (rotation, scale, translation; most of them) gives w
// = 1, so its divide is left out: the same sums for every finite position.
template <bool Affine, bool Normals>
void AddBone(const D3DXMATRIX& matrix, const D3DXMATRIX& normalMatrix, const DWORD* vertices,
             const FLOAT* weights, size_t count, const SkinTarget& t) {
    // Copied out, so that the stores to the sums cannot make them reload.
    const D3DXMATRIX m = matrix, n = normalMatrix;
    for (size_t i = 0; i < count; ++i) {
        const DWORD v = vertices[i];
        if (v >= t.count) continue; // the count may have shrunk in Remap
        const float w = weights[i];
        // Widened before the multiplication so that the offset is not cut to 32 bits. The floats
        // are read with memcpy because a byte buffer with this stride need not be aligned for
        // them.
        const BYTE* at = t.vertices + size_t{v} * t.stride;
        float p[3];
        std::memcpy(p, at, sizeof p);
        // Row vector times matrix, with the translation in the fourth row. Moved by (10, 0, 0) at
        // weight 0.25, a vertex at (1, 2, 3) adds (2.75, 0.5, 0.75) to its sum.
        float x = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
        float y = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
        float z = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
        if constexpr (!Affine) {
            const float h = p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
            x /= h;
            y /= h;
            z /= h;
        }
        D3DXVECTOR3& sum = t.pos[v];
        sum.x += x * w;
        sum.y += y * w;
        sum.z += z * w;
        if constexpr (Normals) {
            float q[3];
            std::memcpy(q, at + t.normalAt, sizeof q);
            D3DXVECTOR3& normal = t.nrm[v];
            // Uses the upper 3x3 part, so a translation leaves normals alone. The sum is not
            // brought back to unit length, here or later.
            normal.x += (q[0] * n._11 + q[1] * n._21 + q[2] * n._31) * w;
            normal.y += (q[0] * n._12 + q[1] * n._22 + q[2] * n._32) * w;
            normal.z += (q[0] * n._13 + q[1] * n._23 + q[2] * n._33) * w;
        }
        // Set for a weight of 0 as well. Weights are used as given: under identity matrices, a
        // vertex whose weights add up to 0.5 ends up halfway to the origin.
        t.touched[v] = 1;
    }
}

// Starts with one reference, which belongs to whoever created it, and deletes itself when the last
// is released. fvf_ and stride_ change together, and the vertex numbers in bones_ stay below
// numVertices_; a new method has to keep both rules.
class SkinInfo final : public ID3DXSkinInfo {
  public:
    SkinInfo(DWORD numVertices, DWORD fvf, DWORD numBones)
        : numVertices_(numVertices), fvf_(fvf), stride_(Plat_SkinVertexSize(fvf)), bones_(numBones) {}

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // Replaces the bone's list instead of adding to it. The entries are all checked before
    // anything is stored, so a refused call leaves the old list. A count of 0 empties the bone and
    // may come with null pointers.
    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) override {
        if (!CheckBone(bone, "SetBoneInfluence")) return D3DERR_INVALIDCALL;
        if (count && (!vertices || !weights)) return D3DERR_INVALIDCALL;
        for (DWORD i = 0; i < count; ++i) {
            if (vertices[i] >= numVertices_) {
                LogError("bone %u weights vertex %u of %u", bone, vertices[i], numVertices_);
                return D3DERR_INVALIDCALL;
            }
            if (!std::isfinite(weights[i])) {
                LogError("bone %u gives vertex %u a weight that is not finite", bone, vertices[i]);
                return D3DERR_INVALIDCALL;
            }
        }
        Bone& b = bones_[bone];
        b.vertices.assign(vertices, vertices + count);
        b.weights.assign(weights, weights + count);
        return S_OK;
    }

    HRESULT SetBoneVertexInfluence(DWORD bone, DWORD influence, FLOAT weight) override {
        if (!CheckBone(bone, "SetBoneVertexInfluence")) return D3DERR_INVALIDCALL;
        // influence is a place in the bone's list, not a vertex number: with vertices {7, 3, 9},
        // influence 1 sets the weight of vertex 3.
        if (influence >= bones_[bone].weights.size() || !std::isfinite(weight)) return D3DERR_INVALIDCALL;
        bones_[bone].weights[influence] = weight;
        return S_OK;
    }

    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? static_cast<DWORD>(bones_[bone].vertices.size()) : 0;
    }

    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) override {
        if (!CheckBone(bone, "GetBoneInfluence") || !vertices || !weights) return D3DERR_INVALIDCALL;
        const Bone& b = bones_[bone];
        // Copies the full list, so both arrays need room for GetNumBoneInfluences entries.
        std::copy(b.vertices.begin(), b.vertices.end(), vertices);
        std::copy(b.weights.begin(), b.weights.end(), weights);
        return S_OK;
    }

    HRESULT GetBoneVertexInfluence(DWORD bone, DWORD influence, FLOAT* weight, DWORD* vertex) override {
        if (!CheckBone(bone, "GetBoneVertexInfluence") || !weight || !vertex) return D3DERR_INVALIDCALL;
        const Bone& b = bones_[bone];
        if (influence >= b.vertices.size()) return D3DERR_INVALIDCALL;
        *weight = b.weights[influence];
        *vertex = b.vertices[influence];
        return S_OK;
    }

    HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) override {
        if (!maxVertexInfluences) return D3DERR_INVALIDCALL;
        // Counts, per vertex, the bones that list it. With bones {0, 1} and {1, 1, 2}, vertex 1
        // reaches 2, which is the result. Weights of 0 count too.
        std::vector<DWORD> count(numVertices_, 0);
        DWORD most = 0;
        for (const Bone& b : bones_) {
            // A bone listing a vertex twice still weights it once.
            std::vector<DWORD> seen(b.vertices);
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            for (DWORD v : seen)
                most = std::max(most, ++count[v]);
        }
        *maxVertexInfluences = most;
        return S_OK;
    }

    DWORD GetNumBones() override { return static_cast<DWORD>(bones_.size()); }

    HRESULT FindBoneVertexInfluenceIndex(DWORD bone, DWORD vertex, DWORD* influence) override {
        if (!CheckBone(bone, "FindBoneVertexInfluenceIndex") || !influence) return D3DERR_INVALIDCALL;
        const std::vector<DWORD>& v = bones_[bone].vertices;
        auto it = std::find(v.begin(), v.end(), vertex);
        if (it == v.end()) return D3DERR_INVALIDCALL;
        *influence = static_cast<DWORD>(it - v.begin());
        return S_OK;
    }

    HRESULT SetMinBoneInfluence(FLOAT minInfluence) override {
        if (!std::isfinite(minInfluence)) return D3DERR_INVALIDCALL;
        minInfluence_ = minInfluence;
        for (Bone& b : bones_) {
            // Closes the gaps in place; out never gets ahead of i, so no entry is overwritten
            // before it is read. Weights {0.5, 0.05, 0.45} with a minimum of 0.1 become {0.5,
            // 0.45}, without being scaled back to a sum of 1. Influences set later are not
            // filtered.
            size_t out = 0;
            for (size_t i = 0; i < b.weights.size(); ++i)
                if (b.weights[i] >= minInfluence) {
                    b.vertices[out] = b.vertices[i];
                    b.weights[out] = b.weights[i];
                    ++out;
                }
            b.vertices.resize(out);
            b.weights.resize(out);
        }
        return S_OK;
    }
    FLOAT GetMinBoneInfluence() override { return minInfluence_; }

    HRESULT SetBoneName(DWORD bone, LPCSTR name) override {
        if (!CheckBone(bone, "SetBoneName") || !name) return D3DERR_INVALIDCALL;
        bones_[bone].name = name;
        bones_[bone].named = true;
        return S_OK;
    }
    // The pointer belongs to the skin and holds until the bone is renamed or the skin is deleted.
    LPCSTR GetBoneName(DWORD bone) override {
        if (bone >= bones_.size() || !bones_[bone].named) return nullptr;
        return bones_[bone].name.c_str();
    }

    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* m) override {
        if (!CheckBone(bone, "SetBoneOffsetMatrix") || !m) return D3DERR_INVALIDCALL;
        bones_[bone].offset = *m;
        return S_OK;
    }
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override {
        return bone < bones_.size() ? &bones_[bone].offset : nullptr;
    }

    HRESULT Clone(ID3DXSkinInfo** skinInfo) override {
        if (!skinInfo) return D3DERR_INVALIDCALL;
        auto* c = new (std::nothrow) SkinInfo(numVertices_, fvf_, 0);
        if (!c) return E_OUTOFMEMORY;
        c->bones_ = bones_;
        c->minInfluence_ = minInfluence_;
        *skinInfo = c;
        return S_OK;
    }

    HRESULT Remap(DWORD numVertices, const DWORD* remap) override {
        if (!remap && numVertices) return D3DERR_INVALIDCALL;
        // Checks the whole map before changing a bone. 0xFFFFFFFF marks a new vertex with no old
        // one behind it, which ends up in no bone's list.
        for (DWORD i = 0; i < numVertices; ++i)
            if (remap[i] != 0xFFFFFFFFu && remap[i] >= numVertices_) {
                LogError("remap of vertex %u to %u past the %u vertices", i, remap[i], numVertices_);
                return D3DERR_INVALIDCALL;
            }
        // New vertex n takes the weights of old vertex remap[n]; an old
        // vertex may appear several times or not at all.
        std::vector<std::vector<DWORD>> users(numVertices_);
        // Turns the map round, from old vertex to new ones. remap {2, 0, 2} gives users[0] = {1}
        // and users[2] = {0, 2}, so a weight of 0.7 on old vertex 2 goes to new vertices 0 and 2,
        // while weights on old vertex 1 are dropped.
        for (DWORD n = 0; n < numVertices; ++n)
            if (remap[n] != 0xFFFFFFFFu) users[remap[n]].push_back(n);
        for (Bone& b : bones_) {
            std::vector<DWORD> vertices;
            std::vector<FLOAT> weights;
            for (size_t i = 0; i < b.vertices.size(); ++i)
                for (DWORD n : users[b.vertices[i]]) {
                    vertices.push_back(n);
                    weights.push_back(b.weights[i]);
                }
            b.vertices = std::move(vertices);
            b.weights = std::move(weights);
        }
        // Comes last, because the check of the map and the size of users depend on the old count.
        numVertices_ = numVertices;
        return S_OK;
    }

    HRESULT SetFVF(DWORD fvf) override {
        if (!SkinnableFVF(fvf) || Plat_SkinVertexSize(fvf) == 0) {
            LogError("vertex format 0x%x has no untransformed position", fvf);
            return D3DERR_INVALIDCALL;
        }
        fvf_ = fvf;
        stride_ = Plat_SkinVertexSize(fvf);
        return S_OK;
    }
    DWORD GetFVF() override { return fvf_; }

    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* bonesM, const D3DXMATRIX* invTransposeM, LPCVOID source,
                              LPVOID destination) override;

  private:
    bool CheckBone(DWORD bone, const char* what) {
        if (bone < bones_.size()) return true;
        LogError("%s: bone %u past the %zu bones", what, bone, bones_.size());
        return false;
    }

    DWORD numVertices_;
    DWORD fvf_;
    UINT stride_;
    std::vector<Bone> bones_;
    FLOAT minInfluence_ = 0;
    std::vector<D3DXVECTOR3> pos_, nrm_; // UpdateSkinnedMesh's sums
    std::vector<BYTE> touched_;
    std::atomic<ULONG> refs_{1};
};

// bonesM needs one matrix per bone, in bone order, and so does invTransposeM when given. Source
// and destination each hold numVertices_ vertices in the current format.
HRESULT SkinInfo::UpdateSkinnedMesh(const D3DXMATRIX* bonesM, const D3DXMATRIX* invTransposeM, LPCVOID source,
                                    LPVOID destination) {
    if ((!bonesM && !bones_.empty()) || !source || !destination) return D3DERR_INVALIDCALL;
    if (stride_ == 0) return D3DERR_INVALIDCALL;
    const BYTE* src = static_cast<const BYTE*>(source);
    BYTE* dst = static_cast<BYTE*>(destination);
    const size_t bytes = size_t{numVertices_} * stride_;
    // The rest of each vertex (colours, texture coordinates) follows its source.
    if (src != dst) std::memmove(dst, src, bytes);

    const bool normals = fvf_ & D3DFVF_NORMAL;
    // The normal follows the position and its blend weights: at byte 12 for D3DFVF_XYZ, at byte 20
    // for D3DFVF_XYZB2.
    const size_t normalAt = Plat_SkinVertexSize(fvf_ & D3DFVF_POSITION_MASK);
    // The sums live in buffers kept from call to call: a skinned model is
    // skinned every frame.
    pos_.assign(numVertices_, D3DXVECTOR3(0, 0, 0));
    nrm_.assign(normals ? numVertices_ : 0, D3DXVECTOR3(0, 0, 0));
    touched_.assign(numVertices_, 0);
    D3DXVECTOR3* pos = pos_.data();
    D3DXVECTOR3* nrm = nrm_.data();
    BYTE* touched = touched_.data();
    // Read back from the copy: the source may be the destination.
    const SkinTarget target{dst, stride_, normalAt, numVertices_, pos, nrm, touched};
    for (size_t b = 0; b < bones_.size(); ++b) {
        const Bone& bone = bones_[b];
        const D3DXMATRIX& m = bonesM[b];
        // Falls back on the bone's own matrix, which turns normals correctly for rotation and
        // uniform scale but not for uneven scale.
        const D3DXMATRIX& n = invTransposeM ? invTransposeM[b] : bonesM[b];
        const bool affine = m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 == 1.0f;
        const size_t count = bone.vertices.size();
        if (affine && normals)
            AddBone<true, true>(m, n, bone.vertices.data(), bone.weights.data(), count, target);
        else if (affine)
            AddBone<true, false>(m, n, bone.vertices.data(), bone.weights.data(), count, target);
        else if (normals)
            AddBone<false, true>(m, n, bone.vertices.data(), bone.weights.data(), count, target);
        else
            AddBone<false, false>(m, n, bone.vertices.data(), bone.weights.data(), count, target);
    }
    // Results are written after the last bone, because the bones read the unskinned vertices from
    // the destination; storing earlier would feed one bone's result to the next. Vertices that no
    // bone lists keep their source values.
    for (size_t v = 0; v < numVertices_; ++v) {
        if (!touched[v]) continue;
        std::memcpy(dst + v * stride_, &pos[v], sizeof(D3DXVECTOR3));
        if (normals) std::memcpy(dst + v * stride_ + normalAt, &nrm[v], sizeof(D3DXVECTOR3));
    }
    return S_OK;
}

} // namespace

// Returns 0 for a format it cannot size, which callers treat as invalid. The components are summed
// one by one: D3DFVF_XYZ with D3DFVF_NORMAL and one plain texture set gives 12 + 12 + 8 = 32.
UINT Plat_SkinVertexSize(DWORD fvf) {
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0:
        break;
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        size = 16;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2); // 1 to 5 blend weights
        break;
    default:
        return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The set formats take 2 bits each from bit 16 up, which leaves room for 8; a ninth would
    // shift by 32, the full width of a DWORD.
    if (sets > 8) return 0;
    for (DWORD i = 0; i < sets; ++i) {
        static constexpr UINT kFloats[4] = {2, 3, 4, 1}; // by D3DFVF_TEXTUREFORMATn code
        size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo) {
    if (!skinInfo) return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    if (!SkinnableFVF(fvf) || Plat_SkinVertexSize(fvf) == 0) {
        LogError("vertex format 0x%x has no untransformed position", fvf);
        return D3DERR_INVALIDCALL;
    }
    auto* s = new (std::nothrow) SkinInfo(numVertices, fvf, numBones);
    if (!s) return E_OUTOFMEMORY;
    *skinInfo = s;
    return S_OK;
}

HRESULT Plat_CreateSkinInfo(const Plat_XMesh& mesh, DWORD numVertices, DWORD fvf,
                            const DWORD* vertexToPosition, ID3DXSkinInfo** skinInfo) {
    if (!skinInfo) return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    // Success with a null skin means that the mesh is not skinned, so a caller has to test the
    // pointer as well as the result.
    if (!mesh.hasSkinHeader && mesh.skinWeights.empty()) return S_OK;
    const size_t positions = mesh.positions.size();
    if (!vertexToPosition && numVertices != positions) {
        LogError("mesh \"%s\": %u vertices for %zu positions without a map", mesh.name.c_str(), numVertices,
                 positions);
        return D3DERR_INVALIDCALL;
    }
    if (mesh.hasSkinHeader && mesh.bones != mesh.skinWeights.size())
        LogError("mesh \"%s\": header gives %u bones, %zu skin weights follow; the weights count",
                 mesh.name.c_str(), mesh.bones, mesh.skinWeights.size());

    // The vertices that each position became.
    std::vector<std::vector<DWORD>> users(positions);
    for (DWORD v = 0; v < numVertices; ++v) {
        const DWORD p = vertexToPosition ? vertexToPosition[v] : v;
        if (p >= positions) {
            LogError("mesh \"%s\": vertex %u maps to position %u of %zu", mesh.name.c_str(), v, p, positions);
            return D3DERR_INVALIDCALL;
        }
        users[p].push_back(v);
    }

    ID3DXSkinInfo* skin = nullptr;
    HRESULT hr = D3DXCreateSkinInfoFVF(numVertices, fvf, static_cast<DWORD>(mesh.skinWeights.size()), &skin);
    if (FAILED(hr)) return hr;
    for (DWORD b = 0; b < mesh.skinWeights.size(); ++b) {
        const Plat_XSkinWeights& w = mesh.skinWeights[b];
        // The loop below walks both lists with one index, so unequal lengths are turned down
        // first.
        if (w.vertexIndices.size() != w.weights.size()) {
            LogError("mesh \"%s\", bone \"%s\": %zu indices with %zu weights", mesh.name.c_str(),
                     w.transformNodeName.c_str(), w.vertexIndices.size(), w.weights.size());
            skin->Release();
            return D3DERR_INVALIDCALL;
        }
        std::vector<DWORD> vertices;
        std::vector<FLOAT> weights;
        for (size_t i = 0; i < w.vertexIndices.size(); ++i) {
            const DWORD p = w.vertexIndices[i];
            if (p >= positions) {
                LogError("mesh \"%s\", bone \"%s\": weight for position %u of %zu", mesh.name.c_str(),
                         w.transformNodeName.c_str(), p, positions);
                skin->Release();
                return D3DERR_INVALIDCALL;
            }
            // The weight is repeated for each vertex made from the position: if position 4 became
            // vertices 4 and 9, its 0.6 goes to both, so they move together. A position without
            // vertices contributes nothing.
            for (DWORD v : users[p]) {
                vertices.push_back(v);
                weights.push_back(w.weights[i]);
            }
        }
        hr = skin->SetBoneName(b, w.transformNodeName.c_str());
        if (SUCCEEDED(hr)) hr = skin->SetBoneOffsetMatrix(b, &w.matrixOffset);
        // This can still refuse: a weight that is not finite fails here, and the half-filled skin
        // is released below. A bone without vertices passes a count of 0.
        if (SUCCEEDED(hr))
            hr = skin->SetBoneInfluence(b, static_cast<DWORD>(vertices.size()), vertices.data(),
                                        weights.data());
        if (FAILED(hr)) {
            skin->Release();
            return hr;
        }
    }
    *skinInfo = skin;
    return S_OK;
}
