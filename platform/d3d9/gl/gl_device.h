// The Direct3D 9 device over OpenGL 3.3 core. The common core keeps state and
// resource pixels in memory; this backend mirrors resources into GL objects,
// draws with generated fixed-function programs into framebuffer objects and
// presents the back buffer into the window.
//
// Conventions, translated here once: every GL image keeps its rows top first
// (row 0 is Direct3D's top row), so vertex y is flipped in the vertex shader
// and Present flips once more into the window. Front faces are clockwise as
// Direct3D sees them, which under that flip is GL's counter-clockwise.
#pragma once

#include <memory>

#include "platform/d3d9/device_core.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/gl/ffp_shader.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_vertex.h"

namespace d3dgl {

struct GlGarbage;

class GlDevice final : public Plat_D3DDevice {
  public:
    GlDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
             D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
             const D3DPRESENT_PARAMETERS& params);
    ~GlDevice() override;

    // Makes the context and the core's implicit surfaces; the device is unusable on failure.
    HRESULT Init();

    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                        IDirect3DSurface9* destSurface, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;

    GlContext* Context() const { return context_.get(); }
    const FfpCache* Programs() const { return programs_.get(); }

  protected:
    HRESULT DoDraw(const Plat_D3DDraw& draw) override;
    HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                    DWORD stencil) override;
    HRESULT DoPresent(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride) override;
    void OnResourceCreated(Plat_D3DResourceCore* resource) override;
    void OnResourceDestroyed(Plat_D3DResourceCore* resource) override;
    void OnPixelsChanged(Plat_D3DSurface* surface, const RECT& rect) override;
    void OnPixelsNeeded(Plat_D3DSurface* surface) override;
    void OnBufferChanged(Plat_D3DResourceCore* resource, UINT offset, UINT size) override;
    void OnStateChanged(Plat_D3DStateKind kind, DWORD index, DWORD type) override;
    void OnReset(const D3DPRESENT_PARAMETERS& params) override;
    void OnCursorChanged() override;
    UINT AvailableTextureMemory() override;

  private:
    struct Image; // a surface as GL sees it

    // What the pointer shows now, so that moves alone do not rebuild it.
    std::vector<BYTE> shownCursor_;
    UINT shownHotX_ = 0, shownHotY_ = 0;
    bool cursorShown_ = false;

    bool Current();
    void FreeGarbage();
    Image ImageOf(Plat_D3DSurface* surface);
    void Upload(Plat_D3DSurface* surface);
    void Download(Plat_D3DSurface* surface);
    void MarkDrawn(Plat_D3DSurface* surface);
    bool BindTargets();
    bool AttachRead(unsigned fbo, const Image& image);
    void ApplyRasterState();
    void ApplySamplers(int stage, Plat_D3DTexture* texture);
    void BuildKey(const FvfLayout& layout);
    void BuildUniforms();

    std::shared_ptr<GlGarbage> garbage_;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<FfpCache> programs_;
    std::unique_ptr<StreamBuffer> vertexStream_;
    std::unique_ptr<StreamBuffer> indexStream_;
    unsigned vao_ = 0;
    unsigned drawFbo_ = 0;
    unsigned readFbo_ = 0;
    unsigned samplers_[kFfpStages] = {};
    bool samplerDirty_[kFfpStages] = {};
    bool targetsDirty_ = true;
    bool rasterDirty_ = true;
    bool keyDirty_ = true;
    bool uniformsDirty_ = true;
    uint64_t generation_ = 0;
    uint32_t keyFvf_ = 0;
    FfpKey key_;
    FfpUniforms uniforms_{};
    FfpProgram* program_ = nullptr;
    unsigned usedProgram_ = 0;
    int presentInterval_ = -2;
};

// The real backend's Direct3D object.
class GlDirect3D final : public Plat_Direct3D {
  public:
    GlDirect3D();

  protected:
    HRESULT CreateDeviceObject(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               const D3DPRESENT_PARAMETERS& params, IDirect3DDevice9** device) override;
};

} // namespace d3dgl
