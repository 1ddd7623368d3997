// One-off sound effects by name at a percentage of the player's sound-effect
// volume, and fading sounds: looping effects with a lifetime, a fade-in and a
// fade-out.
#pragma once

#include <list>

#include "platform/win32/types.h"

class DSSound;

struct FadingSoundRequest {
    float duration;        // seconds; 0 = a plain one-off sound
    int32_t peakPercent;   // between the ramps; -1 = 100
    int32_t startPercent;  // at the start; -1 = the peak
    int32_t endPercent;    // at the end of the fade-out; -1 = the start
    float fadeInFraction;  // of duration
    float fadeOutFraction; // of duration, where the fade-out begins
};

class FadingSound {
  public:
    explicit FadingSound(const FadingSoundRequest& request);
    ~FadingSound();
    FadingSound(const FadingSound&) = delete;
    FadingSound& operator=(const FadingSound&) = delete;

    bool Start(const char* name);
    // False once the lifetime is over.
    bool Update(float dt);

    DSSound* sound;
    float duration;
    float elapsed;
    int32_t peak;
    int32_t current;
    int32_t start;
    int32_t end;
    float fadeInTime;
    float fadeOutStart;

  private:
    void ApplyPercent(int32_t percent);
};

class FadingSoundList {
  public:
    FadingSoundList();
    ~FadingSoundList();
    FadingSoundList(const FadingSoundList&) = delete;
    FadingSoundList& operator=(const FadingSoundList&) = delete;

    bool Add(const char* name, const FadingSoundRequest& request);
    bool Update(float dt);
    void Clear();
    size_t Count() const { return sounds.size(); }

    std::list<FadingSound*> sounds;
};

extern FadingSoundList* FadingSoundListInstance;

// The attenuation of a percentage of SoundVolume, in hundredths of a decibel.
LONG Sound_EffectAttenuation(int32_t percent);
HRESULT Sound_PlaySE(const char* name, int32_t percent);
HRESULT Sound_PlayVoice(const char* name);
bool Sound_PlaySEFading(const char* name, const FadingSoundRequest* request);
void Sound_StopFadingSounds();
bool FadingSound_UpdateAll(float dt);
