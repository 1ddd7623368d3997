// Reference-counted 2D pictures of the screen layer: an offscreen surface
// copied with a stretch copy, a texture drawn as a quad, or a vertex buffer of
// pre-transformed vertices, each with its own 2D transform.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/texture.h"

constexpr DWORD D3DPLANE_TEXTURE = 0x1;       // a texture attached with SetTexture
constexpr DWORD D3DPLANE_SURFACE = 0x2;       // has a surface
constexpr DWORD D3DPLANE_VB = 0x4;            // has a vertex buffer
constexpr DWORD D3DPLANE_USER = 0x8;          // the owner's flag
// The setters below only store a value and raise the matching bit in this high group, so several
// changes made in a row cost no vertex work at the time of each call.
constexpr DWORD D3DPLANE_DIRTY_POS = 0x10000; // positions must be re-transformed
constexpr DWORD D3DPLANE_DIRTY_COLOR = 0x20000;
constexpr DWORD D3DPLANE_DIRTY_ALPHA = 0x40000;
constexpr DWORD D3DPLANE_UPDATE_PENDING = 0x80000;
constexpr DWORD D3DPLANE_AUTODRAW = 0x100000;
constexpr DWORD D3DPLANE_PIXEL_EXACT = 0x200000; // quads without the half-pixel offset

// Declared ahead because the callback type names the class before it is defined.
class D3DPlane;
using D3DPlaneCallback = int (*)(D3DPlane* plane, double elapsed, uintptr_t user);

// Holds the 2D state of one picture together with the raw resources behind it. The destructor is
// private, so a plane can neither sit on the stack nor be deleted from outside; its owners let go
// of it through Release.
class D3DPlane {
  public:
    D3DPlane();
    // A copy would hold the same raw Name, Vertices and interface pointers under a second count,
    // with nothing to tell which of the two should free them.
    D3DPlane(const D3DPlane&) = delete;
    D3DPlane& operator=(const D3DPlane&) = delete;

    int32_t Release();

