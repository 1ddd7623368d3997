// The floor the effect benchmarks measure against: the least an OpenGL 3.3
// program does to draw what effects draw, and a recorder that takes the draw
// stream of any effect run on the recording null device and replays it
// straight to OpenGL.
//
// MinimalEffectGl draws the vertex layouts of effects (screen vertices:
// pixels, depth, rhw, diffuse, specular, texture coordinates; world vertices
// through a view x projection, with or without the specular word) with a texture, blending, alpha test and
// depth test, into a framebuffer object of the window's size that it copies into the window on every frame,
// as the game's device does. A frame's vertices and indices go up in one upload each; then one draw per
// batch.
//
// DrawStream_Record runs frames on the null device behind D3DApp and keeps
// each draw with its vertices, indices (as a triangle list), texture texels
// and the states the replay sets; DrawStreamReplay draws a recorded frame.
// Draws into other render targets and surface copies are not part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "bench/GlPeer.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/null_device.h"
#include "platform/d3dx9/texture.h"

// Gathers a frame on the CPU and issues it to OpenGL at the end. Open comes first and builds the
// program, buffers and framebuffer; then each frame runs BeginFrame, some SetState,
// SetViewProjection and Draw calls, and EndFrame. Draw makes no OpenGL call: it appends vertices
// and indices to the frame's arrays and stores a Command with the state of that moment. EndFrame
// uploads both arrays, walks the commands in order through Apply, which sends only what changed,
// and copies the result to the window. Covered can read the framebuffer afterwards.
class MinimalEffectGl {
  public:
    // What one batch needs besides its vertices. The defaults overwrite the target: no blending,
    // no tests, untinted colour.
    struct State {
        GLuint texture = 0; // 0: untextured
        bool blend = false;
        GLenum source = GL_ONE, destination = GL_ZERO;
        bool alphaTest = false; // greater-or-equal against the reference
        float alphaReference = 0;
        bool depthTest = false;
        bool depthWrite = true;
        float colourScale = 1; // 2 for a doubled modulation
        // Apply uses this to skip a batch whose state equals the last one. A new field joins the
        // comparison by itself but also needs its own line in Apply, or its changes never reach
        // OpenGL.
        bool operator==(const State&) const = default;
    };

