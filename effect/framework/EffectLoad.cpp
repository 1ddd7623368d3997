/*
 * Loads the textures and meshes of effects into slots that own one reference each. A loader first
 * empties its slot, so after a failure the slot is null and not stale. Texture loads pick a format
 * suited to the back buffer when none is given, and during a battle are also held in a table, from
 * Effect_KeepBattleTextures until Effect_ReleaseKeptTextures. Meshes are shared by cache name
 * instead. The tables are plain globals without locking.
 */
#include "effect/framework/EffectLoad.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "engine/app/StartupDialog.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/memory.h"
#include "sprite/DeviceGuards.h"

namespace {

bool In(D3DFORMAT f, std::initializer_list<D3DFORMAT> list) {
    for (D3DFORMAT g : list)
        if (f == g) return true;
    return false;
}

// The image format of a file read whole or only its head; 0 when unreadable.
D3DFORMAT ImageFormat(const char* path, DWORD maximum) {
    DWORD size = 0;
    void* data = File_Load(path, &size, maximum);
    if (!data) return D3DFMT_UNKNOWN;
    D3DXIMAGE_INFO info{};
    const HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
    LocalFree(data);
    return SUCCEEDED(hr) ? info.Format : D3DFMT_UNKNOWN;
}

// The divisor guard of a mode; mode 0 only saves (and puts back what it saved).
TextureScaleKind KindOf(EffectDivisor divisor) {
    return divisor == EFFECT_DIVISOR_CHAR ? TEXTURE_SCALE_CHAR : TEXTURE_SCALE_FIELD;
}

// The formats chosen so far, by path and back-buffer format.
std::unordered_map<std::string, D3DFORMAT> ChosenFormats;

// What a battle has loaded, by file and the way it was loaded, one
// reference each: an effect launched again finds its pictures without
// creating a texture. Only between the battle's start and its end.
bool Keeping = false;
// Each entry owns a reference of its own, apart from those in the callers' slots.
std::unordered_map<std::string, D3DTexture*> Kept;

// Builds the text under which a texture is kept; every argument that can change the loaded result
// goes into it.
std::string KeptKey(const char* path, EffectDivisor divisor, DWORD flags, D3DFORMAT format, DWORD usage,
                    D3DPOOL pool, DWORD filter) {
    // Paths compare as the device's own sharing does: without case.
    std::string key(path);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The size the divisor gives is part of the way: a setting changed during
    // the battle loads anew.
    const int reduce = divisor == EFFECT_DIVISOR_FIELD  ? FieldReduce
                       : divisor == EFFECT_DIVISOR_CHAR ? CharReduce
                                                        : 0;
    for (DWORD v : {static_cast<DWORD>(divisor), static_cast<DWORD>(reduce), flags,
                    static_cast<DWORD>(format), usage, static_cast<DWORD>(pool), filter}) {
        // The separator keeps neighbouring numbers apart: 1 and 23 would otherwise read the same
        // as 12 and 3.
        key += '|';
        key += std::to_string(v);
    }
    return key;
}

// Gives up the slot's reference and nulls it, so that a second call does nothing.
template <class T> void Let(T** slot) {
    if (*slot) (*slot)->Release();
    *slot = nullptr;
}

} // namespace

// On a 32-bit back buffer a P8 image becomes A8R8G8B8; on a 16-bit one X8R8G8B8 becomes R5G6B5,
// and formats with alpha go to A4R4G4B4 to keep some of it. With any other back buffer, an unknown
// one included, only palette images are converted. Formats not listed come back unchanged.
D3DFORMAT Effect_AdaptTextureFormat(D3DFORMAT backBuffer, D3DFORMAT image) {
    const bool deep =
        In(backBuffer, {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8});
    const bool shallow =
        In(backBuffer, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4});
    if (deep) {
        if (In(image, {D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16, D3DFMT_P8, D3DFMT_A8P8}))
            return D3DFMT_A8R8G8B8;
    } else if (shallow) {
        if (In(image, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8})) return D3DFMT_R5G6B5;
        if (In(image, {D3DFMT_A8R8G8B8, D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8, D3DFMT_A2R10G10B10,
                       D3DFMT_A16B16G16R16, D3DFMT_P8}))
            return D3DFMT_A4R4G4B4;
        if (image == D3DFMT_A8P8) return D3DFMT_A1R5G5B5;
    } else if (In(image, {D3DFMT_P8, D3DFMT_A8P8})) {
        return D3DFMT_A8R8G8B8;
    }
    return image;
}

