// 20,000 effect particles of three kinds (screen quads, sprite-sheet quads,
// quads turned in the world) in eight textures over layers 0 to 3, each
// moving, growing, turning and fading on periodic tracks:
//  - the frame (update, then the four layers under the battle's pass states,
//    then present) on the OpenGL device under Xvfb, beside a minimal OpenGL
//    program that does the same arithmetic over a flat array and draws the
//    same quads with the same textures and states, one draw per batch;
//  - the update alone, beside a plain loop of the same arithmetic over a
//    flat array (processor time of this thread);
//  - the frame beside the replay of its own recorded draw stream (recorded on
//    the null device): the floor that the catalogue's effects are measured
//    against with the same recorder (bench/EffectGlPeer.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BesidePeer.h"
#include "bench/EffectGlPeer.h"
#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectColor.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "platform/d3d9/direct3d.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;
constexpr int kTextures = 8;
constexpr int kPerRun = 2500; // one layer and texture: 1800 screen, 400 sheet, 300 world
// 8 x 2,500 = 20,000. MakeSpecs fills exactly this many, and the items-per-second figures use it.
constexpr int kParticles = kTextures * kPerRun;
constexpr float kStep = 1.0f / 60.0f;
constexpr D3DCOLOR kClear = 0xFF203040;
constexpr float kPi = 3.1415927f;

// Screen and Sheet share the screen vertex layout and can go into one batch; World has a vertex
// layout of its own and breaks the run.
enum class Kind { Screen, Sheet, World };

// What one particle does: the same numbers go to the framework and to the
// flat loop.
struct Spec {
    // The kind selects the billboard class in Populate and the vertex writer in
    // FlatParticles::Draw.
    Kind kind;
    int layer, texture;
    D3DXVECTOR3 position, swing; // position + swing x sin(pi t)
    D3DXVECTOR2 half, grow;      // half + grow x |sin(pi t)|
    float rotation, spin;        // rotation + spin x t
    D3DCOLOR colour;
    float fade;       // alpha + fade x sin(pi t)
    D3DXVECTOR3 axis; // world kind: turned about it
};

// Draws every particle from a generator with a fixed seed, so each benchmark, and both sides
// within one, work on the same set. The order matters: specs come grouped by layer, then texture,
// then kind with World last, and FlatParticles::Draw relies on those unbroken runs for its
// batches.
std::vector<Spec> MakeSpecs() {
    std::mt19937 rng(20240611);
    // Each call takes the next numbers from the shared generator, so a draw added or removed in
    // the loop changes all the particles after it.
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<Spec> specs;
    specs.reserve(kParticles);
    // Each layer owns two textures, 2 x layer and the one after: layer 3 has textures 6 and 7. A
    // texture therefore never appears in two layers.
    for (int layer = 0; layer < 4; ++layer)
        for (int t = 2 * layer; t < 2 * layer + 2; ++t)
            for (int i = 0; i < kPerRun; ++i) {
                Spec s;
                s.kind = i < 1800 ? Kind::Screen : i < 2200 ? Kind::Sheet : Kind::World;
                s.layer = layer;
                s.texture = t;
                s.position = {uniform(-20, 20), uniform(-12, 12), uniform(-5, 15)};
                s.swing = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
                s.half = {uniform(0.15f, 0.35f), uniform(0.15f, 0.35f)};
                s.grow = {uniform(0, 0.1f), uniform(0, 0.1f)};
                s.rotation = uniform(0, 6.28f);
                s.spin = uniform(-2, 2);
                // The starting alpha is 0xB0, 176 of 255 or about 0.69. The strongest fade of -0.3
                // still leaves about 0.39, so no particle fades out completely.
                s.colour = 0xB0000000u | static_cast<D3DCOLOR>(rng() & 0xFFFFFF);
                s.fade = uniform(-0.3f, 0);
                // The fixed y of 1 keeps the vector away from zero length, so it can be normalised
                // whatever the other two draws are.
                D3DXVECTOR3 axis(uniform(-1, 1), 1, uniform(-1, 1));
                D3DXVec3Normalize(&s.axis, &axis);
                specs.push_back(s);
            }
    return specs;
}

