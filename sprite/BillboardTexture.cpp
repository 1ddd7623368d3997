/*
 * Keeps sprite textures in two lists: entries that callers hold, and released ones waiting to be
 * reused. Acquire looks through both before it makes an entry, and a new entry reads just its
 * image's header; the first request for a size loads the Direct3D texture. Each request stamps the
 * entry with the manager's clock, which stands still between calls to UpdateClock, so textures
 * used in the same interval share a stamp. When a load runs out of memory it calls back into the
 * manager, which frees released entries first and then the textures with the oldest stamp. The
 * last Release moves an entry to the waiting list or deletes it.
 */
#include "sprite/BillboardTexture.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/data/File.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/clock.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "sprite/BillboardCore.h"
#include "sprite/SpritePath.h"

namespace {

// Only this much of a large file is read to learn the image's size.
constexpr DWORD ProbeBytes = 4096;
// Longest name given to a half-size texture. The suffix takes 11 characters, so names of up to
// 1012 characters keep it whole and longer ones are cut off.
constexpr std::size_t HalfNameLimit = 1023;

// A plain flag outside the manager, so it can still be read after the manager's destructor has run
// at program exit.
bool ManagerGone = false;

// Sets the global texture divisor for one load and puts the old one back.
class DivisorScope {
  public:
    // The divisor is global to all texture loads, so the destructor restores it on every way out
    // of the load.
    explicit DivisorScope(UINT divisor) : saved(D3D_GetTextureDivisor()) { D3D_SetTextureDivisor(divisor); }
    ~DivisorScope() { D3D_SetTextureDivisor(saved); }
    DivisorScope(const DivisorScope&) = delete;
    DivisorScope& operator=(const DivisorScope&) = delete;

  private:
    UINT saved;
};

// What the display's format allows: 0 16-bit colour, 1 true colour, 2 anything.
int32_t DisplayCapability(D3DFORMAT format) {
    // The results are ordered from strictest to loosest, which lets MapFormat combine them with
    // the demanded limit by taking the smaller. An unknown format sets no limit.
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        return BILLBOARD_TRUE_COLOR;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return BILLBOARD_HIGH_COLOR;
    default:
        return BILLBOARD_UNRESTRICTED;
    }
}

// The two failures that freeing other textures can cure; Load tries again for these alone.
bool ShortOfMemory(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY;
}

template <class T> void Remove(std::vector<T*>& list, T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

} // namespace

// ---- BillboardTextureKey ----------------------------------------------------

bool BillboardTextureKey::Serves(const BillboardTextureKey& asked) const {
    // The format test works one way: a request without a format takes any entry, while a request
    // for a particular format needs exactly that one. Names are compared as asked for, not as
    // resolved, so two spellings that lead to one file get separate entries.
    return Usage == asked.Usage && Filter == asked.Filter &&
           (asked.Format == D3DFMT_UNKNOWN || asked.Format == Format) &&
           Plat_MbsICmp(Name.c_str(), asked.Name.c_str()) == 0;
}

// ---- BillboardTexture -------------------------------------------------------

BillboardTexture::BillboardTexture(BillboardTextureManager* manager, BillboardTextureKey key)
    : Manager(manager), Key(std::move(key)) {}

BillboardTexture::~BillboardTexture() {
    Unload();
}

