// The aim of an action beside its floor in the same run: ChooseAim from one
// actor toward every cell of a 32 x 32 board of rolling ground with 30 units,
// straight and arcing, beside the ground levels (GRIDSYS::LevelAt) of the
// same samples alone. Computer turns ask this for every candidate; aim: at
// most 2 times the floor.
#include "bench/BesidePeer.h"

#include <cmath>
#include <memory>
#include <vector>

#include "battle/core/ActionArea.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitCommand.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardData.h"
#include "field/BoardMesh.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/FieldMeshes.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// Times ChooseAim beside the bare ground reads for the same points. AimBoard installs its own
// functions in BattleSeam, creates the battle, gives its grid a board and a mesh and adds the
// units; its destructor deletes the battle and resets the seams. AimEveryCell first collects the
// points through Samples, untimed, then hands the aim and the LevelAt loop to RunBesidePeer. The
// seams and the battle instance are shared by the whole process, so two AimBoards must not live at
// once.
constexpr int32_t kSide = 32;
constexpr int kUnits = 30;

// The fields of a skill the aim reads.
struct BenchSkill {
    int32_t command = 1;
    uint32_t flags = 0;
    int32_t type = 1;
    float reach = 8;
    float arcHeight = 2;
    // The result is a SkillData in type only. Code that receives it must read it through the seam
    // functions set in AimBoard, which cast it back with Of.
    const SkillData* Get() const { return reinterpret_cast<const SkillData*>(this); }
    static const BenchSkill* Of(const SkillData* s) { return reinterpret_cast<const BenchSkill*>(s); }
};

struct AimBoard {
    AimBoard() {
        LogEnabled = 0;
        // Each early return leaves `ok` false, and on this one `battle` is still null, so callers
        // test `ok` before using the board.
        if (!Fixture_CreateNullDevice(800, 600)) return;
        BattleSeam.CreateUnit = [](BATTLESYSTEM* b, const Battle::FieldInfo* record, int32_t,
                                   const Battle::BTMAP_RECORD*, std::ostringstream*) -> BTLUNIT* {
            auto* unit = new Fixture::FakeUnit(record->number);
            unit->place.grid = &b->grid;
            // Entries 3 and 4 are the x and z that the FieldRecord call below puts last in its
            // list.
            unit->SetPosition(FloatTriple::FromIntPair(record->values[3], record->values[4]), BTLSNAP_CELL,
                              true);
            return unit;
        };
        BattleSeam.SkillData_GetFlags = [](const SkillData* s) { return BenchSkill::Of(s)->flags; };
        BattleSeam.SkillData_GetType = [](const SkillData* s) { return BenchSkill::Of(s)->type; };
        BattleSeam.SkillData_GetReach = [](const SkillData* s) { return BenchSkill::Of(s)->reach; };
        BattleSeam.SkillData_GetArcHeight = [](const SkillData* s) { return BenchSkill::Of(s)->arcHeight; };
        BattleSeam.BtlThinkAimCells = [](std::vector<GRIDPOINT>* out, int32_t, const SkillData*, int32_t x,
                                         int32_t z, const std::vector<GRIDPOINT>*) {
            // The target is the only cell offered, so the size of a skill's area adds nothing to
            // the measured cost.
            out->push_back({x, z, 0});
            return true;
        };
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
        Fixture::BoardFile file = Fixture::SmallBoard(kSide, kSide);
        file.originColumn = kSide / 2;
        file.originRow = kSide / 2;
        // Flags 0 everywhere: no cell blocks the shots by its terrain.
        std::fill(file.cells.begin(), file.cells.end(), 0);
        const std::vector<BYTE> image = Fixture::BoardImage(file);
        if (!data.LoadImage(image.data(), image.size(), "bench.bmd")) return;
        FieldGridSpec spec;
        spec.columns = spec.rows = kSide;
        spec.cell = 5;
        // -5 * 32 / 2 = -80, so 32 cells of 5 units run from -80 to 80, and the board's origin at
        // column and row 16 falls in the middle of the mesh.
        spec.minX = spec.minZ = -5.0f * kSide / 2;
        // The two waves together stay within -5 and 5; adding 5 keeps the ground from 0 to 10.
        spec.height = [](float x, float z) { return 3 * std::sin(x * 0.05f) + 2 * std::cos(z * 0.07f) + 5; };
        spec.rising = [](int c, int r) { return (c + r) % 2 == 0; };
        ID3DXMesh* d3dMesh = nullptr;
        if (FAILED(FieldMakeMesh(D3DApp->Device, FieldGrid(spec), &d3dMesh))) return;
        ok = SUCCEEDED(mesh.SetMesh(d3dMesh, nullptr, 0)) && SUCCEEDED(mesh.SetFaceData(nullptr, 100));
        d3dMesh->Release();
        battle->grid.SetMapInfo(&map, &data, &mesh);
        ok = ok && battle->grid.GetUsableMesh();
        for (int i = 0; i < kUnits; ++i) {
            // Unit 0, the one that aims, stands in the middle at (16, 16). The others scatter:
            // unit 1 goes to (10, 18). As 7 is odd, the x values of units 1 to 29 all differ
            // modulo 32, so no two of these share a cell; the only one with x = 16 is unit 11, at
            // z = 20, clear of the actor.
            const int32_t x = i == 0 ? kSide / 2 : (i * 7 + 3) % kSide,
                          z = i == 0 ? kSide / 2 : (i * 13 + 5) % kSide;
            units.push_back(
                battle->AddUnit(Fixture::FieldRecord(3, 0x1000 + i, "", {UNITFLAG_PARTY, 0, 0, x, z})));
        }
        record.unitNumber = units[0]->GetUnitNumber();
    }
    ~AimBoard() {
        // The battle is deleted while the seam functions are still installed; only then are they
        // reset.
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        BattleSeam_Reset();
    }

