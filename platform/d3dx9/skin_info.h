// D3DX skin information: bones with names, offset matrices and vertex
// weights, and software skinning of vertices in a flexible vertex format.
#pragma once

#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx9/math.h"
#include "platform/d3dx9/mesh_buffer.h"
#include "platform/d3dx9/xfile_model.h"

class ID3DXSkinInfo : public IUnknown {
  public:
    // Replaces the bone's influences; vertices past the vertex count, or
    // weights that are not finite, are refused.
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                     const FLOAT* weights) = 0;
    virtual HRESULT SetBoneVertexInfluence(DWORD bone, DWORD influence, FLOAT weight) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    // vertices and weights take GetNumBoneInfluences entries each.
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) = 0;
    virtual HRESULT GetBoneVertexInfluence(DWORD bone, DWORD influence, FLOAT* weight, DWORD* vertex) = 0;
    // The most bones that weight a single vertex.
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual DWORD GetNumBones() = 0;
    virtual HRESULT FindBoneVertexInfluenceIndex(DWORD bone, DWORD vertex, DWORD* influence) = 0;
    // Influences below the minimum weight are dropped when it is set.
    virtual HRESULT SetMinBoneInfluence(FLOAT minInfluence) = 0;
    virtual FLOAT GetMinBoneInfluence() = 0;
    virtual HRESULT SetBoneName(DWORD bone, LPCSTR name) = 0;
    // Null past the bone count; the text lives as long as the bone's name.
    virtual LPCSTR GetBoneName(DWORD bone) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* boneTransform) = 0;
    // Null past the bone count.
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    virtual HRESULT Clone(ID3DXSkinInfo** skinInfo) = 0;
    // For a mesh whose vertices were reordered: remap[new] = old.
    virtual HRESULT Remap(DWORD numVertices, const DWORD* vertexRemap) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual DWORD GetFVF() = 0;
    // Each destination vertex is its source vertex with the position and
    // normal replaced by the weighted sum of their transforms by the bones'
    // matrices (the normals by the inverse-transpose matrices when given).
    // A vertex that no bone weights keeps its source position and normal.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                                      const D3DXMATRIX* boneInvTransposeTransforms, LPCVOID vertexSource,
                                      LPVOID vertexDestination) = 0;
};
using LPD3DXSKININFO = ID3DXSkinInfo*;

// Bones without names, identity offsets and no influences. The format must
// have an untransformed position (D3DFVF_XYZ or XYZB1..5).
HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo);

// The size in bytes of a vertex of the format; 0 for a format this layer
// cannot describe.
UINT Plat_SkinVertexSize(DWORD fvf);

// The skin of a parsed mesh: one bone per skin-weights object, named after
// its frame, with its offset matrix and weights. The mesh built from it has
// numVertices vertices; vertexToPosition[v] gives the parsed position each
// one came from (null when they are the positions themselves, one to one).
// A mesh without skin header and weights gives S_OK and no skin information.
// Weights of positions past the mesh's, indices and weights of unequal
// counts, and maps past the positions are refused with a log line.
HRESULT Plat_CreateSkinInfo(const Plat_XMesh& mesh, DWORD numVertices, DWORD fvf,
                            const DWORD* vertexToPosition, ID3DXSkinInfo** skinInfo);