HRESULT BillboardTexture::Probe() {
    if (Key.Name.empty()) return D3DERR_INVALIDCALL;
    std::string path;
    ResolveResourcePath(path, Key.Name.c_str(), SPRITE_EXTENSIONS_IMAGE);
    FileInfo info{};
    if (!File_GetInfo(path.c_str(), &info)) return D3DERR_NOTFOUND;

    D3DXIMAGE_INFO image{};
    // Starts as a failure so that a small file, which skips the partial read, goes straight to the
    // full one.
    HRESULT hr = E_FAIL;
    DWORD size = 0;
    if (info.size > ProbeBytes) {
        void* head = File_Load(path.c_str(), &size, ProbeBytes);
        if (head) {
            hr = D3DXGetImageInfoFromFileInMemory(head, size, &image);
            LocalFree(head);
        }
    }
    // Also reached when the header did not fit in the first bytes, so a failed partial probe costs
    // a second read and not the entry.
    if (FAILED(hr)) {
        void* whole = File_Load(path.c_str(), &size, 0);
        if (!whole) return D3DERR_NOTFOUND;
        hr = D3DXGetImageInfoFromFileInMemory(whole, size, &image);
        LocalFree(whole);
        if (FAILED(hr)) return hr;
    }
    Full.Pending = true;
    Half.Pending = true;
    ImageWidth = static_cast<float>(image.Width);
    ImageHeight = static_cast<float>(image.Height);
    // Remembered per entry, so a texture loaded or reloaded later has the same scale even if the
    // global divisor has changed by then.
    Divisor = D3D_GetTextureDivisor();
    // Only a format left open goes through the colour limit; one the caller names is used as it
    // is. The choice is stored in the key, so a later request for that very format finds this
    // entry.
    if (Key.Format == D3DFMT_UNKNOWN) Key.Format = Manager->MapFormat(image.Format);
    return D3D_OK;
}

// The entry may be gone when this returns 0, so the caller must not touch it afterwards. Entries
// dropped by Clear are no longer cacheable and delete themselves here without using the manager.
int32_t BillboardTexture::Release() {
    if (--References > 0) return References;
    References = 0;
    if (Cacheable)
        Manager->MoveToDead(this);
    else
        delete this;
    return 0;
}

D3DTexture* BillboardTexture::Load(Variant& variant, bool half) {
    // Returns the loaded texture, or null for one already tried without success. A request counts
    // as a use either way.
    if (variant.Texture || !variant.Pending) {
        LastUse = Manager->Clock;
        return variant.Texture;
    }
    // Cleared before the attempt, so a failed load is not repeated on every request. Unload sets
    // it again only for a texture that existed, so a size that failed stays null for the life of
    // the entry.
    variant.Pending = false;
    // The half-size texture comes from the same image at twice the divisor.
    const DivisorScope scope(half ? Divisor * 2 : Divisor);
    do {
        std::string path;
        ResolveResourcePath(path, Key.Name.c_str(), SPRITE_EXTENSIONS_IMAGE);
        const HRESULT hr = D3D_LoadTexture(path.c_str(), &variant.Texture, Key.Flags | D3DLOADTEX_NOSHARE,
                                           Key.Usage, Key.Format, Key.Pool, Key.Filter);
        if (SUCCEEDED(hr) && variant.Texture) {
            if (half) {
                char name[HalfNameLimit + 1];
                std::snprintf(name, sizeof name, "%s(half size)", Key.Name.c_str());
                variant.Texture->SetName(name);
            } else {
                variant.Texture->SetName(Key.Name.c_str());
            }
            LastUse = Manager->Clock;
            return variant.Texture;
        }
        // A failed call may still have set the pointer; clearing it lets the next attempt start
        // from null.
        if (variant.Texture) {
            variant.Texture->Release();
            variant.Texture = nullptr;
        }
        // Freeing other textures makes room and mends nothing else. A picture
        // that cannot be read is given up at either size: its line is logged
        // once.
        if (hr == D3DXERR_INVALIDDATA) Full.Pending = Half.Pending = false;
        // Each further attempt needs FreeUnused to have freed something. Waiting entries go in the
        // first round, then one group of oldest textures per round, so the loop ends once nothing
        // more can go.
        if (!ShortOfMemory(hr)) break;
    } while (Manager->FreeUnused(false));
    LastUse = Manager->Clock;
    return nullptr;
}

D3DTexture* BillboardTexture::GetFull() {
    return Load(Full, false);
}

D3DTexture* BillboardTexture::GetHalf() {
    return Load(Half, true);
}

IDirect3DTexture9* BillboardTexture::GetD3DTexture() {
    D3DTexture* texture = GetFull();
    // No reference is added for the caller, and a later load that runs short of memory may unload
    // this texture. Ask again at each use instead of keeping the pointer.
    return texture ? texture->Texture : nullptr;
}

IDirect3DTexture9* BillboardTexture::GetHalfD3DTexture() {
    D3DTexture* texture = GetHalf();
    return texture ? texture->Texture : nullptr;
}