// One description, built on the first call, serves both the framework's sheet billboards and
// CellAt in the flat loop, so the two sides choose cells from the same settings.
const SpriteSheetDesc& Sheet() {
    static const SpriteSheetDesc sheet(1, 0.5f, 4, 4, Ease_Linear, -1, 0);
    return sheet;
}

// Folder writes the pictures under these names and the billboards ask for them by the same names,
// so both must go through this function.
std::string TextureName(int t) {
    return "particle" + std::to_string(t);
}

// A soft round spot: alpha is 255 at (8, 8) and drops by 4 times the squared distance. At (1, 8)
// it is 255 - 196 = 59; at (0, 8) it would be -1 and is held at 0. Red reaches at most 215 and
// blue 240, while green goes no lower than 115, so no channel spills into its neighbour.
D3DCOLOR Texel(int x, int y, int t) {
    const int dx = x - 8, dy = y - 8;
    const int a = std::max(0, 255 - (dx * dx + dy * dy) * 4);
    return static_cast<D3DCOLOR>(a) << 24 | static_cast<D3DCOLOR>(40 + t * 25) << 16 |
           static_cast<D3DCOLOR>(255 - t * 20) << 8 | static_cast<D3DCOLOR>(x * 16);
}

// Row by row from y = 0, the order in which both the PNG writer and the peer's AddTexture receive
// the picture.
std::vector<D3DCOLOR> Texels(int t) {
    std::vector<D3DCOLOR> texels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels.push_back(Texel(x, y, t));
    return texels;
}

