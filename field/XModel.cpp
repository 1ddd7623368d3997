/*
 * Loads a model file, gives the subsets of its meshes drawing records and walks those records to
 * draw them. CXModel::Load reads the extension texts, then has a CXModelCore load the object and
 * run XModel_SetupSubset on each subset that uses vertices; the results come back through an
 * ExtendLoadContext on the stack. The records hang on the mesh containers in a counted XMeshExtra
 * block, so their vertices, centre, group, order and drawer must be set before a draw walk selects
 * them. DrawGroupDirect draws in frame order and DrawQueue sorts by view depth, both through
 * ForEachSelected. Models enter a common list on construction, which Find searches by path.
 */
#include "field/XModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/MeshUtil.h"
#include "field/FieldEnv.h"
#include "field/FieldExtend.h"
#include "field/XDraw.h"
#include "platform/d3dx9/skin_info.h"
#include "platform/win32/codepage.h"
#include "platform/win32/mbstring.h"

namespace {

// A function-local static is built on first use, so a CXModel constructed during static
// initialisation still finds a list to join.
std::list<CXModel*>& ModelList() {
    static std::list<CXModel*> list;
    return list;
}

// Depth first without recursion: a frame's containers, its first child's
// subtree, then its next sibling's. A failure ends the walk.
template <class F> HRESULT ForEachContainer(D3DFrame* root, F&& visit) {
    // The casts below hold only for trees whose nodes were made as D3DFrame and D3DMesh. A null
    // root visits nothing and gives S_OK.
    std::vector<D3DXFRAME*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            const HRESULT hr = visit(static_cast<D3DFrame*>(frame), static_cast<D3DMesh*>(c));
            if (FAILED(hr)) return hr;
        }
        // The sibling goes on the stack first so that the child, pushed last, is popped first.
        // With root A, child B and B's sibling C, the order is A, B, C.
        if (frame->pFrameSibling) stack.push_back(frame->pFrameSibling);
        if (frame->pFrameFirstChild) stack.push_back(frame->pFrameFirstChild);
    }
    return S_OK;
}

// Bit n of a 32-bit order mask; orders past 31 are never selected.
DWORD OrderBit(DWORD order) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the range is tested first.
    // XMODEL_NO_SLOT is 32 and therefore gives an empty mask.
    return order < 32 ? 1u << order : 0u;
}

// Steps over one character of code page 936 text. The second byte of a two-byte character may be
// 0x5C, the code of a backslash, so a plain byte step would find separators inside names. The test
// of p[1] keeps a lone lead byte at the end from carrying the pointer past the terminator.
const char* StepChar(const char* p) {
    if (IsDBCSLeadByteEx(936, static_cast<BYTE>(*p)) && p[1]) return p + 2;
    return p + 1;
}

// Returns a pointer into the given string, not a copy: the character after the last separator, or
// the start if there is none. A path ending in a separator gives an empty name.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p = StepChar(p))
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

int LimitSlotOf(DWORD group) {
    return XModel_LimitSlot(group);
}

} // namespace

// The result indexes both ExtendLoadContext::Limits and CXModel::SeeThroughLimits, which
// CXModel::Load copies one to one, so the two arrays must keep the same slot order.
int XModel_LimitSlot(DWORD group) {
    switch (group) {
    case EXTEND_BLEND_MASK:
        return 1;
    case EXTEND_BLEND_COPYM:
        return 2;
    case EXTEND_BLEND_ANTI:
        return 3;
    default:
        return 0;
    }
}

XMeshExtra* XModel_Extra(D3DMesh* container) {
    return static_cast<XMeshExtra*>(container->Extra);
}

// For XMODEL_FVF this gives normal 12, colour 24, texture coordinates 28 and 36 and a stride of
// 44, the numbers XModel_SetupSubset uses directly.
XVertexOffsets XModel_VertexOffsets(DWORD fvf) {
    const Plat_FvfLayout l = Plat_FvfLayoutOf(fvf);
    XVertexOffsets o;
    o.Normal = l.normal;
    o.Color = l.diffuse;
    // Only two-dimensional sets carry (u, v) for the drawers.
    if (l.texCount > 0 && l.texBytes[0] >= 8) o.Tex0 = l.tex[0];
    if (l.texCount > 1 && l.texBytes[1] >= 8) o.Tex1 = l.tex[1];
    o.Stride = l.size;
    return o;
}

// The difference between the name part and the start of the path is the folder's length, so
// "sea/wave.png" gives "sea/" and a bare name gives an empty string.
std::string XModel_Folder(const char* path) {
    if (!path) return std::string();
    return std::string(path, static_cast<size_t>(FileNamePart(path) - path));
}

