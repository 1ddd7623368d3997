// The D3DX mesh object: buffers on the device, attributes in memory.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "platform/d3d9/formats.h"
#include "platform/d3dx9/mesh_internal.h"
#include "platform/win32/debug.h"

namespace d3dxmesh {

// Writes one line to the debugger output, printf style. Longer messages are cut, not refused.
void Log(const char* format, ...) {
    char line[512];
    int n = std::snprintf(line, sizeof(line), "D3DX: mesh: ");
    va_list args;
    va_start(args, format);
    // The prefix takes n = 12 characters, and two more bytes are held back for the newline.
    // vsnprintf thus gets 498 bytes and writes at most 497 characters, which leaves room for
    // strcat to add the newline and its terminator.
    std::vsnprintf(line + n, sizeof(line) - static_cast<std::size_t>(n) - 2, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// Walks the format's parts in the fixed order in which D3D9 stores them, adding up offsets.
// Position, normal and one 2D texture coordinate give normal = 12, tex[0] = 24 and size = 32. A
// size of 0 means the format is refused, and callers test for that.
Layout LayoutOf(DWORD fvf) {
    Layout l;
    const UINT total = Plat_D3DFvfSize(fvf);
    if (total == 0) return l;
    UINT at = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        at = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        at = 16;
        break;
    // The blend formats keep their weights directly after x, y, z, at 4 bytes each, and
    // positionBytes counts them in.
    case D3DFVF_XYZB1:
        at = 16;
        break;
    case D3DFVF_XYZB2:
        at = 20;
        break;
    case D3DFVF_XYZB3:
        at = 24;
        break;
    case D3DFVF_XYZB4:
        at = 28;
        break;
    case D3DFVF_XYZB5:
        at = 32;
        break;
    default:
        at = 0;
        break;
    }
    l.positionBytes = at;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = static_cast<int>(at);
        at += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.psize = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(at);
        at += 4;
    }
    l.texCount = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < l.texCount; ++i) {
        // Each texture set has a 2-bit code from bit 16 upwards. The codes are not in order of
        // size: 0 means two floats, 1 three, 2 four and 3 one.
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};
        const UINT bytes = kFloats[(fvf >> (16 + i * 2)) & 3] * 4;
        l.tex[i] = static_cast<int>(at);
        l.texBytes[i] = bytes;
        at += bytes;
    }
    if (at != total) return Layout{}; // the device's own count disagrees: refuse the format
    l.size = total;
    return l;
}

// Gives every vertex the id of the point it stands for, so that vertices duplicated for their
// normals or texture coordinates can still match by place. Sorting by x limits each search to a
// narrow window instead of the whole mesh. The position must be the first 12 bytes of a vertex.
std::vector<DWORD> PointReps(const BYTE* vertices, DWORD count, UINT stride, float epsilon) {
    std::vector<DWORD> rep(count);
    std::iota(rep.begin(), rep.end(), 0u);
    auto pos = [&](DWORD v) {
        D3DXVECTOR3 p;
        // Copied bytewise because the vertex data is a plain byte array with a stride of the
        // format's choosing.
        std::memcpy(&p, vertices + static_cast<std::size_t>(v) * stride, sizeof(p));
        return p;
    };
    // A negative, infinite or NaN epsilon counts as 0, which leaves exact matches only.
    const float eps = std::isfinite(epsilon) && epsilon > 0 ? epsilon : 0.0f;
    std::vector<std::pair<float, DWORD>> byX;
    byX.reserve(count);
    for (DWORD v = 0; v < count; ++v) {
        const D3DXVECTOR3 p = pos(v);
        // NaN would break the ordering that the sort and the binary search need. Such vertices
        // stay out of the list and keep their own index as id.
        if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) byX.emplace_back(p.x, v);
    }
    // Pairs compare by x and then by vertex index, so equal x values come in ascending index
    // order.
    std::sort(byX.begin(), byX.end());
    for (const auto& [x, v] : byX) {
        const D3DXVECTOR3 p = pos(v);
        // Starts at the first vertex with x - eps or more; vertex 0 in the key makes it sort
        // before every entry with that x. The loop stops once x + eps is passed, so y and z are
        // compared only inside this window.
        auto it = std::lower_bound(byX.begin(), byX.end(), std::make_pair(x - eps, DWORD{0}));
        DWORD best = v;
        for (; it != byX.end() && it->first <= x + eps; ++it) {
            const DWORD u = it->second;
            if (u >= best) continue;
            const D3DXVECTOR3 q = pos(u);
            if (std::fabs(q.x - p.x) <= eps && std::fabs(q.y - p.y) <= eps && std::fabs(q.z - p.z) <= eps)
                best = u;
        }
        rep[v] = best; // best < v was handled earlier, so its id is final
        if (best != v) rep[v] = rep[best];
    }
    return rep;
}

