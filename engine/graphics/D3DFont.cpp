/*
 * Draws and measures text with glyphs that GDI renders into A4R4G4B4 textures. Create measures the
 * printable ASCII glyphs, finds a sheet size that holds them, then draws them and keeps their
 * rectangles; double-byte glyphs of GB2312 fonts are rendered later, when Draw first meets them.
 * Draw and GetExtent send the text through the same walker, WalkText, with different sinks, so
 * colour codes and escapes are read alike in both. Live fonts stand in FontList, where
 * D3D_CreateFont looks for one to share and D3D_ReleaseAllFonts finds those to destroy.
 */
#include "engine/graphics/D3DFont.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/DeletePolicy.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/win32/codepage.h"

static_assert(std::is_standard_layout_v<D3DFont>);
static_assert(offsetof(D3DFont, RefCount) == 0);

namespace {

std::vector<D3DFont*> FontList;

// Set at load time as well as by every constructor, so that D3D_DestroyAll
// reaches the fonts whichever runs first.
const bool HookSet = (D3D_ReleaseAllFontsHook = D3D_ReleaseAllFonts, true);

constexpr UINT kMaxSheetSide = 8192;

// The face name as a terminated string, whatever the record holds.
struct FaceName {
    explicit FaceName(const LOGFONTA& font) {
        std::memcpy(text, font.lfFaceName, LF_FACESIZE);
        text[LF_FACESIZE] = '\0';
    }
    char text[LF_FACESIZE + 1];
};

// Grey level of a white-on-black DIB pixel into a white A4R4G4B4 texel.
WORD TexelOf(DWORD pixel) {
    // Takes the top four bits of the lowest colour byte as alpha and sets the colour bits to
    // white: 0x80 gives 8, so 0x8FFF; 0xFF gives 0xFFFF. Levels below 16 become 0, fully
    // transparent.
    const WORD v = static_cast<WORD>((pixel >> 4) & 0xF);
    return v == 0 ? 0 : static_cast<WORD>(v * 4096 + 4095);
}

// Section rows are bitsWidth DWORDs without padding, while texture rows are Pitch bytes apart,
// which may be more than the texels need, so the two strides must stay separate.
void ConvertPixels(const DWORD* bits, LONG bitsWidth, LONG width, LONG height, const D3DLOCKED_RECT& locked) {
    for (LONG y = 0; y < height; ++y) {
        const DWORD* src = bits + static_cast<size_t>(y) * static_cast<size_t>(bitsWidth);
        WORD* dst = reinterpret_cast<WORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (LONG x = 0; x < width; ++x)
            dst[x] = TexelOf(src[x]);
    }
}

// A memory context with a 32-bit top-down section, white text on black.
struct GlyphCanvas {
    // Borrowed from the FontContext, which must outlive the canvas: declare the canvas after it so
    // that it is destroyed first.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    DWORD* bits = nullptr;

    bool Attach(HDC context, LONG width, LONG height) {
        dc = context;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts row 0 at the top, the row order ConvertPixels and the texture
        // use.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        if (!bitmap || !p) return false;
        bits = static_cast<DWORD*>(p);
        oldBitmap = SelectObject(dc, bitmap);
        if (!oldBitmap) return false;
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT);
        return true;
    }
    ~GlyphCanvas() {
        // GDI does not delete a bitmap still selected in a context, so the old one goes back
        // first.
        if (oldBitmap) SelectObject(dc, oldBitmap);
        if (bitmap) DeleteObject(bitmap);
    }
};

// A memory context with a font made from a record selected.
struct FontContext {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;

    bool Open(const LOGFONTA& record) {
        dc = CreateCompatibleDC(nullptr);
        if (!dc) return false;
        // One logical unit is one pixel with y growing downwards, so measured text sizes can serve
        // directly as texture coordinates.
        SetMapMode(dc, MM_TEXT);
        font = CreateFontIndirectA(&record);
        if (!font) return false;
        oldFont = SelectObject(dc, font);
        return oldFont != nullptr;
    }
    ~FontContext() {
        if (oldFont) SelectObject(dc, oldFont);
        if (font) DeleteObject(font);
        if (dc) DeleteDC(dc);
    }
};

