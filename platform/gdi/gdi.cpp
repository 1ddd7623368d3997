// Device contexts, fonts and DIB sections of the GDI layer.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "platform/gdi/gdi_internal.h"
#include "platform/win32/debug.h"

namespace platgdi {
namespace {

// Largest DIB section: sides and pixel count.
constexpr long long kMaxSide = 16384;
// Caps a section at 67,108,864 pixels, which is 256 MB of bits. A 16384 x 4096 section just
// passes, while 16384 x 4097 fails although both sides are within kMaxSide.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
// Longest text one drawing call takes, as on Windows.
constexpr UINT kMaxTextBytes = 8192;

enum class Kind { Font, Bitmap };

struct DC;

// Base of everything an HGDIOBJ can point to. The kind field tells which downcast is valid, and
// the virtual destructor lets DeleteObject free a font or a bitmap through this type.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    // DeleteObject reports success for a stock object but keeps it, because the contexts made by
    // NewDC share it.
    bool stock = false;
    int selections = 0; // contexts that hold it
};

// Owns its Font. The pointer can stay null in the stock font, so callers test CurrentFont() before
// they measure or draw.
struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    ~FontObject() override { FreeFont(font); }
    Font* font = nullptr;
};

// Owns the pixels of a DIB section, one 32-bit word each, with no padding between rows. The
// pointer that CreateDIBSection hands out points into this array and dies with the object.
struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    bool topDown = true;
    std::unique_ptr<std::uint32_t[]> bits; // null for the stock bitmap
    // The context that holds the bitmap, or null. It stays null for the stock bitmap, which many
    // contexts hold at the same time.
    DC* selectedInto = nullptr;
};

// NewDC fills font and bitmap, and SelectObject swaps them without ever clearing them, so the
// other functions use both pointers without a null test.
struct DC {
    Object* font = nullptr;
    Object* bitmap = nullptr;
    COLORREF text = RGB(0, 0, 0);
    COLORREF background = RGB(255, 255, 255);
    UINT align = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
    bool window = false; // from GetDC
};

// The live objects, against which FindObject checks handles. The set is not destroyed at program
// exit, so late calls from static destructors still find it. Callers hold Lock().
std::unordered_set<Object*>& Objects() {
    static auto* set = new std::unordered_set<Object*>;
    return *set;
}
std::unordered_set<DC*>& Contexts() {
    static auto* set = new std::unordered_set<DC*>;
    return *set;
}

void Note(const char* line) {
    OutputDebugStringA(line);
}

// Compares the handle with the set of live contexts before anything is read through it, so an
// unknown value gives null instead of a bad access. Callers hold Lock().
DC* FindDC(HDC handle) {
    auto* dc = reinterpret_cast<DC*>(handle);
    return dc && Contexts().count(dc) ? dc : nullptr;
}

Object* FindObject(HGDIOBJ handle) {
    auto* object = static_cast<Object*>(handle);
    return object && Objects().count(object) ? object : nullptr;
}

// A new context holds the stock font of the system's character set, which
// may be null when no face is installed, and the stock bitmap.
Object* StockFont() {
    // Made on first use, under the lock that the caller of NewDC holds. The true passed to NewFont
    // suppresses the log line about a substituted face.
    static FontObject* stock = [] {
        auto* f = new FontObject;
        f->stock = true;
        LOGFONTA lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        f->font = NewFont(lf, true);
        Objects().insert(f);
        return f;
    }();
    return stock;
}

// A 1 x 1 bitmap whose bits stay null. ExtTextOutA takes the null bits as the sign that a context
// has nothing to draw on.
Object* StockBitmap() {
    static BitmapObject* stock = [] {
        auto* b = new BitmapObject;
        b->stock = true;
        b->width = 1;
        b->height = 1;
        Objects().insert(b);
        return b;
    }();
    return stock;
}

// Counts the new context as a holder of both stock objects, so that SelectObject and FreeDC can
// lower the counts without treating stock objects differently.
HDC NewDC(bool window) {
    auto* dc = new (std::nothrow) DC;
    if (!dc) return nullptr;
    dc->window = window;
    dc->font = StockFont();
    dc->bitmap = StockBitmap();
    dc->font->selections++;
    dc->bitmap->selections++;
    Contexts().insert(dc);
    return reinterpret_cast<HDC>(dc);
}

