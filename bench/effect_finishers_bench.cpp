// The cinematic finishers on the OpenGL device under Xvfb, frame by frame
// (update, the four layers under the battle's pass states, present), for
// their whole life, beside the replay of their own recorded draw stream
// straight to OpenGL (bench/EffectGlPeer.h), the framework's floor:
//   number 70, the space stones: about 146 clipped stone meshes rising out
//   of the ground, impact pillars and sheet explosions, the camera on its
//   script.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/EffectBench.h"
#include "bench/EffectReplayRun.h"
#include "effect/catalogue/Catalogue.h"
#include "effect/catalogue/FinisherTimelines.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "engine/core/Random.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr D3DCOLOR kClear = 0xFF203040;
// The stone finisher's whole life: its 7.5 s, the last stones' rise and the
// light's way back.
constexpr int kStoneFrames = 510;

void PutPictures(const EffectBenchFolder& folder) {
    folder.PutSpots({"ball_02", "ball_03", "ball_05", "circle_02", "circle_10", "circle_11", "explo_16",
                     "stone_06", "stone_07", "cross_01", "beam_03", "spark_ball", "thunder_00"});
    // Stones of three crossed upright quads.
    std::vector<SceneQuad> stone;
    for (int i = 0; i < 3; ++i)
        stone.push_back(WallQuad(-1, 1, -1, 1, 0.3f * static_cast<float>(i) - 0.3f, "stone.png"));
    for (const char* name : {"space_stone01", "space_stone02"})
        folder.PutFile(std::string("mesh/obj/") + name + ".x", SceneXText(stone));
    folder.PutFile("mesh/obj/stone.png", WritePngSolid(8, 8, 0xFF806050));
}

void SetCamera() {
    EffectBench_SetCamera(D3DXVECTOR3(0, 60, -160), 600.0f, kWidth, kHeight);
}

void Populate() {
    Effect_ClearAll();
    Effect_RegisterCatalogue();
}

void StoneFrame(int frame, bool present) {
    if (frame % kStoneFrames == 0) {
        Effect_ClearAll();
        MT_Seed(5489);
        SpaceStoneFinisher_Launch(D3DXVECTOR3(0, 0, 0));
    }
    EffectBench_Frame(kStep, kClear, present);
}

void BM_SpaceStoneFinisherBesideItsStream(benchmark::State& state) {
    EffectBenchFolder folder("finisher_bench");
    PutPictures(folder);
    EffectBench_RunBesideReplay(state, "finisher_bench", kWidth, kHeight, kClear, kStoneFrames, SetCamera,
                                Populate, StoneFrame, [&state](const DrawStream& stream, MinimalEffectGl&) {
                                    EffectBench_CountRecordedDraws(state, stream);
                                });
    Effect_ClearLaunchers();
}
BENCHMARK(BM_SpaceStoneFinisherBesideItsStream)
    ->UseManualTime()
    ->Iterations(kStoneFrames)
    ->Unit(benchmark::kMillisecond);

} // namespace