// Finds each face's neighbours by sorting all edges, so that equal edges lie side by side. corners
// holds three vertex indices per face, and pointOf maps a vertex to its point, so faces with
// separate vertices at one place still meet.
std::vector<DWORD> AdjacencyOf(const std::vector<DWORD>& corners, const std::vector<DWORD>& pointOf) {
    const std::size_t faces = corners.size() / 3;
    std::vector<DWORD> adj(faces * 3, 0xFFFFFFFFu);
    struct Edge {
        // a and b are the edge's points with the smaller first; face and k tell which entry of the
        // result the edge belongs to.
        DWORD a, b, face, k;
    };
    std::vector<Edge> edges;
    edges.reserve(faces * 3);
    for (std::size_t f = 0; f < faces; ++f)
        for (DWORD k = 0; k < 3; ++k) {
            const DWORD c0 = corners[f * 3 + k], c1 = corners[f * 3 + (k + 1) % 3];
            // Corners without a point are skipped, and their entry stays 0xFFFFFFFF.
            if (c0 >= pointOf.size() || c1 >= pointOf.size()) continue;
            DWORD a = pointOf[c0], b = pointOf[c1];
            // An edge whose ends are the same point has no length and cannot have a neighbour.
            if (a == b) continue;
            // Neighbouring faces usually run along a shared edge in opposite directions. Ordering
            // the ends makes both give the same key.
            if (a > b) std::swap(a, b);
            edges.push_back({a, b, static_cast<DWORD>(f), k});
        }
    // Within one edge the entries are ordered by face, which lets the search below take the first
    // other face as the lowest.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) {
        if (l.a != r.a) return l.a < r.a;
        if (l.b != r.b) return l.b < r.b;
        if (l.face != r.face) return l.face < r.face;
        return l.k < r.k;
    });
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b)
            ++j;
        // Each entry of the group takes the first one from a different face. If faces 2, 5 and 9
        // share an edge, 2 gets 5, while 5 and 9 both get 2. An edge with a single face keeps
        // 0xFFFFFFFF.
        for (std::size_t e = i; e < j; ++e)
            for (std::size_t o = i; o < j; ++o)
                if (edges[o].face != edges[e].face) {
                    adj[edges[e].face * 3 + edges[e].k] = edges[o].face;
                    break;
                }
        i = j;
    }
    return adj;
}

} // namespace d3dxmesh

Plat_FvfLayout Plat_FvfLayoutOf(DWORD fvf) {
    return d3dxmesh::LayoutOf(fvf);
}

