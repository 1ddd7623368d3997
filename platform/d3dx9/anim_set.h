// D3DX animation sets: keyframed sets (scale, rotation and translation keys
// per animation, callback keys), their compressed twins, and the building of
// keyframed sets from a parsed .x model.
#pragma once

#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx9/math.h"
#include "platform/d3dx9/mesh_buffer.h"
#include "platform/d3dx9/xfile_model.h"

struct D3DXFRAME;

enum D3DXPLAYBACK_TYPE : DWORD {
    D3DXPLAY_LOOP = 0,
    D3DXPLAY_ONCE = 1,
    D3DXPLAY_PINGPONG = 2,
};

// Key times are in the set's source ticks.
struct D3DXKEY_VECTOR3 {
    FLOAT Time;
    D3DXVECTOR3 Value;
};
struct D3DXKEY_QUATERNION {
    FLOAT Time;
    D3DXQUATERNION Value;
};
struct D3DXKEY_CALLBACK {
    FLOAT Time;
    LPVOID pCallbackData;
};

enum D3DXCALLBACK_SEARCH_FLAGS : DWORD {
    D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION = 0x01,
    D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION = 0x02,
};

enum D3DXCOMPRESSION_FLAGS : DWORD {
    D3DXCOMPRESS_DEFAULT = 0,
};

// Ticks per second of a file that gives none.
constexpr double PLAT_ANIM_DEFAULT_TICKS_PER_SECOND = 4800.0;

class ID3DXAnimationSet : public IUnknown {
  public:
    virtual LPCSTR GetName() = 0;
    // Seconds: the last key time over the ticks per second.
    virtual double GetPeriod() = 0;
    // A track position (seconds, any value) folded into 0..period by the
    // playback type: loop wraps, once clamps, ping-pong runs back and forth.
    virtual double GetPeriodicPosition(double position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) = 0;
    virtual HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) = 0;
    // At a periodic position; keys an animation lacks give scale 1, no
    // rotation and no translation. Any output may be null.
    virtual HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                           D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;
    // The nearest callback at or after the position (flags: excluding the
    // position itself, or searching behind it), as a track position with the
    // playback's repetitions. D3DERR_NOTFOUND when there is none.
    virtual HRESULT GetCallback(double position, DWORD flags, double* callbackPosition,
                                LPVOID* callbackData) = 0;
};

class ID3DXKeyframedAnimationSet : public ID3DXAnimationSet {
  public:
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual double GetSourceTicksPerSecond() = 0;

    virtual UINT GetNumScaleKeys(UINT animation) = 0;
    virtual HRESULT GetScaleKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual HRESULT GetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* out) = 0;
    virtual HRESULT SetScaleKey(UINT animation, UINT key, const D3DXKEY_VECTOR3* in) = 0;
    virtual UINT GetNumTranslationKeys(UINT animation) = 0;
    virtual HRESULT GetTranslationKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual HRESULT GetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* out) = 0;
    virtual HRESULT SetTranslationKey(UINT animation, UINT key, const D3DXKEY_VECTOR3* in) = 0;
    virtual UINT GetNumRotationKeys(UINT animation) = 0;
    virtual HRESULT GetRotationKeys(UINT animation, D3DXKEY_QUATERNION* keys) = 0;
    virtual HRESULT GetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* out) = 0;
    virtual HRESULT SetRotationKey(UINT animation, UINT key, const D3DXKEY_QUATERNION* in) = 0;

    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) = 0;
    virtual HRESULT GetCallbackKey(UINT key, D3DXKEY_CALLBACK* out) = 0;
    virtual HRESULT SetCallbackKey(UINT key, const D3DXKEY_CALLBACK* in) = 0;

    // Keys must be in time order within each list, and at least one list
    // not empty; the animation is added after the existing ones
    // (D3DERR_INVALIDCALL when the set is full or the name is taken).
    virtual HRESULT RegisterAnimationSRTKeys(LPCSTR name, UINT numScaleKeys, UINT numRotationKeys,
                                             UINT numTranslationKeys, const D3DXKEY_VECTOR3* scaleKeys,
                                             const D3DXKEY_QUATERNION* rotationKeys,
                                             const D3DXKEY_VECTOR3* translationKeys,
                                             DWORD* animationIndex) = 0;
    virtual HRESULT UnregisterAnimation(UINT index) = 0;
    // Lossless on this platform: the keys packed into a buffer that
    // D3DXCreateCompressedAnimationSet reads back. The hierarchy is not needed.
    virtual HRESULT Compress(DWORD flags, FLOAT lossiness, D3DXFRAME* hierarchy,
                             ID3DXBuffer** compressedData) = 0;
};

class ID3DXCompressedAnimationSet : public ID3DXAnimationSet {
  public:
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual double GetSourceTicksPerSecond() = 0;
    virtual HRESULT GetCompressedData(ID3DXBuffer** compressedData) = 0;
    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) = 0;
};

using LPD3DXANIMATIONSET = ID3DXAnimationSet*;
using LPD3DXKEYFRAMEDANIMATIONSET = ID3DXKeyframedAnimationSet*;
using LPD3DXCOMPRESSEDANIMATIONSET = ID3DXCompressedAnimationSet*;

// An empty set with room for numAnimations animations; callback keys are
// copied (time order is not required). Ticks per second must be positive.
HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                        UINT numAnimations, UINT numCallbackKeys,
                                        const D3DXKEY_CALLBACK* callbackKeys,
                                        ID3DXKeyframedAnimationSet** animationSet);

// A set from the data of Compress; a buffer that is not such data is refused
// with a log line (D3DXERR_INVALIDDATA).
HRESULT D3DXCreateCompressedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                         ID3DXBuffer* compressedData, UINT numCallbackKeys,
                                         const D3DXKEY_CALLBACK* callbackKeys,
                                         ID3DXCompressedAnimationSet** animationSet);

// The keyframed set of a parsed animation set: one animation per frame
// reference, named after the frame; matrix keys are split into scale,
// rotation and translation keys. Ticks per second 0 means the default.
// Loop playback. An animation without keys is left out; one without a frame
// name, with keys out of order, or a frame animated twice is refused. Each
// with a log line.
HRESULT Plat_CreateKeyframedAnimationSet(const Plat_XAnimationSet& set, DWORD ticksPerSecond,
                                         ID3DXKeyframedAnimationSet** animationSet);
