// The scoped device states effects draw under: each guard saves one value
// when made, sets the new one and puts the saved value back when it goes, so
// guards made in a row are undone last first. A guard whose read failed is
// inactive: it set nothing and restores nothing. Set changes the value again
// while keeping the saved one; the first three can also restore early.
//
// They are the engine's one-state scope and one-entry setters and the sprite
// system's binding guards, with those two operations added.
#pragma once

#include "engine/graphics/RenderStateGuards.h"
#include "platform/d3d9/d3d9.h"
#include "sprite/DeviceGuards.h"

class D3DTexture;

// One state entry of a stage or sampler setter.
template <class Setter, class Entry> class ScopedStateEntry : public Setter {
  public:
    explicit ScopedStateEntry(const Entry& entry) : Setter(&entry, 1), Wanted(entry) {}

    bool IsActive() const { return !this->saved.empty() && Key(this->saved.front()) != 0; }
    // D3DERR_INVALIDCALL when the read failed.
    HRESULT Result() const { return IsActive() ? D3D_OK : D3DERR_INVALIDCALL; }
    bool Set(DWORD value) {
        if (!IsActive()) return false;
        Wanted.Value = value;
        return Wanted.Apply();
    }
    // The saved value back now; the guard is inactive afterwards.
    bool Restore() {
        if (!IsActive()) return false;
        const bool ok = this->saved.front().Apply();
        Setter::Clear(this->saved.front());
        return ok;
    }

  private:
    static DWORD Key(const TextureStageStateValue& e) { return e.Type; }
    static DWORD Key(const SamplerStateValue& e) { return e.Type; }

    Entry Wanted;
};

class ScopedRenderState : public RenderStateScope {
  public:
    ScopedRenderState(D3DRENDERSTATETYPE state, DWORD value) : RenderStateScope({state, value}) {}
    HRESULT Result() const { return IsActive() ? D3D_OK : D3DERR_INVALIDCALL; }
    bool Set(DWORD value) { return IsActive() && RenderStateValue{Saved.State, value}.Apply(); }
    bool Restore() {
        if (!IsActive()) return false;
        const bool ok = Saved.Apply();
        Saved.State = static_cast<D3DRENDERSTATETYPE>(0);
        return ok;
    }
};

class ScopedTextureStageState : public ScopedStateEntry<TextureStageStateSetter, TextureStageStateValue> {
  public:
    ScopedTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
        : ScopedStateEntry({stage, type, value}) {}
};

class ScopedSamplerState : public ScopedStateEntry<SamplerStateSetter, SamplerStateValue> {
  public:
    ScopedSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
        : ScopedStateEntry({sampler, type, value}) {}
};

class ScopedStreamSource : public VertexStreamGuard {
  public:
    ScopedStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
        : VertexStreamGuard(stream, buffer, offset, stride) {}
    HRESULT Result() const { return IsSaved() ? D3D_OK : D3DERR_INVALIDCALL; }
    HRESULT Set(IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
};

class ScopedIndices : public IndexBufferGuard {
  public:
    explicit ScopedIndices(IDirect3DIndexBuffer9* buffer) : IndexBufferGuard(buffer) {}
    HRESULT Result() const { return IsSaved() ? D3D_OK : D3DERR_INVALIDCALL; }
    HRESULT Set(IDirect3DIndexBuffer9* buffer);
};

class ScopedTexture : public TextureStageGuard {
  public:
    ScopedTexture(DWORD stage, D3DTexture* texture) : TextureStageGuard(stage, texture) {}
    ScopedTexture(DWORD stage, IDirect3DBaseTexture9* texture) : TextureStageGuard(stage, texture) {}
    HRESULT Result() const { return IsSaved() ? D3D_OK : D3DERR_INVALIDCALL; }
    HRESULT Set(D3DTexture* texture);
    HRESULT Set(IDirect3DBaseTexture9* texture);
};
