/*
 * Creates textures from a size, from image bytes or from a file, draws them as quads, and copies
 * their top level to a twin and back. Each constructed texture enters one list, which
 * D3D_LoadTexture and D3D_FindTexture search, and its destructor takes it out again. The file
 * forms read the bytes with File_Load, hand them to the private memory forms, and then free the
 * buffer. Device work goes through Device(), so D3DApp must be set up first. To carry contents
 * across the loss of a texture, Backup has to run while Texture still exists; Restore can then
 * make it again and copy the twin back.
 */
#include "engine/graphics/D3DTexture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <type_traits>

#include "engine/graphics/D3DApplication.h"
#include "engine/data/File.h"
#include "platform/d3dx9/texture.h"
#include "platform/win32/memory.h"

// IncrementRefCount treats the object's address as the address of its count. A virtual function or
// a field placed before RefCount would break that, and these checks stop the build if it happens.
static_assert(std::is_standard_layout_v<D3DTexture>);
static_assert(offsetof(D3DTexture, RefCount) == 0);

namespace {

// Made on first use and never destroyed: statics made before this file's
// (the billboards' own among them) release their textures as the process
// ends, and must still find the list.
std::vector<D3DTexture*>& TextureList() {
    static std::vector<D3DTexture*>* const list = new std::vector<D3DTexture*>;
    return *list;
}

// The copy comes from malloc and must go back through std::free. Null means either null text or no
// memory, so a caller that has to tell them apart tests the text first, as SetName does.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

const char* FilePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

D3DFORMAT BackBufferFormat() {
    return D3DApp ? D3DApp->PresentParameters.BackBufferFormat : D3DFMT_UNKNOWN;
}

// Copies level 0 of one texture into level 0 of another without filtering.
HRESULT CopyLevel0(IDirect3DTexture9* from, IDirect3DTexture9* to) {
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* dst = nullptr;
    HRESULT hr = from->GetSurfaceLevel(0, &src);
    if (SUCCEEDED(hr)) hr = to->GetSurfaceLevel(0, &dst);
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    // GetSurfaceLevel adds a reference to each surface it returns. Both pointers start as null, so
    // a failure at any step releases just what was obtained.
    if (dst) dst->Release();
    if (src) src->Release();
    return hr;
}

// D3DFMT_UNKNOWN and D3DX_FILTER_NONE act as wildcards here. Otherwise the request is compared
// with what the texture recorded when it was made, which can differ from what its creator asked
// for.
bool SharingMatch(const D3DTexture* t, D3DFORMAT format, DWORD filter) {
    return (format == D3DFMT_UNKNOWN || t->Format == format) &&
           (filter == D3DX_FILTER_NONE || t->Filter == filter);
}

// Formats with an alpha channel other than the two the step-down chain starts
// from (A8R8G8B8 and A4R4G4B4, which never step back up).
bool FormatHasAlpha(D3DFORMAT format) {
    constexpr D3DFORMAT kWithAlpha[] = {
        D3DFMT_A1R5G5B5,    D3DFMT_A8R3G3B2,     D3DFMT_A2B10G10R10,   D3DFMT_A8B8G8R8,
        D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F,
        D3DFMT_A8,          D3DFMT_A8P8,         D3DFMT_A8L8,          D3DFMT_A4L4,
        D3DFMT_DXT2,        D3DFMT_DXT3,         D3DFMT_DXT4,          D3DFMT_DXT5,
    };
    return std::find(std::begin(kWithAlpha), std::end(kWithAlpha), format) != std::end(kWithAlpha);
}

} // namespace

// A plain increment, not an atomic one, so threads must not change the same count at the same
// time.
int32_t IncrementRefCount(void* object) {
    return ++*static_cast<int32_t*>(object);
}

// The result lies strictly above n: 63 gives 64, but 64 gives 128, and 0 gives 1. The loop stops
// at 0x80000000 because one more shift would wrap to 0 and never end, so an n at or above that
// value gets 0x80000000 back.
UINT PowerOfTwoAbove(UINT n) {
    UINT p = 1;
    while (p <= n && p != 0x80000000u)
        p <<= 1;
    return p;
}

