// One whole frame at 800 x 600 under Xvfb: a field of 200 subsets with a
// reflecting lake and a crowd of 500 billboards (half 3D figures of two
// pieces, some upright, some split at their feet, some glowing; half 2D
// sprites), advanced, gathered, sorted and drawn through our OpenGL device,
// beside the floor: the field's draws as FieldFloor.h issues them and the
// crowd's triangles, textures and blends as one frame of them was recorded on
// the recording device, issued straight to OpenGL by a minimal program (all
// the crowd's vertices sent once a frame, a draw for each run of equal state).
// Both are measured on this thread's processor clock: the main thread's cost
// of a frame, the driver's own threads aside.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BesidePeer.h"
#include "bench/FieldFloor.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/null_device.h"
#include "platform/d3d9/resources.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "bench/CrowdFigure.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// Two scenes are built from MakeScene in turn. RecordCrowd puts the first on the null device,
// flattens the draw records of a single frame into triangles, texture copies and state, and tears
// everything down; Ours builds the second on the OpenGL device and runs the live frame on it.
// Floor keeps the flattened arrays and replays the same frozen picture each time, so it pays
// nothing for animation, gathering or sorting. Both scenes go through the one BillboardCore and
// the global D3DApp, so the recording has to be finished and cleared before Ours opens its device,
// an order BM_FrameBesideFloor keeps.
constexpr UINT kWidth = 800, kHeight = 600;
constexpr int kBillboards = 500;

// Shared by the recording and the live scene, so that both load the same field and figure files
// and their crowds match.
void PutFiles(ArchiveFolders& folders) {
    PutFieldFiles(folders);
    PutCrowdFigure(folders);
}

// The field's camera through its environment, and the crowd on the field and over the screen.
bool MakeScene(FieldEnv& env) {
    // Both callers have a device up before this runs. A false return leaves the billboards loaded
    // so far in place; RecordCrowd clears them itself.
    env.Lighting = 0;
    env.Camera.Set(D3DXVECTOR3(0, 0, 5), 0, 0.35f, 45);
    env.Perspective[1] = static_cast<float>(kWidth) / kHeight;
    env.Apply();
    for (int i = 0; i < kBillboards; ++i) {
        // Even numbers are 3D, so the flags fall on multiples of 6 (upright), 12 (split) and 10
        // (glow), the last 3D as well because 10 is even. Billboard 60 carries all three,
        // billboard 20 only the glow, billboard 7 none.
        const bool is3D = i % 2 == 0;
        int32_t flags = BILLBOARD_DEFAULT_FLAGS;
        if (is3D && i % 3 == 0) flags |= BILLBOARD_UPRIGHT;
        if (is3D && i % 12 == 0) flags |= BILLBOARD_GROUND_SPLIT;
        if (i % 10 == 0) flags |= BILLBOARD_GLOW;
        Billboard* b = Billboard_Load(new Billboard, is3D ? "figure.kgx" : "figure.kga", flags);
        // The last argument staggers the crowd over seven values from 0 to 0.3, so that the
        // figures do not all start alike.
        if (!b || !b->SetAnime("walk", -1, (i % 7) * 0.05)) return false;
        // The whole-number division i / 25 gives the row: billboard 26 stands at x = 1 * 2.5 - 30
        // = -27.5, z = 7. Only even numbers come here and a row has 25 places, so neighbouring
        // rows fill alternate columns. Sprites go by 40 to a row in pixels: billboard 499 lies at
        // (380, 480) with depth 5/13.
        if (is3D)
            b->SetWorldPosition(
                D3DXVECTOR3(static_cast<float>(i % 25) * 2.5f - 30, 0, static_cast<float>(i / 25) + 6));
        else
            b->SetRenderPosition(D3DXVECTOR3(static_cast<float>(i % 40) * 20, static_cast<float>(i / 40) * 40,
                                             (i % 13) / 13.0f));
    }
    return true;
}

// ---- the floor's crowd: one recorded frame, replayed straight to OpenGL ----

struct FloorVertex {
    // The order and packing matter: RecordCrowd copies up to 16 bytes from x onwards and 8 from u
    // onwards, and Floor::Open gives OpenGL the offsets of colour and u.
    float x, y, z, w;
    D3DCOLOR colour;
    float u, v;
};

