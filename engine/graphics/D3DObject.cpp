/*
 * Loads animated models from .x files through D3DX, then clones, animates, skins and draws them.
 * During a load D3DX calls back for frames, mesh containers and extra data blocks; Load then links
 * bones to frames and swaps the animation sets for compressed ones that carry callback keys. On
 * each tick Advance moves the controller, rebuilds the world matrix and pushes it down the frame
 * tree, and Render skins and draws from those combined matrices, so Advance has to come first.
 * Clones share mesh containers and event blocks by reference count but own their frames and
 * controller. Live objects sit in one non-owning list, which the find, advance, render, release
 * and log functions walk.
 */
#include "engine/graphics/D3DObject.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/core/VectorConstants.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DirectSound.h"
#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/data/PathKind.h"
#include "platform/d3dx9/skin_info.h"
#include "platform/win32/memory.h"

namespace {

// A function-local static is built on first use, so an object constructed during another file's
// static initialisation still finds a working list.
std::vector<D3DObject*>& ObjectList() {
    static std::vector<D3DObject*> list;
    return list;
}

// Only stores two function pointers, so repeating it from each constructor changes nothing.
void InstallHooks() {
    D3D_ReleaseAllObjectsHook = D3D_ReleaseAllObjects;
    D3D_LogMeshResourcesHook = D3D_LogMeshResources;
}

// Set at load time as well as by every constructor, whichever runs first.
const bool HookSet = (InstallHooks(), true);

// Returns null both for null text and for a failed allocation, so callers that must tell the two
// apart test the text first. The copy is freed with delete[].
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Returns a pointer into path, not a copy, and accepts both separators: "models\town/tree.x" gives
// "tree.x". A path that ends in a separator gives an empty string.
const char* FilePart(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') part = p + 1;
    return part;
}

// Keeps the low 32 bits to fit the eight-digit log column. On a 64-bit build the result serves as
// a label and cannot be turned back into a pointer.
unsigned AddressOf(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Blocks are shared by an object and its clones: the callback keys of the
// shared controller point into them, so they live as long as any holder.
struct SharedBlock {
    // Has to stay the first member: Shared() casts a pointer to this block straight back to the
    // whole SharedBlock.
    D3DEventsBlock block;
    // One count for each Events map that holds the block.
    int32_t refCount;
};

// Valid only for a block that lives inside a SharedBlock, as those made by LoadTopLevelData do.
SharedBlock* Shared(D3DEventsBlock* b) {
    return reinterpret_cast<SharedBlock*>(b);
}

// Drops one holder. The last one releases the sounds, then the records, then the block. For a
// sound record Value holds a DSSound pointer, or 0 when the sound failed to load, hence the test
// before Release.
void ReleaseBlock(D3DEventsBlock* b) {
    SharedBlock* s = Shared(b);
    if (--s->refCount > 0) return;
    for (DWORD i = 0; i < b->Count; ++i)
        if (b->Events[i].Kind == D3DEVENT_SOUND && b->Events[i].Value)
            reinterpret_cast<DSSound*>(b->Events[i].Value)->Release();
    delete[] b->Events;
    delete s;
}

// The factory D3DX calls to build frames and containers during a load, and to take them down again
// in D3DXFrameDestroy. Object supplies the source path for textures and is passed on when a
// skinned mesh is generated.
class AllocateHierarchy final : public ID3DXAllocateHierarchy {
  public:
    explicit AllocateHierarchy(D3DObject* object) : Object(object) {}

    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override {
        *newFrame = nullptr;
        D3DFrame* frame = new (std::nothrow) D3DFrame{};
        if (!frame) return E_OUTOFMEMORY;
        // A frame for which the file gives no transform keeps the identity and so sits exactly at
        // its parent.
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        D3DXMatrixIdentity(&frame->CombinedTransformationMatrix);
        frame->RefCount = 1;
        if (name) {
            frame->Name = CopyText(name);
            if (!frame->Name) {
                // D3DX is never given this pointer on failure, so the frame has to be deleted
                // here.
                delete frame;
                return E_OUTOFMEMORY;
            }
        }
        *newFrame = frame;
        return S_OK;
    }

    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE*, DWORD numMaterials, const DWORD* adjacency,
                                ID3DXSkinInfo* skinInfo, D3DXMESHCONTAINER** out) override {
        *out = nullptr;
        // Progressive and patch meshes are refused, and so is a mesh whose FVF is 0, which D3DX
        // reports when the vertex layout has no FVF equivalent.
        if (!meshData || meshData->Type != D3DXMESHTYPE_MESH || !meshData->pMesh || meshData->pMesh->GetFVF() == 0)
            return D3D_LogFailure("AllocateHierarchy::CreateMeshContainer", E_FAIL);
        D3DMesh* mesh = new (std::nothrow) D3DMesh();
        if (!mesh) return D3D_LogFailure("AllocateHierarchy::CreateMeshContainer", E_OUTOFMEMORY);
        // Fill stores each resource on the mesh as soon as it has it, so after a failure part way
        // the mesh alone holds what was acquired, and Release is all the cleanup needed here.
        HRESULT hr = Fill(mesh, name, meshData->pMesh, materials, numMaterials, adjacency, skinInfo);
        if (FAILED(hr)) {
            D3D_LogFailure("AllocateHierarchy::CreateMeshContainer", hr);
            mesh->Release();
            return hr;
        }
        *out = mesh;
        return S_OK;
    }

    // Frees just the name and the frame; D3DXFrameDestroy walks the children and containers
    // itself.
    HRESULT DestroyFrame(D3DXFRAME* frame) override {
        delete[] frame->Name;
        delete static_cast<D3DFrame*>(frame);
        return S_OK;
    }

    // Gives up one reference instead of deleting, because the frames of clones may hold the same
    // container.
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override {
        static_cast<D3DMesh*>(container)->Release();
        return S_OK;
    }

  private:
    HRESULT Fill(D3DMesh* mesh, LPCSTR name, ID3DXMesh* source, const D3DXMATERIAL* materials,
                 DWORD numMaterials, const DWORD* adjacency, ID3DXSkinInfo* skinInfo) {
        if (name && !(mesh->Name = CopyText(name))) return E_OUTOFMEMORY;
        mesh->MeshData.Type = D3DXMESHTYPE_MESH;
        // SetMaterials is passed no count, so the number has to be on the mesh before that call.
        // Without a material array it is 0, whatever the caller passed.
        mesh->NumMaterials = materials ? numMaterials : 0;
        const DWORD faces = source->GetNumFaces();
        // Three neighbours per triangle: 12 faces take 36 entries.
        mesh->pAdjacency = new (std::nothrow) DWORD[faces ? faces * 3 : 1];
        if (!mesh->pAdjacency) return E_OUTOFMEMORY;
        if (adjacency)
            std::memcpy(mesh->pAdjacency, adjacency, faces * 3 * sizeof(DWORD));
        else
            std::fill_n(mesh->pAdjacency, faces * 3, 0xFFFFFFFFu);
        if (Object && Object->SourcePath && !(mesh->SourcePath = CopyText(Object->SourcePath)))
            return E_OUTOFMEMORY;
        HRESULT hr = mesh->SetMaterials(Object ? Object->SourcePath : nullptr, materials);
        if (FAILED(hr)) return hr;
        mesh->MeshData.pMesh = source;
        // The caller keeps its own reference to the source mesh, so the container needs one for
        // itself.
        source->AddRef();
        if (!skinInfo) return S_OK;
        mesh->pSkinInfo = skinInfo;
        skinInfo->AddRef();
        mesh->UnskinnedMesh = source;
        // A second reference, since MeshData.pMesh and UnskinnedMesh are separate holders that at
        // this point name the same mesh. Later, skinning reads from UnskinnedMesh and writes to
        // MeshData.pMesh.
        source->AddRef();
        const DWORD bones = skinInfo->GetNumBones();
        mesh->BoneOffsetMatrices = new (std::nothrow) D3DXMATRIX[bones ? bones : 1];
        if (!mesh->BoneOffsetMatrices) return E_OUTOFMEMORY;
        for (DWORD b = 0; b < bones; ++b) {
            // The offsets are copied because UpdateMeshContainer needs them on each draw. A bone
            // without one gets the identity, so its frame matrix is used unchanged.
            const D3DXMATRIX* offset = skinInfo->GetBoneOffsetMatrix(b);
            if (offset)
                mesh->BoneOffsetMatrices[b] = *offset;
            else
                D3DXMatrixIdentity(&mesh->BoneOffsetMatrices[b]);
        }
        return mesh->GenerateSkinnedMesh(Object);
    }

    D3DObject* Object;
};

// Hands top-level data blocks to the object. Child data is ignored with S_OK, because a failure
// code returned from here would end the load.
class UserDataLoader final : public ID3DXLoadUserData {
  public:
    explicit UserDataLoader(D3DObject* object) : Object(object) {}
    HRESULT LoadTopLevelData(ID3DXFileData* data) override {
        Object->LoadTopLevelData(data);
        return S_OK;
    }
    HRESULT LoadFrameChildData(D3DXFRAME*, ID3DXFileData*) override { return S_OK; }
    HRESULT LoadMeshChildData(D3DXMESHCONTAINER*, ID3DXFileData*) override { return S_OK; }