bool BillboardTexture::Unload() {
    bool any = false;
    for (Variant* variant : {&Full, &Half})
        if (variant->Texture) {
            variant->Texture->Release();
            variant->Texture = nullptr;
            variant->Pending = true;
            any = true;
        }
    return any;
}

// ---- BillboardTextureManager ------------------------------------------------

BillboardTextureManager& BillboardTextureManager::Instance() {
    // Statics are destroyed in the reverse order of their completion, so fetching the core first
    // lets a core kept as a static outlive the manager.
    BillboardCore& core = BillboardCore::Instance();
    static BillboardTextureManager manager(&core);
    return manager;
}

BillboardTextureManager* BillboardTextureManager_Get() {
    // The flag is tested first because Instance would otherwise return a manager already
    // destroyed. Before that, this call makes the manager if need be.
    return ManagerGone ? nullptr : &BillboardTextureManager::Instance();
}

BillboardTextureManager::BillboardTextureManager(BillboardCore* core) : Core(core) {}

BillboardTextureManager::~BillboardTextureManager() {
    // Entries still held outlive the manager; Clear marks them so that their last Release does not
    // call back into it.
    Clear();
    ManagerGone = true;
}

BillboardTexture* BillboardTextureManager::Acquire(const char* name, DWORD flags, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter) {
    BillboardTextureKey key;
    key.Name = name ? name : "";
    key.Flags = flags;
    key.Usage = usage;
    key.Format = format;
    key.Pool = pool;
    key.Filter = filter;

    // A match keeps the flags and pool of whoever asked first, even when this request names
    // others.
    for (BillboardTexture* entry : Alive)
        if (entry->Key.Serves(key)) {
            entry->AddRef();
            return entry;
        }
    for (BillboardTexture* entry : Dead)
        if (entry->Key.Serves(key)) {
            // Back among the held entries with its textures still loaded, so reuse needs no file
            // access.
            Remove(Dead, entry);
            Alive.push_back(entry);
            entry->Cacheable = true;
            entry->AddRef();
            return entry;
        }

    BillboardTexture* entry = nullptr;
    try {
        entry = new BillboardTexture(this, std::move(key));
        // Room is made while a failure can still be handled, so the push_back after the probe
        // cannot throw.
        Alive.reserve(Alive.size() + 1);
    } catch (const std::bad_alloc&) {
        delete entry;
        return nullptr;
    }
    if (FAILED(entry->Probe())) {
        delete entry;
        return nullptr;
    }
    Alive.push_back(entry);
    entry->Cacheable = true;
    entry->AddRef();
    return entry;
}

bool BillboardTextureManager::MoveToDead(BillboardTexture* entry) {
    Remove(Alive, entry);
    // Without its full-size texture an entry would save no loading, so it is not kept, even if it
    // has the half-size one.
    if (!entry->Full.Texture) {
        entry->Cacheable = false;
        if (entry->References <= 0) delete entry;
        return false;
    }
    entry->Cacheable = true;
    Dead.push_back(entry);
    // The newcomer is already in the list, so a 17th entry pushes out the one released longest ago
    // and never itself.
    while (Dead.size() > BILLBOARD_DEAD_TEXTURES) {
        BillboardTexture* oldest = Dead.front();
        Dead.erase(Dead.begin());
        oldest->Cacheable = false;
        delete oldest;
    }
    return true;
}

bool BillboardTextureManager::FreeUnused(bool all) {
    bool freed = false;
    while (!Dead.empty()) {
        BillboardTexture* entry = Dead.front();
        Dead.erase(Dead.begin());
        freed = freed || entry->HasTexture();
        entry->Cacheable = false;
        delete entry;
    }
    if (all) {
        // Held entries stay valid and load their textures again on the next request, which makes
        // this usable when every texture must go.
        for (BillboardTexture* entry : Alive)
            entry->Unload();
        return freed;
    }
    // Textures in use are left alone as long as the waiting list had something to give; the caller
    // tries its load again first.
    if (freed) return true;

    bool found = false;
    DWORD oldest = 0, newest = 0;
    for (const BillboardTexture* entry : Alive) {
        if (!entry->HasTexture()) continue;
        if (!found) {
            oldest = newest = entry->LastUse;
            found = true;
        }
        oldest = std::min(oldest, entry->LastUse);
        newest = std::max(newest, entry->LastUse);
    }
    // Textures all used at the same time are all in use: none of them goes.
    if (!found || oldest == newest) return false;
    // Every entry with the oldest stamp goes together: with stamps 100, 100 and 250, both at 100
    // are unloaded and the one at 250 stays.
    for (BillboardTexture* entry : Alive)
        if (entry->HasTexture() && entry->LastUse == oldest) entry->Unload();
    return true;
}

