// Building D3DX meshes out of parsed .x meshes, and loading a single mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx9/image.h"
#include "platform/d3dx9/mesh_internal.h"

namespace {

using d3dxmesh::Log;

// Holds the full set of components, whatever the file supplies; Fill writes just those in the
// final format. The defaults matter when parts are mixed: beside a coloured part, one without
// vertex colours comes out opaque white, and missing texture coordinates are (0, 0).
struct Vertex {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 normal{0, 0, 0};
    D3DCOLOR color = 0xFFFFFFFFu;
    D3DXVECTOR2 uv{0, 0};
};

// Corners index the builder's whole vertex list, across parts, and attribute indexes the merged
// material list in Plat_XBuiltMesh.
struct Triangle {
    DWORD corner[3];
    DWORD attribute;
};

BYTE ColorByte(float c) {
    // Written as a negation so that NaN also gives 0; a test for c <= 0 would let it through to
    // the cast. Other values round to nearest: 0.5 gives 127.5 + 0.5 = 128.
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<BYTE>(c * 255.0f + 0.5f);
}

D3DCOLOR ToColor(const Plat_XColor& c) {
    return D3DCOLOR_ARGB(ColorByte(c.a), ColorByte(c.r), ColorByte(c.g), ColorByte(c.b));
}

D3DCOLORVALUE ToValue(const Plat_XColor& c) {
    return {c.r, c.g, c.b, c.a};
}

// Opaque white with no specular or emissive light. Add uses it for a part without a material list
// and for list slots that are counted but have no parsed material.
Plat_XMaterial DefaultMaterial() {
    Plat_XMaterial m;
    m.diffuse = {1, 1, 1, 1};
    m.specular = {0, 0, 0, 1};
    m.emissive = {0, 0, 0, 1};
    return m;
}

// Collects the vertices and triangles of the parts in build order.
class Builder {
  public:
    // Makes one vertex per file position first, then adds copies while walking the faces, where a
    // position needs several normals. A refusal leaves the part half added, so the caller has to
    // stop at the first failure.
    HRESULT Add(const Plat_XMeshPart& part, bool defaultMaterial, Plat_XBuiltMesh* out) {
        const Plat_XMesh& m = *part.mesh;
        const auto base = static_cast<DWORD>(m_vertices.size());
        const std::size_t positions = m.positions.size();
        if (positions > 0xFFFFFFF0u - base) return Refuse(m, "too many vertices");
        const DWORD partIndex = m_partCount++;

        D3DXMATRIX normalMatrix = part.world;
        // Normals need the inverse transpose of the world matrix to stay perpendicular under
        // uneven scaling. With x scaled by 2, the normal (1, 1, 0) becomes (0.5, 1, 0), and about
        // (0.45, 0.89, 0) at unit length. A matrix without an inverse is used as it is.
        if (part.transformed) {
            D3DXMATRIX inverse;
            if (D3DXMatrixInverse(&inverse, nullptr, &part.world))
                D3DXMatrixTranspose(&normalMatrix, &inverse);
        }
        auto normalOf = [&](const D3DXVECTOR3& n) {
            if (!part.transformed) return n;
            D3DXVECTOR3 r;
            D3DXVec3TransformNormal(&r, &n, &normalMatrix);
            const float len = D3DXVec3Length(&r);
            return len > 0 ? r / len : r;
        };

        m_vertices.resize(base + positions);
        for (std::size_t i = 0; i < positions; ++i) {
            Vertex& v = m_vertices[base + i];
            v.position = m.positions[i];
            if (part.transformed) D3DXVec3TransformCoord(&v.position, &m.positions[i], &part.world);
            if (i < m.texCoords.size()) v.uv = m.texCoords[i];
            // out->vertexPart, out->vertexPosition and m_pointOf run parallel to m_vertices, so
            // whatever adds a vertex must add to all three, as the split below does.
            // vertexPosition counts within the part, while m_pointOf runs on across parts.
            out->vertexPart.push_back(partIndex);
            out->vertexPosition.push_back(static_cast<DWORD>(i));
            m_pointOf.push_back(m_pointCount + static_cast<DWORD>(i));
        }
        // Colours go in before the faces are read, because a split vertex copies the colour of the
        // one it comes from. Indices past the positions are ignored, and the last entry for a
        // position wins.
        for (const Plat_XVertexColor& c : m.vertexColors)
            if (c.index < positions) m_vertices[base + c.index].color = ToColor(c.color);
        if (!m.texCoords.empty()) m_tex = true;
        if (!m.vertexColors.empty()) m_diffuse = true;
        if (m.hasNormals) m_normals = true;

        // Materials of this part, and the id its faces start from.
        const auto firstMaterial = static_cast<DWORD>(out->materials.size());
        // Attribute ids have to match entries in out->materials. Among several parts, one without
        // a list gets a default entry, as its id would otherwise fall on the next part's first
        // material: such a part followed by one with two materials gives ids 0, then 1 and 2. A
        // single part without a list adds no entry.
        if (m.hasMaterialList) {
            for (DWORD i = 0; i < m.materialCount; ++i)
                out->materials.push_back(i < m.materials.size() ? m.materials[i] : DefaultMaterial());
        } else if (defaultMaterial) {
            out->materials.push_back(DefaultMaterial());
        }

        // Per position: the normals met so far and their vertices.
        std::vector<std::vector<std::pair<D3DXVECTOR3, DWORD>>> variants(positions);
        std::size_t at = 0;
        bool skipped = false;
        for (std::size_t f = 0; f < m.faces.sizes.size(); ++f) {
            const DWORD n = m.faces.sizes[f];
            if (n > m.faces.indices.size() - at) return Refuse(m, "face list shorter than its sizes");
            if (m.hasNormals && (m.normalFaces.indices.size() < at + n))
                return Refuse(m, "short normal faces");
            DWORD material = 0;
            // A list shorter than the faces lets its last entry stand for the rest: {0, 2} with
            // five faces gives 0, 2, 2, 2, 2. An empty one means material 0.
            if (m.hasMaterialList && !m.faceMaterials.empty())
                material = f < m.faceMaterials.size() ? m.faceMaterials[f] : m.faceMaterials.back();
            if (m.hasMaterialList && material >= m.materialCount)
                return Refuse(m, "material id out of range");
            std::vector<DWORD> poly(n);
            for (DWORD j = 0; j < n; ++j) {
                const DWORD p = m.faces.indices[at + j];
                if (p >= positions) return Refuse(m, "face index out of range");
                D3DXVECTOR3 normal(0, 0, 0);
                if (m.hasNormals) {
                    const DWORD ni = m.normalFaces.indices[at + j];
                    if (ni >= m.normals.size()) return Refuse(m, "normal index out of range");
                    normal = normalOf(m.normals[ni]);
                }
                auto& seen = variants[p];
                DWORD vertex = 0xFFFFFFFFu;
                // Compares bytes, not values: normals must match exactly after the transform to
                // share a vertex, and 0.0 and -0.0 count as different.
                for (const auto& [known, index] : seen)
                    if (std::memcmp(&known, &normal, sizeof(normal)) == 0) vertex = index;
                if (vertex == 0xFFFFFFFFu) {
                    // The first normal takes the vertex already made for the position; each
                    // further one appends a copy with the same position, colour and texture
                    // coordinates. A cube of 8 positions with one normal per side has three
                    // normals at each corner, so 16 copies join the first 8 and make 24.
                    if (seen.empty()) {
                        vertex = base + p;
                    } else {
                        vertex = static_cast<DWORD>(m_vertices.size());
                        m_vertices.push_back(m_vertices[base + p]);
                        out->vertexPart.push_back(partIndex);
                        out->vertexPosition.push_back(p);
                        m_pointOf.push_back(m_pointCount + p);
                    }
                    m_vertices[vertex].normal = normal;
                    seen.emplace_back(normal, vertex);
                }
                poly[j] = vertex;
            }
            // Has to come before the skip below, or the next face would start reading at this
            // one's corners.
            at += n;
            if (n < 3) {
                skipped = true;
                continue;
            }
            // Fans the polygon out from its first corner: n = 5 gives (0, 1, 2), (0, 2, 3) and (0,
            // 3, 4).
            for (DWORD j = 1; j + 1 < n; ++j)
                m_triangles.push_back({{poly[0], poly[j], poly[j + 1]}, firstMaterial + material});
        }
        if (skipped) Log("mesh %s: faces of fewer than three corners are left out", m.name.c_str());
        // Grows by positions, not by vertices. After the cube above, the next part starts at
        // vertex 24 but at point 8.
        m_pointCount += static_cast<DWORD>(positions);
        return S_OK;
    }

