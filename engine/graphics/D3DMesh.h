// One mesh container of a 3D model: its materials with textures and keys,
// alpha through material or vertex colours, and software skinning.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/DynArray.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/hierarchy.h"
#include "platform/d3dx9/math.h"

class D3DObject;
class D3DTexture;

class D3DMesh : public D3DXMESHCONTAINER {
  public:
    D3DMesh();
    D3DMesh(const D3DMesh&) = delete;
    D3DMesh& operator=(const D3DMesh&) = delete;

    int32_t Release();

    // A single mesh (no hierarchy) from an .x file through the archive.
    HRESULT Load(const char* path, DWORD options);
    // Textures are looked up beside folderPath (null: the source path).
    HRESULT SetMaterials(const char* folderPath, const D3DXMATERIAL* materials);
    HRESULT GenerateSkinnedMesh(D3DObject* owner);
    HRESULT Draw(DWORD group);
    HRESULT SetAlpha(int alpha);

    int32_t RefCount;
    char* SourcePath;
    DWORD Alpha;
    DynArray<DWORD> SavedColors;
    char** MaterialKeys;
    D3DTexture** MaterialTextures;
    D3DTexture** SecondTextures;
    DWORD* MaterialGroups;
    void* Extra; // malloc'd by its owner outside this module, freed here
    ID3DXMesh* UnskinnedMesh;
    DWORD AttributeRangeCount;
    D3DXATTRIBUTERANGE* AttributeTable;
    D3DXMATRIX** BoneMatrixPointers;
    D3DXMATRIX* BoneOffsetMatrices;

  private:
    ~D3DMesh();
};

HRESULT D3D_LoadMesh(const char* path, D3DMesh** out, DWORD options);
// Every live mesh, in construction order.
const std::vector<D3DMesh*>& D3D_MeshList();
// The offset of the diffuse colour in a vertex of the format.
DWORD D3D_VertexColorOffset(DWORD fvf);
