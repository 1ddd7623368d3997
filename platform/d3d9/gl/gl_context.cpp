#include "platform/d3d9/gl/gl_context.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/debug.h"

namespace d3dgl {

void Plat_GlLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// A software driver records every state change of a frame in blocks it
// allocates and frees again by the megabyte, frame after frame. Left to
// itself the C library hands that memory back to the system at the end of
// each frame and the next frame faults every page of it in anew, which costs
// more than the drawing; so freed memory stays with the process, and large
// blocks come from the heap rather than a mapping of their own each time.
void Plat_GlKeepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

void Plat_GlFaultInHeap(std::size_t bytes) {
    // Blocks well below the mapping threshold come from the heap; freed in
    // the reverse order they join its top again, where they stay.
    constexpr std::size_t kBlock = 1u << 20;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    for (std::size_t done = 0; done < bytes; done += kBlock) {
        auto* block = static_cast<volatile unsigned char*>(std::malloc(kBlock));
        if (!block) break;
        // A write, not a read: a read maps the shared zero page and the
        // driver's first write would fault again.
        for (std::size_t at = 0; at < kBlock; at += step)
            block[at] = 0;
        blocks.push_back(const_cast<unsigned char*>(block));
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
}

bool Plat_GlIsSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

namespace {

#ifndef NDEBUG
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void*) {
    // Notifications and performance hints are noise in the log.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) return;
    Plat_GlLog("d3d9/gl: driver: %s", message);
}
#endif

// Keeps the driver's libraries loaded until the process ends: a device made
// again later does not reload them, and their caches stay attributable.
int PinDriverModule(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name &&
        (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libLLVM")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

std::unique_ptr<GlContext> GlContext::Create(HWND hwnd) {
    auto* window = static_cast<SDL_Window*>(Plat_NativeWindowObject(hwnd));
    if (!window) {
        Plat_GlLog("d3d9/gl: the focus window has no native window");
        return nullptr;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        Plat_GlLog("d3d9/gl: the window was not made for OpenGL");
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
#ifndef NDEBUG
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
#endif
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        Plat_GlLog("d3d9/gl: no OpenGL 3.3 core context: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->hwnd_ = hwnd;
    gl->window_ = window;
    gl->context_ = context;
    if (!gl->MakeCurrent()) return nullptr;
    if (epoxy_gl_version() < 33) {
        Plat_GlLog("d3d9/gl: OpenGL %d.%d is below 3.3", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return nullptr;
    }
    static bool pinned = false;
    if (!pinned) {
        dl_iterate_phdr(PinDriverModule, nullptr);
        Plat_GlKeepFreedMemory();
        pinned = true;
    }
    GlInfo& info = gl->info_;
    info.vendor = GlString(GL_VENDOR);
    info.renderer = GlString(GL_RENDERER);
    info.software = Plat_GlIsSoftwareRenderer(info.renderer);
    info.version = GlString(GL_VERSION);
    info.clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    info.anisotropic = epoxy_gl_version() >= 46 ||
                       epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                       epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    info.mirrorClamp =
        epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    info.bufferStorage = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
    if (info.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &info.maxAnisotropy);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint total = 0;
        glGetIntegerv(0x9048 /* GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX */, &total);
        info.totalMemoryKb = total;
    }
    info.freeMemoryKb = gl->QueryFreeMemoryKb();
    if (!info.totalMemoryKb) info.totalMemoryKb = info.freeMemoryKb;
#ifndef NDEBUG
    if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug")) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(DebugMessage, nullptr);
    }
#endif
    if (info.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    Plat_LogLine(("d3d9/gl: " + info.vendor + ", " + info.renderer + ", " + info.version +
                  (info.clipControl ? ", clip control" : ""))
                     .c_str());
    return gl;
}

GlContext::~GlContext() {
    if (context_) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
}

bool GlContext::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() == context_) return true;
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) != 0) {
        Plat_GlLog("d3d9/gl: cannot make the context current: %s", SDL_GetError());
        return false;
    }
    return true;
}

void GlContext::SetSwapInterval(int interval) {
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
}

void GlContext::Swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void GlContext::DrawableSize(int* width, int* height) const {
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), width, height);
}

long long GlContext::QueryFreeMemoryKb() const {
    GLint v[4] = {};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(0x9049 /* GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX */, v);
        return v[0];
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, v);
        return v[0];
    }
    return 0;
}

} // namespace d3dgl
