// The two finishers built around one effect mesh: the tornado of number 55
// ("eftest_tornad", seven seconds of a twister lit by bolts in a darkened
// field) and the ice of number 60 ("ice04", a crystal that grows, is struck
// and shatters towards the camera). Both come after the finisher intro and
// end at once when their mesh is missing, holding and releasing the camera
// only.
#pragma once

#include "effect/catalogue/Finisher.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3dx9/math.h"

class CTornadoFinisher : public CFinisher {
  public:
    explicit CTornadoFinisher(const D3DXVECTOR3& centre);
    bool Update(float dt) override;
    bool Draw() override;

    EffectModel mesh;
    D3DXVECTOR3 centre;
    float scale = 1.5f;
    float radius = 0;
    float height = 0;
};

class CIceFinisher : public CFinisher {
  public:
    explicit CIceFinisher(const D3DXVECTOR3& centre);
    bool Update(float dt) override;
    bool Draw() override;

    EffectModel mesh;
    D3DXVECTOR3 centre;
    float scale = 1.4f;
    float radius = 98;
    float height = 84;
    float reserved = 0;

  private:
    void Impact();
    void FallingShards(float dt);
    void Shatter();
    void RisingStreaks(float dt);
};

// The tornado's life and the ice finisher's, and when the crystal goes.
constexpr float TORNADO_FINISHER_END = 7.0f;
constexpr float ICE_FINISHER_END = 6.8f;
constexpr float ICE_FINISHER_CRYSTAL_END = 6.2f;

CEffect* TornadoFinisher_Launch(const D3DXVECTOR3& centre);
CEffect* IceFinisher_Launch(const D3DXVECTOR3& centre);

// The follow-ups of the intros of 55 and 60.
void MeshFinishers_Register();