std::vector<std::string> XModel_AnimeFrameNames(const char* texturePath, uint32_t count) {
    std::vector<std::string> names;
    if (!texturePath) return names;
    const std::string folder = XModel_Folder(texturePath);
    const std::string file = FileNamePart(texturePath);
    // The dot is sought in the file name alone, so a dot in a folder name is not taken for an
    // extension.
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    size_t digits = 0;
    while (digits < base.size() && base[base.size() - 1 - digits] >= '0' &&
           base[base.size() - 1 - digits] <= '9')
        ++digits;
    std::string stem = base;
    unsigned long long start = 0;
    int width = 0;
    // A name made only of digits is not split: "07.png" keeps "07" as its stem and gives
    // "070.png", "071.png". With "water08.png" the stem is "water", the start 8 and the width 2.
    if (digits > 0 && digits < base.size()) {
        stem = base.substr(0, base.size() - digits);
        // Saturate: a run of digits past any frame count still names frames.
        for (size_t i = base.size() - digits; i < base.size(); ++i)
            start =
                std::min<unsigned long long>(start * 10 + static_cast<unsigned>(base[i] - '0'), 0x7FFFFFFF);
        width = static_cast<int>(digits);
    }
    // Built by concatenation: a '%' in a file name is only a character.
    for (uint32_t k = 0; k < count; ++k) {
        // The capped start plus a 32-bit k cannot overflow the 64-bit sum. Zeros only fill up to
        // the old width, and a longer number grows: "fire099.png" with a count of 2 gives
        // "fire099.png" and "fire100.png".
        std::string number = std::to_string(start + k);
        if (static_cast<int>(number.size()) < width)
            number.insert(0, static_cast<size_t>(width) - number.size(), '0');
        names.push_back(folder + stem + number + ext);
    }
    return names;
}

// Builds every new mesh before it replaces an old one, so a failure leaves the container with the
// meshes and skin layout it had. On success the container owns the clones and its references to
// the old meshes are released, so a mesh pointer read before the call must be read again.
HRESULT XModel_ConvertContainer(D3DMesh* container, DWORD fvf) {
    ID3DXMesh* mesh = container->MeshData.pMesh;
    if (!mesh) return E_FAIL;
    // A container with skin data but no loaded copy is converted like a rigid one, through its
    // single mesh.
    const bool skinned = container->pSkinInfo && container->UnskinnedMesh;
    ID3DXMesh* source = skinned ? container->UnskinnedMesh : mesh;
    const DWORD oldFvf = source->GetFVF();
    // Both meshes must already match. A skinned container whose working mesh alone has the format
    // still needs the loaded copy and the skin changed.
    if (oldFvf == fvf && mesh->GetFVF() == fvf) return S_OK;
    ID3DXMesh* clone = nullptr;
    HRESULT hr = Mesh_CloneFVF(&clone, source, fvf);
    if (FAILED(hr)) return hr;
    if (!(oldFvf & D3DFVF_DIFFUSE) && (fvf & D3DFVF_DIFFUSE)) {
        // A vertex without a colour drew white; the clone's zero would be black.
        const XVertexOffsets o = XModel_VertexOffsets(fvf);
        void* data = nullptr;
        // For a skinned container this runs before the working mesh is cloned from this one, so
        // the white colours reach both copies.
        if (SUCCEEDED(clone->LockVertexBuffer(0, &data))) {
            for (DWORD v = 0; v < clone->GetNumVertices(); ++v) {
                const D3DCOLOR white = 0xFFFFFFFF;
                std::memcpy(static_cast<BYTE*>(data) + static_cast<size_t>(v) * o.Stride + o.Color, &white,
                            4);
            }
            clone->UnlockVertexBuffer();
        }
    }
    if (!skinned) {
        mesh->Release();
        container->MeshData.pMesh = clone;
        return S_OK;
    }
    // Skinning copies the loaded vertices into the working mesh with the skin's
    // stride: all three change together, so no buffer is read with another's.
    ID3DXMesh* working = nullptr;
    hr = Mesh_CloneFVF(&working, clone, fvf);
    if (SUCCEEDED(hr)) hr = container->pSkinInfo->SetFVF(fvf);
    if (FAILED(hr)) {
        if (working) working->Release();
        clone->Release();
        // SetFVF may already have switched the skin to the new layout, while the container still
        // holds meshes in the old one, so the old format is put back.
        container->pSkinInfo->SetFVF(oldFvf);
        return hr;
    }
    container->UnskinnedMesh->Release();
    container->UnskinnedMesh = clone;
    mesh->Release();
    container->MeshData.pMesh = working;
    return S_OK;
}

// ---------------------------------------------------------------- the core

CXModelCore::CXModelCore()
    : RefCount(1), TimeSeconds(0), Setup(nullptr), Walk(nullptr), WalkUser(nullptr), FilterContext(nullptr),
      FilterGroup(0), FilterMask(0) {
    // XMODEL_NO_SLOT marks a group for which no ordinary layer has been seen; SetupContainer
    // replaces it with the highest one.
    std::fill(std::begin(Slots), std::end(Slots), XMODEL_NO_SLOT);
}

CXModelCore::~CXModelCore() {
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        // The records go before the object is released. The extra block is plain memory that the
        // container gives back with free, which would run no XSubset destructor and leave the
        // Extend objects behind.
        TakeDownSubsets(Objects.Data[i]);
        Objects.Data[i]->Release();
    }
    Objects.Free();
    std::fill(std::begin(Slots), std::end(Slots), XMODEL_NO_SLOT);
}

int32_t CXModelCore::Release() {
    const int32_t left = --RefCount;
    if (left == 0) delete this;
    return left;
}

// Gives back this core's share of each container's records. The last user deletes the subsets and
// with them their Extend objects; delete[] matches new[], and free matches the malloc in
// SetupContainer. Clearing Extra makes later walks pass over the container.
void CXModelCore::TakeDownSubsets(D3DObject* object) {
    ForEachContainer(object->RootFrame, [](D3DFrame*, D3DMesh* container) -> HRESULT {
        XMeshExtra* extra = XModel_Extra(container);
        if (extra && extra->Users > 0 && --extra->Users == 0) {
            delete[] extra->Subsets;
            std::free(extra);
            container->Extra = nullptr;
        }
        return S_OK;
    });
}

