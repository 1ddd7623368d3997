/*
 * Loads .x meshes from a file image, resolves their material textures and draws them one attribute
 * at a time. Load fills the D3DX container fields and hands over to SetMaterials, which builds
 * arrays parallel to pMaterials. Skinned meshes keep their source in UnskinnedMesh;
 * GenerateSkinnedMesh clones it into the mesh that Draw uses and must run before Draw. Fades go
 * into the vertex colours in SetAlpha where the mesh has them, otherwise into the material at draw
 * time.
 */
#include "engine/graphics/D3DMesh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "platform/d3dx9/skin_info.h"
#include "platform/win32/memory.h"

namespace {

// Built on first use, so a mesh created while other globals are still being constructed finds the
// list ready.
std::vector<D3DMesh*>& MeshList() {
    static std::vector<D3DMesh*> list;
    return list;
}

char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Returns a pointer into path, which must not be null: "a/b.x" gives "b.x", and a path ending in a
// slash gives an empty string.
const char* FilePart(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') part = p + 1;
    return part;
}

void Unlink(D3DMesh* mesh) {
    auto& list = MeshList();
    const auto it = std::find(list.begin(), list.end(), mesh);
    if (it != list.end()) list.erase(it);
}

} // namespace

const std::vector<D3DMesh*>& D3D_MeshList() {
    return MeshList();
}

// Adds up what an FVF vertex stores ahead of its diffuse colour: position and blend weights,
// normal, point size. XYZ with a normal gives 12 + 12 = 24. The result means something only if fvf
// includes D3DFVF_DIFFUSE.
DWORD D3D_VertexColorOffset(DWORD fvf) {
    DWORD offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: offset = 16; break;
    case D3DFVF_XYZB1: offset = 16; break;
    case D3DFVF_XYZB2: offset = 20; break;
    case D3DFVF_XYZB3: offset = 24; break;
    case D3DFVF_XYZB4: offset = 28; break;
    case D3DFVF_XYZB5: offset = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    return offset;
}

D3DMesh::D3DMesh()
    : D3DXMESHCONTAINER{}, RefCount(1), SourcePath(nullptr), Alpha(255), MaterialKeys(nullptr),
      MaterialTextures(nullptr), SecondTextures(nullptr), MaterialGroups(nullptr), Extra(nullptr),
      UnskinnedMesh(nullptr), AttributeRangeCount(0), AttributeTable(nullptr), BoneMatrixPointers(nullptr),
      BoneOffsetMatrices(nullptr) {
    MeshList().push_back(this);
}

D3DMesh::~D3DMesh() {
    if (MeshData.pMesh) MeshData.pMesh->Release();
    if (UnskinnedMesh) UnskinnedMesh->Release();
    // The arrays are tested because loading may have stopped before they were allocated, with
    // NumMaterials already set. This loop must come before the arrays themselves are deleted.
    for (DWORD i = 0; i < NumMaterials; ++i) {
        if (MaterialTextures && MaterialTextures[i]) MaterialTextures[i]->Release();
        if (SecondTextures && SecondTextures[i]) SecondTextures[i]->Release();
        if (MaterialKeys) delete[] MaterialKeys[i];
    }
    if (pSkinInfo) pSkinInfo->Release();
    delete[] MaterialKeys;
    delete[] MaterialTextures;
    delete[] SecondTextures;
    delete[] MaterialGroups;
    delete[] AttributeTable;
    delete[] BoneMatrixPointers;
    delete[] BoneOffsetMatrices;
    delete[] pMaterials;
    delete[] pAdjacency;
    delete[] Name;
    delete[] SourcePath;
    // Freed with std::free, so whoever fills Extra must use malloc, not new.
    std::free(Extra);
    Unlink(this);
}

int32_t D3DMesh::Release() {
    const int32_t count = --RefCount;
    if (count <= 0) {
        delete this;
        return 0;
    }
    return count;
}

