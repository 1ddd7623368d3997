// The effect dispatcher: the battle hands over a launch request and the
// effect number decides how its launcher is called: once per target point,
// once at the targets' centre, over targets and sources, or with the whole
// point lists. It returns the last effect made (the battle only tests it for
// null).
//
// Launchers live in a registry by effect number that the catalogue fills;
// every launcher takes the same record (EffectLaunch), in which the form of
// its number says which fields hold what:
//   P      point, flag = is-last                 P1  point, scale = 1, flag
//   PS     source, point, scale = 1, flag        PC  point, scale = the constant
//   PD     point, direction (scale = the constant where the number has one)
//   PT     point, timeValue                      P0  point
//   TS     point, scale, flag: the targets, then the sources (flag = is-last of
//          each loop); TS_POINT the same without scale, TS_PLAIN without both
//   CAM    script = k, point, flag (through Effect_LaunchCameraEffect)
//   ST     timeValue, source, point, scale       STA the same with attach
//   S158   source, point, timeValue, scale = 1   S178 source, point, scale, flag
//   V      point, scale, variant, direction, timeValue
//   V179   as V with timeValue 0 (its effect is particles only: null result)
//   V180   point, scale, variant, flag = 1
//   C      point = the targets' centre           C1  centre, flag = 1
//   LIST   timeValue, sources, targets, count
// A number whose launcher is missing, and a number without a form, launch
// the fallback smoke at every source point and then every target point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/math.h"

class CEffect;
struct EFFECTREQUEST;

enum class EffectForm : uint8_t {
    None, // no case: the fallback
    P,
    P1,
    PS,
    PC,
    PD,
    PT,
    P0,
    TS,
    TS_POINT,
    TS_PLAIN,
    CAM,
    ST,
    STA,
    S158,
    S178,
    V,
    V179,
    V180,
    C,
    C1,
    LIST,
    FALLBACK, // a launch of the fallback smoke
};

// One launcher call.
struct EffectLaunch {
    int32_t number = 0; // the request's effect number
    EffectForm form = EffectForm::None;
    // The loop's index: target i, or source j in the second loop of TS; -1
    // for the centre forms and LIST.
    int32_t index = -1;
    D3DXVECTOR3 point{0, 0, 0};  // T[i], S[j], the centre or the fallback's point
    D3DXVECTOR3 source{0, 0, 0}; // S[0], (0, 0, 0) without sources
    D3DXVECTOR3 attach{0, 0, 0}; // A[i], T[i] where the attach list is shorter
    D3DXVECTOR3 direction{0, 0, 0};
    float scale = 0;          // 1, the form's constant or the request's scale, as the form says
    bool hasConstant = false; // PD: whether scale holds a constant
    int32_t variant = -1;
    union {
        float timeValue = 0;
        int32_t timeAmount; // 76-79 read the caller's value as an amount
    };
    int32_t flag = 0;   // the is-last flag, or the form's fixed 1
    int32_t script = 0; // CAM: k
    // LIST: the request's lists.
    const D3DXVECTOR3* sources = nullptr;
    int32_t sourceCount = 0;
    const D3DXVECTOR3* targets = nullptr;
    int32_t count = 0;

    bool IsLast() const { return flag != 0; }
};

using EffectLauncher = CEffect* (*)(const EffectLaunch& launch);

// The form of a number, and its constant where PC and PD have one.
EffectForm Effect_FormOf(int32_t number, float* constant = nullptr);

// The launcher of a number that has a form (CAM numbers go through the
// camera effects instead); false for other numbers.
bool Effect_RegisterLauncher(int32_t number, EffectLauncher launcher);
EffectLauncher Effect_GetLauncher(int32_t number);
// Whether the number launches anything but the fallback.
bool Effect_HasLauncher(int32_t number);
// Every launcher, the fallback and the battle meshes out again.
void Effect_ClearLaunchers();
// A mesh (by the name and cache name its effects load it with) that a battle
// loads at its start with its textures, so that an effect launched with it
// shares it live and reads no file in its launch frame. Registered once.
void Effect_RegisterBattleMesh(const char* name);
const std::vector<std::string>& Effect_BattleMeshes();

// The fallback smoke's launcher; until set, the fallback makes nothing.
void Effect_SetFallbackLauncher(CEffect* (*launcher)(const D3DXVECTOR3& point));
CEffect* Effect_LaunchFallback(const D3DXVECTOR3& point);

// The mean of the target points; with none the device camera's look-at point.
void Effect_TargetCentroid(int32_t count, D3DXVECTOR3* out, const D3DXVECTOR3* points);

CEffect* Effect_Dispatch(const EFFECTREQUEST* request);

// Told of every launcher call the dispatcher makes, with what it made (tests).
using EffectLaunchObserver = void (*)(const EffectLaunch& launch, CEffect* made);
void Effect_SetLaunchObserver(EffectLaunchObserver observer);
