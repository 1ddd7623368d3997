// 500 shape effects (tubes and discs, each with colour and alpha tracks that
// refill its mesh as they change, its texture window scrolling, over layers
// 0, 2 and 3, each starting over when its life ends) and light flashes
// launched so that about eight burn at any time: the frame (update, the four
// layers under the battle's pass states, present) on the OpenGL device under
// Xvfb, beside the replay of its own recorded draw stream straight to OpenGL
// (bench/EffectGlPeer.h), the floor of the framework's benchmark.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/EffectBench.h"
#include "bench/EffectReplayRun.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/framework/Effect.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;
constexpr int kShapes = 500;
constexpr int kTextures = 4;
constexpr float kStep = 1.0f / 60.0f;
// A flash lives 0.8 s: one every tenth of a second keeps eight lit.
constexpr int kFramesPerFlash = 6;
constexpr D3DCOLOR kClear = 0xFF203040;

std::string TextureName(int t) {
    return "shape" + std::to_string(t);
}

// Soft horizontal bands, a different tint for each texture.
std::vector<D3DCOLOR> Texels(int t) {
    std::vector<D3DCOLOR> texels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int a = 128 + 127 * ((y / 4) % 2);
            texels.push_back(static_cast<D3DCOLOR>(a) << 24 | static_cast<D3DCOLOR>(80 + 40 * t) << 16 |
                             static_cast<D3DCOLOR>(200 - 30 * t) << 8 | static_cast<D3DCOLOR>(16 * x));
        }
    return texels;
}

void SetCamera() {
    const D3DXVECTOR3 eye(0, 20, -40), at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 3, static_cast<float>(kWidth) / kHeight, 1.0f, 300.0f);
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
}

// An effect that ends its life only to begin it again.
bool StartOver(CShapeEffect* shape) {
    shape->elapsed = 0;
    return true;
}

// The shapes, the same every run.
void Populate() {
    Effect_ClearAll();
    std::mt19937 rng(20261215);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    const int layers[3] = {0, 2, 3};
    for (int i = 0; i < kShapes; ++i) {
        const D3DXVECTOR3 at(uniform(-30, 30), uniform(-2, 6), uniform(-10, 30));
        const D3DCOLOR colour = 0xC0000000u | static_cast<D3DCOLOR>(rng() & 0xFFFFFF);
        auto* shape =
            new CShapeEffect(ShapeDesc(at, D3DXVECTOR3(uniform(1, 3), uniform(0.3f, 2), uniform(1, 3)),
                                       uniform(0, 6.28f), colour, {0, 0, 1, 1}),
                             uniform(0.8f, 1.6f), layers[i % 3]);
        if (i % 2 == 0)
            shape->mesh.BuildTube(16, 2, 1.0f, uniform(0.3f, 1.2f));
        else
            shape->mesh.BuildDisc(16, 2);
        shape->LoadTexture(TextureName(i % kTextures).c_str());
        shape->onFinished = StartOver;
        shape->colourBTrack.Set(D3DXCOLOR(uniform(0, 1), uniform(0, 1), uniform(0, 1), 1), Ease_Linear,
                                Track_LerpColor);
        shape->alphaTrack.SetFloatPair(0.2f, 0.6f, Ease_Linear, Track_EnvelopeFloat);
        shape->uvTrack.Set({0, 1, 1, 2}, Ease_Linear, Track_LerpUV);
        shape->rotationTrack.SetFloat(uniform(-3, 3), Ease_Linear, Track_OffsetFloat);
    }
    Effect_BeginFrame();
    Effect_UpdateAll(0);
    Effect_EndFrame();
}

// A new flash every kFramesPerFlash frames, in a row of eight places.
void OurFrame(int frame, bool present) {
    if (frame % kFramesPerFlash == 0) {
        const float x = static_cast<float>(frame / kFramesPerFlash % 8) * 8 - 28;
        LightFlash(0.2f, 0.3f, 0.3f, {x, 2, 10}, LightFlash_Colour(0xFFE0C0), 30.0f);
    }
    EffectBench_Frame(kStep, kClear, present);
}

void BM_ShapeFramesBesideTheirRecordedStream(benchmark::State& state) {
    EffectBenchFolder folder("shape_bench");
    for (int t = 0; t < kTextures; ++t)
        folder.PutPicture(TextureName(t), Texels(t), 16, 16);
    EffectBench_RunBesideReplay(state, "shapebench", kWidth, kHeight, kClear, 48, SetCamera, Populate,
                                OurFrame, [&state](const DrawStream& stream, MinimalEffectGl& gl) {
                                    state.SetItemsProcessed(state.iterations() * kShapes);
                                    state.counters["recorded_draws"] = static_cast<double>(
                                        stream.frames.empty() ? 0 : stream.frames[0].size());
                                    state.counters["ours_covered"] =
                                        DrawStream_Covered(kWidth, kHeight, kClear);
                                    state.counters["peer_covered"] = gl.Covered(kClear);
                                    int lit = 0;
                                    for (DWORD i = 0; i < 8; ++i) {
                                        BOOL on = FALSE;
                                        lit += SUCCEEDED(D3DApp->Device->GetLightEnable(i, &on)) && on;
                                    }
                                    state.counters["lights_on"] = lit;
                                });
}
BENCHMARK(BM_ShapeFramesBesideTheirRecordedStream)
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

} // namespace
