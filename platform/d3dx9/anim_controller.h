// The D3DX animation controller: animation outputs (frame matrices by name),
// registered animation sets, tracks that play sets with weight, speed and
// position, keyed track events, and callbacks through a handler.
#pragma once

#include "platform/d3dx9/anim_set.h"

enum D3DXPRIORITY_TYPE : DWORD {
    D3DXPRIORITY_LOW = 0,
    D3DXPRIORITY_HIGH = 1,
};

enum D3DXEVENT_TYPE : DWORD {
    D3DXEVENT_TRACKSPEED = 0,
    D3DXEVENT_TRACKWEIGHT = 1,
    D3DXEVENT_TRACKPOSITION = 2,
    D3DXEVENT_TRACKENABLE = 3,
    D3DXEVENT_PRIORITYBLEND = 4,
};

enum D3DXTRANSITION_TYPE : DWORD {
    D3DXTRANSITION_LINEAR = 0,
    D3DXTRANSITION_EASEINEASEOUT = 1,
};

struct D3DXTRACK_DESC {
    D3DXPRIORITY_TYPE Priority;
    FLOAT Weight;
    FLOAT Speed;
    double Position;
    BOOL Enable;
};

using D3DXEVENTHANDLE = DWORD;
using LPD3DXEVENTHANDLE = D3DXEVENTHANDLE*;

struct D3DXEVENT_DESC {
    D3DXEVENT_TYPE Type;
    UINT Track;
    double StartTime;
    double Duration;
    D3DXTRANSITION_TYPE Transition;
    union {
        FLOAT Weight;
        FLOAT Speed;
        double Position;
        BOOL Enable;
    };
};

class ID3DXAnimationCallbackHandler {
  public:
    // The track whose set passed a callback key, and the key's data.
    virtual HRESULT HandleCallback(UINT track, LPVOID callbackData) = 0;

  protected:
    ~ID3DXAnimationCallbackHandler() = default;
};
using LPD3DXANIMATIONCALLBACKHANDLER = ID3DXAnimationCallbackHandler*;

class ID3DXAnimationController : public IUnknown {
  public:
    virtual UINT GetMaxNumAnimationOutputs() = 0;
    virtual UINT GetMaxNumAnimationSets() = 0;
    virtual UINT GetMaxNumTracks() = 0;
    virtual UINT GetMaxNumEvents() = 0;

    // The animations named like the output drive it; any pointer may be null.
    // Registering a name again replaces its pointers.
    virtual HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                            D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;
    // The controller holds a reference to each registered set.
    virtual HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) = 0;
    virtual HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) = 0;
    virtual UINT GetNumAnimationSets() = 0;
    // The set is returned with a reference added.
    virtual HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) = 0;
    virtual HRESULT GetAnimationSetByName(LPCSTR name, ID3DXAnimationSet** set) = 0;

    // Moves the global time and every enabled track (by time × speed), runs
    // the keyed events that fall due, calls the handler (may be null) once for
    // every callback key each track passes, in time order, and then writes the
    // outputs: the enabled tracks blended by weight.
    virtual HRESULT AdvanceTime(double timeDelta, ID3DXAnimationCallbackHandler* callbackHandler) = 0;
    // Global time 0; pending events keep their distance from it.
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;

    virtual HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) = 0;
    virtual HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) = 0;
    virtual HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) = 0;
    virtual HRESULT SetTrackSpeed(UINT track, FLOAT speed) = 0;
    virtual HRESULT SetTrackWeight(UINT track, FLOAT weight) = 0;
    virtual HRESULT SetTrackPosition(UINT track, double position) = 0;
    virtual HRESULT SetTrackEnable(UINT track, BOOL enable) = 0;
    virtual HRESULT SetTrackDesc(UINT track, D3DXTRACK_DESC* desc) = 0;
    virtual HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) = 0;

    // Weight of the low-priority blend against the high-priority one (0 gives
    // the high-priority tracks only) when both kinds play.
    virtual HRESULT SetPriorityBlend(FLOAT blendWeight) = 0;
    virtual FLOAT GetPriorityBlend() = 0;

    // Events start at a global time; speed, weight and blend move from their
    // value at the start to the new one over the duration. 0 (no handle) when
    // the event table is full or an argument is invalid.
    virtual D3DXEVENTHANDLE KeyTrackSpeed(UINT track, FLOAT newSpeed, double startTime, double duration,
                                          D3DXTRANSITION_TYPE transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackWeight(UINT track, FLOAT newWeight, double startTime, double duration,
                                           D3DXTRANSITION_TYPE transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackPosition(UINT track, double newPosition, double startTime) = 0;
    virtual D3DXEVENTHANDLE KeyTrackEnable(UINT track, BOOL newEnable, double startTime) = 0;
    virtual D3DXEVENTHANDLE KeyPriorityBlend(FLOAT newBlendWeight, double startTime, double duration,
                                             D3DXTRANSITION_TYPE transition) = 0;
    virtual HRESULT UnkeyEvent(D3DXEVENTHANDLE event) = 0;
    virtual HRESULT UnkeyAllTrackEvents(UINT track) = 0;
    virtual HRESULT UnkeyAllPriorityBlends() = 0;
    // The event of the track running now, or 0.
    virtual D3DXEVENTHANDLE GetCurrentTrackEvent(UINT track, D3DXEVENT_TYPE eventType) = 0;
    virtual D3DXEVENTHANDLE GetCurrentPriorityBlend() = 0;
    // The next pending event of the track after the given one (0: the first), or 0.
    virtual D3DXEVENTHANDLE GetUpcomingTrackEvent(UINT track, D3DXEVENTHANDLE event) = 0;
    virtual D3DXEVENTHANDLE GetUpcomingPriorityBlend(D3DXEVENTHANDLE handle) = 0;
    // S_OK while the event is pending or running.
    virtual HRESULT ValidateEvent(D3DXEVENTHANDLE event) = 0;
    virtual HRESULT GetEventDesc(D3DXEVENTHANDLE event, D3DXEVENT_DESC* desc) = 0;

    // A controller with the same outputs, sets (shared), tracks, time and
    // events, which then animates on its own. The maxima must hold what this
    // one holds.
    virtual HRESULT CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                             UINT maxNumTracks, UINT maxNumEvents,
                                             ID3DXAnimationController** animController) = 0;
};
using LPD3DXANIMATIONCONTROLLER = ID3DXAnimationController*;

// New tracks are enabled with weight 1, speed 1, position 0, low priority and
// no set. Every maximum but events must be positive.
HRESULT D3DXCreateAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                      UINT maxNumTracks, UINT maxNumEvents,
                                      ID3DXAnimationController** animController);

// An output for Plat_CreateAnimationController: a frame's name and matrix.
struct Plat_AnimationOutput {
    LPCSTR name;
    D3DXMATRIX* matrix;
};

// The controller of a parsed model, as the hierarchy loader makes it: every
// animation set as a keyframed set in file order, the outputs registered, the
// first set on track 0, and 2 tracks and 30 events. A model without animation
// sets gives S_OK and no controller.
HRESULT Plat_CreateAnimationController(const Plat_XModel& model, const Plat_AnimationOutput* outputs,
                                       UINT numOutputs, ID3DXAnimationController** animController);