// One run of triangles in RecordedCrowd::vertices with the state it needs. The texture is a
// position in RecordedCrowd::textures, not an OpenGL name.
struct FloorDraw {
    GLint first = 0;
    GLsizei count = 0;
    int texture = -1; // -1: none
    bool screen = false;
    D3DXMATRIX mvp;
    bool blend = false;
    GLenum source = GL_ONE, destination = GL_ZERO;
    bool depthTest = false, depthWrite = false;
    float alphaReference = -1; // below 0: no alpha test

    // Decides which draws may be merged, so any state added to FloorDraw and applied in
    // Floor::Frame has to be compared here too. The matrices are compared bit by bit: a difference
    // in rounding only costs an extra draw, never a wrong one.
    bool SameState(const FloorDraw& o) const {
        return texture == o.texture && screen == o.screen && std::memcmp(&mvp, &o.mvp, sizeof mvp) == 0 &&
               blend == o.blend && source == o.source && destination == o.destination &&
               depthTest == o.depthTest && depthWrite == o.depthWrite && alphaReference == o.alphaReference;
    }
};

struct FloorTexture {
    UINT width = 0, height = 0;
    std::vector<D3DCOLOR> pixels;
};

// Holds copies only, nothing that points into the recording device, so it outlives that device and
// its textures.
struct RecordedCrowd {
    std::vector<FloorVertex> vertices;
    std::vector<FloorDraw> draws;
    std::vector<FloorTexture> textures;
    size_t recordedDraws = 0;
};

