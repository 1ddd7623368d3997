/*
 * Presents a fixed audio mixer: one device with one stereo speakers destination, one wave source
 * feeding it, and no controls on either line. A caller usually opens the device, asks for its
 * lines, then asks for a line's controls and gets an empty list. Queries name the mixer by device
 * id 0 or by an open handle, so opening first is optional. The list of open handles is the only
 * state that changes, and one mutex guards it; line data is written afresh from constants on each
 * query.
 */
#include "platform/mci/mixer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kMixerName = "Speakers";
// Both the count reported in the device capabilities and the bound for destination indexes in line
// queries, so index 0 is the only one accepted.
constexpr DWORD kDestinations = 1;
// Line ids as the system numbers them: destination in the low word, source in
// the high word, 0xFFFF there for the destination itself.
constexpr DWORD kSpeakersLineId = 0xFFFF0000u;
// Source 0 of destination 0, so both words are zero. Zero is therefore a real line id here, not a
// mark for "no line".
constexpr DWORD kWaveLineId = 0x00000000u;

// The address of this object is the handle that callers receive.
struct MixerHandle {
    UINT device;
};

std::mutex g_lock;
// Holding pointers keeps each handle's address fixed when the vector grows or an earlier entry is
// erased.
std::vector<std::unique_ptr<MixerHandle>> g_open;

// The caller must hold g_lock. The handle is only compared with the list and never dereferenced,
// so a null or unknown value just gives false.
bool IsOpen(HMIXER handle) {
    for (const auto& h : g_open)
        if (reinterpret_cast<HMIXER>(h.get()) == handle) return true;
    return false;
}

// The mixer named by an object argument: a device id or an open handle.
bool ValidObject(HMIXEROBJ object, DWORD flags) {
    // The lock is taken here and std::mutex is not recursive, so callers must not already hold
    // g_lock.
    if (flags & MIXER_OBJECTF_HANDLE) {
        std::lock_guard<std::mutex> lock(g_lock);
        return IsOpen(object);
    }
    return reinterpret_cast<UINT_PTR>(object) == 0;
}

// Cuts a name that is too long and still ends it with a null, as long as size is not 0. Callers
// pass sizeof of the array member itself; a pointer there would give the wrong size.
void CopyName(CHAR* dest, size_t size, const char* text) {
    std::snprintf(dest, size, "%s", text);
}

// Overwrites the selector fields that the query was made with, so callers must finish reading them
// first. cbStruct is left as the caller set it.
void FillSpeakers(MIXERLINEA* line) {
    line->dwDestination = 0;
    line->dwSource = 0;
    line->dwLineID = kSpeakersLineId;
    line->fdwLine = MIXERLINE_LINEF_ACTIVE;
    line->dwUser = 0;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    line->cChannels = 2;
    // Must match the number of sources that the source query accepts: one connection means
    // dwSource 0 is the only valid index.
    line->cConnections = 1;
    line->cControls = 0;
    CopyName(line->szShortName, sizeof line->szShortName, "Speakers");
    CopyName(line->szName, sizeof line->szName, "Speakers");
    line->Target = {};
    line->Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    CopyName(line->Target.szPname, sizeof line->Target.szPname, kMixerName);
}

void FillWave(MIXERLINEA* line) {
    line->dwDestination = 0;
    line->dwSource = 0;
    line->dwLineID = kWaveLineId;
    line->fdwLine = MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE;
    line->dwUser = 0;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    line->cChannels = 2;
    line->cConnections = 0;
    line->cControls = 0;
    CopyName(line->szShortName, sizeof line->szShortName, "Wave");
    CopyName(line->szName, sizeof line->szName, "Wave");
    line->Target = {};
    line->Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    CopyName(line->Target.szPname, sizeof line->Target.szPname, kMixerName);
}

} // namespace

UINT mixerGetNumDevs() {
    return 1;
}

MMRESULT mixerOpen(HMIXER* mixer, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    if (deviceId != 0) return MMSYSERR_BADDEVICEID;
    std::lock_guard<std::mutex> lock(g_lock);
    // Every open adds its own entry, so two opens give two different handles and each needs its
    // own close.
    g_open.push_back(std::make_unique<MixerHandle>(MixerHandle{deviceId}));
    *mixer = reinterpret_cast<HMIXER>(g_open.back().get());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = g_open.begin(); it != g_open.end(); ++it) {
        if (reinterpret_cast<HMIXER>(it->get()) == mixer) {
            // Erasing frees the handle object and invalidates the iterator, so the loop must
            // return at once.
            g_open.erase(it);
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetDevCapsA(UINT_PTR deviceId, MIXERCAPSA* caps, UINT size) {
    if (!caps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
    // Id 0 needs no lock or lookup. An open handle is a non-null pointer, so it cannot be mistaken
    // for that id.
    if (deviceId != 0) {
        // A handle names its device as well.
        std::lock_guard<std::mutex> lock(g_lock);
        if (!IsOpen(reinterpret_cast<HMIXER>(deviceId))) return MMSYSERR_BADDEVICEID;
    }
    *caps = {};
    CopyName(caps->szPname, sizeof caps->szPname, kMixerName);
    caps->cDestinations = kDestinations;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
    // The size must match exactly, and it is checked before any other field is read.
    if (!line || line->cbStruct != sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    if (!ValidObject(mixer, flags))
        return (flags & MIXER_OBJECTF_HANDLE) ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (line->dwDestination >= kDestinations) return MMSYSERR_INVALPARAM;
        FillSpeakers(line);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
        // For example, destination 0 with source 0 gives the wave line, while source 1 fails.
        if (line->dwDestination >= kDestinations || line->dwSource >= 1) return MIXERR_INVALLINE;
        FillWave(line);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID:
        if (line->dwLineID == kSpeakersLineId) {
            FillSpeakers(line);
            return MMSYSERR_NOERROR;
        }
        if (line->dwLineID == kWaveLineId) {
            FillWave(line);
            return MMSYSERR_NOERROR;
        }
        return MIXERR_INVALLINE;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
            FillSpeakers(line);
            return MMSYSERR_NOERROR;
        }
        if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
            FillWave(line);
            return MMSYSERR_NOERROR;
        }
        return MIXERR_INVALLINE;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
    if (!controls || controls->cbStruct != sizeof(MIXERLINECONTROLSA)) return MMSYSERR_INVALPARAM;
    if (!ValidObject(mixer, flags))
        return (flags & MIXER_OBJECTF_HANDLE) ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL:
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
        if (controls->dwLineID != kSpeakersLineId && controls->dwLineID != kWaveLineId)
            return MIXERR_INVALLINE;
        if ((flags & MIXER_GETLINEINFOF_QUERYMASK) == MIXER_GETLINECONTROLSF_ALL) {
            // No line has controls: an empty list.
            controls->cControls = 0;
            return MMSYSERR_NOERROR;
        }
        // Asking for one type on a valid line is an error, whereas asking for all controls
        // succeeds with a count of 0.
        return MIXERR_INVALCONTROL;
    case MIXER_GETLINECONTROLSF_ONEBYID:
        return MIXERR_INVALCONTROL;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    if (!details || details->cbStruct != sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
    if (!ValidObject(mixer, flags))
        return (flags & MIXER_OBJECTF_HANDLE) ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    // No line has a control, so every control id is refused once the structure and mixer pass, and
    // details is left unchanged.
    return MIXERR_INVALCONTROL;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    if (!details || details->cbStruct != sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
    if (!ValidObject(mixer, flags))
        return (flags & MIXER_OBJECTF_HANDLE) ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    return MIXERR_INVALCONTROL;
}
