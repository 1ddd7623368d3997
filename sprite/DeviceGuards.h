// Guards that save one device binding when made, may bind another, and put
// the saved one back when they go: the material, one transform, the vertex
// format, the texture divisor, the index buffer, one vertex stream, one
// texture stage and one render target. A guard whose save failed restores
// nothing; one that holds a reference drops it even when the restore fails.
// The render and stage states themselves have their guards in
// engine/graphics/RenderStateGuards.h.
//
// Also the small disposal policies the sprite classes' owning pointers use.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/d3d9/d3d9.h"

class D3DTexture;

class DeviceGuard {
  public:
    DeviceGuard() = default;
    DeviceGuard(const DeviceGuard&) = delete;
    DeviceGuard& operator=(const DeviceGuard&) = delete;
    virtual ~DeviceGuard() = default;

    bool IsSaved() const { return Saved; }

  protected:
    bool Saved = false;
};

class MaterialGuard : public DeviceGuard {
  public:
    MaterialGuard();
    explicit MaterialGuard(const D3DMATERIAL9& material);
    ~MaterialGuard() override;

  private:
    D3DMATERIAL9 Material{};
};

// One of the transforms the D3DApplication keeps copies of (view, projection,
// world).
class TransformGuard : public DeviceGuard {
  public:
    explicit TransformGuard(D3DTRANSFORMSTATETYPE type);
    TransformGuard(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix);
    ~TransformGuard() override;

  private:
    D3DTRANSFORMSTATETYPE Type;
    D3DMATRIX Matrix{};
};

class FvfGuard : public DeviceGuard {
  public:
    FvfGuard();
    explicit FvfGuard(DWORD fvf);
    ~FvfGuard() override;

  private:
    DWORD Fvf = 0;
};

// Kinds of the reduction settings a texture divisor may follow.
enum TextureScaleKind : int32_t { TEXTURE_SCALE_FIELD = 0, TEXTURE_SCALE_CHAR = 1 };

// The divisor textures are loaded with; always put back.
class TextureScaleGuard : public DeviceGuard {
  public:
    TextureScaleGuard();
    explicit TextureScaleGuard(UINT divisor);
    // factor x 2^level, the level from "FieldReduce" (kind 0) or "CharReduce"
    // (kind 1); other kinds only save.
    TextureScaleGuard(int32_t kind, UINT factor);
    ~TextureScaleGuard() override;

  private:
    UINT Divisor;
};

class IndexBufferGuard : public DeviceGuard {
  public:
    IndexBufferGuard();
    explicit IndexBufferGuard(IDirect3DIndexBuffer9* buffer);
    ~IndexBufferGuard() override;

  protected:
    IDirect3DIndexBuffer9* Buffer = nullptr;
};

class VertexStreamGuard : public DeviceGuard {
  public:
    explicit VertexStreamGuard(UINT stream);
    VertexStreamGuard(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    ~VertexStreamGuard() override;

  protected:
    UINT Stream;
    IDirect3DVertexBuffer9* Buffer = nullptr;
    UINT Offset = 0;
    UINT Stride = 0;
};

class TextureStageGuard : public DeviceGuard {
  public:
    explicit TextureStageGuard(DWORD stage);
    TextureStageGuard(DWORD stage, IDirect3DBaseTexture9* texture);
    // Binds through D3D_SetTexture.
    TextureStageGuard(DWORD stage, D3DTexture* texture);
    ~TextureStageGuard() override;

  protected:
    DWORD Stage;
    IDirect3DBaseTexture9* Texture = nullptr;
};

class RenderTargetGuard : public DeviceGuard {
  public:
    explicit RenderTargetGuard(DWORD index);
    RenderTargetGuard(DWORD index, IDirect3DSurface9* target);
    ~RenderTargetGuard() override;

  private:
    DWORD Index;
    IDirect3DSurface9* Target = nullptr;
};

// Disposal policies: one operation each.
struct ReleaseInterface {
    template <class Interface> void operator()(Interface* object) const {
        if (object) object->Release();
    }
};
struct ReleaseD3DTexture {
    void operator()(D3DTexture* texture) const;
};
struct ReleaseShared { // a reference-counted sprite object (a share)
    template <class Object> void operator()(Object* object) const {
        if (object) object->Release();
    }
};
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
struct DeleteVirtual {
    template <class Object> void operator()(Object* object) const { delete object; }
};