// Gives up the context's hold on its objects first. Without that, DeleteObject would go on
// refusing them, and selectedInto would point to a deleted context.
void FreeDC(DC* dc) {
    dc->font->selections--;
    dc->bitmap->selections--;
    auto* bitmap = static_cast<BitmapObject*>(dc->bitmap);
    if (bitmap->selectedInto == dc) bitmap->selectedInto = nullptr;
    Contexts().erase(dc);
    delete dc;
}

Font* CurrentFont(DC* dc) {
    return static_cast<FontObject*>(dc->font)->font;
}

// DIB pixels are blue, green, red, unused from the lowest byte up.
std::uint32_t PixelOf(COLORREF c) {
    // Swaps the red and blue bytes: RGB(1, 2, 3) is 0x030201 as a COLORREF and becomes the pixel
    // 0x010203.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Mixes each colour byte by coverage a, from 0 (under) to 255 (over); the 127 makes the division
// round to nearest. With under 0, over 255 and a 128 this gives (32640 + 127) / 255 = 128. The
// unused top byte comes out 0.
std::uint32_t Blend(std::uint32_t under, std::uint32_t over, unsigned a) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned u = (under >> shift) & 0xFF;
        const unsigned o = (over >> shift) & 0xFF;
        out |= ((u * (255 - a) + o * a + 127) / 255) << shift;
    }
    return out;
}

// A bitmap with the area that may be drawn on. The clip must lie within the bitmap, because Fill
// and Draw check coordinates against the clip alone before they write.
struct Surface {
    BitmapObject* bitmap;
    RECT clip;

    std::uint32_t* Row(int y) const {
        const int row = bitmap->topDown ? y : bitmap->height - 1 - y;
        return bitmap->bits.get() + static_cast<size_t>(row) * static_cast<size_t>(bitmap->width);
    }
    void Fill(RECT r, std::uint32_t pixel) const {
        r.left = std::max(r.left, clip.left);
        r.top = std::max(r.top, clip.top);
        r.right = std::min(r.right, clip.right);
        r.bottom = std::min(r.bottom, clip.bottom);
        if (r.right <= r.left || r.bottom <= r.top) return;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::fill(Row(y) + r.left, Row(y) + r.right, pixel);
    }
    // Puts a glyph into the cell whose top-left corner is x, y. Positions are computed in long
    // long because a pen may lie far outside the int range after many advances; the cast for Row
    // follows the clip test.
    void Draw(const Coverage& glyph, long long x, long long y, std::uint32_t pixel) const {
        for (int gy = 0; gy < glyph.height; ++gy) {
            const long long py = y + glyph.top + gy;
            if (py < clip.top || py >= clip.bottom) continue;
            std::uint32_t* row = Row(static_cast<int>(py));
            const unsigned char* cover = glyph.pixels.data() + static_cast<size_t>(gy) * glyph.width;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const long long px = x + glyph.left + gx;
                if (px < clip.left || px >= clip.right || cover[gx] == 0) continue;
                row[px] = Blend(row[px], pixel, cover[gx]);
            }
        }
    }
};

// Brings 64-bit pen positions into LONG range for a RECT. A plain cast could wrap a far-right edge
// round to a negative one and fill the wrong cells.
RECT Clamp(long long left, long long top, long long right, long long bottom) {
    auto c = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return {c(left), c(top), c(right), c(bottom)};
}

} // namespace
} // namespace platgdi

using namespace platgdi;

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    std::lock_guard<std::mutex> hold(Lock());
    Font* made = NewFont(*font, false);
    if (!made) return nullptr;
    auto* object = new (std::nothrow) FontObject;
    if (!object) {
        FreeFont(made);
        return nullptr;
    }
    object->font = made;
    Objects().insert(object);
    // The handle is the address of the Object base, the same value that FindObject looks up in the
    // set.
    return reinterpret_cast<HFONT>(static_cast<Object*>(object));
}

HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::mutex> hold(Lock());
    return NewDC(false);
}