    HRESULT CreateSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    HRESULT LoadSurface(const char* path, const RECT* destRect, const RECT* srcRect, D3DFORMAT format,
                        D3DPOOL pool);
    HRESULT RestoreSurface();
    void ReleaseSurface();
    HRESULT CreateVB(D3DPRIMITIVETYPE type, const ScreenVertex* vertices, UINT count, DWORD usage,
                     D3DPOOL pool);
    void ReleaseVB();
    HRESULT CreateQuad(const RECT* rect, DWORD usage, D3DPOOL pool);
    HRESULT CreateTexture(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT LoadTexture(const char* path, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT SetTexture(D3DTexture* texture);
    void DetachTexture();

    // Leaves PosZ as it was. This is the only form with two arguments, so float arguments are cut
    // to whole pixels: SetPosition(10.7f, 3.2f) stores 10 and 3. Use the three-argument form for
    // fractions.
    void SetPosition(int x, int y) {
        PosX = static_cast<float>(x);
        PosY = static_cast<float>(y);
        Flags |= D3DPLANE_DIRTY_POS;
    }
    void SetPosition(float x, float y, float z) {
        PosX = x;
        PosY = y;
        PosZ = z;
        Flags |= D3DPLANE_DIRTY_POS;
    }
    void ResetPosition() { SetPosition(0.0f, 0.0f, 0.0f); }
    void SetPivot(float x, float y) {
        PivotX = x;
        PivotY = y;
        Flags |= D3DPLANE_DIRTY_POS;
    }
    void SetScale(float s) { SetScale(s, s); }
    void SetScale(float sx, float sy) {
        ScaleX = sx;
        ScaleY = sy;
        Flags |= D3DPLANE_DIRTY_POS;
    }
    void SetRotation(float radians) {
        Rotation = radians;
        Flags |= D3DPLANE_DIRTY_POS;
    }
    // Replaces all four bytes, alpha included, so an earlier SetAlpha is lost unless it is called
    // again afterwards.
    void SetColor(D3DCOLOR color) {
        Color = color;
        Flags |= D3DPLANE_DIRTY_COLOR;
    }
    // Changes the top byte of Color and keeps the other three: 0xFF336699 with alpha 128 becomes
    // 0x80336699. Only the low eight bits count, so 256 wraps to 0 and -1 gives 255; clamp first
    // if a fade can overshoot.
    void SetAlpha(int alpha) {
        Color = (Color & 0x00FFFFFF) | (static_cast<D3DCOLOR>(alpha & 0xFF) << 24);
        Flags |= D3DPLANE_DIRTY_ALPHA;
    }
    // Raises no dirty bit, unlike the position and colour setters.
    void SetFilter(DWORD filter) { Filter = filter; }
    // Replaces the function and its value as a pair. The value is a plain integer here, so
    // whatever it may point at has to be kept alive by the caller.
    void SetUpdateCallback(D3DPlaneCallback callback, uintptr_t user) {
        UpdateCallback = callback;
        UserValue = user;
    }
    // Returns the state from before the call, so a caller can set the flag for a while and then
    // put the old state back.
    bool SetUserFlag(bool on) {
        const bool previous = (Flags & D3DPLANE_USER) != 0;
        Flags = on ? (Flags | D3DPLANE_USER) : (Flags & ~D3DPLANE_USER);
        return previous;
    }
    void SetPixelExact(bool on) {
        Flags = on ? (Flags | D3DPLANE_PIXEL_EXACT) : (Flags & ~D3DPLANE_PIXEL_EXACT);
    }

    HRESULT Transform(bool full);
    HRESULT Draw();
    HRESULT BltToSurface(IDirect3DSurface9* dest, RECT* destRect, RECT* srcRect, D3DTEXTUREFILTERTYPE filter);
    HRESULT BltAt(IDirect3DSurface9* dest, int x, int y, const RECT* srcRect);
    HRESULT BltToPlane(D3DPlane* dest, RECT* destRect, RECT* srcRect, D3DTEXTUREFILTERTYPE filter);
    HRESULT SetName(const char* text);
    const char* GetName(char* buffer) const;
    HRESULT Update(double elapsed);

    // Kept as the first field, in a class without virtual functions, which is the layout that
    // IncrementRefCount needs to find the count at the object's own address.
    int32_t RefCount;
    DWORD Flags;
    char* Name;
    IDirect3DSurface9* Surface;
    IDirect3DSurface9* SurfaceBackup; // system-memory twin of a default-pool surface
    PALETTEENTRY Palette[256];
    D3DPRIMITIVETYPE PrimitiveType;
    ScreenVertex* Vertices; // untransformed copy
    IDirect3DVertexBuffer9* VertexBuffer;
    UINT VertexCount;
    D3DTexture* Texture;
    D3DPOOL Pool;
    D3DPlaneCallback UpdateCallback;
    uintptr_t UserValue;
    float PosX, PosY, PosZ;
    int Width, Height;
    float PivotX, PivotY;
    float ScaleX, ScaleY;
    float Rotation;
    // Packed with alpha in the top byte; SetAlpha's mask and shift depend on that order.
    D3DCOLOR Color;
    DWORD Filter; // D3DTEXTUREFILTERTYPE; 0 keeps the sampler's

  private:
    ~D3DPlane();
    HRESULT BuildQuad(float width, float height, float u, float v, D3DPOOL pool);
};

// Every live plane, in construction order.
const std::vector<D3DPlane*>& D3D_PlaneList();

HRESULT D3D_CreatePlaneVB(D3DPRIMITIVETYPE type, const ScreenVertex* vertices, UINT count, D3DPlane** out,
                          DWORD usage, D3DPOOL pool);
HRESULT D3D_CreatePlaneStrip(const ScreenVertex* vertices, UINT count, D3DPlane** out, DWORD usage,
                             D3DPOOL pool);
HRESULT D3D_CreatePlaneTexture(D3DTexture* texture, D3DPlane** out, const RECT* srcRect, DWORD usage,
                               D3DPOOL pool);
HRESULT D3D_CreatePlaneSurface(UINT width, UINT height, D3DPlane** out, D3DFORMAT format, D3DPOOL pool);
HRESULT D3D_CreatePlaneWithTexture(UINT width, UINT height, D3DPlane** out, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool);
HRESULT D3D_LoadPlane(const char* path, D3DPlane** out, int textureSwitch, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);

void D3D_UpdatePlanes(double elapsed);
void D3D_DrawPlanes();