  private:
    D3DObject* Object;
};

// A member's bytes inside the locked data, at least minSize of them.
const BYTE* MemberBytes(ID3DXFileData* data, const BYTE* locked, SIZE_T lockedSize, const char* name,
                        SIZE_T minSize, SIZE_T* size = nullptr) {
    SIZE_T offset = 0, bytes = 0;
    if (FAILED(Plat_XFileGetMember(data, name, &offset, &bytes))) return nullptr;
    // The offset is tested first so that the subtraction cannot wrap. With 40 locked bytes and an
    // offset of 36, a 12-byte member is refused because only 4 bytes remain.
    if (offset > lockedSize || bytes > lockedSize - offset || bytes < minSize) return nullptr;
    if (size) *size = bytes;
    return locked + offset;
}

// Copies bytewise because a member inside the locked data need not be aligned for float.
void ReadFloats(const BYTE* p, float* out) {
    std::memcpy(out, p, 3 * sizeof(float));
}

// Every container, depth first: a frame's container chain, then its
// siblings, then its children. Drawing follows this order, which decides how
// see-through subsets blend. The walk keeps its own stack, so a long sibling
// chain costs no recursion.
template <typename Fn> HRESULT ForEachContainer(D3DFrame* root, Fn&& fn) {
    std::vector<D3DFrame*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        D3DFrame* frame = pending.back();
        pending.pop_back();
        // The next pointer is read after fn returns, so fn must not destroy the container it is
        // given.
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            const HRESULT hr = fn(frame, static_cast<D3DMesh*>(c));
            // The first failure ends the walk, and the containers after it are not visited.
            if (FAILED(hr)) return hr;
        }
        // The sibling goes on top, so its whole walk comes before the child's.
        if (frame->pFrameFirstChild) pending.push_back(static_cast<D3DFrame*>(frame->pFrameFirstChild));
        if (frame->pFrameSibling) pending.push_back(static_cast<D3DFrame*>(frame->pFrameSibling));
    }
    return S_OK;
}

// Points each bone of a skinned container at the combined matrix of the
// frame of its name in the hierarchy under root; false when one is missing.
bool LinkBones(D3DFrame* root, const D3DMesh* mesh, D3DXMATRIX** out) {
    // Fills out[0] to out[bones - 1], so the caller provides that much room. Addresses are stored,
    // not values: later changes by UpdateFrames are seen without linking again, but the frames
    // must outlive the array.
    const DWORD bones = mesh->pSkinInfo->GetNumBones();
    for (DWORD b = 0; b < bones; ++b) {
        auto* frame = static_cast<D3DFrame*>(D3DXFrameFind(root, mesh->pSkinInfo->GetBoneName(b)));
        if (!frame) return false;
        out[b] = &frame->CombinedTransformationMatrix;
    }
    return true;
}

// A frame of a clone: the source's name and matrices, and the source's
// container chain with one more reference on each container.
D3DFrame* CopyFrame(const D3DFrame* source) {
    // The value-initialised frame has no child or sibling; CopyHierarchy hangs those on.
    D3DFrame* frame = new (std::nothrow) D3DFrame{};
    if (!frame) return nullptr;
    // The name is copied before any container is referenced, so this failure has no counts to
    // undo.
    if (source->Name && !(frame->Name = CopyText(source->Name))) {
        delete frame;
        return nullptr;
    }
    frame->TransformationMatrix = source->TransformationMatrix;
    frame->CombinedTransformationMatrix = source->CombinedTransformationMatrix;
    frame->RefCount = 1;
    frame->pMeshContainer = source->pMeshContainer;
    // These references are given back through DestroyMeshContainer when the tree holding the copy
    // is destroyed.
    for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        ++static_cast<D3DMesh*>(c)->RefCount;
    return frame;
}