// The crowd's draws of one frame on the recording device, as triangles.
bool RecordCrowd(RecordedCrowd* out) {
    // Builds the scene on the null device, runs one update and render, and unpacks each draw
    // record before the device goes. A scene that fails still passes through the clean-up at the
    // end; a frame without triangles counts as failure.
    ArchiveFolders folders("frame_bench_record");
    PutFiles(folders);
    LogEnabled = 0;
    if (!Fixture_CreateNullDevice(kWidth, kHeight)) return false;
    FieldEnv env;
    bool ok = MakeScene(env);
    Plat_NullDevice* device = Plat_NullDevice::From(D3DApp->Device);
    BillboardCore& core = BillboardCore::Instance();
    if (ok) {
        core.Update(1 / 60.0, 1, 0);
        D3DApp->Device->BeginScene();
        core.Render(0);
        core.DrawLists(0xFF, 0);
        D3DApp->Device->EndScene();
    }
    std::map<const void*, int> textureSlots;
    // A failed scene gives an empty list, which skips the loop but not the clean-up after it.
    for (const Plat_NullDrawRecord& r : ok ? device->Draws() : std::vector<Plat_NullDrawRecord>()) {
        const DWORD fvf = r.fvf;
        const bool screen = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
        // Walks the vertex format in Direct3D's fixed order: position, normal, diffuse, specular,
        // texture coordinates. An untransformed vertex with normal, diffuse and one texture has
        // its colour at 12 + 12 = 24 and its coordinates at 28; a pretransformed one without
        // normal has them at 16 and 20. -1 marks a part that is absent.
        size_t at = screen ? 16 : 12;
        if (fvf & D3DFVF_NORMAL) at += 12;
        const int diffuse = (fvf & D3DFVF_DIFFUSE) ? static_cast<int>(at) : -1;
        if (fvf & D3DFVF_DIFFUSE) at += 4;
        if (fvf & D3DFVF_SPECULAR) at += 4;
        const int uv = (fvf & D3DFVF_TEXCOUNT_MASK) ? static_cast<int>(at) : -1;
        // Takes an absolute vertex number, while the recorded bytes begin at firstVertex, hence
        // the subtraction. A missing colour becomes opaque white, which leaves the texture
        // unchanged when the shader multiplies them.
        auto vertex = [&](UINT i) {
            const BYTE* p = r.vertices.data() + static_cast<size_t>(i - r.firstVertex) * r.stride;
            FloorVertex v{};
            std::memcpy(&v.x, p, screen ? 16 : 12);
            if (!screen) v.w = 1;
            v.colour = 0xFFFFFFFF;
            if (diffuse >= 0) std::memcpy(&v.colour, p + diffuse, 4);
            if (uv >= 0) std::memcpy(&v.u, p + uv, 8);
            return v;
        };
        // Draws without indices count up from firstVertex, so that both kinds hand vertex() the
        // same sort of number.
        auto index = [&](UINT k) { return r.indices.empty() ? r.firstVertex + k : r.indices[k]; };
        FloorDraw d;
        d.first = static_cast<GLint>(out->vertices.size());
        for (UINT t = 0; t < r.primitiveCount; ++t) {
            UINT a, b, c;
            if (r.type == D3DPT_TRIANGLESTRIP) {
                // Every other strip triangle swaps its last two corners to keep the winding the
                // same: t = 0 gives 0, 1, 2 and t = 1 gives 1, 3, 2.
                a = index(t), b = index(t + 1 + (t & 1)), c = index(t + 2 - (t & 1));
            } else if (r.type == D3DPT_TRIANGLEFAN) {
                // The hub of the fan comes last, which keeps the winding: t = 0 gives 1, 2, 0.
                a = index(t + 1), b = index(t + 2), c = index(0);
            } else if (r.type == D3DPT_TRIANGLELIST) {
                a = index(3 * t), b = index(3 * t + 1), c = index(3 * t + 2);
            } else {
                continue; // the crowd draws triangles only
            }
            for (UINT k : {a, b, c})
                out->vertices.push_back(vertex(k));
        }
        d.count = static_cast<GLsizei>(out->vertices.size()) - d.first;
        // Lines, points and empty draws added no vertices, so leaving them out keeps the remaining
        // draws back to back in the array.
        if (d.count == 0) continue;
        const Plat_D3DState& s = r.state;
        if (Plat_D3DTexture* tex = Plat_D3DAsTexture(s.textures[0])) {
            // The slot offered is the current length of the list, and a new texture is appended at
            // once below, so slot and position agree. A texture already seen keeps its first slot
            // and is not copied again.
            auto [it, fresh] = textureSlots.emplace(tex, static_cast<int>(out->textures.size()));
            if (fresh) {
                FloorTexture t;
                const Plat_D3DSurface* top = tex->Level(0);
                t.width = top->Width();
                t.height = top->Height();
                // Starts out white, and stays so for formats other than the two copied below. The
                // copy goes row by row because the surface's pitch may be wider than width * 4
                // bytes.
                t.pixels.resize(static_cast<size_t>(t.width) * t.height, 0xFFFFFFFF);
                if (top->Format() == D3DFMT_A8R8G8B8 || top->Format() == D3DFMT_X8R8G8B8)
                    for (UINT y = 0; y < t.height; ++y)
                        std::memcpy(&t.pixels[static_cast<size_t>(y) * t.width],
                                    top->Bits() + y * top->Pitch(), t.width * 4);
                out->textures.push_back(std::move(t));
            }
            d.texture = it->second;
        }
        d.screen = screen;
        D3DXMATRIX worldView;
        D3DXMatrixMultiply(&worldView, reinterpret_cast<const D3DXMATRIX*>(&s.world[0]),
                           reinterpret_cast<const D3DXMATRIX*>(&s.view));
        // Direct3D multiplies row vectors, so the order is world, view, projection.
        D3DXMatrixMultiply(&d.mvp, &worldView, reinterpret_cast<const D3DXMATRIX*>(&s.projection));
        const DWORD* rs = s.renderStates;
        d.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
        d.source = d3dgl::Plat_GlBlendFactor(rs[D3DRS_SRCBLEND]);
        d.destination = d3dgl::Plat_GlBlendFactor(rs[D3DRS_DESTBLEND]);
        d.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        d.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        // Without the alpha test the reference stays at -1, which no alpha can fall below, so the
        // shader needs no separate switch. A reference of 51 becomes 0.2.
        if (rs[D3DRS_ALPHATESTENABLE])
            d.alphaReference = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
        // Counted before merging, so that the benchmark can report the recorded draws beside the
        // merged ones.
        ++out->recordedDraws;
        // Runs of equal state are one draw, as a program of its own would make them.
        if (!out->draws.empty() && out->draws.back().SameState(d) &&
            out->draws.back().first + out->draws.back().count == d.first)
            out->draws.back().count += d.count;
        else
            out->draws.push_back(d);
    }
    // The records and textures have been copied by now. The shared core is emptied so that the
    // live scene does not add its crowd to this one, and the null device is switched off so that
    // the next device is a real one.
    core.Clear();
    D3D_DestroyAll();
    Plat_UseNullDevice(false);
    return ok && !out->draws.empty();
}

