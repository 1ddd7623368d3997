// One loaded KGA/KGX animation file, shared by every sprite that shows it:
// its images with their textures, its pages of pieces, the anchor points of
// each page, its named animations and the layering rules of its "@CLOTH"
// animation.
//
// File layout (little-endian, offsets from the start of the file):
//   0   magic: "KGA2"/"KGX0" (version 0), "KGA3"/"KGX3" (1), "KGA4"/"KGX4" (2),
//       "KGA5"/"KGX5" (3); KGX files place their sprites in the 3D scene
//   4   i16 images, i16 pieces, i16 pages, i16 animations
//   12  version 3 only: u32 reserved, then u32 offsets of the image, point,
//       piece, piece-transform and animation tables; otherwise the tables
//       follow one another from 12 in that order (points in versions 1-2,
//       no transforms)
//   images      256 bytes each: name (252, zero-terminated, relative to the
//               file's folder), i32 blend mode 0-4
//   points      version 1: per page two u32 words, x in the low and y in the
//               high half (signed), 0x7FFF7FFF for none; versions 2-3: per
//               page u32 n, then n times i16 x, i16 y
//   pieces      16 bytes each: u16 image, u16 page, i16 x, y, width, height
//               of the image rectangle, i16 offset x, y of its top left on
//               the page
//   transforms  u32 m, then 28 bytes each: u16 page, u16 piece of that page,
//               f32 rotation x, y, z (radians), f32 scale x, y, z
//   animations  36 bytes each: name (32, zero-terminated), u16 offset and
//               u16 length of its script text, which lies anywhere in the file
//
// Nothing read is trusted: a table, text or name outside the file, an index
// outside its table or a name without its terminator refuses the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/RefCounted.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "platform/win32/types.h"
#include "sprite/BillboardAnime.h"

class BillboardCore;
class BillboardPlayer;
class BillboardTexture;

// One world unit is this many image pixels.
constexpr float SPRITE_PIXELS_PER_UNIT = 48.0f;

// Wraps an angle into [0, 2pi) by whole turns; an angle that is not finite
// gives 0.
float WrapRadians(float angle);

// One rectangle of an image placed on a page.
struct SharePiece {
    int32_t Image;
    D3DXVECTOR2 TexCoords[4];   // top-left, top-right, bottom-right, bottom-left
    D3DXVECTOR2 OriginTexCoord; // where the page's origin would lie; v kept within the piece
    D3DXVECTOR2 Size;           // world units
    D3DXVECTOR2 Offset;         // of the top-left corner from the page's origin, world units
    int32_t BlendMode;          // 0-4
    D3DXVECTOR3 Rotation;       // radians in [0, 2pi); KGX pieces only turn
    D3DXVECTOR3 Scale;
    bool Kgx;
    bool HasTransform; // a KGX piece whose rotation or scale is not neutral
    bool LocalCached;  // the drawing code's mark for its cached local matrix
    int32_t LocalPass; // the pass it was cached for
    D3DXMATRIX Local;
};

// One drawable picture: its pieces in drawing order.
struct SharePage {
    std::vector<SharePiece> Pieces;
};

struct ShareImage {
    std::string Name;                    // as in the file
    std::string Path;                    // relative to the sprite folder
    int32_t BlendMode = 0;               // 0-4
    BillboardTexture* Texture = nullptr; // one reference
};

struct ShareAnime {
    std::string Label; // found without case
    BillboardAnime Anime;
};

// The layering rules of the "@CLOTH" animation, read once on first use.
struct ShareCloth {
    bool Pending = true;
    bool HasPageMap = false;
    bool HasOrder = false;
    int32_t DefaultOrder = 0;
    std::vector<int32_t> Order;   // by page
    std::vector<int32_t> PageMap; // by page; -1 hides the page
};

// Reference-counted: created with one reference; the last release deletes it.
class BillboardShare : public RefCounted {
  public:
    BillboardShare(const char* name, bool is3D);
    // Releases the image textures, then leaves the core's list.
    ~BillboardShare() override;

    // Reads a whole file; folder (ending in a separator, may be null) is where
    // its image names start. False refuses the file; the share may then hold
    // part of it and is to be released.
    bool Load(const char* name, const char* folder, const BYTE* data, DWORD size, DWORD textureFormat);

    int32_t AddRef() { return ++RefCount; }

    // Null for a null or empty label or one the file lacks.
    ShareAnime* FindAnime(const char* label);
    int32_t GetAnimeCount() const { return static_cast<int32_t>(Animes.size()); }
    // Null outside 0 .. count - 1.
    const char* GetAnimeName(int32_t i) const;
    // The first image whose path matches without case, or -1.
    int32_t FindImage(const char* path) const;
    BillboardTexture* GetImageTexture(int32_t i) const;
    // The full-size or half-size texture of image i, loaded on first use; null
    // outside the list or when it cannot be had.
    IDirect3DTexture9* GetImageD3DTexture(int32_t i, bool half) const;
    // Whether every image with a texture entry has its full-size texture
    // (loading it now when needed).
    bool AreTexturesLoaded() const;
    int32_t GetPageCount() const { return static_cast<int32_t>(Pages.size()); }
    const SharePage* GetPage(int32_t page) const;
    // The number of anchor points of a page, or -1 for a page outside the file.
    int32_t GetPointCount(int32_t page) const;
    bool GetPoint(int32_t page, int32_t i, D3DXVECTOR3* out) const;
    int32_t GetTotalPointCount() const;

    // Reads the "@CLOTH" rules when still pending and returns them.
    const ShareCloth& GetCloth();
    void ParseCloth();
    // The page an extra share shows for a page of the main one: the page map's
    // entry (-1 hidden) while the map covers it, else the page itself.
    int32_t MapPage(int32_t page) const;

    // A player of this share for a billboard being bound; null while the
    // share is not listed in a core.
    BillboardPlayer* CreatePlayer(uint32_t stepCounter);
    // "%08x %5d  %5d %5d %5d %5d %s": address, references, images, points of
    // all pages, pages, animations, name.
    void DumpLine() const;

    BillboardCore* Core = nullptr; // the core that lists it
    bool Is3D;
    std::string Name; // relative to the sprite folder, with its extension
    ShareCloth Cloth;
    std::vector<ShareImage> Images;
    std::vector<std::vector<D3DXVECTOR3>> Points; // per page; z is not given
    std::vector<SharePage> Pages;
    std::vector<ShareAnime> Animes;

  private:
    bool Read(const char* folder, const BYTE* data, DWORD size, DWORD textureFormat);
};