    bool Open(UINT w, UINT h) {
        width = w;
        height = h;
        if (!gl.Open("minimal effect gl", w, h)) return false;
        // Screen vertices are shifted by half a pixel because Direct3D 9 puts pixel centres on
        // whole coordinates and OpenGL on halves. With a width of 640, x = 319.5 gives 320 * 2 /
        // 640 - 1 = 0, the middle. Y is flipped, and depth goes from Direct3D's 0..1 to OpenGL's
        // -1..1; in the world branch the same mapping is done before the division by w, as z * 2 -
        // w.
        const char* vs =
            "#version 330 core\n"
            "layout(location = 0) in vec4 position;\n"
            "layout(location = 1) in vec4 colour;\n"
            "layout(location = 2) in vec2 uv;\n"
            "uniform int screen;\n"
            "uniform vec2 scale;\n"
            "uniform mat4 viewProjection;\n"
            "out vec4 vColour;\n"
            "out vec2 vUv;\n"
            "void main() {\n"
            "  if (screen == 1) {\n"
            "    gl_Position = vec4((position.x + 0.5) * scale.x - 1.0,\n"
            "                       1.0 - (position.y + 0.5) * scale.y, position.z * 2.0 - 1.0, 1.0);\n"
            "  } else {\n"
            "    vec4 p = viewProjection * vec4(position.xyz, 1.0);\n"
            "    gl_Position = vec4(p.xy, p.z * 2.0 - p.w, p.w);\n"
            "  }\n"
            "  vColour = colour;\n"
            "  vUv = uv;\n"
            "}\n";
        // OpenGL 3.3 core has no fixed alpha test, so the shader discards instead. An untextured
        // batch takes white as its texel, which leaves the vertex colour alone. The scaled product
        // is clamped to 1 before blending sees it; the scale leaves alpha untouched.
        const char* fs = "#version 330 core\n"
                         "in vec4 vColour;\n"
                         "in vec2 vUv;\n"
                         "uniform sampler2D tex;\n"
                         "uniform int textured;\n"
                         "uniform float colourScale;\n"
                         "uniform int alphaTest;\n"
                         "uniform float alphaReference;\n"
                         "out vec4 fragColour;\n"
                         "void main() {\n"
                         "  vec4 t = textured == 1 ? texture(tex, vUv) : vec4(1.0);\n"
                         "  vec4 c = vec4(min(t.rgb * vColour.rgb * colourScale, 1.0), t.a * vColour.a);\n"
                         "  if (alphaTest == 1 && c.a < alphaReference) discard;\n"
                         "  fragColour = c;\n"
                         "}\n";
        program = GlPeer_Program(vs, fs);
        if (!program) return false;
        uScreen = glGetUniformLocation(program, "screen");
        uViewProjection = glGetUniformLocation(program, "viewProjection");
        uTextured = glGetUniformLocation(program, "textured");
        uColourScale = glGetUniformLocation(program, "colourScale");
        uAlphaTest = glGetUniformLocation(program, "alphaTest");
        uAlphaReference = glGetUniformLocation(program, "alphaReference");
        // glUniform calls act on the program in use, and this class never calls glUseProgram, so
        // it relies on GlPeer_Program leaving the new program in use. The scale is set just here,
        // which ties the object to the size given to Open.
        glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / static_cast<float>(w),
                    2.0f / static_cast<float>(h));
        glUniform1i(glGetUniformLocation(program, "tex"), 0);

        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        // The vertex array object keeps these enables and the index buffer binding. The attribute
        // pointers are set per batch in EndFrame, since stride and offsets vary.
        for (GLuint a = 0; a < 3; ++a)
            glEnableVertexAttribArray(a);

        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(w),
                              static_cast<GLsizei>(h));
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        // An incomplete framebuffer would make each later draw an error, so Open reports failure
        // here.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        // OpenGL's default is GL_LESS, which would reject a second batch at the same depth.
        // Direct3D's default comparison lets equal depth pass.
        glDepthFunc(GL_LEQUAL);
        return true;
    }

    // 0xAARRGGBB texels, top row first; point sampled and wrapped, as the
    // device's defaults and the particle groups have them.
    GLuint AddTexture(const std::vector<D3DCOLOR>& texels, UINT w, UINT h) {
        // The upload goes to whichever context is current, so the window's own is chosen first.
        // The binding left behind does no harm to batch state, as BeginFrame makes the next Apply
        // bind its texture again.
        gl.MakeCurrent();
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // A D3DCOLOR lies in little-endian memory as blue, green, red, alpha, which is what
        // GL_BGRA with unsigned bytes reads. The first row lands at v = 0, so Direct3D texture
        // coordinates need no flip.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter wants mipmaps. With one level uploaded, the texture would
        // be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    // Starts a frame and drops what was gathered for the last one. The clear colour's alpha is
    // ignored and 1 is used.
    void BeginFrame(D3DCOLOR clear) {
        gl.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(static_cast<float>(clear >> 16 & 0xFF) / 255.0f,
                     static_cast<float>(clear >> 8 & 0xFF) / 255.0f,
                     static_cast<float>(clear & 0xFF) / 255.0f, 1.0f);
        // glClear obeys the depth mask. If the last batch of the previous frame had depth writes
        // off, the depth buffer would keep its old contents without this line.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The mask was just changed behind Apply's back, and textures may have been bound since.
        // Forgetting the cached state makes the first batch send everything.
        stateKnown = layoutKnown = false;
        vertexBytes.clear();
        indexData.clear();
        commands.clear();
    }

    // Both setters act on the Draw calls that follow, because Draw copies the values into its
    // command. They last across frames until set again.
    void SetViewProjection(const D3DMATRIX& m) { viewProjection = m; }
    void SetState(const State& s) { state = s; }

    // Where a vertex keeps its diffuse colour and its texture coordinates.
    struct Offsets {
        // Byte offsets from the start of a vertex.
        std::size_t colour, uv;
    };
    // Those of the particles' vertices: after the screen position and rhw,
    // or the world position, and a specular word.
    static Offsets ParticleOffsets(bool screen) { return screen ? Offsets{16, 24} : Offsets{12, 20}; }

    // Triangles of 16-bit indices into the vertices; screen or world layout
    // of the given stride (position, diffuse at 16 or 12, uv at 24 or 20).
    // Gathered: the frame's vertices and indices go up in one upload each
    // at EndFrame, then the draws are made.
    void Draw(bool screen, const void* vertices, UINT vertexCount, UINT stride, const uint16_t* indices,
              UINT indexCount) {
        Draw(screen, ParticleOffsets(screen), vertices, vertexCount, stride, indices, indexCount);
    }
    // The same with the colour and coordinates where the layout has them.
    void Draw(bool screen, Offsets offsets, const void* vertices, UINT vertexCount, UINT stride,
              const uint16_t* indices, UINT indexCount) {
        Command c;
        c.state = state;
        c.screen = screen;
        c.offsets = offsets;
        c.viewProjection = viewProjection;
        c.stride = stride;
        // Offsets are taken before the append, so they point at this batch's first byte. After a
        // batch of 4 vertices of 32 bytes and 6 indices, the next one starts at vertex byte 128
        // and index byte 12.
        c.vertexOffset = vertexBytes.size();
        c.indexOffset = indexData.size() * 2;
        c.indexCount = indexCount;
        const BYTE* v = static_cast<const BYTE*>(vertices);
        vertexBytes.insert(vertexBytes.end(), v, v + static_cast<std::size_t>(vertexCount) * stride);
        // Indices stay relative to the batch's own vertices, since EndFrame moves the attribute
        // pointers to the batch's start. So 16 bits have to span just one batch, however many
        // vertices the frame holds.
        indexData.insert(indexData.end(), indices, indices + indexCount);
        commands.push_back(c);
    }

    // Needs the context that BeginFrame made current and the buffers bound in Open. Calling
    // glBufferData with the whole frame replaces the old storage, so the driver need not wait for
    // draws still reading it. A frame without commands shows just the clear colour.
    void EndFrame() {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes.size()), vertexBytes.data(),
                     GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData.size() * 2), indexData.data(),
                     GL_STREAM_DRAW);
        for (const Command& c : commands) {
            Apply(c.state);
            // Direct3D matrices are stored by rows for row vectors. Read by columns, as GL_FALSE
            // asks, they arrive transposed, and matrix * vector in the shader then gives the same
            // result as Direct3D's vector * matrix.
            if (!c.screen) glUniformMatrix4fv(uViewProjection, 1, GL_FALSE, &c.viewProjection._11);
            const GLsizei s = static_cast<GLsizei>(c.stride);
            const std::size_t colourAt = c.offsets.colour, uvAt = c.offsets.uv;
            // Screen positions have four floats, the last being rhw, which the shader does not
            // use. World positions have three.
            glVertexAttribPointer(0, c.screen ? 4 : 3, GL_FLOAT, GL_FALSE, s,
                                  reinterpret_cast<const void*>(c.vertexOffset));
            // GL_BGRA as the component count reorders the D3DCOLOR bytes into red, green, blue,
            // alpha. OpenGL accepts it for unsigned bytes only when they are normalised.
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s,
                                  reinterpret_cast<const void*>(c.vertexOffset + colourAt));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, s,
                                  reinterpret_cast<const void*>(c.vertexOffset + uvAt));
            if (!layoutKnown || c.screen != screenLayout) {
                glUniform1i(uScreen, c.screen ? 1 : 0);
                screenLayout = c.screen;
                layoutKnown = true;
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(c.indexOffset));
        }
        // Both rectangles have the same size, so the copy is pixel for pixel. The window stays
        // bound for drawing afterwards; BeginFrame binds the framebuffer object again.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, 0,
                          static_cast<GLint>(width), static_cast<GLint>(height), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        gl.Swap();
    }

    // The share of the last frame's pixels that differ from the clear colour:
    // a check that both sides of a comparison drew the same.
    double Covered(D3DCOLOR clear) {
        gl.MakeCurrent();
        // Reads the framebuffer object and not the window, whose back buffer has undefined
        // contents after a swap.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        std::vector<D3DCOLOR> pixels(static_cast<std::size_t>(width) * height);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                     GL_UNSIGNED_BYTE, pixels.data());
        // Alpha is masked out of the comparison. In a 640 x 480 frame 3072 differing pixels of
        // 307200 give 0.01. A drawn pixel that ends up in the clear colour counts as uncovered,
        // and row order does not matter.
        std::size_t n = 0;
        for (D3DCOLOR c : pixels)
            n += (c & 0xFFFFFF) != (clear & 0xFFFFFF);
        return static_cast<double>(n) / static_cast<double>(pixels.size());
    }

  private:
    // One gathered batch. Offsets are in bytes into the frame's two arrays, and the state and
    // matrix are copies, so later setter calls leave it alone.
    struct Command {
        State state;
        bool screen;
        Offsets offsets;
        D3DMATRIX viewProjection;
        UINT stride;
        std::size_t vertexOffset, indexOffset;
        UINT indexCount;
    };

    // Sends the differences between s and the state last sent. While stateKnown is false, current
    // means nothing and each setting is sent.
    void Apply(const State& s) {
        if (stateKnown && s == current) return;
        if (!stateKnown || s.texture != current.texture) {
            glBindTexture(GL_TEXTURE_2D, s.texture);
            glUniform1i(uTextured, s.texture ? 1 : 0);
        }
        if (!stateKnown || s.blend != current.blend) (s.blend ? glEnable : glDisable)(GL_BLEND);
        if (!stateKnown || s.source != current.source || s.destination != current.destination)
            glBlendFunc(s.source, s.destination);
        if (!stateKnown || s.alphaTest != current.alphaTest) glUniform1i(uAlphaTest, s.alphaTest ? 1 : 0);
        if (!stateKnown || s.alphaReference != current.alphaReference)
            glUniform1f(uAlphaReference, s.alphaReference);
        // OpenGL writes no depth while the depth test is disabled, whatever the mask says, so a
        // batch writes depth only with both depthTest and depthWrite on.
        if (!stateKnown || s.depthTest != current.depthTest)
            (s.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
        if (!stateKnown || s.depthWrite != current.depthWrite) glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
        if (!stateKnown || s.colourScale != current.colourScale) glUniform1f(uColourScale, s.colourScale);
        current = s;
        stateKnown = true;
    }

    GlPeerWindow gl;
    UINT width = 0, height = 0;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, target = 0, depth = 0;
    GLint uScreen = -1, uViewProjection = -1, uTextured = -1, uColourScale = -1, uAlphaTest = -1,
          uAlphaReference = -1;
    State state, current;
    D3DMATRIX viewProjection{};
    bool stateKnown = false;
    // The layout last sent to the screen uniform, valid when layoutKnown is set. BeginFrame clears
    // that flag along with stateKnown.
    bool screenLayout = false, layoutKnown = false;
    std::vector<BYTE> vertexBytes;
    std::vector<uint16_t> indexData;
    std::vector<Command> commands;
};