D3DFORMAT Effect_ChooseTextureFormat(const char* path) {
    if (!path) return D3DFMT_UNKNOWN;
    const D3DFORMAT backBuffer = D3DApp ? D3DApp->PresentParameters.BackBufferFormat : D3DFMT_UNKNOWN;
    // Effects add particles by the hundred, each naming its picture: the
    // file's head is read once, not once a particle.
    std::string key(path);
    key += '|';
    // The back-buffer format is part of the key because the same picture gets another format after
    // a change of display mode.
    key += std::to_string(static_cast<DWORD>(backBuffer));
    const auto known = ChosenFormats.find(key);
    if (known != ChosenFormats.end()) return known->second;
    // The first 2048 bytes are usually enough to identify an image; if they are not, the file is
    // read again without a limit.
    D3DFORMAT image = ImageFormat(path, 2048);
    if (image == D3DFMT_UNKNOWN) image = ImageFormat(path, 0);
    const D3DFORMAT chosen = Effect_AdaptTextureFormat(backBuffer, image);
    // An unreadable file is not remembered, so a later call tries it again.
    if (image != D3DFMT_UNKNOWN) ChosenFormats.emplace(std::move(key), chosen);
    return chosen;
}

void Effect_ForgetTextureFormats() {
    ChosenFormats.clear();
}

bool Effect_LoadTextureFile(D3DTexture** slot, const char* path, EffectDivisor divisor, DWORD flags,
                            D3DFORMAT format, DWORD usage, D3DPOOL pool, DWORD filter) {
    if (!slot) return false;
    // Happens before the arguments are checked: a call with an empty path still releases what the
    // slot held.
    Let(slot);
    if (!path || !*path) return false;
    // Settled before the key is built, so a load that names the format and one that leaves it open
    // share an entry when they come to the same format.
    if (format == D3DFMT_UNKNOWN) format = Effect_ChooseTextureFormat(path);
    // A copy of its own is never kept: its owner may write into it.
    const bool keep = Keeping && !(flags & D3DLOADTEX_NOSHARE);
    std::string key;
    if (keep) {
        key = KeptKey(path, divisor, flags, format, usage, pool, filter);
        const auto found = Kept.find(key);
        if (found != Kept.end()) {
            // This reference is for the caller's slot; the table keeps its own.
            IncrementRefCount(found->second);
            *slot = found->second;
            return true;
        }
    }
    D3DTexture* texture = nullptr;
    HRESULT hr;
    if (divisor == EFFECT_DIVISOR_NONE) {
        hr = D3D_LoadTexture(path, &texture, flags, usage, format, pool, filter);
    } else {
        // The scaling mode is changed for this one load only; the guard's end puts the old one
        // back.
        TextureScaleGuard scale(KindOf(divisor), 1);
        hr = D3D_LoadTexture(path, &texture, flags, usage, format, pool, filter);
    }
    if (FAILED(hr)) {
        if (texture) texture->Release();
        return false;
    }
    if (keep) {
        // The reference from the load goes to the slot, so the table needs a second one. The key
        // was not found above, so the entry is new and the reference has an owner.
        IncrementRefCount(texture);
        Kept.emplace(std::move(key), texture);
    }
    *slot = texture;
    return true;
}

// Textures loaded before this call are not taken into the table.
void Effect_KeepBattleTextures() {
    Keeping = true;
}