// Recurses for children and loops over siblings, so the depth of the stack follows the depth of
// the tree. Row-vector order: local times parent. A child shifted by 2 in x under an unrotated,
// unscaled parent at 5 ends at 7. A frame's own product must be ready before its children use it.
void UpdateFrames(D3DFrame* frame, const D3DXMATRIX* parent) {
    for (; frame; frame = static_cast<D3DFrame*>(frame->pFrameSibling)) {
        D3DXMatrixMultiply(&frame->CombinedTransformationMatrix, &frame->TransformationMatrix, parent);
        UpdateFrames(static_cast<D3DFrame*>(frame->pFrameFirstChild), &frame->CombinedTransformationMatrix);
    }
}

std::string Lower(const char* text) {
    std::string s = text ? text : "";
    // The cast to unsigned char matters, since tolower is undefined for negative values other than
    // EOF, which bytes above 127 would be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One prefix string serves the whole recursion: each level adds two characters and cuts them off
// again afterwards. The bar is added only if more siblings follow, so the line down the left stops
// at the last one.
void LogFrameTree(D3DXFRAME* frame, std::string& prefix) {
    for (; frame; frame = frame->pFrameSibling) {
        Log_Printf("%s|-%s", prefix.c_str(), frame->Name ? frame->Name : "(no name)");
        const size_t keep = prefix.size();
        prefix += frame->pFrameSibling ? "| " : "  ";
        LogFrameTree(frame->pFrameFirstChild, prefix);
        prefix.resize(keep);
    }
}

} // namespace

// Names that differ only in case are equal keys: neither "Walk" nor "walk" is less than the other.
bool D3DNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Forwards to the owning object and reports success whatever happened there, so an event does not
// interrupt the controller.
HRESULT D3DObjectCallbackHandler::HandleCallback(UINT track, LPVOID callbackData) {
    Object->HandleCallback(track, callbackData);
    return S_OK;
}

const std::vector<D3DObject*>& D3D_ObjectList() {
    return ObjectList();
}

// The two starting flags make the first Advance run the controller even for 0 seconds and compute
// the combined matrices, which are not valid for drawing until then.
D3DObject::D3DObject()
    : RefCount(1), Flags(D3DOBJ_FORCE_ADVANCE | D3DOBJ_UPDATE_FRAMES), Name(nullptr), SourcePath(nullptr),
      Controller(nullptr), AnimationTime(0), CurrentTrack(0), SetCount(0), SetNames(nullptr), TrackActive{0, 0},
      BoneMatrixCapacity(0), BoneMatrices(nullptr), Position(0, 0, 0), Scale(1, 1, 1), RotationX(0),
      RotationY(0), RotationZ(0), Events(nullptr), CallbackHandler(nullptr), EventFunction(nullptr),
      EventUser(0), RootFrame(nullptr) {
    (void)HookSet;
    InstallHooks();
    D3DXMatrixIdentity(&BaseMatrix);
    D3DXMatrixIdentity(&WorldMatrix);
    // The list takes no reference; the destructor removes the entry again.
    ObjectList().push_back(this);
}