BOOL DeleteDC(HDC handle) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc) return FALSE;
    FreeDC(dc);
    return TRUE;
}

HDC GetDC(HWND window) {
    // Tested before Lock() is taken, so the window code is not entered with the GDI lock held. A
    // null window is accepted.
    if (window && !IsWindow(window)) return nullptr;
    std::lock_guard<std::mutex> hold(Lock());
    return NewDC(true);
}

int ReleaseDC(HWND, HDC handle) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    // A context from CreateCompatibleDC is refused here and stays alive; it goes through DeleteDC.
    if (!dc || !dc->window) return 0;
    FreeDC(dc);
    return 1;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        h.biCompression != BI_RGB || usage != DIB_RGB_COLORS || section) {
        Note("CreateDIBSection: only 32-bit BI_RGB sections in memory\n");
        return nullptr;
    }
    const long long width = h.biWidth;
    // Widened before the sign is dropped, since the lowest LONG has no positive counterpart in 32
    // bits.
    const long long height = std::llabs(static_cast<long long>(h.biHeight));
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
        Note("CreateDIBSection: bad size\n");
        return nullptr;
    }
    auto* bitmap = new (std::nothrow) BitmapObject;
    if (!bitmap) return nullptr;
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = h.biHeight < 0;
    // The trailing parentheses zero the pixels, so a new section starts black.
    bitmap->bits.reset(new (std::nothrow) std::uint32_t[static_cast<size_t>(width * height)]());
    if (!bitmap->bits) {
        delete bitmap;
        Note("CreateDIBSection: out of memory\n");
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(Lock());
    Objects().insert(bitmap);
    if (bits) *bits = bitmap->bits.get();
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(bitmap));
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ handleObject) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    Object* object = FindObject(handleObject);
    if (!dc || !object) return nullptr;
    if (object->kind == Kind::Font) {
        Object* previous = dc->font;
        // The old count drops before the new one rises, so selecting the font already held leaves
        // its count unchanged. Unlike a bitmap, a font may be held by several contexts at once.
        previous->selections--;
        object->selections++;
        dc->font = object;
        return previous;
    }
    auto* bitmap = static_cast<BitmapObject*>(object);
    // Refused before any state changes, so a failed call leaves both contexts as they were.
    // Selecting a bitmap again into its own context passes.
    if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
    auto* previous = static_cast<BitmapObject*>(dc->bitmap);
    if (previous->selectedInto == dc) previous->selectedInto = nullptr;
    previous->selections--;
    bitmap->selections++;
    if (!bitmap->stock) bitmap->selectedInto = dc;
    dc->bitmap = bitmap;
    return previous;
}

BOOL DeleteObject(HGDIOBJ handle) {
    std::lock_guard<std::mutex> hold(Lock());
    Object* object = FindObject(handle);
    if (!object) return FALSE;
    if (object->stock) return TRUE;
    if (object->selections > 0) {
        // The selection count keeps a context from being left with a pointer to freed memory. The
        // caller has to select another object first, or delete the context.
        Note("DeleteObject: the object is still selected into a device context\n");
        return FALSE;
    }
    Objects().erase(object);
    delete object;
    return TRUE;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc) return CLR_INVALID;
    // Masking to 24 bits keeps stored colours distinct from CLR_INVALID, so a returned previous
    // colour cannot be mistaken for a failure.
    return std::exchange(dc->text, color & 0x00FFFFFF);
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->background, color & 0x00FFFFFF);
}

UINT SetTextAlign(HDC handle, UINT align) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc) return GDI_ERROR;
    // The value is kept for the next caller to read back; ExtTextOutA does not consult it when
    // placing text.
    return std::exchange(dc->align, align);
}