void BillboardTextureManager::Clear() {
    std::vector<BillboardTexture*> taken;
    taken.swap(Alive);
    taken.insert(taken.end(), Dead.begin(), Dead.end());
    Dead.clear();
    for (BillboardTexture* entry : taken) {
        // Held entries drop out of both lists but keep their textures, and this makes their last
        // Release delete them.
        entry->Cacheable = false;
        if (entry->References <= 0) delete entry;
    }
}

void BillboardTextureManager::UpdateClock() {
    const DWORD now = timeGetTime();
    const DWORD previous = Clock;
    Clock = now;
    if (now >= previous) return;
    // The counter wrapped: squeeze the stamps under the new clock in order.
    DWORD largest = 0;
    for (const BillboardTexture* entry : Alive)
        largest = std::max(largest, entry->LastUse);
    // At least 10, so that stamps keep some spread even when the counter has only just restarted.
    const double top = std::max<DWORD>(now, 10);
    // With a clock of 100 and a largest stamp of 4,000,000,000, that stamp becomes about 100 and
    // one of 2,000,000,000 about 50. Rounding down can make close stamps equal but cannot swap
    // them.
    const double factor = largest == 0 ? 0.0 : top / largest;
    for (BillboardTexture* entry : Alive)
        entry->LastUse = static_cast<DWORD>(std::min(entry->LastUse * factor, top));
}

D3DFORMAT BillboardTextureManager::MapFormat(D3DFORMAT format) {
    const D3DFORMAT display = D3DApp ? D3DApp->PresentParameters.BackBufferFormat : D3DFMT_UNKNOWN;
    // The limit is worked out again only when the display format differs from the remembered one,
    // so a new demanded limit has no effect until then; ForgetDisplayFormat brings that about
    // while the display has a known format.
    if (display != DisplayFormat) {
        DisplayFormat = display;
        EffectiveLimit = DemandedLimit == BILLBOARD_HIGH_COLOR
                             ? BILLBOARD_HIGH_COLOR
                             : std::min(DemandedLimit, DisplayCapability(display));
    }
    switch (EffectiveLimit) {
    case BILLBOARD_HIGH_COLOR:
        // Formats with alpha go to 4 bits per channel, those without to 5-6-5, and palette images
        // to 1-bit alpha. Others, such as compressed formats, pass unchanged.
        switch (format) {
        case D3DFMT_R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_X8B8G8R8:
            return D3DFMT_R5G6B5;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A8P8:
            return D3DFMT_A4R4G4B4;
        case D3DFMT_P8:
            return D3DFMT_A1R5G5B5;
        default:
            return format;
        }
    case BILLBOARD_TRUE_COLOR:
        switch (format) {
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A8P8:
        case D3DFMT_P8:
            return D3DFMT_A8R8G8B8;
        default:
            return format;
        }
    case BILLBOARD_UNRESTRICTED:
        // Palette formats are expanded even without a limit, since their pixels are only indices
        // that mean nothing without a separate palette.
        return format == D3DFMT_A8P8 || format == D3DFMT_P8 ? D3DFMT_A8R8G8B8 : format;
    default:
        return format;
    }
}

const char* ColorLimitName(int32_t limit) {
    // Takes a plain integer, so values outside the three limits get a printable name too.
    switch (limit) {
    case BILLBOARD_HIGH_COLOR:
        return "High color";
    case BILLBOARD_TRUE_COLOR:
        return "True color";
    case BILLBOARD_UNRESTRICTED:
        return "unrestricted";
    default:
        return "(unknown)";
    }
}
