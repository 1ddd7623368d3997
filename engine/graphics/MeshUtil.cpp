/*
 * Reads, measures, converts and joins D3DX meshes through their locked buffers. VertexLock holds a
 * vertex buffer for the length of a scope, and PositionAt takes the position from the start of
 * each vertex, whatever follows it. The functions for indexed vertices first collect their points
 * with ListedPositions, then compute on that copy with the mesh unlocked. Mesh_BuildAdjacency
 * works on plain index arrays such as those Mesh_GetFaces fills. Failures come back as HRESULTs,
 * apart from Mesh_BuildAdjacency, and meshes returned through an out pointer belong to the caller.
 */
#include "engine/graphics/MeshUtil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Stands in the adjacency for an edge without a neighbour, as D3DX itself marks one.
constexpr DWORD NoFace = 0xFFFFFFFFu;

D3DXVECTOR3 PositionAt(const BYTE* vertices, DWORD stride, DWORD i) {
    D3DXVECTOR3 p;
    // Copied by bytes, so the stride need not keep floats aligned. The index is widened before the
    // multiplication so that a large buffer does not overflow 32 bits.
    std::memcpy(&p, vertices + static_cast<size_t>(i) * stride, sizeof(p));
    return p;
}

// Read-only view of the positions of a mesh's vertices.
class VertexLock {
  public:
    // A null mesh becomes an error result rather than a call, so users need only check Result().
    // The flags decide the access: Mesh_TransformVertices and Mesh_Merge pass 0 in order to write
    // through Data().
    VertexLock(ID3DXMesh* mesh, DWORD flags) : m_mesh(mesh) {
        void* p = nullptr;
        m_result = mesh ? mesh->LockVertexBuffer(flags, &p) : D3DERR_INVALIDCALL;
        if (SUCCEEDED(m_result)) m_data = static_cast<BYTE*>(p);
    }
    ~VertexLock() {
        // m_data stays null when the lock failed, and then there is nothing to undo.
        if (m_data) m_mesh->UnlockVertexBuffer();
    }
    // A copy would unlock the same buffer a second time.
    VertexLock(const VertexLock&) = delete;
    VertexLock& operator=(const VertexLock&) = delete;
    HRESULT Result() const { return m_result; }
    BYTE* Data() const { return m_data; }

  private:
    ID3DXMesh* m_mesh;
    HRESULT m_result;
    BYTE* m_data = nullptr;
};

// The listed positions of the container's mesh, refused when an index is
// past the vertices.
HRESULT ListedPositions(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                        std::vector<D3DXVECTOR3>* out) {
    if (!container || !indices || !container->MeshData.pMesh) return D3DERR_INVALIDCALL;
    ID3DXMesh* mesh = container->MeshData.pMesh;
    const DWORD count = mesh->GetNumVertices();
    // All indices are checked before the lock, so a bad one fails the call with out untouched.
    for (uint32_t i = 0; i < indices->Count; ++i)
        if (indices->Data[i] >= count) return D3DERR_INVALIDCALL;
    VertexLock lock(mesh, D3DLOCK_READONLY);
    if (FAILED(lock.Result())) return lock.Result();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    out->clear();
    for (uint32_t i = 0; i < indices->Count; ++i)
        out->push_back(PositionAt(lock.Data(), stride, indices->Data[i]));
    return S_OK;
}

// A zero vector comes back as it is instead of as NaN; Mesh_EstimateAxesOfIndexed relies on this
// for an end lying on the origin.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    const float len = D3DXVec3Length(&v);
    return len > 0 ? v / len : v;
}

float Component(const D3DXVECTOR3& v, int j) {
    return j == 0 ? v.x : (j == 1 ? v.y : v.z);
}

} // namespace

HRESULT Mesh_ComputeBoundingBox(ID3DXMesh* mesh, D3DXVECTOR3* min, D3DXVECTOR3* max) {
    VertexLock lock(mesh, D3DLOCK_READONLY);
    if (FAILED(lock.Result())) return lock.Result();
    // The cast holds only because the position comes first in each vertex; the stride passed along
    // steps over the rest. The lock has already refused a null mesh before its counts are read.
    return D3DXComputeBoundingBox(reinterpret_cast<const D3DXVECTOR3*>(lock.Data()), mesh->GetNumVertices(),
                                  mesh->GetNumBytesPerVertex(), min, max);
}

