// The recording null device of the tests: Direct3D's rules and state, pixels
// in memory, and a record of every draw with a copy of its vertices and the
// state in force.
#pragma once

#include <vector>

#include "platform/d3d9/device_core.h"
#include "platform/d3d9/direct3d.h"

struct Plat_NullDrawRecord {
    Plat_D3DDrawKind kind = Plat_D3DDrawKind::Primitive;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    DWORD fvf = 0;
    UINT stride = 0;
    // Vertices firstVertex .. firstVertex + vertexCount - 1, copied.
    UINT firstVertex = 0;
    UINT vertexCount = 0;
    std::vector<BYTE> vertices;
    // Indexed draws: the indices, widened to 32 bits; vertex i is at
    // vertices[(i - firstVertex) * stride].
    std::vector<DWORD> indices;
    // The state in force (its pointers identify the objects; they hold no reference).
    Plat_D3DState state;
};

struct Plat_NullClearRecord {
    std::vector<RECT> rects; // after clipping to the viewport
    DWORD flags = 0;
    D3DCOLOR color = 0;
    float z = 0;
    DWORD stencil = 0;
};

class Plat_NullDevice final : public Plat_D3DDevice {
  public:
    Plat_NullDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
                    D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                    const D3DPRESENT_PARAMETERS& params);
    using Plat_D3DDevice::InitDevice;

    const std::vector<Plat_NullDrawRecord>& Draws() const { return m_draws; }
    const std::vector<Plat_NullClearRecord>& Clears() const { return m_clears; }
    UINT PresentCount() const { return m_presents; }
    void ClearRecords();
    // The next Present returns this code (once) instead of D3D_OK.
    void FailNextPresent(HRESULT hr) { m_presentFailure = hr; }
    // Textures of the managed and default pools beyond count are refused as
    // out of video memory, as on a device short of memory (-1: no limit).
    void LimitTextures(int count) { m_textureLimit = count; }
    int LiveTextures() const { return m_textures; }

    // The null device behind an interface pointer, or null.
    static Plat_NullDevice* From(IDirect3DDevice9* device);

  protected:
    HRESULT DoDraw(const Plat_D3DDraw& draw) override;
    HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                    DWORD stencil) override;
    HRESULT DoPresent(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride) override;
    HRESULT AllowTexture(D3DPOOL pool) override;
    void OnResourceCreated(Plat_D3DResourceCore* resource) override;
    void OnResourceDestroyed(Plat_D3DResourceCore* resource) override;

  private:
    std::vector<Plat_NullDrawRecord> m_draws;
    std::vector<Plat_NullClearRecord> m_clears;
    UINT m_presents = 0;
    HRESULT m_presentFailure = D3D_OK;
    int m_textureLimit = -1;
    int m_textures = 0; // of the managed and default pools
};

class Plat_NullDirect3D final : public Plat_Direct3D {
  public:
    Plat_NullDirect3D();

  protected:
    HRESULT CreateDeviceObject(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               const D3DPRESENT_PARAMETERS& params, IDirect3DDevice9** device) override;
};
