/*
 * Loads sound files into DirectSound buffers and keeps them in one list that reuses, duplicates
 * and evicts them. A play request first looks for an idle entry by name; failing that, it makes a
 * new entry, trims old ones and appends the new one. The chosen entry places its buffer in 3D,
 * rewinds it and starts it, and a successful start moves it to the back of the list. Both the
 * search and the trimming rely on that order. The cache owns its entries through raw pointers, and
 * an entry with a buffer holds one reference on it.
 */
#include "sprite/BillboardSound.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/media/DirectSound.h"
#include "platform/win32/mbstring.h"

namespace {

// The description a sound placed only by a position is given; DirectSound's
// defaults apart from the position and the mode.
DS3DBUFFER& PositionParameters() {
    // Built once, on the first positioned play, and shared from then on: Play rewrites the
    // position and mode in place, and the other values stay as set here.
    static DS3DBUFFER parameters = [] {
        DS3DBUFFER p{};
        p.dwSize = sizeof(DS3DBUFFER);
        p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
        p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
        p.vConeOrientation = {0, 0, 1};
        p.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
        p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
        p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
        p.dwMode = DS3DMODE_NORMAL;
        return p;
    }();
    return parameters;
}

} // namespace

// ---- BillboardSound ---------------------------------------------------------

BillboardSound::BillboardSound(const char* path) {
    if (!path || !path[0]) return;
    // 3D control is tried first because it can only be asked for when the buffer is created.
    // DirectSound refuses it for data with more than one channel, so such files end up in the
    // second attempt.
    if (SUCCEEDED(DS_LoadSound(path, &Sound, BILLBOARD_SOUND_3D_FLAGS, 0)) && Sound) {
        Has3D = true;
    } else {
        Sound = nullptr;
        if (FAILED(DS_LoadSound(path, &Sound, DSBCAPS_CTRLVOLUME, 0))) Sound = nullptr;
    }
    Name = path;
}

BillboardSound::BillboardSound(const BillboardSound& other)
    : Name(other.Name), Sound(other.Sound), Has3D(other.Has3D) {
    // Both entries now drive the same buffer, so stopping or destroying one also silences the
    // other.
    if (Sound) ++Sound->refCount;
}

BillboardSound::~BillboardSound() {
    if (!Sound) return;
    Sound->Stop();
    Sound->Release();
}

bool BillboardSound::Play(int32_t volume, const DS3DBUFFER* parameters, const D3DXVECTOR3* position) {
    if (!Sound || !Sound->buffer) return false;
    if (Has3D) {
        IDirectSound3DBuffer* placement = nullptr;
        // The query adds a reference, given back below once the placement is set. If it fails, the
        // sound still plays, just without being placed.
        if (SUCCEEDED(Sound->buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                    reinterpret_cast<void**>(&placement))) &&
            placement) {
            if (parameters) {
                placement->SetAllParameters(parameters, DS3D_IMMEDIATE);
            } else if (position) {
                DS3DBUFFER& p = PositionParameters();
                p.vPosition = {position->x, position->y, position->z};
                p.dwMode = DS3DMODE_NORMAL;
                placement->SetAllParameters(&p, DS3D_IMMEDIATE);
            } else {
                // A reused buffer keeps the mode of its last play, so without this a sound once
                // placed in the scene would stay there.
                placement->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE);
            }
            placement->Release();
        }
    }
    // Playing a buffer that is already running would merely let it carry on, so it is stopped and
    // rewound to be heard from the start.
    Sound->Stop();
    Sound->buffer->SetCurrentPosition(0);
    // DirectSound counts volume as attenuation in hundredths of a decibel, from -10000 (silent) to
    // 0 (full). A volume of 7500 gives -2500, which is 25 dB down; 10000 gives 0.
    Sound->SetVolume(volume * 10000 / 10000 - 10000);
    return SUCCEEDED(Sound->Play(0));
}

void BillboardSound::Stop() {
    if (Sound) Sound->Stop();
}

BillboardSound* BillboardSound::Duplicate() const {
    if (!Sound || !DirectSoundInstance) return nullptr;
    DSSound* copy = nullptr;
    // Success is judged by the pointer, which starts as null, and not by the call's result.
    DirectSoundInstance->DuplicateBuffer(Sound, &copy);
    if (!copy) return nullptr;
    BillboardSound* entry = new (std::nothrow) BillboardSound();
    if (!entry) {
        copy->Release();
        return nullptr;
    }
    entry->Name = Name;
    entry->Sound = copy;
    entry->Has3D = Has3D;
    return entry;
}

bool BillboardSound::IsFree() const {
    if (!Sound || !Sound->buffer) return true;
    DWORD status = 0;
    // A status that cannot be read counts as busy, so such an entry is not handed out for reuse
    // and Trim takes it only in its second pass.
    return SUCCEEDED(Sound->buffer->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING);
}