HRESULT Mesh_ComputeBoundingSphere(ID3DXMesh* mesh, D3DXVECTOR3* center, float* radius) {
    VertexLock lock(mesh, D3DLOCK_READONLY);
    if (FAILED(lock.Result())) return lock.Result();
    return D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(lock.Data()),
                                     mesh->GetNumVertices(), mesh->GetNumBytesPerVertex(), center, radius);
}

// Leaves the list empty on failure, and also with S_OK when the mesh's format shares no bit with
// fvf. A mesh in another format is read through a temporary clone in fvf.
HRESULT Mesh_GetPositions(ID3DXMesh* mesh, DWORD fvf, DynArray<D3DXVECTOR3>* positions) {
    positions->Clear();
    if (!mesh) return D3DERR_INVALIDCALL;
    if ((mesh->GetFVF() & fvf) == 0) return S_OK;
    IDirect3DDevice9* device = nullptr;
    // GetDevice adds a reference, so each way out from here on has to release the device.
    HRESULT hr = mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    ID3DXMesh* source = mesh;
    ID3DXMesh* clone = nullptr;
    if (mesh->GetFVF() != fvf) {
        hr = mesh->CloneMeshFVF(mesh->GetOptions(), fvf, device, &clone);
        if (FAILED(hr)) {
            device->Release();
            return hr;
        }
        source = clone;
    }
    {
        // The inner block ends the lock before the clone is released below; the unlock would
        // otherwise run on a mesh already given up.
        VertexLock lock(source, D3DLOCK_READONLY);
        hr = lock.Result();
        if (SUCCEEDED(hr)) {
            // Step by the vertex size, so formats wider than a position work too.
            const DWORD count = source->GetNumVertices(), stride = source->GetNumBytesPerVertex();
            positions->Resize(count);
            for (DWORD i = 0; i < count; ++i)
                positions->Data[i] = PositionAt(lock.Data(), stride, i);
        }
    }
    if (clone) clone->Release();
    device->Release();
    return hr;
}

// Only the position's bytes are written back, so normals and other vertex data keep their old
// values. D3DXVec3TransformCoord divides by the resulting w, so a projective matrix works as well.
HRESULT Mesh_TransformVertices(ID3DXMesh* mesh, const D3DXMATRIX* matrix) {
    VertexLock lock(mesh, 0);
    if (FAILED(lock.Result())) return lock.Result();
    const DWORD count = mesh->GetNumVertices(), stride = mesh->GetNumBytesPerVertex();
    for (DWORD i = 0; i < count; ++i) {
        const D3DXVECTOR3 p = PositionAt(lock.Data(), stride, i);
        D3DXVECTOR3 r;
        D3DXVec3TransformCoord(&r, &p, matrix);
        std::memcpy(lock.Data() + static_cast<size_t>(i) * stride, &r, sizeof(r));
    }
    return S_OK;
}

HRESULT Mesh_CloneFVF(ID3DXMesh** out, ID3DXMesh* mesh, DWORD fvf) {
    if (!out || !mesh) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    ID3DXMesh* clone = nullptr;
    hr = mesh->CloneMeshFVF(mesh->GetOptions(), fvf, device, &clone);
    // The device is needed only for the clone call, so its reference goes back whether or not that
    // succeeded. out is written on success alone.
    device->Release();
    if (SUCCEEDED(hr)) *out = clone;
    return hr;
}

// An index listed twice weighs twice: points at x = 0, 3 and 3 again average to 2. An empty list
// gives the zero vector with S_OK.
HRESULT Mesh_CentroidOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                               D3DXVECTOR3* out) {
    std::vector<D3DXVECTOR3> points;
    const HRESULT hr = ListedPositions(container, indices, &points);
    if (FAILED(hr)) return hr;
    D3DXVECTOR3 sum(0, 0, 0);
    for (const D3DXVECTOR3& p : points)
        sum += p;
    *out = points.empty() ? sum : sum / static_cast<float>(points.size());
    return S_OK;
}