namespace {

using d3dxmesh::Layout;
using d3dxmesh::LayoutOf;
using d3dxmesh::Log;

constexpr DWORD kNone = 0xFFFFFFFFu;

// Scoped lock of a buffer; the result tells whether it holds.
template <class Buffer> class Locked {
  public:
    // Offset and size 0 lock the whole buffer. A null buffer counts as a failed lock. Bytes() may
    // be used only after Result() reports success.
    Locked(Buffer* b, DWORD flags) : m_buffer(b) { m_hr = b ? b->Lock(0, 0, &m_data, flags) : E_POINTER; }
    ~Locked() {
        // Unlocks only what was really locked, so an early return needs no cleanup of its own.
        if (SUCCEEDED(m_hr)) m_buffer->Unlock();
    }
    // A copy would unlock the same buffer twice.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    HRESULT Result() const { return m_hr; }
    BYTE* Bytes() const { return static_cast<BYTE*>(m_data); }

  private:
    Buffer* m_buffer;
    void* m_data = nullptr;
    HRESULT m_hr;
};

void ConvertVertices(DWORD fromFvf, const Layout& from, const BYTE* src, DWORD toFvf, const Layout& to,
                     BYTE* dst, DWORD count) {
    // The bits that decide what the position bytes mean: the position type and how the last blend
    // weight is stored.
    const DWORD positionKind = D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR;
    UINT positionCopy = 0;
    // With equal position kinds the whole block is copied, blend weights included. Otherwise only
    // x, y and z carry over, 12 bytes, and the rest of the target's position stays zero.
    if (from.positionBytes && to.positionBytes)
        positionCopy = (fromFvf & positionKind) == (toFvf & positionKind) ? from.positionBytes : 12;
    for (DWORD v = 0; v < count; ++v) {
        const BYTE* s = src + static_cast<std::size_t>(v) * from.size;
        BYTE* d = dst + static_cast<std::size_t>(v) * to.size;
        // Clearing first gives zero to every part that the source format lacks.
        std::memset(d, 0, to.size);
        std::memcpy(d, s, positionCopy);
        // An offset of -1 on either side means the part is absent there, and it is skipped.
        auto part = [&](int f, int t, UINT bytes) {
            if (f >= 0 && t >= 0) std::memcpy(d + t, s + f, bytes);
        };
        part(from.normal, to.normal, 12);
        part(from.psize, to.psize, 4);
        part(from.diffuse, to.diffuse, 4);
        part(from.specular, to.specular, 4);
        // A texture set that differs in size copies the smaller one: from two floats to three, 8
        // bytes are copied and the third float stays zero.
        for (UINT i = 0; i < std::min(from.texCount, to.texCount); ++i)
            part(from.tex[i], to.tex[i], std::min(from.texBytes[i], to.texBytes[i]));
    }
}

// Holds vertices and indices in device buffers, while the attribute ids and the attribute table
// live in ordinary memory. The number of faces is fixed at creation; the number of vertices can
// shrink when the mesh is optimised. m_attributes has one entry per face, and a filled table takes
// precedence over it when drawing.
class Mesh final : public ID3DXMesh {
  public:
    // Checks the request, makes the object and then its buffers. On every failure *out stays null;
    // on success the caller owns the one reference.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, Mesh** out) {
        *out = nullptr;
        if (!device || numFaces == 0 || numVertices == 0) {
            Log("no device, faces or vertices for a new mesh");
            return D3DERR_INVALIDCALL;
        }
        const Layout layout = LayoutOf(fvf);
        if (layout.size == 0) {
            Log("vertex format 0x%x cannot be a mesh's", fvf);
            return D3DERR_INVALIDCALL;
        }
        const bool wide = (options & D3DXMESH_32BIT) != 0;
        // With 65535 vertices the highest index is 65534, which still fits in 16 bits; one vertex
        // more needs the 32-bit option.
        if (!wide && numVertices > 0xFFFFu) {
            Log("%u vertices need 32-bit indices", numVertices);
            return D3DERR_INVALIDCALL;
        }
        // Computed in 64 bits because the products can pass the 32-bit range: 400 million faces
        // with wide indices need 4.8 billion bytes. The limit also keeps the 32-bit product in
        // MakeVertexBuffer from wrapping.
        const std::uint64_t vbBytes = std::uint64_t{numVertices} * layout.size;
        const std::uint64_t ibBytes = std::uint64_t{numFaces} * 3 * (wide ? 4 : 2);
        if (vbBytes > 0x7FFFFFFFu || ibBytes > 0x7FFFFFFFu) {
            Log("mesh of %u faces and %u vertices is too large", numFaces, numVertices);
            return E_OUTOFMEMORY;
        }
        auto* m = new (std::nothrow) Mesh(device, options, fvf, layout.size, numFaces, numVertices);
        if (!m) return E_OUTOFMEMORY;
        HRESULT hr = m->MakeVertexBuffer(numVertices, &m->m_vb);
        if (SUCCEEDED(hr))
            hr = device->CreateIndexBuffer(static_cast<UINT>(ibBytes), m->IndexUsage(),
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           Pool(options >> kIndexShift), &m->m_ib, nullptr);
        if (SUCCEEDED(hr)) hr = m->ZeroBuffers();
        if (SUCCEEDED(hr)) {
            try {
                m->m_attributes.assign(numFaces, 0);
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
        if (FAILED(hr)) {
            Log("the buffers of a mesh of %u faces and %u vertices could not be made", numFaces, numVertices);
            // Drops the only reference, which deletes the object. The destructor copes with
            // buffers that were never made, so this serves a failure at any step.
            m->Release();
            return hr;
        }
        *out = m;
        return S_OK;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ID3DXBaseMesh) ||
            IsEqualGUID(riid, IID_ID3DXMesh)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT DrawSubset(DWORD attribId) override {
        HRESULT hr = m_device->SetStreamSource(0, m_vb, 0, m_stride);
        if (SUCCEEDED(hr)) hr = m_device->SetFVF(m_fvf);
        if (SUCCEEDED(hr)) hr = m_device->SetIndices(m_ib);
        if (FAILED(hr)) return hr;
        // Several ranges may carry the same id, for instance when faces were never sorted, so the
        // loop does not stop at the first match.
        if (!m_table.empty()) {
            for (const D3DXATTRIBUTERANGE& r : m_table) {
                if (r.AttribId != attribId || r.FaceCount == 0 || r.VertexCount == 0) continue;
                hr = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount,
                                                    r.FaceStart * 3, r.FaceCount);
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        }
        // Without a table the index buffer has to be read on every call to find the vertex span of
        // each run.
        std::vector<DWORD> corners;
        hr = ReadCorners(&corners);
        if (FAILED(hr)) return hr;
        for (DWORD f = 0; f < m_numFaces;) {
            if (m_attributes[f] != attribId) {
                ++f;
                continue;
            }
            const DWORD first = f;
            // Start values that any real corner replaces: lo at the largest DWORD, hi at 0.
            DWORD lo = kNone, hi = 0;
            for (; f < m_numFaces && m_attributes[f] == attribId; ++f)
                for (int k = 0; k < 3; ++k) {
                    lo = std::min(lo, corners[f * 3 + k]);
                    hi = std::max(hi, corners[f * 3 + k]);
                }
            // Checked before drawing, because the vertex span passed to the device must lie inside
            // the vertex buffer.
            if (hi >= m_numVertices) {
                Log("DrawSubset: an index lies beyond the mesh's %u vertices", m_numVertices);
                return D3DXERR_INVALIDMESH;
            }
            // Corners from 4 to 9 give a first vertex of 4 and a count of 6. The start index
            // counts indices, hence three per face.
            hr = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, lo, hi - lo + 1, first * 3, f - first);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    DWORD GetNumFaces() override { return m_numFaces; }
    DWORD GetNumVertices() override { return m_numVertices; }
    DWORD GetFVF() override { return m_fvf; }
    DWORD GetNumBytesPerVertex() override { return m_stride; }
    DWORD GetOptions() override { return m_options; }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return S_OK;
    }

    // Builds a second mesh with the same faces and converts the vertices to the new format. A null
    // device means this mesh's own device.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override {
        if (!cloneMesh) return D3DERR_INVALIDCALL;
        *cloneMesh = nullptr;
        Mesh* clone = nullptr;
        HRESULT hr = Create(m_numFaces, m_numVertices, options, fvf, device ? device : m_device, &clone);
        if (FAILED(hr)) return hr;
        std::vector<DWORD> corners;
        hr = ReadCorners(&corners);
        // Going through 32-bit corners lets the two meshes differ in index width. Create has
        // already refused a 16-bit clone with more than 65535 vertices.
        if (SUCCEEDED(hr)) hr = clone->WriteCorners(corners);
        if (SUCCEEDED(hr)) {
            Locked<IDirect3DVertexBuffer9> src(m_vb, D3DLOCK_READONLY);
            Locked<IDirect3DVertexBuffer9> dst(clone->m_vb, 0);
            hr = FAILED(src.Result()) ? src.Result() : dst.Result();
            if (SUCCEEDED(hr))
                ConvertVertices(m_fvf, LayoutOf(m_fvf), src.Bytes(), fvf, LayoutOf(fvf), dst.Bytes(),
                                m_numVertices);
        }
        if (SUCCEEDED(hr)) {
            try {
                clone->m_attributes = m_attributes;
                clone->m_table = m_table;
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
        if (FAILED(hr)) {
            Log("CloneMeshFVF to format 0x%x failed", fvf);
            // The clone is complete enough to be released at any of these steps, and the caller's
            // pointer is still null.
            clone->Release();
            return hr;
        }
        *cloneMesh = clone;
        return S_OK;
    }

    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override {
        if (!vertexBuffer) return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and has to release it. After a compaction that
        // changes the vertex count, such a pointer still refers to the former buffer.
        m_vb->AddRef();
        *vertexBuffer = m_vb;
        return S_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override {
        if (!indexBuffer) return D3DERR_INVALIDCALL;
        m_ib->AddRef();
        *indexBuffer = m_ib;
        return S_OK;
    }
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override { return m_vb->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return m_vb->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override { return m_ib->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return m_ib->Unlock(); }

    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) override {
        // The size parameter is output only, so the array must have room for the whole table.
        // Callers ask for the count first with a null table.
        if (attribTable && !m_table.empty())
            std::memcpy(attribTable, m_table.data(), m_table.size() * sizeof(D3DXATTRIBUTERANGE));
        if (attribTableSize) *attribTableSize = static_cast<DWORD>(m_table.size());
        return S_OK;
    }

    // Fills three entries per face, so the caller's array needs GetNumFaces() * 3 elements.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        std::vector<DWORD> corners, reps;
        HRESULT hr = ReadCorners(&corners);
        if (FAILED(hr)) return hr;
        {
            Locked<IDirect3DVertexBuffer9> vb(m_vb, D3DLOCK_READONLY);
            if (FAILED(vb.Result())) return vb.Result();
            // The lock is needed only while positions are read; leaving this block releases it
            // before the edges are sorted.
            reps = d3dxmesh::PointReps(vb.Bytes(), m_numVertices, m_stride, epsilon);
        }
        const std::vector<DWORD> adj = d3dxmesh::AdjacencyOf(corners, reps);
        std::memcpy(adjacency, adj.data(), adj.size() * sizeof(DWORD));
        return S_OK;
    }

    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_attributes.data();
        return S_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return S_OK; }

    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override {
        if (vertexRemap) *vertexRemap = nullptr;
        try {
            return Optimize(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
        } catch (const std::bad_alloc&) {
            Log("OptimizeInplace: out of memory");
            return E_OUTOFMEMORY;
        }
    }

    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize) override {
        if (attribTableSize > 0 && !attribTable) return D3DERR_INVALIDCALL;
        // Every range is checked before anything changes, so a refused table leaves the mesh as it
        // was. The sums are made in 64 bits, as start plus count could wrap around and pass.
        for (DWORD i = 0; i < attribTableSize; ++i) {
            const D3DXATTRIBUTERANGE& r = attribTable[i];
            if (std::uint64_t{r.FaceStart} + r.FaceCount > m_numFaces ||
                std::uint64_t{r.VertexStart} + r.VertexCount > m_numVertices) {
                Log("SetAttributeTable: range %u lies beyond the mesh", i);
                return D3DERR_INVALIDCALL;
            }
        }
        try {
            // An empty table clears the old one, after which DrawSubset goes by the attribute ids.
            m_table.assign(attribTable, attribTable + attribTableSize);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Faces outside all ranges keep their ids; where ranges overlap, the later one wins.
        for (const D3DXATTRIBUTERANGE& r : m_table)
            std::fill_n(m_attributes.begin() + r.FaceStart, r.FaceCount, r.AttribId);
        return S_OK;
    }

  private:
    Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride, DWORD faces, DWORD vertices)
        : m_device(device), m_options(options), m_fvf(fvf), m_stride(stride), m_numFaces(faces),
          m_numVertices(vertices) {
        // The mesh keeps the device alive, since it needs it for drawing and for making a new
        // vertex buffer.
        m_device->AddRef();
    }
    ~Mesh() override {
        if (m_vb) m_vb->Release();
        if (m_ib) m_ib->Release();
        m_device->Release();
    }

    // Each buffer's options are a nibble (system memory 1, managed 2, write-only 4,
    // dynamic 8): the vertex buffer's at bit 4, the index buffer's at bit 8. The
    // lowest bits are the mesh's own (32-bit indices, no clipping, points).
    static constexpr int kVertexShift = 4;
    static constexpr int kIndexShift = 8;
    // Reads the low four bits after the shift. D3DXMESH_MANAGED, 0x220, has 2 in both nibbles, so
    // both buffers go to the managed pool. System memory wins if both bits are set.
    static D3DPOOL Pool(DWORD o) {
        return (o & 1) ? D3DPOOL_SYSTEMMEM : (o & 2) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    }
    static DWORD Usage(DWORD o) {
        return ((o & 4) ? D3DUSAGE_WRITEONLY : 0) | ((o & 8) ? D3DUSAGE_DYNAMIC : 0);
    }
    DWORD VertexUsage() const {
        // Software processing lies outside the nibble and is tested by its own flag, as are the
        // mesh-wide options for clipping and points.
        return Usage(m_options >> kVertexShift) |
               ((m_options & D3DXMESH_DONOTCLIP) ? D3DUSAGE_DONOTCLIP : 0) |
               ((m_options & D3DXMESH_POINTS) ? D3DUSAGE_POINTS : 0) |
               ((m_options & D3DXMESH_VB_SOFTWAREPROCESSING) ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    }
    DWORD IndexUsage() const {
        return Usage(m_options >> kIndexShift) |
               ((m_options & D3DXMESH_IB_SOFTWAREPROCESSING) ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    }
    // Decides the element size wherever indices are read or written, and has to agree with the
    // format chosen in Create.
    bool Wide() const { return (m_options & D3DXMESH_32BIT) != 0; }

    HRESULT MakeVertexBuffer(DWORD count, IDirect3DVertexBuffer9** vb) {
        // Takes the count as a parameter because Optimize makes a smaller buffer before
        // m_numVertices changes.
        return m_device->CreateVertexBuffer(count * m_stride, VertexUsage(), m_fvf,
                                            Pool(m_options >> kVertexShift), vb, nullptr);
    }

    // A new device buffer has no defined content, while a new mesh is promised to start with
    // zeroes.
    HRESULT ZeroBuffers() {
        Locked<IDirect3DVertexBuffer9> vb(m_vb, 0);
        Locked<IDirect3DIndexBuffer9> ib(m_ib, 0);
        if (FAILED(vb.Result())) return vb.Result();
        if (FAILED(ib.Result())) return ib.Result();
        std::memset(vb.Bytes(), 0, std::size_t{m_numVertices} * m_stride);
        std::memset(ib.Bytes(), 0, std::size_t{m_numFaces} * 3 * (Wide() ? 4 : 2));
        return S_OK;
    }

    // Reads all indices widened to 32 bits, so the other methods need not care about the index
    // width. The values are not checked against the vertex count here.
    HRESULT ReadCorners(std::vector<DWORD>* corners) const {
        Locked<IDirect3DIndexBuffer9> ib(m_ib, D3DLOCK_READONLY);
        if (FAILED(ib.Result())) return ib.Result();
        const std::size_t n = std::size_t{m_numFaces} * 3;
        try {
            corners->resize(n);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (Wide()) {
                std::memcpy(&(*corners)[i], ib.Bytes() + i * 4, 4);
            } else {
                WORD w;
                std::memcpy(&w, ib.Bytes() + i * 2, 2);
                (*corners)[i] = w;
            }
        }
        return S_OK;
    }

    HRESULT WriteCorners(const std::vector<DWORD>& corners) {
        Locked<IDirect3DIndexBuffer9> ib(m_ib, 0);
        if (FAILED(ib.Result())) return ib.Result();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (Wide()) {
                std::memcpy(ib.Bytes() + i * 4, &corners[i], 4);
            } else {
                // No value is lost for indices below the vertex count, since a narrow mesh has at
                // most 65535 vertices.
                const WORD w = static_cast<WORD>(corners[i]);
                std::memcpy(ib.Bytes() + i * 2, &w, 2);
            }
        }
        return S_OK;
    }

    // The table from runs of equal attributes, each with the span of its vertices.
    void RebuildTable(const std::vector<DWORD>& corners) {
        // Needs the final order in m_attributes and matching corners. Runs are not merged: ids 0,
        // 1, 0 give three ranges, two of them for id 0. Sorted faces give one range per id.
        m_table.clear();
        for (DWORD f = 0; f < m_numFaces;) {
            // VertexStart begins at the largest DWORD so that the first corner replaces it.
            D3DXATTRIBUTERANGE r{m_attributes[f], f, 0, kNone, 0};
            DWORD hi = 0;
            for (; f < m_numFaces && m_attributes[f] == r.AttribId; ++f, ++r.FaceCount)
                for (int k = 0; k < 3; ++k) {
                    r.VertexStart = std::min(r.VertexStart, corners[f * 3 + k]);
                    hi = std::max(hi, corners[f * 3 + k]);
                }
            // The span includes both ends: corners 4, 7 and 5 give a start of 4 and a count of 4.
            r.VertexCount = hi - r.VertexStart + 1;
            m_table.push_back(r);
        }
    }

    // Plans the new face and vertex order in memory first, and then rewrites vertices, indices,
    // attributes and table in that order. Remaps and adjacency are written last, from the same two
    // order arrays.
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXBuffer** vertexRemap) {
        // Both reordering flags imply the attribute sort and the compaction; IGNOREVERTS switches
        // the compaction off again.
        const DWORD reorder = D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER;
        const bool sortFaces = (flags & (D3DXMESHOPT_ATTRSORT | reorder)) != 0;
        const bool compact =
            (flags & (D3DXMESHOPT_COMPACT | reorder)) != 0 && !(flags & D3DXMESHOPT_IGNOREVERTS);
        std::vector<DWORD> corners;
        HRESULT hr = ReadCorners(&corners);
        if (FAILED(hr)) return hr;
        // The corners serve as subscripts below, so a bad index has to end the call before
        // anything is changed.
        for (DWORD c : corners)
            if (c >= m_numVertices) {
                Log("OptimizeInplace: an index lies beyond the mesh's %u vertices", m_numVertices);
                return D3DXERR_INVALIDMESH;
            }

        std::vector<DWORD> faceOrder(m_numFaces); // new face -> old face
        std::iota(faceOrder.begin(), faceOrder.end(), 0u);
        if (sortFaces)
            std::stable_sort(faceOrder.begin(), faceOrder.end(),
                             [&](DWORD a, DWORD b) { return m_attributes[a] < m_attributes[b]; });
        // The inverse of faceOrder, from old face to new. Attributes 2, 0, 2, 1 give the order 1,
        // 3, 0, 2 and the inverse 2, 0, 3, 1. Only the adjacency needs it.
        std::vector<DWORD> newFaceOf(m_numFaces);
        for (DWORD f = 0; f < m_numFaces; ++f)
            newFaceOf[faceOrder[f]] = f;

        std::vector<DWORD> vertexOrder; // new vertex -> old vertex
        std::vector<DWORD> newVertexOf(m_numVertices, kNone);
        if (compact) {
            // Follows the new face order, so vertices are numbered as drawing first meets them.
            // Faces 5, 2, 7 and 7, 2, 9 give the order 5, 2, 7, 9, and vertex 5 becomes 0.
            // Vertices that no face uses never enter the list.
            for (DWORD f : faceOrder)
                for (int k = 0; k < 3; ++k) {
                    const DWORD v = corners[f * 3 + k];
                    if (newVertexOf[v] == kNone) {
                        newVertexOf[v] = static_cast<DWORD>(vertexOrder.size());
                        vertexOrder.push_back(v);
                    }
                }
        } else {
            // Without compaction every vertex keeps its place, and both maps are the identity.
            vertexOrder.resize(m_numVertices);
            std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
            std::iota(newVertexOf.begin(), newVertexOf.end(), 0u);
        }

        std::vector<DWORD> adjacency;
        // Copied up front, so the caller may pass the same array for input and output.
        if (adjacencyIn) adjacency.assign(adjacencyIn, adjacencyIn + std::size_t{m_numFaces} * 3);

        // Vertices: a new buffer when the count changes, else rewritten in place.
        const auto newVertices = static_cast<DWORD>(vertexOrder.size());
        IDirect3DVertexBuffer9* target = m_vb;
        if (newVertices != m_numVertices) {
            hr = MakeVertexBuffer(newVertices, &target);
            if (FAILED(hr)) return hr;
        }
        {
            // The old vertices are copied out in full, because rewriting in place would overwrite
            // some that are still to be read.
            std::vector<BYTE> old(std::size_t{m_numVertices} * m_stride);
            {
                // The inner block unlocks the source before the target is locked; they are the
                // same buffer when the count is unchanged.
                Locked<IDirect3DVertexBuffer9> src(m_vb, D3DLOCK_READONLY);
                hr = src.Result();
                if (SUCCEEDED(hr)) std::memcpy(old.data(), src.Bytes(), old.size());
            }
            if (SUCCEEDED(hr)) {
                Locked<IDirect3DVertexBuffer9> dst(target, 0);
                hr = dst.Result();
                if (SUCCEEDED(hr))
                    for (DWORD v = 0; v < newVertices; ++v)
                        std::memcpy(dst.Bytes() + std::size_t{v} * m_stride,
                                    old.data() + std::size_t{vertexOrder[v]} * m_stride, m_stride);
            }
        }
        if (FAILED(hr)) {
            // Only a newly made buffer is released here; the mesh still uses m_vb.
            if (target != m_vb) target->Release();
            return hr;
        }
        if (target != m_vb) {
            // Swapped only after the copy succeeded, and m_numVertices changes together with the
            // buffer it describes.
            m_vb->Release();
            m_vb = target;
            m_numVertices = newVertices;
        }

        std::vector<DWORD> newCorners(corners.size());
        std::vector<DWORD> newAttributes(m_numFaces);
        // Faces move as a whole: the three corners keep their order, which preserves the winding
        // and lets adjacency entry k still belong to edge k.
        for (DWORD f = 0; f < m_numFaces; ++f) {
            for (int k = 0; k < 3; ++k)
                newCorners[f * 3 + k] = newVertexOf[corners[faceOrder[f] * 3 + k]];
            newAttributes[f] = m_attributes[faceOrder[f]];
        }
        hr = WriteCorners(newCorners);
        if (FAILED(hr)) return hr;
        m_attributes = std::move(newAttributes);
        // Has to follow the line above, as it reads the new m_attributes.
        RebuildTable(newCorners);

        if (adjacencyOut) {
            if (adjacencyIn) {
                // Both sides need translating: the row comes from the old face, and the neighbour
                // in it becomes a new face number. In the example above, an old neighbour 2
                // becomes 3. Entries that name no face become 0xFFFFFFFF.
                for (DWORD f = 0; f < m_numFaces; ++f)
                    for (int k = 0; k < 3; ++k) {
                        const DWORD n = adjacency[faceOrder[f] * 3 + k];
                        adjacencyOut[f * 3 + k] = n < m_numFaces ? newFaceOf[n] : kNone;
                    }
            } else {
                // Without an input the adjacency is computed from the rewritten buffers, where
                // only identical positions count as one point.
                hr = GenerateAdjacency(0.0f, adjacencyOut);
                if (FAILED(hr)) return hr;
            }
        }
        if (faceRemap) std::memcpy(faceRemap, faceOrder.data(), faceOrder.size() * sizeof(DWORD));
        if (vertexRemap) {
            // The caller receives the buffer's one reference. It has an entry per new vertex, so
            // its size reflects the compaction.
            hr = D3DXCreateBuffer(newVertices * static_cast<DWORD>(sizeof(DWORD)), vertexRemap);
            if (FAILED(hr)) return hr;
            std::memcpy((*vertexRemap)->GetBufferPointer(), vertexOrder.data(),
                        vertexOrder.size() * sizeof(DWORD));
        }
        return S_OK;
    }

    // Starts at the creator's reference, which Create passes on or releases.
    ULONG m_refs = 1;
    IDirect3DDevice9* m_device;
    DWORD m_options;
    DWORD m_fvf;
    UINT m_stride;
    DWORD m_numFaces;
    DWORD m_numVertices;
    IDirect3DVertexBuffer9* m_vb = nullptr;
    IDirect3DIndexBuffer9* m_ib = nullptr;
    std::vector<DWORD> m_attributes;
    std::vector<D3DXATTRIBUTERANGE> m_table;
};

} // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    Mesh* made = nullptr;
    const HRESULT hr = Mesh::Create(numFaces, numVertices, options, fvf, device, &made);
    *mesh = made;
    return hr;
}