// The program folder with the eight pictures.
struct Folder {
    std::filesystem::path root;
    Folder() {
        // The process id keeps two runs at the same time from writing to, or deleting, each
        // other's folder.
        root = std::filesystem::temp_directory_path() / ("quorin_effect_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "bmp/effect");
        // Has to come before any billboard asks for its texture: from here on the program's
        // folders lie inside the temporary root.
        Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");
        for (int t = 0; t < kTextures; ++t) {
            std::vector<std::uint8_t> rgba;
            // A D3DCOLOR holds alpha in its top byte, then red, green and blue; the PNG writer
            // takes bytes in the order red, green, blue, alpha.
            for (D3DCOLOR c : Texels(t))
                rgba.insert(rgba.end(),
                            {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
            const std::vector<std::uint8_t> png = WritePngRgba(16, 16, rgba);
            // The stream is a temporary, closed at the end of the statement, so each picture is
            // complete on disk before the next one starts.
            std::ofstream((root / "bmp/effect" / (TextureName(t) + ".png")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        LogEnabled = 0;
    }
    ~Folder() {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which a destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Called once a device is open. The peer takes its matrices from D3DApp after this, so both sides
// look through the same camera.
void SetCamera() {
    const D3DXVECTOR3 eye(0, 8, -30), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 3, static_cast<float>(kWidth) / kHeight, 1.0f, 200.0f);
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
}

// ---- Ours: the framework's particles -------------------------------------------

template <class B> void Tracks(B* b, const Spec& s) {
    // These four tracks are the framework's half of the arithmetic in FlatParticles::Update: swing
    // on a sine, growth and fade on absolute sines, spin in a straight line. Change a curve on one
    // side only and the benchmark compares different work.
    b->positionTrack.SetVec3(s.swing, Ease_Sine, Track_OffsetVec3);
    b->sizeTrack.Set(s.grow, Ease_AbsSine2, Track_Offset<D3DXVECTOR2>);
    b->rotationTrack.SetFloat(s.spin, Ease_Linear, Track_OffsetFloat);
    b->alphaTrack.SetFloat(s.fade, Ease_AbsSine3, Track_OffsetFloat);
}

// Starts from an empty effect list, so a second call replaces the particles instead of doubling
// them. The billboards are made in the order of the specs and handed to their groups as raw
// pointers; nothing in this file deletes them one by one.
void Populate(const std::vector<Spec>& specs) {
    Effect_ClearAll();
    const UVRect whole{0, 0, 1, 1};
    for (const Spec& s : specs) {
        const BillboardDesc desc(s.position, s.half, s.rotation, s.colour, whole);
        CBillboard* b;
        if (s.kind == Kind::Screen)
            b = new CBillboard(desc, 1e9f, s.layer);
        else if (s.kind == Kind::Sheet)
            b = new CBillboardSheet(Sheet(), desc, 1e9f, s.layer);
        else
            b = new CBillboardWorld(desc, 1e9f, s.layer, 0, s.axis, 0);
        Tracks(b, s);
        CBillboardGroup::AddWithTexture(TextureName(s.texture).c_str(), b);
    }
    // The first update of everything, with its step of 0.
    Effect_BeginFrame();
    // Leaves the framework's particles at time 0, where the flat particles start with their
    // elapsed time of 0.
    Effect_UpdateAll(0);
    Effect_EndFrame();
}

// The states the battle's four field passes draw the layers under.
const RenderStateValue PassZero[] = {{D3DRS_ALPHAREF, 96},
                                     {D3DRS_ALPHATESTENABLE, TRUE},
                                     {D3DRS_ALPHABLENDENABLE, TRUE},
                                     {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                     {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
// Same blend as PassZero, with a lower alpha reference of 32 in place of 96.
const RenderStateValue PassOne[] = {{D3DRS_ALPHAREF, 32},
                                    {D3DRS_ALPHATESTENABLE, TRUE},
                                    {D3DRS_ALPHABLENDENABLE, TRUE},
                                    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
// Additive: the source times its alpha is added to what is already there, so this layer can only
// brighten.
const RenderStateValue PassTwo[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};
// Multiplying: the result is what is already there times the source colour. Alpha has no part in
// this blend, which is why layer 3 colours pass through PremultiplyARGB in the flat loop.
const RenderStateValue PassThree[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ZERO}, {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR}};

// One whole frame of the framework: clear, update, four layers, present. Recording passes false to
// leave out the present; the timed runs pass true.
void OurFrame(bool present) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    Effect_BeginFrame();
    Effect_UpdateAll(kStep);
    const RenderStateValue* passes[4] = {PassZero, PassOne, PassTwo, PassThree};
    // The lengths of the four tables above. The array of pointers no longer knows them, so a state
    // added to a table needs its count raised here.
    const int counts[4] = {5, 5, 3, 3};
    for (int layer = 0; layer < 4; ++layer) {
        // Lives for one turn of the loop, so the layer is drawn while its own pass's setter is
        // still in scope.
        const RenderStateSetter pass(passes[layer], counts[layer]);
        Effect_DrawLayer(layer);
    }
    device->EndScene();
    Effect_EndFrame();
    if (present) device->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---- Theirs: the same arithmetic over a flat array ------------------------------

struct FlatParticle {
    // A copy of the starting values, which Update reads and never changes.
    Spec spec;
    float elapsed = 0;
    D3DXVECTOR3 position;
    D3DXVECTOR2 half;
    float rotation;
    D3DCOLOR colour;
    // Stays the whole picture for Screen and World particles; Update rewrites it for Sheet ones.
    UVRect uv{0, 0, 1, 1};
};

// The peer's particles in one array in the order of the specs, with a single vertex buffer that
// every batch overwrites from the front and an index list made once for all of them.
struct FlatParticles {
    std::vector<FlatParticle> particles;
    std::vector<BYTE> vertices;
    std::vector<uint16_t> indices;

    explicit FlatParticles(const std::vector<Spec>& specs) {
        for (const Spec& s : specs) {
            FlatParticle p;
            p.spec = s;
            p.position = s.position;
            p.half = s.half;
            p.rotation = s.rotation;
            p.colour = s.colour;
            particles.push_back(p);
        }
        // Room for one full batch of the screen layout. The world layout lacks the rhw member, is
        // smaller, and fits in the same buffer.
        vertices.resize(BILLBOARD_BATCH_VERTICES * sizeof(BillboardScreenVertex));
        // Two triangles per quad sharing the edge between corners 1 and 2. Quad 1 gets 4, 5, 6, 6,
        // 5, 7. The pattern is the same for every batch, so Draw passes only the first six indices
        // per quad in use.
        for (int k = 0; k < BILLBOARD_BATCH_QUADS; ++k)
            for (int v : {0, 1, 2, 2, 1, 3})
                indices.push_back(static_cast<uint16_t>(4 * k + v));
    }

    // Works every value out anew from the spec and the elapsed time, so rounding doesn't build up
    // in position or size. At 0.5 s the swing is at its full reach (sin of half pi), the growth is
    // back to 0 (sin of pi) and the fade is complete (sine of one and a half pi, taken as
    // positive).
    void Update(float dt) {
        for (FlatParticle& p : particles) {
            p.elapsed += dt;
            const Spec& s = p.spec;
            // One curve per track, as the framework evaluates them.
            p.position = s.position + s.swing * std::sin(kPi * p.elapsed);
            p.half = s.half + s.grow * std::fabs(std::sin(2 * kPi * p.elapsed));
            p.rotation = s.rotation + s.spin * p.elapsed;
            // 0.003921569 is 1/255 and brings the alpha byte to the range 0 to 1, the scale of the
            // fade: 176 becomes about 0.69.
            const float alpha = static_cast<float>(s.colour >> 24) * 0.003921569f +
                                s.fade * std::fabs(std::sin(3 * kPi * p.elapsed));
            // Keeps the spec's red, green and blue and replaces only the top byte.
            p.colour = (s.colour & 0x00FFFFFF) | ColorChannelToByte(alpha) << 24;
            if (s.kind == Kind::Sheet) p.uv = Sheet().CellAt(p.elapsed);
        }
    }

    // Screen vertices of one particle, as the framework projects them.
    static void WriteScreen(const FlatParticle& p, BillboardScreenVertex* v, const D3DXMATRIX& m,
                            float halfWidth, float halfHeight, float pixelScale) {
        // The position as a row vector times view and projection, which is why the translation
        // sits in _41 to _44.
        const D3DXVECTOR3& q = p.position;
        const float x = q.x * m._11 + q.y * m._21 + q.z * m._31 + m._41;
        const float y = q.x * m._12 + q.y * m._22 + q.z * m._32 + m._42;
        const float z = q.x * m._13 + q.y * m._23 + q.z * m._33 + m._43;
        const float w = q.x * m._14 + q.y * m._24 + q.z * m._34 + m._44;
        // Dividing by w shrinks the quad with distance. With a pixelScale of 520 and a w of 26 the
        // scale is 20, and a half size of 0.25 becomes 5 pixels. There is no test for w: even the
        // nearest possible particle, at z -6 and y 13, is about 22 units ahead of the camera.
        const float rhw = 1.0f / w, scale = pixelScale * rhw;
        const float hx = p.half.x * scale, hy = p.half.y * scale;
        const float c = std::cos(p.rotation), s = std::sin(p.rotation);
        // Offsets in pixels, turned about the centre after projection, so these quads always face
        // the screen. The order is top left, top right, bottom left, bottom right, as the index
        // pattern and the texture coordinates below expect.
        const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
        // From the range -1 to 1 to pixels. y is flipped because screen rows count downwards: a
        // projected y of 1 lands on row 0.
        const float sx = halfWidth * (x * rhw + 1.0f), sy = halfHeight * (1.0f - y * rhw);
        const D3DCOLOR colour = p.spec.layer == 3 ? PremultiplyARGB(p.colour) : p.colour;
        const float us[4] = {p.uv.uMin, p.uv.uMax, p.uv.uMin, p.uv.uMax};
        const float vs[4] = {p.uv.vMin, p.uv.vMin, p.uv.vMax, p.uv.vMax};
        for (int i = 0; i < 4; ++i)
            v[i] = {sx + corners[i][0] * c - corners[i][1] * s,
                    sy + corners[i][0] * s + corners[i][1] * c,
                    z * rhw,
                    rhw,
                    colour,
                    0,
                    us[i],
                    vs[i]};
    }

    static void WriteWorld(const FlatParticle& p, BillboardWorldVertex* v) {
        D3DXMATRIX turn, move, m;
        D3DXMatrixRotationAxis(&turn, &p.spec.axis, p.rotation);
        D3DXMatrixTranslation(&move, p.position.x, p.position.y, p.position.z);
        // Turn first, then move: the quad spins about its own centre. The other way round it would
        // circle the world's origin.
        D3DXMatrixMultiply(&m, &turn, &move);
        // The quad lies flat in the x-z plane before it is turned, with half.y as its reach along
        // z.
        const D3DXVECTOR3 corners[4] = {{-p.half.x, 0, p.half.y},
                                        {p.half.x, 0, p.half.y},
                                        {-p.half.x, 0, -p.half.y},
                                        {p.half.x, 0, -p.half.y}};
        const D3DCOLOR colour = p.spec.layer == 3 ? PremultiplyARGB(p.colour) : p.colour;
        const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            D3DXVECTOR3 w;
            D3DXVec3TransformCoord(&w, &corners[i], &m);
            v[i] = {w.x, w.y, w.z, colour, 0, us[i], vs[i]};
        }
    }

    // The same batches as the groups: runs of one texture and layout, at
    // most 256 quads each, layer by layer under the same states.
    void Draw(MinimalEffectGl& gl, const std::vector<GLuint>& textures, const D3DXMATRIX& viewProjection,
              const D3DXMATRIX& projection) {
        const D3DXMATRIX& m = viewProjection;
        const float halfWidth = kWidth * 0.5f, halfHeight = kHeight * 0.5f;
        // Pixels per world unit at a w of 1. The horizontal factor serves both directions, so a
        // quad with equal halves stays square on screen.
        const float pixelScale = halfWidth * projection._11;
        gl.SetViewProjection(viewProjection);
        std::size_t i = 0;
        while (i < particles.size()) {
            const Spec& first = particles[i].spec;
            const bool screen = first.kind != Kind::World;
            // The first particle of the run sets the state for the whole batch, which holds
            // because the loop below stops at a change of texture and each texture belongs to one
            // layer.
            gl.SetState(StateOf(first.layer, textures[static_cast<std::size_t>(first.texture)]));
            const UINT stride = screen ? sizeof(BillboardScreenVertex) : sizeof(BillboardWorldVertex);
            int quads = 0;
            // The first particle always matches itself, so each batch takes at least one and the
            // outer loop moves on. Per texture the 2,200 Screen and Sheet quads make 9 batches (8
            // x 256 and 152) and the 300 World quads make 2, so a frame is 88 draws.
            while (i < particles.size() && quads < BILLBOARD_BATCH_QUADS) {
                const FlatParticle& p = particles[i];
                if (p.spec.texture != first.texture || (p.spec.kind != Kind::World) != screen) break;
                BYTE* at = vertices.data() + static_cast<std::size_t>(quads) * 4 * stride;
                if (screen)
                    WriteScreen(p, reinterpret_cast<BillboardScreenVertex*>(at), m, halfWidth, halfHeight,
                                pixelScale);
                else
                    WriteWorld(p, reinterpret_cast<BillboardWorldVertex*>(at));
                ++quads;
                ++i;
            }
            gl.Draw(screen, vertices.data(), static_cast<UINT>(quads * 4), stride, indices.data(),
                    static_cast<UINT>(quads * 6));
        }
    }

    // Turns a layer number into the peer's state. Layer 1 takes the common values as they stand;
    // layers 2 and 3 switch to the additive and multiplying blends of PassTwo and PassThree.
    static MinimalEffectGl::State StateOf(int layer, GLuint texture) {
        MinimalEffectGl::State s;
        s.texture = texture;
        s.blend = true;
        s.depthTest = true;
        s.depthWrite = true;
        s.source = GL_SRC_ALPHA;
        s.destination = GL_ONE_MINUS_SRC_ALPHA;
        if (layer == 0) {
            s.alphaTest = true;
            s.alphaReference = 8.0f / 255.0f;
        } else if (layer == 2) {
            s.destination = GL_ONE;
            s.colourScale = 2;
        } else if (layer == 3) {
            s.source = GL_ZERO;
            s.destination = GL_SRC_COLOR;
        }
        return s;
    }
};

// ---- The benchmarks ---------------------------------------------------------

// The recording null device with a depth buffer, as the game's has, and the
// camera; false (the benchmark skipped) without it.
bool OpenNullDevice(benchmark::State& state) {
    // Chosen before the application and its device are created. On false the benchmark is already
    // marked as skipped and the caller only has to return.
    Plat_UseNullDevice(true);
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(nullptr, kWidth, kHeight);
    if (!D3D_CreateApplication() || FAILED(D3DApp->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x44))) {
        state.SkipWithError("no null device");
        return false;
    }
    SetCamera();
    return true;
}

// A variable that is set but empty counts as no display.
bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Both sides advance the same particles by the same step. Begin and end of the frame stand outside
// the timed part, so only Effect_UpdateAll is measured, and the thread's own processor time leaves
// out time spent waiting.
void BM_ParticleUpdateBesidePlainLoop(benchmark::State& state) {
    Folder folder;
    if (!OpenNullDevice(state)) return;
    const std::vector<Spec> specs = MakeSpecs();
    Populate(specs);
    FlatParticles flat(specs);
    Effect_BeginFrame();
    RunBesidePeer(
        state, 5, PeerClock::Thread, "ms", [] {}, [] { Effect_UpdateAll(kStep); },
        [&] { flat.Update(kStep); });
    state.SetItemsProcessed(state.iterations() * kParticles);
    Effect_EndFrame();
    Effect_ClearAll();
    D3D_DestroyAll();
}
BENCHMARK(BM_ParticleUpdateBesidePlainLoop)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// What an effect pays to make its particles: 1,000 textured billboards added
// to their groups (the texture shared with those already there). No peer: it
// reports the time per thousand.
void BM_SpawnTexturedParticles(benchmark::State& state) {
    Folder folder;
    if (!OpenNullDevice(state)) return;
    const std::vector<Spec> specs = MakeSpecs();
    Populate(std::vector<Spec>(specs.begin(), specs.begin() + kTextures));
    const UVRect whole{0, 0, 1, 1};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Steps of 7 spread the picks: the last is 999 x 7 = 6,993, so they come from textures
            // 0 to 2 in layers 0 and 1. Only position, size, colour, layer and texture are used;
            // every one becomes a plain billboard without tracks.
            const Spec& s = specs[static_cast<std::size_t>(i * 7 % kParticles)];
            CBillboardGroup::AddWithTexture(
                TextureName(s.texture).c_str(),
                new CBillboard(BillboardDesc(s.position, s.half, 0, s.colour, whole), 1.0f, s.layer));
        }
        // Moving the effects on is kept out of the measured time. Each step of 2 is longer than
        // the 1.0f the billboards were made with.
        state.PauseTiming();
        Effect_UpdateAll(2.0f);
        Effect_UpdateAll(2.0f);
        state.ResumeTiming();
    }
    Effect_ClearAll();
    D3D_DestroyAll();
}
BENCHMARK(BM_SpawnTexturedParticles)->Iterations(20)->Unit(benchmark::kMillisecond);

// Our device in a window of its own; false when there is none.
bool OpenGlDevice(HWND* window) {
    // Switches back from the null device, which an earlier benchmark in the same process may have
    // chosen. On false the window or the application may already exist, so callers still go
    // through CloseGlDevice.
    Plat_UseNullDevice(false);
    *window = GlWindow_Create("effectbench", kWidth, kHeight);
    if (!*window || !D3D_CreateApplication()) return false;
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(*window, kWidth, kHeight);
    return SUCCEEDED(D3DApp->SetDevice(*window, &pp, 0, D3DDEVTYPE_HAL, 0x44));
}

// Effects go first, while the device whose textures they use still exists, then the device, then
// its window. Also called after a failed opening, so the window may be null.
void CloseGlDevice(HWND window) {
    Effect_ClearAll();
    D3D_DestroyAll();
    if (window) DestroyWindow(window);
}

void BM_ParticleFramesBesideMinimalGl(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Folder folder;
    HWND window = nullptr;
    if (!OpenGlDevice(&window)) {
        state.SkipWithError("no OpenGL device");
        CloseGlDevice(window);
        return;
    }
    SetCamera();
    const std::vector<Spec> specs = MakeSpecs();
    Populate(specs);
    MinimalEffectGl gl;
    if (!gl.Open(kWidth, kHeight)) {
        state.SkipWithError("no OpenGL 3.3 for the peer");
        CloseGlDevice(window);
        return;
    }
    // The peer receives the same texels directly, without the PNG files. The position in this list
    // is the texture number in Spec, so the order must stay.
    std::vector<GLuint> textures;
    for (int t = 0; t < kTextures; ++t)
        textures.push_back(gl.AddTexture(Texels(t), 16, 16));
    FlatParticles flat(specs);
    D3DXMATRIX viewProjection;
    // Worked out once, since the camera stays still during the run.
    D3DXMatrixMultiply(&viewProjection, &D3DApp->View, &D3DApp->Projection);
    // Wall time, because drawing and presenting can spend time outside this thread. The peer's
    // frame follows the order of OurFrame: clear, update, draw, end.
    RunBesidePeer(
        state, 5, PeerClock::Wall, "ms", [] {}, [] { OurFrame(true); },
        [&] {
            gl.BeginFrame(kClear);
            flat.Update(kStep);
            flat.Draw(gl, textures, viewProjection, D3DApp->Projection);
            gl.EndFrame();
        });
    state.SetItemsProcessed(state.iterations() * kParticles);
    // Taken while the window and device are still open; the two counters let a reader compare how
    // much each side drew.
    state.counters["ours_covered"] = DrawStream_Covered(kWidth, kHeight, kClear);
    state.counters["peer_covered"] = gl.Covered(kClear);
    CloseGlDevice(window);
}
BENCHMARK(BM_ParticleFramesBesideMinimalGl)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Works in two stages: record the framework's frames on the null device, then take that device
// down and time live frames on OpenGL beside the replay. Only one application can stand behind
// D3DApp at a time, so the first must be destroyed before the second opens.
void BM_ParticleFramesBesideTheirRecordedStream(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Folder folder;
    const std::vector<Spec> specs = MakeSpecs();
    // The stream, recorded on the null device.
    if (!OpenNullDevice(state)) return;
    Populate(specs);
    // Twenty frames, each a full update and draw without the present.
    const DrawStream stream = DrawStream_Record(20, [](int) { OurFrame(false); });
    Effect_ClearAll();
    D3D_DestroyAll();

    HWND window = nullptr;
    if (!OpenGlDevice(&window)) {
        state.SkipWithError("no OpenGL device");
        CloseGlDevice(window);
        return;
    }
    SetCamera();
    // The same specs again from time 0, so the live run starts in the state the recording started
    // in.
    Populate(specs);
    MinimalEffectGl gl;
    DrawStreamReplay replay;
    // The replay is given the addresses of gl and stream. Both are declared before it and so
    // outlive it.
    if (!gl.Open(kWidth, kHeight) || !replay.Open(&gl, &stream)) {
        state.SkipWithError("no OpenGL 3.3 for the replay");
        CloseGlDevice(window);
        return;
    }
    std::size_t frame = 0;
    RunBesidePeer(
        state, 5, PeerClock::Wall, "ms", [] {}, [] { OurFrame(true); },
        [&] { replay.Frame(frame++, kClear); });
    // Entries in the first recorded frame, or 0 if nothing was recorded.
    state.counters["recorded_draws"] =
        static_cast<double>(stream.frames.empty() ? 0 : stream.frames[0].size());
    state.counters["ours_covered"] = DrawStream_Covered(kWidth, kHeight, kClear);
    state.counters["peer_covered"] = gl.Covered(kClear);
    CloseGlDevice(window);
}
BENCHMARK(BM_ParticleFramesBesideTheirRecordedStream)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

} // namespace
