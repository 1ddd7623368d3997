// Background music: numbered WAV files streamed through one looping sound
// buffer by a worker thread (device type 1), or audio CD tracks played through
// MCI (device type 2). The program talks to one hidden window "MUSIC" through
// the messages below; a 50 ms window timer runs the volume fades.
#pragma once

#include <atomic>

#include "platform/win32/types.h"

class DSSound;

constexpr UINT MUSICMSG_PLAY = 1024;     // wParam mode; lParam file name (PCM) or disc track (CD)
constexpr UINT MUSICMSG_STOP = 1025;     //
constexpr UINT MUSICMSG_PAUSE = 1026;    // wParam 1 pause, 0 resume
constexpr UINT MUSICMSG_VOLUME = 1027;   // wParam 0..10000
constexpr UINT MUSICMSG_POSITION = 1028; // returns ms since playback started, 0 when stopped or paused

constexpr UINT_PTR MUSIC_FADE_TIMER = 2;

enum : int {
    MUSIC_DEVICE_PCM = 1,
    MUSIC_DEVICE_CD = 2,
};

enum : int {
    MUSIC_MODE_ONCE = 0,
    MUSIC_MODE_LOOP = 1,
    MUSIC_MODE_INTRO_LOOP = 2,
};

// The player's state. Kept in one record so that its current volume never
// meets the stored option of the same name. The fields the stream thread
// shares with the window procedure are atomic.
struct MusicPlayerState {
    HWND MusicWindow = nullptr;
    int MusicDeviceType = 0;
    std::atomic<int> MusicEnabled{0};
    std::atomic<int> MusicRunning{0};
    std::atomic<int> MusicPaused{0};
    std::atomic<int> MusicMode{0};
    std::atomic<DWORD> MusicStartTime{0};
    std::atomic<int> MusicVolume{10000};
    int MusicTargetVolume = 10000;
    float FadeValue = 0.0f;
    float FadeStep = 0.0f;
    char RequestName[MAX_PATH] = {};
};

extern MusicPlayerState Music;

bool Music_Create(HWND owner, int deviceType);
void Music_Destroy();
LRESULT Music_Play(int track, const char* fileName, int mode, bool start);
LRESULT Music_Stop();
void Music_Pause(int flag);
void Music_SetVolume(int volume);
void Music_FadeTo(int milliseconds, int target);
bool Music_IsFading();
bool Music_IsEnabled();
bool Music_IsPlaying();
int Music_GetMode();
DWORD Music_GetPosition();
bool Music_ProbeDrive(const char* driveRoot);
DWORD Music_GetWaveDataSize(const char* fileName);

// The current stream file name (the loop file's once an intro has passed);
// empty when nothing streams.
void Music_GetStreamName(char* out, int size);
// DirectSound attenuation for a volume of 0..10000.
LONG Music_VolumeToAttenuation(int volume);

// For tests: the stream's sound (null when none), the stream thread's write
// cursor as of its last refill, whether a stream thread exists, and a call
// the thread makes at the start of each pass (null for none).
DSSound* Music_StreamSound();
DWORD Music_StreamWriteCursor();
bool Music_StreamThreadExists();
void Music_SetStreamPassHook(void (*hook)());
