/*
 * Moves pixels between picture files, caller memory and Direct3D 9 surfaces by way of ArgbImage, a
 * plain array of 0xAARRGGBB values, so colour keying and scaling work on one layout whatever the
 * surface format. The loaders fill such an image through DecodePicture, ReadFrom or their own row
 * loop and hand it to StoreInto, which scales it when the sizes differ and encodes it into the
 * surface. Texture creation first lets D3DXCheckTextureRequirements adjust size, levels and
 * format, then stores level 0 and derives the other levels from the pixels still in memory.
 * SurfaceAccess wraps each lock: Begin must succeed before Row is used, and End delivers staged
 * writes.
 */
#include "platform/d3dx9/texture.h"

#include "platform/d3d9/formats.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Gives 0 for formats that are not plain colour formats; callers treat 0 as unsupported and refuse
// the call.
UINT PixelBytes(D3DFORMAT format) {
    return Plat_D3DIsColorFormat(format) ? Plat_D3DFormatBytes(format) : 0;
}

// Assembles the value from the lowest byte up, so neither alignment nor the host's byte order
// matters: bytes 33 22 11 FF give 0xFF112233.
inline DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Channels must already be in 0..255; a larger value would spill into the channel above it.
inline D3DCOLOR Argb(DWORD a, DWORD r, DWORD g, DWORD b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Pixels between the decoded picture and a locked surface: 0xAARRGGBB each.
struct ArgbImage {
    UINT width = 0;
    UINT height = 0;
    // Row by row without padding: pixel (x, y) is at y * width + x, and the size is width * height
    // once Allocate has succeeded.
    std::vector<D3DCOLOR> pixels;
};

// Zero-fills the pixels, so whatever a caller leaves unwritten is transparent black. Returns false
// when memory runs out, and callers turn that into E_OUTOFMEMORY.
bool Allocate(ArgbImage* image, UINT width, UINT height) {
    try {
        image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only after the allocation succeeded, so the sizes do not describe pixels that are not
    // there.
    image->width = width;
    image->height = height;
    return true;
}

// Strips the flag bits, which have no effect in this code, and leaves the kind. D3DX_DEFAULT needs
// its own test because its low byte is 0xFF, which is no filter kind.
DWORD FilterKind(DWORD filter) {
    if (filter == D3DX_DEFAULT) return D3DX_FILTER_TRIANGLE;
    const DWORD kind = filter & 0xFF;
    return kind == 0 ? D3DX_FILTER_TRIANGLE : kind;
}

// Means each channel separately over count by rows pixels, where stride steps within a row and
// rowStride between rows. Both counts must be at least 1, as their product is the divisor.
D3DCOLOR Average(const D3DCOLOR* first, UINT count, UINT stride, UINT rows, UINT rowStride) {
    std::uint64_t sum[4] = {};
    for (UINT y = 0; y < rows; ++y)
        for (UINT x = 0; x < count; ++x) {
            const D3DCOLOR c = first[y * rowStride + x * stride];
            sum[0] += c >> 24;
            sum[1] += (c >> 16) & 0xFF;
            sum[2] += (c >> 8) & 0xFF;
            sum[3] += c & 0xFF;
        }
    // Adding n / 2 before dividing rounds to nearest: values 0, 0, 1, 1 sum to 2, and (2 + 2) / 4
    // gives 1 where plain division would give 0.
    const std::uint64_t n = static_cast<std::uint64_t>(count) * rows;
    return Argb(static_cast<DWORD>((sum[0] + n / 2) / n), static_cast<DWORD>((sum[1] + n / 2) / n),
                static_cast<DWORD>((sum[2] + n / 2) / n), static_cast<DWORD>((sum[3] + n / 2) / n));
}

// Blends the four pixels around (fx, fy), where whole numbers are pixel centres. The image must
// not be empty, since width - 1 and height - 1 are the upper clamps.
D3DCOLOR Bilinear(const ArgbImage& src, float fx, float fy) {
    fx = std::clamp(fx, 0.0f, static_cast<float>(src.width - 1));
    fy = std::clamp(fy, 0.0f, static_cast<float>(src.height - 1));
    const UINT x0 = static_cast<UINT>(fx), y0 = static_cast<UINT>(fy);
    // On the last column or row the neighbour is the pixel itself, so the edge repeats and nothing
    // is read past the image.
    const UINT x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const D3DCOLOR c[4] = {src.pixels[y0 * src.width + x0], src.pixels[y0 * src.width + x1],
                           src.pixels[y1 * src.width + x0], src.pixels[y1 * src.width + x1]};
    DWORD out = 0;
    // Treats the four byte channels alike, alpha included: first along x in the upper and lower
    // row, then between the rows. The added 0.5 turns truncation into rounding.
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((c[0] >> shift) & 0xFF),
                    b = static_cast<float>((c[1] >> shift) & 0xFF);
        const float d = static_cast<float>((c[2] >> shift) & 0xFF),
                    e = static_cast<float>((c[3] >> shift) & 0xFF);
        const float top = a + (b - a) * tx, bottom = d + (e - d) * tx;
        const DWORD v = static_cast<DWORD>(top + (bottom - top) * ty + 0.5f);
        out |= std::min<DWORD>(v, 255) << shift;
    }
    return out;
}

// Scales src to dst's size. Without a filter the picture is copied unscaled
// and what lies beyond it is transparent black.
void Resample(const ArgbImage& src, ArgbImage* dst, DWORD filter) {
    const DWORD kind = FilterKind(filter);
    const UINT sw = src.width, sh = src.height, dw = dst->width, dh = dst->height;
    for (UINT y = 0; y < dh; ++y) {
        for (UINT x = 0; x < dw; ++x) {
            D3DCOLOR c = 0;
            if (kind == D3DX_FILTER_NONE) {
                if (x < sw && y < sh) c = src.pixels[y * sw + x];
            } else if (kind == D3DX_FILTER_POINT || (sw == dw && sh == dh)) {
                // Widened to 64 bits so that x * sw cannot wrap. As x < dw, the result stays below
                // sw; going from 4 columns to 2 picks columns 0 and 2, and equal sizes make this a
                // plain copy.
                const UINT sx = static_cast<UINT>(static_cast<std::uint64_t>(x) * sw / dw);
                const UINT sy = static_cast<UINT>(static_cast<std::uint64_t>(y) * sh / dh);
                c = src.pixels[sy * sw + sx];
            } else if (sw >= dw && sh >= dh) {
                // Shrinking averages a box of source pixels per destination pixel. Each box ends
                // where the next begins, so every source pixel counts exactly once: 5 columns to 2
                // gives columns 0-1 and 2-4.
                const UINT x0 = static_cast<UINT>(static_cast<std::uint64_t>(x) * sw / dw);
                const UINT y0 = static_cast<UINT>(static_cast<std::uint64_t>(y) * sh / dh);
                const UINT x1 =
                    std::max(x0 + 1, static_cast<UINT>(static_cast<std::uint64_t>(x + 1) * sw / dw));
                const UINT y1 =
                    std::max(y0 + 1, static_cast<UINT>(static_cast<std::uint64_t>(y + 1) * sh / dh));
                c = Average(&src.pixels[y0 * sw + x0], x1 - x0, 1, y1 - y0, sw);
            } else {
                // Taken when at least one dimension grows. Pixel centres are mapped onto each
                // other, hence the half added here and taken off in the call: from 2 columns to 4,
                // x = 1 gives 0.75 - 0.5 = 0.25, a quarter of the way from column 0 to column 1.
                const float fx =
                    (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(dw);
                const float fy =
                    (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(dh);
                c = Bilinear(src, fx - 0.5f, fy - 0.5f);
            }
            dst->pixels[y * dw + x] = c;
        }
    }
}

// A key of 0 means no keying. The match covers all 32 bits, alpha included, so 0xFFFF00FF hits
// only fully opaque pixels of that colour.
void ApplyColorKey(ArgbImage* image, D3DCOLOR colorKey) {
    if (colorKey == 0) return;
    for (D3DCOLOR& c : image->pixels)
        if (c == colorKey) c = 0;
}

// Refuses empty and inverted rectangles as well as those that leave the area. The sign tests come
// first, so right and bottom are known to be positive when they are cast to unsigned.
bool ValidRect(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

// Locked pixels of a surface. Default-pool surfaces that cannot be locked are
// reached through a system-memory copy: read back from render targets, and
// written through UpdateSurface when the access ends.
class SurfaceAccess {
  public:
    // Takes no reference on the surface, so the caller must keep it alive until End or the
    // destructor has run.
    SurfaceAccess(IDirect3DSurface9* surface, bool write) : surface_(surface), write_(write) {}
    // Cleans up on early returns. A failure of the final copy is lost here, so writers call End
    // themselves and return its result.
    ~SurfaceAccess() { End(); }
    SurfaceAccess(const SurfaceAccess&) = delete;
    SurfaceAccess& operator=(const SurfaceAccess&) = delete;

    // Tries a direct lock first and goes through the staging surface only if that fails on a
    // default-pool surface. When no device can be had, the error of the first lock is what the
    // caller sees.
    HRESULT Begin(const RECT& rect) {
        rect_ = rect;
        HRESULT hr = surface_->GetDesc(&desc_);
        if (FAILED(hr)) return hr;
        hr = surface_->LockRect(&locked_, &rect_, write_ ? 0 : D3DLOCK_READONLY);
        if (SUCCEEDED(hr)) {
            target_ = surface_;
            return hr;
        }
        if (desc_.Pool != D3DPOOL_DEFAULT) return hr;
        IDirect3DDevice9* device = nullptr;
        if (FAILED(surface_->GetDevice(&device)) || !device) return hr;
        // The copy has the full size and format of the surface, not just the rectangle's, because
        // GetRenderTargetData requires both to match; the same rectangle then applies to both
        // surfaces.
        HRESULT made = device->CreateOffscreenPlainSurface(desc_.Width, desc_.Height, desc_.Format,
                                                           D3DPOOL_SYSTEMMEM, &staging_, nullptr);
        // A write skips the read-back, so the staging pixels start undefined and the caller has to
        // fill the whole rectangle before End.
        if (SUCCEEDED(made) && !write_) made = device->GetRenderTargetData(surface_, staging_);
        // Stored before the result is checked, so that End releases the device and any staging
        // surface on failure too.
        device_ = device;
        if (FAILED(made)) return made;
        made = staging_->LockRect(&locked_, &rect_, write_ ? 0 : D3DLOCK_READONLY);
        if (SUCCEEDED(made)) target_ = staging_;
        return made;
    }

    // Unlocks, sends staged writes to the real surface and releases what Begin acquired. Each
    // pointer is cleared, so the second call from the destructor does nothing.
    HRESULT End() {
        HRESULT hr = D3D_OK;
        if (target_) {
            // The unlock has to come before UpdateSurface, which does not accept a locked source.
            target_->UnlockRect();
            if (target_ == staging_ && write_) {
                // Only the locked rectangle is copied, back to its own position, so the undefined
                // rest of the staging surface never reaches the target.
                const POINT at{rect_.left, rect_.top};
                hr = device_->UpdateSurface(staging_, &rect_, surface_, &at);
            }
            target_ = nullptr;
        }
        if (staging_) {
            staging_->Release();
            staging_ = nullptr;
        }
        if (device_) {
            device_->Release();
            device_ = nullptr;
        }
        return hr;
    }

    // y counts from the top of the locked rectangle, and the pointer is at its left edge, because
    // LockRect returns the address of the rectangle's first pixel. Valid only between a successful
    // Begin and End.
    BYTE* Row(UINT y) const {
        return static_cast<BYTE*>(locked_.pBits) + static_cast<std::ptrdiff_t>(y) * locked_.Pitch;
    }
    const D3DSURFACE_DESC& Desc() const { return desc_; }

  private:
    IDirect3DSurface9* surface_;
    bool write_;
    RECT rect_{};
    D3DSURFACE_DESC desc_{};
    D3DLOCKED_RECT locked_{};
    // The surface that is locked now, either surface_ or staging_; null when nothing is locked,
    // which tells End that there is nothing to unlock or copy.
    IDirect3DSurface9* target_ = nullptr;
    // Owned, and present only when the direct lock failed.
    IDirect3DSurface9* staging_ = nullptr;
    // Owned through the reference that GetDevice adds; kept because End needs it for
    // UpdateSurface.
    IDirect3DDevice9* device_ = nullptr;
};

// Writes src into destRect of the surface, scaled with the filter.
HRESULT StoreInto(IDirect3DSurface9* dest, const RECT* destRect, const ArgbImage& src, DWORD filter) {
    if (!dest) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    HRESULT hr = dest->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (PixelBytes(desc.Format) == 0) return D3DERR_INVALIDCALL;
    const RECT rect =
        destRect ? *destRect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    // Checked before any scaling or locking, so a bad rectangle leaves the surface untouched.
    if (!ValidRect(rect, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;

    ArgbImage scaled;
    const ArgbImage* pixels = &src;
    const UINT w = static_cast<UINT>(rect.right - rect.left), h = static_cast<UINT>(rect.bottom - rect.top);
    // With equal sizes the filter plays no part and src is encoded directly, without a second
    // image.
    if (w != src.width || h != src.height) {
        if (!Allocate(&scaled, w, h)) return E_OUTOFMEMORY;
        Resample(src, &scaled, filter);
        pixels = &scaled;
    }

    SurfaceAccess access(dest, true);
    hr = access.Begin(rect);
    if (FAILED(hr)) return hr;
    const UINT bytes = PixelBytes(desc.Format);
    for (UINT y = 0; y < h; ++y) {
        BYTE* row = access.Row(y);
        for (UINT x = 0; x < w; ++x)
            Plat_D3DEncodeColor(desc.Format, pixels->pixels[y * w + x], row + x * bytes);
    }
    return access.End();
}

// Decodes the rectangle into out, resized to fit it. The lock is over on return, so the same
// surface can be the destination of a following StoreInto.
HRESULT ReadFrom(IDirect3DSurface9* src, const RECT* srcRect, ArgbImage* out) {
    if (!src) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    HRESULT hr = src->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const UINT bytes = PixelBytes(desc.Format);
    if (bytes == 0) return D3DERR_INVALIDCALL;
    const RECT rect =
        srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (!ValidRect(rect, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    const UINT w = static_cast<UINT>(rect.right - rect.left), h = static_cast<UINT>(rect.bottom - rect.top);
    if (!Allocate(out, w, h)) return E_OUTOFMEMORY;
    SurfaceAccess access(src, false);
    hr = access.Begin(rect);
    if (FAILED(hr)) return hr;
    for (UINT y = 0; y < h; ++y) {
        const BYTE* row = access.Row(y);
        for (UINT x = 0; x < w; ++x)
            Plat_D3DDecodeColor(desc.Format, row + x * bytes, &out->pixels[y * w + x]);
    }
    return access.End();
}

// Decodes the whole picture and then cuts out srcRect. info describes the whole picture rather
// than the cut, and is written only on success.
HRESULT DecodePicture(LPCVOID data, UINT size, const RECT* srcRect, ArgbImage* out, D3DXIMAGE_INFO* info) {
    Plat_Image image;
    D3DXIMAGE_INFO found{};
    const HRESULT hr = Plat_DecodeImage(data, size, &image, &found);
    if (FAILED(hr)) return hr;
    const RECT rect =
        srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(image.Width), static_cast<LONG>(image.Height)};
    if (!ValidRect(rect, image.Width, image.Height)) return D3DERR_INVALIDCALL;
    const UINT w = static_cast<UINT>(rect.right - rect.left), h = static_cast<UINT>(rect.bottom - rect.top);
    if (!Allocate(out, w, h)) return E_OUTOFMEMORY;
    for (UINT y = 0; y < h; ++y) {
        // The decoded rows are tightly packed at 4 bytes per pixel, so the offset follows from the
        // picture's full width, not from the width of the cut.
        const BYTE* row =
            image.Pixels.data() + (static_cast<std::size_t>(y + rect.top) * image.Width + rect.left) * 4;
        for (UINT x = 0; x < w; ++x)
            out->pixels[y * w + x] = Get32(row + x * 4);
    }
    if (info) *info = found;
    return D3D_OK;
}

// Rounds up and keeps exact powers: 300 gives 512, 256 stays, 0 gives 1. The upper bound stops the
// shift before it would overflow to 0 and loop forever.
UINT NextPowerOfTwo(UINT n) {
    UINT p = 1;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Counts levels down to 1x1, halving with rounding down and holding the shorter side at 1: 256x64
// gives 9.
UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Reduces each level from the one above it.
HRESULT FillMipChain(IDirect3DTexture9* texture, const ArgbImage& top, DWORD mipFilter) {
    const DWORD kind = mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter;
    // Without a mip filter the lower levels are not written at all. Flags are masked off so that
    // they cannot hide the none kind.
    if ((kind & 0xFF) == D3DX_FILTER_NONE) return D3D_OK;
    ArgbImage above = top;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 1; level < levels; ++level) {
        IDirect3DSurface9* surface = nullptr;
        HRESULT hr = texture->GetSurfaceLevel(level, &surface);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        ArgbImage next;
        if (!Allocate(&next, desc.Width, desc.Height)) {
            surface->Release();
            return E_OUTOFMEMORY;
        }
        Resample(above, &next, kind);
        hr = StoreInto(surface, nullptr, next, D3DX_FILTER_NONE);
        surface->Release();
        if (FAILED(hr)) return hr;
        // The next level is reduced from these full 8-bit channels rather than from the stored
        // surface, so the loss of a format such as R5G6B5 does not build up down the chain.
        above = std::move(next);
    }
    return D3D_OK;
}

// Nearest formats to try when the device lacks one, in order.
void FallbackFormats(D3DFORMAT format, std::vector<D3DFORMAT>* out) {
    out->push_back(format);
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A8R3G3B2:
        out->insert(out->end(), {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5});
        break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        out->insert(out->end(), {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8});
        break;
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
        out->insert(out->end(), {D3DFMT_A8L8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
        break;
    default:
        out->insert(out->end(), {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8});
        break;
    }
}

} // namespace

// Each pointer may be null, which skips that value; a null size counts as 256 for the level count.
// Sizes and levels are written before the format is checked, so they are already changed when that
// check fails.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* numMipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool) {
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps{};
    HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;

    UINT w = width && *width != D3DX_DEFAULT && *width != D3DX_DEFAULT_NONPOW2 && *width != 0 ? *width : 256;
    UINT h =
        height && *height != D3DX_DEFAULT && *height != D3DX_DEFAULT_NONPOW2 && *height != 0 ? *height : 256;
    // Rounding comes before clamping: on a power-of-two device with a maximum of 256, a width of
    // 300 becomes 512 and then 256. A maximum of 0 in the caps means no clamp.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    if (caps.MaxTextureWidth) w = std::min<UINT>(w, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight) h = std::min<UINT>(h, caps.MaxTextureHeight);
    if (width) *width = w;
    if (height) *height = h;

    if (numMipLevels) {
        // Based on the adjusted sizes, so a request for more levels than the final texture can
        // have is cut to the full chain.
        const UINT full = FullChain(w, h);
        const UINT asked = *numMipLevels;
        *numMipLevels = asked == 0 || asked == D3DX_DEFAULT ? full : std::min(asked, full);
    }

    if (format) {
        IDirect3D9* d3d = nullptr;
        hr = device->GetDirect3D(&d3d);
        if (FAILED(hr) || !d3d) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
        D3DDISPLAYMODE mode{};
        // CheckDeviceFormat judges a texture format relative to the adapter's current display
        // format.
        device->GetDisplayMode(0, &mode);
        const D3DFORMAT asked = *format == static_cast<D3DFORMAT>(D3DX_DEFAULT) || *format == D3DFMT_UNKNOWN
                                    ? D3DFMT_A8R8G8B8
                                    : *format;
        std::vector<D3DFORMAT> chain;
        FallbackFormats(asked, &chain);
        hr = D3DERR_NOTAVAILABLE;
        for (D3DFORMAT f : chain) {
            if (SUCCEEDED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format,
                                                 usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL |
                                                          D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP),
                                                 D3DRTYPE_TEXTURE, f))) {
                *format = f;
                hr = D3D_OK;
                break;
            }
        }
        // Released once for both outcomes, before the result is looked at.
        d3d->Release();
        if (FAILED(hr)) return hr;
    }
    (void)pool;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Works on the local parameters, so the caller does not learn of changes: the texture may
    // differ from the request in size, levels and format and has to be asked for its description.
    HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr)) return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture) {
    (void)palette; // pictures are decoded to true colour
    if (!device || !srcData || srcDataSize == 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;

    ArgbImage picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = DecodePicture(srcData, srcDataSize, nullptr, &picture, &info);
    if (FAILED(hr)) return hr;

    UINT w = width == 0 || width == D3DX_DEFAULT || width == D3DX_DEFAULT_NONPOW2 || width == D3DX_FROM_FILE
                 ? info.Width
                 : width;
    UINT h =
        height == 0 || height == D3DX_DEFAULT || height == D3DX_DEFAULT_NONPOW2 || height == D3DX_FROM_FILE
            ? info.Height
            : height;
    // The picture's target size, kept before the device's adjustments. A 300x200 picture on a
    // power-of-two device gets a 512x256 texture, yet is still drawn at 300x200 instead of being
    // stretched.
    const UINT imageW = w, imageH = h;
    D3DFORMAT fmt = format == static_cast<D3DFORMAT>(D3DX_DEFAULT) || format == D3DFMT_UNKNOWN ||
                            format == static_cast<D3DFORMAT>(D3DX_FROM_FILE)
                        ? info.Format
                        : format;
    UINT levels = mipLevels == D3DX_FROM_FILE ? 1 : mipLevels;
    hr = D3DXCheckTextureRequirements(device, &w, &h, &levels, usage, &fmt, pool);
    if (FAILED(hr)) return hr;

    IDirect3DTexture9* made = nullptr;
    hr = device->CreateTexture(w, h, levels, usage, fmt, pool, &made, nullptr);
    if (FAILED(hr)) return hr;

    ArgbImage top;
    if (!Allocate(&top, w, h)) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    {
        ArgbImage sized;
        // The device maximum may have made the texture smaller than the target size; the picture
        // is then scaled to the texture's size in that dimension.
        const UINT sw = std::min(imageW, w), sh = std::min(imageH, h);
        if (!Allocate(&sized, sw, sh)) {
            made->Release();
            return E_OUTOFMEMORY;
        }
        Resample(picture, &sized, filter);
        ApplyColorKey(&sized, colorKey);
        // Copied row by row because the two images differ in row length; what lies right of and
        // below the picture keeps the zeros from Allocate.
        for (UINT y = 0; y < sh; ++y)
            std::memcpy(&top.pixels[y * w], &sized.pixels[y * sw], sw * sizeof(D3DCOLOR));
    }

    IDirect3DSurface9* surface = nullptr;
    hr = made->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr)) {
        // top already has the size of level 0, so the filter argument has no effect here.
        hr = StoreInto(surface, nullptr, top, D3DX_FILTER_NONE);
        surface->Release();
    }
    if (SUCCEEDED(hr)) hr = FillMipChain(made, top, mipFilter);
    // The texture is handed out only when all levels succeeded; until then this function owns it
    // and must release it, and the caller's pointer stays null.
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    if (srcInfo) *srcInfo = info;
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                        const RECT* destRect, LPCVOID srcData, UINT srcDataSize,
                                        const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                        D3DXIMAGE_INFO* srcInfo) {
    (void)destPalette;
    if (!destSurface || !srcData || srcDataSize == 0) return D3DERR_INVALIDCALL;
    ArgbImage picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = DecodePicture(srcData, srcDataSize, srcRect, &picture, &info);
    if (FAILED(hr)) return hr;
    // Keyed before scaling, so the filter blends edges with transparent black instead of with the
    // key colour.
    ApplyColorKey(&picture, colorKey);
    hr = StoreInto(destSurface, destRect, picture, filter);
    if (SUCCEEDED(hr) && srcInfo) *srcInfo = info;
    return hr;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface9* srcSurface,
                                   const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey) {
    (void)destPalette;
    (void)srcPalette;
    if (!destSurface || !srcSurface) return D3DERR_INVALIDCALL;
    ArgbImage pixels;
    // The pixels are copied out and the source unlocked before the destination is locked, so both
    // may be the same surface, even with overlapping rectangles.
    HRESULT hr = ReadFrom(srcSurface, srcRect, &pixels);
    if (FAILED(hr)) return hr;
    ApplyColorKey(&pixels, colorKey);
    return StoreInto(destSurface, destRect, pixels, filter);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, LPCVOID srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey) {
    (void)destPalette;
    (void)srcPalette;
    const UINT bytes = PixelBytes(srcFormat);
    // The rectangle is mandatory because raw memory carries no width or height that could stand in
    // for it.
    if (!destSurface || !srcMemory || !srcRect || bytes == 0) return D3DERR_INVALIDCALL;
    if (srcRect->left < 0 || srcRect->top < 0 || srcRect->right <= srcRect->left ||
        srcRect->bottom <= srcRect->top)
        return D3DERR_INVALIDCALL;
    const UINT w = static_cast<UINT>(srcRect->right - srcRect->left);
    const UINT h = static_cast<UINT>(srcRect->bottom - srcRect->top);
    // Each row must hold the pixels up to the right edge: right = 20 at 4 bytes per pixel needs a
    // pitch of at least 80. The caller must supply bottom rows of that pitch.
    if (static_cast<std::uint64_t>(srcRect->right) * bytes > srcPitch) return D3DERR_INVALIDCALL;
    ArgbImage pixels;
    if (!Allocate(&pixels, w, h)) return E_OUTOFMEMORY;
    const BYTE* base = static_cast<const BYTE*>(srcMemory);
    for (UINT y = 0; y < h; ++y) {
        // srcMemory addresses pixel (0, 0), not the rectangle's corner: left 10, top 2, pitch 256
        // and 4 bytes per pixel start at 2 * 256 + 40 = 552.
        const BYTE* row =
            base + static_cast<std::size_t>(y + srcRect->top) * srcPitch + srcRect->left * bytes;
        for (UINT x = 0; x < w; ++x)
            Plat_D3DDecodeColor(srcFormat, row + x * bytes, &pixels.pixels[y * w + x]);
    }
    ApplyColorKey(&pixels, colorKey);
    return StoreInto(destSurface, destRect, pixels, filter);
}
