// The DirectSound objects: the device, its primary buffer (which is also the
// 3D listener) and secondary buffers (which are also their own 3D interface,
// as one COM object). Their state lives in the mixer's voices, under its lock.
#include "platform/dsound/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/dsound/mixer.h"
#include "platform/win32/window.h"

using namespace dsmix;

namespace {

// Puts the DirectSound 8 interfaces on top of a software mixer. DirectSoundCreate8 acquires the
// output and returns a device, which makes one shared primary buffer and any number of secondary
// buffers. A secondary buffer embeds a voice that is registered with the mixer for as long as the
// buffer lives, and its settings are written into that voice under the mixer lock. Buffers hold a
// reference on their device, so the output is released only after the last of them is gone.
// Deferred 3D settings collect in a pending copy until the listener commits them.
constexpr const char* kPrimaryDescription = "Primary Sound Driver";
// Primary buffer length in frames, as a device reports its ring.
constexpr DWORD kPrimaryFrames = 8192;
// How far the write cursor runs ahead of the play cursor.
constexpr DWORD kWriteLeadMs = 15;

// NaN and the infinities are stopped here, before they reach the 3D settings shared with the
// mixer. An infinite distance, for one, would pass a plain greater-than-zero test.
bool Finite(float v) {
    return std::isfinite(v);
}
bool Finite(float x, float y, float z) {
    return Finite(x) && Finite(y) && Finite(z);
}
bool Finite(const D3DVECTOR& v) {
    return Finite(v.x, v.y, v.z);
}

// The block size must match the other fields exactly: 16-bit stereo needs 4, 8-bit mono needs 1.
// Later code divides by it, and this test keeps it above zero. The average byte rate is not
// compared; the buffer works out its own.
bool ValidPcm(const WAVEFORMATEX* f) {
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f->nChannels < 1 || f->nChannels > 2) return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// Rounds down to whole frames before turning them into bytes, so the lead never splits a frame. At
// 44100 Hz with 4-byte frames it is 661 frames, or 2644 bytes.
DWORD WriteLead(DWORD frequency, WORD blockAlign) {
    return static_cast<DWORD>(static_cast<uint64_t>(frequency) * kWriteLeadMs / 1000) * blockAlign;
}

// A device GUID from a device name, the same in every enumeration.
GUID DeviceGuid(const std::string& name) {
    // Two running hashes over the same bytes fill the 16 bytes of the GUID: h1 supplies Data1 to
    // Data3 and h2 supplies Data4. The result depends on the name alone, which lets
    // DirectSoundCreate8 find a device again by hashing the names anew.
    uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
    for (unsigned char c : name) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 0x100000001B3ull + 0x7F4A7C15;
    }
    GUID g{};
    g.Data1 = static_cast<DWORD>(h1);
    g.Data2 = static_cast<WORD>(h1 >> 32);
    // The top four bits are forced to 4, the version mark of a random GUID; only 12 bits of the
    // hash survive in this field.
    g.Data3 = static_cast<WORD>((h1 >> 48) & 0x0FFF) | 0x4000;
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<BYTE>(h2 >> (8 * i));
    // Sets the top two bits to binary 10, the standard GUID variant, so this byte lies between
    // 0x80 and 0xBF.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

// Declared ahead because the buffers point at their device while the device creates buffers.
// Buffer methods that call into the device are therefore defined after its class.
class SoundDevice;

// Shared reference counting of the objects here.
class RefBase {
  protected:
    ULONG AddRefImpl() { return ++refs_; }
    // The new count is kept in n because Destroy frees the object; reading refs_ after that would
    // touch freed memory.
    ULONG ReleaseImpl() {
        ULONG n = --refs_;
        if (n == 0) Destroy();
        return n;
    }
    // Virtual so that each class can undo its ties to the mixer, the output or the device before
    // it deletes itself.
    virtual void Destroy() = 0;
    virtual ~RefBase() = default;
    // Starts at 1: the pointer handed to the creator already counts as a reference.
    std::atomic<ULONG> refs_{1};
};

// Applies one 3D setting now or at the next commit.
template <typename Params, typename Setter>
void Apply3D(Params& current, Params& pending, bool& hasPending, DWORD apply, Setter set) {
    if (apply == DS3D_DEFERRED) {
        // The first deferred change copies all current settings, so fields that nobody defers keep
        // their values when the whole set is committed. Later deferred changes add to the same
        // copy.
        if (!hasPending) {
            pending = current;
            hasPending = true;
        }
        set(pending);
    } else {
        set(current);
        // An immediate change goes into a waiting pending set as well. If a position is deferred
        // and the velocity is then set at once, the pending copy would otherwise still carry the
        // old velocity into the commit.
        if (hasPending) set(pending);
    }
}

// Has no sample memory of its own: positions come from the mixer's count of rendered frames, and
// rate and channels from the output. Both COM interfaces share one reference count, so a listener
// pointer keeps the buffer alive and the other way round.
class PrimaryBuffer final : public IDirectSoundBuffer8, public IDirectSound3DListener, RefBase {
  public:
    PrimaryBuffer(SoundDevice* device, DWORD flags);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Buffer.
    HRESULT GetCaps(DSBCAPS* caps) override {
        // The size field must match exactly, so a structure of another layout is refused before
        // anything is written to it.
        if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        // With 16-bit stereo output this is 8192 * 4 = 32768 bytes; it changes when SetFormat
        // changes the channels or the bits.
        caps->dwBufferBytes = kPrimaryFrames * BlockAlign();
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        auto lock = Mixer_Lock();
        const WORD align = BlockAlign();
        // The running frame count is folded into the ring before it is turned into bytes. After
        // 10000 frames with 4-byte frames, p is 1808 * 4 = 7232.
        DWORD p = static_cast<DWORD>(Mixer_FramesRendered() % kPrimaryFrames) * align;
        if (play) *play = p;
        if (write) *write = (p + WriteLead(Mixer_OutputRate(), align)) % (kPrimaryFrames * align);
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, DWORD* written) override {
        WAVEFORMATEX f{};
        {
            // The inner scope gives up the lock before CopyFormat writes to the caller's memory.
            auto lock = Mixer_Lock();
            f.wFormatTag = WAVE_FORMAT_PCM;
            f.nChannels = Mixer_OutputChannels();
            f.nSamplesPerSec = Mixer_OutputRate();
            f.wBitsPerSample = bits_;
            f.nBlockAlign = static_cast<WORD>(f.nChannels * bits_ / 8);
            f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        }
        return CopyFormat(f, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        *volume = volume_;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override {
        if (!pan) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        *pan = pan_;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        // Matches CreateSoundBuffer, which refuses a primary buffer with frequency control.
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = playing_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, LPVOID*, DWORD*, LPVOID*, DWORD*, DWORD) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        // The primary can only be played as a loop, so a call without the looping flag is an
        // error.
        if (reserved || priority || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        playing_ = true;
        return DS_OK;
    }
    // The play position follows the mixer's frame count, so there is nothing to move.
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override {
        // The missing control is reported before a bad value: without the flag, even an
        // out-of-range volume gives DSERR_CONTROLUNAVAIL.
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        volume_ = volume;
        auto lock = Mixer_Lock();
        Mixer_SetMasterVolume(volume);
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override {
        if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        pan_ = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override {
        playing_ = false;
        return DS_OK;
    }
    // Lock gives out no memory, so no pointer could be valid here.
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    // Listener.
    HRESULT GetAllParameters(DS3DLISTENER* p) override {
        if (!p || p->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        // Reads the settings in force; deferred ones show up only after the commit.
        const ListenerParams& l = Mixer_Listener();
        p->vPosition = l.position;
        p->vVelocity = l.velocity;
        p->vOrientFront = l.front;
        p->vOrientTop = l.top;
        p->flDistanceFactor = l.distanceFactor;
        p->flRolloffFactor = l.rolloffFactor;
        p->flDopplerFactor = l.dopplerFactor;
        return DS_OK;
    }
    HRESULT GetDistanceFactor(float* f) override {
        return GetL(f, [](const ListenerParams& l) { return l.distanceFactor; });
    }
    HRESULT GetDopplerFactor(float* f) override {
        return GetL(f, [](const ListenerParams& l) { return l.dopplerFactor; });
    }
    HRESULT GetRolloffFactor(float* f) override {
        return GetL(f, [](const ListenerParams& l) { return l.rolloffFactor; });
    }
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override {
        if (!front || !top) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        *front = Mixer_Listener().front;
        *top = Mixer_Listener().top;
        return DS_OK;
    }
    HRESULT GetPosition(D3DVECTOR* v) override {
        return GetL(v, [](const ListenerParams& l) { return l.position; });
    }
    HRESULT GetVelocity(D3DVECTOR* v) override {
        return GetL(v, [](const ListenerParams& l) { return l.velocity; });
    }
    HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override {
        // The whole structure is checked before any field is stored, so one bad value leaves the
        // listener exactly as it was.
        if (!p || p->dwSize != sizeof(DS3DLISTENER) || !Finite(p->vPosition) || !Finite(p->vVelocity) ||
            !Finite(p->vOrientFront) || !Finite(p->vOrientTop) || !ValidDistanceFactor(p->flDistanceFactor) ||
            !ValidFactor(p->flRolloffFactor) || !ValidFactor(p->flDopplerFactor))
            return DSERR_INVALIDPARAM;
        // The lambda can hold the caller's pointer because SetL runs it before returning. It may
        // run twice, on the current and the pending set, so it must do nothing but assign.
        return SetL(apply, [p](ListenerParams& l) {
            l.position = p->vPosition;
            l.velocity = p->vVelocity;
            l.front = p->vOrientFront;
            l.top = p->vOrientTop;
            l.distanceFactor = p->flDistanceFactor;
            l.rolloffFactor = p->flRolloffFactor;
            l.dopplerFactor = p->flDopplerFactor;
        });
    }
    HRESULT SetDistanceFactor(float f, DWORD apply) override {
        if (!ValidDistanceFactor(f)) return DSERR_INVALIDPARAM;
        return SetL(apply, [f](ListenerParams& l) { l.distanceFactor = f; });
    }
    HRESULT SetDopplerFactor(float f, DWORD apply) override {
        if (!ValidFactor(f)) return DSERR_INVALIDPARAM;
        return SetL(apply, [f](ListenerParams& l) { l.dopplerFactor = f; });
    }
    HRESULT SetRolloffFactor(float f, DWORD apply) override {
        if (!ValidFactor(f)) return DSERR_INVALIDPARAM;
        return SetL(apply, [f](ListenerParams& l) { l.rolloffFactor = f; });
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override {
        if (!Finite(fx, fy, fz) || !Finite(tx, ty, tz)) return DSERR_INVALIDPARAM;
        return SetL(apply, [=](ListenerParams& l) {
            l.front = {fx, fy, fz};
            l.top = {tx, ty, tz};
        });
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
        if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
        return SetL(apply, [=](ListenerParams& l) { l.position = {x, y, z}; });
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
        if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
        return SetL(apply, [=](ListenerParams& l) { l.velocity = {x, y, z}; });
    }
    // SecondaryBuffer has no commit of its own: its deferred changes wait in its voice for this
    // call on the listener.
    HRESULT CommitDeferredSettings() override {
        auto lock = Mixer_Lock();
        Mixer_CommitDeferred();
        return DS_OK;
    }

    static HRESULT CopyFormat(const WAVEFORMATEX& f, LPWAVEFORMATEX format, DWORD size, DWORD* written) {
        // A null format asks for the size needed, which makes written compulsory. Otherwise a
        // buffer that is too small gets the first bytes, and written tells how many.
        if (!format) {
            if (!written) return DSERR_INVALIDPARAM;
            *written = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &f, n);
        if (written) *written = n;
        return DS_OK;
    }

  private:
    void Destroy() override;
    // Uses the output's current channel count, so the value must not be kept across a SetFormat.
    // Stereo at 16 bits gives 2 * 16 / 8 = 4.
    WORD BlockAlign() const { return static_cast<WORD>(Mixer_OutputChannels() * bits_ / 8); }
    static bool ValidFactor(float f) { return Finite(f) && f >= 0.0f && f <= 10.0f; }
    static bool ValidDistanceFactor(float f) { return Finite(f) && f >= DS3D_MINDISTANCEFACTOR; }
    template <typename T, typename Get> HRESULT GetL(T* out, Get get) {
        if (!out) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        *out = get(Mixer_Listener());
        return DS_OK;
    }
    // Common path of the listener setters, which have already checked their values. The lock
    // covers the whole of Apply3D, so the current set, the pending set and its flag change
    // together.
    template <typename Set> HRESULT SetL(DWORD apply, Set set) {
        if (apply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
        // The same flag decides whether QueryInterface gives out the listener.
        if (!(flags_ & DSBCAPS_CTRL3D)) return DSERR_CONTROLUNAVAIL;
        auto lock = Mixer_Lock();
        Apply3D(Mixer_Listener(), Mixer_PendingListener(), Mixer_ListenerPending(), apply, set);
        return DS_OK;
    }

    // A plain pointer backed by a counted reference: the constructor takes it with Hold and
    // Destroy gives it back with Drop.
    SoundDevice* device_;
    DWORD flags_;
    // Sets the sample size reported in the format and used for byte positions. Output_Reformat is
    // given only the rate and the channels.
    WORD bits_ = 16;
    LONG volume_ = 0;
    LONG pan_ = 0;
    bool playing_ = false;
};

// The mixer knows this object through the address of voice_, so the object must stay where it is
// and take the voice out of the mixer before it is freed. One reference count serves the buffer
// and 3D interfaces.
class SecondaryBuffer final : public IDirectSoundBuffer8, public IDirectSound3DBuffer, RefBase {
  public:
    SecondaryBuffer(SoundDevice* device, DWORD flags, const WAVEFORMATEX& format, SampleData data);
    // A duplicate: the source's data, format and settings, stopped at the start.
    SecondaryBuffer(SoundDevice* device, const SecondaryBuffer& source);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Buffer.
    HRESULT GetCaps(DSBCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = voice_.flags | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = Size();
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        auto lock = Mixer_Lock();
        // position is fixed point: the upper 32 bits count whole frames and the lower 32 hold the
        // fraction, which is dropped here. Frame 100 with 4-byte frames is byte 400.
        const DWORD p = static_cast<DWORD>(voice_.position >> 32) * voice_.blockAlign;
        if (play) *play = p;
        // A stopped buffer reports both cursors at the same place. While it plays, the lead
        // follows the present frequency rather than the format's rate, and wraps at the end of the
        // buffer.
        if (write)
            *write = voice_.playing ? (p + WriteLead(voice_.frequency, voice_.blockAlign)) % Size() : p;
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, DWORD* written) override {
        return PrimaryBuffer::CopyFormat(format_, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        // The flags are set in the constructor and not changed afterwards, so they are tested
        // before taking the lock.
        if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        auto lock = Mixer_Lock();
        *volume = voice_.volume;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override {
        if (!pan) return DSERR_INVALIDPARAM;
        if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        auto lock = Mixer_Lock();
        *pan = voice_.pan;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        auto lock = Mixer_Lock();
        *frequency = voice_.frequency;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        // One lock for both fields keeps them consistent. The looping bit is reported only along
        // with the playing bit.
        auto lock = Mixer_Lock();
        *status = voice_.playing ? DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, DWORD* bytes1, LPVOID* ptr2, DWORD* bytes2,
                 DWORD flags) override {
        if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
        const DWORD size = Size();
        // The write cursor replaces the caller's offset, which is then ignored. This must come
        // before the range check below, which tests the final offset.
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        uint8_t* base = voice_.data->data();
        // A range that runs past the end is split in two. With size 1000, offset 900 and 300
        // bytes, the first part is 100 bytes at 900 and the second is 200 bytes at the start.
        const DWORD first = std::min(bytes, size - offset);
        *ptr1 = base + offset;
        *bytes1 = first;
        // Without ptr2 the caller gets the first part only, and bytes2 is set to 0 even if the
        // range wraps.
        if (ptr2) *ptr2 = bytes > first ? base : nullptr;
        if (bytes2) *bytes2 = ptr2 && bytes > first ? bytes - first : 0;
        return DS_OK;
    }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        // A priority is allowed only for buffers created with DSBCAPS_LOCDEFER.
        if (reserved || (priority && !(voice_.flags & DSBCAPS_LOCDEFER))) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        // The position is left alone, so playing after Stop goes on from where the sound was
        // halted. Calling it on a playing buffer only updates the loop setting.
        voice_.playing = true;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        if (position >= Size()) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        // Rounds down to the start of a frame: byte 10 with 4-byte frames becomes frame 2, with no
        // fraction.
        voice_.position = static_cast<uint64_t>(position / voice_.blockAlign) << 32;
        // Bytes left over after the last whole frame belong to no frame. In a buffer of 1002 bytes
        // with 4-byte frames there are 250 frames, so byte 1001 would give frame 250 and goes to 0
        // instead.
        if ((voice_.position >> 32) >= voice_.frames) voice_.position = 0;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG volume) override {
        if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        voice_.volume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override {
        if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        voice_.pan = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override {
        if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        // Must come before the range check, since DSBFREQUENCY_ORIGINAL is 0 and lies below the
        // minimum.
        if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice_.formatRate;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        voice_.frequency = frequency;
        return DS_OK;
    }
    HRESULT Stop() override {
        auto lock = Mixer_Lock();
        voice_.playing = false;
        return DS_OK;
    }
    HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override {
        // Only checks the pointers. Lock gives out the sample memory itself, so there is nothing
        // to copy back.
        if (!Within(ptr1, bytes1) || (ptr2 && !Within(ptr2, bytes2))) return DSERR_INVALIDPARAM;
        return DS_OK;
    }
    HRESULT Restore() override { return DS_OK; }

    // 3D.
    HRESULT GetAllParameters(DS3DBUFFER* p) override {
        if (!p || p->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        const Params3D& s = voice_.params;
        p->vPosition = s.position;
        p->vVelocity = s.velocity;
        p->dwInsideConeAngle = s.insideConeAngle;
        p->dwOutsideConeAngle = s.outsideConeAngle;
        p->vConeOrientation = s.coneOrientation;
        p->lConeOutsideVolume = s.coneOutsideVolume;
        p->flMinDistance = s.minDistance;
        p->flMaxDistance = s.maxDistance;
        p->dwMode = s.mode;
        return DS_OK;
    }
    HRESULT GetMaxDistance(float* d) override {
        return Get3(d, [](const Params3D& p) { return p.maxDistance; });
    }
    HRESULT GetMinDistance(float* d) override {
        return Get3(d, [](const Params3D& p) { return p.minDistance; });
    }
    HRESULT GetMode(DWORD* m) override {
        return Get3(m, [](const Params3D& p) { return p.mode; });
    }
    HRESULT GetPosition(D3DVECTOR* v) override {
        return Get3(v, [](const Params3D& p) { return p.position; });
    }
    HRESULT GetVelocity(D3DVECTOR* v) override {
        return Get3(v, [](const Params3D& p) { return p.velocity; });
    }
    HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override {
        // As with the listener, everything is checked first, so a refused call changes nothing.
        // Both cone angles are limited to DS3D_MAXCONEANGLE and the outside volume to the normal
        // volume range.
        if (!p || p->dwSize != sizeof(DS3DBUFFER) || !Finite(p->vPosition) || !Finite(p->vVelocity) ||
            !Finite(p->vConeOrientation) || !ValidDistance(p->flMinDistance) ||
            !ValidDistance(p->flMaxDistance) || p->dwMode > DS3DMODE_DISABLE ||
            p->dwInsideConeAngle > DS3D_MAXCONEANGLE || p->dwOutsideConeAngle > DS3D_MAXCONEANGLE ||
            p->lConeOutsideVolume < DSBVOLUME_MIN || p->lConeOutsideVolume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        return Set3(apply, [p](Params3D& s) {
            s.position = p->vPosition;
            s.velocity = p->vVelocity;
            s.insideConeAngle = p->dwInsideConeAngle;
            s.outsideConeAngle = p->dwOutsideConeAngle;
            s.coneOrientation = p->vConeOrientation;
            s.coneOutsideVolume = p->lConeOutsideVolume;
            s.minDistance = p->flMinDistance;
            s.maxDistance = p->flMaxDistance;
            s.mode = p->dwMode;
        });
    }
    HRESULT SetMaxDistance(float d, DWORD apply) override {
        if (!ValidDistance(d)) return DSERR_INVALIDPARAM;
        return Set3(apply, [d](Params3D& s) { s.maxDistance = d; });
    }
    HRESULT SetMinDistance(float d, DWORD apply) override {
        if (!ValidDistance(d)) return DSERR_INVALIDPARAM;
        return Set3(apply, [d](Params3D& s) { s.minDistance = d; });
    }
    HRESULT SetMode(DWORD mode, DWORD apply) override {
        if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
        return Set3(apply, [mode](Params3D& s) { s.mode = mode; });
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
        if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
        return Set3(apply, [=](Params3D& s) { s.position = {x, y, z}; });
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
        if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
        return Set3(apply, [=](Params3D& s) { s.velocity = {x, y, z}; });
    }

  private:
    void Destroy() override;
    // Length in bytes, including any bytes after the last whole frame. Nothing here resizes the
    // vector after creation, so the value is constant.
    DWORD Size() const { return static_cast<DWORD>(voice_.data->size()); }
    bool Within(LPVOID ptr, DWORD bytes) const {
        const uint8_t* base = voice_.data->data();
        const uint8_t* p = static_cast<const uint8_t*>(ptr);
        if (!p || p < base || p >= base + Size()) return false;
        // Compares with the room left after p instead of adding bytes to p, which could overflow.
        // At 900 in a buffer of 1000, up to 100 bytes are accepted.
        return bytes <= static_cast<DWORD>(base + Size() - p);
    }
    static bool ValidDistance(float d) { return Finite(d) && d > 0.0f; }
    // The getter lambda picks one field, and the copy to the caller is made under the lock, so a
    // vector is never read half changed.
    template <typename T, typename Get> HRESULT Get3(T* out, Get get) {
        if (!out) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        *out = get(voice_.params);
        return DS_OK;
    }
    // Unlike SetL, this does not test for 3D control; QueryInterface gives out the 3D interface
    // only for buffers that have it.
    template <typename Set> HRESULT Set3(DWORD apply, Set set) {
        if (apply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
        auto lock = Mixer_Lock();
        Apply3D(voice_.params, voice_.pending, voice_.hasPending, apply, set);
        return DS_OK;
    }

    SoundDevice* device_;
    WAVEFORMATEX format_;
    Voice voice_;
};

// Stands for one acquisition of the output, made by DirectSoundCreate8 before construction and
// given back in Destroy. Its count covers the caller's references as well as those of its buffers.
class SoundDevice final : public IDirectSound8, RefBase {
  public:
    SoundDevice() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSound8)) {
            AddRef();
            *object = static_cast<IDirectSound8*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer,
                              IUnknown* outer) override {
        // Checked before the flags are read, since dwFlags means something only in a structure of
        // the expected size.
        if (!desc || !buffer || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if (outer) return DSERR_NOAGGREGATION;
        const DWORD flags = desc->dwFlags;
        if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
        if (flags & DSBCAPS_LOCHARDWARE) return DSERR_CONTROLUNAVAIL; // no hardware voices here
        if (flags & DSBCAPS_PRIMARYBUFFER) {
            // The primary takes its format and length from the output, so the caller may give
            // neither.
            if (desc->dwBufferBytes || desc->lpwfxFormat || (flags & DSBCAPS_CTRLFREQUENCY))
                return DSERR_INVALIDPARAM;
            // Repeated requests get the same object with one more reference, which the caller must
            // release as usual.
            if (primary_) {
                primary_->AddRef();
            } else {
                primary_ = new (std::nothrow) PrimaryBuffer(this, flags);
                if (!primary_) return DSERR_OUTOFMEMORY;
            }
            *buffer = primary_;
            return DS_OK;
        }
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!ValidPcm(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        // The last test makes room for at least one whole frame, so the voice's frame count cannot
        // be zero.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < f.nBlockAlign)
            return DSERR_INVALIDPARAM;
        // A 3D sound has one channel and takes its pan from its position.
        if ((flags & DSBCAPS_CTRL3D) && (f.nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
            return DSERR_INVALIDPARAM;
        try {
            // New buffers hold silence. 8-bit PCM is unsigned with its midpoint at 0x80, while
            // 16-bit PCM is signed with its midpoint at 0. Running out of memory for the samples
            // or the object ends in the handler below.
            auto data = std::make_shared<std::vector<uint8_t>>(
                desc->dwBufferBytes, uint8_t{f.wBitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0)});
            *buffer = new SecondaryBuffer(this, flags, f, std::move(data));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        // Clears everything after dwSize, so fields not set below, such as those for hardware
        // buffers, read as zero.
        std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(DSCAPS) - sizeof(DWORD));
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override {
        if (!original || !duplicate) return DSERR_INVALIDPARAM;
        // The cast tells the two buffer classes apart: a primary buffer gives null and cannot be
        // duplicated.
        auto* source = dynamic_cast<SecondaryBuffer*>(original);
        if (!source) return DSERR_INVALIDCALL;
        SecondaryBuffer* copy = new (std::nothrow) SecondaryBuffer(this, *source);
        if (!copy) return DSERR_OUTOFMEMORY;
        *duplicate = copy;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY || !IsWindow(window))
            return DSERR_INVALIDPARAM;
        // The mixer owns the primary's samples: nobody writes them directly.
        if (level == DSSCL_WRITEPRIMARY) return DSERR_UNSUPPORTED;
        // PrimaryBuffer::SetFormat reads this to decide whether the caller may change the output
        // format.
        level_ = level;
        return DS_OK;
    }

    DWORD Level() const { return level_; }
    void PrimaryGone() { primary_ = nullptr; }
    // Hold and Drop open the protected counting to the buffers, which use them for their share in
    // the device's lifetime.
    void Hold() { AddRefImpl(); }
    void Drop() { ReleaseImpl(); }

  private:
    void Destroy() override {
        // No buffer is left at this point, because each one holds a reference until its own
        // Destroy.
        Output_Release();
        delete this;
    }

    // Not a counted reference. The primary already holds the device, and counting both ways would
    // keep the two alive forever; PrimaryGone clears this pointer instead.
    PrimaryBuffer* primary_ = nullptr;
    // Below every cooperative level, so PrimaryBuffer::SetFormat is refused until
    // SetCooperativeLevel has been called.
    DWORD level_ = 0;
};

// ---- PrimaryBuffer ----------------------------------------------------------------

PrimaryBuffer::PrimaryBuffer(SoundDevice* device, DWORD flags) : device_(device), flags_(flags) {
    device_->Hold();
}

void PrimaryBuffer::Destroy() {
    // The order matters. The pointer is saved because device_ vanishes with the object,
    // PrimaryGone needs the device alive, and Drop comes last because it may delete the device.
    SoundDevice* device = device_;
    device->PrimaryGone();
    delete this;
    device->Drop();
}

HRESULT PrimaryBuffer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown gives the same pointer whichever interface was asked, as COM requires for comparing
    // object identity.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSoundBuffer) ||
        IsEqualGUID(riid, IID_IDirectSoundBuffer8)) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer8*>(this);
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IDirectSound3DListener) && (flags_ & DSBCAPS_CTRL3D)) {
        AddRef();
        *object = static_cast<IDirectSound3DListener*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT PrimaryBuffer::Lock(DWORD, DWORD, LPVOID* ptr1, DWORD* bytes1, LPVOID*, DWORD*, DWORD) {
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    return DSERR_PRIOLEVELNEEDED;
}

HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!format) return DSERR_INVALIDPARAM;
    // Changing the format needs at least DSSCL_PRIORITY. This is tested before the format, so a
    // bad format at a lower level still reports the level.
    if (device_->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!ValidPcm(format)) return DSERR_BADFORMAT;
    // bits_ changes only after the output has accepted the new rate and channels; a failure leaves
    // the reported format as it was.
    if (!Output_Reformat(format->nSamplesPerSec, format->nChannels)) return DSERR_GENERIC;
    bits_ = format->wBitsPerSample;
    return DS_OK;
}

// ---- SecondaryBuffer ---------------------------------------------------------------

SecondaryBuffer::SecondaryBuffer(SoundDevice* device, DWORD flags, const WAVEFORMATEX& format,
                                 SampleData data)
    : device_(device), format_(format) {
    // Only the fixed part of the format is kept, so no extra bytes may be announced after it.
    format_.cbSize = 0;
    format_.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    voice_.data = std::move(data);
    voice_.channels = format.nChannels;
    voice_.bits = format.wBitsPerSample;
    voice_.blockAlign = format.nBlockAlign;
    voice_.formatRate = format.nSamplesPerSec;
    // Starts equal to formatRate. SetFrequency changes this one, while formatRate stays as the
    // value to return to.
    voice_.frequency = format.nSamplesPerSec;
    voice_.flags = flags;
    // The division drops an incomplete last frame: 1002 bytes with 4-byte frames give 250.
    voice_.frames = static_cast<DWORD>(voice_.data->size() / format.nBlockAlign);
    device_->Hold();
    auto lock = Mixer_Lock();
    // Comes last because the mixer may read the voice as soon as it is added, so every field has
    // to be filled in by then.
    Mixer_AddVoice(&voice_);
}

SecondaryBuffer::SecondaryBuffer(SoundDevice* device, const SecondaryBuffer& source)
    : device_(device), format_(source.format_) {
    {
        // The source may be playing, so its voice is copied under the lock. The copy is stopped
        // and rewound before the same lock lets the mixer see it. Volume, pan, frequency and 3D
        // settings carry over, pending ones included.
        auto lock = Mixer_Lock();
        voice_ = source.voice_;
        voice_.playing = false;
        voice_.looping = false;
        voice_.position = 0;
        Mixer_AddVoice(&voice_);
    }
    device_->Hold();
}

void SecondaryBuffer::Destroy() {
    {
        // Under the lock the mixer cannot be in the middle of reading the voice while it is taken
        // out. The scope ends before Drop, which may release the output.
        auto lock = Mixer_Lock();
        Mixer_RemoveVoice(&voice_);
    }
    SoundDevice* device = device_;
    delete this;
    device->Drop();
}

HRESULT SecondaryBuffer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSoundBuffer) ||
        IsEqualGUID(riid, IID_IDirectSoundBuffer8)) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer8*>(this);
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IDirectSound3DBuffer) && (voice_.flags & DSBCAPS_CTRL3D)) {
        AddRef();
        *object = static_cast<IDirectSound3DBuffer*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// A null device asks for the default output. Otherwise the GUID must match a name in the present
// device list, or the call fails with DSERR_NODRIVER.
HRESULT DirectSoundCreate8(const GUID* device, LPDIRECTSOUND8* object, IUnknown* outer) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    std::string name;
    if (device) {
        std::vector<std::string> names;
        std::string module;
        if (!Output_ListDevices(&names, &module)) return DSERR_NODRIVER;
        // Hashes each listed name again and compares; if two devices share a name, the first one
        // is taken.
        auto it = std::find_if(names.begin(), names.end(), [device](const std::string& n) {
            return IsEqualGUID(DeviceGuid(n), *device);
        });
        if (it == names.end()) return DSERR_NODRIVER;
        // The offline renderer has no device of its own.
        if (!Output_IsOffline()) name = *it;
    }
    if (!Output_Acquire(name.empty() ? nullptr : name.c_str())) return DSERR_NODRIVER;
    SoundDevice* d = new (std::nothrow) SoundDevice();
    if (!d) {
        // There is no SoundDevice yet whose Destroy would give the output back, so it is done
        // here.
        Output_Release();
        return DSERR_OUTOFMEMORY;
    }
    *object = d;
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback) return DSERR_INVALIDPARAM;
    // The default device comes first, with a null GUID that DirectSoundCreate8 also accepts. A
    // callback that returns false ends the enumeration, which still counts as success.
    if (!callback(nullptr, kPrimaryDescription, "", context)) return DS_OK;
    std::vector<std::string> names;
    std::string module;
    // The default entry has already been reported, so a failed listing is not an error.
    if (!Output_ListDevices(&names, &module)) return DS_OK;
    for (const std::string& n : names) {
        // Lives for one round of the loop only, so a callback that wants to keep the GUID must
        // copy it.
        GUID guid = DeviceGuid(n);
        if (!callback(&guid, n.c_str(), module.c_str(), context)) break;
    }
    return DS_OK;
}