    // The samples every aim of the skill walks, for the floor; `read` counts
    // those whose ground the aim itself read.
    std::vector<FloatTriple> Samples(const BenchSkill& skill, size_t* read) {
        std::vector<FloatTriple> points;
        PLANNEDACTION plan{skill.Get(), TARGETSPEC(), nullptr};
        for (int32_t z = 0; z < kSide; ++z)
            for (int32_t x = 0; x < kSide; ++x) {
                // Called for what it leaves in areaWork, which is read straight after each aim,
                // before the next target's aim uses it again.
                Aim(&plan, {x, z, 0});
                *read += battle->areaWork.samplesRead;
                // The points are flattened to (x, z, 0), the form LevelAt is given in the floor's
                // loop.
                for (const SEGMENTSAMPLE& s : battle->areaWork.samples)
                    points.push_back({s.point.x, s.point.z, 0});
            }
        return points;
    }
    bool Aim(PLANNEDACTION* plan, const GRIDPOINT& target) {
        // `ground`, `cells` and `chosen` are members reused by each call, so they hold the result
        // of the latest aim only.
        return ChooseAim(battle, units[0], &record, plan, target, &ground, &cells, chosen);
    }

    Battle::BTMAP_RECORD map = Fixture::MapRecord("bench");
    CBoardData data;
    CBoardMesh mesh;
    BATTLESYSTEM* battle = nullptr;
    std::vector<BTLUNIT*> units;
    UNITCTRL record;
    D3DXVECTOR3 ground;
    std::vector<GRIDPOINT> cells;
    float chosen[3];
    bool ok = false;
};

void AimEveryCell(benchmark::State& state, uint32_t flags) {
    AimBoard board;
    if (!board.ok) return state.SkipWithError("no board");
    BenchSkill skill;
    skill.flags = flags;
    PLANNEDACTION plan{skill.Get(), TARGETSPEC(), nullptr};
    size_t read = 0;
    const std::vector<FloatTriple> samples = board.Samples(skill, &read);
    GRIDSYS& grid = board.battle->grid;
    size_t sink = 0;
    RunBesidePeer(
        state, 3, PeerClock::Thread, "ms", [] {},
        [&] {
            // One pass is 32 * 32 = 1,024 aims. Summing the cell counts into `sink` gives the
            // results a use, so the compiler cannot drop the work.
            for (int32_t z = 0; z < kSide; ++z)
                for (int32_t x = 0; x < kSide; ++x)
                    sink += board.Aim(&plan, {x, z, 0}) ? board.cells.size() : 0;
        },
        [&] {
            float sum = 0;
            for (const FloatTriple& p : samples)
                sum += grid.LevelAt(p, true);
            benchmark::DoNotOptimize(sum);
        });
    state.counters["samples"] = static_cast<double>(samples.size());
    // Summed over the same 1,024 aims as "samples"; a gap between the two counters shows samples
    // whose ground the aim did not read itself.
    state.counters["samples_read"] = static_cast<double>(read);
    benchmark::DoNotOptimize(sink);
}

void BM_ChooseAimStraightEveryCell(benchmark::State& state) {
    AimEveryCell(state, 0);
}
void BM_ChooseAimArcEveryCell(benchmark::State& state) {
    // The flag reaches the aim through the SkillData_GetFlags seam and is the only difference from
    // the straight run.
    AimEveryCell(state, 0x20);
}
BENCHMARK(BM_ChooseAimStraightEveryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ChooseAimArcEveryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
