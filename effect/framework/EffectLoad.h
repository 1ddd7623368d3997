// Effect textures and meshes, loaded at the sizes the player chose: textures
// from the effect picture folder in a format that suits the back buffer,
// meshes from the object folder (else the enemy folder), shared by a cache
// name. A load that fails leaves the slot empty.
#pragma once

#include <cstddef>

#include "engine/data/PathKind.h"
#include "platform/d3d9/d3d9.h"

class D3DObject;
class D3DTexture;

// The size divisor a load runs under.
enum EffectDivisor : int {
    EFFECT_DIVISOR_NONE = 0,  // as set
    EFFECT_DIVISOR_FIELD = 1, // 2^FieldReduce
    EFFECT_DIVISOR_CHAR = 2,  // 2^CharReduce
};

// The flags effects load their meshes with.
constexpr DWORD EFFECT_MESH_FLAGS = 544;

// The image's format (0 when the file cannot be read or described), adapted
// to the back buffer. What it read is kept until the effects are cleared.
D3DFORMAT Effect_ChooseTextureFormat(const char* path);
void Effect_ForgetTextureFormats();
D3DFORMAT Effect_AdaptTextureFormat(D3DFORMAT backBuffer, D3DFORMAT image);

// A texture of a full path into the slot (whatever the slot held is let go
// first); format 0 chooses from the image. Shared with other users of the
// same file unless the flags ask for a copy of its own.
bool Effect_LoadTextureFile(D3DTexture** slot, const char* path, EffectDivisor divisor, DWORD flags = 0,
                            D3DFORMAT format = D3DFMT_UNKNOWN, DWORD usage = 0,
                            D3DPOOL pool = D3DPOOL_MANAGED, DWORD filter = 1);
// From the battle's start to its end every picture loaded (shared, not a
// copy of its own) is kept with one reference, so that an effect launched
// again creates no texture; a file that failed to load is not kept and is
// tried again. The release lets go of what was kept and stops keeping.
void Effect_KeepBattleTextures();
void Effect_ReleaseKeptTextures();
size_t Effect_KeptTextureCount();
// The named picture of the effect folder, with the field divisor.
bool Effect_LoadTexture(D3DTexture** slot, const char* name, DWORD flags = 0,
                        D3DFORMAT format = D3DFMT_UNKNOWN, DWORD usage = 0, D3DPOOL pool = D3DPOOL_MANAGED,
                        DWORD filter = 1);
// The same with the character divisor.
bool Effect_LoadCharTexture(D3DTexture** slot, const char* name, DWORD flags = 0,
                            D3DFORMAT format = D3DFMT_UNKNOWN, DWORD usage = 0,
                            D3DPOOL pool = D3DPOOL_MANAGED, DWORD filter = 1);
// An empty texture, made under the field divisor.
bool Effect_CreateTexture(D3DTexture** slot, UINT width, UINT height, DWORD usage = 0,
                          D3DFORMAT format = D3DFMT_UNKNOWN, D3DPOOL pool = D3DPOOL_MANAGED);

// With a cache name that a live mesh carries, that mesh with one more
// reference; else the file of the object folder (the enemy folder when the
// object folder lacks it) under the field divisor, named with the cache name.
bool Effect_LoadMesh(D3DObject** slot, const char* name, const char* cacheName,
                     DWORD flags = EFFECT_MESH_FLAGS);
// The file Effect_LoadMesh reads for a name (object folder, else enemy
// folder) into path; whether it exists.
bool Effect_FindMeshFile(char (&path)[PATH_BUFFER_SIZE], const char* name);
// The same from a full path.
bool Effect_LoadMeshFile(D3DObject** slot, const char* path, const char* cacheName,
                         DWORD flags = EFFECT_MESH_FLAGS);