// Loads one object and adds it to the core only once its setup walk has succeeded. After a failed
// walk the records are taken down and the object released, so Objects holds nothing half prepared.
HRESULT CXModelCore::Load(const char* path, const D3DXMATRIX* world,
                          int (*setup)(D3DFrame*, D3DMesh*, XSubset*, void*), void* user) {
    D3DObject* object = nullptr;
    HRESULT hr = D3D_LoadObject(path, &object, D3DXMESH_MANAGED);
    if (FAILED(hr)) {
        if (object) object->Release();
        return hr;
    }
    if (!object) return E_FAIL;
    // The placement is applied before the setup walk because XModel_SetupSubset gathers the
    // reflecting surface's point and normal in world space.
    if (world) object->WorldMatrix = *world;
    object->ForceAnimationUpdate();
    object->InvalidateFrames();
    object->Advance(0.0);
    // SetupContainer reads the callback and its argument from these members. WalkUser is also used
    // by ForEachSubset, which sets its own value before it walks.
    Setup = setup;
    WalkUser = user;
    hr = SetupWalk(object);
    if (SUCCEEDED(hr)) {
        Objects.PushBack(object);
    } else {
        TakeDownSubsets(object);
        object->Release();
    }
    return hr;
}

HRESULT CXModelCore::SetupWalk(D3DObject* object) {
    return ForEachContainer(object->RootFrame, [this, object](D3DFrame* frame, D3DMesh* container) {
        return SetupContainer(object, frame, container);
    });
}

// Prepares one container in stages: attribute table, second texture slots, subset records,
// per-subset setup, then the group slots. Each of the first three is made only if the container
// has none, so a container that was prepared before keeps its data and just gains a user.
HRESULT CXModelCore::SetupContainer(D3DObject* object, D3DFrame* frame, D3DMesh* container) {
    ID3DXMesh* mesh = container->MeshData.pMesh;
    if (!mesh) return E_FAIL;
    const DWORD materials = container->NumMaterials;
    if (!container->AttributeTable) {
        DynArray<D3DXATTRIBUTERANGE> table;
        const HRESULT hr = Mesh_GetAttributeTable(mesh, &table);
        if (FAILED(hr)) return hr;
        // At least one element is allocated, so the pointer is non-null even for an empty table
        // and the test above does not build it again.
        container->AttributeTable = new (std::nothrow) D3DXATTRIBUTERANGE[table.Count ? table.Count : 1];
        if (!container->AttributeTable) return E_OUTOFMEMORY;
        std::copy(table.Data, table.Data + table.Count, container->AttributeTable);
        container->AttributeRangeCount = table.Count;
    }
    if (!container->SecondTextures) {
        container->SecondTextures = new (std::nothrow) D3DTexture*[materials ? materials : 1]();
        if (!container->SecondTextures) return E_OUTOFMEMORY;
    }
    XMeshExtra* extra = XModel_Extra(container);
    if (!extra) {
        // This must be malloc because the container gives the block back with free. No constructor
        // runs, so Users, Count and Subsets are each set by hand.
        extra = static_cast<XMeshExtra*>(std::malloc(sizeof(XMeshExtra)));
        if (!extra) return E_OUTOFMEMORY;
        extra->Users = 0;
        extra->Count = materials;
        extra->Subsets = new (std::nothrow) XSubset[materials ? materials : 1];
        if (!extra->Subsets) {
            std::free(extra);
            return E_OUTOFMEMORY;
        }
        container->Extra = extra;
    }
    // Counted before the steps that can still fail, so that the TakeDownSubsets call in Load has a
    // share to give back.
    ++extra->Users;

    if (Setup) {
        // Comes before the callback because the setup reads the current world transform from the
        // device.
        HRESULT hr = object->UpdateMeshContainer(frame, container);
        if (FAILED(hr)) return hr;
        DynArray<uint32_t> faces;
        // Faces and vertex count are read once, before the first callback. The callback may
        // replace the container's mesh, so the local mesh pointer is not used after that point.
        hr = Mesh_GetFaces(mesh, &faces);
        if (FAILED(hr)) return hr;
        const DWORD faceCount = faces.Count / 3;
        const DWORD vertexCount = mesh->GetNumVertices();
        // One mark for each vertex removes duplicates, and the ascending scan further down yields
        // a sorted list, as the record promises.
        std::vector<uint8_t> used(vertexCount);
        for (DWORD i = 0; i < extra->Count; ++i) {
            XSubset* subset = &extra->Subsets[i];
            subset->Attribute = i;
            std::fill(used.begin(), used.end(), 0);
            for (DWORD r = 0; r < container->AttributeRangeCount; ++r) {
                const D3DXATTRIBUTERANGE& range = container->AttributeTable[r];
                if (range.AttribId != i || range.FaceStart >= faceCount) continue;
                // Clamps the range to the faces that exist without an overflowing sum. With 25
                // faces, start 10 and count 20, the end is 10 + min(20, 15) = 25, so indices 30 to
                // 74 are read.
                const DWORD end = range.FaceStart + std::min(range.FaceCount, faceCount - range.FaceStart);
                for (DWORD f = range.FaceStart * 3; f < end * 3; ++f)
                    if (faces.Data[f] < vertexCount) used[faces.Data[f]] = 1;
            }
            std::vector<uint16_t> list;
            // The records hold 16-bit indices: vertices past them take no part.
            for (DWORD v = 0; v < vertexCount && v <= 0xFFFF; ++v)
                if (used[v]) list.push_back(static_cast<uint16_t>(v));
            subset->Vertices.Resize(static_cast<uint32_t>(list.size()));
            std::copy(list.begin(), list.end(), subset->Vertices.Data);
            // A material no face uses keeps an empty vertex list and gets no callback. Selected
            // rejects such a record, so it is not drawn.
            if (list.empty()) continue;
            // The centre must be ready before the callback, which uses it for the reflection point
            // and the fade shape.
            hr = Mesh_CentroidOfIndexed(container, &subset->Vertices, &subset->Center);
            if (FAILED(hr)) return hr;
            // Only a negative answer ends the load; zero and positive values go on.
            if (Setup(frame, container, subset, WalkUser) < 0) return E_FAIL;
        }
    }
    for (DWORD i = 0; i < extra->Count; ++i) {
        const XSubset& s = extra->Subsets[i];
        // Orders from 16 up are the cut-out and see-through passes and do not count as layers. The
        // group test also keeps the index inside Slots.
        if (s.Order >= 16 || s.Group >= XMODEL_GROUPS) continue;
        // Keeps the highest layer for each group: orders 3, 7 and 17 in one group leave 7.
        if (Slots[s.Group] == XMODEL_NO_SLOT || Slots[s.Group] <= s.Order) Slots[s.Group] = s.Order;
    }
    return S_OK;
}

