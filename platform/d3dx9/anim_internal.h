// Inside the animation sets and controller: the key data that keyframed and
// compressed sets share, and the callback search the controller uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/d3dx9/anim_set.h"

namespace anim {

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct Animation {
    std::string name;
    std::vector<D3DXKEY_VECTOR3> scale;
    std::vector<D3DXKEY_QUATERNION> rotation;
    std::vector<D3DXKEY_VECTOR3> translation;
};

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Callback {
    double position; // track position in seconds
    LPVOID data;
};

// A number no other stamp ever had: drawn anew when a stamp is made, copied
// or assigned, so that whoever remembers an answer about a set can tell
// whether the set is still the one it asked.
class Stamp {
  public:
    Stamp() : value_(Next()) {}
    Stamp(const Stamp&) : value_(Next()) {}
    Stamp& operator=(const Stamp&) {
        value_ = Next();
        return *this;
    }
    std::uint64_t Value() const { return value_; }

  private:
    static std::uint64_t Next();
    std::uint64_t value_;
};

// Everything a set evaluates; immutable once a compressed set holds it.
class SetData {
  public:
    std::string name;
    double ticksPerSecond = PLAT_ANIM_DEFAULT_TICKS_PER_SECOND;
    D3DXPLAYBACK_TYPE playback = D3DXPLAY_LOOP;
    std::vector<Animation> animations;
    std::vector<D3DXKEY_CALLBACK> callbacks; // in time order

    // After any change of keys or animations.
    void Refresh();
    double Period() const { return period_; }
    double PeriodicPosition(double position) const;
    HRESULT IndexByName(LPCSTR name, UINT* index) const;
    // Changes whenever the answers of IndexByName may change.
    std::uint64_t Version() const { return stamp_.Value(); }
    HRESULT SRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                D3DXVECTOR3* translation) const;
    HRESULT FindCallback(double position, DWORD flags, double* callbackPosition, LPVOID* data) const;
    // Every callback passed moving from one position to another: the start
    // included, the end excluded, in the order of passing; keys at the same
    // time in key order. False (with a log line) when there would be more
    // than the limit.
    bool CallbacksBetween(double from, double to, std::vector<Callback>* out, size_t limit) const;
    void SortCallbacks();

  private:
    double KeyPosition(const D3DXKEY_CALLBACK& key) const;
    int Bases(double key, double bases[2], double* cycle) const;
    bool NextOccurrence(double key, double position, bool strict, double* occurrence) const;
    bool PreviousOccurrence(double key, double position, bool strict, double* occurrence) const;

    double period_ = 0;
    std::unordered_map<std::string, UINT, NameHash, std::equal_to<>> index_;
    Stamp stamp_;
};

// The key data of our own sets; null for sets made elsewhere.
const SetData* DataOf(ID3DXAnimationSet* set);

// Serialised form of the animations for Compress and its reader.
void Pack(const SetData& data, std::vector<BYTE>* out);
bool Unpack(const BYTE* bytes, size_t size, std::vector<Animation>* out);

} // namespace anim