// NumMaterials must be set beforehand, and materials must hold that many entries. The folder is
// taken up to its last slash, so a folderPath of "a/b" gives "a/", while "a/b/" is kept whole.
HRESULT D3DMesh::SetMaterials(const char* folderPath, const D3DXMATERIAL* materials) {
    const DWORD n = NumMaterials;
    pMaterials = new (std::nothrow) D3DXMATERIAL[n ? n : 1];
    MaterialKeys = new (std::nothrow) char*[n ? n : 1]();
    MaterialTextures = new (std::nothrow) D3DTexture*[n ? n : 1]();
    SecondTextures = new (std::nothrow) D3DTexture*[n ? n : 1]();
    MaterialGroups = new (std::nothrow) DWORD[n ? n : 1]();
    if (!pMaterials || !MaterialKeys || !MaterialTextures || !SecondTextures || !MaterialGroups)
        return E_OUTOFMEMORY;
    const char* base = folderPath ? folderPath : SourcePath;
    for (DWORD i = 0; i < n; ++i) {
        pMaterials[i] = materials[i];
        pMaterials[i].MatD3D.Ambient = pMaterials[i].MatD3D.Diffuse;
        // The name lives in the loader's buffer, which Load releases afterwards, so the copied
        // pointer would dangle.
        pMaterials[i].pTextureFilename = nullptr;
        const char* name = materials[i].pTextureFilename;
        if (!name || !*name) continue;
        std::string file = FilePart(name);
        const size_t at = file.find('@');
        if (at != std::string::npos) {
            const std::string tail = file.substr(at + 1);
            const size_t dot = tail.rfind('.');
            const std::string key = dot == std::string::npos ? tail : tail.substr(0, dot);
            const std::string ext = dot == std::string::npos ? std::string() : tail.substr(dot);
            MaterialKeys[i] = CopyText(key.c_str());
            if (!MaterialKeys[i]) return E_OUTOFMEMORY;
            file = at == 0 ? std::string() : file.substr(0, at) + ext;
        }
        if (file.empty()) continue;
        std::string path = base ? std::string(base, FilePart(base)) : std::string();
        path += file;
        // A texture that cannot be loaded (its load logs why) leaves only its
        // material untextured; the failed object is not kept.
        D3DTexture* texture = nullptr;
        if (FAILED(D3D_LoadTexture(path.c_str(), &texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1))) {
            if (texture) texture->Release();
            texture = nullptr;
        }
        MaterialTextures[i] = texture;
    }
    return S_OK;
}

// Can be called again: the former clone is released first. Meshes without skin data are left as
// they are. D3DApp and its device must exist.
HRESULT D3DMesh::GenerateSkinnedMesh(D3DObject* owner) {
    if (!pSkinInfo || !UnskinnedMesh) return S_OK;
    if (MeshData.pMesh) {
        MeshData.pMesh->Release();
        MeshData.pMesh = nullptr;
    }
    ID3DXMesh* working = nullptr;
    HRESULT hr = UnskinnedMesh->CloneMeshFVF(D3DXMESH_MANAGED, UnskinnedMesh->GetFVF(), D3DApp->Device, &working);
    if (FAILED(hr)) return D3D_LogFailure("D3DMesh::GenerateSkinnedMesh", hr);
    MeshData.pMesh = working;
    DWORD count = 0;
    hr = working->GetAttributeTable(nullptr, &count);
    if (FAILED(hr)) return D3D_LogFailure("D3DMesh::GenerateSkinnedMesh", hr);
    delete[] AttributeTable;
    AttributeTable = new (std::nothrow) D3DXATTRIBUTERANGE[count ? count : 1];
    // Stays zero until the table is filled, so after a failure Draw has no ranges to walk.
    AttributeRangeCount = 0;
    if (!AttributeTable) return D3D_LogFailure("D3DMesh::GenerateSkinnedMesh", E_OUTOFMEMORY);
    hr = working->GetAttributeTable(AttributeTable, &count);
    if (FAILED(hr)) return D3D_LogFailure("D3DMesh::GenerateSkinnedMesh", hr);
    AttributeRangeCount = count;
    if (owner && !owner->ReserveBoneMatrices(pSkinInfo->GetNumBones()))
        return D3D_LogFailure("D3DMesh::GenerateSkinnedMesh", E_OUTOFMEMORY);
    return S_OK;
}

// Group 0 draws regardless of the stored groups. Unskinned meshes use the material index as the
// attribute; skinned ones take the attribute from the range table.
HRESULT D3DMesh::Draw(DWORD group) {
    ID3DXMesh* mesh = MeshData.pMesh;
    if (!mesh || !D3DApp || !D3DApp->Device) return D3D_LogFailure("D3DMesh::Draw", E_FAIL);
    IDirect3DDevice9* device = D3DApp->Device;
    const bool skinned = pSkinInfo != nullptr;
    const DWORD count = skinned ? AttributeRangeCount : NumMaterials;
    const bool vertexAlpha = (mesh->GetFVF() & D3DFVF_DIFFUSE) != 0;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD attrib = skinned ? AttributeTable[i].AttribId : i;
        const DWORD stored = i < NumMaterials ? MaterialGroups[i] : 0;
        if (group != 0 && group != stored) continue;
        if (attrib >= NumMaterials) continue; // no material for that attribute
        HRESULT hr;
        // With vertex colours the fade is already in the vertices, so the material goes unchanged.
        // Otherwise a copy is scaled by Alpha / 255: 128 multiplies the diffuse alpha by about
        // 0.5.
        if (Alpha == 255 || vertexAlpha) {
            hr = device->SetMaterial(&pMaterials[attrib].MatD3D);
        } else {
            D3DMATERIAL9 m = pMaterials[attrib].MatD3D;
            m.Diffuse.a *= static_cast<float>(Alpha) * 0.003921569f;
            hr = device->SetMaterial(&m);
        }
        if (SUCCEEDED(hr)) hr = D3D_SetTexture(0, MaterialTextures[attrib]);
        if (SUCCEEDED(hr)) hr = mesh->DrawSubset(attrib);
        if (FAILED(hr)) return D3D_LogFailure("D3DMesh::Draw", hr);
    }
    return S_OK;
}