// ---- Recording and replay ---------------------------------------------------

struct RecordedDraw {
    bool screen = true;
    MinimalEffectGl::Offsets offsets{16, 24};
    UINT stride = 0;
    std::vector<BYTE> vertices; // in the recorded layout
    UINT vertexCount = 0;
    std::vector<uint16_t> indices; // a triangle list
    // -1 when the draw had no texture or its texels could not be read; the replay then draws it
    // untextured.
    int texture = -1;              // into DrawStream::textures
    MinimalEffectGl::State state;  // texture filled at replay
    // World, view and projection in one matrix, because the vertices are kept untransformed. The
    // replay uses it for world layouts only.
    D3DMATRIX worldViewProjection{};
};

// A recording that needs no device any more: texels and vertices are copies. Textures are shared
// by all frames and named by index.
struct DrawStream {
    struct Texture {
        std::vector<D3DCOLOR> texels;
        UINT width = 0, height = 0;
    };
    std::vector<Texture> textures;
    std::vector<std::vector<RecordedDraw>> frames;
};

namespace drawstream_detail {

// Screen or world vertices with a diffuse colour and one texture coordinate,
// with or without a specular word between them (particles have one, shapes
// none).
inline bool Layout(DWORD fvf, bool* screen, MinimalEffectGl::Offsets* offsets) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != D3DFVF_XYZRHW && position != D3DFVF_XYZ) return false;
    // A normal would move the colour, and the peer reads exactly one set of texture coordinates,
    // so other formats are refused. The outputs are written only when the format is accepted.
    if (!(fvf & D3DFVF_DIFFUSE) || (fvf & D3DFVF_NORMAL) || (fvf & D3DFVF_TEXCOUNT_MASK) != D3DFVF_TEX1)
        return false;
    *screen = position == D3DFVF_XYZRHW;
    // Position and rhw take 16 bytes, a bare position 12. A screen vertex without specular gets
    // colour 16 and uv 20; a world vertex with specular gets 12 and 20.
    offsets->colour = *screen ? 16 : 12;
    offsets->uv = offsets->colour + ((fvf & D3DFVF_SPECULAR) ? 8 : 4);
    return true;
}

