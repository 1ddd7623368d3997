/*
 * Builds animation sets, samples them and finds their callbacks. The creation functions check
 * their arguments, fill a SetData and call Refresh, which derives the period, the name index and
 * the version stamp from the key lists; the set then reaches the caller with one reference.
 * Sampling goes from a track position through PeriodicPosition to a time inside the period, and
 * SRT interpolates the keys around that time. Callback searches work on the unwrapped track
 * position instead, so repeated passes stay distinct. Both kinds of set read through the same
 * SetData, and the key lists must stay in time order because the sampling search and the period
 * rely on it.
 */
#include "platform/d3dx9/anim_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/d3dx9/anim_internal.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/debug.h"

namespace anim {

// Formats one line behind a fixed prefix and sends it to the debugger output; text too long for
// the buffer is cut, not refused.
void LogError(const char* format, ...) {
    char line[512];
    int n = std::snprintf(line, sizeof(line), "D3DX: animation: ");
    va_list args;
    va_start(args, format);
    // The two bytes held back keep room for the newline that strcat adds, even when the message
    // was cut. The prefix takes 17 bytes, so the message gets at most 492 characters and its
    // terminator.
    std::vsnprintf(line + n, sizeof(line) - static_cast<size_t>(n) - 2, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

namespace {

// Reads only the last key, which is the latest because the lists are in time order. An empty list
// counts as time 0 and so does not lengthen the period.
template <class Key> float LastTime(const std::vector<Key>& keys) {
    return keys.empty() ? 0.0f : keys.back().Time;
}

// The key pair around a time and the fraction between them.
template <class Key>
void Bracket(const std::vector<Key>& keys, double ticks, size_t* a, size_t* b, float* f) {
    // Finds the first key later than the time; the list must not be empty and must be in order.
    // With keys at 0, 10 and 20, time 15 gives the pair 10 and 20 with fraction 0.5, and time 10
    // gives the same pair with fraction 0. Among keys at the same time the last one is taken as
    // the start.
    auto it = std::upper_bound(keys.begin(), keys.end(), ticks,
                               [](double t, const Key& k) { return t < static_cast<double>(k.Time); });
    // Before the first key its value is held; there is no extrapolation.
    if (it == keys.begin()) {
        *a = *b = 0;
        *f = 0;
        return;
    }
    // At or after the last key that key is held. A NaN time also ends up here, since it compares
    // less than no key.
    if (it == keys.end()) {
        *a = *b = keys.size() - 1;
        *f = 0;
        return;
    }
    *b = static_cast<size_t>(it - keys.begin());
    *a = *b - 1;
    const double span = static_cast<double>(keys[*b].Time) - keys[*a].Time;
    *f = span > 0 ? static_cast<float>((ticks - keys[*a].Time) / span) : 0.0f;
}

// A missing list yields the caller's neutral value, because Bracket cannot work on an empty one:
// SRT passes 1 for scale and 0 for translation.
D3DXVECTOR3 Interpolate(const std::vector<D3DXKEY_VECTOR3>& keys, double ticks, const D3DXVECTOR3& none) {
    if (keys.empty()) return none;
    size_t a, b;
    float f;
    Bracket(keys, ticks, &a, &b, &f);
    D3DXVECTOR3 out;
    D3DXVec3Lerp(&out, &keys[a].Value, &keys[b].Value, f);
    return out;
}

D3DXQUATERNION Interpolate(const std::vector<D3DXKEY_QUATERNION>& keys, double ticks) {
    // No rotation keys means the identity rotation.
    if (keys.empty()) return {0, 0, 0, 1};
    size_t a, b;
    float f;
    Bracket(keys, ticks, &a, &b, &f);
    // Outside the key range the stored value is returned untouched, without a slerp between a key
    // and itself.
    if (a == b) return keys[a].Value;
    D3DXQUATERNION out;
    D3DXQuaternionSlerp(&out, &keys[a].Value, &keys[b].Value, f);
    return out;
}

} // namespace

// The counter is atomic, so sets made on different threads cannot draw the same number. It starts
// at 1, so 0 is not handed out first and 1 is the first stamp.
std::uint64_t Stamp::Next() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Rebuilds everything derived from the animations. It must run after each change to them: indices
// in the name map go stale when an animation is removed, and the period moves when a last key
// does. ticksPerSecond has to be set beforehand.
void SetData::Refresh() {
    float last = 0;
    index_.clear();
    // The assignment draws a fresh number of its own, so a remembered name lookup is seen to be
    // out of date even if the names happen to be the same.
    stamp_ = Stamp();
    for (UINT i = 0; i < animations.size(); ++i) {
        const Animation& a = animations[i];
        last = std::max({last, LastTime(a.scale), LastTime(a.rotation), LastTime(a.translation)});
        // emplace keeps the entry already there, so if two animations share a name the lower index
        // answers for it.
        index_.emplace(a.name, i);
    }
    // The latest key of all lists sets the period: a last key at tick 9600 with 4800 ticks per
    // second gives 2 seconds. A set without keys after time 0 has period 0, which the other
    // methods treat as not repeating.
    period_ = last > 0 ? last / ticksPerSecond : 0.0;
}

void SetData::SortCallbacks() {
    // The sort is stable, so callbacks at the same time keep the order they were given in. The
    // search functions settle ties by that order. Times must not be NaN, which would break the
    // ordering; ValidCommon and SetCallbackKey refuse such keys.
    std::stable_sort(callbacks.begin(), callbacks.end(),
                     [](const D3DXKEY_CALLBACK& a, const D3DXKEY_CALLBACK& b) { return a.Time < b.Time; });
}

double SetData::PeriodicPosition(double position) const {
    // The fmod calls below need a period above zero, so an empty period maps every position to 0,
    // as does an infinite or NaN position.
    if (!(period_ > 0) || !std::isfinite(position)) return 0;
    switch (playback) {
    case D3DXPLAY_ONCE:
        return std::clamp(position, 0.0, period_);
    case D3DXPLAY_PINGPONG: {
        // One full cycle runs there and back, hence twice the period. With period 2, position 3 is
        // on the way back and gives 4 - 3 = 1, position 5 wraps to 1, and -1 wraps to 3 and gives
        // 1 as well.
        double m = std::fmod(position, 2 * period_);
        if (m < 0) m += 2 * period_;
        return m <= period_ ? m : 2 * period_ - m;
    }
    default: {
        // fmod keeps the sign of the position, so negative results are lifted by one period: with
        // period 2, -0.5 becomes 1.5. Exactly 2 becomes 0, the start of the next pass, not the end
        // of this one.
        double m = std::fmod(position, period_);
        if (m < 0) m += period_;
        return m;
    }
    }
}

HRESULT SetData::IndexByName(LPCSTR name, UINT* index) const {
    if (!name || !index) return D3DERR_INVALIDCALL;
    // The transparent hash lets the map be searched by view, without building a std::string for
    // each lookup.
    auto it = index_.find(std::string_view(name));
    if (it == index_.end()) return D3DERR_NOTFOUND;
    *index = it->second;
    return S_OK;
}

// Expects a position already mapped into the period, as PeriodicPosition returns it. It does not
// wrap: a later position just holds the last keys. Outputs passed as null are skipped, so a caller
// can ask for one part alone.
HRESULT SetData::SRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                     D3DXVECTOR3* translation) const {
    if (animation >= animations.size()) return D3DERR_INVALIDCALL;
    const Animation& a = animations[animation];
    const double ticks = periodicPosition * ticksPerSecond;
    if (scale) *scale = Interpolate(a.scale, ticks, D3DXVECTOR3(1, 1, 1));
    if (rotation) *rotation = Interpolate(a.rotation, ticks);
    if (translation) *translation = Interpolate(a.translation, ticks, D3DXVECTOR3(0, 0, 0));
    return S_OK;
}

// Keys past the period fire at its end.
double SetData::KeyPosition(const D3DXKEY_CALLBACK& key) const {
    const double k = key.Time / ticksPerSecond;
    // A key before time 0 is moved to 0. Written as a negated comparison so that NaN takes this
    // branch too.
    if (!(k > 0)) return 0;
    // With period 0 there is no end to clamp to, and the key keeps its own time.
    return period_ > 0 ? std::min(k, period_) : k;
}

// Occurrences of a key at position k: loop k + nP, ping-pong k + 2nP and
// 2P - k + 2nP, once only k; n from 0, so nothing fires before position 0.
// Each occurrence is computed from its base and n alone, so that every step
// sees the same value for it.
int SetData::Bases(double k, double bases[2], double* cycle) const {
    const double P = period_;
    bases[0] = k;
    // A cycle of 0 tells the callers that the key occurs once and that they must not divide by the
    // cycle or step through it.
    if (playback == D3DXPLAY_ONCE || !(P > 0)) {
        *cycle = 0;
        return 1;
    }
    *cycle = playback == D3DXPLAY_PINGPONG ? 2 * P : P;
    // Keys on a turning point get one base only. For key 0 the way back would fire at 2P, which is
    // already 0 plus one cycle, and for key P it would fire at P again, so a second base would
    // report the same occurrence twice. With period 2, key 0.5 gets bases 0.5 and 3.5 and cycle 4.
    if (playback == D3DXPLAY_PINGPONG && k > 0 && k < P) {
        bases[1] = 2 * P - k;
        return 2;
    }
    return 1;
}

// First n whose occurrence could reach pos, with a margin for rounding.
static double FirstIndex(double base, double pos, double cycle) {
    // Starts one cycle below the computed one, in case the division rounded up, but not below 0.
    // For base 0.5, position 7 and cycle 2, the quotient 3.25 gives index 2, at 4.5, and the
    // caller steps on from there.
    return std::max(0.0, std::floor((pos - base) / cycle) - 1);
}

// Looks for the earliest occurrence at or after the position, or strictly after it when strict is
// set. It fails only for keys that do not repeat and already lie behind; *occ is written only on
// success.
bool SetData::NextOccurrence(double k, double pos, bool strict, double* occ) const {
    auto ok = [&](double p) { return strict ? p > pos : p >= pos; };
    double bases[2], cycle;
    const int count = Bases(k, bases, &cycle);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        double p = bases[i];
        // Each p is computed anew from n, not by adding the cycle to the last one, so rounding
        // errors do not pile up and the value equals what CallbacksBetween computes for the same
        // occurrence.
        if (cycle > 0)
            for (double n = FirstIndex(bases[i], pos, cycle); !ok(p = bases[i] + n * cycle); ++n) {
            }
        // Of the way there and the way back, the nearer wins. With bases 0.5 and 3.5, cycle 4 and
        // position 3.6, the candidates are 4.5 and 7.5, and 4.5 is kept.
        if (ok(p) && (!found || p < *occ)) {
            *occ = p;
            found = true;
        }
    }
    return found;
}

bool SetData::PreviousOccurrence(double k, double pos, bool strict, double* occ) const {
    auto ok = [&](double p) { return strict ? p < pos : p <= pos; };
    double bases[2], cycle;
    const int count = Bases(k, bases, &cycle);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        // If even the first occurrence is not behind the position, no later one can be. Passing
        // this test also guarantees that the downward loop stops at n = 0 at the latest.
        if (!ok(bases[i])) continue;
        double p = bases[i];
        // FirstIndex lies one below the quotient, so adding 3 starts two above it, past the wanted
        // occurrence even with rounding, and steps down to the first that fits. For base 0.5,
        // position 7 and cycle 2 it tries 10.5, 8.5 and then 6.5.
        if (cycle > 0)
            for (double n = FirstIndex(bases[i], pos, cycle) + 3; n >= 0; --n)
                if (ok(p = bases[i] + n * cycle)) break;
        if (!found || p > *occ) {
            *occ = p;
            found = true;
        }
    }
    return found;
}

