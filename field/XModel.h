// The extended X model: an .x model with its material text (and, for a
// battle field, its environment text), reference counted and shared by path.
// Its core owns the loaded objects and gives every subset of every mesh an
// XSubset record: the draw group and order chosen from the material text,
// the vertices the subset uses, their centre and the drawer that draws it.
// Drawing the field (background, reflection, the pass sequence) lives in
// XModelDraw.cpp, the subset drawers in XDraw.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/DynArray.h"
#include "engine/graphics/D3DObject.h"
#include "field/MaterialExtend.h"
#include "platform/d3dx9/math.h"

class CXModel;
class CXFileExtend;
class D3DTexture;
class FieldEnv;
struct XSubset;

// The vertex layout of every subset mesh the drawers write into (reflection
// coordinates, bump colours, fades): position 0, normal 12, colour 24, first
// texture coordinates 28, second 36.
constexpr DWORD XMODEL_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr UINT XMODEL_STRIDE = 44;

// Model flags beyond the collected ExtendFlag bits.
constexpr DWORD XMODEL_BG_PENDING = 0x10000;  // background picture still to be loaded
constexpr DWORD XMODEL_SKY_PENDING = 0x20000; // sky picture still to be loaded

constexpr DWORD XDRAW_REFLECTING = 0x20; // XDrawContext flags: the reflection image is drawn

constexpr DWORD XMODEL_GROUPS = 22;
constexpr DWORD XMODEL_NO_SLOT = 32;

// Order masks of the walks.
constexpr DWORD XORDER_ORDINARY = 0x1F00FFFF; // 0 to 15 and the see-through 24 to 28
constexpr DWORD XORDER_LAYERS = 0xFFFF;
constexpr DWORD XORDER_DEPTH_CUTOUT = 0x10000; // 16
constexpr DWORD XORDER_CUTOUT = 0x20000;       // 17

struct XDrawContext {
    CXModel* Model;
    DWORD Flags;
    D3DTexture* Reflection;
};

// A non-zero answer: the subset is drawn (or skipped on purpose).
using XSubsetDraw = int (*)(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);
// The owner's layers between the passes: 0 stops the pass sequence.
using XModelDrawCallback = int (*)(int type, int reflecting, void* user);
// A walk over the subsets: 0 stops it.
using XSubsetWalk = int (*)(void* user, D3DFrame* frame, D3DMesh* container, XSubset* subset);

struct XSubset {
    XSubset() = default;
    XSubset(const XSubset&) = delete;
    XSubset& operator=(const XSubset&) = delete;
    ~XSubset() { delete Extend; }

    DWORD Attribute = 0;
    DWORD Group = 0;             // ExtendBlend; 1 for one frame while a see-through subset is faded
    DWORD Order = 0;             // layer 0 to 31, 16/17 cut-outs, 24 + layer see-through
    DynArray<uint16_t> Vertices; // sorted, distinct
    D3DXVECTOR3 Center{0, 0, 0}; // in the mesh's own space
    XSubsetDraw Draw = nullptr;
    SubsetExtendBase* Extend = nullptr; // a CMaterialExtend, owned

    CMaterialExtend* Material() const { return static_cast<CMaterialExtend*>(Extend); }
};

// What the model code keeps in a mesh container's extra block: one XSubset
// a material and the number of cores that set them up. The block itself is
// plain memory (the container frees it with free); the subsets are taken
// down by the last core that releases them.
struct XMeshExtra {
    DWORD Users;
    DWORD Count;
    XSubset* Subsets;
};

// The container's records, or null before a core set them up.
XMeshExtra* XModel_Extra(D3DMesh* container);
// The subset mesh whose vertices the drawers read and write: for a skinned
// container both the loaded and the working copy hold every attribute.
// Calls write(vertices, stride, count, fvf) on each mesh whose buffer locks.
template <class F> HRESULT XModel_WriteVertices(D3DMesh* container, F&& write);
// The offsets inside a vertex of the format, or -1 when it lacks the part.
struct XVertexOffsets {
    int Normal = -1, Color = -1, Tex0 = -1, Tex1 = -1;
    UINT Stride = 0;
};
XVertexOffsets XModel_VertexOffsets(DWORD fvf);

class CXModelCore {
  public:
    CXModelCore();
    CXModelCore(const CXModelCore&) = delete;
    CXModelCore& operator=(const CXModelCore&) = delete;

    HRESULT Load(const char* path, const D3DXMATRIX* world,
                 int (*setup)(D3DFrame*, D3DMesh*, XSubset*, void*), void* user);
    HRESULT AdvanceTime(double seconds);
    bool HasAnimation(UINT object) const;
    HRESULT SetAnimation(UINT set, double time, UINT object);
    HRESULT SetAnimation(const char* set, double time, UINT object);
    void SetWorldMatrix(const D3DXMATRIX* matrix, int object);
    int ForEachSubset(XSubsetWalk walk, void* user);
    HRESULT GetBounds(D3DXVECTOR3* min, D3DXVECTOR3* max) const;
    DWORD GroupSlot(DWORD group) const { return group < XMODEL_GROUPS ? Slots[group] : XMODEL_NO_SLOT; }
    HRESULT DrawGroupDirect(DWORD group, DWORD orderMask, XDrawContext* context);
    HRESULT DrawQueue(bool farToNear, DWORD group, DWORD orderMask, XDrawContext* context);
    int32_t AddRef() { return ++RefCount; }
    int32_t Release();

    // The first object's path (the one given to the object loader), or null.
    bool HoldsPath(const char* path) const;
    double Time() const { return TimeSeconds; }
    UINT ObjectCount() const { return Objects.Count; }
    D3DObject* Object(UINT i) const { return Objects.Data[i]; }

