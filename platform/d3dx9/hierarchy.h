// D3DX frame hierarchies: frames with their mesh containers, loaded from .x
// data through the caller's allocation callbacks.
//
// D3DXLoadMeshHierarchyFromXInMemory, in this order:
// 1. Each top-level data object of a template other than the standard ones
//    goes to ID3DXLoadUserData::LoadTopLevelData, in file order (a failure
//    ends the load). Children of frames and meshes are not handed out.
// 2. Frames, each made by CreateFrame (a nameless frame gets a null name)
//    with its transformation matrix set, then its meshes (CreateMeshContainer,
//    chained in file order through pNextMeshContainer), then its child frames
//    (pFrameFirstChild, then pFrameSibling) in file order. Top-level frames
//    form the root's sibling chain; top-level meshes outside any frame come
//    first, in a nameless frame of their own. Meshes are built as mesh.h
//    describes; a mesh without triangles is left out with a log line. The
//    callbacks take their own references: the loader releases the mesh and
//    skin information it passed.
// 3. With a controller asked for: every named frame is an animation output.
// On failure everything made so far is destroyed through the callbacks.
#pragma once

#include "platform/d3dx9/mesh.h"
#include "platform/d3dx9/xfile_api.h"

class ID3DXSkinInfo;
class ID3DXAnimationController;

enum D3DXMESHDATATYPE : DWORD {
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

// Only plain meshes are made here.
struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type;
    ID3DXMesh* pMesh;
};

struct D3DXMESHCONTAINER {
    LPSTR Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};
using LPD3DXMESHCONTAINER = D3DXMESHCONTAINER*;

struct D3DXFRAME {
    LPSTR Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};
using LPD3DXFRAME = D3DXFRAME*;

// The caller's allocation of frames and containers. The loader sets a new
// frame's matrix and links; a container's contents are the callback's to copy.
class ID3DXAllocateHierarchy {
  public:
    virtual HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                        const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) = 0;

  protected:
    ~ID3DXAllocateHierarchy() = default;
};
using LPD3DXALLOCATEHIERARCHY = ID3DXAllocateHierarchy*;

class ID3DXLoadUserData {
  public:
    virtual HRESULT LoadTopLevelData(ID3DXFileData* xofChildData) = 0;
    virtual HRESULT LoadFrameChildData(D3DXFRAME* frame, ID3DXFileData* xofChildData) = 0;
    virtual HRESULT LoadMeshChildData(D3DXMESHCONTAINER* meshContainer, ID3DXFileData* xofChildData) = 0;

  protected:
    ~ID3DXLoadUserData() = default;
};
using LPD3DXLOADUSERDATA = ID3DXLoadUserData*;

// userDataLoader and animController may be null. A file without frames or
// meshes fails with D3DXERR_LOADEDMESHASNODATA.
HRESULT D3DXLoadMeshHierarchyFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD meshOptions,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc,
                                           ID3DXLoadUserData* userDataLoader, D3DXFRAME** frameHierarchy,
                                           ID3DXAnimationController** animController);

// Depth first: the frame, its children, then its siblings. Names compare
// exactly; a null name finds a nameless frame.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name);

// Every container (DestroyMeshContainer) and frame (DestroyFrame) of the
// root, its children and its siblings, each container before its frame.
HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* alloc);