// Rewrites a draw's primitives as separate triangles. Types other than lists, strips and fans
// yield no indices, so the replay draws nothing for them. The result is 16-bit, so a draw must not
// reach past 65536 vertices.
inline std::vector<uint16_t> TriangleList(const Plat_NullDrawRecord& r) {
    std::vector<uint32_t> order;
    if (!r.indices.empty()) {
        // Indices are rebased to the record's first vertex: with firstVertex 100, the indices 100,
        // 101, 102 become 0, 1, 2. A draw without indices simply counts its vertices.
        for (DWORD i : r.indices)
            order.push_back(i - r.firstVertex);
    } else {
        for (UINT i = 0; i < r.vertexCount; ++i)
            order.push_back(i);
    }
    std::vector<uint16_t> out;
    const UINT n = r.primitiveCount;
    // A position past the end of the order falls back to vertex 0 instead of reading outside the
    // array.
    auto at = [&](UINT i) { return static_cast<uint16_t>(i < order.size() ? order[i] : 0); };
    for (UINT p = 0; p < n; ++p) {
        if (r.type == D3DPT_TRIANGLELIST) {
            out.insert(out.end(), {at(3 * p), at(3 * p + 1), at(3 * p + 2)});
        } else if (r.type == D3DPT_TRIANGLESTRIP) {
            // Each odd triangle of a strip swaps its first two corners to keep the winding of the
            // even ones. Four vertices give 0, 1, 2 and then 2, 1, 3.
            if (p % 2 == 0)
                out.insert(out.end(), {at(p), at(p + 1), at(p + 2)});
            else
                out.insert(out.end(), {at(p + 1), at(p), at(p + 2)});
        } else if (r.type == D3DPT_TRIANGLEFAN) {
            out.insert(out.end(), {at(0), at(p + 1), at(p + 2)});
        }
    }
    return out;
}

