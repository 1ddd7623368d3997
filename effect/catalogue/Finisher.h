// What every cinematic finisher shares, the one-second intro that leads
// into the finishers of numbers 50, 55, 60, 65, 70 and 75, and the music
// fade of the long effects.
//
// A finisher holds the effect camera from its constructor to its destructor
// (holds stack: the battle gets the camera back after the last one) and
// puts the field's light back to 1.0 when it goes, also when the battle's
// end clears it early. The intro is constructed, swings the camera to the
// targets' centre while the character's cut-in plays, and after one second
// launches the finisher proper, which holds the camera before the intro
// lets go of it.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectResources.h"
#include "platform/d3dx9/math.h"

class CFinisher : public CEffect {
  public:
    // Registered on the layer; holds the camera.
    CFinisher(int32_t layer, float restoreSeconds = 1.0f);
    // Releases the camera; the field light back to 1.0 over restoreSeconds.
    ~CFinisher() override;

    float restoreSeconds;
};

// The field's light to the target over the seconds (a light fade effect);
// at once for 0 seconds, and while the effects are being cleared, when no
// fade would run.
void Finisher_FieldLight(float target, float seconds);
// The model's pass of the effect's layer, texture stage 0 modulating, at
// the world transform of a uniform scale at the point.
void Finisher_DrawMesh(EffectModel& mesh, int32_t layer, const D3DXVECTOR3& at, float scale);

// ---- Music fade --------------------------------------------------------------

// The music volume from `from` to `to` (fractions of the player's music
// volume) over the duration; it ends at the duration, leaving the last
// volume set. A duration of 0 sets `to` at once.
class CMusicVolumeFade : public CEffect {
  public:
    CMusicVolumeFade(float duration, float from, float to);
    bool Update(float dt) override;

    float duration;
    float from, to;
};

CMusicVolumeFade* MusicVolumeFade_Launch(float duration, float from, float to);
// From `from` back to the full music volume over the seconds; at once while
// the effects are cleared, when no fade would run.
void MusicVolumeFade_Back(float duration, float from);

// ---- Intro -------------------------------------------------------------------

// The finisher proper of an intro-led number, launched at the targets'
// centre; null when it could not be made.
using FinisherFollowUp = CEffect* (*)(const D3DXVECTOR3& centre);

// The numbers whose finisher comes with its own file set their follow-up
// here when they register (50: the sky beam, 55 tornado, 60 ice, 65 moon,
// 70 space stones, 75 the ritual). A number without one hands over to
// nothing.
void FinisherIntro_SetFollowUp(int32_t number, FinisherFollowUp followUp);
FinisherFollowUp FinisherIntro_GetFollowUp(int32_t number);
// The cut-in slot a finisher number's intro shows, or -1 for a number without intro.
int32_t FinisherIntro_CutInSlot(int32_t number);

class CFinisherIntro : public CEffect {
  public:
    // Cut-in slot 0-5 (6 or more: none), the targets' centre, the finisher
    // proper and the intro's length. Holds the camera and keys its swing.
    CFinisherIntro(int32_t cutIn, const D3DXVECTOR3& centre, FinisherFollowUp followUp, float delay);
    // Releases the camera; an intro that did not hand over puts the field's
    // light back itself.
    ~CFinisherIntro() override;
    bool Update(float dt) override;

    EffectResourceList resources;
    EffectModel mesh;
    int32_t cutIn;
    float delay;
    D3DXVECTOR3 centre;
    FinisherFollowUp followUp;
    bool handedOver = false;
};

// The smallest turn of the intro's swing (radians).
constexpr float FINISHER_INTRO_MIN_TURN = 0.09424778f;

// The intro of an intro-led number (50, 55, 60, 65, 70, 75) at the centre;
// null for another number.
CFinisherIntro* FinisherIntro_Launch(int32_t number, const D3DXVECTOR3& centre);

// The intros of the six numbers into the dispatcher.
void Finisher_Register();
