/*
 * Implements the 2D plane, which holds either a texture drawn through a small vertex buffer or an
 * offscreen surface that is copied with StretchRect. Constructing a plane enters it in a shared
 * list and destroying it removes it; the per-frame update and draw functions walk that list.
 * Geometry is kept twice: an untransformed copy in system memory, and the vertex buffer, which
 * Transform refills from that copy. Setters elsewhere need only raise dirty flags, because Draw
 * applies pending changes before it issues the primitive.
 */
#include "engine/graphics/D3DPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/graphics/D3DApplication.h"
#include "engine/data/File.h"
#include "platform/win32/memory.h"

// RefCount has to stay the first member, as it does in D3DObject, where IncrementRefCount relies
// on that position. Moving it stops the build here.
static_assert(offsetof(D3DPlane, RefCount) == 0);

namespace {

// Raw pointers in construction order, which is also the drawing order. The list holds no
// references; the destructor takes an entry out.
std::vector<D3DPlane*> PlaneList;

// Null until the application object exists, so callers check the result before they change any
// state of the plane.
IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// Clearing the pointer lets the release methods run again on a plane that is already empty, as the
// destructor and the create methods do.
template <class T> void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

const char* FilePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

// Corner order is top left, top right, bottom left, bottom right, as a triangle strip needs:
// vertices 0-1-2 and 1-2-3 form the two halves. Another order would fold the quad over itself.
void QuadVertices(ScreenVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                  float v1) {
    v[0].Set(x0, y0, 0xFFFFFFFF, u0, v0);
    v[1].Set(x1, y0, 0xFFFFFFFF, u1, v0);
    v[2].Set(x0, y1, 0xFFFFFFFF, u0, v1);
    v[3].Set(x1, y1, 0xFFFFFFFF, u1, v1);
}

// The plane is stored in out before fill runs, so when fill fails the caller gets the error and
// still owns a plane it must Release. Only a null out or a failed allocation leaves no plane
// behind.
template <class Fn> HRESULT MakePlane(D3DPlane** out, Fn&& fill) {
    if (!out) return E_POINTER;
    D3DPlane* plane = new (std::nothrow) D3DPlane();
    if (!plane) return E_OUTOFMEMORY;
    *out = plane;
    return fill(plane);
}

} // namespace

// This is the live list, not a copy: creating or releasing a plane while iterating over it
// invalidates the iterators.
const std::vector<D3DPlane*>& D3D_PlaneList() {
    return PlaneList;
}

D3DPlane::D3DPlane()
    : RefCount(1), Flags(0), Name(nullptr), Surface(nullptr), SurfaceBackup(nullptr), Palette{},
      PrimitiveType(static_cast<D3DPRIMITIVETYPE>(0)), Vertices(nullptr), VertexBuffer(nullptr),
      VertexCount(0), Texture(nullptr), Pool(D3DPOOL_DEFAULT), UpdateCallback(nullptr), UserValue(0), PosX(0),
      PosY(0), PosZ(0), Width(0), Height(0), PivotX(0), PivotY(0), ScaleX(1.0f), ScaleY(1.0f), Rotation(0),
      Color(0xFFFFFFFF), Filter(0) {
    PlaneList.push_back(this);
}

// The three release calls drop the plane's references on device objects and its texture before the
// list entry goes, so the list never points at freed memory.
D3DPlane::~D3DPlane() {
    ReleaseSurface();
    ReleaseVB();
    DetachTexture();
    std::free(Name);
    auto it = std::find(PlaneList.begin(), PlaneList.end(), this);
    if (it != PlaneList.end()) PlaneList.erase(it);
}

// Returns the references left, or 0 once the plane is deleted; the pointer must not be used after
// a 0.
int32_t D3DPlane::Release() {
    if (--RefCount > 0) return RefCount;
    delete this;
    return 0;
}

// A surface in the default pool gets a twin in system memory, since default-pool contents are lost
// with the device. Any earlier surface is dropped first, and if either creation fails both are
// released, so no half-made pair remains. Width, Height and Pool change only on success.
HRESULT D3DPlane::CreateSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    ReleaseSurface();
    HRESULT hr = device->CreateOffscreenPlainSurface(width, height, format, pool, &Surface, nullptr);
    if (SUCCEEDED(hr) && pool == D3DPOOL_DEFAULT)
        hr = device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &SurfaceBackup,
                                                 nullptr);
    if (FAILED(hr)) {
        ReleaseSurface();
        return D3D_LogFailure("D3DPlane::CreateSurface", hr);
    }
    Width = static_cast<int>(width);
    Height = static_cast<int>(height);
    Pool = pool;
    Flags |= D3DPLANE_SURFACE;
    return hr;
}

