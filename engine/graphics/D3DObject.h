// The reference-counted 3D model: a frame hierarchy from an .x file with its
// meshes, an optional animation controller switched with a cross-fade,
// placement, and animation events that play sounds or call the program.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/D3DMesh.h"
#include "platform/d3dx9/anim_controller.h"
#include "platform/d3dx9/hierarchy.h"
#include "platform/d3dx9/math.h"

class D3DObject;
class DSSound;

// Custom top-level .x objects: the base transform and an animation set's events.
constexpr GUID D3DOBJECT_TRANSFORM_GUID = {
    0xDC2BED6E, 0x02A4, 0x41C5, {0x98, 0xE9, 0xA3, 0x82, 0x69, 0xDE, 0x04, 0x59}};
constexpr GUID D3DOBJECT_EVENTS_GUID = {
    0x46787183, 0xA277, 0x4CCB, {0xB4, 0xFB, 0xFA, 0x4E, 0xCA, 0x56, 0x76, 0xF6}};

constexpr DWORD D3DOBJ_REBUILD_WORLD = 0x1;
constexpr DWORD D3DOBJ_FORCE_ADVANCE = 0x2;
constexpr DWORD D3DOBJ_UPDATE_FRAMES = 0x4;

constexpr DWORD D3DEVENT_SOUND = 0;

// The value holds a DSSound* for sound events, hence pointer-sized.
struct D3DAnimEvent {
    DWORD Time; // source ticks
    DWORD Kind;
    uintptr_t Value;
};

struct D3DEventsBlock {
    DWORD Playback;
    DWORD Count;
    D3DAnimEvent* Events;
};

// Set names compare without case: registration keeps the file's spelling,
// the callback looks names up in lower case.
struct D3DNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using D3DEventsMap = std::map<std::string, D3DEventsBlock*, D3DNameLess>;

// data points at the event's Kind (null at the end of a period).
using D3DObjectEventFunc = void (*)(D3DObject* object, const char* setName, void* data, uintptr_t user);

struct D3DFrame : public D3DXFRAME {
    int32_t RefCount; // on the root only; every object has its own frames
    D3DXMATRIX CombinedTransformationMatrix;
};

class D3DObjectCallbackHandler final : public ID3DXAnimationCallbackHandler {
  public:
    explicit D3DObjectCallbackHandler(D3DObject* object) : Object(object) {}
    HRESULT HandleCallback(UINT track, LPVOID callbackData) override;
    D3DObject* Object;
};

class D3DObject {
  public:
    D3DObject();
    D3DObject(const D3DObject&) = delete;
    D3DObject& operator=(const D3DObject&) = delete;

    int32_t Release();
    HRESULT Load(const char* path, DWORD options);
    D3DObject* Clone();

    HRESULT SetName(const char* text);
    const char* GetName() const { return Name; }

    void SetPosition(const D3DXVECTOR3& position) {
        Position = position;
        Flags |= D3DOBJ_REBUILD_WORLD;
    }
    void SetScale(float x, float y, float z) {
        Scale = D3DXVECTOR3(x, y, z);
        Flags |= D3DOBJ_REBUILD_WORLD;
    }
    void SetRotationY(float radians) {
        RotationY = radians;
        Flags |= D3DOBJ_REBUILD_WORLD;
    }
    bool HasAnimation() const { return Controller != nullptr; }
    void ResetTime() {
        AnimationTime = 0;
        Flags |= D3DOBJ_FORCE_ADVANCE;
        if (Controller) Controller->ResetTime();
    }
    void ForceAnimationUpdate() { Flags |= D3DOBJ_FORCE_ADVANCE; }
    void InvalidateFrames() { Flags |= D3DOBJ_UPDATE_FRAMES; }

    int Advance(double seconds);
    HRESULT SetAnimation(UINT setIndex, double fadeSeconds);
    HRESULT SetAnimation(const char* setName, double fadeSeconds);
    HRESULT Render(DWORD group);
    HRESULT SetAlpha(int alpha);
    HRESULT UpdateMeshContainer(D3DFrame* frame, D3DMesh* mesh);
    void HandleCallback(UINT track, void* data);

    // Loader side: the custom top-level objects.
    HRESULT LoadTopLevelData(ID3DXFileData* data);
    // Grows the bone matrices to hold count bones; false when out of memory.
    bool ReserveBoneMatrices(UINT count);

    int32_t RefCount; // first: IncrementRefCount adds references
    DWORD Flags;
    char* Name;
    char* SourcePath;
    ID3DXAnimationController* Controller;
    double AnimationTime;
    UINT CurrentTrack;
    UINT SetCount;
    char** SetNames;
    DWORD TrackActive[2];
    UINT BoneMatrixCapacity;
    D3DXMATRIX* BoneMatrices; // 16-byte aligned
    D3DXVECTOR3 Position;
    D3DXVECTOR3 Scale;
    float RotationX, RotationY, RotationZ;
    D3DEventsMap* Events;
    D3DObjectCallbackHandler* CallbackHandler;
    D3DObjectEventFunc EventFunction;
    uintptr_t EventUser;
    D3DFrame* RootFrame;
    D3DXMATRIX BaseMatrix;
    D3DXMATRIX WorldMatrix;

  private:
    // A clone's bones for one shared skinned container: its own frames'
    // combined matrices (a loaded object uses the container's pointers).
    struct BoneLink {
        const D3DMesh* mesh;
        std::vector<D3DXMATRIX*> bones;
    };

    ~D3DObject();
    HRESULT CompressAnimationSets();
    bool CopyHierarchy(const D3DFrame* sourceRoot);
    bool CopyController(ID3DXAnimationController* source);
    D3DXMATRIX* const* BonesOf(const D3DMesh* mesh) const;

    std::vector<BoneLink> BoneLinks;
};

HRESULT D3D_LoadObject(const char* path, D3DObject** out, DWORD options);
D3DObject* D3D_FindObject(const char* name);
void D3D_AdvanceAllObjects(double seconds);
void D3D_RenderAllObjects(DWORD group);
void D3D_ReleaseAllObjects();
void D3D_LogMeshResources(DWORD flags);
// Every live object, in construction order.
const std::vector<D3DObject*>& D3D_ObjectList();
// Depth first, ignoring case: the frame, its next sibling, then its first child.
D3DFrame* FindFrameByName(D3DFrame* frame, const char* name);
