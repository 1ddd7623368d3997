// The sound device wrapper and its sounds. One DirectSound exists, made by
// DS_Create for the main window; it decodes sound files (PCM WAV, MP3) and
// owns every live DSSound. Fades and play-and-delete run as window timers of
// that window, id = sound id + 9000.
#pragma once

#include <cstdint>
#include <list>

#include "platform/dsound/dsound.h"
#include "platform/win32/types.h"

class DSSound;

struct SoundDriverInfo {
    char* description;
    char* fileName;
    DWORD versionMS;
    DWORD versionLS;
};

class DirectSound {
  public:
    DirectSound();
    ~DirectSound();
    DirectSound(const DirectSound&) = delete;
    DirectSound& operator=(const DirectSound&) = delete;

    HRESULT Initialize(HWND window, const GUID* driverGuid);
    HRESULT Get3DListener(IDirectSound3DListener8** listener);
    // PCM of a sound file (see the .cpp); the PCM length, 0 on failure.
    DWORD CreateWaveBuffer(const char* path, PCMWAVEFORMAT* format, BYTE** pcm, DWORD length);
    HRESULT CreateBuffer(DSSound** out, DWORD flags, WAVEFORMATEX* format, const BYTE* pcm, DWORD size);
    HRESULT LoadSound(const char* path, DSSound** out, DWORD flags, DWORD length);
    // Always 0: a failure leaves out unchanged and is logged.
    HRESULT DuplicateBuffer(DSSound* source, DSSound** out);
    DSSound* FindSound(const char* name);
    bool ContainsSound(const DSSound* sound) const;
    void DeleteAllSounds();

    IDirectSound8* device;
    HWND window;
    const GUID* deviceGuid;
    IDirectSoundBuffer* primaryBuffer;
    std::list<DSSound*> sounds;
    DWORD nextSoundId;
};

class DSSound {
  public:
    int32_t refCount; // first: IncrementRefCount adds references
    char* name;
    DWORD id;
    DWORD flags;
    DirectSound* owner;
    IDirectSoundBuffer8* buffer;
    int32_t fadeSteps;
    int32_t fadeStep;
    // Where a running fade ends: its last step sets it exactly.
    LONG fadeTarget;
    // Set by PlayAndDelete, so that a fade over such a sound hands it back to
    // the deletion timer when it ends instead of leaving it for good.
    bool deleteWhenDone;

    // Sounds end through Release, play-and-delete or their owner.
    DSSound();
    ~DSSound();
    DSSound(const DSSound&) = delete;
    DSSound& operator=(const DSSound&) = delete;

    HRESULT SetName(const char* text);
    const char* GetName(char* out);
    HRESULT Play(DWORD flags);
    HRESULT Stop();
    HRESULT SetVolume(LONG attenuation);
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT GetWorldPos(D3DVECTOR* position);
    HRESULT SetWorldPos(float x, float y, float z, DWORD apply);
    HRESULT SetWorldDistance(float minimum, float maximum, DWORD apply);
    void FadeVolume(LONG target, DWORD duration);
    HRESULT PlayAndDelete();
    int32_t Release();
    UINT_PTR TimerId() const { return static_cast<UINT_PTR>(id) + 9000; }
};

// The instance; null without a sound device.
extern DirectSound* DirectSoundInstance;

HRESULT DS_Create(HWND window, const GUID* driverGuid);
// Deletes the instance (shut-down).
void DS_Delete();
HRESULT DS_LoadSound(const char* path, DSSound** out, DWORD flags, DWORD length);
HRESULT DS_PlaySound(const char* path, LONG attenuation, DSSound** holder, DWORD flags);
HRESULT Sound_Play(DSSound* sound, DWORD flags);
DWORD Sound_GetStatus(DSSound* sound);

int SoundDriver_Count();
SoundDriverInfo* SoundDriver_Get(int index);
void SoundDriver_Clear();

// The log text of an ACM result code.
const char* DS_AcmErrorText(UINT result);
// The MPEG Layer-3 description of an MP3 image from its first four bytes.
struct MPEGLAYER3WAVEFORMAT;
void DS_DescribeMp3(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);