// Pretransformed vertices skip the matrix and go from pixels to clip space, with y turned over.
// The half pixel is there because Direct3D 9 puts pixel centres on whole numbers and OpenGL on
// halves: at 800 wide, x = -0.5 lands on -1 and x = 799.5 on 1.
const char* kCrowdVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform mat4 mvp;
uniform int screen;
uniform vec2 scale;
out vec4 vColour;
out vec2 vUv;
void main() {
    if (screen != 0)
        gl_Position = vec4((position.x + 0.5) * scale.x - 1.0, 1.0 - (position.y + 0.5) * scale.y, position.z, 1.0);
    else
        gl_Position = mvp * vec4(position.xyz, 1.0);
    vColour = colour;
    vUv = uv;
}
)";

// Stands in for the fixed pipeline's texture times diffuse and its alpha test; an alpha equal to
// the reference is kept.
const char* kCrowdFragmentShader = R"(#version 330 core
in vec4 vColour;
in vec2 vUv;
uniform sampler2D tex;
uniform int textured;
uniform float alphaReference;
out vec4 fragColour;
void main() {
    vec4 c = textured != 0 ? texture(tex, vUv) * vColour : vColour;
    if (c.a < alphaReference) discard;
    fragColour = c;
}
)";

struct Floor {
    RawField field;
    RecordedCrowd crowd;
    GLuint program = 0, vao = 0, vbo = 0;
    std::vector<GLuint> textures;
    GLint mvpAt = -1, screenAt = -1, texturedAt = -1, alphaAt = -1;
    D3DXMATRIX main, mirror;

    // The recording runs first, then field.Open provides the window and context that the OpenGL
    // calls below need.
    bool Open() {
        if (!RecordCrowd(&crowd) || !field.Open(kWidth, kHeight)) return false;
        FieldMatrices(kWidth, kHeight, &main, &mirror);
        program = GlPeer_Program(kCrowdVertexShader, kCrowdFragmentShader);
        if (!program) return false;
        // glUniform calls act on the program in use, and none is selected here, so these lines
        // count on GlPeer_Program leaving the new program current.
        glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / kWidth, 2.0f / kHeight);
        glUniform1i(glGetUniformLocation(program, "tex"), 0);
        mvpAt = glGetUniformLocation(program, "mvp");
        screenAt = glGetUniformLocation(program, "screen");
        texturedAt = glGetUniformLocation(program, "textured");
        alphaAt = glGetUniformLocation(program, "alphaReference");
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(FloorVertex), nullptr);
        glEnableVertexAttribArray(1);
        // A D3DCOLOR lies in memory as blue, green, red, alpha on a little-endian machine; GL_BGRA
        // puts the channels right and has to go with normalised unsigned bytes.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FloorVertex),
                              reinterpret_cast<const void*>(offsetof(FloorVertex, colour)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FloorVertex),
                              reinterpret_cast<const void*>(offsetof(FloorVertex, u)));
        textures.resize(crowd.textures.size());
        glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
        for (size_t t = 0; t < textures.size(); ++t) {
            const FloorTexture& f = crowd.textures[t];
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(f.width),
                         static_cast<GLsizei>(f.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, f.pixels.data());
            // Only level 0 is uploaded. The default filter expects mipmaps and would leave the
            // texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        glBindVertexArray(0);
        return true;
    }

    void Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        field.Draw(main, mirror);
        // The crowd's vertex shader writes no clip distance, so with this plane left on the
        // clipping would be undefined.
        glDisable(GL_CLIP_DISTANCE0);
        glUseProgram(program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);
        const auto bytes = static_cast<GLsizeiptr>(crowd.vertices.size() * sizeof(FloorVertex));
        // Fresh storage each frame lets the driver go on reading last frame's vertices without
        // making this one wait. The array buffer binding is not part of the vertex array: this
        // reaches vbo only while the binding made in Open still stands.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, crowd.vertices.data());
        const FloorDraw* last = nullptr;
        for (const FloorDraw& d : crowd.draws) {
            // State is sent only when it differs from the draw before; the first draw of the frame
            // has none before it and sends its own. An untextured draw binds nothing, and a
            // textured one after it always binds, since -1 differs from every slot.
            if (!last || d.texture != last->texture) {
                glUniform1i(texturedAt, d.texture >= 0);
                if (d.texture >= 0) glBindTexture(GL_TEXTURE_2D, textures[static_cast<size_t>(d.texture)]);
            }
            if (!last || d.screen != last->screen) glUniform1i(screenAt, d.screen);
            // Direct3D's row-major matrix for row vectors has the same memory layout as OpenGL's
            // column-major one for column vectors, so it is sent without transposing.
            if (!d.screen && (!last || std::memcmp(&d.mvp, &last->mvp, sizeof d.mvp) != 0))
                glUniformMatrix4fv(mvpAt, 1, GL_FALSE, d.mvp);
            if (!last || d.blend != last->blend) (d.blend ? glEnable : glDisable)(GL_BLEND);
            if (!last || d.source != last->source || d.destination != last->destination)
                glBlendFunc(d.source, d.destination);
            if (!last || d.depthTest != last->depthTest) (d.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
            if (!last || d.depthWrite != last->depthWrite) glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
            if (!last || d.alphaReference != last->alphaReference) glUniform1f(alphaAt, d.alphaReference);
            glDrawArrays(GL_TRIANGLES, d.first, d.count);
            last = &d;
        }
        glBindVertexArray(0);
        // glClear obeys the depth mask: if the last draw had left it off, the next frame's clear
        // would not touch the depth buffer.
        glDepthMask(GL_TRUE);
        field.Swap();
    }
};

