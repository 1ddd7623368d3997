// The effect camera: cinematic effects hold it (the battle camera lets go),
// fill it with keyed poses, play the path and release it when they end.
// Each effect frame steps the path linearly through its keys and, while the
// camera is held, sets the device view to the current pose, jittered by the
// battle's camera shake. Nested holds count; the last release gives the
// camera back and forgets the path.
//
// Also the effects' side of the battle camera (hold, release, shake), the
// camera scripts of the cinematic finishers, and the selector behind effect
// numbers 140-160 (CAM in the dispatcher).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

class CEffect;
class D3DObject;
struct EffectLaunch;

// One camera pose, copied by value. The view direction is
// (cos pitch sin yaw, -sin pitch, cos pitch cos yaw); a positive pitch puts
// the eye above the look-at point.
struct CameraKey {
    D3DXVECTOR3 lookAt{0, 0, 0};
    D3DXVECTOR3 eye{0, 0, 0}; // derived: see Sync
    D3DXVECTOR3 up{0, 1, 0};
    float yaw = 0;
    float pitch = 0;
    float roll = 0; // never used for the view
    float distance = 0;
    uint8_t anglesChanged = 0; // the eye must be recomputed from the angles

    CameraKey() = default;
    CameraKey(const D3DXVECTOR3& lookAt, const D3DXVECTOR3& eye, const D3DXVECTOR3& up, float yaw,
              float pitch, float roll, float distance);

    // Look-at, eye and up of the device camera; the angles derived.
    void FromDeviceCamera();
    // Changed angles move the eye; else the angles follow look-at and eye.
    void Sync();
    // Distance, yaw and pitch of the direction from the eye to the look-at
    // point (the inverse of EyeFromAngles); no roll.
    void AnglesFromEye();
    // The eye at `distance` from `lookAt` along the angles.
    static D3DXVECTOR3 EyeFromAngles(const D3DXVECTOR3& lookAt, float yaw, float pitch, float distance);
    D3DXVECTOR3 EyeFromAngles() const { return EyeFromAngles(lookAt, yaw, pitch, distance); }

    void SetLookAt(float x, float y, float z) { lookAt = D3DXVECTOR3(x, y, z); }
    void SetLookAt(const D3DXVECTOR3& p) { lookAt = p; }
    void TurnYaw(float a);
    // By the shorter way to a.
    void TurnYawTo(float a);
    void SetPitch(float a);
    void SetRoll(float a);
    void SetDistance(float d);
    // Keeps the eye: angles and distance follow at the next Sync.
    void SetEye(const D3DXVECTOR3& p);

    // Toward the field's starting camera; each does nothing without a field
    // environment and flags the angles as changed.
    void SetFieldStartLookAt();
    // By the shorter way to the starting camera's yaw.
    void TurnToFieldStartYaw();
    void SetFieldStartPitch();
    void SetFieldStartDistance();
    // No roll, with or without a field.
    void ClearRoll() { SetRoll(0); }

    // On all thirteen numbers; the left key's flag is kept.
    CameraKey operator+(const CameraKey& o) const;
    CameraKey operator-(const CameraKey& o) const;
    CameraKey operator*(float f) const;
};

class CEffectCamera {
  public:
    static CEffectCamera& GetInstance();

    // The first hold takes the camera from the battle.
    void Hold();
    // The last release gives it back and drops the keys; nothing when free.
    void Release();
    void DropKeys();
    // The first call of every camera script.
    void ClearKeys();
    // ClearKeys, then the current device view as the first key: the start of
    // every script that leaves from where the camera is. Returns that key.
    CameraKey StartAtDeviceCamera();
    // A copy of the key, `step` seconds after the previous (ignored for the
    // first key).
    void AddKey(const CameraKey& key, float step);
    void Play();
    void Stop();
    void Step(float dt);
    // The pose at path fraction t into `current` (unchanged without keys).
    void Evaluate(float t);
    // While held and keyed: the device view from the current pose.
    void Apply();
    // The free state, whatever the holds (the effects' clear).
    void Reset();

    bool IsHeld() const { return holdCount > 0; }
    bool IsPlaying() const { return duration != 0; }

    std::vector<CameraKey> keys;
    std::vector<float> keyTimes; // accumulated seconds of each key
    float totalTime = 0;
    std::vector<float> normTimes;
    CameraKey current;
    float duration = 0; // 0: stopped
    float pathTime = 0;
    int32_t holdCount = 0;
};

// The battle camera as effects see it.
void SetBattleCameraHeld(bool held);
// The battle's shake amplitude becomes amplitude x (1 - (t / seconds)^2)
// until the time is over.
void ShakeBattleCamera(double seconds, float amplitude);
// 0 without a battle.
float GetBattleCameraShake();

// The camera script of a cinematic finisher (numbers 50, 55, 60, 65, 70,
// 75, 181, 182, 184) around the point P with the finisher's size s, height h and
// duration T (each script reads those it needs): the path starts at the
// current view, plays at once, and some scripts shake the camera. The
// finisher holds the camera itself. False for another number.
bool EffectCamera_PlayScript(int32_t number, const D3DXVECTOR3& point, float size, float height,
                             float duration);

// Effect numbers 140, 144, 148, 152, 156, 160 are camera effects k = 1-6.
// k = 4 is the model burst; the others are the catalogue's launchers of
// those numbers. Null for another k or a launcher not there.
CEffect* Effect_LaunchCameraEffect(int32_t k, const D3DXVECTOR3& point, bool isLast);
// The same from a whole launch record (its script, point and flag; the rest
// handed on to the launcher).
CEffect* Effect_LaunchCameraEffect(const EffectLaunch& launch);
// Whether camera effect k can be launched.
bool Effect_HasCameraEffect(int32_t k);
// The effect number of camera effect k, 0 for another k.
int32_t Effect_CameraEffectNumber(int32_t k);

// What the model burst asks of the catalogue's squash drop.
struct ModelBurstDesc {
    D3DXVECTOR3 ground; // the point lowered by 1
    float fallTime;
    float dropHeight;
    D3DXVECTOR3 size;
    float startYaw;
    float spin;
    bool isLast; // plays the sounds
    bool cameraPath;
};
// Makes the squash drop and gives its mesh holder; null when it cannot.
using ModelBurstMaker = CEffect* (*)(const ModelBurstDesc& desc, D3DObject*** mesh);
void Effect_SetModelBurstMaker(ModelBurstMaker maker);
// A squash drop at point - (0, 1, 0) (fall 1 s from 40, size 3.3, a full
// turn, no camera path) with the mesh "divo01"; null without a maker.
CEffect* Effect_LaunchModelBurst(const D3DXVECTOR3& point, bool isLast);
