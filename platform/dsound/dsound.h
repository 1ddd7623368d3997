// DirectSound 8 as the game uses it, over our own software mixer: a primary
// buffer that sets the output format, secondary buffers with volume, pan,
// frequency, looping and 3D positions, and the listener. Output goes to an SDL
// audio device (SDL's dummy driver when the machine has none), or is rendered
// on request when the offline backend is in use (tests, benchmarks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/types.h"
#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

// ---- Wave formats -----------------------------------------------------------

#pragma pack(push, 1)
struct WAVEFORMAT {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec times nBlockAlign: 44100 Hz in 16-bit stereo gives 44100 * 4
    // = 176400.
    DWORD nAvgBytesPerSec;
    // Bytes in one frame, meaning one sample for every channel. For PCM it is nChannels *
    // wBitsPerSample / 8, so 4 for 16-bit stereo. Buffer offsets and lengths should stay multiples
    // of it, or channels and sample halves get mixed up.
    WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
};
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the extra format bytes that follow this structure, not the structure itself; plain
    // PCM has none.
    WORD cbSize;
};
#pragma pack(pop)
// The three sizes hold only under the 1-byte packing above. With natural alignment the DWORD
// members would pad WAVEFORMAT to 16 bytes and WAVEFORMATEX to 20, and headers copied straight
// from wave data would no longer line up.
static_assert(sizeof(WAVEFORMAT) == 14);
static_assert(sizeof(PCMWAVEFORMAT) == 16);
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;

constexpr WORD WAVE_FORMAT_PCM = 1;

// ---- Result codes -----------------------------------------------------------

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Sets the failure bit and the DirectSound facility above a decimal code: 50 is 0x32, so
// DSERR_INVALIDCALL becomes 0x88780032. The code must fit in the low 16 bits, or the OR would
// disturb the facility.
constexpr HRESULT MAKE_DSHRESULT(DWORD code) {
    return static_cast<HRESULT>(0x88780000u | code);
}

