// The Direct3D 9 device over OpenGL 3.3 core. The common core keeps state and
// resource pixels in memory; this backend mirrors resources into GL objects,
// draws with generated fixed-function programs into framebuffer objects and
// presents the back buffer into the window.
//
// Conventions, translated here once: every GL image keeps its rows top first
// (row 0 is Direct3D's top row), so vertex y is flipped in the vertex shader
// and Present flips once more into the window. Front faces are clockwise as
// Direct3D sees them, which under that flip is GL's counter-clockwise.
//
// Small draws are gathered: user-pointer draws, and buffer draws of a few
// vertices (streamed from the buffer's memory, as a user pointer would be).
// A draw that follows another with no state change between them, the same
// vertex format and stride and the same kind of primitive (points, lines or
// triangles) joins it, and the run goes to GL as one indexed list when
// anything else happens. The state is applied
// when a run opens, so every event that would touch GL or the pixels the run
// reads (a state change, a new or changed resource, a clear, a copy, a read
// back, a present) first sends the run.
#pragma once

#include <memory>
#include <vector>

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

    // On a software driver: the heap headroom of its busiest frames, faulted in.
    void WarmDriver() override;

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
    // Stages whose texture has a GL image, as bits.
    uint32_t SampledStages() const;
    void BuildKey(const FvfLayout& layout);
    void SetActiveUnit(int unit);
    void BuildUniforms();
    // The world-view and normal matrices of the world matrices in worldsDirty_.
    void BuildWorlds();
    // Applies every state a draw needs (targets, raster state, program,
    // uniforms, textures); false when the draw cannot be made.
    bool ApplyDrawState(const FvfLayout& layout, DWORD fvf);
    // Points the attributes at `buffer` from byte `base` on, unless they already are.
    void BindAttributes(unsigned buffer, size_t base, UINT stride, DWORD fvf, const FvfLayout& layout);
    bool CanJoinRun(const Plat_D3DDraw& draw, DWORD fvf) const;
    void OpenRun(const Plat_D3DDraw& draw, DWORD fvf, const FvfLayout& layout);
    void JoinRun(const Plat_D3DDraw& draw);
    // Sends the gathered draws, if any.
    void Flush();

    // The run of gathered user-pointer draws: their vertices one after
    // another, and while it holds one draw, that draw as it came.
    struct Run {
        bool open = false;
        DWORD fvf = 0;
        FvfLayout layout;
        UINT stride = 0;
        int primitiveClass = 0; // 0 points, 1 lines, 2 triangles
        UINT vertexCount = 0;
        std::vector<unsigned char> vertices;
        UINT draws = 0;
        // The first draw as it came.
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT primitives = 0;
        UINT count = 0; // vertices or indices it draws
        UINT firstVertex = 0;
        size_t indexSize = 0; // 0: not indexed
        std::vector<unsigned char> indices;
        // Once it holds more than one: every draw as a list of indices into `vertices`.
        std::vector<uint32_t> list;
    };
    Run run_;

    // What the vertex attributes point at now.
    unsigned attribBuffer_ = 0;
    size_t attribBase_ = 0;
    UINT attribStride_ = 0;
    DWORD attribFvf_ = 0;
    bool attribValid_ = false;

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
    // What GL holds now, so that a draw whose texture alone changed sends
    // that binding and nothing else.
    struct SamplerValues {
        int wrap[3] = {-1, -1, -1};
        float border[4] = {-1, -1, -1, -1};
        int mag = -1, min = -1;
        float lodBias = -1, minLod = -1, anisotropy = -1;
    };
    SamplerValues applied_[kFfpStages];
    unsigned boundTextures_[kFfpStages] = {};
    int activeUnit_ = 0;
    bool texturesChanged_ = false; // a texture changed since the key was last checked
    uint32_t sampledStages_ = 0;   // SampledStages() when the key was built
    unsigned streamAllocations_ = 0;
    bool targetsDirty_ = true;
    bool rasterDirty_ = true;
    // The inputs of each group of raster state as last sent, while GL is known to hold them.
    std::vector<DWORD> rasterSent_[7];
    bool rasterKnown_ = false;
    void ForgetRaster() {
        rasterDirty_ = true;
        rasterKnown_ = false;
    }
    bool keyDirty_ = true;
    bool uniformsDirty_ = true;
    uint32_t worldsDirty_ = 0; // world matrices changed alone, as bits (sprites set one per draw)
    uint64_t generation_ = 0;
    uint32_t keyFvf_ = 0;
    FfpKey key_;
    FfpUniforms uniforms_{};
    FfpProgram* program_ = nullptr;
    bool programKnown_ = false; // program_ is the cache's answer for key_
    // The layout of the vertex format last drawn with.
    FvfLayout layout_;
    DWORD layoutFvf_ = 0;
    bool layoutValid_ = false;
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
