// An OpenGL 3.3 core context on the SDL window of an HWND. The device draws
// into its own framebuffers and only presents into the window, so the
// window's default framebuffer needs neither depth nor stencil.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/win32/types.h"

namespace d3dgl {

struct GlInfo {
    std::string vendor;
    std::string renderer;
    std::string version;
    bool clipControl = false;   // ARB_clip_control: depth 0..1 without remapping
    bool anisotropic = false;   // EXT/ARB_texture_filter_anisotropic
    bool mirrorClamp = false;   // ARB_texture_mirror_clamp_to_edge
    bool bufferStorage = false; // ARB_buffer_storage: buffers mapped for good
    bool software = false;      // the driver draws on the processor
    float maxAnisotropy = 1.0f;
    int maxTextureSize = 0;
    // Video memory in KiB from the driver's extensions; 0 when it does not say.
    long long totalMemoryKb = 0;
    long long freeMemoryKb = 0;
};

class GlContext {
  public:
    // Null with a log line when the window has no native window or the
    // driver gives no 3.3 core context.
    static std::unique_ptr<GlContext> Create(HWND window);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool MakeCurrent();
    // 0 = no wait, 1 = every vertical blank; adaptive when asked and available.
    void SetSwapInterval(int interval);
    void Swap();
    // Size of the window's drawable in pixels.
    void DrawableSize(int* width, int* height) const;
    const GlInfo& Info() const { return info_; }
    // Free video memory now (KiB), when the driver tells.
    long long QueryFreeMemoryKb() const;
    HWND Window() const { return hwnd_; }

  private:
    GlContext() = default;
    HWND hwnd_ = nullptr;
    void* window_ = nullptr;  // SDL_Window*
    void* context_ = nullptr; // SDL_GLContext
    GlInfo info_;
};

// Whether GL_RENDERER names a driver that draws on the processor.
bool Plat_GlIsSoftwareRenderer(const std::string& renderer);

// Freed memory stays with the process (see the definition); done once, when
// the first context is made.
void Plat_GlKeepFreedMemory();

// A software driver takes a frame's scene memory from the heap, and the
// first frame that needs more than any before it grows the heap and faults
// each new page in while drawing. This faults `bytes` of headroom in and
// frees it again, so that such a frame finds the pages already there (with
// freed memory kept, they stay).
void Plat_GlFaultInHeap(std::size_t bytes);

// One log line to the debugger output, printf style.
void Plat_GlLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace d3dgl
