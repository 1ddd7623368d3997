// The one cache of sprite textures: the images of every animation file and the
// images owners swap into a billboard. Entries are reference-counted and keyed
// by file name and load options; an entry only probes its image when made and
// loads its Direct3D texture (full size, or half size for the glow pass) when
// first asked for it. Up to 16 released entries that had a texture stay in a
// dead list for quick reuse, and a load that fails for lack of memory frees
// the dead list and then the least recently used textures before it gives up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

class BillboardCore;
class BillboardTextureManager;
class D3DTexture;

// The file name and the five options handed to D3D_LoadTexture. Flags and
// pool take no part in matching.
struct BillboardTextureKey {
    std::string Name;
    DWORD Flags = 0;
    DWORD Usage = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN; // 0: chosen from the image
    D3DPOOL Pool = D3DPOOL_MANAGED;
    DWORD Filter = 1;

    // Whether an entry of this key serves a request for asked.
    bool Serves(const BillboardTextureKey& asked) const;
};

// Colour limits of the textures the manager creates.
enum BillboardColorLimit : int32_t {
    BILLBOARD_HIGH_COLOR = 0,
    BILLBOARD_TRUE_COLOR = 1,
    BILLBOARD_UNRESTRICTED = 2,
};

constexpr std::size_t BILLBOARD_DEAD_TEXTURES = 16;

class BillboardTexture {
  public:
    virtual ~BillboardTexture(); // releases both textures

    int32_t AddRef() { return ++References; }
    // The references left; at 0 the entry goes to the dead list or is deleted.
    int32_t Release();

    // The texture of that size, loaded on first request; null when it cannot
    // be had. Each request stamps the entry's last use.
    D3DTexture* GetFull();
    D3DTexture* GetHalf();
    IDirect3DTexture9* GetD3DTexture();
    IDirect3DTexture9* GetHalfD3DTexture();

    // The image's size in pixels, as probed when the entry was made.
    float GetImageWidth() const { return ImageWidth; }
    float GetImageHeight() const { return ImageHeight; }
    const BillboardTextureKey& GetKey() const { return Key; }
    int32_t GetReferences() const { return References; }
    DWORD GetLastUse() const { return LastUse; }
    bool IsCacheable() const { return Cacheable; }
    // The texture of that size as it stands, without loading it.
    D3DTexture* PeekFull() const { return Full.Texture; }
    D3DTexture* PeekHalf() const { return Half.Texture; }

  private:
    friend class BillboardTextureManager;

    struct Variant {
        D3DTexture* Texture = nullptr;
        bool Pending = false;
    };

    BillboardTexture(BillboardTextureManager* manager, BillboardTextureKey key);
    // Reads the image's description; a failure is the result of the probe.
    HRESULT Probe();
    D3DTexture* Load(Variant& variant, bool half);
    // Gives back both textures; each that existed may be loaded again.
    bool Unload();
    bool HasTexture() const { return Full.Texture || Half.Texture; }

    BillboardTextureManager* Manager;
    int32_t References = 0;
    bool Cacheable = false;
    Variant Full;
    Variant Half;
    DWORD LastUse = 0;
    float ImageWidth = 0;
    float ImageHeight = 0;
    BillboardTextureKey Key;
    UINT Divisor = 1;
};

class BillboardTextureManager {
  public:
    // The one manager, made with the core on first use.
    static BillboardTextureManager& Instance();

    // An entry with one more reference for the caller, or null when the name
    // does not lead to a readable image.
    BillboardTexture* Acquire(const char* name, DWORD flags, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              DWORD filter);
    // Frees the dead list and, with all, every loaded texture; without all the
    // least recently used textures when the dead list held none. Whether
    // anything was freed.
    bool FreeUnused(bool all);
    // Empties both lists; entries still held are deleted at their last release.
    void Clear();
    // Reads the millisecond clock; after the clock wraps the entries' stamps
    // are scaled down so that their order stays.
    void UpdateClock();
    // The format to create for a requested one under the colour limit.
    D3DFORMAT MapFormat(D3DFORMAT format);

    int32_t GetDemandedLimit() const { return DemandedLimit; }
    void SetDemandedLimit(int32_t limit) { DemandedLimit = limit; }
    int32_t GetEffectiveLimit() const { return EffectiveLimit; }
    // Makes the next MapFormat look at the display format again.
    void ForgetDisplayFormat() { DisplayFormat = D3DFMT_UNKNOWN; }
    DWORD GetClock() const { return Clock; }
    const std::vector<BillboardTexture*>& GetAlive() const { return Alive; }
    const std::vector<BillboardTexture*>& GetDead() const { return Dead; }

    ~BillboardTextureManager();

  private:
    friend class BillboardTexture;

    explicit BillboardTextureManager(BillboardCore* core);
    BillboardTextureManager(const BillboardTextureManager&) = delete;
    BillboardTextureManager& operator=(const BillboardTextureManager&) = delete;

    // An entry released to 0: kept in the dead list when it has its texture.
    bool MoveToDead(BillboardTexture* entry);

    BillboardCore* Core;
    std::vector<BillboardTexture*> Alive; // oldest first
    std::vector<BillboardTexture*> Dead;  // oldest first
    DWORD Clock = 0;
    D3DFORMAT DisplayFormat = D3DFMT_UNKNOWN;
    int32_t DemandedLimit = BILLBOARD_UNRESTRICTED;
    int32_t EffectiveLimit = BILLBOARD_UNRESTRICTED;
};

// The manager while it exists (null before it is made and once it is gone at
// program exit).
BillboardTextureManager* BillboardTextureManager_Get();

// "High color", "True color", "unrestricted", or "(unknown)".
const char* ColorLimitName(int32_t limit);
