// What every effect of one effect frame draws with: the camera, matrices,
// viewport and fog the battle had set when the frame began (refreshed when
// the effect camera moves the view), the screen size of a world unit, and the
// render target into which distortions capture the screen, shared by all of
// them and captured at most once a frame.
#pragma once

#include <cstdint>

#include "engine/graphics/ViewSnapshot.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

// The device's fog, read once, for effects that fog their own vertices.
struct FogState {
    uint8_t enabled = 0;
    D3DRENDERSTATETYPE modeState = static_cast<D3DRENDERSTATETYPE>(0); // where the mode came from
    DWORD mode = 0;                                                    // D3DFOG_NONE, EXP, EXP2, LINEAR
    float density = 0;                                                 // EXP modes; LINEAR: the start
    float end = 0;                                                     // LINEAR
    D3DCOLOR colour = 0;                                               // the fog colour

    // Off when fog is off or any state cannot be read.
    void Capture();
    // The colour with its alpha replaced by the fog factor at distance d
    // (0 where the factor is negative); unchanged without a fog mode.
    D3DCOLOR Factor(D3DCOLOR colour, float distance) const;
};

class CD3DXInfo : public ViewSnapshot {
  public:
    CD3DXInfo();
    ~CD3DXInfo();
    CD3DXInfo(const CD3DXInfo&) = delete;
    CD3DXInfo& operator=(const CD3DXInfo&) = delete;

    // The program's one snapshot.
    static CD3DXInfo* GetInstance() { return Instance; }

    // Fog, camera, world, viewport and material taken; a white material set.
    bool BeginFrame();
    void UpdateCamera();
    // False when no frame had begun.
    bool EndFrame();
    // The screen size in pixels of one world unit at w = 1, from the
    // projection and the half width.
    float PixelScale() const;
    // The clip w of a world point.
    float ViewW(const D3DXVECTOR3& point) const;

    // The effect render target with a reference for the caller: made on the
    // first call (the screen captured into it), else the one there.
    D3DTexture* GetTarget();
    // The back buffer into the target, once a frame; false before the frame
    // began or without a target.
    bool CaptureScreen();
    // Every reference dropped (the battle's end).
    void ReleaseTarget();
    // One reference of a holder dropped, when it is the target.
    void ReleaseTargetRef(D3DTexture* texture);
    D3DTexture* Target() const { return target; }

    bool FogEnabled() const { return fog.enabled != 0; }
    const FogState& Fog() const { return fog; }
    const D3DXVECTOR3& Eye() const { return eye; }
    const D3DXVECTOR3& LookAt() const { return lookAt; }
    const D3DXVECTOR3& Up() const { return up; }
    const D3DXVECTOR3& Direction() const { return direction; }
    const D3DXVECTOR3& Right() const { return right; }
    float Yaw() const { return yaw; }
    float Pitch() const { return pitch; }
    float Roll() const { return roll; }
    float Distance() const { return distance; }
    const D3DXMATRIX& ViewProjection() const { return viewProjection; }
    float GetPixelScale() const { return pixelScale; }
    float HalfWidth() const { return halfWidth; }
    float HalfHeight() const { return halfHeight; }
    const D3DMATERIAL9& SavedMaterial() const { return savedMaterial; }
    bool Began() const { return began != 0; }
    bool Captured() const { return captured != 0; }

  private:
    static CD3DXInfo* Instance;

    FogState fog;
    D3DXVECTOR3 eye{0, 0, 0}, lookAt{0, 0, 1}, up{0, 1, 0};
    float yaw = 0, pitch = 0, roll = 0;
    D3DXVECTOR3 direction{0, 0, 1};
    D3DXVECTOR3 right{1, 0, 0};
    float distance = 0;
    D3DXMATRIX viewProjection; // the snapshot's view x projection, kept at hand
    float pixelScale = 0;
    float halfWidth = 400, halfHeight = 300;
    D3DMATERIAL9 savedMaterial{};
    uint8_t began = 0, captured = 0;
    D3DTexture* target = nullptr;
};

// The program's snapshot (never null after start-up).
inline CD3DXInfo& EffectView() {
    return *CD3DXInfo::GetInstance();
}