// Decodes an image file into the plane's surface. An existing surface is reused at its own size
// and format; otherwise one is created from the image's header. A missing file leaves the current
// surface alone, but any later failure releases it, even one that existed before the call.
HRESULT D3DPlane::LoadSurface(const char* path, const RECT* destRect, const RECT* srcRect, D3DFORMAT format,
                              D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    DWORD size = 0;
    void* data = path ? File_Load(path, &size, 0) : nullptr;
    if (!data) return D3D_LogFailure("D3DPlane::LoadSurface", E_FAIL);
    // Offscreen surfaces cannot be managed.
    if (pool == D3DPOOL_MANAGED) pool = D3DPOOL_DEFAULT;

    HRESULT hr = D3D_OK;
    if (!Surface) {
        D3DXIMAGE_INFO info{};
        hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
        if (SUCCEEDED(hr)) {
            // D3DFMT_UNKNOWN means the image's own format; D3D_CheckFormat receives it by pointer,
            // so CreateSurface uses whatever it leaves there.
            if (format == D3DFMT_UNKNOWN) format = info.Format;
            hr = D3D_CheckFormat(&format, D3DRTYPE_SURFACE);
        }
        if (SUCCEEDED(hr)) hr = CreateSurface(info.Width, info.Height, format, pool);
    }
    if (SUCCEEDED(hr)) {
        // With a backup present the image is decoded there and then copied to the default-pool
        // surface, so both hold the same pixels and RestoreSurface can repeat the copy later.
        IDirect3DSurface9* target = SurfaceBackup ? SurfaceBackup : Surface;
        hr = D3DXLoadSurfaceFromFileInMemory(target, Palette, destRect, data, size, srcRect, D3DX_FILTER_NONE,
                                             0, nullptr);
        if (SUCCEEDED(hr) && SurfaceBackup)
            hr = device->UpdateSurface(SurfaceBackup, nullptr, Surface, nullptr);
    }
    if (SUCCEEDED(hr) && !Name) SetName(FilePart(path));
    // The file data is freed on success and failure alike, so no return may be added between the
    // load and this line without freeing it.
    LocalFree(data);
    if (FAILED(hr)) {
        ReleaseSurface();
        return D3D_LogFailure("D3DPlane::LoadSurface", hr);
    }
    return hr;
}

// Refills a default-pool surface from its system-memory twin, creating it again from the twin's
// size and format if it is gone. Other pools return success at once, as they have no twin to copy
// from.
HRESULT D3DPlane::RestoreSurface() {
    if (Pool != D3DPOOL_DEFAULT) return 0;
    if (!SurfaceBackup) return D3D_LogFailure("D3DPlane::RestoreSurface", E_FAIL);
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    HRESULT hr = D3D_OK;
    if (!Surface) {
        D3DSURFACE_DESC desc{};
        hr = SurfaceBackup->GetDesc(&desc);
        if (SUCCEEDED(hr))
            hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_DEFAULT,
                                                     &Surface, nullptr);
        if (FAILED(hr)) Surface = nullptr;
    }
    if (SUCCEEDED(hr)) hr = device->UpdateSurface(SurfaceBackup, nullptr, Surface, nullptr);
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::RestoreSurface", hr);
    return hr;
}

void D3DPlane::ReleaseSurface() {
    SafeRelease(Surface);
    SafeRelease(SurfaceBackup);
    Flags &= ~D3DPLANE_SURFACE;
}

// Stores a private copy of the vertices and fills a new vertex buffer from it. The old geometry is
// released before the input is read, so vertices must not point at this plane's own Vertices
// array. Null or empty input therefore also leaves the plane without geometry.
HRESULT D3DPlane::CreateVB(D3DPRIMITIVETYPE type, const ScreenVertex* vertices, UINT count, DWORD usage,
                           D3DPOOL pool) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    ReleaseVB();
    if (!vertices || count == 0) return D3D_LogFailure("D3DPlane::CreateVB", D3DERR_INVALIDCALL);
    Vertices = new (std::nothrow) ScreenVertex[count];
    if (!Vertices) return D3D_LogFailure("D3DPlane::CreateVB", E_OUTOFMEMORY);
    std::copy(vertices, vertices + count, Vertices);
    HRESULT hr = device->CreateVertexBuffer(count * sizeof(ScreenVertex), usage, SCREENVERTEX_FVF, pool,
                                            &VertexBuffer, nullptr);
    if (FAILED(hr)) {
        VertexBuffer = nullptr;
        return D3D_LogFailure("D3DPlane::CreateVB", hr);
    }
    VertexCount = count;
    Flags |= D3DPLANE_VB;
    PrimitiveType = type;
    // A new buffer has undefined contents, so every field has to be written once; later calls can
    // then update only what changed.
    hr = Transform(true);
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::CreateVB", hr);
    return hr;
}

