// The software mixer behind the sound buffers (platform/dsound only). Every
// field of a voice and of the listener is guarded by Mixer_Lock(): the audio
// device's callback mixes under the same lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

namespace dsmix {

struct Params3D {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    DWORD insideConeAngle = DS3D_DEFAULTCONEANGLE;
    DWORD outsideConeAngle = DS3D_DEFAULTCONEANGLE;
    D3DVECTOR coneOrientation{0, 0, 1};
    LONG coneOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    float minDistance = DS3D_DEFAULTMINDISTANCE;
    float maxDistance = DS3D_DEFAULTMAXDISTANCE;
    DWORD mode = DS3DMODE_NORMAL;
};

struct ListenerParams {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    float distanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    float rolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    float dopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
};

// The sample bytes of a buffer, shared by its duplicates. Fixed in size for
// its life, so pointers handed out by Lock stay valid.
using SampleData = std::shared_ptr<std::vector<uint8_t>>;

struct Voice {
    SampleData data;
    WORD channels = 1;
    WORD bits = 16;
    WORD blockAlign = 2;
    DWORD formatRate = 22050;
    DWORD flags = 0;
    DWORD frames = 0;      // whole blocks in the data
    uint64_t position = 0; // frames, 32.32 fixed point
    DWORD frequency = 22050;
    LONG volume = 0;
    LONG pan = 0;
    bool playing = false;
    bool looping = false;
    Params3D params;  // in effect
    Params3D pending; // deferred settings, applied on commit
    bool hasPending = false;
};

// Locks the mixer state. Not re-entrant.
std::unique_lock<std::mutex> Mixer_Lock();

// Voices taking part in mixing (every secondary buffer; only playing ones
// are heard). Under the lock.
void Mixer_AddVoice(Voice* voice);
void Mixer_RemoveVoice(Voice* voice);

// Listener state in effect and deferred. Under the lock.
ListenerParams& Mixer_Listener();
ListenerParams& Mixer_PendingListener();
bool& Mixer_ListenerPending();
// Applies every deferred 3D setting of the listener and the voices. Under the lock.
void Mixer_CommitDeferred();

// Master attenuation of the primary buffer. Under the lock.
void Mixer_SetMasterVolume(LONG volume);

// Output format (primary format), under the lock.
DWORD Mixer_OutputRate();
WORD Mixer_OutputChannels();
void Mixer_SetOutputFormat(DWORD rate, WORD channels);
// Back to the start state of a first DirectSound object: 44100 Hz stereo,
// full master volume, the default listener. Under the lock.
void Mixer_Reset();
// Frames rendered since the output started. Under the lock.
uint64_t Mixer_FramesRendered();

// Mixes into out (interleaved 16-bit, output channels). Takes the lock.
void Mixer_Render(int16_t* out, size_t frames);

// Gain of an attenuation in hundredths of a decibel (-10000 is silence).
float Mixer_Gain(LONG hundredthsDb);
// Left and right gains of a voice as it would be mixed now. Under the lock.
void Mixer_VoiceGains(const Voice& voice, float* left, float* right);

// ---- The output device --------------------------------------------------------

// Opens the output for one more DirectSound object (the named SDL device, or
// the default for null); false when no output can be had.
bool Output_Acquire(const char* deviceName);
void Output_Release();
// Changes the output format, reopening the device at it.
bool Output_Reformat(DWORD rate, WORD channels);
bool Output_IsOffline();
// Output devices: the default first. False when none can be listed.
bool Output_ListDevices(std::vector<std::string>* names, std::string* module);

} // namespace dsmix
