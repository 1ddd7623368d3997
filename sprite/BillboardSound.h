// The sounds that animation pages play, kept by file name so that a sound
// heard again is not decoded again. The cache plays them at the sound-effect
// volume, places them in 3D for sprites in the scene and keeps at most its
// capacity of buffers, the least recently played going first. A sound asked
// for while its buffer still plays gets a second buffer: a fresh load, or a
// duplicate sharing the data once duplication is allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/math.h"
#include "platform/dsound/dsound.h"

class DSSound;

// The creation flags of a sound that may be placed in 3D.
constexpr DWORD BILLBOARD_SOUND_3D_FLAGS = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE;

class BillboardSound {
  public:
    // Loads the file (with 3D control when the file allows it); an empty path,
    // or a file that does not load, gives an entry without buffer.
    explicit BillboardSound(const char* path);
    // Shares the other entry's buffer, with one more reference on it.
    BillboardSound(const BillboardSound& other);
    BillboardSound& operator=(const BillboardSound&) = delete;
    virtual ~BillboardSound(); // stops the buffer and releases it

    // Plays once from the start at volume (0..10000); parameters (a 3D
    // description) or else position place a 3D buffer, which otherwise plays
    // without 3D processing. Whether the play call succeeded.
    virtual bool Play(int32_t volume, const DS3DBUFFER* parameters, const D3DXVECTOR3* position);
    virtual void Stop();

    // A new entry with its own buffer over the same data, or null.
    BillboardSound* Duplicate() const;
    // No buffer, or one whose status reads as not playing.
    bool IsFree() const;
    // Seconds of sound in the buffer; 0 when that cannot be read.
    double GetLength() const;

    const std::string& GetName() const { return Name; }
    DSSound* GetSound() const { return Sound; }
    bool Is3D() const { return Has3D; }

  private:
    BillboardSound() = default;

    std::string Name;
    DSSound* Sound = nullptr;
    bool Has3D = false;
};

class BillboardSoundCache {
  public:
    // volume: the value to play at (null: the "SoundVolume" setting at each
    // play); capacity: the most entries kept (0 or less keeps only the newest).
    BillboardSoundCache(const int* volume, int32_t capacity);
    BillboardSoundCache(const BillboardSoundCache&) = delete;
    BillboardSoundCache& operator=(const BillboardSoundCache&) = delete;
    virtual ~BillboardSoundCache();

    // Plays the file; false (out null) when the position is not finite or the
    // sound cannot be had or played.
    bool Play(const char* path, const DS3DBUFFER* parameters, const D3DXVECTOR3* position,
              BillboardSound** out);
    // A free entry of that name, or a new or duplicated one (appended after
    // the list is trimmed to make room); null when none can be had.
    BillboardSound* GetSound(const char* path);
    // The first entry with a buffer and that name (firstMatch gets it); with
    // wantFree a busy first match counts as none.
    BillboardSound* Find(const char* path, bool wantFree, BillboardSound** firstMatch) const;
    bool IsAnyPlaying() const;
    // Deletes every entry.
    void Clear();
    // One log line " %s" per entry.
    void Dump() const;

    const std::vector<BillboardSound*>& GetSounds() const { return Sounds; }
    int32_t GetCapacity() const { return Capacity; }
    bool IsNoDuplicate() const { return NoDuplicate; }
    void SetNoDuplicate(bool on) { NoDuplicate = on; }

  private:
    void Trim();

    const int* Volume;
    std::vector<BillboardSound*> Sounds; // least recently played first
    int32_t Capacity;
    bool NoDuplicate = true;
};