// Asks each key for its own nearest occurrence in the chosen direction and keeps the best. The
// position is a track position, not one wrapped into the period, and so is the result.
HRESULT SetData::FindCallback(double position, DWORD flags, double* callbackPosition, LPVOID* data) const {
    if (!std::isfinite(position)) return D3DERR_INVALIDCALL;
    const bool strict = flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
    const bool behind = flags & D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION;
    bool found = false;
    double best = 0;
    LPVOID bestData = nullptr;
    for (const D3DXKEY_CALLBACK& key : callbacks) {
        double occ;
        const bool has = behind ? PreviousOccurrence(KeyPosition(key), position, strict, &occ)
                                : NextOccurrence(KeyPosition(key), position, strict, &occ);
        // Strict comparisons let the first key in the list win when several fall on the same
        // position, in both directions.
        if (has && (!found || (behind ? occ > best : occ < best))) {
            found = true;
            best = occ;
            bestData = key.pCallbackData;
        }
    }
    if (!found) return D3DERR_NOTFOUND;
    if (callbackPosition) *callbackPosition = best;
    if (data) *data = bestData;
    return S_OK;
}

// Collects the hits of each key separately and then sorts them into the order of passing. Results
// are appended to out, which is left alone unless the whole step fits the limit, so a caller does
// not see half a step.
bool SetData::CallbacksBetween(double from, double to, std::vector<Callback>* out, size_t limit) const {
    // A step of no length passes nothing, not even a callback exactly at its position, because the
    // excluded end falls on the included start.
    if (from == to || callbacks.empty()) return true;
    if (!std::isfinite(from) || !std::isfinite(to)) return false;
    const bool forward = to > from;
    // The key index is carried along only to settle ties in the sort.
    struct Hit {
        double position;
        size_t key;
        LPVOID data;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < callbacks.size(); ++i) {
        double bases[2], cycle;
        const int count = Bases(KeyPosition(callbacks[i]), bases, &cycle);
        for (int b = 0; b < count; ++b) {
            const double base = bases[b];
            // Records one occurrence, or reports that the limit is already reached, which ends the
            // loops below and fails the whole call.
            auto hit = [&](double p) {
                if (hits.size() >= limit) return false;
                hits.push_back({p, i, callbacks[i].pCallbackData});
                return true;
            };
            bool ok = true;
            if (cycle == 0) {
                // The start counts and the end does not, in either direction, so steps that join
                // neither miss nor repeat a callback on the joint.
                if (forward ? base >= from && base < to : base <= from && base > to) ok = hit(base);
            } else if (forward) {
                // With loop period 2 and a key at 0.5, a step from 0.5 to 4.5 yields 0.5 and 2.5;
                // the one at 4.5 belongs to the next step. The inner test drops the early
                // candidates that the rounding margin lets in.
                for (double n = FirstIndex(base, from, cycle), p; ok && (p = base + n * cycle) < to; ++n)
                    if (p >= from) ok = hit(p);
            } else {
                // Moving backwards starts above the position, as in PreviousOccurrence, and steps
                // down until the end or n = 0, so nothing before the first pass is reported.
                for (double n = FirstIndex(base, from, cycle) + 3, p;
                     ok && n >= 0 && (p = base + n * cycle) > to; --n)
                    if (p <= from) ok = hit(p);
            }
            if (!ok) {
                LogError("more than %zu callbacks in one step of set \"%s\"; none called", limit,
                         name.c_str());
                return false;
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [forward](const Hit& a, const Hit& b) {
        // Exact comparison is sound here because keys at the same time have the same bases and so
        // give identical sums. Moving backwards reverses the positions but not the key order
        // within one position.
        if (a.position != b.position) return forward ? a.position < b.position : a.position > b.position;
        return a.key < b.key;
    });
    for (const Hit& h : hits)
        out->push_back({h.position, h.data});
    return true;
}

// Compressed data: "QANM", version, animation count, then per animation the
// name length and bytes, and the three key lists as count and records.
namespace {
constexpr BYTE kMagic[4] = {'Q', 'A', 'N', 'M'};
constexpr DWORD kVersion = 1;

// Copies the value's bytes as they lie in memory, so byte order and struct layout are part of the
// format. A change to a key struct calls for a new kVersion.
template <class T> void Put(std::vector<BYTE>* out, const T& v) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&v);
    out->insert(out->end(), p, p + sizeof(T));
}

template <class Key> void PutKeys(std::vector<BYTE>* out, const std::vector<Key>& keys) {
    Put(out, static_cast<DWORD>(keys.size()));
    for (const Key& k : keys)
        Put(out, k);
}

// A cursor over the packed bytes. p and left must move together, and a read that does not fit
// returns false without moving either.
struct Reader {
    const BYTE* p;
    size_t left;
    template <class T> bool Get(T* v) {
        if (left < sizeof(T)) return false;
        // memcpy is needed because names of any length come before the keys, which can therefore
        // start at unaligned addresses.
        std::memcpy(v, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    template <class Key> bool GetKeys(std::vector<Key>* keys) {
        DWORD n;
        // Dividing the remaining size instead of multiplying the count avoids overflow, and
        // checking before resize keeps a damaged count from causing a huge allocation.
        if (!Get(&n) || n > left / sizeof(Key)) return false;
        keys->resize(n);
        for (Key& k : *keys)
            if (!Get(&k)) return false;
        // Checks the order that Bracket and LastTime depend on; equal times are allowed. The
        // negated comparison also refuses a NaN next to another key.
        for (DWORD i = 1; i < n; ++i)
            if (!((*keys)[i - 1].Time <= (*keys)[i].Time)) return false;
        return true;
    }
};
} // namespace

// Stores only the animations. Name, tick rate, playback type and callbacks are not in the data, so
// they have to be given again when a compressed set is created. A set without animations packs to
// 12 bytes of header.
void Pack(const SetData& data, std::vector<BYTE>* out) {
    out->insert(out->end(), kMagic, kMagic + 4);
    Put(out, kVersion);
    Put(out, static_cast<DWORD>(data.animations.size()));
    for (const Animation& a : data.animations) {
        Put(out, static_cast<DWORD>(a.name.size()));
        out->insert(out->end(), a.name.begin(), a.name.end());
        PutKeys(out, a.scale);
        PutKeys(out, a.rotation);
        PutKeys(out, a.translation);
    }
}

// Refuses data that is cut short, has another version or has bytes left over. On failure out may
// be partly filled, so the caller should drop it.
bool Unpack(const BYTE* bytes, size_t size, std::vector<Animation>* out) {
    Reader r{bytes, size};
    BYTE magic[4];
    DWORD version, count;
    // The smallest animation is four 4-byte counts, for the name and three lists, hence 16 bytes.
    // This bounds the count before out is resized to it.
    if (!bytes || !r.Get(&magic) || std::memcmp(magic, kMagic, 4) != 0 || !r.Get(&version) ||
        version != kVersion || !r.Get(&count) || count > r.left / 16)
        return false;
    out->resize(count);
    for (Animation& a : *out) {
        DWORD len;
        if (!r.Get(&len) || len > r.left) return false;
        a.name.assign(reinterpret_cast<const char*>(r.p), len);
        r.p += len;
        r.left -= len;
        if (!r.GetKeys(&a.scale) || !r.GetKeys(&a.rotation) || !r.GetKeys(&a.translation)) return false;
    }
    return r.left == 0;
}

namespace {

// The reference count and the read side that both kinds of set share.
template <class Interface> class SetBase : public Interface {
  public:
    // Offers no interface, not even the base one, and takes no reference.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because the object, with its counter, may be gone by
        // the time of the return.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    LPCSTR GetName() override { return data.name.c_str(); }
    double GetPeriod() override { return data.Period(); }
    double GetPeriodicPosition(double position) override { return data.PeriodicPosition(position); }
    UINT GetNumAnimations() override { return static_cast<UINT>(data.animations.size()); }
    // The name pointer leads into the set's own storage and is good only until the animations
    // change or the set is destroyed.
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) override {
        if (!name || index >= data.animations.size()) return D3DERR_INVALIDCALL;
        *name = data.animations[index].name.c_str();
        return S_OK;
    }
    HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) override {
        return data.IndexByName(name, index);
    }
    HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override {
        return data.SRT(periodicPosition, animation, scale, rotation, translation);
    }
    HRESULT GetCallback(double position, DWORD flags, double* callbackPosition,
                        LPVOID* callbackData) override {
        return data.FindCallback(position, flags, callbackPosition, callbackData);
    }

    D3DXPLAYBACK_TYPE GetPlaybackType() override { return data.playback; }
    double GetSourceTicksPerSecond() override { return data.ticksPerSecond; }
    UINT GetNumCallbackKeys() override { return static_cast<UINT>(data.callbacks.size()); }
    HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) override {
        if (!keys) return D3DERR_INVALIDCALL;
        // The caller's array must have room for GetNumCallbackKeys entries; its size is not passed
        // in.
        std::copy(data.callbacks.begin(), data.callbacks.end(), keys);
        return S_OK;
    }

    SetData data;

  protected:
    // Starts at 1, which is the reference the creator owns.
    std::atomic<ULONG> refs_{1};
};