D3DObject::~D3DObject() {
    // The controller goes first: it writes into the frames' matrices, and its callback keys point
    // into the event blocks released further down.
    if (Controller) Controller->Release();
    if (RootFrame && --RootFrame->RefCount <= 0) {
        AllocateHierarchy alloc(this);
        D3DXFrameDestroy(RootFrame, &alloc);
    }
    // This buffer comes from aligned_alloc, so it needs free and not delete[].
    std::free(BoneMatrices);
    delete[] Name;
    delete[] SourcePath;
    // SetCount covers just the slots filled so far, which keeps this loop right after a Load or
    // Clone that failed part way.
    for (UINT i = 0; i < SetCount; ++i) delete[] SetNames[i];
    delete[] SetNames;
    if (Events) {
        for (auto& [name, block] : *Events) ReleaseBlock(block);
        delete Events;
    }
    delete CallbackHandler;
    auto& list = ObjectList();
    const auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

// Returns the references left. After a return of 0 the object is gone and the pointer must not be
// used.
int32_t D3DObject::Release() {
    const int32_t count = --RefCount;
    if (count <= 0) {
        delete this;
        return 0;
    }
    return count;
}

// Null sets an empty name. The copy is made before the old name is deleted, so a failed allocation
// leaves the name as it was and text may point into the current name.
HRESULT D3DObject::SetName(const char* text) {
    char* copy = CopyText(text ? text : "");
    if (!copy) return E_OUTOFMEMORY;
    delete[] Name;
    Name = copy;
    return S_OK;
}

// Grows and never shrinks, without keeping the old contents, because the matrices are recomputed
// for each skinned container. A matrix is 64 bytes, so any count meets aligned_alloc's rule that
// the size be a multiple of 16: 20 bones take 1280 bytes. On failure the old buffer stays in use.
bool D3DObject::ReserveBoneMatrices(UINT count) {
    if (count <= BoneMatrixCapacity) return true;
    void* block = std::aligned_alloc(16, static_cast<size_t>(count) * sizeof(D3DXMATRIX));
    if (!block) return false;
    std::free(BoneMatrices);
    BoneMatrices = static_cast<D3DXMATRIX*>(block);
    for (UINT i = 0; i < count; ++i) D3DXMatrixIdentity(&BoneMatrices[i]);
    BoneMatrixCapacity = count;
    return true;
}

// Handles two kinds of block, a base transform and a list of events for one animation set. It
// returns S_OK throughout: a malformed block is logged and dropped while the model itself still
// loads. After a successful Lock, each way out has to call Unlock.
HRESULT D3DObject::LoadTopLevelData(ID3DXFileData* data) {
    GUID type{};
    if (FAILED(data->GetType(&type))) return S_OK;
    const bool transform = std::memcmp(&type, &D3DOBJECT_TRANSFORM_GUID, sizeof type) == 0;
    const bool events = std::memcmp(&type, &D3DOBJECT_EVENTS_GUID, sizeof type) == 0;
    if (!transform && !events) return S_OK;
    SIZE_T lockedSize = 0;
    LPCVOID lockedData = nullptr;
    if (FAILED(data->Lock(&lockedSize, &lockedData))) return S_OK;
    const BYTE* locked = static_cast<const BYTE*>(lockedData);
    if (transform) {
        const BYTE* s = MemberBytes(data, locked, lockedSize, "Scale", 12);
        const BYTE* r = MemberBytes(data, locked, lockedSize, "Rotate", 12);
        const BYTE* p = MemberBytes(data, locked, lockedSize, "Position", 12);
        // The transform is taken whole or not at all; if one of the three members is missing,
        // BaseMatrix keeps its value.
        if (s && r && p) {
            float sv[3], rv[3], pv[3];
            ReadFloats(s, sv);
            ReadFloats(r, rv);
            ReadFloats(p, pv);
            // The file gives angles in degrees: 90 becomes about 1.5708.
            constexpr float kRadians = 0.017453292f;
            D3DXMATRIX m, t;
            // Scale, then Y, X and Z rotation, then translation, the same order Advance uses. Each
            // D3DX builder returns its output pointer, so the temporary can be filled inside the
            // call that multiplies by it.
            D3DXMatrixScaling(&m, sv[0], sv[1], sv[2]);
            D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationY(&t, rv[1] * kRadians));
            D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationX(&t, rv[0] * kRadians));
            D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationZ(&t, rv[2] * kRadians));
            D3DXMatrixMultiply(&BaseMatrix, &m, D3DXMatrixTranslation(&t, pv[0], pv[1], pv[2]));
        } else {
            D3D_LogFailure("D3DObject::Load", D3DXFERR_BADVALUE);
        }
        data->Unlock();
        return S_OK;
    }
    // The member holds a pointer to the text and not the characters, hence the pointer-sized
    // minimum.
    const BYTE* n = MemberBytes(data, locked, lockedSize, "Name", sizeof(const char*));
    const BYTE* pb = MemberBytes(data, locked, lockedSize, "Playback", 4);
    const BYTE* ec = MemberBytes(data, locked, lockedSize, "Events", 4);
    SIZE_T dataBytes = 0;
    // A minimum of 0 lets an empty event list through. The byte size is then divided by the
    // 12-byte record: 30 bytes hold 2 full records, so a count of 3 is refused. Dividing also
    // avoids the overflow that multiplying a huge count could cause.
    const BYTE* d = MemberBytes(data, locked, lockedSize, "Data", 0, &dataBytes);
    const char* setName = nullptr;
    DWORD playback = 0, count = 0;
    if (n) std::memcpy(&setName, n, sizeof setName);
    if (pb) std::memcpy(&playback, pb, 4);
    if (ec) std::memcpy(&count, ec, 4);
    // The count is not trusted: the records must be there in full.
    if (!setName || !pb || !ec || !d || dataBytes / 12 < count) {
        D3D_LogFailure("D3DObject::Load", D3DXFERR_BADVALUE);
        data->Unlock();
        return S_OK;
    }
    SharedBlock* shared = new (std::nothrow) SharedBlock{};
    D3DAnimEvent* records = shared ? new (std::nothrow) D3DAnimEvent[count ? count : 1] : nullptr;
    // The map is created with the first events block, so a null Events means the model has none.
    if (!Events && records) Events = new (std::nothrow) D3DEventsMap();
    if (!shared || !records || !Events) {
        delete[] records;
        delete shared;
        D3D_LogFailure("D3DObject::Load", E_OUTOFMEMORY);
        data->Unlock();
        return S_OK;
    }
    shared->refCount = 1;
    shared->block = D3DEventsBlock{playback, count, records};
    // Each record is three DWORDs: time, kind and value. For a sound the value is a number that is
    // replaced by the loaded sound's pointer.
    for (DWORD i = 0; i < count; ++i) {
        DWORD v[3];
        std::memcpy(v, d + i * 12, 12);
        records[i] = D3DAnimEvent{v[0], v[1], v[2]};
        if (v[1] != D3DEVENT_SOUND) continue;
        char name[32];
        // Value 7 gives the name "se007".
        std::snprintf(name, sizeof name, "se%03d", static_cast<int>(v[2]));
        DSSound* sound = nullptr;
        if (FAILED(DS_LoadSound(File_MakePath(PATH_SOUND, name), &sound, 0x80, 0))) sound = nullptr;
        records[i].Value = reinterpret_cast<uintptr_t>(sound);
    }
    // The name has to be copied before Unlock, since setName points to memory that belongs to the
    // locked data.
    const std::string key = setName;
    data->Unlock();
    // The first block for a set name wins. A later duplicate is released at once, together with
    // its sounds.
    if (!Events->emplace(key, &shared->block).second) ReleaseBlock(&shared->block);
    return S_OK;
}

// The steps depend on each other: the source path is needed while D3DX builds the containers, the
// event blocks must be in before the sets are compressed, and the set names are read once the sets
// have their final places. On failure the object stays alive with what it has, and its holder
// still has to release it.
HRESULT D3DObject::Load(const char* path, DWORD options) {
    DWORD size = 0;
    void* image = File_Load(path, &size, 0);
    if (!image) return D3D_LogFailure("D3DObject::Load", E_FAIL);
    HRESULT hr = S_OK;
    delete[] SourcePath;
    SourcePath = CopyText(path);
    if (!SourcePath) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && (!D3DApp || !D3DApp->Device)) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        AllocateHierarchy alloc(this);
        UserDataLoader user(this);
        D3DXFRAME* root = nullptr;
        hr = D3DXLoadMeshHierarchyFromXInMemory(image, size, options, D3DApp->Device, &alloc, &user, &root,
                                                &Controller);
        RootFrame = static_cast<D3DFrame*>(root);
    }
    LocalFree(image);
    // Bones are linked after the whole tree exists, because a mesh may name a bone whose frame is
    // created later than the mesh. A bone without a frame fails the load.
    if (SUCCEEDED(hr))
        hr = ForEachContainer(RootFrame, [this](D3DFrame*, D3DMesh* mesh) -> HRESULT {
            if (!mesh->pSkinInfo) return S_OK;
            const DWORD bones = mesh->pSkinInfo->GetNumBones();
            delete[] mesh->BoneMatrixPointers;
            mesh->BoneMatrixPointers = new (std::nothrow) D3DXMATRIX*[bones ? bones : 1];
            if (!mesh->BoneMatrixPointers) return E_OUTOFMEMORY;
            return LinkBones(RootFrame, mesh, mesh->BoneMatrixPointers) ? S_OK : E_FAIL;
        });
    // A name that was set before the load is kept; otherwise the file name with its extension is
    // used.
    if (SUCCEEDED(hr) && !Name) hr = SetName(FilePart(path));
    if (SUCCEEDED(hr) && Controller) hr = CompressAnimationSets();
    if (SUCCEEDED(hr)) {
        ResetTime();
        const UINT n = Controller ? Controller->GetNumAnimationSets() : 0;
        // The slots start as null, and slot i must match set i of the controller, because
        // SetAnimation by name passes the slot number on as the set index.
        SetNames = new (std::nothrow) char*[n ? n : 1]();
        if (!SetNames) hr = E_OUTOFMEMORY;
        for (UINT i = 0; SUCCEEDED(hr) && i < n; ++i) {
            ID3DXAnimationSet* set = nullptr;
            hr = Controller->GetAnimationSet(i, &set);
            if (FAILED(hr)) break;
            SetNames[i] = CopyText(set->GetName() ? set->GetName() : "");
            set->Release();
            if (!SetNames[i]) hr = E_OUTOFMEMORY;
            // Raised slot by slot, so the destructor frees exactly the slots reached, including a
            // null one after a failed copy.
            SetCount = i + 1;
        }
    }
    if (FAILED(hr)) return D3D_LogFailure("D3DObject::Load", hr);
    return S_OK;
}