void D3DPlane::ReleaseVB() {
    SafeRelease(VertexBuffer);
    delete[] Vertices;
    Vertices = nullptr;
    VertexCount = 0;
    Flags &= ~D3DPLANE_VB;
}

// The half-pixel shift lines texels up with pixels, because Direct3D 9 puts pixel centres at whole
// coordinates. A 100-pixel width therefore runs from -0.5 to 99.5.
HRESULT D3DPlane::BuildQuad(float width, float height, float u, float v, D3DPOOL pool) {
    ScreenVertex quad[4];
    QuadVertices(quad, -0.5f, -0.5f, width - 0.5f, height - 0.5f, 0, 0, u, v);
    return CreateVB(D3DPT_TRIANGLESTRIP, quad, 4, 0, pool);
}

// The rectangle serves as both the position and the texture region, so the texture has to be
// attached first; without one all coordinates are 0. With a 128-texel-wide texture, left 32 and
// right 64 give u from 0.25 to 0.5. D3DPLANE_PIXEL_EXACT turns the half-pixel shift off.
HRESULT D3DPlane::CreateQuad(const RECT* rect, DWORD usage, D3DPOOL pool) {
    if (!rect) return D3DERR_INVALIDCALL;
    const float tw = Texture && Texture->TextureWidth ? static_cast<float>(Texture->TextureWidth) : 0.0f;
    const float th = Texture && Texture->TextureHeight ? static_cast<float>(Texture->TextureHeight) : 0.0f;
    const float shift = (Flags & D3DPLANE_PIXEL_EXACT) ? 0.0f : 0.5f;
    const float l = static_cast<float>(rect->left), t = static_cast<float>(rect->top);
    const float r = static_cast<float>(rect->right), b = static_cast<float>(rect->bottom);
    ScreenVertex quad[4];
    QuadVertices(quad, l - shift, t - shift, r - shift, b - shift, tw ? l / tw : 0, th ? t / th : 0,
                 tw ? r / tw : 0, th ? b / th : 0);
    return CreateVB(D3DPT_TRIANGLESTRIP, quad, 4, usage, pool);
}

// The texture may come out larger than requested, so u and v cover only the requested part: 100
// pixels in a 128-texel texture give u = 0.78125. The quad lives in system memory, which outlasts
// a device reset.
HRESULT D3DPlane::CreateTexture(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    if (!Device()) return E_FAIL;
    DetachTexture();
    ReleaseVB();
    HRESULT hr = D3D_CreateTexture(&Texture, width, height, usage, format, pool);
    if (FAILED(hr)) return D3D_LogFailure("D3DPlane::CreateTexture", hr);
    const float u = static_cast<float>(width) / static_cast<float>(Texture->TextureWidth);
    const float v = static_cast<float>(height) / static_cast<float>(Texture->TextureHeight);
    hr = BuildQuad(static_cast<float>(width), static_cast<float>(height), u, v, D3DPOOL_SYSTEMMEM);
    if (FAILED(hr)) return D3D_LogFailure("D3DPlane::CreateTexture", hr);
    Width = static_cast<int>(width);
    Height = static_cast<int>(height);
    Pool = pool;
    return hr;
}

// Works like CreateTexture but takes the visible size from the image, leaving any padding texels
// outside the quad. The file name becomes the plane's name only if it has none yet.
HRESULT D3DPlane::LoadTexture(const char* path, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    if (!Device()) return E_FAIL;
    DetachTexture();
    ReleaseVB();
    HRESULT hr = D3D_LoadTexture(path, &Texture, 0, usage, format, pool, D3DX_FILTER_NONE);
    if (FAILED(hr)) return D3D_LogFailure("D3DPlane::LoadTexture", hr);
    if (!Name) SetName(FilePart(path));
    const float u = static_cast<float>(Texture->ImageWidth) / static_cast<float>(Texture->TextureWidth);
    const float v = static_cast<float>(Texture->ImageHeight) / static_cast<float>(Texture->TextureHeight);
    hr = BuildQuad(static_cast<float>(Texture->ImageWidth), static_cast<float>(Texture->ImageHeight), u, v,
                   D3DPOOL_SYSTEMMEM);
    if (FAILED(hr)) return D3D_LogFailure("D3DPlane::LoadTexture", hr);
    Width = static_cast<int>(Texture->ImageWidth);
    Height = static_cast<int>(Texture->ImageHeight);
    Pool = pool;
    return hr;
}