    HRESULT Finish(DWORD options, IDirect3DDevice9* device, Plat_XBuiltMesh* out) {
        if (m_triangles.empty() || m_vertices.empty()) {
            Log("the model has no triangles");
            return D3DXERR_LOADEDMESHASNODATA;
        }
        // Fixes the face order before the buffers and the adjacency are made from it, so that the
        // attribute sort at the end finds the faces already grouped. Being stable, it keeps file
        // order within a material.
        std::stable_sort(m_triangles.begin(), m_triangles.end(),
                         [](const Triangle& a, const Triangle& b) { return a.attribute < b.attribute; });
        const DWORD fvf = D3DFVF_XYZ | (m_normals ? D3DFVF_NORMAL : 0) | (m_diffuse ? D3DFVF_DIFFUSE : 0) |
                          (m_tex ? D3DFVF_TEX1 : 0);
        const auto vertexCount = static_cast<DWORD>(m_vertices.size());
        // 65,535 vertices still use 16-bit indices, 0 to 65534; one more switches to 32 bits,
        // whatever the caller asked for.
        if (vertexCount > 0xFFFFu) options |= D3DXMESH_32BIT;
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = D3DXCreateMeshFVF(static_cast<DWORD>(m_triangles.size()), vertexCount, options, fvf,
                                       device, &mesh);
        if (FAILED(hr)) return hr;
        hr = Fill(mesh, fvf);
        if (SUCCEEDED(hr)) {
            if (out->wantAdjacency) {
                std::vector<DWORD> corners;
                corners.reserve(m_triangles.size() * 3);
                // m_pointOf gives the vertices split from one position the same point number, so
                // neighbours can be matched across an edge where the normals differ.
                for (const Triangle& t : m_triangles)
                    corners.insert(corners.end(), t.corner, t.corner + 3);
                out->adjacency = d3dxmesh::AdjacencyOf(corners, m_pointOf);
            }
            // IGNOREVERTS leaves the vertices where they are; moving them would break the match
            // with out->vertexPart and out->vertexPosition.
            hr = mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr,
                                       nullptr, nullptr);
        }
        if (FAILED(hr)) {
            mesh->Release();
            return hr;
        }
        out->mesh = mesh;
        return S_OK;
    }

