// The model visual of a breakable object: a 3D model (D3DObject) placed,
// turned, scaled and faded by its piece. It has no anime file: its anime
// functions are the defaults, started on the model's animation sets. The
// length of a pass and the times of its event keys are measured on a copy
// of the model, stepped in 1/60 s steps.
#pragma once

#include <limits>

#include "battle/units/AnimateObject.h"

class D3DObject;

// The load flags of piece models.
constexpr DWORD MODELVISUAL_LOAD_FLAGS = 0x220;
// A model turned by 0 faces this yaw.
constexpr float MODELVISUAL_YAW = 4.712389f;
// Measuring a pass gives up here: the animation never ends.
constexpr double MODELVISUAL_MEASURE_LIMIT = 300.0;

class ANIMATEOBJECT_3DMODEL : public ANIMATEOBJECT_BASE {
  public:
    explicit ANIMATEOBJECT_3DMODEL(BATTLESYSTEM* battle);
    ANIMATEOBJECT_3DMODEL(const ANIMATEOBJECT_3DMODEL& other);
    ~ANIMATEOBJECT_3DMODEL() override;

    bool OnChannel4(bool) override;

    bool HasVisual() const override { return model != nullptr; }
    void Clear() override;
    D3DXVECTOR3 GetPosition() override { return model ? position : D3DXVECTOR3(0, 0, 0); }
    void SetPosition(const D3DXVECTOR3& to) override;
    float GetAngle() override { return angle; }
    void SetAngle(float value) override;
    D3DXVECTOR2 GetScale() override { return model ? scale : D3DXVECTOR2(1, 1); }
    void SetScale(float x, float y) override;
    int32_t GetAlpha() override { return model ? alpha : 255; }
    void SetAlpha(int32_t value) override;
    int32_t GetSpriteOption() override { return 0; }
    void SetSpriteOption(int32_t) override {}
    ANIMEDIRECTIONPAIR GetDirectionPair() override;
    bool GetDepthAdjust() override { return false; }
    void SetDepthAdjust(bool) override {}
    double GetAnimeTime() override { return time; }
    double GetAnimePosition() override { return time; }
    bool Load(const char* name, const char* subName, bool bias, std::ostringstream* error) override;
    ANIMATEOBJECT_BASE* CloneVisual() override;
    bool IsVisible() override { return model && visible; }
    void SetVisible(bool on) override;
    bool IsAnimating() override { return model && animating; }
    void EnableAnimeCallbacks(bool on) override;
    std::string GetCurrentAnimeName() override { return model ? animeName : std::string(); }
    bool StartAnime(const ANIMEID& anime, double position) override;
    double GetPassLength() override;
    const ANIMEMARKERTABLE& GetPassMarkers() override;
    void Rewind() override;

    D3DObject* GetModel() const { return model; }

  protected:
    bool OnStep(const FRAMEMESSAGE* message) override;

  private:
    void Reset();
    void Measure();
    void ApplyPlacement();
    static void OnModelEvent(D3DObject* object, const char* set, void* data, uintptr_t user);

    D3DObject* model = nullptr; // owned reference
    std::string animeName;
    double time = 0;
    double passLength = std::numeric_limits<double>::quiet_NaN();
    ANIMEMARKERTABLE markers;
    bool measureDirty = true;
    bool advanceAtZero = false;
    bool visible = true;
    bool animating = true;
    D3DXVECTOR3 position{0, 0, 0};
    float angle = 0;
    D3DXVECTOR2 scale{1, 1};
    int32_t alpha = 255;
    ANIMEDIRECTIONPAIR direction{0, false};
};

// When a breakable's break anime ends and when its hit lands: the length of
// the function its visual runs (1.0 s when that cannot be measured, or
// without a visual) and 0.3 s before it, within [0, 1].
struct BREAKTIMES {
    double length;
    double hit;
};
BREAKTIMES Breakable_BreakTimes(ANIMATEOBJECT_BASE* visual);
