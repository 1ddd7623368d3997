// Frames of the OpenGL device under Xvfb, each measured beside a peer in the
// same process: our frame and the peer's alternate, after warm-up, and the
// counters give both medians, their ratio and the slowest frame against the
// median.
//  - 10,000 textured screen quads, one DrawPrimitiveUP each, beside a minimal
//    OpenGL 3.3 program making the same 10,000 draws;
//  - the same with redundant state sets before every quad, beside the plain
//    frame of our own device;
//  - the plain frame beside the minimal program drawing all the quads in one
//    batched draw;
//  - quads whose texture alternates, so that no two draws share state, beside
//    the minimal program binding the same textures between its draws;
//  - the same with quads of 4 pixels, where filling costs next to nothing and
//    what remains is the cost of a draw that nothing can join.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BesidePeer.h"
#include "bench/GlPeer.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/direct3d.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"
#include "tests/fixtures/GlWindow.h"

namespace {

// Two renderers each open a window and draw the same generated quads: Device through the Direct3D
// interface, MinimalGl through plain OpenGL calls. Shared opens both once, and the benchmarks then
// pick a mode for each side and let Alternate run the pair. MakeQuads and Texel feed both, so
// vertices and texels are identical and only the way of drawing differs. Each renderer sets up its
// buffers and textures in Open, which must succeed before its Frame is called.
constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
constexpr int kQuads = 10000;
constexpr int kWarmUpFrames = 5;

// The field order is fixed by two readers: the FVF in SpriteState (position with rhw, diffuse, one
// texture coordinate pair) and the attribute pointers in MinimalGl::Open. A vertex is 28 bytes,
// with the colour at 16 and u at 20.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

// Packs a half-transparent ARGB texel: red grows with x, green with y, and blue is 0 or 0xC0 by
// variant. Texel(31, 0, 1) is 0x80F800C0. Coordinates must stay below 32, or x * 8 would spill
// into the next channel.
D3DCOLOR Texel(int x, int y, int variant) {
    return 0x80000000u | static_cast<D3DCOLOR>(x * 8) << 16 | static_cast<D3DCOLOR>(y * 8) << 8 |
           static_cast<D3DCOLOR>(variant * 0xC0);
}

// Makes four vertices for each quad, scattered in a fixed pattern so that every frame and both
// renderers get the same load.
std::vector<ScreenVertex> MakeQuads(int side) {
    std::vector<ScreenVertex> quads;
    quads.reserve(kQuads * 4);
    const float s = static_cast<float>(side);
    for (int i = 0; i < kQuads; ++i) {
        // The remainder keeps a 32-pixel quad inside the window: the largest left edge is 766.5
        // and its right edge 798.5. Quad 100 has 3700 % 768 = 628 and so starts at 627.5. The half
        // pixel lines texels up with pixels under Direct3D 9's rule that pixel centres lie on
        // whole coordinates.
        const float x = static_cast<float>((i * 37) % (kWidth - 32)) - 0.5f;
        const float y = static_cast<float>((i * 53) % (kHeight - 32)) - 0.5f;
        // The unsigned product wraps and its upper 24 bits become the colour under a full alpha:
        // quad 0 is black and quad 1 is 0xFF9E3779.
        const D3DCOLOR c = 0xFF000000u | static_cast<D3DCOLOR>(i * 2654435761u) >> 8;
        // Corners go top left, top right, bottom left, bottom right: the order of a two-triangle
        // strip, which the peer's index list also builds on.
        quads.push_back({x, y, 0.5f, 1.0f, c, 0, 0});
        quads.push_back({x + s, y, 0.5f, 1.0f, c, 1, 0});
        quads.push_back({x, y + s, 0.5f, 1.0f, c, 0, 1});
        quads.push_back({x + s, y + s, 0.5f, 1.0f, c, 1, 1});
    }
    return quads;
}

// Our device, drawing into its own window.
struct Device {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* textures[2] = {};
    std::vector<ScreenVertex> quads = MakeQuads(32);
    std::vector<ScreenVertex> smallQuads = MakeQuads(4);