  private:
    HRESULT Refuse(const Plat_XMesh& m, const char* why) {
        Log("mesh %s: %s", m.name.c_str(), why);
        return D3DXERR_INVALIDDATA;
    }

    HRESULT Fill(ID3DXMesh* mesh, DWORD fvf) {
        const d3dxmesh::Layout layout = d3dxmesh::LayoutOf(fvf);
        void* p = nullptr;
        HRESULT hr = mesh->LockVertexBuffer(0, &p);
        if (FAILED(hr)) return hr;
        auto* vb = static_cast<BYTE*>(p);
        for (std::size_t i = 0; i < m_vertices.size(); ++i) {
            BYTE* d = vb + i * layout.size;
            const Vertex& v = m_vertices[i];
            std::memcpy(d, &v.position, 12);
            if (layout.normal >= 0) std::memcpy(d + layout.normal, &v.normal, 12);
            if (layout.diffuse >= 0) std::memcpy(d + layout.diffuse, &v.color, 4);
            if (layout.tex[0] >= 0) std::memcpy(d + layout.tex[0], &v.uv, 8);
        }
        mesh->UnlockVertexBuffer();
        // Asks the mesh, not the options passed in, so the width written is the one its index
        // buffer has. Corner 2 of triangle 5 is index 17, at byte 34 or, when wide, 68.
        const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
        hr = mesh->LockIndexBuffer(0, &p);
        if (FAILED(hr)) return hr;
        auto* ib = static_cast<BYTE*>(p);
        for (std::size_t f = 0; f < m_triangles.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                const DWORD c = m_triangles[f].corner[k];
                if (wide) {
                    std::memcpy(ib + (f * 3 + k) * 4, &c, 4);
                } else {
                    const WORD w = static_cast<WORD>(c);
                    std::memcpy(ib + (f * 3 + k) * 2, &w, 2);
                }
            }
        mesh->UnlockIndexBuffer();
        DWORD* attributes = nullptr;
        hr = mesh->LockAttributeBuffer(0, &attributes);
        if (FAILED(hr)) return hr;
        for (std::size_t f = 0; f < m_triangles.size(); ++f)
            attributes[f] = m_triangles[f].attribute;
        return mesh->UnlockAttributeBuffer();
    }