// The core has one clock for all its objects. It moves before the objects do, and the first object
// that fails ends the loop.
HRESULT CXModelCore::AdvanceTime(double seconds) {
    TimeSeconds += seconds;
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        const HRESULT hr = Objects.Data[i]->Advance(seconds);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

bool CXModelCore::HasAnimation(UINT object) const {
    return object < Objects.Count && Objects.Data[object]->HasAnimation();
}

HRESULT CXModelCore::SetAnimation(UINT set, double time, UINT object) {
    // The clock follows the requested time even when the object index is out of range and the call
    // fails.
    TimeSeconds = time;
    if (object >= Objects.Count) return E_FAIL;
    return Objects.Data[object]->SetAnimation(set, time);
}

HRESULT CXModelCore::SetAnimation(const char* set, double time, UINT object) {
    TimeSeconds = time;
    if (object >= Objects.Count) return E_FAIL;
    return Objects.Data[object]->SetAnimation(set, time);
}

void CXModelCore::SetWorldMatrix(const D3DXMATRIX* matrix, int object) {
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        // An object of -1 means every object; another value that matches no index changes nothing.
        if (object != -1 && static_cast<uint32_t>(object) != i) continue;
        Objects.Data[i]->WorldMatrix = *matrix;
        // Frame matrices worked out from the old placement must be computed again.
        Objects.Data[i]->InvalidateFrames();
    }
}

// Visits all records, also those with no vertices or no drawer, so a callback has to allow for
// both. Returns 0 when the callback stopped the walk and 1 when it ran to the end, which includes
// a core without objects. The callback sits in members, so a core runs one walk at a time.
int CXModelCore::ForEachSubset(XSubsetWalk walk, void* user) {
    Walk = walk;
    WalkUser = user;
    // Any failure code stops the container walk; only a stopping walk gives one.
    constexpr HRESULT kStopped = E_FAIL;
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        const HRESULT hr =
            ForEachContainer(Objects.Data[i]->RootFrame, [&](D3DFrame* frame, D3DMesh* container) {
                XMeshExtra* extra = XModel_Extra(container);
                if (!extra) return S_OK;
                for (DWORD s = 0; s < extra->Count; ++s)
                    if (Walk(WalkUser, frame, container, &extra->Subsets[s]) == 0) return kStopped;
                return S_OK;
            });
        if (hr == kStopped) return 0;
    }
    return 1;
}

// Starts with an inverted box so that the first mesh replaces both corners; a core with no meshes
// therefore returns min above max. The boxes are merged as the mesh vertices stand, without frame
// or world matrices applied here.
HRESULT CXModelCore::GetBounds(D3DXVECTOR3* min, D3DXVECTOR3* max) const {
    *min = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    *max = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        const HRESULT hr = ForEachContainer(Objects.Data[i]->RootFrame, [&](D3DFrame*, D3DMesh* container) {
            D3DXVECTOR3 lo, hi;
            const HRESULT r = Mesh_ComputeBoundingBox(container->MeshData.pMesh, &lo, &hi);
            if (FAILED(r)) return r;
            D3DXVec3Minimize(min, min, &lo);
            D3DXVec3Maximize(max, max, &hi);
            return S_OK;
        });
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Compares whole paths, so the same file reached by a differently written path does not match. A
// null path on either side matches nothing.
bool CXModelCore::HoldsPath(const char* path) const {
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        const char* own = Objects.Data[i]->SourcePath;
        if (own && path && Plat_MbsICmp(own, path) == 0) return true;
    }
    return false;
}