class KeyframedSet final : public SetBase<ID3DXKeyframedAnimationSet> {
  public:
    // The number of animations the set may hold at once, fixed at creation. Unregistering one
    // makes room for another.
    UINT capacity = 0;

    UINT GetNumScaleKeys(UINT a) override {
        return a < data.animations.size() ? Size(data.animations[a].scale) : 0;
    }
    HRESULT GetScaleKeys(UINT a, D3DXKEY_VECTOR3* keys) override {
        return CopyOut(a, &Animation::scale, keys);
    }
    HRESULT GetScaleKey(UINT a, UINT k, D3DXKEY_VECTOR3* out) override {
        return GetOne(a, k, &Animation::scale, out);
    }
    HRESULT SetScaleKey(UINT a, UINT k, const D3DXKEY_VECTOR3* in) override {
        return SetOne(a, k, &Animation::scale, in);
    }
    UINT GetNumTranslationKeys(UINT a) override {
        return a < data.animations.size() ? Size(data.animations[a].translation) : 0;
    }
    HRESULT GetTranslationKeys(UINT a, D3DXKEY_VECTOR3* keys) override {
        return CopyOut(a, &Animation::translation, keys);
    }
    HRESULT GetTranslationKey(UINT a, UINT k, D3DXKEY_VECTOR3* out) override {
        return GetOne(a, k, &Animation::translation, out);
    }
    HRESULT SetTranslationKey(UINT a, UINT k, const D3DXKEY_VECTOR3* in) override {
        return SetOne(a, k, &Animation::translation, in);
    }
    UINT GetNumRotationKeys(UINT a) override {
        return a < data.animations.size() ? Size(data.animations[a].rotation) : 0;
    }
    HRESULT GetRotationKeys(UINT a, D3DXKEY_QUATERNION* keys) override {
        return CopyOut(a, &Animation::rotation, keys);
    }
    HRESULT GetRotationKey(UINT a, UINT k, D3DXKEY_QUATERNION* out) override {
        return GetOne(a, k, &Animation::rotation, out);
    }
    HRESULT SetRotationKey(UINT a, UINT k, const D3DXKEY_QUATERNION* in) override {
        return SetOne(a, k, &Animation::rotation, in);
    }