HRESULT Mesh_BoundsOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                             const D3DXVECTOR3* origin, D3DXVECTOR3* min, D3DXVECTOR3* max) {
    std::vector<D3DXVECTOR3> points;
    const HRESULT hr = ListedPositions(container, indices, &points);
    if (FAILED(hr)) return hr;
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const D3DXVECTOR3& p : points) {
        // Measured relative to origin and moved back at the end, so min and max are in the mesh's
        // own coordinates.
        const D3DXVECTOR3 v = p - *origin;
        D3DXVec3Minimize(&lo, &lo, &v);
        D3DXVec3Maximize(&hi, &hi, &v);
    }
    // Without points the limits would still be at their FLT_MAX start values; zero makes both
    // corners equal to origin.
    if (points.empty()) lo = hi = D3DXVECTOR3(0, 0, 0);
    *min = lo + *origin;
    *max = hi + *origin;
    return S_OK;
}

// Fits a rough two-ended shape around origin. For each axis the points are split by sign and each
// side is averaged; the longest average of each sign gives an end, which is then stretched to the
// farthest point on its axis. The two ends may come from different axes. Each radius measures how
// far that side's points stray from its end's direction.
HRESULT Mesh_EstimateAxesOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                                   const D3DXVECTOR3* origin, D3DXVECTOR3 ends[2], float radii[2]) {
    std::vector<D3DXVECTOR3> points;
    const HRESULT hr = ListedPositions(container, indices, &points);
    if (FAILED(hr)) return hr;
    D3DXVECTOR3 negSum[3], posSum[3];
    int negCount[3] = {}, posCount[3] = {};
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int j = 0; j < 3; ++j)
        negSum[j] = posSum[j] = D3DXVECTOR3(0, 0, 0);
    for (const D3DXVECTOR3& p : points) {
        const D3DXVECTOR3 v = p - *origin;
        for (int j = 0; j < 3; ++j) {
            const float c = Component(v, j);
            // A component of exactly zero belongs to the positive side. The radius loop below
            // splits the points by the same rule.
            if (c < 0) {
                negSum[j] += v;
                ++negCount[j];
            } else {
                posSum[j] += v;
                ++posCount[j];
            }
            lo[j] = std::fmin(lo[j], c);
            hi[j] = std::fmax(hi[j], c);
        }
    }
    int j1 = 0, j2 = 0;
    // Averages are made in the same pass as the comparison, which works because the best index so
    // far never lies ahead of j. Equal lengths go to the later axis.
    for (int j = 0; j < 3; ++j) {
        if (negCount[j]) negSum[j] /= static_cast<float>(negCount[j]);
        if (posCount[j]) posSum[j] /= static_cast<float>(posCount[j]);
        if (D3DXVec3LengthSq(&negSum[j]) >= D3DXVec3LengthSq(&negSum[j1])) j1 = j;
        if (D3DXVec3LengthSq(&posSum[j]) >= D3DXVec3LengthSq(&posSum[j2])) j2 = j;
    }
    D3DXVECTOR3 end1 = negSum[j1], end2 = posSum[j2];
    // An end with no extent on its axis (no vertex on that side) stays put.
    if (Component(end1, j1) != 0) end1 *= std::fabs(lo[j1] / Component(end1, j1));
    // For points at x = 1 and 3 the average 2 is multiplied by 1.5, so the end reaches 3. The
    // other two components grow by the same factor, which keeps the direction.
    if (Component(end2, j2) != 0) end2 *= std::fabs(hi[j2] / Component(end2, j2));
    const D3DXVECTOR3 dir1 = Normalised(end1), dir2 = Normalised(end2);
    float r1 = 0, r2 = 0;
    for (const D3DXVECTOR3& p : points) {
        const D3DXVECTOR3 v = p - *origin;
        if (Component(v, j1) < 0) {
            const D3DXVECTOR3 w = v - end1, n = Normalised(w);
            // A point straight ahead of or behind the end along its direction adds nothing; one
            // straight to the side adds its full squared distance. These are squared lengths, and
            // the root is taken once at the end.
            r1 = std::fmax(r1, (1 - std::fabs(D3DXVec3Dot(&n, &dir1))) * D3DXVec3LengthSq(&w));
        }
        if (Component(v, j2) >= 0) {
            const D3DXVECTOR3 w = v - end2, n = Normalised(w);
            r2 = std::fmax(r2, (1 - std::fabs(D3DXVec3Dot(&n, &dir2))) * D3DXVec3LengthSq(&w));
        }
    }
    ends[0] = end1 + *origin;
    ends[1] = end2 + *origin;
    radii[0] = std::sqrt(r1);
    radii[1] = std::sqrt(r2);
    return S_OK;
}