// Works through the interface alone, so it takes any ID3DXBaseMesh. It groups vertices into
// points, adds the weighted face normals to each group and writes the group's normal to all its
// vertices.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency) {
    if (!mesh) return D3DERR_INVALIDCALL;
    const DWORD fvf = mesh->GetFVF();
    const Layout layout = LayoutOf(fvf);
    if (layout.normal < 0 || layout.positionBytes == 0) {
        Log("D3DXComputeNormals: the vertex format 0x%x has no normal", fvf);
        return D3DERR_INVALIDCALL;
    }
    const DWORD faces = mesh->GetNumFaces(), vertices = mesh->GetNumVertices();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    try {
        std::vector<DWORD> corners(std::size_t{faces} * 3);
        void* p = nullptr;
        HRESULT hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &p);
        if (FAILED(hr)) return hr;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (wide) {
                std::memcpy(&corners[i], static_cast<BYTE*>(p) + i * 4, 4);
            } else {
                WORD w;
                std::memcpy(&w, static_cast<BYTE*>(p) + i * 2, 2);
                corners[i] = w;
            }
        }
        mesh->UnlockIndexBuffer();
        for (DWORD c : corners)
            if (c >= vertices) {
                Log("D3DXComputeNormals: an index lies beyond the mesh's %u vertices", vertices);
                return D3DXERR_INVALIDMESH;
            }
        // A union-find forest over the vertices, each starting as its own group. It and the sums
        // are allocated before the vertex buffer is locked, so no allocation can throw while the
        // lock is held.
        std::vector<DWORD> root(vertices);
        std::iota(root.begin(), root.end(), 0u);
        std::vector<D3DXVECTOR3> sum(vertices, D3DXVECTOR3(0, 0, 0));
        hr = mesh->LockVertexBuffer(0, &p);
        if (FAILED(hr)) return hr;
        BYTE* vb = static_cast<BYTE*>(p);
        auto pos = [&](DWORD v) {
            D3DXVECTOR3 r;
            std::memcpy(&r, vb + std::size_t{v} * layout.size, sizeof(r));
            return r;
        };
        // Follows the parents to the group's root and shortens the path on the way. With 5
        // pointing to 3 and 3 to 1, looking up 5 makes it point straight to 1.
        auto find = [&](DWORD v) {
            while (root[v] != v)
                v = root[v] = root[root[v]];
            return v;
        };
        if (adjacency) {
            // Corners of adjacent faces at the same place are one point.
            for (DWORD f = 0; f < faces; ++f)
                for (int k = 0; k < 3; ++k) {
                    const DWORD g = adjacency[f * 3 + k];
                    // Also skips the 0xFFFFFFFF of an open edge.
                    if (g >= faces || g == f) continue;
                    // The two ends of edge k, at corners k and (k + 1) mod 3: edge 2 runs from
                    // corner 2 to corner 0.
                    for (int e = 0; e < 2; ++e) {
                        const DWORD v = corners[f * 3 + (k + e) % 3];
                        const D3DXVECTOR3 pv = pos(v);
                        for (int c = 0; c < 3; ++c) {
                            const DWORD w = corners[g * 3 + c];
                            if (pos(w) == pv) {
                                const DWORD a = find(v), b = find(w);
                                // The smaller index becomes the root, so parents always lead
                                // downwards and no cycle can form.
                                if (a != b) root[std::max(a, b)] = std::min(a, b);
                            }
                        }
                    }
                }
        }
        for (DWORD f = 0; f < faces; ++f) {
            const DWORD* c = &corners[f * 3];
            const D3DXVECTOR3 p[3] = {pos(c[0]), pos(c[1]), pos(c[2])};
            const D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0];
            D3DXVECTOR3 n;
            D3DXVec3Cross(&n, &e1, &e2);
            const float len = D3DXVec3Length(&n);
            // Triangles without area have no direction and add nothing. Written as a negated test,
            // it catches NaN as well.
            if (!(len > 0) || !std::isfinite(len)) continue;
            n /= len;
            // Weighted by the corner's angle, so a split polygon counts as one face.
            for (int k = 0; k < 3; ++k) {
                // The two edges that leave corner k. For k = 1 they lead to corners 2 and 0.
                D3DXVECTOR3 u = p[(k + 1) % 3] - p[k], w = p[(k + 2) % 3] - p[k];
                D3DXVec3Normalize(&u, &u);
                D3DXVec3Normalize(&w, &w);
                // Rounding can push the product of two unit vectors slightly past 1, where acos
                // gives NaN. At a square's corner cut by the diagonal, two angles of 45 degrees
                // add up to the same 90 as the uncut corner.
                const float angle = std::acos(std::clamp(D3DXVec3Dot(&u, &w), -1.0f, 1.0f));
                // Collected at the root, so all vertices of one point share a single sum.
                sum[find(c[k])] += n * angle;
            }
        }
        for (DWORD v = 0; v < vertices; ++v) {
            D3DXVECTOR3 n = sum[find(v)];
            const float len = D3DXVec3Length(&n);
            // A vertex that no usable face touches gets a zero normal, as do sums that cancel out.
            n = len > 0 ? n / len : D3DXVECTOR3(0, 0, 0);
            std::memcpy(vb + std::size_t{v} * layout.size + layout.normal, &n, sizeof(n));
        }
        mesh->UnlockVertexBuffer();
        return S_OK;
    } catch (const std::bad_alloc&) {
        Log("D3DXComputeNormals: out of memory");
        return E_OUTOFMEMORY;
    }
}