    HRESULT GetCallbackKey(UINT k, D3DXKEY_CALLBACK* out) override {
        if (!out || k >= data.callbacks.size()) return D3DERR_INVALIDCALL;
        *out = data.callbacks[k];
        return S_OK;
    }
    HRESULT SetCallbackKey(UINT k, const D3DXKEY_CALLBACK* in) override {
        if (!in || k >= data.callbacks.size() || !std::isfinite(in->Time)) return D3DERR_INVALIDCALL;
        data.callbacks[k] = *in;
        // Sorting can move the new key, so index k may name another one afterwards: with times 10,
        // 20 and 30, setting key 0 to 25 leaves 20 at index 0. No Refresh is needed, since
        // callbacks affect neither the period nor the name index.
        data.SortCallbacks();
        return S_OK;
    }

    // Adds an animation under a name the set does not have yet. All checks work on the arguments
    // or on a local Animation, so a refused call leaves the set as it was.
    HRESULT RegisterAnimationSRTKeys(LPCSTR name, UINT numScale, UINT numRotation, UINT numTranslation,
                                     const D3DXKEY_VECTOR3* scaleKeys, const D3DXKEY_QUATERNION* rotationKeys,
                                     const D3DXKEY_VECTOR3* translationKeys, DWORD* animationIndex) override {
        if (!name) return D3DERR_INVALIDCALL;
        if (data.animations.size() >= capacity) {
            LogError("set \"%s\" has no room for animation \"%s\"", data.name.c_str(), name);
            return D3DERR_INVALIDCALL;
        }
        UINT existing;
        if (data.IndexByName(name, &existing) == S_OK) {
            LogError("set \"%s\" already animates \"%s\"", data.name.c_str(), name);
            return D3DERR_INVALIDCALL;
        }
        if ((numScale && !scaleKeys) || (numRotation && !rotationKeys) ||
            (numTranslation && !translationKeys))
            return D3DERR_INVALIDCALL;
        if (numScale == 0 && numRotation == 0 && numTranslation == 0) {
            LogError("animation \"%s\" of set \"%s\" has no keys", name, data.name.c_str());
            return D3DERR_INVALIDCALL;
        }
        Animation a;
        a.name = name;
        if (!Fill(&a.scale, scaleKeys, numScale) || !Fill(&a.rotation, rotationKeys, numRotation) ||
            !Fill(&a.translation, translationKeys, numTranslation)) {
            LogError("keys of \"%s\" in set \"%s\" are not in time order", name, data.name.c_str());
            return D3DERR_INVALIDCALL;
        }
        data.animations.push_back(std::move(a));
        data.Refresh();
        if (animationIndex) *animationIndex = static_cast<DWORD>(data.animations.size() - 1);
        return S_OK;
    }

