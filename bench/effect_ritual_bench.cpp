// The pentagram ritual of number 75 over a 40 x 40 board for its whole life
// (the ritual's 10.6 s and its last emitters' particles), on the OpenGL
// device under Xvfb, frame by frame (update, the four layers under the
// battle's pass states, present), beside the replay of its own recorded draw
// stream straight to OpenGL (bench/EffectGlPeer.h), the framework's floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/EffectBench.h"
#include "bench/EffectBoard.h"
#include "bench/EffectReplayRun.h"
#include "effect/catalogue/Catalogue.h"
#include "effect/catalogue/PentagramRitual.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr D3DCOLOR kClear = 0xFF203040;
// The ritual's 10.6 s, the fire cloud's last puffs and the light's return.
constexpr int kFramesPerLife = 740;

std::unique_ptr<CBoardMesh> Board;

void SetCamera() {
    EffectBench_SetCamera(D3DXVECTOR3(0, 60, -120), 600.0f, kWidth, kHeight);
}

void MakeBoard() {
    Board = EffectBench_MakeBoard();
}

void Populate() {
    Effect_ClearAll();
    Effect_RegisterCatalogue();
    MakeBoard();
}

void Frame(int frame, bool present) {
    if (frame % kFramesPerLife == 0) {
        Effect_ClearAll();
        SetCamera();
        MT_Seed(5489);
        PentagramRitual_Launch(D3DXVECTOR3(0, 0, 0), 1.0f, false);
    }
    EffectBench_Frame(kStep, kClear, present);
}

void BM_RitualOverABoardBesideItsStream(benchmark::State& state) {
    EffectBenchFolder folder("ritual_bench");
    folder.PutSpots({"ball_02", "ball_05", "smoke", "magic_00", "explo_00", "wind_00"});
    EffectBench_RunBesideReplay(state, "ritual_bench", kWidth, kHeight, kClear, kFramesPerLife, SetCamera,
                                Populate, Frame, [&state](const DrawStream& stream, MinimalEffectGl&) {
                                    EffectBench_CountRecordedDraws(state, stream);
                                });
    Board.reset();
    Effect_ClearLaunchers();
}
BENCHMARK(BM_RitualOverABoardBesideItsStream)
    ->UseManualTime()
    ->Iterations(kFramesPerLife)
    ->Unit(benchmark::kMillisecond);

} // namespace
