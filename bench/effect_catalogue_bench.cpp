// The first effect family's building blocks and numbers on the OpenGL device
// under Xvfb, frame by frame (update, the four layers under the battle's
// pass states, present), each beside the replay of its own recorded draw
// stream straight to OpenGL (bench/EffectGlPeer.h), the framework's floor:
//   200 re-jittering bolts and 100 ribbons that gain a point every frame;
//   number 1 (gather bursts), 85 (spark geysers), 8 (thunder strikes), 11
//   (falling ice rocks) and 12 (ice crystals) at ten targets, launched again
//   each time their whole life has run; likewise 155 (the rising pillar
//   storm), 139 (the light pillar burst) and 159 (the lance thrust), and
//   164 (the helix gather), 59 (the flake shower) and 114 (the piercing tube).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/EffectBench.h"
#include "bench/EffectReplayRun.h"
#include "effect/catalogue/Catalogue.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/Lightning.h"
#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/device_core.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr D3DCOLOR kClear = 0xFF203040;
constexpr int kBolts = 200, kRibbons = 100, kTargets = 10;

void PutPictures(const EffectBenchFolder& folder) {
    folder.PutSpots({"ball_02",  "ball_03",    "cross_00", "cross_01",  "circle_02", "circle_17",
                     "effect09", "thunder_00", "smoke_00", "circle_11", "ball_05",   "effect06",
                     "explo_00", "spark_ball", "wind_00",  "circle_04", "circle_18", "ice_04",
                     "ice_05",   "wind_03",    "galaxy01", "effect01",  "circle_19", "shine_00",
                     "kyper0",   "circle_01"});
    // A rock of four crossed quads and a crystal of eight, drawn additively.
    std::vector<SceneQuad> rock, crystal;
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * 0.785f;
        rock.push_back(WallQuad(-1, 1, -1, 1, 0.2f * static_cast<float>(i) * std::cos(a), "rock.png"));
    }
    for (int i = 0; i < 8; ++i)
        crystal.push_back(WallQuad(-1.5f, 1.5f, -2, 6, 0.25f * static_cast<float>(i), "ice.png"));
    folder.PutFile("mesh/obj/ice_rock01_baek.x", SceneXText(rock));
    folder.PutFile("mesh/obj/rock.png", WritePngSolid(8, 8, 0xFFC0D0FF));
    folder.PutFile("mesh/effect/ice02.x", SceneXText(crystal));
    folder.PutFile("mesh/effect/ice02.txt", "@texture ice.png @blend add\n");
    folder.PutFile("mesh/effect/ice.png", WritePngSolid(8, 8, 0xFF80A0FF));
    // An arrow: one quad, as the thrown weapons load it.
    folder.PutFile("mesh/obj/arrow01.x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
}

void SetCamera() {
    EffectBench_SetCamera(D3DXVECTOR3(0, 20, -40), 300.0f, kWidth, kHeight);
}

// ---- Bolts and ribbons --------------------------------------------------------

std::vector<CTrailRibbon*> Ribbons;

void PopulateBolts() {
    Effect_ClearAll();
    MT_Seed(20261215);
    Ribbons.clear();
    std::mt19937 rng(20261215);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < kBolts; ++i) {
        const D3DXVECTOR3 from(uniform(-30, 30), uniform(5, 15), uniform(-5, 30));
        const D3DXVECTOR3 to = from + D3DXVECTOR3(uniform(-6, 6), uniform(-10, -4), uniform(-6, 6));
        // Long-lived, re-jittering every 0.03 s.
        JitterBolt_Launch(1e6f, from, (from + to) * 0.5f, to, uniform(0.1f, 0.4f), true, 0, 0);
    }
    for (int i = 0; i < kRibbons; ++i) {
        auto* r = new CTrailRibbon(0xC0000000u | static_cast<D3DCOLOR>(rng() & 0xFFFFFF), uniform(0.2f, 0.5f),
                                   1.0f, i % 2 == 0);
        r->LoadTexture("ball_03");
        // A ribbon without points has ended by its first update.
        r->AddPoint(D3DXVECTOR3(uniform(-30, 30), 2, uniform(-5, 30)));
        Ribbons.push_back(r);
    }
    Effect_BeginFrame();
    Effect_UpdateAll(0);
    Effect_EndFrame();
}