const std::vector<D3DTexture*>& D3D_TextureList() {
    return TextureList();
}

// Works in place: *format is rewritten at each step and holds the accepted format on success. When
// DXT5 is refused, the tries run A8R8G8B8, A4R4G4B4, X8R8G8B8, R5G6B5. If the last is refused too,
// its error is returned and *format stays R5G6B5.
HRESULT D3D_CheckFormat(D3DFORMAT* format, D3DRESOURCETYPE type) {
    if (!D3DApp || !D3DApp->Direct3D) return E_FAIL;
    for (;;) {
        const HRESULT hr = D3DApp->Direct3D->CheckDeviceFormat(D3DApp->Adapter, D3DDEVTYPE_HAL,
                                                               BackBufferFormat(), 0, type, *format);
        if (SUCCEEDED(hr)) return hr;
        switch (*format) {
        case D3DFMT_A8R8G8B8:
            *format = D3DFMT_A4R4G4B4;
            break;
        case D3DFMT_X8R8G8B8:
            *format = D3DFMT_R5G6B5;
            break;
        case D3DFMT_R5G6B5:
            return hr;
        // A4R4G4B4 lands here as well. FormatHasAlpha must not list it: it would then go back to
        // A8R8G8B8, and the loop would never end on a device that refuses both.
        default:
            // A picture with alpha keeps it: 16-bit PNGs and the like would
            // otherwise draw opaque.
            *format = FormatHasAlpha(*format) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            break;
        }
    }
}

// The count starts at 1, the creator's own reference. The object is listed before it has any
// Direct3D texture, so code that walks the list must expect null Texture pointers and zero sizes.
D3DTexture::D3DTexture()
    : RefCount(1), Flags(0), SourcePath(nullptr), Name(nullptr), Texture(nullptr), BackupTexture(nullptr),
      Usage(0), Format(D3DFMT_UNKNOWN), Pool(D3DPOOL_DEFAULT), Filter(0), TextureWidth(0), TextureHeight(0),
      ImageWidth(0), ImageHeight(0) {
    TextureList().push_back(this);
}

D3DTexture::~D3DTexture() {
    if (Texture) Texture->Release();
    if (BackupTexture) BackupTexture->Release();
    std::free(SourcePath);
    std::free(Name);
    // Erasing keeps the others in construction order. It also invalidates iterators, so a loop
    // over the list must not drop a last reference while it runs.
    std::vector<D3DTexture*>& list = TextureList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            list.erase(it);
            break;
        }
    }
}

// After a return of 0 the object is gone and the pointer must not be used again.
int32_t D3DTexture::Release() {
    if (--RefCount > 0) return RefCount;
    delete this;
    return 0;
}

HRESULT D3DTexture::Create(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    // The old texture goes before the new one is made, so a failed call leaves the object without
    // any.
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    // The flag keeps a texture made from a bare size out of path sharing in D3D_LoadTexture.
    Flags |= D3DTEXTURE_PRIVATE;
    if (format == D3DFMT_UNKNOWN) format = BackBufferFormat();
    Usage = usage;
    Format = format;
    Pool = pool;
    Filter = 0;
    ImageWidth = width;
    ImageHeight = height;
    HRESULT hr = D3DXCreateTexture(device, width, height, 1, usage, format, pool, &Texture);
    if (FAILED(hr)) {
        Texture = nullptr;
        return D3D_LogFailure("D3DTexture::Create", hr);
    }
    // D3DX may adjust the request to what the device supports, so the real size and format are
    // read back. A 100x60 request may yield a 128x64 texture; ImageWidth and ImageHeight keep 100
    // and 60.
    D3DSURFACE_DESC desc{};
    Texture->GetLevelDesc(0, &desc);
    TextureWidth = desc.Width;
    TextureHeight = desc.Height;
    Format = desc.Format;
    return hr;
}