    HRESULT UnregisterAnimation(UINT index) override {
        if (index >= data.animations.size()) return D3DERR_INVALIDCALL;
        // Later animations move down by one, so indices that callers remember no longer fit; the
        // new stamp from Refresh shows this.
        data.animations.erase(data.animations.begin() + index);
        data.Refresh();
        return S_OK;
    }

    // The first three arguments are ignored: keys are stored exactly, without loss. The buffer
    // goes to the caller, who must release it.
    HRESULT Compress(DWORD, FLOAT, D3DXFRAME*, ID3DXBuffer** compressedData) override {
        if (!compressedData) return D3DERR_INVALIDCALL;
        *compressedData = nullptr;
        std::vector<BYTE> bytes;
        Pack(data, &bytes);
        ID3DXBuffer* buffer = nullptr;
        HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes.size()), &buffer);
        if (FAILED(hr)) return hr;
        std::memcpy(buffer->GetBufferPointer(), bytes.data(), bytes.size());
        *compressedData = buffer;
        return S_OK;
    }

  private:
    template <class Key> static UINT Size(const std::vector<Key>& v) { return static_cast<UINT>(v.size()); }

    template <class Key> static bool Fill(std::vector<Key>* out, const Key* keys, UINT n) {
        // With n = 0 the pointer may be null, and the empty range leaves the list empty. The copy
        // is made before the check, so a false result leaves out filled.
        out->assign(keys, keys + n);
        for (UINT i = 0; i < n; ++i)
            if (!std::isfinite(keys[i].Time) || (i > 0 && keys[i - 1].Time > keys[i].Time)) return false;
        return true;
    }

    // The member pointer selects which of the three lists is meant, so one body serves them all.
    // The caller's array must hold the whole list.
    template <class Key> HRESULT CopyOut(UINT a, std::vector<Key> Animation::*list, Key* keys) {
        if (!keys || a >= data.animations.size()) return D3DERR_INVALIDCALL;
        const std::vector<Key>& v = data.animations[a].*list;
        std::copy(v.begin(), v.end(), keys);
        return S_OK;
    }
    template <class Key> HRESULT GetOne(UINT a, UINT k, std::vector<Key> Animation::*list, Key* out) {
        if (!out || a >= data.animations.size() || k >= (data.animations[a].*list).size())
            return D3DERR_INVALIDCALL;
        *out = (data.animations[a].*list)[k];
        return S_OK;
    }
    // The time may move only between its neighbours, so the list stays in order.
    template <class Key> HRESULT SetOne(UINT a, UINT k, std::vector<Key> Animation::*list, const Key* in) {
        if (!in || a >= data.animations.size()) return D3DERR_INVALIDCALL;
        std::vector<Key>& v = data.animations[a].*list;
        // Equal times are allowed: between keys at 0 and 20 the new time may be anything from 0 to
        // 20. The first and last keys are bound on one side only, and moving the last one can
        // change the period, hence the Refresh.
        if (k >= v.size() || !std::isfinite(in->Time) || (k > 0 && v[k - 1].Time > in->Time) ||
            (k + 1 < v.size() && in->Time > v[k + 1].Time))
            return D3DERR_INVALIDCALL;
        v[k] = *in;
        data.Refresh();
        return S_OK;
    }
};

