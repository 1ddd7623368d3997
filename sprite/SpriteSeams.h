// Calls from the sprite files into parts of the sprite system that are not
// built yet. Each answers as if the part were absent until it exists; the
// comment says what it will call.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// The texture entry that a loaded animation file holds for each of its
// images, as the billboard texture manager hands it out.
class ShareTexture {
  public:
    // The image's size in pixels, as probed when the entry was made.
    virtual float GetImageWidth() const = 0;
    virtual float GetImageHeight() const = 0;
    // Drops the holder's reference; returns the references left.
    virtual int32_t Release() = 0;

  protected:
    ~ShareTexture() = default;
};

// BillboardTextureManager::Acquire(path, 0, 0, format, D3DPOOL_MANAGED, 1):
// the texture of an image named relative to the sprite folder, with one
// reference for the caller; null when it cannot be had.
ShareTexture* Seam_BillboardTextureManager_Acquire(const char* path, DWORD format);

// Tests stand in for the missing parts through these (null: the seam's own
// behaviour above).
struct SpriteSeamOverrides {
    ShareTexture* (*acquireTexture)(const char* path, DWORD format);
};
extern SpriteSeamOverrides SpriteSeamTest;