int SetMapMode(HDC handle, int mode) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc || mode != MM_TEXT) return 0;
    return std::exchange(dc->mapMode, mode);
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int count, SIZE* size) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    Font* font = CurrentFont(dc);
    if (!font) return FALSE;
    long long width = 0;
    // Adds up whole characters, not bytes, from the same advances that ExtTextOutA uses without
    // dx, so measured and drawn widths agree. A count of 0 gives width 0 and the full cell height.
    for (const Char& c : DecodeCp936(text, static_cast<size_t>(count)))
        width += Advance(font, c.code);
    TEXTMETRICA tm;
    FontMetrics(font, &tm);
    size->cx = static_cast<LONG>(std::min<long long>(width, INT_MAX));
    size->cy = tm.tmHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc || !metrics || !CurrentFont(dc)) return FALSE;
    FontMetrics(CurrentFont(dc), metrics);
    return TRUE;
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    std::lock_guard<std::mutex> hold(Lock());
    DC* dc = FindDC(handle);
    if (!dc || count > kMaxTextBytes || (count > 0 && !text)) return FALSE;
    auto* bitmap = static_cast<BitmapObject*>(dc->bitmap);
    Font* font = CurrentFont(dc);
    // With no text a missing font does not matter: a call with count 0 can still fill the
    // rectangle.
    if (!font && count > 0) return FALSE;
    // The stock bitmap has no surface: the call succeeds and draws nothing.
    if (!bitmap->bits) return TRUE;

    Surface surface{bitmap, {0, 0, bitmap->width, bitmap->height}};
    const std::uint32_t background = PixelOf(dc->background);
    if ((options & ETO_OPAQUE) && rect) surface.Fill(*rect, background);
    if ((options & ETO_CLIPPED) && rect) {
        surface.clip.left = std::max(surface.clip.left, rect->left);
        surface.clip.top = std::max(surface.clip.top, rect->top);
        surface.clip.right = std::min(surface.clip.right, rect->right);
        surface.clip.bottom = std::min(surface.clip.bottom, rect->bottom);
        // An empty intersection ends the call as a success, after the opaque fill above has been
        // done.
        if (surface.clip.right <= surface.clip.left || surface.clip.bottom <= surface.clip.top) return TRUE;
    }
    if (count == 0) return TRUE;

    TEXTMETRICA tm;
    FontMetrics(font, &tm);
    const std::vector<Char> chars = DecodeCp936(text, count);
    std::vector<long long> pens;
    long long pen = x;
    size_t byte = 0;
    for (const Char& c : chars) {
        pens.push_back(pen);
        long long advance = 0;
        if (dx) {
            // Sums the entries of the character's bytes: with dx {6, 6} a double-byte character
            // moves the pen by 12. This relies on DecodeCp936 accounting for every input byte,
            // which keeps the index below count.
            for (int b = 0; b < c.bytes; ++b)
                advance += dx[byte + static_cast<size_t>(b)];
        } else {
            advance = Advance(font, c.code);
        }
        byte += static_cast<size_t>(c.bytes);
        // Opaque mode: each cell's background first, so overhangs stay.
        surface.Fill(Clamp(pen, y, pen + advance, static_cast<long long>(y) + tm.tmHeight), background);
        pen += advance;
    }
    const std::uint32_t ink = PixelOf(dc->text);
    Coverage glyph;
    // Glyphs are drawn in a second pass at the remembered pens, once all cell backgrounds are
    // down. A glyph that cannot be rendered is skipped and still keeps its space.
    for (size_t i = 0; i < chars.size(); ++i)
        if (RenderGlyph(font, chars[i].code, &glyph)) surface.Draw(glyph, pens[i], y, ink);
    return TRUE;
}

BOOL GdiFlush() {
    return TRUE;
}

int EnumFontFamiliesExA(HDC handle, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
    std::vector<FamilyEntry> entries;
    {
        // The lock covers just the lookup and the copying of the list. It is not recursive, so
        // holding it during the callbacks would deadlock as soon as one of them called a GDI
        // function.
        std::lock_guard<std::mutex> hold(Lock());
        if (!FindDC(handle) || !font || !proc) return 0;
        entries = ListFamilies(*font);
    }
    // The callback may call back into the layer.
    int result = 1;
    // With no matching family the callback does not run and the initial 1 is returned; 0 means bad
    // arguments or a callback that stopped the listing.
    for (const FamilyEntry& e : entries) {
        result = proc(&e.description.elfLogFont, &e.metrics, TRUETYPE_FONTTYPE, lParam);
        if (result == 0) break;
    }
    return result;
}