// Builds a compressed twin for each keyframed set, with the file's events as callback keys, and
// puts it in the old set's place. A set that cannot be converted stays as it is; failures of the
// controller or of the handler's allocation fail the whole call.
HRESULT D3DObject::CompressAnimationSets() {
    const UINT n = Controller->GetNumAnimationSets();
    std::vector<ID3DXAnimationSet*> sets(n, nullptr);
    std::vector<ID3DXAnimationSet*> twins(n, nullptr);
    HRESULT hr = S_OK;
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) {
        // Each set comes with a reference that is held until the end, so the originals survive
        // being unregistered.
        hr = Controller->GetAnimationSet(i, &sets[i]);
        if (FAILED(hr)) break;
        auto* keyed = dynamic_cast<ID3DXKeyframedAnimationSet*>(sets[i]);
        if (!keyed) continue;
        ID3DXBuffer* packed = nullptr;
        // A set that cannot be compressed stays usable, without callback keys.
        if (FAILED(keyed->Compress(D3DXCOMPRESS_DEFAULT, 0, nullptr, &packed))) continue;
        DWORD playback = keyed->GetPlaybackType();
        const double ticks = keyed->GetSourceTicksPerSecond();
        const D3DEventsBlock* block = nullptr;
        if (Events && keyed->GetName()) {
            const auto it = Events->find(keyed->GetName());
            if (it != Events->end()) block = it->second;
        }
        std::vector<D3DXKEY_CALLBACK> keys;
        if (block) {
            // The event block overrides the playback type stored in the set. Each key carries the
            // address of its record's Kind field, from which HandleCallback steps back to the
            // record, so the records must neither move nor be freed while a controller uses the
            // twin.
            playback = block->Playback;
            for (DWORD e = 0; e < block->Count; ++e)
                keys.push_back({static_cast<FLOAT>(block->Events[e].Time), &block->Events[e].Kind});
        }
        // An end key with null data, placed at the period in ticks: 2 seconds at 4800 ticks per
        // second gives 9600. HandleCallback uses the null data to recognise the end of a play-once
        // set.
        keys.push_back({static_cast<FLOAT>(keyed->GetPeriod() * ticks), nullptr});
        ID3DXCompressedAnimationSet* twin = nullptr;
        const HRESULT made = D3DXCreateCompressedAnimationSet(keyed->GetName(), ticks,
                                                              static_cast<D3DXPLAYBACK_TYPE>(playback), packed,
                                                              static_cast<UINT>(keys.size()), keys.data(), &twin);
        packed->Release();
        if (FAILED(made)) {
            D3D_LogFailure("D3DObject::Load", made);
            continue;
        }
        twins[i] = twin;
        // One handler serves all sets, and it is created only once a twin exists, as the twins are
        // what carries the keys added here.
        if (!CallbackHandler && !(CallbackHandler = new (std::nothrow) D3DObjectCallbackHandler(this)))
            hr = E_OUTOFMEMORY;
    }
    // Every set is registered again in order, so that twins keep their set's place.
    if (SUCCEEDED(hr)) {
        // A single twin is enough to register everything anew. Without any, the controller is left
        // untouched.
        for (UINT i = 0; i < n; ++i)
            if (twins[i]) {
                for (UINT j = 0; j < n; ++j) Controller->UnregisterAnimationSet(sets[j]);
                for (UINT j = 0; j < n && SUCCEEDED(hr); ++j)
                    hr = Controller->RegisterAnimationSet(twins[j] ? twins[j] : sets[j]);
                break;
            }
    }
    // Drops the local references; the controller holds its own on the sets registered with it.
    for (UINT i = 0; i < n; ++i) {
        if (sets[i]) sets[i]->Release();
        if (twins[i]) twins[i]->Release();
    }
    return hr;
}

// The clone animates on its own: it gets its own frames (the containers,
// with the meshes and textures, stay shared) and its own controller, a copy
// of the source's with the same sets, tracks and events, driving the clone's
// frames. So a clone can be reset and advanced while its source plays on.
D3DObject* D3DObject::Clone() {
    D3DObject* c = new (std::nothrow) D3DObject();
    if (!c) return nullptr;
    c->Flags = Flags;
    // Failures collect in ok and are dealt with once at the end, where releasing the clone frees
    // whatever it has received.
    bool ok = true;
    if (Name) ok = ok && (c->Name = CopyText(Name));
    if (SourcePath) ok = ok && (c->SourcePath = CopyText(SourcePath));
    // Has to agree with the clock of the copied controller, because SetAnimation keys its fades at
    // AnimationTime.
    c->AnimationTime = AnimationTime;
    c->CurrentTrack = CurrentTrack;
    c->TrackActive[0] = TrackActive[0];
    c->TrackActive[1] = TrackActive[1];
    // The frames come before the controller, since CopyController registers the addresses of the
    // clone's own matrices.
    if (ok) ok = c->CopyHierarchy(RootFrame);
    if (ok && Controller) ok = c->CopyController(Controller);
    if (ok && SetCount) {
        c->SetNames = new (std::nothrow) char*[SetCount]();
        ok = c->SetNames != nullptr;
        for (UINT i = 0; ok && i < SetCount; ++i) {
            ok = (c->SetNames[i] = CopyText(SetNames[i])) != nullptr;
            c->SetCount = i + 1;
        }
    }
    // Takes over the capacity alone; the contents are rewritten at each skinned draw.
    if (ok && BoneMatrixCapacity) ok = c->ReserveBoneMatrices(BoneMatrixCapacity);
    c->Position = Position;
    c->Scale = Scale;
    c->RotationX = RotationX;
    c->RotationY = RotationY;
    c->RotationZ = RotationZ;
    if (ok && Events) {
        c->Events = new (std::nothrow) D3DEventsMap();
        ok = c->Events != nullptr;
        if (ok)
            for (auto& [name, block] : *Events) {
                c->Events->emplace(name, block);
                ++Shared(block)->refCount;
            }
    }
    // The clone needs a handler that points to itself, otherwise its events would reach the source
    // object.
    if (ok && CallbackHandler) ok = (c->CallbackHandler = new (std::nothrow) D3DObjectCallbackHandler(c));
    c->EventFunction = EventFunction;
    c->EventUser = EventUser;
    c->BaseMatrix = BaseMatrix;
    c->WorldMatrix = WorldMatrix;
    if (!ok) {
        c->Release();
        return nullptr;
    }
    return c;
}

