// D3DX meshes: indexed triangle lists with a vertex buffer, an index buffer
// (16 or 32 bit), one attribute (subset id) per face and an attribute table,
// and their creation and loading from .x data.
//
// Loading (D3DXLoadMeshFromXInMemory and the hierarchy loader) builds a mesh
// in this fixed order, which later code may rely on:
// - Vertex format: D3DFVF_XYZ, plus D3DFVF_NORMAL when the mesh has normals,
//   D3DFVF_DIFFUSE when it has vertex colours, D3DFVF_TEX1 when it has
//   texture coordinates.
// - Vertices: a face corner is its position index with its normal value
//   (texture coordinates and colours belong to the position in the file).
//   Vertex i (i below the file's position count) is position i with the normal
//   of its first corner in file face order; every further distinct normal of
//   a position adds a vertex after all positions, in order of first
//   appearance. Positions no face uses keep their slot (normal zero).
//   Positions without a listed colour are opaque white.
// - Faces: every polygon in file order becomes a fan (c0, ci, ci+1) for
//   i = 1..n-2; polygons of fewer than three corners give no triangle. The
//   triangles are then stably sorted by material id, so the attribute table
//   has one range per material present, in ascending id, each range's vertex
//   span running from its smallest to its largest vertex index. Faces beyond
//   the material list's face entries take its last entry (0 when none).
// - Adjacency: per face three entries, entry k being the face across the
//   edge from corner k to corner (k + 1) mod 3 (the lowest other face index
//   with that edge; 0xFFFFFFFF for none), edges compared by file position
//   index.
// - Indices are 16 bit unless D3DXMESH_32BIT is asked or there are more than
//   65535 vertices; the mesh's options then include D3DXMESH_32BIT.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "platform/d3dx9/mesh_buffer.h"

constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = static_cast<HRESULT>(0x88760B54u);
constexpr HRESULT D3DXERR_INVALIDMESH = static_cast<HRESULT>(0x88760B55u);
constexpr HRESULT D3DXERR_CANNOTATTRSORT = static_cast<HRESULT>(0x88760B56u);
constexpr HRESULT D3DXERR_LOADEDMESHASNODATA = static_cast<HRESULT>(0x88760B5Au);

// Byte offsets of a flexible vertex format's parts; -1 when absent.
struct Plat_FvfLayout {
    UINT size = 0; // 0: not a valid format
    UINT positionBytes = 0;
    int normal = -1, psize = -1, diffuse = -1, specular = -1;
    UINT texCount = 0;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    UINT texBytes[8] = {};
};
Plat_FvfLayout Plat_FvfLayoutOf(DWORD fvf);

// Mesh options.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
constexpr DWORD D3DXMESH_POINTS = 0x004;
constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;
constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
constexpr DWORD D3DXMESH_DYNAMIC = 0x880;
constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// Optimisation flags. VERTEXCACHE and STRIPREORDER order faces as ATTRSORT
// does and compact the vertices; IGNOREVERTS keeps the vertices in place.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};
static_assert(sizeof(D3DXATTRIBUTERANGE) == 20);
using LPD3DXATTRIBUTERANGE = D3DXATTRIBUTERANGE*;

// A material with the name of its texture file (null when it has none).
struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};
using LPD3DXMATERIAL = D3DXMATERIAL*;

enum D3DXEFFECTDEFAULTTYPE : DWORD {
    D3DXEDT_STRING = 1,
    D3DXEDT_FLOATS = 2,
    D3DXEDT_DWORD = 3,
};

struct D3DXEFFECTDEFAULT {
    LPSTR pParamName;
    D3DXEFFECTDEFAULTTYPE Type;
    DWORD NumBytes;
    LPVOID pValue;
};

// One per material; the loader gives no effect file and no defaults.
struct D3DXEFFECTINSTANCE {
    LPSTR pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};
using LPD3DXEFFECTINSTANCE = D3DXEFFECTINSTANCE*;

class ID3DXMesh;

constexpr IID IID_ID3DXBaseMesh = {
    0x7ED943DD, 0x52E8, 0x40B5, {0xA8, 0xD8, 0x76, 0x68, 0x5C, 0x40, 0x63, 0x30}};
constexpr IID IID_ID3DXMesh = {0x4020E5C2, 0x1403, 0x4929, {0x88, 0x3F, 0xE2, 0xE8, 0x49, 0xFA, 0xC1, 0x95}};

class ID3DXBaseMesh : public IUnknown {
  public:
    // Draws the faces of one attribute id: the attribute table's ranges of
    // that id, or without a table the runs of faces that carry it.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Components present in both formats are copied, new ones are zero; the
    // faces, attributes and attribute table are kept.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** cloneMesh) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With a null table only the entry count is written.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) = 0;
    // Entry k of a face: the face across its edge from corner k to corner
    // (k + 1) mod 3, positions equal within epsilon counting as one point.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
};

class ID3DXMesh : public ID3DXBaseMesh {
  public:
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Faces stably sorted by attribute (ATTRSORT and the flags that imply it),
    // vertices renumbered in order of first use with unused ones dropped
    // (COMPACT). Remaps give, per new face or vertex, the old index.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;
    // Replaces the table and writes its ids into the attribute buffer.
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize) = 0;
};
using LPD3DXBASEMESH = ID3DXBaseMesh*;
using LPD3DXMESH = ID3DXMesh*;

// A mesh with zeroed vertices, indices and attributes and no attribute table.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh);

// Vertex normals: the normalised sum of the unit normals of the faces around
// each point, each weighted by the face's angle at the point. With adjacency,
// vertices that adjacent faces share at one place are one point; without it
// only faces that use the vertex count.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

// The first mesh of the file (top-level meshes first, then the frames depth
// first). Materials come as D3DXMATERIAL records with their texture names in
// the same buffer (null when there are none); adjacency is 3 DWORDs a face;
// effect instances one per material. Every out pointer may be null.
HRESULT D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                  ID3DXBuffer** effectInstances, DWORD* numMaterials, ID3DXMesh** mesh);