// Widens the indices so that both sizes share one implementation.
bool Mesh_BuildAdjacency(DynArray<DWORD>* adjacency, const DynArray<uint16_t>* faces) {
    DynArray<uint32_t> wide(faces->Count);
    for (uint32_t i = 0; i < faces->Count; ++i)
        wide.Data[i] = faces->Data[i];
    return Mesh_BuildAdjacency(adjacency, &wide);
}

// The faces are taken in order; each open edge of a face looks up the lowest
// later face with that edge among the sorted edges (or, for an edge whose two
// corners are one vertex, among the faces of that vertex), so large meshes
// take n log n rather than a scan of every later face.
bool Mesh_BuildAdjacency(DynArray<DWORD>* adjacency, const DynArray<uint32_t>* faces) {
    // Indices left over after the last whole triangle are ignored. Without a single triangle the
    // result is false and adjacency is not touched.
    const uint32_t count = faces->Count / 3;
    if (count == 0) return false;
    adjacency->Resize(count * 3);
    DWORD* adj = adjacency->Data;
    for (uint32_t i = 0; i < count * 3; ++i)
        adj[i] = NoFace;
    const uint32_t* f = faces->Data;
    // Entry face * 3 + k of the adjacency belongs to the edge from corner k to k + 1; the
    // remainder wraps corner 3 back to 0.
    auto corner = [&](uint32_t face, int k) { return f[face * 3 + k % 3]; };
    // The smaller vertex goes into the high half, so an edge has one key in both directions: (5,
    // 2) and (2, 5) both give 2 above 5.
    auto key = [](uint32_t a, uint32_t b) {
        return a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
    };

    // Edges of two distinct corners by (edge, face); each face once per edge.
    std::vector<std::pair<uint64_t, uint32_t>> edges;
    edges.reserve(static_cast<size_t>(count) * 3);
    uint32_t vertexEnd = 0;
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            // One past the highest vertex used, which sizes the per-vertex table without a vertex
            // count from the caller.
            vertexEnd = std::max(vertexEnd, corner(i, k) + 1);
            if (corner(i, k) != corner(i, k + 1)) edges.emplace_back(key(corner(i, k), corner(i, k + 1)), i);
        }
    std::sort(edges.begin(), edges.end());
    // A triangle such as 1, 2, 1 lists the same edge twice.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // Faces of each vertex in ascending order, each face once.
    std::vector<uint32_t> vertexStart(static_cast<size_t>(vertexEnd) + 1, 0);
    // True when an earlier corner of the face is the same vertex. Both passes below must skip the
    // same corners, or the counts would not match the entries written.
    auto usesBefore = [&](uint32_t i, int k) {
        for (int m = 0; m < k; ++m)
            if (corner(i, m) == corner(i, k)) return true;
        return false;
    };
    // Counts go one slot past their vertex, so the running sum turns them into start positions.
    // Counts of 2 and 1 are stored as 0, 2, 1 and become 0, 2, 3: vertex 0 owns entries 0 and 1,
    // vertex 1 entry 2.
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            if (!usesBefore(i, k)) ++vertexStart[corner(i, k) + 1];
    for (uint32_t v = 0; v < vertexEnd; ++v)
        vertexStart[v + 1] += vertexStart[v];
    std::vector<uint32_t> vertexFaces(vertexStart[vertexEnd]);
    {
        // A separate write position for each vertex, so that vertexStart still marks the
        // beginnings afterwards. Filling in face order leaves each list sorted, as the search
        // below requires.
        std::vector<uint32_t> fill(vertexStart.begin(), vertexStart.end() - 1);
        for (uint32_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                if (!usesBefore(i, k)) vertexFaces[fill[corner(i, k)]++] = i;
    }

    // Whether edge (l0, l1) meets the edge (k0, k1) looked for.
    auto meets = [](uint32_t k0, uint32_t k1, uint32_t l0, uint32_t l1) {
        // For two distinct vertices this matches the edge in either direction. When k0 and k1 are
        // one vertex, any edge touching it matches.
        return (k0 == l0 || k0 == l1) && (k1 == l0 || k1 == l1);
    };
    for (uint32_t i = 0; i + 1 < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            // An earlier face has already claimed this edge.
            if (adj[i * 3 + k] != NoFace) continue;
            const uint32_t k0 = corner(i, k), k1 = corner(i, k + 1);
            uint32_t j = NoFace;
            if (k0 != k1) {
                // Searching past (edge, i) lands on the lowest later face with that edge, or on a
                // different edge if there is none. With an edge in faces 0, 3 and 7, face 0 pairs
                // with 3, and face 7 finds no partner and keeps NoFace.
                const auto it = std::upper_bound(edges.begin(), edges.end(), std::make_pair(key(k0, k1), i));
                if (it != edges.end() && it->first == key(k0, k1)) j = it->second;
            } else {
                const uint32_t* first = vertexFaces.data() + vertexStart[k0];
                const uint32_t* last = vertexFaces.data() + vertexStart[k0 + 1];
                const uint32_t* it = std::upper_bound(first, last, i);
                if (it != last) j = *it;
            }
            if (j == NoFace) continue;
            adj[i * 3 + k] = j;
            // Links back from the found face, on each of its matching edges, so those are skipped
            // when its own turn comes.
            for (int l = 0; l < 3; ++l)
                if (meets(k0, k1, corner(j, l), corner(j, l + 1))) adj[j * 3 + l] = i;
        }
    }
    return true;
}