// Drops only the table's references; a texture still in some slot lives on until that slot lets go
// of it. Loads after this are no longer kept.
void Effect_ReleaseKeptTextures() {
    Keeping = false;
    for (auto& [key, texture] : Kept)
        texture->Release();
    Kept.clear();
}

size_t Effect_KeptTextureCount() {
    return Kept.size();
}

bool Effect_LoadTexture(D3DTexture** slot, const char* name, DWORD flags, D3DFORMAT format, DWORD usage,
                        D3DPOOL pool, DWORD filter) {
    // A null name passes a null path on, which empties the slot and returns false.
    return Effect_LoadTextureFile(slot, name ? File_MakePath(PATH_BMP_EFFECT, name) : nullptr,
                                  EFFECT_DIVISOR_FIELD, flags, format, usage, pool, filter);
}

bool Effect_LoadCharTexture(D3DTexture** slot, const char* name, DWORD flags, D3DFORMAT format, DWORD usage,
                            D3DPOOL pool, DWORD filter) {
    return Effect_LoadTextureFile(slot, name ? File_MakePath(PATH_BMP_EFFECT, name) : nullptr,
                                  EFFECT_DIVISOR_CHAR, flags, format, usage, pool, filter);
}

// Makes an empty texture under the field scaling guard; it is never put into the table of kept
// ones.
bool Effect_CreateTexture(D3DTexture** slot, UINT width, UINT height, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool) {
    if (!slot) return false;
    Let(slot);
    TextureScaleGuard scale(TEXTURE_SCALE_FIELD, 1);
    D3DTexture* texture = nullptr;
    if (FAILED(D3D_CreateTexture(&texture, width, height, usage, format, pool))) {
        if (texture) texture->Release();
        return false;
    }
    *slot = texture;
    return true;
}

// A mesh already known by its cache name is shared before the path is looked at, so the path may
// then be null. Neither path nor flags are compared with those of the first load.
bool Effect_LoadMeshFile(D3DObject** slot, const char* path, const char* cacheName, DWORD flags) {
    if (!slot) return false;
    Let(slot);
    if (cacheName && *cacheName) {
        if (D3DObject* shared = D3D_FindObject(cacheName)) {
            IncrementRefCount(shared);
            *slot = shared;
            return true;
        }
    }
    if (!path || !*path) return false;
    D3DObject* object = nullptr;
    HRESULT hr;
    {
        TextureScaleGuard scale(TEXTURE_SCALE_FIELD, 1);
        hr = D3D_LoadObject(path, &object, flags);
    }
    if (FAILED(hr)) {
        if (object) object->Release();
        return false;
    }
    // Named only after a successful load, so that later calls with this cache name can find it.
    if (cacheName && *cacheName) object->SetName(cacheName);
    *slot = object;
    return true;
}

bool Effect_LoadMesh(D3DObject** slot, const char* name, const char* cacheName, DWORD flags) {
    if (!slot) return false;
    // Skips the search for the file when the mesh is already loaded.
    if (cacheName && *cacheName && D3D_FindObject(cacheName))
        return Effect_LoadMeshFile(slot, nullptr, cacheName, flags);
    char path[PATH_BUFFER_SIZE] = "";
    // The result is not needed: without a name the path stays empty and the load below returns
    // false, and a path to no file fails in the load itself.
    Effect_FindMeshFile(path, name);
    return Effect_LoadMeshFile(slot, path, cacheName, flags);
}

// Tries the object folder first, then the enemy folder, so a file in both is taken from the first.
// When neither has it, path is left holding the enemy folder's path.
bool Effect_FindMeshFile(char (&path)[PATH_BUFFER_SIZE], const char* name) {
    path[0] = 0;
    if (!name) return false;
    File_MakePathBuf(path, PATH_MESH_OBJ, name);
    if (File_Exists(path)) return true;
    File_MakePathBuf(path, PATH_MESH_ENEMY, name);
    return File_Exists(path);
}
