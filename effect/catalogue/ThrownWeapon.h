// A thrown weapon: an arrow, knife, star, rock or a small thrown picture
// flying from the attacker to the target along two joined Bezier halves,
// its nose along the path and spinning about its own axis. The glowing
// arrow leaves a trail; three kinds end in an impact burst. Effect numbers
// 149, 150, 174-177 and 193-196, one weapon per target.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "platform/d3dx9/math.h"

class CBillboard;
class D3DObject;

class CThrownWeapon : public CEffect {
  public:
    CThrownWeapon(int32_t kind, float flightTime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                  const D3DXVECTOR3& end, float size);
    // Deletes the glow and lets the model go.
    ~CThrownWeapon() override;
    bool Update(float dt) override;
    bool Draw() override;

    // The path point and the segment parameter at path fraction t.
    D3DXVECTOR3 PathPoint(float t, float* segmentParameter = nullptr) const;
    // The rotation of the model at path fraction t heading along dir.
    D3DXQUATERNION Orientation(const D3DXVECTOR3& dir, float t) const;

    int32_t kind;
    float flightTime;
    D3DXVECTOR3 start;
    D3DXVECTOR3 bend;
    D3DXVECTOR3 end;
    float size;
    D3DObject* model = nullptr;
    float modelOffset = 0;
    D3DXMATRIX world;
    CBillboard* glow = nullptr; // drawn by the weapon itself, never in a group
    // The last heading that had a length: a path of no length keeps it.
    D3DXVECTOR3 heading{0, 1, 0};

  private:
    D3DXVECTOR3 Segment(float s, bool second) const;
    void Impact();
    void Trail(const D3DXVECTOR3& at);
};

// The weapon kind (0-9) an effect number throws; -1 for other numbers.
int32_t ThrownWeapon_KindOf(int32_t number);

void ThrownWeapon_Register();
