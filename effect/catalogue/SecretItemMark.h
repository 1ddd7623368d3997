// The mark of a discovered secret item: a coloured glow on the ground under
// it that pulses between half and all of its visibility, with motes of light
// rising from it. The item makes it and drives it through the mark interface
// (battle/core/SecretItemMark.h); the effects own it and end it once its keep
// flag is clear, or at the battle's end. No effect number launches it.
#pragma once

#include <cstdint>

#include "battle/core/SecretItemMark.h"
#include "effect/framework/Effect.h"
#include "field/Collision.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class D3DTexture;

class CSecretItemMark : public SECRETITEMMARK, public CEffect {
  public:
    // `colour`'s alpha byte is the visibility it starts with.
    CSecretItemMark(const D3DXVECTOR3& point, float radius, D3DCOLOR colour);
    ~CSecretItemMark() override;

    void Release() override;
    D3DXVECTOR3* Position() override;
    void SetPosition(float x, float y, float z) override;
    void SetPosition(const D3DXVECTOR3& point) override;
    float GetRadius() override;
    void SetRadius(float radius) override;
    uint32_t GetAlpha() override;
    void SetAlpha(uint32_t alpha) override;
    int32_t GetKeep() override;
    void SetKeep(int32_t keep) override;

    // Motes while visible; false once the keep flag is clear.
    bool Update(float dt) override;
    bool Draw() override;

    // Shown, kept and of some alpha.
    bool IsVisible() const;
    // A hold for the owner that knows when the mark is gone.
    SECRETITEMMARKREF Ref();

    D3DTexture* texture = nullptr; // "ball_02"
    CollisionProbe probe;
    D3DXVECTOR3 point;
    float radius;
    D3DCOLOR colour;
    int32_t keep = 1;
    uint8_t shown = 1;
};

// Null when it cannot be made.
CSecretItemMark* CreateSecretItemMark(const D3DXVECTOR3& point, float radius, D3DCOLOR colour);
// The same as the owner holds it: what the battle's secret items are given.
SECRETITEMMARKREF Effect_CreateSecretItemMark(const D3DXVECTOR3& point, float radius, uint32_t colour);