    bool Open() {
        // The process id gives concurrent runs separate folders, and the override comes before the
        // window and device are made.
        const auto root =
            std::filesystem::temp_directory_path() / ("quorin_d3d9_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");
        window = GlWindow_Create("d3d9bench", kWidth, kHeight);
        d3d = window ? Plat_CreateGLDirect3D() : nullptr;
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) !=
            D3D_OK)
            return false;
        for (int t = 0; t < 2; ++t) {
            if (dev->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr) !=
                D3D_OK)
                return false;
            D3DLOCKED_RECT lr{};
            textures[t]->LockRect(0, &lr, nullptr, 0);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] =
                        Texel(x, y, t);
            textures[t]->UnlockRect(0);
        }
        return true;
    }

    // Sets all that a blended, textured screen quad needs, in nine calls. Frame calls it once, or
    // before every quad in the redundant mode.
    void SpriteState(IDirect3DTexture9* texture) {
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    }

    enum class Mode { Plain, Redundant, AlternatingTextures, SmallAlternatingTextures };

    // Draws the 10,000 quads one call at a time; the modes differ only in the state set between
    // the draws and in the vertex set.
    void Frame(Mode mode) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202040, 1.0f, 0);
        dev->BeginScene();
        SpriteState(textures[0]);
        const bool alternate = mode == Mode::AlternatingTextures || mode == Mode::SmallAlternatingTextures;
        const ScreenVertex* v = mode == Mode::SmallAlternatingTextures ? smallQuads.data() : quads.data();
        for (int i = 0; i < kQuads; ++i) {
            // The values equal those already set, so this adds 90,000 calls to a frame without
            // changing the picture.
            if (mode == Mode::Redundant) SpriteState(textures[0]);
            // Even quads take texture 0 and odd ones texture 1, so the texture changes between any
            // two neighbouring draws.
            if (alternate) dev->SetTexture(0, textures[i & 1]);
            // Two strip triangles use four vertices, so quad i starts at vertex i * 4.
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v + static_cast<size_t>(i) * 4,
                                 sizeof(ScreenVertex));
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

// The peer: the least an OpenGL 3.3 program does to draw the same quads. It
// too draws into a framebuffer object of the back buffer's size and copies
// that into its window on every frame.
struct MinimalGl {
    GlPeerWindow gl;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, target = 0, textures[2] = {};
    std::vector<ScreenVertex> quads = MakeQuads(32);
    std::vector<ScreenVertex> smallQuads = MakeQuads(4);

    // Prepares everything once and leaves the vertex array, the vertex buffer, the blending and
    // the viewport set in this context. Frame depends on them and does not set them again.
    bool Open() {
        if (!gl.Open("minimal gl", kWidth, kHeight)) return false;
        // Adds back the half pixel that MakeQuads took off, then maps 0..800 and 0..600 to -1..1:
        // x = -0.5 gives -1 and x = 799.5 gives 1.
        const char* vs = "#version 330 core\n"
                         "layout(location = 0) in vec4 position;\n"
                         "layout(location = 1) in vec4 colour;\n"
                         "layout(location = 2) in vec2 uv;\n"
                         "uniform vec2 scale;\n"
                         "out vec4 vColour;\n"
                         "out vec2 vUv;\n"
                         "void main() {\n"
                         "  gl_Position = vec4((position.x + 0.5) * scale.x - 1.0,\n"
                         "                     (position.y + 0.5) * scale.y - 1.0, position.z, 1.0);\n"
                         "  vColour = colour;\n"
                         "  vUv = uv;\n"
                         "}\n";
        // The product of texel and vertex colour is what D3DTOP_MODULATE does on our side.
        const char* fs = "#version 330 core\n"
                         "in vec4 vColour;\n"
                         "in vec2 vUv;\n"
                         "uniform sampler2D tex;\n"
                         "out vec4 fragColour;\n"
                         "void main() { fragColour = texture(tex, vUv) * vColour; }\n";
        program = GlPeer_Program(vs, fs);
        if (!program) return false;
        // Uniform calls act on the program in use, so the program must be current here.
        glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / kWidth, 2.0f / kHeight);
        glUniform1i(glGetUniformLocation(program, "tex"), 0);

        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(ScreenVertex)), nullptr,
                     GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ScreenVertex), nullptr);
        glEnableVertexAttribArray(1);
        // A D3DCOLOR lies in little-endian memory as blue, green, red, alpha, hence GL_BGRA in
        // place of a component count; OpenGL accepts that only with normalised values.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ScreenVertex),
                              reinterpret_cast<const void*>(offsetof(ScreenVertex, diffuse)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ScreenVertex),
                              reinterpret_cast<const void*>(offsetof(ScreenVertex, u)));
        std::vector<GLuint> indices;
        indices.reserve(kQuads * 6);
        // Turns each strip into two separate triangles, as one draw over many quads needs: quad 1
        // becomes 4, 5, 6 and 6, 5, 7. Only the OneDraw mode reads these indices.
        for (GLuint q = 0; q < kQuads; ++q)
            for (GLuint k : {0u, 1u, 2u, 2u, 1u, 3u})
                indices.push_back(q * 4 + k);
        glGenBuffers(1, &ibo);
        // The vertex array records this binding, so it must be bound at this point for
        // glDrawElements to find the indices later.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);

        glGenTextures(2, textures);
        for (int t = 0; t < 2; ++t) {
            std::vector<D3DCOLOR> texels(32 * 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    texels[static_cast<size_t>(y * 32 + x)] = Texel(x, y, t);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, kWidth, kHeight);
        return true;
    }

    enum class Mode { SeparateDraws, OneDraw, AlternatingTextures, SmallAlternatingTextures };

    // Uploads all the vertices in one go and then draws them by mode, into the framebuffer object
    // first and from there into the window.
    void Frame(Mode mode) {
        // Our device draws in between with a context of its own, and OpenGL calls go to whichever
        // context is current on the thread.
        gl.MakeCurrent();
        // The copy at the end of the previous frame left the window as the draw target, so the
        // object has to be bound again.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0x20 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        const std::vector<ScreenVertex>& v = mode == Mode::SmallAlternatingTextures ? smallQuads : quads;
        // Passing no data gives the buffer fresh storage, so the upload need not wait for draws of
        // the last frame that still read the old one. Both vertex sets have 40,000 vertices, or
        // 1,120,000 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(ScreenVertex)), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(v.size() * sizeof(ScreenVertex)),
                        v.data());
        const bool alternate = mode == Mode::AlternatingTextures || mode == Mode::SmallAlternatingTextures;
        if (mode == Mode::OneDraw) {
            // Triangles within one draw are blended in index order, so overlapping quads come out
            // as they do with separate draws.
            glDrawElements(GL_TRIANGLES, kQuads * 6, GL_UNSIGNED_INT, nullptr);
        } else {
            for (int i = 0; i < kQuads; ++i) {
                if (alternate) glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
                glDrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
            }
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.Swap();
    }
};

