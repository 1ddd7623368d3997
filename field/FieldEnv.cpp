/*
 * Keeps a field's camera, projection, light and fog settings and sends them to the Direct3D 9
 * device. The constructor fills in defaults, and Apply sends each group through its own method.
 * Light and ambient are scaled by LightScaleValue only while being sent; the stored colours stay
 * unscaled, so applying again does not compound the scale. Without a device the light, ambient,
 * specular and fog methods do nothing.
 */
#include "field/FieldEnv.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"

namespace {

constexpr float kPitch20 = 0.34906587f;
constexpr float kPitch40 = 0.69813174f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kFovDefault = 0.19634955f; // pi / 16

CameraParam MakeCamera(float x, float y, float z, float yaw, float pitch, float distance) {
    CameraParam c;
    c.Set(D3DXVECTOR3(x, y, z), yaw, pitch, distance);
    return c;
}

D3DCOLORVALUE Scaled(const D3DCOLORVALUE& c, float s) {
    return D3DCOLORVALUE{c.r * s, c.g * s, c.b * s, c.a * s};
}

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// SetRenderState takes a DWORD, and float states expect the float's bit pattern: 1.0f must go in
// as 0x3F800000, where a cast would give 1.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

void CameraParam::Set(const D3DXVECTOR3& lookAt, float yaw, float pitch, float distance) {
    LookAt = lookAt;
    Yaw = yaw;
    Pitch = pitch;
    Distance = distance;
}

// Works on 0..1 components and scales alpha too; the conversion back saturates each channel. A
// green of 0x80 at scale 0.5 becomes 0x40.
D3DCOLOR FieldEnv_ScaleColor(D3DCOLOR color, float scale) {
    return static_cast<DWORD>(D3DXCOLOR(color) * scale);
}

// By default the look-at point is unbounded, the yaw spans a full turn, the pitch 20 to 40 degrees
// and the distance 80 to 240; the camera starts at the lower pitch and distance. The aspect ratio
// is taken from the screen size at construction.
FieldEnv::FieldEnv()
    : BgImageScale{1.0f, 1.0f}, BgColor(0), BgForm(FIELDBG_FLAT),
      BgFormParam(0.0f), SkyPlane{1000.0f, 100.0f, 1000.0f, 9.0f}, SkyScroll{0.0f, 0.0f},
      CameraMin(MakeCamera(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f, kPitch20, 80.0f)),
      CameraMax(MakeCamera(FLT_MAX, FLT_MAX, FLT_MAX, kFullTurn, kPitch40, 240.0f)), CameraSpeed{1.0f, 1.0f,
                                                                                                 1.0f, 1.0f,
                                                                                                 1.0f, 1.0f},
      CameraOffset(0.0f, 0.0f, 0.0f), Camera(MakeCamera(0.0f, 0.0f, 0.0f, 0.0f, kPitch20, 80.0f)),
      Perspective{kFovDefault, static_cast<float>(ScreenWidth) / static_cast<float>(ScreenHeight), 1.0f,
                  2000.0f},
      Lighting(1), Light{}, Ambient(0xFF000000), Specular(0), Fog(0), FogColor(0xFF000000), FogStart(0.0f),
      FogEnd(0.0f), ShadowBias(0.0f), ShadowLift(0.0f), LightScaleValue(1.0f) {
    Light.Type = D3DLIGHT_DIRECTIONAL;
    Light.Diffuse = D3DCOLORVALUE{0.7f, 0.7f, 0.7f, 1.0f};
    // Not normalised: the device normalises directions.
    Light.Direction = D3DVECTOR{1.0f, 1.0f, 1.0f};
}

// The parameter is really a pointer, so the size comes from the member; the caller must supply six
// floats.
void FieldEnv::SetCameraSpeed(const float speeds[6]) {
    std::memcpy(CameraSpeed, speeds, sizeof CameraSpeed);
}

void FieldEnv::Apply() const {
    ApplyView();
    ApplyProjection();
    ApplyLight();
    ApplyAmbient();
    ApplySpecular();
    ApplyFog();
}

// The point (0, 0, -d) turned by the pitch about x, then by the yaw about y,
// then moved to the look-at point.
void FieldEnv::ApplyView() const {
    // With the look-at point at the origin, d = 80, a pitch of 20 degrees and yaw 0, the eye is at
    // about (0, 27.4, -75.2).
    const float d = Camera.Distance, p = Camera.Pitch, y = Camera.Yaw;
    const D3DXVECTOR3 eye(Camera.LookAt.x - d * std::cos(p) * std::sin(y), Camera.LookAt.y + d * std::sin(p),
                          Camera.LookAt.z - d * std::cos(p) * std::cos(y));
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3D_SetCamera(&eye, &Camera.LookAt, &up);
}

void FieldEnv::ApplyProjection() const {
    D3D_SetProjection(Perspective[0], Perspective[1], Perspective[2], Perspective[3]);
}

void FieldEnv::ApplyLight() const {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    device->SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(Lighting));
    if (!Lighting) return;
    if (LightScaleValue == 1.0f) {
        device->SetLight(0, &Light);
    } else {
        // A scaled copy, so Light itself is untouched. Specular and direction go out unscaled.
        D3DLIGHT9 scaled = Light;
        scaled.Diffuse = Scaled(Light.Diffuse, LightScaleValue);
        scaled.Ambient = Scaled(Light.Ambient, LightScaleValue);
        device->SetLight(0, &scaled);
    }
    device->LightEnable(0, Lighting);
}

void FieldEnv::ApplyAmbient() const {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    // At scale 1 the stored colour skips the trip through floats.
    const D3DCOLOR color = LightScaleValue == 1.0f ? Ambient : FieldEnv_ScaleColor(Ambient, LightScaleValue);
    device->SetRenderState(D3DRS_AMBIENT, color);
}

void FieldEnv::ApplySpecular() const {
    if (IDirect3DDevice9* device = Device())
        device->SetRenderState(D3DRS_SPECULARENABLE, static_cast<DWORD>(Specular));
}

void FieldEnv::ApplyFog() const {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    device->SetRenderState(D3DRS_FOGENABLE, static_cast<DWORD>(Fog));
    if (!Fog) return;
    device->SetRenderState(D3DRS_FOGCOLOR, FogColor);
    // Range fog measures the distance from the eye instead of the depth, so fog on an object does
    // not shift as the camera turns. It applies to vertex fog only.
    device->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    // Devices without vertex fog take the table form instead.
    if (FAILED(device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR))) {
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    } else {
        // Clears any table mode set earlier, so that only one form of fog is active.
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    }
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(FogStart));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(FogEnd));
}
