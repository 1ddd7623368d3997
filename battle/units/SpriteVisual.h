// The sprite visual of a unit: a directional sprite (BillExtend) standing in
// the battle's world, turned, scaled and faded by its unit, playing the anime
// functions of the unit's anime file. Each 3D pass it gives the sprite the
// depth offset that lets a flat picture stand on the ground: the nearest
// point of a circle around its feet, as the camera sees it.
#pragma once

#include "battle/units/AnimateObject.h"

class BillExtend;
class Billboard;

// The play flag word of unit sprites: visible, upright, split at the ground,
// lag reported.
constexpr int32_t SPRITEVISUAL_FLAGS = 0x2031;
// The depth bias of a biased sprite (user value 3).
constexpr float SPRITEVISUAL_BIAS = -0.00024437904f;
// Sprites stand this far above the point they are placed at.
constexpr float SPRITEVISUAL_LIFT = 0.2f;

class ANIMATEOBJECT_BILLBOARD : public ANIMATEOBJECT_BASE {
  public:
    explicit ANIMATEOBJECT_BILLBOARD(BATTLESYSTEM* battle);
    ANIMATEOBJECT_BILLBOARD(const ANIMATEOBJECT_BILLBOARD& other);
    ~ANIMATEOBJECT_BILLBOARD() override;

    bool OnChannel3() override;

    bool HasVisual() const override;
    void Clear() override;
    D3DXVECTOR3 GetPosition() override;
    void SetPosition(const D3DXVECTOR3& position) override;
    float GetAngle() override;
    void SetAngle(float angle) override;
    D3DXVECTOR2 GetScale() override;
    void SetScale(float x, float y) override;
    int32_t GetAlpha() override;
    void SetAlpha(int32_t alpha) override;
    int32_t GetSpriteOption() override;
    void SetSpriteOption(int32_t value) override;
    ANIMEDIRECTIONPAIR GetDirectionPair() override;
    bool GetDepthAdjust() override;
    void SetDepthAdjust(bool on) override;
    double GetAnimeTime() override;
    double GetAnimePosition() override;
    bool Load(const char* name, const char* subName, bool bias, std::ostringstream* error) override;
    ANIMATEOBJECT_BASE* CloneVisual() override;
    bool IsVisible() override;
    void SetVisible(bool on) override;
    bool IsAnimating() override;
    void EnableAnimeCallbacks(bool on) override;
    std::string GetCurrentAnimeName() override;
    bool StartAnime(const ANIMEID& anime, double position) override;
    double GetPassLength() override;
    const ANIMEMARKERTABLE& GetPassMarkers() override;

    BillExtend* GetSprite() const { return sprite; }
    float GetRadius() const { return radius; }
    // The depth offset last given to the sprite.
    float GetDepthOffset() const;

  private:
    void ReleaseSprite();
    void ResetCircle();
    static int OnSpriteEnd(Billboard* billboard, double overflow, uintptr_t user);
    static int OnSpriteLetter(Billboard* billboard, int32_t letter, uintptr_t user);

    BillExtend* sprite = nullptr; // owned
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR2 scale{1, 1};
    bool bias = false;
    bool depthAdjust = true;
    float radius = 0;
    D3DXVECTOR3 circle[9];    // eight points around the feet, then the position they were made for
    D3DXVECTOR3 projected[9]; // their projections, the centre's last
};