namespace {

// The attribute number serves as the index of the material and its texture as well as of the mesh
// subset. Without a texture array, stage 0 is set to null so that an earlier draw's texture does
// not stay bound.
HRESULT DrawPlainly(D3DMesh* container, XSubset* subset) {
    IDirect3DDevice9* device = D3DApp->Device;
    const DWORD a = subset->Attribute;
    device->SetMaterial(&container->pMaterials[a].MatD3D);
    D3D_SetTexture(0, container->MaterialTextures ? container->MaterialTextures[a] : nullptr);
    return container->MeshData.pMesh->DrawSubset(a);
}

HRESULT DrawOne(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context) {
    // A drawer that answers 0 has declined the subset, which then gets the plain draw, as does a
    // record without a drawer.
    if (subset->Draw && subset->Draw(frame, container, subset, context) != 0) return S_OK;
    return DrawPlainly(container, subset);
}

// For example, order 17 gives bit 0x20000, so it passes XORDER_CUTOUT but neither XORDER_LAYERS
// nor XORDER_ORDINARY.
bool Selected(const XSubset& s, DWORD group, DWORD mask) {
    return s.Vertices.Count != 0 && s.Group == group && (OrderBit(s.Order) & mask) != 0;
}

} // namespace

// Every selected subset of every object, in frame order, with its container
// made ready (world or skinned vertices) before its first subset.
template <class F>
HRESULT CXModelCore::ForEachSelected(DWORD group, DWORD orderMask, XDrawContext* context, F&& visit) {
    // The filter is kept in members: the walk tests against it, and both draw methods hand
    // FilterContext on to the drawers.
    FilterContext = context;
    FilterGroup = group;
    FilterMask = orderMask;
    for (uint32_t i = 0; i < Objects.Count; ++i) {
        D3DObject* object = Objects.Data[i];
        const HRESULT hr =
            ForEachContainer(object->RootFrame, [&](D3DFrame* frame, D3DMesh* container) -> HRESULT {
                XMeshExtra* extra = XModel_Extra(container);
                if (!extra) return S_OK;
                // The update waits for the first selected subset, so containers that take no part
                // in this pass cost no skinning or matrix work.
                bool updated = false;
                for (DWORD s = 0; s < extra->Count; ++s) {
                    XSubset* subset = &extra->Subsets[s];
                    if (!Selected(*subset, FilterGroup, FilterMask)) continue;
                    if (!updated) {
                        const HRESULT r = object->UpdateMeshContainer(frame, container);
                        if (FAILED(r)) return r;
                        updated = true;
                    }
                    const HRESULT r = visit(object, frame, container, subset);
                    if (FAILED(r)) return r;
                }
                return S_OK;
            });
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CXModelCore::DrawGroupDirect(DWORD group, DWORD orderMask, XDrawContext* context) {
    return ForEachSelected(group, orderMask, context,
                           [this](D3DObject*, D3DFrame* frame, D3DMesh* container, XSubset* subset) {
                               return DrawOne(frame, container, subset, FilterContext);
                           });
}

// Works in two passes: it collects the selected subsets with their centres in view space, then
// sorts and draws them. Depth is judged by the centre alone, so a large subset sorts as one point.
HRESULT CXModelCore::DrawQueue(bool farToNear, DWORD group, DWORD orderMask, XDrawContext* context) {
    struct Item {
        D3DXVECTOR3 ViewPosition;
        D3DObject* Object;
        D3DFrame* Frame;
        D3DMesh* Container;
        XSubset* Subset;
    };
    D3DXMATRIX view;
    // The view matrix is the same for the whole queue and is read once; the world matrix changes
    // with the container and is read for each item.
    D3DApp->GetTransform(D3DTS_VIEW, &view);
    std::vector<Item> queue;
    const HRESULT hr =
        ForEachSelected(group, orderMask, context,
                        [&](D3DObject* object, D3DFrame* frame, D3DMesh* container, XSubset* subset) {
                            // The container's world matrix is in force from the walk.
                            D3DXMATRIX world, worldView;
                            D3DApp->GetTransform(D3DTS_WORLD, &world);
                            D3DXMatrixMultiply(&worldView, &world, &view);
                            Item item{{0, 0, 0}, object, frame, container, subset};
                            D3DXVec3TransformCoord(&item.ViewPosition, &subset->Center, &worldView);
                            queue.push_back(item);
                            return S_OK;
                        });
    if (FAILED(hr)) return hr;
    // View-space z grows away from the eye, so descending z puts the farthest first. The stable
    // sort keeps frame order among equal depths when drawing far to near.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const Item& a, const Item& b) { return a.ViewPosition.z > b.ViewPosition.z; });
    const Item* previous = nullptr;
    for (size_t k = 0; k < queue.size(); ++k) {
        // One sorted queue serves both directions: near to far reads it from the back.
        const Item& item = queue[farToNear ? k : queue.size() - 1 - k];
        // Sorting mixes containers, and collecting left the device set for the last one walked.
        // The state is therefore made ready again at each change: the sequence A, B, A needs three
        // updates, while A, A, B needs two.
        if (!previous || previous->Object != item.Object || previous->Container != item.Container) {
            const HRESULT r = item.Object->UpdateMeshContainer(item.Frame, item.Container);
            if (FAILED(r)) return r;
        }
        previous = &item;
        const HRESULT r = DrawOne(item.Frame, item.Container, item.Subset, FilterContext);
        if (FAILED(r)) return r;
    }
    return S_OK;
}

// ---------------------------------------------------------------- the model

CXModel::CXModel()
    : RefCount(1), Core(nullptr), DrawCallback(nullptr), DrawUser(nullptr),
      Flags(0), SeeThroughLimits{XMODEL_NO_SLOT, XMODEL_NO_SLOT, XMODEL_NO_SLOT, XMODEL_NO_SLOT},
      ReflectPoint(0, 0, 0), ReflectNormal(0, 1, 0), ReflectPlane(0, 0, 0, 0), Background(nullptr),
      Reflection(nullptr), Sky(nullptr) {
    // The list holds plain pointers without a reference, so listing a model does not keep it
    // alive. The destructor takes the entry out again.
    ModelList().push_back(this);
}

CXModel::~CXModel() {
    Unload();
    ModelList().remove(this);
}

int32_t CXModel::Release() {
    const int32_t left = --RefCount;
    if (left == 0) delete this;
    return left;
}

// Drops the core and the three pictures and nulls each pointer, so a second call, such as the
// destructor's after a failed Load, finds nothing to release. Flags and the reflection values stay
// as they are.
void CXModel::Unload() {
    if (Core) {
        Core->Release();
        Core = nullptr;
    }
    for (D3DTexture** t : {&Background, &Reflection, &Sky})
        if (*t) {
            (*t)->Release();
            *t = nullptr;
        }
}

CXModel* CXModel::Find(const char* path) {
    for (CXModel* model : ModelList())
        if (model->Core && model->Core->HoldsPath(path)) return model;
    return nullptr;
}

// Replaces whatever the model held. The old core is released before the new one is loaded, so
// after a failure the model is empty and does not fall back to its former content.
bool CXModel::Load(const char* path, FieldEnv* env, const D3DXMATRIX* world) {
    if (!path) return false;
    if (env) FieldExtend_Load(env, ExtendText_Path(path, "_env").c_str());
    CXFileExtend reader;
    XFileExtend_Load(&reader, path);
    ExtendLoadContext context;
    // The context lives only for this call. The setup callback adds to it subset by subset, and
    // the totals are copied into the model below.
    context.Reader = &reader;
    context.Env = env;
    if (Core) Core->Release();
    Core = new (std::nothrow) CXModelCore();
    if (!Core || FAILED(Core->Load(path, world, XModel_SetupSubset, &context))) {
        Unload();
        return false;
    }
    // The unsigned literal picks the overload that takes a set number, since a plain 0 could also
    // mean a null name. If set 0 cannot be started, the set named "field" is tried.
    if (Core->HasAnimation(0) && FAILED(Core->SetAnimation(0u, 0.0, 0))) Core->SetAnimation("field", 0.0, 0);
    // The flags are replaced, not added to, so nothing from an earlier model stays. The pending
    // bits ask for the background and sky pictures to be loaded later.
    Flags = context.Flags | XMODEL_BG_PENDING | XMODEL_SKY_PENDING;
    std::copy(std::begin(context.Limits), std::end(context.Limits), SeeThroughLimits);
    if (context.ReflectCount != 0) {
        const float n = static_cast<float>(context.ReflectCount);
        // The reflecting surface is the mean of all reflecting subsets: centres at heights 2 and 4
        // give a plane point at height 3. Normals are averaged the same way, so (0, 1, 0) and (1,
        // 0, 0) give (0.5, 0.5, 0).
        ReflectPoint = context.PointSum / n;
        ReflectNormal = context.NormalSum / n;
        // Opposite normals cancel: the surface then mirrors upwards.
        if (D3DXVec3LengthSq(&ReflectNormal) < 1e-12f) ReflectNormal = D3DXVECTOR3(0, 1, 0);
    } else {
        // With no reflecting subset both sums are still zero, and the plane below is set to zero
        // to match.
        ReflectPoint = context.PointSum;
        ReflectNormal = context.NormalSum;
    }
    if (context.ReflectCount != 0)
        D3DXPlaneFromPointNormal(&ReflectPlane, &ReflectPoint, &ReflectNormal);
    else
        ReflectPlane = D3DXPLANE(0, 0, 0, 0);
    return true;
}

// ---------------------------------------------------------------- the setup

int XModel_SetupSubset(D3DFrame*, D3DMesh* container, XSubset* subset, void* user) {
    ExtendLoadContext* context = static_cast<ExtendLoadContext*>(user);
    // A container prepared by an earlier user keeps its records; running the setup again would
    // replace the Extend object they own.
    if (subset->Draw || subset->Extend) return 0;
    const DWORD i = subset->Attribute;
    D3DMATERIAL9& material = container->pMaterials[i].MatD3D;
    D3DTexture* texture = container->MaterialTextures ? container->MaterialTextures[i] : nullptr;
    const char* texturePath = texture ? texture->SourcePath : nullptr;
    const char* materialName = container->MaterialKeys ? container->MaterialKeys[i] : nullptr;

    const ExtendEntry* entry = nullptr;
    if (context->Reader) {
        // The material name has priority, and the texture's file name, without its folder, is
        // tried only when that finds nothing.
        if (materialName && *materialName) entry = context->Reader->Find(EXTEND_KIND_MATERIAL, materialName);
        if (!entry && texturePath)
            entry = context->Reader->Find(EXTEND_KIND_TEXTURE, FileNamePart(texturePath));
    }
    // Made even without an entry, so later code can read its flags and scales without a null test.
    CMaterialExtend* m = new (std::nothrow) CMaterialExtend();
    if (!m) return 0;
    subset->Extend = m;
    if (entry) {
        subset->Group = static_cast<DWORD>(entry->Blend);
        subset->Order = static_cast<DWORD>(entry->Layer);
        m->Assign(*entry);
    }

    const float alpha = material.Diffuse.a;
    // A copy taken before the branches below add to m->Flags. The tests after them read m->Flags
    // again so that they see those additions.
    const int flags = m->Flags;
    // A see-through subset needs both the flag and a diffuse alpha of exactly zero. With the flag
    // but another alpha, it is sorted by the remaining branches.
    if ((flags & EXTEND_FLAG_TRANS) && alpha == 0.0f) {
        const DWORD d = entry ? static_cast<DWORD>(entry->Layer) : 0;
        context->Flags |= EXTEND_FLAG_TRANS;
        const int slot = LimitSlotOf(subset->Group);
        if (slot == 0) subset->Group = EXTEND_BLEND_COPY;
        DWORD& limit = context->Limits[slot];
        // Keeps the highest see-through layer for each limit slot. A mask subset on layer 2 uses
        // slot 1, sets its limit to 2 and gets order 26, which is bit 0x04000000 of the order
        // mask.
        if (limit == XMODEL_NO_SLOT || limit <= d) limit = d;
        subset->Order = d + 24;
        subset->Draw = XDraw_SeeThrough;
        // The zero alpha only served to choose the branch. It is raised to one so that the
        // material does not draw invisible, and the fade starts from that value.
        material.Diffuse.a = 1.0f;
        m->Fade.BaseAlpha = material.Diffuse.a;
    } else if ((flags & (EXTEND_FLAG_POKET | EXTEND_FLAG_CLIP)) || alpha == 0.0f) {
        // Cutting out needs a picture to take the shape from, so a subset without a texture gets
        // the depth-only drawer. Orders 17 and 16 have their own masks, XORDER_CUTOUT and
        // XORDER_DEPTH_CUTOUT.
        if (texture) {
            context->Flags |= EXTEND_FLAG_POKET;
            subset->Order = 17;
            subset->Draw = XDraw_CutOut;
            m->Flags |= EXTEND_FLAG_POKET;
        } else {
            context->Flags |= EXTEND_FLAG_CLIP;
            subset->Order = 16;
            subset->Draw = XDraw_DepthOnly;
            m->Flags |= EXTEND_FLAG_CLIP;
        }
        subset->Group = EXTEND_BLEND_COPY;
        material.Diffuse.a = 1.0f;
    } else if (flags & EXTEND_FLAG_WATER) {
        context->Flags |= EXTEND_FLAG_WATER;
        subset->Draw = XDraw_Water;
    } else {
        subset->Draw = XDraw_Plain;
    }
    if (m->Flags & EXTEND_FLAG_REFLECT) context->Flags |= EXTEND_FLAG_REFLECT;

    // A multi or bump picture lives beside the base texture; without one there
    // is no folder to look in, so the subset goes without.
    if (m->Flags & EXTEND_FLAG_MULTI) {
        if (texturePath && !m->Multi.Name.empty()) {
            context->Flags |= EXTEND_FLAG_MULTI;
            D3DTexture* multi = nullptr;
            const std::string path = XModel_Folder(texturePath) + m->Multi.Name;
            if (SUCCEEDED(D3D_LoadTexture(path.c_str(), &multi, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1))) {
                // The container takes over the loaded reference, so one already in the slot is
                // released first. A failed load leaves the slot as it was.
                if (container->SecondTextures[i]) container->SecondTextures[i]->Release();
                container->SecondTextures[i] = multi;
            } else if (multi) {
                multi->Release();
            }
        } else {
            m->Flags &= ~EXTEND_FLAG_MULTI;
        }
    }
    if (m->Flags & EXTEND_FLAG_BUMP) {
        // A bump name that starts with '*' is accepted without a base texture; other names need
        // its folder.
        if (texturePath || (!m->Bump.Name.empty() && m->Bump.Name[0] == '*'))
            context->Flags |= EXTEND_FLAG_BUMP;
        else
            m->Flags &= ~EXTEND_FLAG_BUMP;
    }

    if (!m->Anime.Textures.empty() && texturePath) {
        // The number of texture slots set by the material text decides how many names are made.
        // Name k fills slot k, and a frame that does not load leaves its slot unchanged.
        const std::vector<std::string> names =
            XModel_AnimeFrameNames(texturePath, static_cast<uint32_t>(m->Anime.Textures.size()));
        for (size_t k = 0; k < names.size(); ++k) {
            D3DTexture* frameTexture = nullptr;
            if (SUCCEEDED(D3D_LoadTexture(names[k].c_str(), &frameTexture, 0, 0, D3DFMT_UNKNOWN,
                                          D3DPOOL_MANAGED, 1))) {
                if (m->Anime.Textures[k]) m->Anime.Textures[k]->Release();
                m->Anime.Textures[k] = frameTexture;
            } else if (frameTexture) {
                frameTexture->Release();
            }
        }
    }
    // Taken after the branches above, which may have moved the subset to another group. Group can
    // change for a frame while a subset is faded, and this keeps the value to return to.
    m->HomeGroup = static_cast<int>(subset->Group);

    if (m->Flags & (EXTEND_FLAG_REFLECT | EXTEND_FLAG_BUMP | EXTEND_FLAG_MULTI)) {
        const bool hadColors = (container->MeshData.pMesh->GetFVF() & D3DFVF_DIFFUSE) != 0;
        // These effects write at fixed offsets, so the mesh must have the XMODEL_FVF layout first.
        // If the conversion fails, the block is skipped and the subset adds nothing to the
        // reflection sums.
        if (SUCCEEDED(XModel_ConvertContainer(container, XMODEL_FVF))) {
            ID3DXMesh* mesh = container->MeshData.pMesh;
            if (m->Flags & EXTEND_FLAG_BUMP) m->SavedColors.Resize(mesh->GetNumVertices());
            bool first = true;
            // For a skinned container the writer runs on the working mesh and then on the loaded
            // copy. Both need the new coordinates, because skinning copies the loaded vertices
            // over the working ones.
            XModel_WriteVertices(container, [&](BYTE* data, UINT stride, DWORD count, DWORD) {
                auto at = [&](DWORD v, UINT offset) {
                    return data + static_cast<size_t>(v) * stride + offset;
                };
                // The colours are saved from the first buffer only; the second pass would store
                // the same vertices again.
                if (first && (m->Flags & EXTEND_FLAG_BUMP)) {
                    for (DWORD v = 0; v < count && v < m->SavedColors.Count; ++v)
                        std::memcpy(&m->SavedColors.Data[v], at(v, 24), 4);
                    (void)hadColors; // the clone carries the colours, or white where there were none
                }
                first = false;
                for (uint32_t k = 0; k < subset->Vertices.Count; ++k) {
                    const DWORD v = subset->Vertices.Data[k];
                    if (v >= count) continue;
                    float uv[2];
                    std::memcpy(uv, at(v, 28), 8);
                    // The second coordinates are the first ones scaled: (0.5, 0.25) with scales 4
                    // and 2 becomes (2, 0.5). They are written at offset 36 and the first set at
                    // 28 stays unchanged.
                    uv[0] *= m->Multi.UScale;
                    uv[1] *= m->Multi.VScale;
                    std::memcpy(at(v, 36), uv, 8);
                }
            });
            if ((m->Flags & EXTEND_FLAG_REFLECT) && subset->Vertices.Count != 0) {
                D3DXMATRIX world;
                // SetupContainer updated this container just before the callback, so the device
                // holds its world matrix.
                D3DApp->GetTransform(D3DTS_WORLD, &world);
                D3DXVECTOR3 point;
                D3DXVec3TransformCoord(&point, &subset->Center, &world);
                context->PointSum += point;
                ++context->ReflectCount;
                // The subset's own surface, seen in the world.
                D3DXVECTOR3 normal(0, 1, 0);
                void* data = nullptr;
                if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) {
                    // The normal of the subset's first vertex stands for the whole surface, which
                    // suits flat water or floors. If the lock fails, the upward default is used.
                    std::memcpy(&normal,
                                static_cast<BYTE*>(data) +
                                    static_cast<size_t>(subset->Vertices.Data[0]) * XMODEL_STRIDE + 12,
                                12);
                    mesh->UnlockVertexBuffer();
                }
                D3DXVECTOR3 worldNormal;
                D3DXVec3TransformNormal(&worldNormal, &normal, &world);
                // A normal with almost no length has no direction to scale up, so it is added as
                // it is and hardly changes the sum.
                if (D3DXVec3LengthSq(&worldNormal) > 1e-12f) D3DXVec3Normalize(&worldNormal, &worldNormal);
                context->NormalSum += worldNormal;
            }
        }
    }

    if (m->Flags & EXTEND_FLAG_TRANS) {
        HRESULT hr = S_OK;
        FadeShape& shape = m->Fade;
        // Modes 0 and 1 fade along an axis and get two end points with a radius each; mode 2 gets
        // the two corners of a box. In other modes the shape keeps its values.
        if (shape.Mode == 0 || shape.Mode == 1) {
            D3DXVECTOR3 ends[2];
            float radii[2];
            hr = Mesh_EstimateAxesOfIndexed(container, &subset->Vertices, &subset->Center, ends, radii);
            if (SUCCEEDED(hr)) {
                std::memcpy(shape.PointA, &ends[0], 12);
                std::memcpy(shape.PointB, &ends[1], 12);
                shape.RadiusA = radii[0];
                shape.RadiusB = radii[1];
            }
        } else if (shape.Mode == 2) {
            D3DXVECTOR3 lo, hi;
            hr = Mesh_BoundsOfIndexed(container, &subset->Vertices, &subset->Center, &lo, &hi);
            if (SUCCEEDED(hr)) {
                std::memcpy(shape.PointA, &lo, 12);
                std::memcpy(shape.PointB, &hi, 12);
            }
        }
        if (FAILED(hr)) {
            // Without a measured shape there is nothing to fade by, so the subset is drawn
            // plainly. Its alpha was already raised to one if it took the see-through branch.
            m->Flags &= ~EXTEND_FLAG_TRANS;
            subset->Draw = XDraw_Plain;
        }
    }

    // Runs last because it overwrites the normals, which the reflection block above must still
    // read as the model had them.
    if (context->Env && (m->Flags & EXTEND_FLAG_NORMAL_LIGHT)) {
        const DWORD fvf = container->MeshData.pMesh->GetFVF();
        // Adds the normal to whatever format the mesh has now, so a mesh already changed to
        // XMODEL_FVF keeps its layout.
        if (SUCCEEDED(XModel_ConvertContainer(container, fvf | D3DFVF_NORMAL))) {
            D3DXVECTOR3 direction =
                -D3DXVECTOR3(context->Env->GetLight().Direction.x, context->Env->GetLight().Direction.y,
                             context->Env->GetLight().Direction.z);
            if (D3DXVec3LengthSq(&direction) > 1e-12f) {
                D3DXVec3Normalize(&direction, &direction);
                XDraw_SetNormals(container, &subset->Vertices, direction);
            }
        }
    }
    return 0;
}