// Copies the top level of a texture as 32-bit texels, converting from its own format through a
// system memory surface of the same size. The texture must be a two-dimensional one, as the cast
// is unchecked. On failure out stays empty.
inline bool ReadTexels(IDirect3DBaseTexture9* base, DrawStream::Texture* out) {
    auto* texture = static_cast<IDirect3DTexture9*>(base);
    IDirect3DSurface9 *surface = nullptr, *copy = nullptr;
    D3DSURFACE_DESC desc{};
    bool ok = false;
    if (SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && SUCCEEDED(surface->GetDesc(&desc)) &&
        SUCCEEDED(D3DApp->Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8,
                                                              D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, 1, 0))) {
        D3DLOCKED_RECT lr{};
        if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            out->width = desc.Width;
            out->height = desc.Height;
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows of a locked surface may be padded, so each is found by the pitch. They are
                // appended without gaps, as AddTexture expects.
                const auto* row =
                    reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
                out->texels.insert(out->texels.end(), row, row + desc.Width);
            }
            copy->UnlockRect();
            ok = true;
        }
    }
    // The chain of calls stops at the first failure, so either surface may still be null here.
    if (copy) copy->Release();
    if (surface) surface->Release();
    return ok;
}

} // namespace drawstream_detail

// `frame(i)` for i = 0 .. frames - 1 on the null device behind D3DApp; the
// draws each frame makes (those the replay can draw) are kept.
inline DrawStream DrawStream_Record(int frames, const std::function<void(int)>& frame) {
    using namespace drawstream_detail;
    DrawStream stream;
    Plat_NullDevice* device = Plat_NullDevice::From(D3DApp->Device);
    // Textures are recognised by pointer and read at first sight, failures included, which are
    // remembered as -1. They must therefore live, with unchanged texels, until the recording ends.
    std::map<IDirect3DBaseTexture9*, int> known;
    for (int f = 0; f < frames; ++f) {
        // Without this the records of earlier frames would be counted again in this one.
        device->ClearRecords();
        frame(f);
        // Added before the draws are looked at, so a frame with nothing to replay still keeps its
        // place as an empty list.
        std::vector<RecordedDraw>& out = stream.frames.emplace_back();
        for (const Plat_NullDrawRecord& r : device->Draws()) {
            RecordedDraw d;
            if (!Layout(r.fvf, &d.screen, &d.offsets)) continue;
            d.stride = r.stride;
            d.vertices = r.vertices;
            d.vertexCount = r.vertexCount;
            d.indices = TriangleList(r);
            const DWORD* rs = r.state.renderStates;
            d.state.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
            d.state.source = d3dgl::Plat_GlBlendFactor(rs[D3DRS_SRCBLEND]);
            d.state.destination = d3dgl::Plat_GlBlendFactor(rs[D3DRS_DESTBLEND]);
            d.state.alphaTest = rs[D3DRS_ALPHATESTENABLE] && (rs[D3DRS_ALPHAFUNC] == D3DCMP_GREATEREQUAL ||
                                                              rs[D3DRS_ALPHAFUNC] == D3DCMP_GREATER);
            // The reference is a byte, while the shader compares alpha in 0..1: 0x80 becomes 128 /
            // 255, about 0.502.
            d.state.alphaReference = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
            d.state.depthTest = rs[D3DRS_ZENABLE] != 0;
            d.state.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
            const DWORD op = r.state.stageStates[0][D3DTSS_COLOROP];
            d.state.colourScale = op == D3DTOP_MODULATE2X ? 2.0f : op == D3DTOP_MODULATE4X ? 4.0f : 1.0f;
            if (IDirect3DBaseTexture9* t = r.state.textures[0]) {
                auto it = known.find(t);
                if (it == known.end()) {
                    DrawStream::Texture texels;
                    // The index is the size before the push, which is the slot the texels then
                    // take.
                    const int index = ReadTexels(t, &texels) ? static_cast<int>(stream.textures.size()) : -1;
                    if (index >= 0) stream.textures.push_back(std::move(texels));
                    it = known.emplace(t, index).first;
                }
                d.texture = it->second;
            }
            // Row vectors meet the leftmost matrix first, hence world, then view, then projection.
            // D3DXMatrixMultiply allows its output to be one of its inputs.
            D3DXMATRIX wvp;
            D3DXMatrixMultiply(&wvp, static_cast<const D3DXMATRIX*>(&r.state.world[0]),
                               static_cast<const D3DXMATRIX*>(&r.state.view));
            D3DXMatrixMultiply(&wvp, &wvp, static_cast<const D3DXMATRIX*>(&r.state.projection));
            d.worldViewProjection = wvp;
            out.push_back(std::move(d));
        }
    }
    return stream;
}

