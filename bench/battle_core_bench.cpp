// The battle core's hottest paths beside their floors: the fixed step fired
// to 300 listeners beside a plain loop of the same virtual calls, and the
// ground height at 10,000 points of a 40 x 40 board beside reading the
// centre height of each point's cell.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "battle/core/BattleHost.h"
#include "battle/core/EventChannels.h"
#include "battle/core/Grid.h"
#include "bench/BesidePeer.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/FieldMeshes.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// A listener whose step does a little work of its own, as the battle's do.
class Stepper : public EVENTLISTENER {
  public:
    explicit Stepper(int32_t priority) {
        // The channel and its priority are set in the constructor, so they are in place before the
        // listener is attached.
        EnableChannel(BTLCH_STEP, true);
        SetPriority(BTLCH_STEP, priority);
    }
    bool OnChannel1(const FRAMEMESSAGE* m) override {
        // The running sum gives each call a visible effect, on the dispatcher's side and on the
        // plain loop's alike.
        elapsed += m->stepLength;
        return true;
    }
    double elapsed = 0;
};

void BM_Channel1Over300Listeners(benchmark::State& state) {
    // Declared before the listeners, so it is destroyed after them and outlives every listener
    // attached to it.
    EVENTDISPATCHER dispatcher;
    std::vector<std::unique_ptr<Stepper>> listeners;
    std::vector<EVENTLISTENER*> plain;
    // Of the 300, the 30 multiples of 10 get 80000, the 38 other multiples of 7 get -90000, and
    // the remaining 232 get 0.
    for (int i = 0; i < 300; ++i) {
        // The battle's mix: most at 0, some before and after.
        listeners.push_back(std::make_unique<Stepper>(i % 10 == 0 ? 80000 : i % 7 == 0 ? -90000 : 0));
        listeners.back()->Attach(&dispatcher);
    }
    FRAMEMESSAGE m;
    m.stepLength = 1.0 / 60;
    dispatcher.FireChannel1(&m); // the first pass sorts
    // Copied after the first pass, so the plain loop visits the listeners in the same sorted order
    // as the dispatcher.
    for (EVENTLISTENER* l : dispatcher.GetChannel(BTLCH_STEP).listeners)
        plain.push_back(l);
    // 1,000 passes over 300 listeners are 300,000 calls a side in each batch; the "passes" counter
    // is there to bring the time back to one pass.
    constexpr int kPasses = 1000;
    RunBesidePeer(
        state, 3, PeerClock::Thread, "us", [] {},
        [&] {
            for (int i = 0; i < kPasses; ++i)
                benchmark::DoNotOptimize(dispatcher.FireChannel1(&m));
        },
        [&] {
            for (int i = 0; i < kPasses; ++i) {
                bool all = true;
                // The call stands left of &&, so a false result never skips a later listener.
                for (EVENTLISTENER* l : plain)
                    all = l->OnChannel1(&m) && all;
                benchmark::DoNotOptimize(all);
            }
        });
    state.counters["passes"] = kPasses;
}
BENCHMARK(BM_Channel1Over300Listeners)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The least a GRIDSYS can be built on here: there is no battle system behind it, the setters do
// nothing, and the map record is the default one.
class NoHost : public BATTLEHOST {
  public:
    BATTLESYSTEM* GetBattleSystem() override { return nullptr; }
    void SetSpreadLayoutDirty() override {}
    int32_t GetControlKind() const override { return 0; }
    void SetCameraShake(float) override {}
    const Battle::BTMAP_RECORD* GetMapInfo() const override { return &Battle::DefaultMapRecord; }
};

// 40 x 40 cells of 5 units over rolling ground, the grid laid over it.
struct Board {
    CBoardData data;
    CBoardMesh mesh;
    NoHost host;
    Battle::BTMAP_RECORD map = Battle::DefaultMapRecord;
    // Declared after the data, mesh, host and map whose addresses it is given, so it is destroyed
    // before them. It stays null when the constructor returns early.
    std::unique_ptr<GRIDSYS> grid;
    bool ok = false;

    Board() {
        LogEnabled = 0;
        if (!Fixture_CreateNullDevice(800, 600)) return;
        Fixture::BoardFile file = Fixture::SmallBoard(40, 40);
        file.originColumn = 20;
        file.originRow = 20;
        const std::vector<BYTE> image = Fixture::BoardImage(file);
        if (!data.LoadImage(image.data(), image.size(), "bench.bmd")) return;
        FieldGridSpec spec;
        spec.columns = spec.rows = 40;
        spec.cell = 5;
        // 40 cells of 5 units are 200 wide, so the mesh runs from -100 to 100 and the board's
        // origin at cell 20 lies in its middle.
        spec.minX = spec.minZ = -100;
        spec.height = [](float x, float z) { return 3 * std::sin(x * 0.05f) + 2 * std::cos(z * 0.07f); };
        spec.rising = [](int c, int r) { return (c + r) % 2 == 0; };
        ID3DXMesh* d3dMesh = nullptr;
        if (FAILED(FieldMakeMesh(D3DApp->Device, FieldGrid(spec), &d3dMesh))) return;
        ok = SUCCEEDED(mesh.SetMesh(d3dMesh, nullptr, 0)) && SUCCEEDED(mesh.SetFaceData(nullptr, 100));
        d3dMesh->Release();
        grid = std::make_unique<GRIDSYS>(&host, nullptr, nullptr);
        grid->SetMapInfo(&map, &data, &mesh);
        ok = ok && grid->GetUsableMesh();
    }
};

void BM_GroundHeightAt10000Points(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the board is built once.
    static Board board;
    if (!board.ok) return state.SkipWithError("no board");
    GRIDSYS& grid = *board.grid;
    std::vector<D3DXVECTOR3> points;
    // A fixed seed gives the same points on every run. The unsigned arithmetic below wraps at 32
    // bits, which is well defined.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; divided by 2^24 they give a value
        // from 0 up to but not including 1.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Coordinates run from -99.5 to 99.5, half a unit inside the mesh's edge at 100, so every
    // point lies over the ground.
    for (int i = 0; i < 10000; ++i)
        points.emplace_back(-99.5f + 199 * next(), 0, -99.5f + 199 * next());
    RunBesidePeer(
        state, 3, PeerClock::Thread, "us", [] {},
        [&] {
            float sum = 0;
            for (const D3DXVECTOR3& p : points)
                sum += grid.GroundHeightAt(p, true);
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            float sum = 0;
            for (const D3DXVECTOR3& p : points) {
                // The floor does the same step from point to cell but then reads one stored
                // height, so the difference is the price of the exact height within the cell. A
                // point without a cell adds 0.
                const GRIDCELL* cell = grid.GetCell(GRIDPOINT::FromFloats(grid.WorldToGrid(p)));
                sum += cell ? cell->effective.world.y : 0.0f;
            }
            benchmark::DoNotOptimize(sum);
        });
}
BENCHMARK(BM_GroundHeightAt10000Points)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
