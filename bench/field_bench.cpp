// Per-frame work on a 50,000-face field: 30 units set on the ground through
// Collision_MoveProbe, and the cells under a moving pointer through
// PickCells; each beside a brute-force ray test over every face, which is
// what both would cost without their searches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "field/Collision.h"
#include "tests/fixtures/FieldMeshes.h"
#include "tests/fixtures/NullDevice.h"

namespace {

constexpr int kUnits = 30;

float GroundHeight(float x, float z) {
    return 3 * std::sin(x * 0.05f) + 2 * std::cos(z * 0.07f);
}

// 158 x 158 cells of 2 units (49,928 faces) over rolling ground.
FieldTriangles Field() {
    FieldGridSpec spec;
    spec.columns = spec.rows = 158;
    spec.cell = 2;
    spec.minX = spec.minZ = -158;
    spec.height = GroundHeight;
    return FieldGrid(spec);
}

struct Scene {
    FieldTriangles triangles = Field();
    CBoardMesh board;
    bool ok = false;

    Scene() {
        LogEnabled = 0;
        if (!Fixture_CreateNullDevice(800, 600)) return;
        ID3DXMesh* mesh = nullptr;
        if (FAILED(FieldMakeMesh(D3DApp->Device, triangles, &mesh))) return;
        const std::vector<D3DXMATERIAL> materials = FieldMaterials({1.0f});
        ok = SUCCEEDED(FieldCollision.SetCollisionFromMesh(mesh, materials.data(), 1)) &&
             SUCCEEDED(board.SetMesh(mesh, materials.data(), 1)) &&
             SUCCEEDED(board.SetFaceData(nullptr, 100));
        mesh->Release();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Unit i walks a circle of its own, its feet the given height above the
// ground; frame n is one step of 1/60 s.
D3DXVECTOR3 UnitTarget(int unit, int frame, float above) {
    const float angle = frame * 0.02f + unit * 0.7f;
    const float radius = 20.0f + 4.0f * unit;
    const float x = radius * std::cos(angle), z = radius * std::sin(angle);
    return D3DXVECTOR3(x, GroundHeight(x, z) + above, z);
}

// A pointer sweeping the screen: rays from a camera high over one edge.
void PointerRay(int frame, D3DXVECTOR3* origin, D3DXVECTOR3* direction) {
    *origin = D3DXVECTOR3(0, 120, -220);
    const D3DXVECTOR3 look(100 * std::sin(frame * 0.013f), 0, 100 * std::cos(frame * 0.017f));
    D3DXVECTOR3 d = look - *origin;
    D3DXVec3Normalize(direction, &d);
}

// The cost without the searches: one ray against every face.
int RayEveryFace(const FieldTriangles& t, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) {
    int best = -1;
    float bestDistance = 0;
    for (size_t f = 0; f < t.indices.size() / 3; ++f) {
        float dist;
        if (D3DXIntersectTri(&t.positions[t.indices[f * 3]], &t.positions[t.indices[f * 3 + 1]],
                             &t.positions[t.indices[f * 3 + 2]], &origin, &direction, nullptr, nullptr,
                             &dist) &&
            (best == -1 || dist < bestDistance)) {
            best = static_cast<int>(f);
            bestDistance = dist;
        }
    }
    return best;
}

// Walking units step a little above the ground and are set on it; flying
// ones stay in the air, where each move also scans their material's floors.
void MoveProbes(benchmark::State& state, float above) {
    Scene& scene = TheScene();
    if (!scene.ok) return state.SkipWithError("no field");
    std::vector<CollisionProbe> units;
    for (int i = 0; i < kUnits; ++i)
        units.emplace_back(UnitTarget(i, 0, above), 1.0f, 3.0f);
    int frame = 0, placed = 0, inAir = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kUnits; ++i) {
            const D3DXVECTOR3 target = UnitTarget(i, frame, above);
            placed += Collision_MoveProbe(&units[i], &target) != -1;
            inAir += (units[i].Flags & COLLISION_INAIR) != 0;
        }
    }
    benchmark::DoNotOptimize(placed);
    const double frames = static_cast<double>(state.iterations());
    state.counters["faces"] = FieldCollision.GetFaceCount();
    state.counters["placed_per_frame"] = placed / frames;
    state.counters["in_air_per_frame"] = inAir / frames;
}

void BM_MoveProbe30Units(benchmark::State& state) {
    MoveProbes(state, 0.3f);
}
BENCHMARK(BM_MoveProbe30Units)->Unit(benchmark::kMicrosecond);

void BM_MoveProbe30UnitsInTheAir(benchmark::State& state) {
    MoveProbes(state, 3.0f);
}
BENCHMARK(BM_MoveProbe30UnitsInTheAir)->Unit(benchmark::kMicrosecond);

void BM_GroundRaysEveryFace30Units(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) return state.SkipWithError("no field");
    const D3DXVECTOR3 down(0, -1, 0);
    int frame = 0, found = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kUnits; ++i)
            found += RayEveryFace(scene.triangles, UnitTarget(i, frame, 20.0f), down) != -1;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_GroundRaysEveryFace30Units)->Unit(benchmark::kMicrosecond);

void BM_PickCellsMovingPointer(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) return state.SkipWithError("no field");
    DynArray<BoardPick> picks;
    int frame = 0;
    size_t hits = 0;
    for (auto _ : state) {
        D3DXVECTOR3 origin, direction;
        PointerRay(++frame, &origin, &direction);
        if (scene.board.PickCells(&origin, &direction, &picks)) hits += picks.Count;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["cells"] = scene.board.GetCellCount();
    state.counters["picks_per_frame"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PickCellsMovingPointer)->Unit(benchmark::kMicrosecond);

void BM_PointerRayEveryFace(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) return state.SkipWithError("no field");
    int frame = 0, found = 0;
    for (auto _ : state) {
        D3DXVECTOR3 origin, direction;
        PointerRay(++frame, &origin, &direction);
        found += RayEveryFace(scene.triangles, origin, direction) != -1;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_PointerRayEveryFace)->Unit(benchmark::kMicrosecond);

} // namespace
