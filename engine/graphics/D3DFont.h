// Text on the Direct3D screen: GDI renders the ASCII glyphs once into a sheet
// texture and, for GB2312 fonts, double-byte glyphs on demand into a cache
// texture. Fonts are reference-counted and shared by record and cache size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"

class D3DTexture;

struct D3DFontCacheEntry {
    DWORD Age;  // 0: free
    DWORD Code; // first byte in the low 8 bits
    RECT Rect;  // cell in the cache texture
};
static_assert(sizeof(D3DFontCacheEntry) == 24);

constexpr int D3DFONT_FIRST_CHAR = 32;  // " "
constexpr int D3DFONT_LAST_CHAR = 126;  // "~"
constexpr int D3DFONT_SHEET_CHARS = 95; // " " to "~"
constexpr DWORD D3DFONT_CACHE_AGE = 0x7FFE;

class D3DFont {
  public:
    D3DFont();
    D3DFont(const D3DFont&) = delete;
    D3DFont& operator=(const D3DFont&) = delete;

    HRESULT Create(const LOGFONTA* font, UINT cacheSize);
    HRESULT Draw(int x, int y, const char* text, const RECT* clip);
    SIZE* GetExtent(SIZE* size, const char* text);
    void SetColor(D3DCOLOR color);
    // The new count; 0 once the font is destroyed.
    int32_t Release();

    // The cache entry holding a double-byte code, or -1.
    int FindGlyph(DWORD code) const;
    // Renders a code into the cache; the chosen entry, or -1 without entries.
    int CacheGlyph(DWORD code);

    int32_t RefCount;
    D3DTexture* Sheet;
    D3DTexture* GlyphCache; // null unless the character set is 134
    LOGFONTA Font;          // width 0 replaced by height / 2
    D3DCOLOR DefaultColor;
    LONG LineHeight;
    RECT* GlyphRects; // D3DFONT_SHEET_CHARS entries
    LONG CellWidth;
    LONG CellHeight;
    UINT CacheEntryCount;
    D3DFontCacheEntry* CacheEntries;

  private:
    ~D3DFont();
    HRESULT RenderSheet(HDC dc, LONG width, LONG height, bool draw);
};

// Every live font, in construction order.
const std::vector<D3DFont*>& D3D_FontList();

HRESULT D3D_CreateFont(D3DFont** out, const LOGFONTA* font, UINT cacheSize);
// Releases the slot's reference, if any, and empties the slot.
void SafeRelease_D3DFont(D3DFont*& slot);
// Destroys every font whatever its reference count.
void D3D_ReleaseAllFonts();