HRESULT D3DTexture::Create(const void* data, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           DWORD filter) {
    const HRESULT hr = CreateFromImage(data, size, usage, format, pool, filter);
    // Without a device the failure is returned but not logged.
    if (FAILED(hr) && Device()) D3D_LogFailure("D3DTexture::Create(memory)", hr);
    return hr;
}

HRESULT D3DTexture::CreateFromImage(const void* data, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    DWORD filter) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    D3DXIMAGE_INFO info{};
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
    if (FAILED(hr)) return hr;
    if (format == D3DFMT_UNKNOWN) format = info.Format;
    hr = D3D_CheckFormat(&format, D3DRTYPE_TEXTURE);
    if (FAILED(hr)) return hr;

    // With a divisor of 2, a 1024x512 picture is loaded as 512x256, and that reduced size is what
    // ImageWidth and ImageHeight record. The caller's filter is then overridden, since
    // D3DX_FILTER_NONE would crop the picture instead of scaling it.
    const UINT divisor = D3D_GetTextureDivisor();
    const UINT width = info.Width / divisor;
    const UINT height = info.Height / divisor;
    if (divisor > 1) filter = D3DX_FILTER_LINEAR;

    // In the memory form nothing has changed up to this point, so an unreadable image or a refused
    // format leaves the old texture in place. The file form has already released it.
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    // D3DX_DEFAULT as the level count asks for a full mipmap chain, unlike the empty form of
    // Create, which makes one level.
    hr = D3DXCreateTextureFromFileInMemoryEx(device, data, size, width, height, D3DX_DEFAULT, usage, format,
                                             pool, filter, D3DX_DEFAULT, 0, nullptr, nullptr, &Texture);
    if (FAILED(hr)) {
        Texture = nullptr;
        return hr;
    }
    D3DSURFACE_DESC desc{};
    Texture->GetLevelDesc(0, &desc);
    TextureWidth = desc.Width;
    TextureHeight = desc.Height;
    ImageWidth = width;
    ImageHeight = height;
    Usage = usage;
    Format = format;
    Pool = pool;
    Filter = filter;
    return hr;
}

HRESULT D3DTexture::Create(const char* path, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter) {
    if (!Device()) return E_FAIL;
    DWORD size = 0;
    void* data = path ? File_Load(path, &size, 0) : nullptr;
    if (!data) return D3D_LogFailure("D3DTexture::Create(file)", E_FAIL);
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    char* copy = CopyText(path);
    if (!copy) {
        LocalFree(data);
        return D3D_LogFailure("D3DTexture::Create(file)", E_OUTOFMEMORY);
    }
    // The path is recorded before the picture is decoded and stays after a failure. A set
    // SourcePath is therefore no proof of a loaded texture, which is why D3D_LoadTexture also
    // tests TextureWidth.
    std::free(SourcePath);
    SourcePath = copy;
    const HRESULT hr = CreateFromImage(data, size, usage, format, pool, filter);
    if (FAILED(hr)) D3D_LogFileFailure("D3DTexture::Create(file)", hr, path);
    // The file name serves as a default only; a name given earlier is kept.
    if (SUCCEEDED(hr) && !Name) SetName(FilePart(path));
    // File_Load's buffer belongs to this function, and each return after a successful read has to
    // free it.
    LocalFree(data);
    return hr;
}

HRESULT D3DTexture::Load(const void* data, UINT size, const RECT* destRect, const RECT* srcRect,
                         DWORD filter) {
    const HRESULT hr = LoadImage(data, size, destRect, srcRect, filter);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::Load", hr);
    return hr;
}

// Writes into level 0 of a texture that already exists and leaves its other levels and its
// recorded fields alone. A null destRect means the whole level, a null srcRect the whole picture.
HRESULT D3DTexture::LoadImage(const void* data, UINT size, const RECT* destRect, const RECT* srcRect,
                              DWORD filter) {
    if (!Texture) return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = Texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr)) {
        hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, destRect, data, size, srcRect, filter, 0,
                                             nullptr);
        surface->Release();
    }
    return hr;
}