// Walks a text as drawing lays it out. The sink gets Newline(), Color(c),
// Single(byte) and Double(code); the glyph calls return false to stop.
template <class Sink> void WalkText(const char* text, D3DCOLOR defaultColor, Sink& sink) {
    // Colour codes are hex digits in brackets, and "[]" returns to the default colour. A backslash
    // makes the next character literal, so "\[" shows a bracket; a backslash at the end of the
    // text is dropped.
    const char* p = text;
    while (*p) {
        const BYTE c = static_cast<BYTE>(*p);
        if (c == '\n') {
            sink.Newline();
            ++p;
            continue;
        }
        if (c == '[') {
            if (p[1] == ']') {
                sink.Color(defaultColor);
                p += 2;
                continue;
            }
            DWORD value = 0;
            const char* q = p + 1;
            while (*q) {
                const BYTE d = static_cast<BYTE>(*q);
                if (d == ']') {
                    ++q;
                    break;
                }
                if (d >= '0' && d <= '9') {
                    value = value * 16 + (d - '0');
                } else if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                    // Setting bit 0x20 folds capitals to small letters: 'F' becomes 'f', 102, and
                    // 102 - 87 is 15.
                    value = value * 16 + (static_cast<DWORD>(d | 0x20) - 87);
                } else {
                    // Skip the whole character, so no trail byte is read as a code.
                    q = CharNextA(q);
                    break;
                }
                ++q;
            }
            // An alpha byte below FF is raised to FF, so "[FF0000]" and "[80FF0000]" both give
            // opaque red, 0xFFFF0000.
            if (value < 0xFF000000u) value |= 0xFF000000u;
            sink.Color(value);
            p = q;
            continue;
        }
        if (c == '\\') {
            ++p;
            if (!*p) break;
        }
        // A step of two bytes marks a double-byte character. Its first byte goes in the low half,
        // so bytes B0 A1 become 0xA1B0, the order CacheGlyph unpacks.
        const char* next = CharNextA(p);
        if (next - p == 2) {
            const DWORD code = static_cast<BYTE>(p[0]) | (static_cast<DWORD>(static_cast<BYTE>(p[1])) << 8);
            if (!sink.Double(code)) return;
        } else {
            if (!sink.Single(static_cast<BYTE>(*p))) return;
        }
        p = next;
    }
}

bool InSheet(BYTE c) {
    return c >= D3DFONT_FIRST_CHAR && c <= D3DFONT_LAST_CHAR;
}

LONG SpaceHeight(const D3DFont& font) {
    return font.GlyphRects ? font.GlyphRects[0].bottom - font.GlyphRects[0].top : 0;
}

// Pen advance of a single-byte character; those outside the sheet move like a space.
LONG SingleAdvance(const D3DFont& font, BYTE c) {
    // GB2312 fonts use a fixed half cell, rounded up, whatever the glyph's own width: a 17-pixel
    // cell gives 9.
    if (font.Font.lfCharSet == GB2312_CHARSET) return (font.CellWidth + 1) / 2;
    if (!font.GlyphRects) return 0;
    const RECT& r = font.GlyphRects[InSheet(c) ? c - D3DFONT_FIRST_CHAR : 0];
    return r.right - r.left;
}

LONG DoubleAdvance(const D3DFont& font) {
    return font.Font.lfCharSet == GB2312_CHARSET ? font.CellWidth : 0;
}

struct ExtentSink {
    const D3DFont& font;
    LONG line = 0;
    LONG widest = 0;
    LONG height = 0;
    bool lineHasChar = false;

    // A line adds height only once it holds a character, so "a\n\nb" measures two lines high.
    // GetExtent calls this once more after the walk to count a last line that no newline closed.
    void EndLine() {
        widest = std::max(widest, line);
        if (lineHasChar) height += SpaceHeight(font);
        line = 0;
        lineHasChar = false;
    }
    void Newline() { EndLine(); }
    void Color(D3DCOLOR) {}
    bool Single(BYTE c) {
        line += SingleAdvance(font, c);
        lineHasChar = true;
        return true;
    }
    bool Double(DWORD) {
        if (font.Font.lfCharSet != GB2312_CHARSET) return true;
        line += DoubleAdvance(font);
        lineHasChar = true;
        return true;
    }
};

