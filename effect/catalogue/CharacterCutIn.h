// The character cut-in: the acting character's portrait sweeping across the
// screen at the start of a finisher, flying in past one edge, drifting
// through the middle and flying out past the other, trailed by fading
// after-images over two scrolling streak layers and a coloured streak. Drawn
// in screen pixels in layer 5, after the whole battle frame; sizes follow
// the screen width, the path does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3dx9/math.h"

class CBillboard;
class D3DTexture;

constexpr int32_t CUTIN_SLOT_COUNT = 6;
constexpr uint32_t CUTIN_TRAIL_MAX = 16;

// Each slot's picture is "cut_" and its character's name; the names belong
// to the game data, which sets them (null or empty: the slot has no picture).
void CharacterCutIn_SetCharacterName(int32_t slot, const char* name);
// "cut_<name>" of the slot, or empty.
std::string CharacterCutIn_PictureName(int32_t slot);

class CCharacterCutIn : public CEffect {
  public:
    CCharacterCutIn(int32_t slot, float opacity, const D3DXVECTOR3& start, const D3DXVECTOR2& trailScale,
                    uint32_t trailCount);
    ~CCharacterCutIn() override;
    bool Update(float dt) override;
    bool Draw() override;

    // The path from beyond the screen along the direction, through the
    // middle and out along the exit direction (the same when null), with its
    // streaks.
    void BuildPath(const D3DXVECTOR2& entry, float travel, const D3DXVECTOR2* exit);
    // The picture rectangle of trail entry i, in whole pixels.
    RECT PictureRect(uint32_t i) const;
    // The colour trail entry i is drawn with.
    D3DCOLOR TrailColour(uint32_t i) const;

    int32_t slot;
    D3DXVECTOR2 pictureScale{1, 1};
    D3DXVECTOR2 pictureOffset{0, 0};
    D3DXCOLOR tint{1, 1, 1, 1};
    D3DXVECTOR3 trailPoints[CUTIN_TRAIL_MAX];
    D3DXVECTOR2 trailScales[CUTIN_TRAIL_MAX];
    uint32_t trailCount;
    float opacity;
    float trailInterval = 0.1f;
    EffectResourceList resources;
    D3DTexture* picture = nullptr;
    CBillboard* streakA = nullptr;
    CBillboard* streakB = nullptr;
    std::vector<float> keyDurations;
    std::vector<D3DXVECTOR3> keyPoints;
    std::vector<EaseFn> keyEasings;

  private:
    D3DCOLOR streakColour = 0;
    void MakeStreaks(float angle, float radius, float lifetime);
};

// The finisher intro's cut-in of a slot (opacity 1, ten after-images).
CCharacterCutIn* CharacterCutIn_Launch(int32_t slot);