HRESULT D3DTexture::Load(const char* path, const RECT* destRect, const RECT* srcRect, DWORD filter) {
    DWORD size = 0;
    void* data = path ? File_Load(path, &size, 0) : nullptr;
    if (!data) return D3D_LogFailure("D3DTexture::Load", E_FAIL);
    const HRESULT hr = LoadImage(data, size, destRect, srcRect, filter);
    if (FAILED(hr)) D3D_LogFileFailure("D3DTexture::Load", hr, path);
    LocalFree(data);
    return hr;
}

HRESULT D3DTexture::LoadAt(const void* data, UINT size, int x, int y) {
    const HRESULT hr = LoadImageAt(data, size, x, y);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::Load", hr);
    return hr;
}

// Places the picture unscaled with its top left corner at x, y: 64x32 at (10, 20) fills {10, 20,
// 74, 52}. The edges are summed in 64 bits so that the range test sees the true value rather than
// an overflowed one.
HRESULT D3DTexture::LoadImageAt(const void* data, UINT size, int x, int y) {
    D3DXIMAGE_INFO info{};
    const HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
    if (FAILED(hr)) return hr;
    // A place from script data may lie where no right or bottom edge can be told.
    const int64_t right = int64_t{x} + info.Width, bottom = int64_t{y} + info.Height;
    if (right > INT32_MAX || bottom > INT32_MAX) return D3DERR_INVALIDCALL;
    const RECT dest{x, y, static_cast<LONG>(right), static_cast<LONG>(bottom)};
    return LoadImage(data, size, &dest, nullptr, D3DX_FILTER_NONE);
}

HRESULT D3DTexture::LoadAt(const char* path, int x, int y) {
    DWORD size = 0;
    void* data = path ? File_Load(path, &size, 0) : nullptr;
    if (!data) return D3D_LogFailure("D3DTexture::Load", E_FAIL);
    const HRESULT hr = LoadImageAt(data, size, x, y);
    if (FAILED(hr)) D3D_LogFileFailure("D3DTexture::Load", hr, path);
    LocalFree(data);
    return hr;
}

// Null clears the name. The copy is made before the old text is freed, so running out of memory
// keeps the old name, and text may even point at the current Name.
HRESULT D3DTexture::SetName(const char* text) {
    char* copy = nullptr;
    if (text) {
        copy = CopyText(text);
        if (!copy) return E_OUTOFMEMORY;
    }
    std::free(Name);
    Name = copy;
    return S_OK;
}

// The buffer needs room for the whole name and its terminator, and stays untouched when there is
// no name. The returned pointer belongs to the texture and lasts until the next SetName or the
// destructor.
const char* D3DTexture::GetName(char* buffer) const {
    if (buffer && Name) std::strcpy(buffer, Name);
    return Name;
}

// Uses the real texture size and format, not the image size, so that the unfiltered copy matches
// texel for texel.
HRESULT D3DTexture::CreateTwin(IDirect3DTexture9** twin) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    return D3DXCreateTexture(device, TextureWidth, TextureHeight, 1, 0, Format, D3DPOOL_SYSTEMMEM, twin);
}

HRESULT D3DTexture::Backup(IDirect3DTexture9** twin) {
    if (!Texture) return D3D_LogFailure("D3DTexture::Backup", E_FAIL);
    IDirect3DTexture9* target = nullptr;
    HRESULT hr = D3D_OK;
    // With an argument, a new twin is made and the caller must release it, even if the copy
    // afterwards fails. With null, the texture's own BackupTexture is made once and refilled by
    // later calls.
    if (twin) {
        *twin = nullptr;
        hr = CreateTwin(twin);
        target = *twin;
    } else {
        if (!BackupTexture) hr = CreateTwin(&BackupTexture);
        target = BackupTexture;
    }
    if (SUCCEEDED(hr)) hr = CopyLevel0(Texture, target);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::Backup", hr);
    return hr;
}