void BoltFrame(int frame, bool present) {
    // Each ribbon's head circles its own centre.
    const float t = static_cast<float>(frame) * kStep;
    for (std::size_t i = 0; i < Ribbons.size(); ++i) {
        const float k = static_cast<float>(i);
        const D3DXVECTOR3 centre(std::fmod(k * 7.3f, 60) - 30, 2 + std::fmod(k, 5),
                                 std::fmod(k * 3.1f, 35) - 5);
        Ribbons[i]->AddPoint(
            centre + D3DXVECTOR3(std::cos(2 * t + k), 0.3f * std::sin(3 * t), std::sin(2 * t + k)) * 3);
    }
    EffectBench_Frame(kStep, kClear, present);
}

// ---- Numbers at ten targets --------------------------------------------------------

int32_t Number = 1;
int FramesPerLife = 120;
// The glowing arrow with its trail (thrown weapon kind 1).
constexpr int32_t ThrownArrow = 149;

// The dispatcher's calls for ten targets (the last flagged).
void Launch() {
    MT_Seed(5489);
    const EffectLauncher launcher = Effect_GetLauncher(Number);
    for (int i = 0; i < kTargets; ++i) {
        EffectLaunch l;
        l.number = Number;
        float constant = 0;
        l.form = Effect_FormOf(Number, &constant);
        l.index = i;
        l.point = D3DXVECTOR3(static_cast<float>(i % 5) * 10 - 20, 0, static_cast<float>(i / 5) * 12);
        // The form's constant where it has one (1.5 for 155), as the dispatcher passes it.
        l.scale = (l.form == EffectForm::PC || l.form == EffectForm::PD) && constant > 0 ? constant : 1.0f;
        l.direction = D3DXVECTOR3(0.6f, 0, 0.8f); // the thrusts' blow
        l.flag = i + 1 == kTargets ? 1 : 0;
        if (Number == ThrownArrow) { // flown from one archer over a second
            l.source = D3DXVECTOR3(0, 2, -30);
            l.attach = l.point;
            l.timeValue = 1.0f;
        }
        launcher(l);
    }
}

void PopulateNumber() {
    Effect_ClearAll();
    Effect_RegisterCatalogue();
}

// The run is one battle: it starts as a battle does (everything cleared,
// then the battle's textures and meshes loaded and the driver readied),
// which is not the frame's work; each later life is the number launched
// again in that battle.
void StartLife(int frame) {
    if (frame != 0) return;
    Effect_ClearAll();
    Effect_LoadBattleTextures();
    Plat_D3DWarmDriver();
}

void NumberFrame(int frame, bool present) {
    if (frame % FramesPerLife == 0) Launch();
    EffectBench_Frame(kStep, kClear, present);
}

// ---- The runs -------------------------------------------------------------------

void RunBeside(benchmark::State& state, const char* label, int recorded,
               const std::function<void()>& populate, const std::function<void(int, bool)>& frame,
               const std::function<void(int)>& beforeFrame = nullptr) {
    EffectBenchFolder folder(label);
    PutPictures(folder);
    EffectBench_RunBesideReplay(
        state, label, kWidth, kHeight, kClear, recorded, SetCamera, populate, frame,
        [&state](const DrawStream& stream, MinimalEffectGl&) {
            EffectBench_CountRecordedDraws(state, stream);
        },
        beforeFrame);
}

void BM_BoltsAndRibbonsBesideTheirStream(benchmark::State& state) {
    RunBeside(state, "bolt_bench", 60, PopulateBolts, BoltFrame);
    Ribbons.clear();
}
BENCHMARK(BM_BoltsAndRibbonsBesideTheirStream)
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

// A life covers the controllers, their particles, flashes and shakes.
void BM_NumberAtTenTargetsBesideItsStream(benchmark::State& state) {
    Number = static_cast<int32_t>(state.range(0));
    FramesPerLife = Number == 1                     ? 120
                    : Number == 85                  ? 80
                    : Number == 8                   ? 90
                    : Number == ThrownArrow         ? 150
                    : Number == 155                 ? 70
                    : Number == 139                 ? 66
                    : Number == 159                 ? 88
                    : Number == 114                 ? 66  // the tubes' 1.05 s
                    : Number == 164 || Number == 59 ? 220 // the helix's three phases, the flakes' 1.7 s
                                                    : 200;
    RunBeside(state, "number_bench", FramesPerLife, PopulateNumber, NumberFrame, StartLife);
    Effect_ClearLaunchers();
}
BENCHMARK(BM_NumberAtTenTargetsBesideItsStream)
    ->Arg(1)
    ->Arg(85)
    ->Arg(8)
    ->Arg(11)
    ->Arg(12)
    ->Arg(2)
    ->Arg(9)
    ->Arg(ThrownArrow)
    ->Arg(155)
    ->Arg(139)
    ->Arg(159)
    ->Arg(164)
    ->Arg(59)
    ->Arg(114)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

} // namespace