constexpr HRESULT DS_OK = S_OK;
// The top bit is clear, so this is a success code although it differs from DS_OK; a test for
// equality with DS_OK would take it for a failure. Its low part is 10, as in DSERR_ALLOCATED, and
// only the severity bit tells the two apart.
constexpr HRESULT DS_NO_VIRTUALIZATION = static_cast<HRESULT>(0x0878000Au);
constexpr HRESULT DSERR_ALLOCATED = MAKE_DSHRESULT(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MAKE_DSHRESULT(30);
// Several sound codes, like this one, are plain aliases of general COM results. Their values are
// identical, so a switch can't list both names, and the value alone doesn't show that a sound call
// produced it.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MAKE_DSHRESULT(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MAKE_DSHRESULT(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MAKE_DSHRESULT(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MAKE_DSHRESULT(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MAKE_DSHRESULT(130);
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DSERR_BUFFERLOST = MAKE_DSHRESULT(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MAKE_DSHRESULT(160);
constexpr HRESULT DSERR_UNINITIALIZED = MAKE_DSHRESULT(170);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_ACCESSDENIED = E_ACCESSDENIED;
constexpr HRESULT DSERR_BUFFERTOOSMALL = MAKE_DSHRESULT(180);
constexpr HRESULT DSERR_DS8_REQUIRED = MAKE_DSHRESULT(190);
constexpr HRESULT DSERR_SENDLOOP = MAKE_DSHRESULT(200);
constexpr HRESULT DSERR_BADSENDBUFFERGUID = MAKE_DSHRESULT(210);
constexpr HRESULT DSERR_FXUNAVAILABLE = MAKE_DSHRESULT(220);
constexpr HRESULT DSERR_OBJECTNOTFOUND = MAKE_DSHRESULT(4449);

// The DirectX name of a sound result code ("DSERR_INVALIDCALL"), for the log;
// "Unknown" for codes of no sound call.
const char* Plat_DsoundResultName(HRESULT result);

// ---- Flags and ranges ---------------------------------------------------------

constexpr DWORD DSSCL_NORMAL = 0x00000001;
constexpr DWORD DSSCL_PRIORITY = 0x00000002;
// The cooperative levels are numbers, not bits: 3 equals DSSCL_NORMAL | DSSCL_PRIORITY. Compare
// them with ==, since a mask test for DSSCL_PRIORITY also matches this level.
constexpr DWORD DSSCL_EXCLUSIVE = 0x00000003;
constexpr DWORD DSSCL_WRITEPRIMARY = 0x00000004;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
// The CTRL flags are chosen when a buffer is created. In DirectSound, using a control that wasn't
// asked for answers DSERR_CONTROLUNAVAIL, and 3D control can't be combined with DSBCAPS_CTRLPAN.
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_CTRLFX = 0x00000200;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x00040000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
// The location bits differ from those in DSBCAPS: 0x8 means hardware here but software there.
// Translate them one by one; never copy them from a buffer's capability flags.
constexpr DWORD DSBSTATUS_LOCHARDWARE = 0x00000008;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x00000010;
constexpr DWORD DSBSTATUS_TERMINATED = 0x00000020;

// With this flag Lock starts at the write cursor and ignores its offset argument;
// DSBLOCK_ENTIREBUFFER makes it ignore the byte count instead.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

// Volumes are hundredths of a decibel of attenuation: -600 is -6 dB, about half the amplitude, and
// -10000 is -100 dB, in effect silence. The maximum is 0, so a buffer can't be made louder than
// its samples.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
// Pan uses the same hundredths of a decibel. A negative value quietens the right channel, a
// positive one the left, and at the centre both play in full.
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
// Lies outside the range below on purpose: it asks for the rate in the buffer's own format. Handle
// it before any range check, or it would be rejected as below 100.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
// Two values up to this limit add up to at most 0x1FFFFFFE, so an offset plus a length within it
// can't overflow a DWORD.
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DSCAPS_PRIMARYMONO = 0x00000001;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x00000004;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x00000010;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x00000100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x00000400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x00000800;

constexpr DWORD DS3D_IMMEDIATE = 0x00000000;
constexpr DWORD DS3D_DEFERRED = 0x00000001;

constexpr DWORD DS3DMODE_NORMAL = 0x00000000;
constexpr DWORD DS3DMODE_HEADRELATIVE = 0x00000001;
constexpr DWORD DS3DMODE_DISABLE = 0x00000002;

// The smallest normal positive float, so a distance factor can be tiny but never zero.
constexpr float DS3D_MINDISTANCEFACTOR = 1.175494351e-38f;
constexpr float DS3D_MAXDISTANCEFACTOR = 3.402823466e+38f;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
// Nearer than the minimum distance a sound gets no louder. Beyond it, with a rolloff factor of 1,
// each doubling of distance halves the amplitude: with a minimum of 1, a source at 4 plays at a
// quarter.
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
constexpr DWORD DS3D_MINCONEANGLE = 0;
constexpr DWORD DS3D_MAXCONEANGLE = 360;
// A cone of 360 degrees covers every direction, so by default a source sounds the same whichever
// way it faces.
constexpr DWORD DS3D_DEFAULTCONEANGLE = DS3D_MAXCONEANGLE;
constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = DSBVOLUME_MAX;

// ---- Descriptions ---------------------------------------------------------------

struct DSBUFFERDESC {
    // The caller fills this in with sizeof before the call. No size is asserted for this structure
    // because the format pointer makes it depend on the target: 36 bytes with 32-bit pointers, 40
    // with 64-bit ones.
    DWORD dwSize;
    DWORD dwFlags;
    // In DirectSound a primary buffer is described with zero here and a null format; its format is
    // set afterwards through SetFormat.
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20);

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96);

struct DS3DBUFFER {
    DWORD dwSize;
    // Position and velocity are in the listener's distance units, and velocity is in those units
    // per second. It only feeds the Doppler shift; setting it doesn't move the source.
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
// The same size as DS3DBUFFER, so dwSize can't reveal that one structure was passed in place of
// the other.
static_assert(sizeof(DS3DLISTENER) == 64);

// ---- Interface identifiers -------------------------------------------------------

constexpr IID IID_IDirectSound8 = {
    0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
// This identifier and those of the 3D listener and 3D buffer differ only in the first field (85,
// 84, 86 at its end), so a comparison must cover that field.
constexpr IID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Separate from the base buffer's identifier even though the class adds no methods, so
// QueryInterface has to recognise both.
constexpr IID IID_IDirectSoundBuffer8 = {
    0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
constexpr IID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr IID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr IID IID_IDirectSound3DListener8 = IID_IDirectSound3DListener;
constexpr IID IID_IDirectSound3DBuffer8 = IID_IDirectSound3DBuffer;

// ---- Interfaces -----------------------------------------------------------------

class IDirectSoundBuffer : public IUnknown {
  public:
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    // Both results are byte offsets into the buffer. Data between the play and write cursors is
    // already committed to output, so new samples belong from the write cursor onward.
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // The buffer is circular, so a range past its end comes back in two pieces. Locking 300 bytes
    // at offset 900 of a 1000-byte buffer gives 100 bytes at 900 through ptr1 and 200 at the start
    // through ptr2. Without a wrap the second piece is null with zero bytes.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, DWORD* bytes1, LPVOID* ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    // Stopping keeps the current position, and a later Play goes on from there; call
    // SetCurrentPosition(0) to start again from the beginning.
    virtual HRESULT Stop() = 0;
    // Takes the pointers that Lock returned, with the byte counts really written, which may be
    // smaller than those locked.
    virtual HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) = 0;
    // Brings back the memory of a lost buffer but not its samples, which the caller must write
    // again.
    virtual HRESULT Restore() = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// The version-8 buffer adds effects, which the game never asks for.
class IDirectSoundBuffer8 : public IDirectSoundBuffer {};
using LPDIRECTSOUNDBUFFER8 = IDirectSoundBuffer8*;

class IDirectSound3DBuffer : public IUnknown {
  public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT GetMaxDistance(float* distance) = 0;
    virtual HRESULT GetMinDistance(float* distance) = 0;
    virtual HRESULT GetMode(DWORD* mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    // In head-relative mode the position is measured from the listener and so moves with it; the
    // disabled mode plays the sound without 3D processing.
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
};
using IDirectSound3DBuffer8 = IDirectSound3DBuffer;
using LPDIRECTSOUND3DBUFFER = IDirectSound3DBuffer*;

class IDirectSound3DListener : public IUnknown {
  public:
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT GetDistanceFactor(float* factor) = 0;
    virtual HRESULT GetDopplerFactor(float* factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetRolloffFactor(float* factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    // Metres per game unit: a world measured in feet would use 0.3048.
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                   float topZ, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    // Applies the settings made with DS3D_DEFERRED together, so listener and sources move in one
    // step. Until this call, deferred values have no audible effect.
    virtual HRESULT CommitDeferredSettings() = 0;
};
using IDirectSound3DListener8 = IDirectSound3DListener;
using LPDIRECTSOUND3DLISTENER = IDirectSound3DListener*;

class IDirectSound8 : public IUnknown {
  public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer,
                                      IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    // In DirectSound the duplicate shares the original's sample memory but has its own position,
    // volume and play state, so writing samples through either changes what both play.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
    // Call this after creating the object and before playing buffers. In DirectSound, changing the
    // primary format needs at least DSSCL_PRIORITY.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
using LPDIRECTSOUND8 = IDirectSound8*;

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

// A null device GUID opens the default device.
HRESULT DirectSoundCreate8(const GUID* device, LPDIRECTSOUND8* object, IUnknown* outer);
// The primary driver first (no GUID), then every output device.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);

// ---- Backends (platform helpers) ---------------------------------------------------

// The real backend plays through SDL audio; a named SDL driver may be forced
// (null: SDL's choice, falling back to "dummy" when no device opens). The
// offline backend has no device: Plat_DsoundRender produces the output.
// Switching is refused (false) while a DirectSound object exists.
bool Plat_DsoundUseSdlBackend(const char* driver);
// Call this before DirectSoundCreate8. Playback then advances by the frames requested from
// Plat_DsoundRender rather than with a device's clock.
bool Plat_DsoundUseOfflineBackend();
// Mixes the next frames into out (interleaved 16-bit, the primary format's
// channel count) and moves every playing buffer on. Offline backend only;
// answers the frames written.
size_t Plat_DsoundRender(int16_t* out, size_t frames);
// The output's rate and channels (the primary format).
void Plat_DsoundOutputFormat(DWORD* rate, WORD* channels);
// Whether the real backend runs on SDL's dummy driver (no sound device).
bool Plat_DsoundIsSilentDevice();
