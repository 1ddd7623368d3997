// The scene settings of one battle field: background, sky plane, camera start
// and limits, perspective, light, ambient colour, specular lighting, fog and
// the units' ground shadows. Filled from the field's environment text
// (FieldExtend.h) and applied to the device once per frame.
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// A camera: look-at point (world units), yaw and pitch (radians) and the
// distance from the look-at point to the eye.
struct CameraParam {
    D3DXVECTOR3 LookAt;
    float Yaw;
    float Pitch;
    float Distance;

    void Set(const D3DXVECTOR3& lookAt, float yaw, float pitch, float distance);
};
static_assert(sizeof(CameraParam) == 24);

// Background forms.
enum FieldBgForm : int {
    FIELDBG_FLAT = 0,
    FIELDBG_PIPE = 1,
    FIELDBG_SPHERE = 2,
    FIELDBG_LANDSCAPE = 3,
};

// A colour with each of its four channels (as 0 to 1) multiplied by the
// scale, clamped and turned back into bytes.
D3DCOLOR FieldEnv_ScaleColor(D3DCOLOR color, float scale);

class FieldEnv {
  public:
    FieldEnv();

    void SetBgColor(D3DCOLOR color) { BgColor = color; }
    void SetBgForm(int form) { BgForm = form; }
    void SetCameraSpeed(const float speeds[6]);
    void SetCameraOffset(const D3DXVECTOR3& offset) { CameraOffset = offset; }
    void SetCamera(const CameraParam& camera) { Camera = camera; }
    void SetLighting(int flag) { Lighting = flag; }
    void SetLight(const D3DLIGHT9& light) { Light = light; }
    void SetAmbient(D3DCOLOR color) { Ambient = color; }
    void SetLightScale(float scale) { LightScaleValue = scale; }

    const D3DLIGHT9& GetLight() const { return Light; }
    const float* GetPerspective() const { return Perspective; }
    D3DCOLOR GetFogColor() const { return FogColor; }
    // The battle's camera and the effects read and write the scale through this.
    float* LightScale() { return &LightScaleValue; }

    // View, projection, light, ambient, specular and fog, in that order.
    void Apply() const;
    void ApplyView() const;
    void ApplyProjection() const;
    void ApplyLight() const;
    void ApplyAmbient() const;
    void ApplySpecular() const;
    void ApplyFog() const;

    std::string BgImage;
    float BgImageScale[2];
    D3DCOLOR BgColor; // 0: cleared with the fog colour while fog is on, else black
    int BgForm;       // FieldBgForm
    float BgFormParam;
    std::string SkyImage;
    float SkyPlane[4]; // half size x, height y, half size z, texture repeats
    float SkyScroll[2];
    CameraParam CameraMin;
    CameraParam CameraMax;
    float CameraSpeed[6]; // look-at x, y, z, yaw, pitch, distance
    D3DXVECTOR3 CameraOffset;
    CameraParam Camera;   // the start camera
    float Perspective[4]; // field of view (radians), aspect, near, far
    int Lighting;
    D3DLIGHT9 Light;
    D3DCOLOR Ambient;
    int Specular;
    int Fog;
    D3DCOLOR FogColor;
    float FogStart;
    float FogEnd;
    float ShadowBias;
    float ShadowLift;
    float LightScaleValue;
};