HRESULT D3DMesh::SetAlpha(int alpha) {
    // For a skinned mesh the colours are changed in the source, from which GenerateSkinnedMesh
    // makes its clone.
    ID3DXMesh* mesh = pSkinInfo ? UnskinnedMesh : MeshData.pMesh;
    const DWORD clamped = static_cast<DWORD>(std::clamp(alpha, 0, 255));
    if (!mesh || static_cast<DWORD>(alpha) == Alpha || !(mesh->GetFVF() & D3DFVF_DIFFUSE)) {
        Alpha = clamped;
        return S_OK;
    }
    BYTE* vertices = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    if (FAILED(hr)) return hr;
    const DWORD n = mesh->GetNumVertices();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD at = D3D_VertexColorOffset(mesh->GetFVF());
    // The original colours are saved at the first fade, or when the vertex count changes, and
    // later fades start from them. Otherwise repeated fades would multiply, and 255 could not
    // bring the mesh back.
    if (SavedColors.Count == 0 || SavedColors.Count != n) {
        SavedColors.Resize(n);
        for (DWORD v = 0; v < n; ++v) std::memcpy(SavedColors.At(v), vertices + v * stride + at, 4);
    }
    for (DWORD v = 0; v < n; ++v) {
        const DWORD saved = *SavedColors.At(v);
        // Scales the vertex's own alpha: level 128 on a saved 0x80 gives 128 * 128 / 255 = 64, and
        // level 255 gives the saved value back.
        const DWORD a = clamped * (saved >> 24) / 255;
        const DWORD color = (a << 24) | (saved & 0x00FFFFFF);
        std::memcpy(vertices + v * stride + at, &color, 4);
    }
    mesh->UnlockVertexBuffer();
    Alpha = clamped;
    return S_OK;
}

HRESULT D3DMesh::Load(const char* path, DWORD options) {
    DWORD size = 0;
    void* image = File_Load(path, &size, 0);
    if (!image) return D3D_LogFailure("D3DMesh::Load", E_FAIL);
    delete[] SourcePath;
    SourcePath = CopyText(path);
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = SourcePath ? D3DXLoadMeshFromXInMemory(image, size, options, D3DApp ? D3DApp->Device : nullptr,
                                                        &adjacency, &materials, nullptr, &count, &mesh)
                            : E_OUTOFMEMORY;
    LocalFree(image);
    if (SUCCEEDED(hr)) {
        MeshData.Type = D3DXMESHTYPE_MESH;
        MeshData.pMesh = mesh;
        // SetMaterials sizes its arrays by this count, so it has to be set before that call.
        NumMaterials = count;
        const DWORD faces = mesh->GetNumFaces();
        pAdjacency = new (std::nothrow) DWORD[faces ? faces * 3 : 1];
        if (!pAdjacency) hr = E_OUTOFMEMORY;
        else if (adjacency) std::memcpy(pAdjacency, adjacency->GetBufferPointer(), std::min<size_t>(adjacency->GetBufferSize(), faces * 12));
        if (SUCCEEDED(hr))
            hr = SetMaterials(nullptr, materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())
                                                 : nullptr);
        if (SUCCEEDED(hr) && !Name) {
            Name = CopyText(FilePart(path));
            if (!Name) hr = E_OUTOFMEMORY;
        }
    }
    // Released only now because SetMaterials reads the materials from its buffer.
    if (adjacency) adjacency->Release();
    if (materials) materials->Release();
    if (FAILED(hr)) return D3D_LogFailure("D3DMesh::Load", hr);
    return S_OK;
}

// The slot is set before loading, so after a failed load the caller holds a mesh to release; it is
// null only when the allocation fails.
HRESULT D3D_LoadMesh(const char* path, D3DMesh** out, DWORD options) {
    D3DMesh* mesh = new (std::nothrow) D3DMesh();
    *out = mesh;
    if (!mesh) return E_OUTOFMEMORY;
    return mesh->Load(path, options);
}
