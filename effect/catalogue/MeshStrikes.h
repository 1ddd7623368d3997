// Solid animated meshes that strike the field: an ice rock and a meteor
// falling onto the target (11, 6), a rock spike shooting up out of the
// ground (5), a heavy object that drops and squashes (the model burst of
// 152), and the stones a finisher lifts out of the ground. They draw their
// mesh themselves; their timeline (bursts, rings, sparks, flashes, shakes,
// sounds) runs in the update, so a frame whose layer is not drawn loses
// nothing.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectHandle.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class CLightFlashTimer;
class D3DObject;

class CMeshStrike : public CEffect {
  public:
    CMeshStrike(int32_t layer, const D3DXVECTOR3& ground, float fallTime, float height,
                const D3DXVECTOR3& size, bool isLast);
    // Lets the mesh go; gives the camera back after a camera path.
    ~CMeshStrike() override;
    // Places, animates, fades and renders the mesh as the update left it.
    bool Draw() override;

    D3DObject* mesh = nullptr; // filled right after construction; empty when it failed
    float fallTime;
    D3DXVECTOR3 ground; // the target lowered by 1
    float height;
    D3DXVECTOR3 size;
    float spin = 0, startYaw = 0;
    uint8_t landed = 0, secondBurst = 0;
    float postClock = 0; // drives the mesh's own animation
    uint8_t isLast;
    EffectHandle<CLightFlashTimer> flash; // travels with a falling object
    uint8_t cameraPath = 0;

    // What Draw shows, set by the update.
    D3DXVECTOR3 meshPosition{0, 0, 0};
    D3DXVECTOR3 meshScale{1, 1, 1};
    float meshYaw = 0;
    int32_t meshAlpha = 255;

  protected:
    // The device states of this frame's render beyond the mesh's own.
    virtual void Render();
    // The camera holds, keys the fall and plays (meteor and squash drop).
    void PlayCameraPath();
    // The travelling light moved with the object.
    void MoveFlash(const D3DXVECTOR3& p);
    // At the end: the mesh let go, and true.
    bool Finished(float e, float end);
    // A random turn, the flash that travels with the object and the glow
    // that falls with it.
    void StartFalling(D3DCOLOR rgb, float hold, int32_t glowAlpha);
    // The falling point at e (1 - t^2 of the height); the yaw and the
    // travelling flash follow it.
    D3DXVECTOR3 Fall(float e);
    // 255 until `from`, then down to 0 over half a second.
    static int32_t FadeAlpha(float e, float from);

  private:
    uint8_t animationSet = 0;
};

class CFallingIceRock : public CMeshStrike {
  public:
    CFallingIceRock(const D3DXVECTOR3& position, float dropHeight, const D3DXVECTOR3& size, bool isLast);
    bool Update(float dt) override;
};

class CRisingRockSpike : public CMeshStrike {
  public:
    CRisingRockSpike(const D3DXVECTOR3& position, const D3DXVECTOR3& size, bool isLast);
    bool Update(float dt) override;

  protected:
    void Render() override;
};

class CFallingMeteor : public CMeshStrike {
  public:
    CFallingMeteor(const D3DXVECTOR3& position, float dropHeight, const D3DXVECTOR3& size, bool cameraPath,
                   bool isLast);
    bool Update(float dt) override;
};

class CSquashDrop : public CMeshStrike {
  public:
    CSquashDrop(const D3DXVECTOR3& ground, float fallTime, float dropHeight, const D3DXVECTOR3& size,
                float startYaw, float spin, bool cameraPath, bool isLast);
    bool Update(float dt) override;

    // The squash per axis c seconds after landing.
    static D3DXVECTOR3 SquashFactor(float c);

    float animationClock = 0; // from the launch
    float squashClock = 0;    // from the landing

  protected:
    void Render() override;
};

class CRisingStone : public CEffect {
  public:
    CRisingStone(const char* meshName, float duration, const D3DXVECTOR3& scale, const D3DXVECTOR3& start,
                 float riseHeight, float spin, const float plane[4]);
    ~CRisingStone() override;
    bool Update(float dt) override;
    // Only the part above the clip plane shows.
    bool Draw() override;

    D3DObject* mesh = nullptr;
    float duration;
    D3DXVECTOR3 start, current;
    D3DXVECTOR3 scale;
    float riseHeight;
    float startYaw, yaw;
    float spin;
    float plane[4];
};

// The launchers of 5, 6 and 11 with their meshes loaded.
CEffect* RisingRockSpike_Launch(const D3DXVECTOR3& position, bool isLast);
CEffect* FallingMeteor_Launch(const D3DXVECTOR3& position, bool isLast);
CEffect* FallingIceRock_Launch(const D3DXVECTOR3& position, bool isLast);

void MeshStrikes_Register();