class CompressedSet final : public SetBase<ID3DXCompressedAnimationSet> {
  public:
    HRESULT GetCompressedData(ID3DXBuffer** compressedData) override {
        if (!compressedData) return D3DERR_INVALIDCALL;
        *compressedData = nullptr;
        std::vector<BYTE> bytes;
        Pack(data, &bytes);
        ID3DXBuffer* buffer = nullptr;
        HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes.size()), &buffer);
        if (FAILED(hr)) return hr;
        std::memcpy(buffer->GetBufferPointer(), bytes.data(), bytes.size());
        *compressedData = buffer;
        return S_OK;
    }
};

// Checks what both creation functions share before anything is allocated. The tick rate must be
// finite and above zero because times are divided by it, and callback times must be finite for
// sorting.
bool ValidCommon(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback, UINT numCallbackKeys,
                 const D3DXKEY_CALLBACK* callbackKeys) {
    if (!name) {
        LogError("animation set without a name");
        return false;
    }
    if (!(ticksPerSecond > 0) || !std::isfinite(ticksPerSecond)) {
        LogError("set \"%s\": ticks per second %g", name, ticksPerSecond);
        return false;
    }
    if (playback > D3DXPLAY_PINGPONG) {
        LogError("set \"%s\": playback type %u", name, static_cast<unsigned>(playback));
        return false;
    }
    if (numCallbackKeys && !callbackKeys) {
        LogError("set \"%s\": %u callback keys without their array", name, numCallbackKeys);
        return false;
    }
    for (UINT i = 0; i < numCallbackKeys; ++i)
        if (!std::isfinite(callbackKeys[i].Time)) {
            LogError("set \"%s\": callback key %u at no finite time", name, i);
            return false;
        }
    return true;
}