struct DrawSink {
    D3DFont& font;
    int x;
    RECT clip;
    LONG penX;
    LONG penY;
    D3DCOLOR color;
    HRESULT hr = S_OK;

    void Newline() {
        penX = x;
        penY += SpaceHeight(font);
    }
    void Color(D3DCOLOR c) { color = c; }

    void Glyph(D3DTexture* texture, const RECT& source) {
        if (!texture || !texture->Texture) return;
        RECT src = source;
        RECT dst{penX, penY, penX + (src.right - src.left), penY + (src.bottom - src.top)};
        if (dst.left >= clip.right || dst.top >= clip.bottom || clip.left >= dst.right ||
            clip.top >= dst.bottom)
            return;
        // Source and destination are trimmed by equal amounts, so the glyph is cut and not
        // squeezed. With clip.left 10, a glyph 8 wide at 6 loses its first 4 columns and covers 10
        // to 14.
        if (dst.left < clip.left) {
            src.left += clip.left - dst.left;
            dst.left = clip.left;
        }
        if (dst.top < clip.top) {
            src.top += clip.top - dst.top;
            dst.top = clip.top;
        }
        if (dst.right > clip.right) {
            src.right -= dst.right - clip.right;
            dst.right = clip.right;
        }
        if (dst.bottom > clip.bottom) {
            src.bottom -= dst.bottom - clip.bottom;
            dst.bottom = clip.bottom;
        }
        if (dst.left >= dst.right || dst.top >= dst.bottom) return;
        hr = texture->DrawRectI(&dst, &src, color);
    }
    bool Single(BYTE c) {
        if (InSheet(c) && font.GlyphRects) Glyph(font.Sheet, font.GlyphRects[c - D3DFONT_FIRST_CHAR]);
        penX += SingleAdvance(font, c);
        return SUCCEEDED(hr);
    }
    bool Double(DWORD code) {
        if (font.Font.lfCharSet != GB2312_CHARSET) return true;
        // Renders the glyph only on a cache miss. An index still at -1 means the font has no cache
        // entries, and then only the pen moves.
        int index = font.FindGlyph(code);
        if (index < 0) index = font.CacheGlyph(code);
        if (index >= 0) Glyph(font.GlyphCache, font.CacheEntries[index].Rect);
        penX += DoubleAdvance(font);
        return SUCCEEDED(hr);
    }
};

} // namespace

const std::vector<D3DFont*>& D3D_FontList() {
    return FontList;
}

D3DFont::D3DFont()
    : RefCount(1), Sheet(nullptr), GlyphCache(nullptr), Font{}, DefaultColor(0xFFFFFFFF), LineHeight(0),
      GlyphRects(nullptr), CellWidth(0), CellHeight(0), CacheEntryCount(0), CacheEntries(nullptr) {
    (void)HookSet;
    D3D_ReleaseAllFontsHook = D3D_ReleaseAllFonts;
    FontList.push_back(this);
}

D3DFont::~D3DFont() {
    if (Sheet) Sheet->Release();
    if (GlyphCache) GlyphCache->Release();
    delete[] GlyphRects;
    delete[] CacheEntries;
    // This erase is what lets the loop in D3D_ReleaseAllFonts come to an end.
    const auto it = std::find(FontList.begin(), FontList.end(), this);
    if (it != FontList.end()) FontList.erase(it);
}

int32_t D3DFont::Release() {
    if (--RefCount > 0) return RefCount;
    delete this;
    return 0;
}

void D3DFont::SetColor(D3DCOLOR color) {
    DefaultColor = color;
}