// Shares the texture by adding a reference, and drops any surface the plane held. Null just
// detaches.
HRESULT D3DPlane::SetTexture(D3DTexture* texture) {
    ReleaseSurface();
    if (texture) {
        // The new reference is taken before the old one is dropped; otherwise setting the texture
        // the plane already holds could destroy it.
        IncrementRefCount(texture);
        DetachTexture();
        Texture = texture;
        Flags |= D3DPLANE_TEXTURE;
    } else {
        DetachTexture();
    }
    return 0;
}

void D3DPlane::DetachTexture() {
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    Flags &= ~D3DPLANE_TEXTURE;
}

// Rebuilds the vertex buffer from the source copy, so repeated moves never accumulate rounding
// errors. A full pass writes every field; otherwise only the fields whose dirty flags are set
// change.
HRESULT D3DPlane::Transform(bool full) {
    if (!VertexBuffer || !Vertices) return D3D_LogFailure("D3DPlane::Transform", D3DERR_INVALIDCALL);
    D3DXMATRIX m, step;
    // D3DX uses row vectors, so steps apply in the order written: pivot to origin, mirror, scale,
    // rotate, move. A negative scale mirrors by a half turn and then scales by its absolute value.
    // With PivotX 8, ScaleX -2, no rotation and PosX 100, x = 16 becomes 8, -8, -16 and finally
    // 84.
    D3DXMatrixTranslation(&m, -PivotX, -PivotY, 0);
    if (ScaleX < 0) D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationY(&step, 3.1415927f));
    if (ScaleY < 0) D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationX(&step, 3.1415927f));
    D3DXMatrixMultiply(&m, &m, D3DXMatrixScaling(&step, std::fabs(ScaleX), std::fabs(ScaleY), 1.0f));
    D3DXMatrixMultiply(&m, &m, D3DXMatrixRotationZ(&step, Rotation));
    D3DXMatrixMultiply(&m, &m, D3DXMatrixTranslation(&step, PosX, PosY, PosZ));

    void* data = nullptr;
    HRESULT hr = VertexBuffer->Lock(0, VertexCount * sizeof(ScreenVertex), &data, 0);
    if (FAILED(hr)) return D3D_LogFailure("D3DPlane::Transform", hr);
    auto* out = static_cast<ScreenVertex*>(data);
    for (UINT i = 0; i < VertexCount; ++i) {
        const ScreenVertex& in = Vertices[i];
        // Starts from what the buffer already holds, so fields without a dirty flag keep their
        // values. For an alpha change, source colour 0xFF204060 with Color 0x80FFFFFF gives
        // 0x80204060.
        ScreenVertex v = out[i];
        if (full || (Flags & D3DPLANE_DIRTY_POS)) {
            D3DXVECTOR3 p(in.x, in.y, in.z), q;
            D3DXVec3TransformCoord(&q, &p, &m);
            v.x = q.x;
            v.y = q.y;
            v.z = q.z;
        }
        // A pending colour already carries any alpha set after it.
        if (full || (Flags & D3DPLANE_DIRTY_COLOR))
            v.color = Color;
        else if (Flags & D3DPLANE_DIRTY_ALPHA)
            v.color = (in.color & 0x00FFFFFF) | (Color & 0xFF000000);
        if (full) {
            v.color = in.color;
            v.rhw = in.rhw;
            v.u = in.u;
            v.v = in.v;
        }
        out[i] = v;
    }
    hr = VertexBuffer->Unlock();
    // Reached only after a successful lock; if the lock fails the flags stay set and the next Draw
    // tries again.
    Flags &= ~(D3DPLANE_DIRTY_POS | D3DPLANE_DIRTY_COLOR | D3DPLANE_DIRTY_ALPHA);
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::Transform", hr);
    return hr;
}