// Copies the arguments, which ValidCommon must have accepted; a null name would fail here. It does
// not call Refresh, which the callers do once the animations are in place.
template <class Set>
void InitCommon(Set* set, LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                UINT numCallbackKeys, const D3DXKEY_CALLBACK* callbackKeys) {
    set->data.name = name;
    set->data.ticksPerSecond = ticksPerSecond;
    set->data.playback = playback;
    if (numCallbackKeys) set->data.callbacks.assign(callbackKeys, callbackKeys + numCallbackKeys);
    set->data.SortCallbacks();
}

} // namespace

// The pointer is borrowed: no reference is taken, so it is valid only while the set lives. A null
// set gives null.
const SetData* DataOf(ID3DXAnimationSet* set) {
    if (auto* k = dynamic_cast<KeyframedSet*>(set)) return &k->data;
    if (auto* c = dynamic_cast<CompressedSet*>(set)) return &c->data;
    return nullptr;
}

} // namespace anim

using namespace anim;

HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                        UINT numAnimations, UINT numCallbackKeys,
                                        const D3DXKEY_CALLBACK* callbackKeys,
                                        ID3DXKeyframedAnimationSet** animationSet) {
    if (!animationSet) return D3DERR_INVALIDCALL;
    *animationSet = nullptr;
    if (!ValidCommon(name, ticksPerSecond, playback, numCallbackKeys, callbackKeys))
        return D3DERR_INVALIDCALL;
    auto* set = new (std::nothrow) KeyframedSet;
    if (!set) return E_OUTOFMEMORY;
    InitCommon(set, name, ticksPerSecond, playback, numCallbackKeys, callbackKeys);
    set->capacity = numAnimations;
    // No animations exist yet, so the period is 0 until the first one is registered.
    set->data.Refresh();
    *animationSet = set;
    return S_OK;
}

HRESULT D3DXCreateCompressedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                         ID3DXBuffer* compressedData, UINT numCallbackKeys,
                                         const D3DXKEY_CALLBACK* callbackKeys,
                                         ID3DXCompressedAnimationSet** animationSet) {
    if (!animationSet) return D3DERR_INVALIDCALL;
    *animationSet = nullptr;
    if (!compressedData) {
        LogError("compressed set without data");
        return D3DERR_INVALIDCALL;
    }
    if (!ValidCommon(name, ticksPerSecond, playback, numCallbackKeys, callbackKeys))
        return D3DERR_INVALIDCALL;
    std::vector<Animation> animations;
    // Unpack copies everything out of the buffer, so the set keeps no hold on it and the caller
    // may release it afterwards. Reading into a local means a failure leaves no half-made set.
    if (!Unpack(static_cast<const BYTE*>(compressedData->GetBufferPointer()), compressedData->GetBufferSize(),
                &animations)) {
        LogError("set \"%s\": compressed data not readable", name);
        return D3DXERR_INVALIDDATA;
    }
    auto* set = new (std::nothrow) CompressedSet;
    if (!set) return E_OUTOFMEMORY;
    InitCommon(set, name, ticksPerSecond, playback, numCallbackKeys, callbackKeys);
    set->data.animations = std::move(animations);
    // Must follow both InitCommon and the move, since it needs the tick rate and the animations.
    set->data.Refresh();
    *animationSet = set;
    return S_OK;
}