// Places the glyphs left to right in rows. Measuring and drawing share this layout, so a side that
// passed with draw false also serves for draw true. D3DERR_MOREDATA asks for a larger sheet. With
// draw true, GlyphRects must be allocated and a canvas of that size selected in dc.
HRESULT D3DFont::RenderSheet(HDC dc, LONG width, LONG height, bool draw) {
    LONG penX = 0;
    LONG penY = 0;
    for (int i = 0; i < D3DFONT_SHEET_CHARS; ++i) {
        const char c = static_cast<char>(D3DFONT_FIRST_CHAR + i);
        SIZE size{};
        if (!GetTextExtentPoint32A(dc, &c, 1, &size)) return E_FAIL;
        LineHeight = std::max(LineHeight, size.cy);
        // With a width of 128 and glyphs 10 wide, twelve fill 120 pixels; the thirteenth would end
        // at 130 and opens a new row.
        if (penX + size.cx > width) {
            penX = 0;
            penY += LineHeight;
        }
        // A glyph wider than the sheet needs a larger one as well.
        if (penY + LineHeight > height || size.cx > width) return D3DERR_MOREDATA;
        if (draw) {
            if (!ExtTextOutA(dc, penX, penY, ETO_OPAQUE, nullptr, &c, 1, nullptr)) return E_FAIL;
            GlyphRects[i] = RECT{penX, penY, penX + size.cx, penY + size.cy};
        }
        penX += size.cx;
    }
    return S_OK;
}