struct Both {
    Device ours;
    MinimalGl peer;
    bool ready = false;
};

// Opens both renderers on the first call and keeps them for the whole process, so every benchmark
// shares the same windows. The tests stop at the first failure: without a display neither is
// opened, and the peer is not tried if our device fails. A failure is remembered, not tried again.
Both& Shared() {
    static Both both;
    static bool opened = [] {
        const char* display = std::getenv("DISPLAY");
        return display && *display && both.ours.Open() && both.peer.Open();
    }();
    both.ready = opened;
    return both;
}

// Our frame beside the peer's, in wall time: the driver draws on threads of its own.
template <class Ours, class Theirs> void Alternate(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
    RunBesidePeer(
        state, kWarmUpFrames, PeerClock::Wall, "ms", [] {}, ours, theirs);
    // Makes the report show quads per second: each iteration counts the 10,000 quads of one frame,
    // not those of both sides.
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// A macro because it has to return from the benchmark itself; it expects a variable named state
// there.
#define NEED_DEVICE(both)                                                                                    \
    if (!(both).ready) {                                                                                     \
        state.SkipWithError("no display or no OpenGL 3.3 device");                                           \
        return;                                                                                              \
    }

// Both sides make the same number of draws with no state change between them, so the ratio shows
// what the Direct3D layer adds to each draw.
void BM_QuadsBesideMinimalGl(benchmark::State& state) {
    Both& b = Shared();
    NEED_DEVICE(b);
    Alternate(
        state, [&] { b.ours.Frame(Device::Mode::Plain); },
        [&] { b.peer.Frame(MinimalGl::Mode::SeparateDraws); });
}
BENCHMARK(BM_QuadsBesideMinimalGl)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Both frames come from our own device, so the ratio shows the cost of recognising sets that
// change nothing. The OpenGL peer is not drawn, though it must have opened for the benchmark to
// run.
void BM_QuadsWithRedundantStateSetsBesidePlainQuads(benchmark::State& state) {
    Both& b = Shared();
    NEED_DEVICE(b);
    Alternate(
        state, [&] { b.ours.Frame(Device::Mode::Redundant); }, [&] { b.ours.Frame(Device::Mode::Plain); });
}
BENCHMARK(BM_QuadsWithRedundantStateSetsBesidePlainQuads)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// Sets our 10,000 separate calls against a single call with 60,000 indices, the cheapest way the
// peer has to draw the same picture.
void BM_QuadsBesideOneBatchedDraw(benchmark::State& state) {
    Both& b = Shared();
    NEED_DEVICE(b);
    Alternate(
        state, [&] { b.ours.Frame(Device::Mode::Plain); }, [&] { b.peer.Frame(MinimalGl::Mode::OneDraw); });
}
BENCHMARK(BM_QuadsBesideOneBatchedDraw)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The texture change between neighbours rules out joining draws on either side, so this compares
// draw and bind costs one for one.
void BM_AlternatingTexturesBesideMinimalGl(benchmark::State& state) {
    Both& b = Shared();
    NEED_DEVICE(b);
    Alternate(
        state, [&] { b.ours.Frame(Device::Mode::AlternatingTextures); },
        [&] { b.peer.Frame(MinimalGl::Mode::AlternatingTextures); });
}
BENCHMARK(BM_AlternatingTexturesBesideMinimalGl)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// A quad here covers 16 pixels in place of 1024, a 64th of the filling, while the numbers of draws
// and binds stay the same.
void BM_SmallQuadsAlternatingTexturesBesideMinimalGl(benchmark::State& state) {
    Both& b = Shared();
    NEED_DEVICE(b);
    Alternate(
        state, [&] { b.ours.Frame(Device::Mode::SmallAlternatingTextures); },
        [&] { b.peer.Frame(MinimalGl::Mode::SmallAlternatingTextures); });
}
BENCHMARK(BM_SmallQuadsAlternatingTexturesBesideMinimalGl)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

} // namespace