namespace {

// Neighbours at the same time count as ordered, as in Fill.
template <class Timed> bool InOrder(const std::vector<Timed>& keys) {
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i - 1].time > keys[i].time) return false;
    return true;
}

} // namespace

// Turns a loaded animation set into a looping keyframed one without callbacks. Any animation that
// cannot be used fails the whole call and releases the set, except one without keys, which is
// skipped. Two animations for the same frame also fail, since registration refuses a repeated
// name.
HRESULT Plat_CreateKeyframedAnimationSet(const Plat_XAnimationSet& source, DWORD ticksPerSecond,
                                         ID3DXKeyframedAnimationSet** animationSet) {
    if (!animationSet) return D3DERR_INVALIDCALL;
    *animationSet = nullptr;
    // A rate of 0 stands for the default, as the set itself refuses 0.
    const double tps = ticksPerSecond ? ticksPerSecond : PLAT_ANIM_DEFAULT_TICKS_PER_SECOND;
    ID3DXKeyframedAnimationSet* set = nullptr;
    HRESULT hr =
        D3DXCreateKeyframedAnimationSet(source.name.c_str(), tps, D3DXPLAY_LOOP,
                                        static_cast<UINT>(source.animations.size()), 0, nullptr, &set);
    if (FAILED(hr)) return hr;
    for (const Plat_XAnimation& a : source.animations) {
        if (a.frameName.empty()) {
            LogError("set \"%s\": animation \"%s\" names no frame", source.name.c_str(), a.name.c_str());
            set->Release();
            return D3DXERR_INVALIDDATA;
        }
        if (!InOrder(a.rotationKeys) || !InOrder(a.scaleKeys) || !InOrder(a.translationKeys) ||
            !InOrder(a.matrixKeys)) {
            LogError("set \"%s\": keys of \"%s\" are not in time order", source.name.c_str(),
                     a.frameName.c_str());
            set->Release();
            return D3DXERR_INVALIDDATA;
        }
        std::vector<D3DXKEY_VECTOR3> scale, translation;
        std::vector<D3DXKEY_QUATERNION> rotation;
        // Times become floats here. Rounding may make two large neighbouring times equal but
        // cannot swap them, so the order checked above still holds.
        for (const auto& k : a.scaleKeys)
            scale.push_back({static_cast<float>(k.time), k.value});
        for (const auto& k : a.translationKeys)
            translation.push_back({static_cast<float>(k.time), k.value});
        for (const auto& k : a.rotationKeys)
            rotation.push_back({static_cast<float>(k.time), k.value});
        // Matrix keys stand for all three kinds at their times.
        if (!a.matrixKeys.empty() && scale.empty() && rotation.empty() && translation.empty()) {
            // Reached only when there are no separate keys; if there are some, the matrix keys are
            // ignored. Each matrix yields one scale, one rotation and one translation key at the
            // same time, so the three lists stay the same length.
            for (const auto& k : a.matrixKeys) {
                D3DXVECTOR3 s, t;
                D3DXQUATERNION r;
                if (FAILED(D3DXMatrixDecompose(&s, &r, &t, &k.value))) {
                    LogError("set \"%s\": matrix key of \"%s\" at %u does not decompose", source.name.c_str(),
                             a.frameName.c_str(), k.time);
                    set->Release();
                    return D3DXERR_INVALIDDATA;
                }
                const float time = static_cast<float>(k.time);
                scale.push_back({time, s});
                rotation.push_back({time, r});
                translation.push_back({time, t});
            }
        }
        if (scale.empty() && rotation.empty() && translation.empty()) {
            LogError("set \"%s\": animation of \"%s\" has no keys; left out", source.name.c_str(),
                     a.frameName.c_str());
            continue;
        }
        // Registered under the frame's name, not the animation's own. Room cannot run out, because
        // the capacity is the number of source animations.
        hr = set->RegisterAnimationSRTKeys(a.frameName.c_str(), static_cast<UINT>(scale.size()),
                                           static_cast<UINT>(rotation.size()),
                                           static_cast<UINT>(translation.size()), scale.data(),
                                           rotation.data(), translation.data(), nullptr);
        if (FAILED(hr)) {
            set->Release();
            return hr;
        }
    }
    *animationSet = set;
    return S_OK;
}