  private:
    virtual ~CXModelCore();
    HRESULT SetupWalk(D3DObject* object);
    HRESULT SetupContainer(D3DObject* object, D3DFrame* frame, D3DMesh* container);
    void TakeDownSubsets(D3DObject* object);
    template <class F>
    HRESULT ForEachSelected(DWORD group, DWORD orderMask, XDrawContext* context, F&& visit);

    int32_t RefCount;
    DynArray<D3DObject*> Objects;
    double TimeSeconds;
    int (*Setup)(D3DFrame*, D3DMesh*, XSubset*, void*);
    XSubsetWalk Walk;
    void* WalkUser;
    XDrawContext* FilterContext;
    DWORD FilterGroup;
    DWORD FilterMask;
    DWORD Slots[XMODEL_GROUPS];
};

class CXModel {
  public:
    CXModel();
    CXModel(const CXModel&) = delete;
    CXModel& operator=(const CXModel&) = delete;

    // Null environment: the environment text is not read (effect meshes).
    bool Load(const char* path, FieldEnv* env, const D3DXMATRIX* world);
    // The first model whose core holds an object loaded from exactly this
    // path, without regard to case; no reference is added.
    static CXModel* Find(const char* path);
    int32_t AddRef() { return ++RefCount; }
    int32_t Release();
    void SetDrawCallback(XModelDrawCallback callback, void* user) {
        DrawCallback = callback;
        DrawUser = user;
    }
    HRESULT AdvanceTime(double seconds) { return Core ? Core->AdvanceTime(seconds) : E_FAIL; }
    // The core's operations of the same names; nothing without a core.
    int ForEachSubset(XSubsetWalk walk, void* user) { return Core ? Core->ForEachSubset(walk, user) : 0; }
    void SetWorldMatrix(const D3DXMATRIX* matrix, int object) {
        if (Core) Core->SetWorldMatrix(matrix, object);
    }
    HRESULT GetBounds(D3DXVECTOR3* min, D3DXVECTOR3* max) const {
        return Core ? Core->GetBounds(min, max) : E_FAIL;
    }
    void Unload();

    // XModelDraw.cpp.
    int Draw(D3DTexture* target, FieldEnv* env, const RECT* area);
    int DrawGroup(int type);
    void PrepareTextures(FieldEnv* env);
    bool DrawPasses(XDrawContext* context);

    std::string Name;
    int32_t RefCount;
    CXModelCore* Core;
    XModelDrawCallback DrawCallback;
    void* DrawUser;
    DWORD Flags;
    DWORD SeeThroughLimits[4]; // groups 0 (copy and the rest), 7 mask, 8 copym, 4 anti
    D3DXVECTOR3 ReflectPoint;
    D3DXVECTOR3 ReflectNormal;
    D3DXPLANE ReflectPlane;
    D3DTexture* Background;
    D3DTexture* Reflection;
    D3DTexture* Sky;

  protected:
    virtual ~CXModel();

  private:
    bool CallOwner(int type, int reflecting);
    void DrawSky(const FieldEnv* env, D3DCOLOR light, D3DCOLOR ambient, bool fog, D3DCOLOR fogColor,
                 const D3DXVECTOR3& axis, float angle);
    void DrawBackground(const FieldEnv* env, const RECT& area, D3DCOLOR color);
};

// The see-through limit slot of a draw group: 1 mask, 2 copym, 3 anti, 0 the rest.
int XModel_LimitSlot(DWORD group);

// The setup every subset gets while CXModel loads (exposed for the tests).
struct ExtendLoadContext {
    CXFileExtend* Reader;
    FieldEnv* Env;
    DWORD Flags = 0;
    DWORD Limits[4] = {XMODEL_NO_SLOT, XMODEL_NO_SLOT, XMODEL_NO_SLOT, XMODEL_NO_SLOT};
    D3DXVECTOR3 PointSum{0, 0, 0};
    D3DXVECTOR3 NormalSum{0, 0, 0};
    DWORD ReflectCount = 0;
};
int XModel_SetupSubset(D3DFrame* frame, D3DMesh* container, XSubset* subset, void* context);

// The texture-animation frame names beside a material texture: digits at the
// end of its name give the first number and the width ("water03.png", 4 ->
// water03 .. water06.png), else frames count from 0 ("wave.png" -> wave0.png).
std::vector<std::string> XModel_AnimeFrameNames(const char* texturePath, uint32_t count);
// The folder part of a path, separator included ("" without one).
std::string XModel_Folder(const char* path);
// Changes the container's mesh (and, when skinned, the loaded copy and the
// skinning layout with it) to the vertex format; colours it adds are white.
HRESULT XModel_ConvertContainer(D3DMesh* container, DWORD fvf);

template <class F> HRESULT XModel_WriteVertices(D3DMesh* container, F&& write) {
    ID3DXMesh* meshes[2] = {container->MeshData.pMesh,
                            container->pSkinInfo ? container->UnskinnedMesh : nullptr};
    HRESULT result = S_OK;
    for (ID3DXMesh* mesh : meshes) {
        if (!mesh) continue;
        void* data = nullptr;
        const HRESULT hr = mesh->LockVertexBuffer(0, &data);
        if (FAILED(hr)) {
            result = hr;
            continue;
        }
        write(static_cast<BYTE*>(data), mesh->GetNumBytesPerVertex(), mesh->GetNumVertices(), mesh->GetFVF());
        mesh->UnlockVertexBuffer();
    }
    return result;
}