// Pending changes are transformed first, since the primitive reads the vertex buffer as it stands.
// A Filter of 0 leaves the sampler as other code set it. Four vertices draw two triangles.
HRESULT D3DPlane::Draw() {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    // Strips and fans need three vertices; anything less would wrap the count.
    if (!VertexBuffer || VertexCount < 3) return D3D_LogFailure("D3DPlane::Draw", D3DERR_INVALIDCALL);
    HRESULT hr = D3D_OK;
    if (Flags & (D3DPLANE_DIRTY_POS | D3DPLANE_DIRTY_COLOR | D3DPLANE_DIRTY_ALPHA)) hr = Transform(false);
    if (SUCCEEDED(hr) && Filter != 0) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, Filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, Filter);
    }
    if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, VertexBuffer, 0, sizeof(ScreenVertex));
    if (SUCCEEDED(hr)) hr = device->SetFVF(SCREENVERTEX_FVF);
    if (SUCCEEDED(hr)) hr = D3D_SetTexture(0, Texture);
    if (SUCCEEDED(hr)) hr = device->DrawPrimitive(PrimitiveType, 0, VertexCount - 2);
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::Draw", hr);
    return hr;
}

// Copies the surface to dest, or to the back buffer when dest is null. Both rectangles are clipped
// in place, so callers see them change. The source edge moves by as many pixels as the destination
// edge: a destination of -10 to 54 with source 0 to 64 becomes 0 to 54 with source 10 to 64.
HRESULT D3DPlane::BltToSurface(IDirect3DSurface9* dest, RECT* destRect, RECT* srcRect,
                               D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    if (destRect) {
        const LONG width = static_cast<LONG>(D3DApp->PresentParameters.BackBufferWidth);
        const LONG height = static_cast<LONG>(D3DApp->PresentParameters.BackBufferHeight);
        if (destRect->left < 0) {
            if (srcRect) srcRect->left -= destRect->left;
            destRect->left = 0;
        }
        if (destRect->top < 0) {
            if (srcRect) srcRect->top -= destRect->top;
            destRect->top = 0;
        }
        if (destRect->right > width) {
            if (srcRect) srcRect->right -= destRect->right - width;
            destRect->right = width;
        }
        if (destRect->bottom > height) {
            if (srcRect) srcRect->bottom -= destRect->bottom - height;
            destRect->bottom = height;
        }
    }
    HRESULT hr = D3D_OK;
    IDirect3DSurface9* target = dest;
    if (!target) hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &target);
    if (SUCCEEDED(hr)) hr = device->StretchRect(Surface, srcRect, target, destRect, filter);
    // GetBackBuffer adds a reference, which is given back here; a surface passed in by the caller
    // keeps its own.
    if (!dest && target) target->Release();
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::BltToSurface", hr);
    return hr;
}

// x and y are added to the source rectangle's own position: source 16,0,32,16 with x 100 and y 50
// lands at 116,50,132,66. A null srcRect means the whole surface, which then lands at x,y.
// Clipping works on local copies, so srcRect is left unchanged.
HRESULT D3DPlane::BltAt(IDirect3DSurface9* dest, int x, int y, const RECT* srcRect) {
    RECT src = srcRect ? *srcRect : RECT{0, 0, Width, Height};
    RECT dst{src.left + x, src.top + y, src.right + x, src.bottom + y};
    return BltToSurface(dest, &dst, &src, D3DTEXF_NONE);
}

HRESULT D3DPlane::BltToPlane(D3DPlane* dest, RECT* destRect, RECT* srcRect, D3DTEXTUREFILTERTYPE filter) {
    if (!Surface || !dest) return D3D_LogFailure("D3DPlane::BltToPlane", D3DERR_INVALIDCALL);
    const HRESULT hr = BltToSurface(dest->Surface, destRect, srcRect, filter);
    if (FAILED(hr)) D3D_LogFailure("D3DPlane::BltToPlane", hr);
    return hr;
}

// The copy is made before the old name is freed, so text may point into the current name, and
// running out of memory keeps that name. Null clears it.
HRESULT D3DPlane::SetName(const char* text) {
    char* copy = nullptr;
    if (text) {
        const std::size_t n = std::strlen(text) + 1;
        copy = static_cast<char*>(std::malloc(n));
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy, text, n);
    }
    std::free(Name);
    Name = copy;
    return S_OK;
}

// The buffer must hold the name and its terminator, and is left untouched when there is no name.
// The returned pointer lasts until the next SetName or the plane's destruction.
const char* D3DPlane::GetName(char* buffer) const {
    if (buffer && Name) std::strcpy(buffer, Name);
    return Name;
}