// ---- ours ----

struct Ours {
    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    CXModel* model = nullptr;
    FieldEnv env;
    bool ok = false;

    // Needs the null device gone already, since it creates D3DApp anew. The device comes before
    // the model and the crowd, which are loaded onto it.
    bool Open() {
        folders = std::make_unique<ArchiveFolders>("frame_bench");
        PutFiles(*folders);
        LogEnabled = 0;
        window = GlWindow_Create("framebench", kWidth, kHeight);
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
        if (!window || !D3D_CreateApplication() ||
            FAILED(D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44)))
            return false;
        model = new CXModel();
        if (!model->Load((folders->Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr)) return false;
        ReflectLevel = 1;
        D3DApp->Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        ok = MakeScene(env);
        return ok;
    }

    // Uses the same time step and the same core calls as RecordCrowd, but the crowd moves on with
    // each call, while the floor repeats its one recorded frame. The field goes first, as in
    // Floor::Frame, so the crowd is drawn over it.
    void Frame() {
        IDirect3DDevice9* device = D3DApp->Device;
        BillboardCore& core = BillboardCore::Instance();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        core.Update(1 / 60.0, 1, 0);
        device->BeginScene();
        model->Draw(nullptr, &env, nullptr);
        core.Render(0);
        core.DrawLists(0xFF, 0);
        device->EndScene();
        D3DApp->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

void BM_FrameBesideFloor(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    // The floor first: its recording uses the recording device and leaves.
    static Floor floor;
    // Static, so the scenes are made once however often the benchmark is entered, and a failure is
    // remembered too. Opening in the other order would let the recording's D3D_DestroyAll take
    // down our device.
    static Ours ours;
    static const bool ready = floor.Open() && ours.Open();
    if (!ready) {
        state.SkipWithError("the scene could not be made or no OpenGL 3.3 device");
        return;
    }
    RunBesidePeer(
        state, 10, PeerClock::Thread, "ms", [] {}, [&] { ours.Frame(); },
        [&] {
            // Ours draws through a context of its own, so the floor's has to be made current again
            // before each of its frames.
            floor.field.gl.MakeCurrent();
            floor.Frame();
        });
    // The gap between these two counters shows how many draws merging equal state saved the floor.
    state.counters["crowd_draws"] = static_cast<double>(floor.crowd.recordedDraws);
    state.counters["floor_crowd_draws"] = static_cast<double>(floor.crowd.draws.size());
}
// With manual time the library reports the times handed to it for each iteration instead of timing
// the loop, which here also holds the floor's frames.
BENCHMARK(BM_FrameBesideFloor)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