    std::vector<Vertex> m_vertices;
    std::vector<Triangle> m_triangles;
    std::vector<DWORD> m_pointOf; // per vertex: its file position, numbered across parts
    DWORD m_pointCount = 0;
    DWORD m_partCount = 0;
    bool m_normals = false, m_diffuse = false, m_tex = false;
};

void CollectParts(const Plat_XFrame& frame, const D3DXMATRIX& parent, std::vector<Plat_XMeshPart>* parts) {
    D3DXMATRIX world;
    // Vectors are rows here, so the matrix on the left acts first: the frame's own transform, then
    // the parent's. The parts point into the frame tree, which must outlive them unchanged.
    D3DXMatrixMultiply(&world, &frame.transform, &parent);
    for (const Plat_XMesh& m : frame.meshes)
        parts->push_back({&m, true, world});
    for (const Plat_XFrame& child : frame.children)
        CollectParts(child, world, parts);
}

} // namespace

HRESULT Plat_XBuildMesh(const std::vector<Plat_XMeshPart>& parts, DWORD options, IDirect3DDevice9* device,
                        Plat_XBuiltMesh* out) {
    if (!out || !device) return D3DERR_INVALIDCALL;
    *out = Plat_XBuiltMesh{};
    try {
        Builder b;
        for (const Plat_XMeshPart& part : parts) {
            const HRESULT hr = b.Add(part, parts.size() > 1, out);
            if (FAILED(hr)) return hr;
        }
        return b.Finish(options, device, out);
    } catch (const std::bad_alloc&) {
        Log("out of memory while building a mesh");
        if (out->mesh) out->mesh->Release();
        *out = Plat_XBuiltMesh{};
        return E_OUTOFMEMORY;
    }
}