// A callback reports failure by returning 0. No member is read after the call, so the callback may
// release the plane.
HRESULT D3DPlane::Update(double elapsed) {
    if (!UpdateCallback) return S_OK;
    if (UpdateCallback(this, elapsed, UserValue) == 0) return D3D_LogFailure("D3DPlane::Update", E_FAIL);
    return S_OK;
}

HRESULT D3D_CreatePlaneVB(D3DPRIMITIVETYPE type, const ScreenVertex* vertices, UINT count, D3DPlane** out,
                          DWORD usage, D3DPOOL pool) {
    return MakePlane(out, [&](D3DPlane* p) { return p->CreateVB(type, vertices, count, usage, pool); });
}

HRESULT D3D_CreatePlaneStrip(const ScreenVertex* vertices, UINT count, D3DPlane** out, DWORD usage,
                             D3DPOOL pool) {
    return D3D_CreatePlaneVB(D3DPT_TRIANGLESTRIP, vertices, count, out, usage, pool);
}

// Shows part of a shared texture, or the whole image when srcRect is null. The quad starts at the
// local origin whatever the region: 32,0,64,32 of a 128 by 64 texture gives a 32 by 32 quad with u
// from 0.25 to 0.5 and v from 0 to 0.5. A texture size of 0 counts as 1 to avoid dividing by zero.
HRESULT D3D_CreatePlaneTexture(D3DTexture* texture, D3DPlane** out, const RECT* srcRect, DWORD usage,
                               D3DPOOL pool) {
    if (!texture) return E_POINTER;
    return MakePlane(out, [&](D3DPlane* p) {
        const RECT r = srcRect ? *srcRect
                               : RECT{0, 0, static_cast<LONG>(texture->ImageWidth),
                                      static_cast<LONG>(texture->ImageHeight)};
        const float tw = texture->TextureWidth ? static_cast<float>(texture->TextureWidth) : 1.0f;
        const float th = texture->TextureHeight ? static_cast<float>(texture->TextureHeight) : 1.0f;
        const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
        ScreenVertex quad[4];
        QuadVertices(quad, -0.5f, -0.5f, w - 0.5f, h - 0.5f, static_cast<float>(r.left) / tw,
                     static_cast<float>(r.top) / th, static_cast<float>(r.right) / tw,
                     static_cast<float>(r.bottom) / th);
        const HRESULT hr = p->CreateVB(D3DPT_TRIANGLESTRIP, quad, 4, usage, pool);
        p->SetTexture(texture);
        return hr;
    });
}

HRESULT D3D_CreatePlaneSurface(UINT width, UINT height, D3DPlane** out, D3DFORMAT format, D3DPOOL pool) {
    return MakePlane(out, [&](D3DPlane* p) { return p->CreateSurface(width, height, format, pool); });
}

HRESULT D3D_CreatePlaneWithTexture(UINT width, UINT height, D3DPlane** out, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool) {
    return MakePlane(out, [&](D3DPlane* p) { return p->CreateTexture(width, height, usage, format, pool); });
}

// A nonzero textureSwitch gives a textured quad that Draw can render; 0 gives a surface for the
// Blt methods, with no vertex buffer.
HRESULT D3D_LoadPlane(const char* path, D3DPlane** out, int textureSwitch, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool) {
    return MakePlane(out, [&](D3DPlane* p) {
        return textureSwitch ? p->LoadTexture(path, usage, format, pool)
                             : p->LoadSurface(path, nullptr, nullptr, format, pool);
    });
}

// Callbacks may create or release planes, which would break a plain loop over the list. Planes are
// therefore marked first, and the search restarts from the front after each callback. A plane
// released meanwhile takes its mark with it, and one created meanwhile starts with no flags and
// waits for the next update.
void D3D_UpdatePlanes(double elapsed) {
    for (D3DPlane* p : PlaneList)
        if (p->UpdateCallback) p->Flags |= D3DPLANE_UPDATE_PENDING;
    for (;;) {
        D3DPlane* next = nullptr;
        for (D3DPlane* p : PlaneList) {
            if (p->Flags & D3DPLANE_UPDATE_PENDING) {
                next = p;
                break;
            }
        }
        if (!next) break;
        next->Flags &= ~D3DPLANE_UPDATE_PENDING;
        next->Update(elapsed);
    }
}

// Blending is set once for the whole pass and stays set afterwards. Planes draw in construction
// order, so later ones cover earlier ones where depth testing does not decide.
void D3D_DrawPlanes() {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (std::size_t i = 0; i < PlaneList.size(); ++i)
        if (PlaneList[i]->Flags & D3DPLANE_AUTODRAW) PlaneList[i]->Draw();
}