HRESULT D3DTexture::Restore(IDirect3DTexture9* source) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    HRESULT hr = D3D_OK;
    if (!Texture) {
        // Relies on the size, usage, format and pool recorded at creation. One level is enough, as
        // the copy below fills level 0 only.
        hr = device->CreateTexture(TextureWidth, TextureHeight, 1, Usage, Format, Pool, &Texture, nullptr);
        if (FAILED(hr)) {
            Texture = nullptr;
            return D3D_LogFailure("D3DTexture::Restore", hr);
        }
    }
    // A given source wins over the stored twin. With neither, the texture is filled with opaque
    // black, so that its contents are at least defined.
    IDirect3DTexture9* from = source ? source : BackupTexture;
    hr = from ? CopyLevel0(from, Texture) : ColorFill(nullptr, 0xFF000000);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::Restore", hr);
    return hr;
}

void D3DTexture::ReleaseBackup() {
    if (BackupTexture && BackupTexture->Release() == 0) BackupTexture = nullptr;
}

HRESULT D3DTexture::ColorFill(const RECT* rect, D3DCOLOR color) {
    IDirect3DDevice9* device = Device();
    if (!device || !Texture) return D3D_LogFailure("D3DTexture::ColorFill", E_FAIL);
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = Texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr)) {
        hr = device->ColorFill(surface, rect, color);
        surface->Release();
    }
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::ColorFill", hr);
    return hr;
}

// The result is cleared first and again on failure, so a caller that ignores the error finds a
// null pBits rather than an old pointer. Each successful Lock needs its Unlock.
HRESULT D3DTexture::Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return E_POINTER;
    *locked = D3DLOCKED_RECT{};
    if (!Texture) return D3D_LogFailure("D3DTexture::Lock", E_FAIL);
    const HRESULT hr = Texture->LockRect(0, locked, rect, flags);
    if (FAILED(hr)) {
        *locked = D3DLOCKED_RECT{};
        D3D_LogFailure("D3DTexture::Lock", hr);
    }
    return hr;
}

HRESULT D3DTexture::Unlock() {
    if (!Texture) return D3D_LogFailure("D3DTexture::Unlock", E_FAIL);
    const HRESULT hr = Texture->UnlockRect(0);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::Unlock", hr);
    return hr;
}

HRESULT D3DTexture::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, UINT primitiveCount, const void* vertices,
                                  UINT stride) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    HRESULT hr = D3D_SetTexture(0, this);
    if (SUCCEEDED(hr)) hr = device->SetFVF(fvf);
    // DrawPrimitiveUP leaves stream 0 unset, so code that draws from a vertex buffer afterwards
    // must set its stream again.
    if (SUCCEEDED(hr)) hr = device->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    if (FAILED(hr)) D3D_LogFailure("D3DTexture::DrawPrimitive", hr);
    return hr;
}

// A strip of n triangles reads n + 2 vertices, so a count of 2 needs an array of four.
HRESULT D3DTexture::DrawPrimitive(UINT primitiveCount, const ScreenVertex* vertices) {
    return DrawPrimitive(D3DPT_TRIANGLESTRIP, SCREENVERTEX_FVF, primitiveCount, vertices,
                         sizeof(ScreenVertex));
}

// The source is in texels and is divided by the texture size: 0 to 64 of a 256-wide texture
// becomes u 0 to 0.25. A null source takes the whole texture, including any part beyond the image.
HRESULT D3DTexture::DrawRect(const FRect* dest, const FRect* src, D3DCOLOR color) {
    if (!dest) return E_POINTER;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (src) {
        // A texture without a size (failed creation) draws with a null texture anyway.
        const float tw = TextureWidth ? static_cast<float>(TextureWidth) : 1.0f;
        const float th = TextureHeight ? static_cast<float>(TextureHeight) : 1.0f;
        u0 = src->left / tw;
        v0 = src->top / th;
        u1 = src->right / tw;
        v1 = src->bottom / th;
    }
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels and avoids blur at 1:1. A dest of 0 to 64 becomes -0.5 to 63.5, covering pixels
    // 0 to 63. The corners run top left, top right, bottom left, bottom right, as the strip needs.
    ScreenVertex v[4];
    v[0].Set(dest->left - 0.5f, dest->top - 0.5f, color, u0, v0);
    v[1].Set(dest->right - 0.5f, dest->top - 0.5f, color, u1, v0);
    v[2].Set(dest->left - 0.5f, dest->bottom - 0.5f, color, u0, v1);
    v[3].Set(dest->right - 0.5f, dest->bottom - 0.5f, color, u1, v1);
    return DrawPrimitive(D3DPT_TRIANGLESTRIP, SCREENVERTEX_FVF, 2, v, sizeof(ScreenVertex));
}

