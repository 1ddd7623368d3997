/*
 * Plays effects and voices through DirectSound, with the stored volume options turned into
 * attenuations first. One-off sounds keep no handle here, while a fading sound loops and is owned
 * by the one global list until its lifetime ends. FadingSound_UpdateAll has to be called regularly
 * with the elapsed time, because it alone moves the ramps and deletes finished sounds. A volume
 * option of 0 skips the play and still reports success.
 */
#include "engine/media/SoundEffect.h"

#include <algorithm>
#include <cstdint>

#include "engine/media/DirectSound.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"

// Set by the one list's constructor, which runs before the entry function.
FadingSoundList* FadingSoundListInstance = nullptr;

namespace {

// Sound effects: with volume and pan control.
constexpr DWORD kEffectFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

// The instance pointer is constant-initialised to null before this constructor runs, so the
// address stored by it is not overwritten.
FadingSoundList g_fadingSounds;

} // namespace

// The product is taken in 64 bits and clamped, so the result stays within -10000..0. With
// SoundVolume 8000, 50 percent gives 4000 and returns -6000.
LONG Sound_EffectAttenuation(int32_t percent) {
    int64_t effective = static_cast<int64_t>(percent) * SoundVolume / 100;
    effective = std::clamp<int64_t>(effective, 0, 10000);
    return static_cast<LONG>(effective * 10000 / 10000 - 10000);
}

HRESULT Sound_PlaySE(const char* name, int32_t percent) {
    // 1 is S_FALSE, a success code, so callers testing SUCCEEDED do not take a muted effect for an
    // error.
    if (SoundVolume == 0) return 1;
    return DS_PlaySound(File_MakePath(PATH_SOUND, name), Sound_EffectAttenuation(percent), nullptr,
                        kEffectFlags);
}

HRESULT Sound_PlayVoice(const char* name) {
    if (VoiceVolume == 0) return 1;
    return DS_PlaySound(File_MakePath(PATH_VOICE, name), VoiceVolume - 10000, nullptr, kEffectFlags);
}

bool Sound_PlaySEFading(const char* name, const FadingSoundRequest* request) {
    if (SoundVolume == 0) return true;
    if (!request) return false;
    // Only a request with a duration needs an owner; a zero duration goes out as a one-off at the
    // peak percentage.
    if (request->duration != 0)
        return FadingSoundListInstance && FadingSoundListInstance->Add(name, *request);
    return SUCCEEDED(Sound_PlaySE(name, request->peakPercent));
}

void Sound_StopFadingSounds() {
    if (FadingSoundListInstance) FadingSoundListInstance->Clear();
}

bool FadingSound_UpdateAll(float dt) {
    return FadingSoundListInstance ? FadingSoundListInstance->Update(dt) : false;
}

// ---- FadingSound ------------------------------------------------------------------

FadingSound::FadingSound(const FadingSoundRequest& request)
    : sound(nullptr), duration(request.duration), elapsed(0.0f) {
    // The order matters, since each default takes the value resolved before it: peak -1, start 0,
    // end -1 become 100, 0, 0.
    peak = request.peakPercent == -1 ? 100 : request.peakPercent;
    start = request.startPercent == -1 ? peak : request.startPercent;
    end = request.endPercent == -1 ? start : request.endPercent;
    current = start;
    // A zero time switches that ramp off in Update.
    fadeInTime = peak != start ? request.fadeInFraction * duration : 0.0f;
    fadeOutStart = peak != end ? request.fadeOutFraction * duration : 0.0f;
}

FadingSound::~FadingSound() {
    // A sound deleted with the device at shut-down is not released twice.
    if (sound && DirectSoundInstance && DirectSoundInstance->ContainsSound(sound)) sound->Release();
}

bool FadingSound::Start(const char* name) {
    HRESULT hr =
        DS_PlaySound(File_MakePath(PATH_SOUND, name), Sound_EffectAttenuation(start), &sound, kEffectFlags);
    // A sound obtained before a failure is left to the destructor, which runs when Add deletes the
    // object.
    if (FAILED(hr) || !sound) return false;
    return SUCCEEDED(Sound_Play(sound, DSBPLAY_LOOPING));
}

void FadingSound::ApplyPercent(int32_t percent) {
    if (sound) sound->SetVolume(Sound_EffectAttenuation(percent));
    current = percent;
}

bool FadingSound::Update(float dt) {
    elapsed += dt;
    if (duration <= elapsed) return false;
    if (fadeInTime != 0 && peak != start) {
        if (elapsed < fadeInTime) {
            // From 0 to 100 over 2 seconds, 0.5 seconds gives 25. Only a changed whole percent
            // reaches the buffer.
            int32_t v = start + static_cast<int32_t>((peak - start) * (elapsed / fadeInTime));
            if (v != current) ApplyPercent(v);
        } else {
            if (peak != current) ApplyPercent(peak);
            // Closes the fade-in, so later updates skip this branch.
            start = peak;
            fadeInTime = 0;
        }
    }
    // Runs after the fade-in, so it decides the volume where the ramps overlap. The divisor is
    // positive because elapsed lies between fadeOutStart and duration: with 8, 10 and elapsed 9, a
    // fade from 100 to 0 gives 50.
    if (fadeOutStart != 0 && peak != end && fadeOutStart < elapsed) {
        int32_t v =
            peak + static_cast<int32_t>((elapsed - fadeOutStart) / (duration - fadeOutStart) * (end - peak));
        if (v != current) ApplyPercent(v);
    }
    return true;
}

// ---- FadingSoundList --------------------------------------------------------------

FadingSoundList::FadingSoundList() {
    FadingSoundListInstance = this;
}

FadingSoundList::~FadingSoundList() {
    Clear();
    if (FadingSoundListInstance == this) FadingSoundListInstance = nullptr;
}

bool FadingSoundList::Add(const char* name, const FadingSoundRequest& request) {
    FadingSound* f = new FadingSound(request);
    if (!f->Start(name)) {
        delete f;
        return false;
    }
    // The list owns the sound from here; until then a failure deletes it on the spot.
    sounds.push_back(f);
    return true;
}

bool FadingSoundList::Update(float dt) {
    for (auto it = sounds.begin(); it != sounds.end();) {
        if ((*it)->Update(dt)) {
            ++it;
        } else {
            delete *it;
            // erase returns the following element, which keeps the loop valid after a removal.
            it = sounds.erase(it);
        }
    }
    return true;
}

void FadingSoundList::Clear() {
    for (FadingSound* f : sounds)
        delete f;
    sounds.clear();
}
