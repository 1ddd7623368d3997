// The mixer's output: an SDL audio device whose callback pulls the mix, or
// nothing at all for the offline backend. A machine without a sound device
// plays on SDL's dummy driver, so the game runs the same, silently.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/dsound/mixer.h"
#include "platform/win32/debug.h"

namespace dsmix {

namespace {

// A device of 0 means closed, and it stays 0 on the offline backend. The backend choice can change
// only while refs is 0.
struct OutputState {
    bool offline = false;
    std::string forcedDriver; // empty: SDL's choice
    int refs = 0;
    bool sdlUp = false;
    bool dummy = false;
    SDL_AudioDeviceID device = 0;
    std::string deviceName; // empty: the default device
};

OutputState& Out() {
    static OutputState state;
    return state;
}

void Report(const char* what) {
    char line[512];
    // Reads SDL's last error, so it must run right after the failing call, before another SDL call
    // replaces the text.
    std::snprintf(line, sizeof line, "DirectSound: %s: %s\r\n", what, SDL_GetError());
    OutputDebugStringA(line);
}

void Callback(void*, Uint8* stream, int len) {
    // The device was opened with the mixer's channel count, which changes only
    // while the device is closed.
    const WORD channels = Mixer_OutputChannels();
    // From bytes to frames at two bytes a sample: 4096 bytes of stereo are 1024 frames. The render
    // takes the mixer lock itself, so it must not be held here.
    Mixer_Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2u * channels));
}

bool StartSdl() {
    OutputState& o = Out();
    if (o.sdlUp) return true;
    // Null leaves the choice of driver to SDL.
    const char* driver = o.forcedDriver.empty() ? nullptr : o.forcedDriver.c_str();
    if (SDL_AudioInit(driver) == 0) {
        o.sdlUp = true;
        // Checked by name because the dummy driver can also come from a forced choice, not just
        // from StartDummy.
        o.dummy = SDL_strcmp(SDL_GetCurrentAudioDriver(), "dummy") == 0;
        return true;
    }
    Report("SDL_AudioInit");
    return false;
}

void StopSdl() {
    OutputState& o = Out();
    // Harmless when SDL audio is down, so failure paths can call it without checking.
    if (!o.sdlUp) return;
    SDL_AudioQuit();
    o.sdlUp = false;
    o.dummy = false;
}

bool StartDummy() {
    // SDL has one current audio driver, so the old one must go before the dummy can take its
    // place.
    StopSdl();
    if (SDL_AudioInit("dummy") != 0) {
        Report("SDL_AudioInit(dummy)");
        return false;
    }
    Plat_LogLine("DirectSound: no sound device; the mixer runs silently");
    Out().sdlUp = true;
    Out().dummy = true;
    return true;
}

SDL_AudioDeviceID OpenDevice() {
    OutputState& o = Out();
    SDL_AudioSpec want{};
    {
        // The scope ends before the device is opened, so SDL is never called with the mixer
        // locked.
        auto lock = Mixer_Lock();
        want.freq = static_cast<int>(Mixer_OutputRate());
        want.channels = static_cast<Uint8>(Mixer_OutputChannels());
    }
    want.format = AUDIO_S16SYS;
    // In frames: about 23 ms at 44100 Hz.
    want.samples = 1024;
    want.callback = Callback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes.
    const char* name = o.deviceName.empty() || o.dummy ? nullptr : o.deviceName.c_str();
    // A stored device name means nothing to the dummy driver, so there the default is opened
    // instead.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (id == 0) Report("SDL_OpenAudioDevice");
    return id;
}

} // namespace

