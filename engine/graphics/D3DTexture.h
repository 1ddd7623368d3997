// Reference-counted textures, shared by file, drawn as screen rectangles and
// carried across device resets through a system-memory twin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// Adds a reference to any object whose first field is its 32-bit reference
// count; returns the new count.
int32_t IncrementRefCount(void* object);

// The pre-transformed vertex of every 2D quad.
constexpr DWORD SCREENVERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x144

struct ScreenVertex {
    float x, y, z;
    float rhw;
    D3DCOLOR color;
    float u, v;

    ScreenVertex() : x(0), y(0), z(0), rhw(1.0f), color(0xFFFFFFFF), u(0), v(0) {}
    void Set(float px, float py, D3DCOLOR c, float tu, float tv) {
        x = px;
        y = py;
        z = 0;
        rhw = 1.0f;
        color = c;
        u = tu;
        v = tv;
    }
    void Set(float px, float py, float tu, float tv) { Set(px, py, 0xFFFFFFFF, tu, tv); }
};
static_assert(sizeof(ScreenVertex) == 28);

struct FRect {
    float left, top, right, bottom;

    FRect() : left(0), top(0), right(0), bottom(0) {}
    FRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    FRect(int l, int t, int r, int b)
        : left(static_cast<float>(l)), top(static_cast<float>(t)), right(static_cast<float>(r)),
          bottom(static_cast<float>(b)) {}
    explicit FRect(const RECT& r)
        : FRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                static_cast<int>(r.bottom)) {}
    FRect& operator+=(const D3DXVECTOR2& offset) {
        left += offset.x;
        right += offset.x;
        top += offset.y;
        bottom += offset.y;
        return *this;
    }
};
static_assert(sizeof(FRect) == 16);

constexpr DWORD D3DTEXTURE_PRIVATE = 0x1; // created empty; never shared
constexpr DWORD D3DLOADTEX_NOSHARE = 0x1; // D3D_LoadTexture: always a new texture

class D3DTexture {
  public:
    D3DTexture();
    D3DTexture(const D3DTexture&) = delete;
    D3DTexture& operator=(const D3DTexture&) = delete;

    int32_t Release();

    HRESULT Create(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT Create(const void* data, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter);
    HRESULT Create(const char* path, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter);
    HRESULT Load(const char* path, const RECT* destRect, const RECT* srcRect, DWORD filter);
    HRESULT Load(const void* data, UINT size, const RECT* destRect, const RECT* srcRect, DWORD filter);
    HRESULT LoadAt(const char* path, int x, int y);
    HRESULT LoadAt(const void* data, UINT size, int x, int y);

    HRESULT SetName(const char* text);
    const char* GetName(char* buffer) const;

    HRESULT Backup(IDirect3DTexture9** twin);
    HRESULT Restore(IDirect3DTexture9* source);
    void ReleaseBackup();
    HRESULT ColorFill(const RECT* rect, D3DCOLOR color);
    // Level 0's texels (the whole level when rect is null) until Unlock.
    HRESULT Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock();

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, UINT primitiveCount, const void* vertices,
                          UINT stride);
    HRESULT DrawPrimitive(UINT primitiveCount, const ScreenVertex* vertices);
    HRESULT DrawRect(const FRect* dest, const FRect* src, D3DCOLOR color);
    HRESULT DrawRectI(const RECT* dest, const RECT* src, D3DCOLOR color);
    HRESULT Draw(int x, int y, const RECT* src, D3DCOLOR color);

    int32_t RefCount;
    DWORD Flags;
    char* SourcePath;
    char* Name;
    IDirect3DTexture9* Texture;
    IDirect3DTexture9* BackupTexture; // system-memory twin
    DWORD Usage;
    D3DFORMAT Format;
    D3DPOOL Pool;
    DWORD Filter;
    UINT TextureWidth;
    UINT TextureHeight;
    UINT ImageWidth;
    UINT ImageHeight;

  private:
    ~D3DTexture();
    HRESULT CreateTwin(IDirect3DTexture9** twin);
    // The memory forms without their log line: the file forms log one line
    // that names the file instead.
    HRESULT CreateFromImage(const void* data, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            DWORD filter);
    HRESULT LoadImage(const void* data, UINT size, const RECT* destRect, const RECT* srcRect, DWORD filter);
    HRESULT LoadImageAt(const void* data, UINT size, int x, int y);
};

// Every live texture, in construction order.
const std::vector<D3DTexture*>& D3D_TextureList();

HRESULT D3D_CreateTexture(D3DTexture** out, UINT width, UINT height, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool);
HRESULT D3D_LoadTexture(const char* path, D3DTexture** out, DWORD flags, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, DWORD filter);
HRESULT D3D_CreateTextureFromMemory(const void* data, UINT size, D3DTexture** out, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter);
D3DTexture* D3D_FindTexture(const char* name, DWORD flags, D3DFORMAT format, DWORD filter);

// The format that the device takes for a resource, stepping down A8R8G8B8 ->
// A4R4G4B4, X8R8G8B8 -> R5G6B5, others -> X8R8G8B8; fails after R5G6B5.
HRESULT D3D_CheckFormat(D3DFORMAT* format, D3DRESOURCETYPE type);

// The smallest power of two above n.
UINT PowerOfTwoAbove(UINT n);
