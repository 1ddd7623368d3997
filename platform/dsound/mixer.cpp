// The mixing itself: every playing voice is resampled by linear interpolation
// to the output rate, scaled by its volume, pan or 3D position, summed in
// float and clipped to 16 bits.
#include "platform/dsound/mixer.h"

#include <algorithm>
#include <cmath>

namespace dsmix {

namespace {

// One instance serves the whole process. The voices are borrowed pointers: whoever adds one must
// remove it under the lock before destroying it, or the next render reads freed memory.
struct MixerState {
    std::mutex mutex;
    std::vector<Voice*> voices;
    ListenerParams listener;
    ListenerParams pendingListener;
    bool listenerPending = false;
    float master = 1.0f;
    DWORD rate = 44100;
    WORD channels = 2;
    uint64_t rendered = 0;
    // Scratch sum for one slice. It is kept between renders so that its storage is reused instead
    // of being allocated on the audio thread each time.
    std::vector<float> accum;
};

MixerState& State() {
    static MixerState state;
    return state;
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3DVECTOR Scale(const D3DVECTOR& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
bool Normalize(D3DVECTOR& v) {
    float len = std::sqrt(Dot(v, v));
    // Written as a negation so that a NaN length fails too. On failure the vector is left unscaled
    // and the caller supplies its own fallback.
    if (!(len > 1e-20f) || !std::isfinite(len)) return false;
    v = Scale(v, 1.0f / len);
    return true;
}

// The listener's right-hand axis in the left-handed frame, from its front
// and top vectors; the default frame when they are degenerate.
D3DVECTOR ListenerRight(const ListenerParams& l) {
    D3DVECTOR front = l.front;
    D3DVECTOR top = l.top;
    if (!Normalize(front)) front = {0, 0, 1};
    // Takes out the part of top that lies along front, leaving a right angle: top (0,1,1) with
    // front (0,0,1) becomes (0,1,0).
    top = Sub(top, Scale(front, Dot(top, front)));
    // Top was zero or parallel to front. World up stands in for it, unless front itself points
    // straight up or down, where that cross product would vanish and +x is used.
    if (!Normalize(top))
        return front.z != 0 || front.x != 0 ? Cross(D3DVECTOR{0, 1, 0}, front) : D3DVECTOR{1, 0, 0};
    // The order of the operands sets the handedness: top (0,1,0) and front (0,0,1) give (1,0,0),
    // so +x is on the right.
    return Cross(top, front);
}

// Distance attenuation and lateral position (-1 left .. 1 right) of a 3D voice.
void Spatialize(const Voice& v, const ListenerParams& l, float* gain, float* lateral) {
    const Params3D& p = v.params;
    D3DVECTOR rel;
    float side;
    // A head-relative position is already in the listener's frame, so its x is the sideways offset
    // and the listener's own position and axes play no part.
    if (p.mode == DS3DMODE_HEADRELATIVE) {
        rel = p.position;
        side = rel.x;
    } else {
        rel = Sub(p.position, l.position);
        side = Dot(rel, ListenerRight(l));
    }
    float dist = std::sqrt(Dot(rel, rel));
    // Coordinates that overflow or are NaN are treated as a source at the listener: full gain,
    // centred.
    if (!std::isfinite(dist) || !std::isfinite(side)) dist = side = 0;
    // The floor keeps the divisor below above zero, and maxD is never allowed under minD.
    float minD = std::max(p.minDistance, 1e-6f);
    float maxD = std::max(p.maxDistance, minD);
    if (dist > maxD && (v.flags & DSBCAPS_MUTE3DATMAXDISTANCE)) {
        *gain = 0;
        *lateral = 0;
        return;
    }
    // Beyond the maximum distance the attenuation stops growing; silence there needs the mute flag
    // tested above.
    float d = std::min(dist, maxD);
    // With a minimum distance of 1, rolloff 1 and distance 4 the gain is 1 / (1 + 3) = 0.25.
    // Rolloff 0 gives 1 at every distance up to the clamp.
    float rolloff = std::clamp(l.rolloffFactor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR);
    *gain = d <= minD ? 1.0f : minD / (minD + rolloff * (d - minD));
    *lateral = dist > 0 ? std::clamp(side / dist, -1.0f, 1.0f) : 0.0f;
}

// One sample of channel c at frame i as a float in -1..1.
template <int Bits> inline float Sample(const uint8_t* data, size_t offset) {
    if constexpr (Bits == 8) {
        // 8-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 becomes about
        // 0.992.
        return (static_cast<int>(data[offset]) - 128) * (1.0f / 128.0f);
    } else {
        // Built from bytes, low one first, so neither alignment nor the host's byte order matters:
        // 00 80 reads as -32768, which is -1.
        int16_t s = static_cast<int16_t>(static_cast<uint16_t>(data[offset]) |
                                         (static_cast<uint16_t>(data[offset + 1]) << 8));
        return s * (1.0f / 32768.0f);
    }
}

// Mixes one voice into accum; stops it at the end of a one-shot buffer.
template <int Bits, int Channels>
void MixVoice(Voice& v, float* accum, size_t frames, WORD outChannels, DWORD outRate, float gl, float gr) {
    const uint8_t* data = v.data->data();
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives
    // 0x80000000, half a frame. The output rate must not be zero.
    const uint64_t step = (static_cast<uint64_t>(v.frequency) << 32) / outRate;
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    const size_t align = v.blockAlign;
    constexpr size_t bytesPerSample = Bits / 8;
    uint64_t pos = v.position;
    for (size_t f = 0; f < frames; ++f) {
        const DWORD i = static_cast<DWORD>(pos >> 32);
        const float t = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        // The frame to blend towards. At the last frame a loop blends into frame 0, so the seam is
        // smooth, while a one-shot blends with itself and never reads past the data.
        const DWORD n = i + 1 < v.frames ? i + 1 : (v.looping ? 0 : i);
        const size_t a = i * align;
        const size_t b = n * align;
        float l = Sample<Bits>(data, a);
        l += (Sample<Bits>(data, b) - l) * t;
        // A mono source feeds both sides with the same value; only the gains then tell left from
        // right.
        float r = l;
        if constexpr (Channels == 2) {
            r = Sample<Bits>(data, a + bytesPerSample);
            r += (Sample<Bits>(data, b + bytesPerSample) - r) * t;
        }
        if (outChannels == 2) {
            accum[2 * f] += l * gl;
            accum[2 * f + 1] += r * gr;
        } else {
            accum[f] += 0.5f * (l * gl + r * gr);
        }
        pos += step;
        if (pos >= end) {
            if (v.looping) {
                // A remainder, not one subtraction, because a step can be longer than a very short
                // loop. It needs end to be nonzero, which the renderer ensures by skipping voices
                // without frames.
                pos %= end;
            } else {
                // The voice stops rewound to the start. The rest of the slice keeps what other
                // voices have added.
                v.playing = false;
                pos = 0;
                break;
            }
        }
    }
    v.position = pos;
}

// Moves a silent voice on without reading its samples.
void Advance(Voice& v, size_t frames, DWORD outRate) {
    // Same step and end rules as MixVoice, so a voice that is muted for a while comes back at the
    // place it would have reached: 4096 output frames at half speed move it 2048 frames.
    const uint64_t step = (static_cast<uint64_t>(v.frequency) << 32) / outRate;
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    // No overflow: step < 2^43 and the renderer works in slices of 4096 frames.
    uint64_t pos = v.position + step * frames;
    if (pos >= end) {
        if (v.looping) {
            pos %= end;
        } else {
            v.playing = false;
            pos = 0;
        }
    }
    v.position = pos;
}

} // namespace

std::unique_lock<std::mutex> Mixer_Lock() {
    // The lock lasts as long as the returned object; a caller that drops the result holds nothing.
    return std::unique_lock<std::mutex>(State().mutex);
}

void Mixer_AddVoice(Voice* voice) {
    // Duplicates are not checked: a voice added twice would be mixed, and moved on, twice per
    // slice.
    State().voices.push_back(voice);
}

void Mixer_RemoveVoice(Voice* voice) {
    auto& voices = State().voices;
    // Takes out every entry equal to the pointer; one that is not listed changes nothing.
    voices.erase(std::remove(voices.begin(), voices.end(), voice), voices.end());
}

ListenerParams& Mixer_Listener() {
    // The reference stays valid after the lock is released, but must be used only while it is
    // held.
    return State().listener;
}
ListenerParams& Mixer_PendingListener() {
    return State().pendingListener;
}
bool& Mixer_ListenerPending() {
    return State().listenerPending;
}

void Mixer_CommitDeferred() {
    MixerState& s = State();
    if (s.listenerPending) {
        // The whole struct is copied, so pending has to hold a complete set of settings, not just
        // the changed ones.
        s.listener = s.pendingListener;
        s.listenerPending = false;
    }
    for (Voice* v : s.voices)
        if (v->hasPending) {
            v->params = v->pending;
            v->hasPending = false;
        }
}

void Mixer_SetMasterVolume(LONG volume) {
    State().master = Mixer_Gain(volume);
}

DWORD Mixer_OutputRate() {
    return State().rate;
}
WORD Mixer_OutputChannels() {
    return State().channels;
}
void Mixer_SetOutputFormat(DWORD rate, WORD channels) {
    // Only records the format. An open device keeps its old one, so Output_Reformat closes it
    // before calling this.
    State().rate = rate;
    State().channels = channels;
}
void Mixer_Reset() {
    // The list of voices is left alone; only listener, volume, format and frame count go back.
    MixerState& s = State();
    s.listener = ListenerParams{};
    s.pendingListener = ListenerParams{};
    s.listenerPending = false;
    s.master = 1.0f;
    s.rate = 44100;
    s.channels = 2;
    s.rendered = 0;
}

uint64_t Mixer_FramesRendered() {
    return State().rendered;
}

float Mixer_Gain(LONG hundredthsDb) {
    // Exactly zero, which lets the renderer recognise silence and skip the samples.
    if (hundredthsDb <= DSBVOLUME_MIN) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    // Hundredths of a decibel over 100, then over 20 for amplitude: -2000 gives 0.1 and -600 about
    // 0.5.
    return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

void Mixer_VoiceGains(const Voice& v, float* left, float* right) {
    const MixerState& s = State();
    float base = Mixer_Gain(v.volume) * s.master;
    // 3D placement replaces pan. Without it, pan only weakens the opposite side: pan 2000 leaves
    // the right at full and the left at 0.1.
    if ((v.flags & DSBCAPS_CTRL3D) && v.params.mode != DS3DMODE_DISABLE) {
        float gain = 1.0f, lateral = 0.0f;
        // The nearer side is capped at 1 and the farther one fades: lateral 0.5 gives left 0.707
        // and right 1, lateral 1 gives left 0.
        Spatialize(v, s.listener, &gain, &lateral);
        *left = base * gain * std::min(1.0f, std::sqrt(1.0f - lateral));
        *right = base * gain * std::min(1.0f, std::sqrt(1.0f + lateral));
        return;
    }
    *left = base * (v.pan > 0 ? Mixer_Gain(-v.pan) : 1.0f);
    *right = base * (v.pan < 0 ? Mixer_Gain(v.pan) : 1.0f);
}

void Mixer_Render(int16_t* out, size_t frames) {
    // Held for the whole call, so a caller that already has the lock would deadlock.
    auto lock = Mixer_Lock();
    MixerState& s = State();
    const WORD ch = s.channels;
    // In slices, so that position steps never overflow and the scratch stays small.
    constexpr size_t kSlice = 4096;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kSlice, frames - done);
        s.accum.assign(n * ch, 0.0f);
        for (Voice* v : s.voices) {
            // Skipping empty voices also protects the remainder by end in MixVoice and Advance
            // from a zero divisor.
            if (!v->playing || v->frames == 0) continue;
            float gl = 0, gr = 0;
            Mixer_VoiceGains(*v, &gl, &gr);
            if (gl == 0 && gr == 0) {
                Advance(*v, n, s.rate);
                continue;
            }
            float* acc = s.accum.data();
            // Any depth other than 8 is read as 16-bit, and any channel count other than 2 as
            // mono.
            if (v->bits == 8) {
                if (v->channels == 2)
                    MixVoice<8, 2>(*v, acc, n, ch, s.rate, gl, gr);
                else
                    MixVoice<8, 1>(*v, acc, n, ch, s.rate, gl, gr);
            } else {
                if (v->channels == 2)
                    MixVoice<16, 2>(*v, acc, n, ch, s.rate, gl, gr);
                else
                    MixVoice<16, 1>(*v, acc, n, ch, s.rate, gl, gr);
            }
        }
        int16_t* o = out + done * ch;
        for (size_t i = 0; i < n * ch; ++i) {
            // A full-scale sum of 1.0 becomes 32768, one above the 16-bit range, so the clamp
            // below brings it to 32767.
            float x = std::nearbyint(s.accum[i] * 32768.0f);
            if (!(x == x)) x = 0; // never a NaN into the integer conversion
            o[i] = static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f));
        }
        done += n;
        // Counts silence too: the total grows with output time, whether or not a voice is playing.
        s.rendered += n;
    }
}

} // namespace dsmix