// Plays a recording through a MinimalEffectGl. It owns neither, so both must outlive it.
class DrawStreamReplay {
  public:
    bool Open(MinimalEffectGl* gl, const DrawStream* recorded) {
        peer = gl;
        stream = recorded;
        // Keeps the texture names in the order of the stream's textures, so a draw's index fits
        // both. The peer must already be open, and Open is meant to run once, as names are
        // appended.
        for (const DrawStream::Texture& t : stream->textures)
            textures.push_back(peer->AddTexture(t.texels, t.width, t.height));
        return true;
    }
    std::size_t Frames() const { return stream->frames.size(); }
    void Frame(std::size_t i, D3DCOLOR clear) {
        peer->BeginFrame(clear);
        // The recording repeats: with 12 frames, i = 30 plays frame 6. At least one frame must
        // have been recorded, or the modulo would divide by zero.
        for (const RecordedDraw& d : stream->frames[i % stream->frames.size()]) {
            MinimalEffectGl::State s = d.state;
            // The recorded state holds no OpenGL name, so it is filled in on a copy; 0 means
            // untextured.
            s.texture = d.texture >= 0 ? textures[static_cast<std::size_t>(d.texture)] : 0;
            peer->SetState(s);
            if (!d.screen) peer->SetViewProjection(d.worldViewProjection);
            peer->Draw(d.screen, d.offsets, d.vertices.data(), d.vertexCount, d.stride, d.indices.data(),
                       static_cast<UINT>(d.indices.size()));
        }
        peer->EndFrame();
    }

  private:
    MinimalEffectGl* peer = nullptr;
    const DrawStream* stream = nullptr;
    std::vector<GLuint> textures;
};

// The same share for the back buffer of the device behind D3DApp.
inline double DrawStream_Covered(UINT width, UINT height, D3DCOLOR clear) {
    IDirect3DDevice9* device = D3DApp->Device;
    IDirect3DSurface9 *back = nullptr, *plain = nullptr;
    D3DLOCKED_RECT lr{};
    std::size_t n = 0;
    // GetRenderTargetData needs a system memory surface of the back buffer's own size and format,
    // so width and height must be those of the device. If any call fails nothing is counted and
    // the result is 0.
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &plain, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, plain)) &&
        SUCCEEDED(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < width; ++x)
                n += (row[x] & 0xFFFFFF) != (clear & 0xFFFFFF);
        }
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    if (back) back->Release();
    return static_cast<double>(n) / (static_cast<double>(width) * height);
}