bool D3DObject::CopyHierarchy(const D3DFrame* sourceRoot) {
    // A source without frames is a valid case and yields a clone without frames.
    if (!sourceRoot) return true;
    if (!(RootFrame = CopyFrame(sourceRoot))) return false;
    // Each new frame is linked in as soon as it exists, so that a failure
    // leaves a tree the destructor can take down.
    std::vector<std::pair<const D3DFrame*, D3DFrame*>> pending{{sourceRoot, RootFrame}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (const auto* child = static_cast<const D3DFrame*>(from->pFrameFirstChild)) {
            if (!(to->pFrameFirstChild = CopyFrame(child))) return false;
            pending.emplace_back(child, static_cast<D3DFrame*>(to->pFrameFirstChild));
        }
        if (const auto* sibling = static_cast<const D3DFrame*>(from->pFrameSibling)) {
            if (!(to->pFrameSibling = CopyFrame(sibling))) return false;
            pending.emplace_back(sibling, static_cast<D3DFrame*>(to->pFrameSibling));
        }
    }
    // Skinned containers are shared: this object's bones are its own frames.
    return SUCCEEDED(ForEachContainer(RootFrame, [this](D3DFrame*, D3DMesh* mesh) -> HRESULT {
        if (!mesh->pSkinInfo) return S_OK;
        // The shared container's BoneMatrixPointers lead to the frames of the object that was
        // loaded, so a clone keeps its own table here, which BonesOf looks up first.
        BoneLinks.push_back({mesh, std::vector<D3DXMATRIX*>(mesh->pSkinInfo->GetNumBones())});
        return LinkBones(RootFrame, mesh, BoneLinks.back().bones.data()) ? S_OK : E_FAIL;
    }));
}

bool D3DObject::CopyController(ID3DXAnimationController* source) {
    if (FAILED(source->CloneAnimationController(source->GetMaxNumAnimationOutputs(),
                                                source->GetMaxNumAnimationSets(), source->GetMaxNumTracks(),
                                                source->GetMaxNumEvents(), &Controller))) {
        // Null keeps the destructor from releasing a controller that was never made.
        Controller = nullptr;
        return false;
    }
    // Every named frame is an output; the first frame of a name in the
    // loader's order (D3DXFrameFind's) is the one animated.
    std::vector<std::string> seen;
    std::vector<D3DXFRAME*> pending;
    if (RootFrame) pending.push_back(RootFrame);
    while (!pending.empty()) {
        D3DXFRAME* frame = pending.back();
        pending.pop_back();
        if (frame->Name && std::find(seen.begin(), seen.end(), frame->Name) == seen.end()) {
            seen.emplace_back(frame->Name);
            // Only the matrix is registered, without separate scale, rotation and translation
            // outputs, so the controller writes the finished local matrix that UpdateFrames reads.
            if (FAILED(Controller->RegisterAnimationOutput(frame->Name, &frame->TransformationMatrix, nullptr,
                                                           nullptr, nullptr)))
                return false;
        }
        // The child goes on top of the stack, so it is visited before the sibling, the reverse of
        // ForEachContainer.
        if (frame->pFrameSibling) pending.push_back(frame->pFrameSibling);
        if (frame->pFrameFirstChild) pending.push_back(frame->pFrameFirstChild);
    }
    return true;
}

// Works in a fixed order of controller, world matrix, frames, each step raising the flag that the
// frame update needs. Zero seconds leaves the animation alone unless D3DOBJ_FORCE_ADVANCE asks for
// the pose to be applied once.
int D3DObject::Advance(double seconds) {
    if (Controller && (seconds > 0 || (Flags & D3DOBJ_FORCE_ADVANCE))) {
        AnimationTime += seconds;
        // Callback keys passed in this interval fire inside this call, so HandleCallback and
        // EventFunction run before the matrices below are updated.
        Controller->AdvanceTime(seconds, CallbackHandler);
        Flags &= ~D3DOBJ_FORCE_ADVANCE;
        Flags |= D3DOBJ_UPDATE_FRAMES;
    }
    if (Flags & D3DOBJ_REBUILD_WORLD) {
        D3DXMATRIX m, t;
        // BaseMatrix comes first, so Scale also stretches the offset from the file: a base offset
        // of 3 in x with Scale.x of 2 becomes 6 before rotation and Position apply.
        D3DXMatrixMultiply(&m, &BaseMatrix, D3DXMatrixScaling(&t, Scale.x, Scale.y, Scale.z));
        D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationY(&t, RotationY));
        D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationX(&t, RotationX));
        D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationZ(&t, RotationZ));
        D3DXMatrixMultiply(&WorldMatrix, &m, D3DXMatrixTranslation(&t, Position.x, Position.y, Position.z));
        Flags &= ~D3DOBJ_REBUILD_WORLD;
        Flags |= D3DOBJ_UPDATE_FRAMES;
    }
    if (Flags & D3DOBJ_UPDATE_FRAMES) {
        UpdateFrames(RootFrame, &WorldMatrix);
        Flags &= ~D3DOBJ_UPDATE_FRAMES;
    }
    return 0;
}