bool Output_Acquire(const char* deviceName) {
    OutputState& o = Out();
    if (o.refs == 0) {
        // The first user starts from the default format, and this has to come before OpenDevice,
        // which reads the rate and channels from the mixer.
        auto lock = Mixer_Lock();
        Mixer_Reset();
    }
    // Later users share the device that is already open; their device name is not looked at.
    if (o.offline || o.refs > 0) {
        ++o.refs;
        return true;
    }
    o.deviceName = deviceName ? deviceName : "";
    if (!StartSdl() && !StartDummy()) return false;
    o.device = OpenDevice();
    // The driver started but its device would not open: fall back to the dummy and try once more.
    // If the dummy was already in use, there is nothing left to try.
    if (o.device == 0 && !o.dummy) {
        if (!StartDummy()) return false;
        o.device = OpenDevice();
    }
    if (o.device == 0) {
        // No reference has been counted, so the next attempt begins from scratch.
        StopSdl();
        return false;
    }
    // SDL opens devices paused; the callback starts pulling from here on.
    SDL_PauseAudioDevice(o.device, 0);
    ++o.refs;
    return true;
}

void Output_Release() {
    OutputState& o = Out();
    // Surplus releases are ignored, so the count never goes below zero.
    if (o.refs <= 0) return;
    if (--o.refs > 0 || o.offline) return;
    if (o.device) SDL_CloseAudioDevice(o.device);
    o.device = 0;
    StopSdl();
}

bool Output_Reformat(DWORD rate, WORD channels) {
    OutputState& o = Out();
    if (o.device) {
        // Closing waits for a running callback, so the format never changes under it.
        SDL_CloseAudioDevice(o.device);
        o.device = 0;
    }
    {
        auto lock = Mixer_Lock();
        Mixer_SetOutputFormat(rate, channels);
    }
    // With no user the format is only stored, and the next first Output_Acquire resets it.
    if (o.offline || o.refs == 0) return true;
    o.device = OpenDevice();
    // The references stay counted with the device closed; Output_Release copes with that.
    if (o.device == 0) return false;
    SDL_PauseAudioDevice(o.device, 0);
    return true;
}

bool Output_IsOffline() {
    return Out().offline;
}

bool Output_ListDevices(std::vector<std::string>* names, std::string* module) {
    OutputState& o = Out();
    names->clear();
    if (o.offline) {
        names->push_back("Offline Renderer");
        *module = "offline";
        return true;
    }
    // Listing needs SDL audio up. If it was down, it is started just for this and stopped again
    // below.
    const bool temporary = !o.sdlUp;
    if (temporary && !StartSdl()) return false;
    *module = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    char* defaultName = nullptr;
    SDL_AudioSpec spec{};
    // SDL allocates the name, so it is freed after the copy. Failure here is no error: the list
    // then simply begins with the enumerated devices.
    if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName) {
        names->push_back(defaultName);
        SDL_free(defaultName);
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name) continue;
        // The default device turns up again in the enumeration; comparing with the first entry
        // keeps it from being listed twice.
        if (!names->empty() && (*names)[0] == name) continue;
        names->push_back(name);
    }
    if (temporary) StopSdl();
    return true;
}

} // namespace dsmix

bool Plat_DsoundUseSdlBackend(const char* driver) {
    auto& o = dsmix::Out();
    // Refused while output is in use. The driver takes effect when SDL audio is next started.
    if (o.refs > 0) return false;
    o.offline = false;
    o.forcedDriver = driver ? driver : "";
    return true;
}

bool Plat_DsoundUseOfflineBackend() {
    auto& o = dsmix::Out();
    if (o.refs > 0) return false;
    o.offline = true;
    return true;
}

bool Plat_DsoundIsSilentDevice() {
    // The dummy flag is set only while SDL audio is up, so before the first acquire an SDL backend
    // answers false.
    return dsmix::Out().offline || dsmix::Out().dummy;
}

size_t Plat_DsoundRender(int16_t* out, size_t frames) {
    // Rendering by hand is for the offline backend only: with SDL, the callback already pulls the
    // mix, and a second reader would take frames from it. The buffer must hold frames times the
    // channel count.
    if (!dsmix::Out().offline || !out) return 0;
    dsmix::Mixer_Render(out, frames);
    return frames;
}

void Plat_DsoundOutputFormat(DWORD* rate, WORD* channels) {
    auto lock = dsmix::Mixer_Lock();
    if (rate) *rate = dsmix::Mixer_OutputRate();
    if (channels) *channels = dsmix::Mixer_OutputChannels();
}