HRESULT Plat_XMaterialBuffer(const std::vector<Plat_XMaterial>& materials, ID3DXBuffer** out) {
    *out = nullptr;
    // One block holds the records and then the texture names, so releasing the buffer frees both.
    // A name such as "a.bmp" adds 6 bytes with its terminator.
    std::size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    for (const Plat_XMaterial& m : materials)
        if (!m.textureFilename.empty()) bytes += m.textureFilename.size() + 1;
    if (bytes > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes), out);
    if (FAILED(hr)) return hr;
    auto* records = static_cast<D3DXMATERIAL*>((*out)->GetBufferPointer());
    char* names = reinterpret_cast<char*>(records + materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const Plat_XMaterial& m = materials[i];
        D3DXMATERIAL& r = records[i];
        r.MatD3D.Diffuse = ToValue(m.diffuse);
        r.MatD3D.Ambient = {0, 0, 0, 0};
        r.MatD3D.Specular = ToValue(m.specular);
        r.MatD3D.Emissive = ToValue(m.emissive);
        r.MatD3D.Power = m.power;
        r.pTextureFilename = nullptr;
        if (!m.textureFilename.empty()) {
            std::memcpy(names, m.textureFilename.c_str(), m.textureFilename.size() + 1);
            r.pTextureFilename = names;
            names += m.textureFilename.size() + 1;
        }
    }
    return S_OK;
}

HRESULT Plat_XEffectBuffer(DWORD count, ID3DXBuffer** out) {
    // Zero-filled records: no effect file, no defaults.
    return D3DXCreateBuffer(count * static_cast<DWORD>(sizeof(D3DXEFFECTINSTANCE)), out);
}

HRESULT D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                  ID3DXBuffer** effectInstances, DWORD* numMaterials, ID3DXMesh** mesh) {
    // Outputs are cleared before the first check can fail, so the caller finds null and 0 after an
    // error too.
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (effectInstances) *effectInstances = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (!memory || sizeOfMemory == 0 || !device) return D3DERR_INVALIDCALL;

    Plat_XModel model;
    HRESULT hr = Plat_XFileLoadModel(memory, sizeOfMemory, &model);
    if (FAILED(hr)) {
        Log("D3DXLoadMeshFromXInMemory: the file could not be read");
        return hr;
    }
    Plat_XBuiltMesh built;
    built.wantAdjacency = adjacency != nullptr; // nobody asked: not built
    ID3DXBuffer* adj = nullptr;
    ID3DXBuffer* mats = nullptr;
    ID3DXBuffer* effects = nullptr;
    try {
        std::vector<Plat_XMeshPart> parts;
        // Meshes outside a frame keep their file coordinates; the blank matrix is not applied,
        // because transformed is false.
        for (const Plat_XMesh& m : model.meshes)
            parts.push_back({&m, false, {}});
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (const Plat_XFrame& f : model.frames)
            CollectParts(f, identity, &parts);
        if (parts.empty()) {
            Log("D3DXLoadMeshFromXInMemory: the file holds no mesh");
            return D3DXERR_LOADEDMESHASNODATA;
        }
        hr = Plat_XBuildMesh(parts, options, device, &built);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Results gather in local pointers until the last step has succeeded, so that a failure can
    // release them together while the caller's outputs stay cleared.
    if (SUCCEEDED(hr) && adjacency) {
        hr = D3DXCreateBuffer(static_cast<DWORD>(built.adjacency.size() * sizeof(DWORD)), &adj);
        if (SUCCEEDED(hr))
            std::memcpy(adj->GetBufferPointer(), built.adjacency.data(),
                        built.adjacency.size() * sizeof(DWORD));
    }
    const auto count = static_cast<DWORD>(built.materials.size());
    // A model without materials still succeeds, with both of these buffers null and a count of 0.
    if (SUCCEEDED(hr) && materials && count > 0) hr = Plat_XMaterialBuffer(built.materials, &mats);
    if (SUCCEEDED(hr) && effectInstances && count > 0) hr = Plat_XEffectBuffer(count, &effects);
    if (FAILED(hr)) {
        for (ID3DXBuffer* b : {adj, mats, effects})
            if (b) b->Release();
        if (built.mesh) built.mesh->Release();
        return hr;
    }
    if (adjacency) *adjacency = adj;
    if (materials) *materials = mats;
    if (effectInstances) *effectInstances = effects;
    if (numMaterials) *numMaterials = count;
    *mesh = built.mesh;
    return S_OK;
}