HRESULT Mesh_GetFaces(ID3DXMesh* mesh, DynArray<uint32_t>* faces) {
    faces->Clear();
    if (!mesh) return D3DERR_INVALIDCALL;
    const DWORD count = mesh->GetNumFaces(), vertices = mesh->GetNumVertices();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    void* p = nullptr;
    HRESULT hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &p);
    if (FAILED(hr)) return hr;
    // Filled apart from faces, which therefore stays empty if an index proves bad.
    DynArray<uint32_t> out(count * 3);
    const BYTE* data = static_cast<const BYTE*>(p);
    for (uint32_t i = 0; i < out.Count; ++i) {
        if (wide) {
            std::memcpy(&out.Data[i], data + static_cast<size_t>(i) * 4, 4);
        } else {
            uint16_t w;
            std::memcpy(&w, data + static_cast<size_t>(i) * 2, 2);
            out.Data[i] = w;
        }
        // The loop runs on after a bad index, so there is one way out and the buffer is unlocked
        // on it.
        if (out.Data[i] >= vertices) hr = D3DXERR_INVALIDMESH;
    }
    mesh->UnlockIndexBuffer();
    if (FAILED(hr)) return hr;
    faces->Assign(out);
    return S_OK;
}

HRESULT Mesh_GetAttributeTable(ID3DXMesh* mesh, DynArray<D3DXATTRIBUTERANGE>* table) {
    table->Clear();
    if (!mesh) return D3DERR_INVALIDCALL;
    DWORD size = 0;
    // With a null table the call reports only the number of entries. A mesh without a table
    // returns here with an empty list and the call's own result.
    HRESULT hr = mesh->GetAttributeTable(nullptr, &size);
    if (FAILED(hr) || size == 0) return hr;
    table->Resize(size);
    hr = mesh->GetAttributeTable(table->Data, &size);
    // The second call sets size again; more entries than were allocated for counts as a failure,
    // fewer shrink the list below.
    if (FAILED(hr) || size > table->Count) {
        table->Clear();
        return FAILED(hr) ? hr : E_FAIL;
    }
    table->Resize(size);
    return S_OK;
}

