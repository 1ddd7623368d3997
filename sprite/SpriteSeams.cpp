#include "sprite/SpriteSeams.h"

SpriteSeamOverrides SpriteSeamTest{};

ShareTexture* Seam_BillboardTextureManager_Acquire(const char* path, DWORD format) {
    if (SpriteSeamTest.acquireTexture) return SpriteSeamTest.acquireTexture(path, format);
    return nullptr; // no texture manager yet: no image can be had
}