// Two tracks take turns: the new set starts on the idle track while the current one fades out, so
// 0 gives way to 1 and 1 to 0. With the clock at 10 and a fade of 0.5, the old track runs down to
// zero speed and weight and is disabled at 10.5.
HRESULT D3DObject::SetAnimation(UINT setIndex, double fadeSeconds) {
    if (!Controller) return D3D_LogFailure("D3DObject::SetAnimation", E_FAIL);
    const UINT cur = CurrentTrack;
    const UINT next = 1 - cur;
    const double now = AnimationTime;
    ID3DXAnimationSet* set = nullptr;
    HRESULT hr = Controller->GetAnimationSet(setIndex, &set);
    if (SUCCEEDED(hr)) {
        hr = Controller->SetTrackAnimationSet(next, set);
        // Gives back the reference from GetAnimationSet; the track holds its own.
        set->Release();
    }
    // The Key calls return a handle and not an HRESULT, with 0 meaning failure. This turns that
    // into hr and keeps an earlier error.
    const auto keyed = [&hr](D3DXEVENTHANDLE h) {
        if (SUCCEEDED(hr) && h == 0) hr = E_FAIL;
    };
    if (SUCCEEDED(hr)) hr = Controller->UnkeyAllTrackEvents(cur);
    // Keys from an earlier change may still be waiting. A change at 10.0 with a 0.5 fade leaves a
    // disable key at 10.5 on the old track; a second change at 10.2 takes that track up again, and
    // the key would switch it off.
    if (SUCCEEDED(hr)) hr = Controller->UnkeyAllTrackEvents(next);
    if (SUCCEEDED(hr)) {
        if (fadeSeconds == 0) {
            hr = Controller->SetTrackEnable(cur, FALSE);
        } else {
            keyed(Controller->KeyTrackEnable(cur, FALSE, now + fadeSeconds));
            keyed(Controller->KeyTrackSpeed(cur, 0.0f, now, fadeSeconds, D3DXTRANSITION_LINEAR));
            keyed(Controller->KeyTrackWeight(cur, 0.0f, now, fadeSeconds, D3DXTRANSITION_LINEAR));
        }
    }
    if (SUCCEEDED(hr)) hr = Controller->SetTrackEnable(next, TRUE);
    if (SUCCEEDED(hr)) hr = Controller->SetTrackPosition(next, 0.0);
    if (SUCCEEDED(hr)) {
        keyed(Controller->KeyTrackSpeed(next, 1.0f, now, fadeSeconds, D3DXTRANSITION_LINEAR));
        keyed(Controller->KeyTrackWeight(next, 1.0f, now, fadeSeconds, D3DXTRANSITION_LINEAR));
    }
    if (FAILED(hr)) return D3D_LogFailure("D3DObject::SetAnimation", hr);
    // The object's own state changes only after the controller accepted everything. From here on
    // HandleCallback ignores the track that is fading out, and the forced advance applies the new
    // pose even at 0 seconds.
    TrackActive[cur] = 0;
    TrackActive[next] = 1;
    Flags |= D3DOBJ_FORCE_ADVANCE;
    CurrentTrack = next;
    return S_OK;
}

// Case is ignored and the first match wins. A null or unknown name is logged and fails.
HRESULT D3DObject::SetAnimation(const char* setName, double fadeSeconds) {
    for (UINT i = 0; i < SetCount; ++i)
        if (setName && SetNames[i] && strcasecmp(SetNames[i], setName) == 0) return SetAnimation(i, fadeSeconds);
    return D3D_LogFailure("D3DObject::SetAnimation", E_FAIL);
}

// Runs inside AdvanceTime. Null data stands for the end key added by CompressAnimationSets; other
// data points to the Kind field of an event record.
void D3DObject::HandleCallback(UINT track, void* data) {
    if (track > 1 || !TrackActive[track] || !Controller) return;
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(Controller->GetTrackAnimationSet(track, &set)) || !set) return;
    // The name is copied before the set is released. EventFunction therefore receives it in lower
    // case.
    const std::string name = Lower(set->GetName());
    set->Release();
    const D3DEventsBlock* block = nullptr;
    if (Events) {
        const auto it = Events->find(name);
        if (it != Events->end()) block = it->second;
    }
    // Clearing the entry silences later callbacks of the track; the present one is still delivered
    // below. A play-once set thus reports its end once and then falls silent until SetAnimation
    // activates the track again.
    if (track != CurrentTrack || !Events)
        TrackActive[track] = 0;
    else if (block && !data && block->Playback == D3DXPLAY_ONCE)
        TrackActive[track] = 0;
    const D3DAnimEvent* event =
        data ? reinterpret_cast<const D3DAnimEvent*>(static_cast<BYTE*>(data) - offsetof(D3DAnimEvent, Kind))
             : nullptr;
    // Only a sound that was loaded is played here. A sound record with Value 0, other kinds and
    // the end of the set go to EventFunction, which gets the raw data pointer.
    if (event && event->Kind == D3DEVENT_SOUND && event->Value)
        Sound_Play(reinterpret_cast<DSSound*>(event->Value), 0);
    else if (EventFunction)
        EventFunction(this, name.c_str(), data, EventUser);
}

// A clone finds its own table in BoneLinks. An object that loaded its own containers has no entry
// there and uses the table stored on the mesh.
D3DXMATRIX* const* D3DObject::BonesOf(const D3DMesh* mesh) const {
    for (const BoneLink& link : BoneLinks)
        if (link.mesh == mesh) return link.bones.data();
    return mesh->BoneMatrixPointers;
}

HRESULT D3DObject::UpdateMeshContainer(D3DFrame* frame, D3DMesh* mesh) {
    // A rigid container needs no vertex work, just its frame's combined matrix as the world
    // transform.
    if (!mesh->pSkinInfo) return D3DApp->SetTransform(D3DTS_WORLD, &frame->CombinedTransformationMatrix);
    const DWORD bones = mesh->pSkinInfo->GetNumBones();
    D3DXMATRIX* const* boneFrames = BonesOf(mesh);
    if (!boneFrames || !mesh->UnskinnedMesh || !mesh->MeshData.pMesh || !ReserveBoneMatrices(bones))
        return E_FAIL;
    // The offset takes a vertex from the mesh's bind pose into the bone's space, and the frame's
    // combined matrix takes it on to the world.
    for (DWORD b = 0; b < bones; ++b)
        D3DXMatrixMultiply(&BoneMatrices[b], &mesh->BoneOffsetMatrices[b], boneFrames[b]);
    // The skinned vertices come out already in world space, so the device must not transform them
    // a second time.
    HRESULT hr = D3DApp->SetTransform(D3DTS_WORLD, &MATRIX_IDENTITY);
    if (FAILED(hr)) return hr;
    void* source = nullptr;
    void* dest = nullptr;
    hr = mesh->UnskinnedMesh->LockVertexBuffer(D3DLOCK_READONLY, &source);
    if (FAILED(hr)) return hr;
    // The source is still locked if this fails, which is why its Unlock stands outside the success
    // branch.
    hr = mesh->MeshData.pMesh->LockVertexBuffer(0, &dest);
    if (SUCCEEDED(hr)) {
        hr = mesh->pSkinInfo->UpdateSkinnedMesh(BoneMatrices, nullptr, source, dest);
        mesh->MeshData.pMesh->UnlockVertexBuffer();
    }
    mesh->UnskinnedMesh->UnlockVertexBuffer();
    return hr;
}