double BillboardSound::GetLength() const {
    if (!Sound || !Sound->buffer) return 0;
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    WAVEFORMATEX format{};
    if (FAILED(Sound->buffer->GetCaps(&caps)) ||
        FAILED(Sound->buffer->GetFormat(&format, sizeof format, nullptr)) || format.nAvgBytesPerSec == 0)
        return 0;
    // The cast keeps the fraction: 88200 bytes at 176400 bytes per second give 0.5, where integer
    // division would give 0.
    return static_cast<double>(caps.dwBufferBytes) / format.nAvgBytesPerSec;
}

// ---- BillboardSoundCache ----------------------------------------------------

BillboardSoundCache::BillboardSoundCache(const int* volume, int32_t capacity)
    : Volume(volume), Capacity(capacity) {}

BillboardSoundCache::~BillboardSoundCache() {
    Clear();
}

BillboardSound* BillboardSoundCache::Find(const char* path, bool wantFree,
                                          BillboardSound** firstMatch) const {
    BillboardSound* match = nullptr;
    if (path)
        for (BillboardSound* entry : Sounds)
            if (entry->GetSound() && Plat_MbsICmp(entry->GetName().c_str(), path) == 0) {
                match = entry;
                break;
            }
    // The match is reported even when it is busy; GetSound needs it then as the source for a
    // duplicate. Played entries move to the back, so of several with one name the first is the one
    // played longest ago and the likeliest to have finished.
    if (firstMatch) *firstMatch = match;
    if (wantFree && match && !match->IsFree()) return nullptr;
    return match;
}

BillboardSound* BillboardSoundCache::GetSound(const char* path) {
    BillboardSound* busy = nullptr;
    if (BillboardSound* free = Find(path, true, &busy)) return free;

    BillboardSound* entry = nullptr;
    if (busy && !NoDuplicate) {
        entry = busy->Duplicate();
        // One failed duplication turns duplication off for the whole cache, until SetNoDuplicate
        // allows it again; this request and later ones load the file afresh.
        if (!entry) NoDuplicate = true;
    }
    if (!entry) {
        entry = new (std::nothrow) BillboardSound(path);
        if (entry && !entry->GetSound()) {
            delete entry;
            entry = nullptr;
        }
    }
    // Nothing to add: the kept sounds stay.
    if (!entry) return nullptr;
    // Trimming has to wait until the new entry exists, because it may delete the busy entry that
    // was just duplicated.
    Trim();
    try {
        Sounds.push_back(entry);
    } catch (const std::bad_alloc&) {
        delete entry;
        return nullptr;
    }
    return entry;
}

void BillboardSoundCache::Trim() {
    const auto count = static_cast<int64_t>(Sounds.size());
    // One place is kept for the entry about to be added: with capacity 4 and 4 entries, 4 + 1 - 4
    // = 1 must go. With capacity 0 or less, all of them go.
    int64_t excess = Capacity > 0 ? (count >= Capacity ? count + 1 - Capacity : 0) : count;
    // Sounds that have finished go first, then the oldest whatever they play.
    for (auto it = Sounds.begin(); excess > 0 && it != Sounds.end();) {
        if ((*it)->IsFree()) {
            delete *it;
            it = Sounds.erase(it);
            --excess;
        } else {
            ++it;
        }
    }
    while (excess > 0 && !Sounds.empty()) {
        delete Sounds.front();
        Sounds.erase(Sounds.begin());
        --excess;
    }
}

bool BillboardSoundCache::Play(const char* path, const DS3DBUFFER* parameters, const D3DXVECTOR3* position,
                               BillboardSound** out) {
    if (out) *out = nullptr;
    // Checked before anything is loaded, so a bad position neither evicts an entry nor reaches
    // DirectSound.
    if (position &&
        (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z)))
        return false;
    BillboardSound* entry = GetSound(path);
    if (!entry) return false;
    const int32_t volume = Volume ? *Volume : SoundVolume;
    if (!entry->Play(volume, parameters, position)) return false;
    const auto it = std::find(Sounds.begin(), Sounds.end(), entry);
    // Moves the entry to the back and keeps the others in order: playing A in A, B, C leaves B, C,
    // A. A play that fails leaves the order alone.
    if (it != Sounds.end()) std::rotate(it, it + 1, Sounds.end());
    // The cache still owns this entry; a later Trim or Clear deletes it, so the caller must not
    // keep it beyond that.
    if (out) *out = entry;
    return true;
}

bool BillboardSoundCache::IsAnyPlaying() const {
    for (const BillboardSound* entry : Sounds)
        if (!entry->IsFree()) return true;
    return false;
}

void BillboardSoundCache::Clear() {
    std::vector<BillboardSound*> taken;
    // The list is already empty while the entries are being destroyed.
    taken.swap(Sounds);
    for (BillboardSound* entry : taken)
        delete entry;
}

void BillboardSoundCache::Dump() const {
    for (const BillboardSound* entry : Sounds)
        Log_Printf(" %s", entry->GetName().c_str());
}