HRESULT D3DFont::Create(const LOGFONTA* font, UINT cacheSize) {
    if (!font) return D3D_LogFailure("D3DFont::Create", E_POINTER);
    FontContext context;
    if (!context.Open(*font)) return D3D_LogFailure("D3DFont::Create", E_FAIL);
    HDC dc = context.dc;

    Font = *font;
    if (Font.lfWidth == 0) Font.lfWidth = Font.lfHeight / 2;
    const FaceName face(*font);
    char name[LF_FACESIZE + 64];

    HRESULT hr = S_OK;
    if (font->lfCharSet == GB2312_CHARSET) {
        hr = D3D_CreateTexture(&GlyphCache, cacheSize, cacheSize, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
        // ConvertPixels writes 16-bit A4R4G4B4 texels, so a texture that came back in another
        // format must not be used.
        if (SUCCEEDED(hr) && GlyphCache && GlyphCache->Format != D3DFMT_A4R4G4B4)
            hr = D3DERR_WRONGTEXTUREFORMAT;
        if (FAILED(hr)) return D3D_LogFailure("D3DFont::Create", hr);
        std::snprintf(name, sizeof name, "SJIS:%s( %d, %d )", face.text, static_cast<int>(font->lfWidth),
                      static_cast<int>(font->lfHeight));
        GlyphCache->SetName(name);

        // A default or character height has no cell height of its own: the
        // font's measured cell stands in, so no size is ever 0.
        LONG height = font->lfHeight;
        if (height <= 0) {
            TEXTMETRICA metrics{};
            height = GetTextMetricsA(dc, &metrics) ? std::max<LONG>(metrics.tmHeight, 1) : 1;
        }
        // A double-byte glyph takes two single widths: 8 gives a 16-pixel cell. Bold adds a pixel,
        // and italics add room for the slant.
        CellWidth = font->lfWidth != 0 ? 2 * std::abs(font->lfWidth) : height;
        CellHeight = height;
        if (font->lfWeight == FW_BOLD) ++CellWidth;
        SIZE italic{};
        if (font->lfItalic && GetTextExtentPoint32A(dc, "\xA1\xA1", 1, &italic)) CellWidth += italic.cx / 4;

        // Whole cells down times whole cells across: a 256 cache with cells 17 wide and 16 high
        // holds 16 * 15 = 240. With 0 entries CacheGlyph returns -1 and double-byte characters
        // stay blank.
        CacheEntryCount =
            (cacheSize / static_cast<UINT>(CellHeight)) * (cacheSize / static_cast<UINT>(CellWidth));
        if (CacheEntryCount > 0) {
            CacheEntries = new (std::nothrow) D3DFontCacheEntry[CacheEntryCount]();
            if (!CacheEntries) {
                CacheEntryCount = 0;
                return D3D_LogFailure("D3DFont::Create", E_OUTOFMEMORY);
            }
        }
        LineHeight = std::max(LineHeight, CellHeight);
    }

    // Measuring needs the font but no bitmap, so sizes are tried before the sheet texture is
    // created. If 8192 is still too small, D3DERR_MOREDATA leaves the loop and is reported as a
    // failure.
    UINT side = 128;
    while ((hr = RenderSheet(dc, static_cast<LONG>(side), static_cast<LONG>(side), false)) ==
               D3DERR_MOREDATA &&
           side < kMaxSheetSide)
        side *= 2;
    if (FAILED(hr)) return D3D_LogFailure("D3DFont::Create", hr);

    hr = D3D_CreateTexture(&Sheet, side, side, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    if (SUCCEEDED(hr) && Sheet && Sheet->Format != D3DFMT_A4R4G4B4) hr = D3DERR_WRONGTEXTUREFORMAT;
    if (FAILED(hr)) return D3D_LogFailure("D3DFont::Create", hr);
    std::snprintf(name, sizeof name, "ANSI:%s(%d)", face.text, static_cast<int>(font->lfHeight));
    Sheet->SetName(name);

    GlyphCanvas canvas;
    if (!canvas.Attach(dc, static_cast<LONG>(side), static_cast<LONG>(side)))
        return D3D_LogFailure("D3DFont::Create", E_FAIL);
    GlyphRects = new (std::nothrow) RECT[D3DFONT_SHEET_CHARS]();
    if (!GlyphRects) return D3D_LogFailure("D3DFont::Create", E_OUTOFMEMORY);
    hr = RenderSheet(dc, static_cast<LONG>(side), static_cast<LONG>(side), true);
    if (FAILED(hr)) return D3D_LogFailure("D3DFont::Create", hr);

    D3DLOCKED_RECT locked{};
    hr = Sheet->Texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return D3D_LogFailure("D3DFont::Create", hr);
    // The texture may differ in size from the request, so only the part both share is copied; the
    // canvas row stride stays side.
    const LONG width = std::min(static_cast<LONG>(side), static_cast<LONG>(Sheet->TextureWidth));
    const LONG height = std::min(static_cast<LONG>(side), static_cast<LONG>(Sheet->TextureHeight));
    ConvertPixels(canvas.bits, static_cast<LONG>(side), width, height, locked);
    Sheet->Texture->UnlockRect(0);
    return S_OK;
}

// The Age test matters: a free entry can still hold the code it had before its age ran out.
int D3DFont::FindGlyph(DWORD code) const {
    for (UINT i = 0; i < CacheEntryCount; ++i)
        if (CacheEntries[i].Age != 0 && CacheEntries[i].Code == code) return static_cast<int>(i);
    return -1;
}

// A miss lowers the ages by one and starts the new glyph at D3DFONT_CACHE_AGE, so the lowest age
// marks the glyph rendered longest ago. A hit in FindGlyph does not renew the age: eviction
// follows rendering order, not use. Three entries aged 32764, 32765 and 32766 drop to 32763, 32764
// and 32765, and the first is replaced.
int D3DFont::CacheGlyph(DWORD code) {
    if (CacheEntryCount == 0 || !CacheEntries) return -1;
    for (UINT i = 0; i < CacheEntryCount; ++i)
        if (CacheEntries[i].Age != 0) --CacheEntries[i].Age;

    UINT index = 0;
    for (UINT i = 0; i < CacheEntryCount; ++i) {
        if (CacheEntries[i].Age == 0) {
            index = i;
            break;
        }
        if (CacheEntries[i].Age < CacheEntries[index].Age) index = i;
    }

    if (!GlyphCache || !GlyphCache->Texture) return static_cast<int>(index);
    // Entries map to cells row by row: with 16 columns of 16-pixel square cells, entry 18 is
    // column 2, row 1, at (32, 16).
    const UINT columns = GlyphCache->TextureWidth / static_cast<UINT>(CellWidth);
    if (columns == 0) return static_cast<int>(index);
    const RECT cell{CellWidth * static_cast<LONG>(index % columns),
                    CellHeight * static_cast<LONG>(index / columns),
                    CellWidth * static_cast<LONG>(index % columns + 1),
                    CellHeight * static_cast<LONG>(index / columns + 1)};
    // The entry count came from the requested size, so a smaller texture can leave entries with no
    // cell in it.
    if (cell.right > static_cast<LONG>(GlyphCache->TextureWidth) ||
        cell.bottom > static_cast<LONG>(GlyphCache->TextureHeight))
        return static_cast<int>(index);

    FontContext context;
    if (!context.Open(Font)) return static_cast<int>(index);
    GlyphCanvas canvas;
    if (!canvas.Attach(context.dc, CellWidth, CellHeight)) return static_cast<int>(index);
    const RECT area{0, 0, CellWidth, CellHeight};
    const char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF)};
    if (!ExtTextOutA(context.dc, 0, 0, ETO_OPAQUE, &area, bytes, 2, nullptr)) return static_cast<int>(index);

    D3DFontCacheEntry& entry = CacheEntries[index];
    entry.Rect = cell;
    D3DLOCKED_RECT locked{};
    // Locking just the cell makes pBits point at its top-left texel, so ConvertPixels can count
    // rows from 0.
    if (FAILED(GlyphCache->Texture->LockRect(0, &locked, &cell, 0))) return static_cast<int>(index);
    ConvertPixels(canvas.bits, CellWidth, CellWidth, CellHeight, locked);
    GlyphCache->Texture->UnlockRect(0);
    // Written last, after the upload, so FindGlyph cannot report this code for a cell whose texels
    // were not written.
    entry.Age = D3DFONT_CACHE_AGE;
    entry.Code = code;
    return static_cast<int>(index);
}