HRESULT D3DObject::Render(DWORD group) {
    if (!D3DApp || !D3DApp->Device) return D3D_LogFailure("D3DObject::Render", E_FAIL);
    const HRESULT hr = ForEachContainer(RootFrame, [this, group](D3DFrame* frame, D3DMesh* mesh) -> HRESULT {
        // Each container is skinned and drawn in one go, because clones write their vertices to
        // the same shared mesh. Skinning all objects first would leave just the last pose in it.
        const HRESULT r = UpdateMeshContainer(frame, mesh);
        return FAILED(r) ? r : mesh->Draw(group);
    });
    if (FAILED(hr)) return D3D_LogFailure("D3DObject::Render", hr);
    return S_OK;
}

// The setting is stored with the mesh containers, so it also shows on clones that share them. The
// first container that fails stops the walk.
HRESULT D3DObject::SetAlpha(int alpha) {
    const HRESULT hr = ForEachContainer(
        RootFrame, [alpha](D3DFrame*, D3DMesh* mesh) -> HRESULT { return mesh->SetAlpha(alpha); });
    return FAILED(hr) ? E_FAIL : S_OK;
}

// After a failed load *out still holds the object, listed and with one reference, so the caller
// has to release it. It is null only when the allocation failed.
HRESULT D3D_LoadObject(const char* path, D3DObject** out, DWORD options) {
    D3DObject* object = new (std::nothrow) D3DObject();
    *out = object;
    if (!object) return E_OUTOFMEMORY;
    return object->Load(path, options);
}

// Returns the earliest-created match without adding a reference. Unnamed objects are skipped, and
// a null name finds nothing.
D3DObject* D3D_FindObject(const char* name) {
    for (D3DObject* o : ObjectList())
        if (name && o->Name && strcasecmp(o->Name, name) == 0) return o;
    return nullptr;
}

void D3D_AdvanceAllObjects(double seconds) {
    // Walks a copy of the list, because an EventFunction called from Advance may create an object
    // and so change the list in mid-loop. Such an object gets its first turn on the next call.
    for (D3DObject* o : std::vector<D3DObject*>(ObjectList())) o->Advance(seconds);
}

void D3D_RenderAllObjects(DWORD group) {
    // Draws in order of creation; an object that fails does not keep the others from being drawn.
    for (D3DObject* o : std::vector<D3DObject*>(ObjectList())) o->Render(group);
}

// Release drops one reference at a time, so an object with three holders comes up three times
// before its destructor takes it off the list. Objects go first because they hold mesh containers;
// what remains in the mesh list after that is released the same way. Pointers kept elsewhere are
// invalid afterwards.
void D3D_ReleaseAllObjects() {
    while (!ObjectList().empty()) ObjectList().front()->Release();
    while (!D3D_MeshList().empty()) D3D_MeshList().front()->Release();
}

// Ignores case, unlike the exact match made for bones. A frame's siblings, with all that hangs
// below them, are searched before its own children, which decides the result when a name occurs
// twice.
D3DFrame* FindFrameByName(D3DFrame* frame, const char* name) {
    if (!frame) return nullptr;
    if (frame->Name && name && strcasecmp(frame->Name, name) == 0) return frame;
    if (D3DFrame* f = FindFrameByName(static_cast<D3DFrame*>(frame->pFrameSibling), name)) return f;
    return FindFrameByName(static_cast<D3DFrame*>(frame->pFrameFirstChild), name);
}

// Bit 0x10 lists the meshes, 0x20 or 0x40 the objects, and 0x40 adds each object's frame tree, so
// 0x70 prints everything.
void D3D_LogMeshResources(DWORD flags) {
    static const std::string rule(91, '-');
    if (flags & 0x10) {
        const auto& list = D3D_MeshList();
        Log_Printf("\nMesh Count: %d", static_cast<int>(list.size()));
        if (!list.empty()) {
            Log_Printf("Ptr        Ref   Type       Faces   Vertices   Material   Option       Name");
            Log_Printf("%s", rule.c_str());
        }
        for (D3DMesh* m : list) {
            const DWORD type = m->MeshData.Type;
            const char* typeName = type == 1 ? "Mesh" : type == 2 ? "PMesh" : type == 3 ? "Patch" : "Unknown";
            ID3DXMesh* mesh = m->MeshData.pMesh;
            Log_Printf("%08x   %3d   %-5s   %8d   %8d   %8d   0x%08x   %s", AddressOf(m), m->RefCount, typeName,
                       mesh ? static_cast<int>(mesh->GetNumFaces()) : 0,
                       mesh ? static_cast<int>(mesh->GetNumVertices()) : 0, static_cast<int>(m->NumMaterials),
                       mesh ? static_cast<unsigned>(mesh->GetOptions()) : 0u, m->Name ? m->Name : "(no name)");
        }
    }
    if (flags & 0x60) {
        const auto& list = ObjectList();
        Log_Printf("\nFrame Count: %d", static_cast<int>(list.size()));
        if (!list.empty()) {
            Log_Printf("Ptr        Ref   Name                         AnimCtrl");
            Log_Printf("%s", rule.c_str());
        }
        for (D3DObject* o : list) {
            char line[512];
            int n = std::snprintf(line, sizeof line, "%08x   %3d   %-26s   ", AddressOf(o), o->RefCount,
                                  o->Name ? o->Name : "(no name)");
            // snprintf returns the length it wanted to write, so a very long name can give an n
            // beyond the buffer. The animation count is then left out, since line + n would point
            // past the end.
            if (o->Controller && n > 0 && static_cast<size_t>(n) < sizeof line)
                std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%8d",
                              static_cast<int>(o->Controller->GetNumAnimationSets()));
            Log_Printf("%s", line);
            if (flags & 0x40) {
                // Starts the tree under the Name column: 8 digits, 3 spaces, 3 for the count and 3
                // more spaces make 17.
                std::string prefix(17, ' ');
                LogFrameTree(o->RootFrame, prefix);
            }
        }
    }
}