// The result holds a's faces and vertices first and b's after them. Vertices of b lying within
// weldDistance of one of a's are joined to it, and FLT_MAX turns this off. out is written only on
// success.
HRESULT Mesh_Merge(ID3DXMesh** out, DWORD options, float weldDistance, ID3DXMesh* a, DWORD attributeOffset,
                   ID3DXMesh* b) {
    if (!out || !a || !b) return D3DERR_INVALIDCALL;
    const DWORD facesA = a->GetNumFaces(), facesB = b->GetNumFaces();
    const DWORD vertsA = a->GetNumVertices(), vertsB = b->GetNumVertices();
    // The merge copies 16-bit indices.
    if ((options & D3DXMESH_32BIT) || (a->GetOptions() & D3DXMESH_32BIT) ||
        (b->GetOptions() & D3DXMESH_32BIT) || vertsA + vertsB > 0xFFFFu)
        return D3DERR_INVALIDCALL;
    // Both meshes are cloned into the union of their formats, so one stride fits all three buffers
    // and vertices can be copied as raw bytes.
    const DWORD fvf = a->GetFVF() | b->GetFVF();
    ID3DXMesh* cloneA = nullptr;
    ID3DXMesh* cloneB = nullptr;
    ID3DXMesh* result = nullptr;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = Mesh_CloneFVF(&cloneA, a, fvf);
    if (SUCCEEDED(hr)) hr = Mesh_CloneFVF(&cloneB, b, fvf);
    if (SUCCEEDED(hr)) hr = a->GetDevice(&device);
    if (SUCCEEDED(hr))
        hr = D3DXCreateMeshFVF(facesA + facesB, vertsA + vertsB, options, fvf, device, &result);

    if (SUCCEEDED(hr)) {
        DWORD sizeA = 0, sizeB = 0;
        hr = cloneA->GetAttributeTable(nullptr, &sizeA);
        if (SUCCEEDED(hr)) hr = cloneB->GetAttributeTable(nullptr, &sizeB);
        std::vector<D3DXATTRIBUTERANGE> table(sizeA + sizeB);
        if (SUCCEEDED(hr) && sizeA) hr = cloneA->GetAttributeTable(table.data(), &sizeA);
        if (SUCCEEDED(hr) && sizeB) hr = cloneB->GetAttributeTable(table.data() + sizeA, &sizeB);
        // b's ranges move behind a's faces: with 100 faces in a and an offset of 10, id 2 starting
        // at face 0 becomes id 12 at face 100. The vertex range covers both meshes because welding
        // can point b's faces at vertices of a.
        for (DWORD i = sizeA; i < sizeA + sizeB; ++i) {
            table[i].AttribId += attributeOffset;
            table[i].FaceStart += facesA;
            table[i].VertexStart = 0;
            table[i].VertexCount = vertsA + vertsB;
        }
        if (SUCCEEDED(hr) && !table.empty())
            hr = result->SetAttributeTable(table.data(), static_cast<DWORD>(table.size()));
    }
    // Per-face ids as well, so the result draws the same without its table.
    if (SUCCEEDED(hr)) {
        DWORD *to = nullptr, *fromA = nullptr, *fromB = nullptr;
        hr = result->LockAttributeBuffer(0, &to);
        if (SUCCEEDED(hr)) {
            if (SUCCEEDED(cloneA->LockAttributeBuffer(D3DLOCK_READONLY, &fromA))) {
                std::memcpy(to, fromA, facesA * sizeof(DWORD));
                cloneA->UnlockAttributeBuffer();
            }
            if (SUCCEEDED(cloneB->LockAttributeBuffer(D3DLOCK_READONLY, &fromB))) {
                for (DWORD i = 0; i < facesB; ++i)
                    to[facesA + i] = fromB[i] + attributeOffset;
                cloneB->UnlockAttributeBuffer();
            }
            result->UnlockAttributeBuffer();
        }
    }
    if (SUCCEEDED(hr)) {
        const DWORD stride = result->GetNumBytesPerVertex();
        // These locks end with the block, before the clones and, on failure, the result are
        // released.
        VertexLock to(result, 0), fromA(cloneA, D3DLOCK_READONLY), fromB(cloneB, D3DLOCK_READONLY);
        void *ib = nullptr, *ibA = nullptr, *ibB = nullptr;
        hr = FAILED(to.Result()) ? to.Result() : FAILED(fromA.Result()) ? fromA.Result() : fromB.Result();
        if (SUCCEEDED(hr)) hr = result->LockIndexBuffer(0, &ib);
        if (SUCCEEDED(hr)) {
            HRESULT hrA = cloneA->LockIndexBuffer(D3DLOCK_READONLY, &ibA);
            // b is locked only after a, and hrB takes over a's failure. Each result then tells
            // below whether its own buffer needs unlocking.
            HRESULT hrB = SUCCEEDED(hrA) ? cloneB->LockIndexBuffer(D3DLOCK_READONLY, &ibB) : hrA;
            hr = hrB;
            if (SUCCEEDED(hr)) {
                std::memcpy(to.Data(), fromA.Data(), static_cast<size_t>(vertsA) * stride);
                std::memcpy(to.Data() + static_cast<size_t>(vertsA) * stride, fromB.Data(),
                            static_cast<size_t>(vertsB) * stride);
                auto* indices = static_cast<uint16_t*>(ib);
                const DWORD total = (facesA + facesB) * 3;
                std::memcpy(indices, ibA, static_cast<size_t>(facesA) * 3 * sizeof(uint16_t));
                const auto* fromIndicesB = static_cast<const uint16_t*>(ibB);
                // b's vertices now start at vertsA, so with 100 vertices in a, index 3 becomes
                // 103. The limit checked at the top keeps the sum within 16 bits.
                for (DWORD i = 0; i < facesB * 3; ++i)
                    indices[facesA * 3 + i] = static_cast<uint16_t>(fromIndicesB[i] + vertsA);
                if (weldDistance != FLT_MAX) {
                    const float weldSq = weldDistance * weldDistance;
                    // Compares each vertex of a with each of b, so the cost grows with the product
                    // of the counts. A pair 0.2 apart under a distance of 0.5 passes as 0.04
                    // against 0.25.
                    for (DWORD m = 0; m < vertsA; ++m)
                        for (DWORD n = vertsA; n < vertsA + vertsB; ++n) {
                            // Read again for each pair, as an earlier weld may have moved either
                            // vertex.
                            const D3DXVECTOR3 pm = PositionAt(to.Data(), stride, m);
                            const D3DXVECTOR3 pn = PositionAt(to.Data(), stride, n);
                            const D3DXVECTOR3 gap = pn - pm;
                            if (D3DXVec3LengthSq(&gap) > weldSq) continue;
                            // Both move to the midpoint and the indices switch to a's vertex,
                            // whose normal and other data are kept. The vertex of b stays in the
                            // buffer without an index.
                            const D3DXVECTOR3 mid = (pm + pn) * 0.5f;
                            std::memcpy(to.Data() + static_cast<size_t>(m) * stride, &mid, sizeof(mid));
                            std::memcpy(to.Data() + static_cast<size_t>(n) * stride, &mid, sizeof(mid));
                            for (DWORD i = 0; i < total; ++i)
                                if (indices[i] == n) indices[i] = static_cast<uint16_t>(m);
                        }
                }
            }
            if (SUCCEEDED(hrB)) cloneB->UnlockIndexBuffer();
            if (SUCCEEDED(hrA)) cloneA->UnlockIndexBuffer();
            result->UnlockIndexBuffer();
        }
    }
    // The clones and the device reference were needed only for the copying and go on success and
    // failure alike; the result is released only on failure.
    if (cloneA) cloneA->Release();
    if (cloneB) cloneB->Release();
    if (device) device->Release();
    if (FAILED(hr)) {
        if (result) result->Release();
        return hr;
    }
    *out = result;
    return S_OK;
}