HRESULT D3DTexture::DrawRectI(const RECT* dest, const RECT* src, D3DCOLOR color) {
    if (!dest) return E_POINTER;
    const FRect d(*dest);
    if (!src) return DrawRect(&d, nullptr, color);
    const FRect s(*src);
    return DrawRect(&d, &s, color);
}

// Draws without scaling. A null source means the image area, not the whole texture: a 100x60 image
// in a 128x64 texture drawn at (10, 20) fills {10, 20, 110, 80} with u up to 100/128.
HRESULT D3DTexture::Draw(int x, int y, const RECT* src, D3DCOLOR color) {
    const RECT s = src ? *src : RECT{0, 0, static_cast<LONG>(ImageWidth), static_cast<LONG>(ImageHeight)};
    const RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    return DrawRectI(&d, &s, color);
}

// The object is handed out before its texture is made, so a failed creation can still leave the
// caller with a D3DTexture to release. The early returns do not touch *out.
HRESULT D3D_CreateTexture(D3DTexture** out, UINT width, UINT height, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool) {
    if (!out) return E_POINTER;
    if (!Device()) return E_FAIL;
    D3DTexture* texture = new (std::nothrow) D3DTexture();
    if (!texture) return E_OUTOFMEMORY;
    *out = texture;
    return texture->Create(width, height, usage, format, pool);
}

HRESULT D3D_LoadTexture(const char* path, D3DTexture** out, DWORD flags, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, DWORD filter) {
    if (!out) return E_POINTER;
    if (!Device()) return E_FAIL;
    // D3DLOADTEX_NOSHARE skips only this search; the new texture is not marked private, so later
    // calls may still share it.
    if (!(flags & D3DLOADTEX_NOSHARE) && path) {
        for (D3DTexture* t : TextureList()) {
            // A texture whose load failed is not handed out as a success.
            if ((t->Flags & D3DTEXTURE_PRIVATE) || !t->SourcePath || t->TextureWidth == 0) continue;
            // Paths match without regard to case but otherwise as text, so "ui/a.png" and
            // "ui\a.png" load separately. Usage and pool are not compared: a shared texture keeps
            // those of its first load.
            if (strcasecmp(t->SourcePath, path) != 0 || !SharingMatch(t, format, filter)) continue;
            // Each sharer gets its own reference and must release it.
            IncrementRefCount(t);
            *out = t;
            return S_OK;
        }
    }
    D3DTexture* texture = new (std::nothrow) D3DTexture();
    if (!texture) return E_OUTOFMEMORY;
    *out = texture;
    return texture->Create(path, usage, format, pool, filter);
}

// The new texture has no path or name at first, so neither search finds it until one is set.
HRESULT D3D_CreateTextureFromMemory(const void* data, UINT size, D3DTexture** out, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter) {
    if (!out) return E_POINTER;
    if (!Device()) return E_FAIL;
    D3DTexture* texture = new (std::nothrow) D3DTexture();
    if (!texture) return E_OUTOFMEMORY;
    *out = texture;
    return texture->Create(data, size, usage, format, pool, filter);
}

// Returns the first match in construction order without adding a reference; a caller that keeps it
// must call IncrementRefCount. Bit 1 of flags leaves out private textures.
D3DTexture* D3D_FindTexture(const char* name, DWORD flags, D3DFORMAT format, DWORD filter) {
    if (!name) return nullptr;
    for (D3DTexture* t : TextureList()) {
        if ((flags & 1) && (t->Flags & D3DTEXTURE_PRIVATE)) continue;
        if (t->Name && strcasecmp(t->Name, name) == 0 && SharingMatch(t, format, filter)) return t;
    }
    return nullptr;
}
