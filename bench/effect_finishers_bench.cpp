// The cinematic finishers on the OpenGL device under Xvfb, frame by frame
// (update, the four layers under the battle's pass states, present), for
// their whole life, beside the replay of their own recorded draw stream
// straight to OpenGL (bench/EffectGlPeer.h), the framework's floor:
//   number 70, the space stones: about 146 clipped stone meshes rising out
//   of the ground, impact pillars and sheet explosions, the camera on its
//   script.
// Over a 40 x 40 board (bench/EffectBoard.h):
//   number 65, the moon: 300 running sprites loaded and lifted into the sky,
//   dust, two singing ribbons, the saucer under the moon and its beam;
//   number 184, the skyfall storm: gathering rings and rays, rising bolts,
//   about 125 bolts falling on random cells with their bursts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/EffectBench.h"
#include "bench/EffectBoard.h"
#include "bench/EffectReplayRun.h"
#include "effect/catalogue/Catalogue.h"
#include "effect/catalogue/FinisherTimelines.h"
#include "effect/catalogue/MoonFinisher.h"
#include "effect/catalogue/SkyfallStorm.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "engine/core/Random.h"
#include "field/BoardMesh.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/KgaWriter.h"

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

// ---- Over a board ------------------------------------------------------------------

// The moon's 12.5 s until its ribbons' last points are gone, and the
// light's second back.
constexpr int kMoonFrames = 810;
// The storm's 8.75 s and the light's way back; its last bolts burst before.
constexpr int kStormFrames = 600;

std::unique_ptr<CBoardMesh> Board;

void SetBoardCamera() {
    EffectBench_SetCamera(D3DXVECTOR3(0, 60, -120), 600.0f, kWidth, kHeight);
}

void PopulateBoard() {
    Populate();
    Board = EffectBench_MakeBoard();
}

void PutMoonFiles(const EffectBenchFolder& folder) {
    folder.PutSpots({"ball_02", "ball_03", "wind_0", "moon01", "moon01b", "cross_01", "effect09", "circle_04",
                     "musical01"});
    // The saucer: two crossed flat quads.
    folder.PutFile("mesh/obj/UFO01.x",
                   SceneXText({FlatQuad(-3, -3, 3, 3, 0, "ufo.png"), WallQuad(-3, 3, 0, 1, 0, "ufo.png")}));
    folder.PutFile("mesh/obj/ufo.png", WritePngSolid(8, 8, 0xFF9090A0));
    // The runner: one piece, two animations.
    Fixture::KgaWriter runner("KGA4");
    runner.images = {{"runner.png", 0}};
    runner.pieces.push_back({0, 0, 0, 0, 16, 16, -8, -16});
    runner.animes = {{"cast1_1a", "S100 P0"}, {"cast1_3a", "S100 P0"}};
    folder.PutFile("sprite/unit/ch013.kga", runner.Build());
    for (const char* at : {"sprite/runner.png", "sprite/unit/runner.png"})
        folder.PutFile(at, WritePngSolid(16, 16, 0xFFC0A080));
}

void MoonFrame(int frame, bool present) {
    if (frame % kMoonFrames == 0) {
        Effect_ClearAll();
        SetBoardCamera();
        MT_Seed(5489);
        MoonFinisher_Launch(D3DXVECTOR3(0, 0, 0));
    }
    EffectBench_Frame(kStep, kClear, present);
}

void StormFrame(int frame, bool present) {
    if (frame % kStormFrames == 0) {
        Effect_ClearAll();
        SetBoardCamera();
        MT_Seed(5489);
        SkyfallStorm_Launch(D3DXVECTOR3(0, 0, 0), false);
    }
    EffectBench_Frame(kStep, kClear, present);
}

void BM_MoonFinisherOverABoardBesideItsStream(benchmark::State& state) {
    EffectBenchFolder folder("moon_bench");
    PutMoonFiles(folder);
    EffectBench_RunBesideReplay(state, "moon_bench", kWidth, kHeight, kClear, kMoonFrames, SetBoardCamera,
                                PopulateBoard, MoonFrame,
                                [&state](const DrawStream& stream, MinimalEffectGl&) {
                                    EffectBench_CountRecordedDraws(state, stream);
                                });
    Board.reset();
    Effect_ClearLaunchers();
}
BENCHMARK(BM_MoonFinisherOverABoardBesideItsStream)
    ->UseManualTime()
    ->Iterations(kMoonFrames)
    ->Unit(benchmark::kMillisecond);

void BM_SkyfallStormOverABoardBesideItsStream(benchmark::State& state) {
    EffectBenchFolder folder("storm_bench");
    folder.PutSpots({"ball_03", "ball_05", "wind_0", "circle_02", "circle_18", "spark_ball", "effect01",
                     "effect06", "effect24"});
    EffectBench_RunBesideReplay(state, "storm_bench", kWidth, kHeight, kClear, kStormFrames, SetBoardCamera,
                                PopulateBoard, StormFrame,
                                [&state](const DrawStream& stream, MinimalEffectGl&) {
                                    EffectBench_CountRecordedDraws(state, stream);
                                });
    Board.reset();
    Effect_ClearLaunchers();
}
BENCHMARK(BM_SkyfallStormOverABoardBesideItsStream)
    ->UseManualTime()
    ->Iterations(kStormFrames)
    ->Unit(benchmark::kMillisecond);

} // namespace