// Without a clip the whole current render target is the drawing area. The point (x, y) is the
// top-left corner of the first glyph.
HRESULT D3DFont::Draw(int x, int y, const char* text, const RECT* clip) {
    RECT area{};
    if (clip) {
        area = *clip;
    } else {
        IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
        if (!device) return D3D_LogFailure("D3DFont::Draw", E_FAIL);
        IDirect3DSurface9* target = nullptr;
        HRESULT hr = device->GetRenderTarget(0, &target);
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(hr)) {
            hr = target->GetDesc(&desc);
            target->Release();
        }
        if (FAILED(hr)) return D3D_LogFailure("D3DFont::Draw", hr);
        area = RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        if (x > area.right || y > area.bottom) return S_OK;
    }
    if (!text) return S_OK;
    // The sink has its own colour, so codes in the text affect this call only and leave
    // DefaultColor alone.
    DrawSink sink{*this, x, area, x, y, DefaultColor};
    WalkText(text, DefaultColor, sink);
    if (FAILED(sink.hr)) D3D_LogFailure("D3DFont::Draw", sink.hr);
    return sink.hr;
}

SIZE* D3DFont::GetExtent(SIZE* size, const char* text) {
    if (!size) return size;
    ExtentSink sink{*this};
    if (text) WalkText(text, DefaultColor, sink);
    sink.EndLine();
    size->cx = sink.widest;
    size->cy = sink.height;
    return size;
}

HRESULT D3D_CreateFont(D3DFont** out, const LOGFONTA* font, UINT cacheSize) {
    if (!out) return E_POINTER;
    if (font) {
        for (D3DFont* f : FontList) {
            // A font whose creation failed is not handed out as a success.
            if (!f->Sheet || !f->Sheet->Texture) continue;
            // Compared byte for byte, including whatever follows the face name's terminator, so
            // callers should zero a record before filling it or equal fonts will not be shared.
            if (std::memcmp(&f->Font, font, sizeof(LOGFONTA)) != 0) continue;
            if (f->GlyphCache && f->GlyphCache->TextureWidth != cacheSize) continue;
            IncrementRefCount(f);
            *out = f;
            return S_OK;
        }
    }
    D3DFont* created = new (std::nothrow) D3DFont();
    if (!created) return E_OUTOFMEMORY;
    *out = created;
    // The slot is filled before Create runs, so after a failure the caller still holds a reference
    // to release.
    return created->Create(font, cacheSize);
}

// A font with a count of 3 takes three passes. Pointers held elsewhere dangle afterwards and must
// not be released again.
void D3D_ReleaseAllFonts() {
    while (!FontList.empty())
        FontList.front()->Release();
}

void SafeRelease_D3DFont(D3DFont*& slot) {
    GuardedRelease(slot, [](D3DFont* font) { font->Release(); });
}
