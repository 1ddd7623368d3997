// Routes and turns of the rules layer beside plain loops in the same run:
// ComputeUnitRoute for 30 units on a 64 x 64 board beside a plain
// breadth-first search over the same cells (aim: at most 2 times), and
// BtlThinkAdvanceTurn over 60 units beside a loop of the same single-
// precision charge and upkeep arithmetic over an array (aim: 1.5 times).
#include "bench/BesidePeer.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/RouteAgent.h"
#include "battle/units/RouteSearch.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "battle/units/Turn.h"
#include "engine/core/Random.h"
#include "field/BoardData.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int kUnits = 30;

// A unit that answers the search as the real one: flag 0x1 and the board's
// edge stop it; other units' cells are no place to stop.
class BenchUnit : public Fixture::FakeUnit, public ROUTEAGENT {
  public:
    BenchUnit(BATTLESYSTEM* battle, int32_t number) : FakeUnit(number, "", UNITFLAG_PARTY), battle(battle) {}
    bool CanEnter(const GRIDPOINT& c, int) override {
        if (c.x < 0 || c.z < 0 || c.x >= kSide || c.z >= kSide) return false;
        const GRIDCELL* cell = battle->grid.GetCell(c);
        return cell && !(cell->effective.terrainFlags & 1);
    }
    bool CanStopAt(const GRIDPOINT& c, int context) override {
        return CanEnter(c, context) && !battle->FindUnitAt(c, UNITFILTER(UNITFILTER_ON_BOARD), 0);
    }
    FloatTriple GetAgentPosition() const override { return place.position; }
    GRIDPOINT GetAgentCell() const override { return place.cell; }
    double GetAnimeLengthOf(const ANIMEID&) override { return 0.2; }
    float GetWalkTime() const override { return 0.5f; }
    float GetJumpTime(float) const override { return 0.5f; }
    float GetFlyTime(float) const override { return 1.0f; }
    BATTLESYSTEM* battle;
};

bool Blocked(int32_t x, int32_t z) {
    // Walls with gaps: every eighth column, open every sixteenth row.
    return x % 8 == 4 && z % 16 != 3;
}

// The race table as the game has it, so no lookup goes to the disk.
void FillRaces() {
    if (BtlThinkTableSize(RULESTABLE_RACE)) return;
    const std::vector<BYTE> races = Fixture::RecordBytes(
        std::vector<RaceData>{Fixture::RaceDataRecord(3, "walker"), Fixture::RaceDataRecord(7, "fighter")});
    BtlThinkReadTable(RULESTABLE_RACE, races.data(), races.size());
}

struct RouteBoard {
    RouteBoard() {
        FillRaces();
        BattleSeam.CreateUnit = [](BATTLESYSTEM* b, const Battle::FieldInfo* record, int32_t,
                                   const Battle::BTMAP_RECORD*, std::ostringstream*) -> BTLUNIT* {
            auto* unit = new BenchUnit(b, record->number);
            unit->place.grid = &b->grid;
            unit->SetPosition(FloatTriple::FromIntPair(record->values[3], record->values[4]), BTLSNAP_CELL,
                              true);
            return unit;
        };
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
        const std::vector<BYTE> image = Fixture::BoardImage(Fixture::SmallBoard(kSide, kSide));
        board.LoadImage(image.data(), image.size(), "bench.bmd");
        battle->grid.SetMapInfo(&map, &board, nullptr);
        for (int32_t z = 0; z < kSide; ++z)
            for (int32_t x = 0; x < kSide; ++x) {
                GRIDCELL* cell = battle->grid.GetCell(x, z);
                cell->base.terrainFlags = Blocked(x, z) ? 1 : 0;
                cell->Update(&battle->grid);
            }
        for (int i = 0; i < kUnits; ++i) {
            const int32_t x = (i * 7) % kSide, z = (i * 13) % kSide;
            const Battle::FieldInfo record =
                Fixture::FieldRecord(3, 0x1000 + i, "", {UNITFLAG_PARTY, 0, 0, Blocked(x, z) ? x + 1 : x, z});
            units.push_back(battle->AddUnit(record));
            goals.push_back({kSide - 1 - (i % 5), kSide - 1 - (i % 7), 0});
        }
    }
    ~RouteBoard() {
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        RoutePools_Clear();
        BattleSeam_Reset();
    }
    Battle::BTMAP_RECORD map = Fixture::MapRecord("bench");
    CBoardData board;
    BATTLESYSTEM* battle;
    std::vector<BTLUNIT*> units;
    std::vector<GRIDPOINT> goals;
};

// The plain search: a breadth-first walk over the open cells of the same
// grid (its cells' flags, as the unit reads them) with a parent per cell,
// the goal refused when the unit may not stop there, and the path read back
// from the goal.
size_t PlainRoute(GRIDSYS& grid, BATTLESYSTEM* battle, GRIDPOINT from, GRIDPOINT goal,
                  std::vector<int32_t>& parent, std::deque<int32_t>& queue, std::vector<GRIDPOINT>* out) {
    std::fill(parent.begin(), parent.end(), -2);
    queue.clear();
    out->clear();
    const int32_t start = from.x + from.z * kSide;
    parent[start] = -1;
    queue.push_back(start);
    static const int32_t dx[4] = {0, -1, 0, 1}, dz[4] = {-1, 0, 1, 0};
    while (!queue.empty()) {
        const int32_t i = queue.front();
        queue.pop_front();
        const int32_t x = i % kSide, z = i / kSide;
        for (int d = 0; d < 4; ++d) {
            const int32_t nx = x + dx[d], nz = z + dz[d];
            if (nx < 0 || nz < 0 || nx >= kSide || nz >= kSide) continue;
            const int32_t n = nx + nz * kSide;
            if (parent[n] != -2) continue;
            if (grid.GetCell(nx, nz)->effective.terrainFlags & 1) continue;
            parent[n] = i;
            queue.push_back(n);
        }
    }
    if (battle->FindUnitAt(goal, UNITFILTER(UNITFILTER_ON_BOARD), 0)) return 0;
    for (int32_t i = goal.x + goal.z * kSide; i >= 0 && parent[i] != -1 && parent[i] != -2; i = parent[i])
        out->push_back({i % kSide, i / kSide, 0});
    std::reverse(out->begin(), out->end());
    return out->size();
}

void BM_ComputeUnitRouteFor30Units(benchmark::State& state) {
    RouteBoard b;
    std::vector<GRIDPOINT> route;
    std::vector<int32_t> parent(kSide * kSide);
    std::deque<int32_t> queue;
    size_t sink = 0;
    // Both find a shortest path to every goal, or neither finds one.
    std::vector<GRIDPOINT> plain;
    for (int i = 0; i < kUnits; ++i) {
        ComputeUnitRoute(b.battle, b.units[i], b.goals[i], &route);
        if (route.size() !=
            PlainRoute(b.battle->grid, b.battle, b.units[i]->GetCell(), b.goals[i], parent, queue, &plain)) {
            state.SkipWithError("the search and the plain loop disagree on a route's length");
            return;
        }
    }
    RunBesidePeer(
        state, 3, PeerClock::Thread, "ms", [] {},
        [&] {
            for (int i = 0; i < kUnits; ++i) {
                ComputeUnitRoute(b.battle, b.units[i], b.goals[i], &route);
                sink += route.size();
            }
        },
        [&] {
            for (int i = 0; i < kUnits; ++i)
                sink += PlainRoute(b.battle->grid, b.battle, b.units[i]->GetCell(), b.goals[i], parent, queue,
                                   &route);
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ComputeUnitRouteFor30Units)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- The turn.

constexpr int kRecords = 60;

struct PlainRecord {
    float base[STAT_BLOCK_COUNT];
    float bonus[STAT_BLOCK_COUNT];
    float battle[STAT_BLOCK_COUNT];
    float stats[STAT_COUNT];
    float resist[RESIST_COUNT];
    float hp, mp, pendingHp, pendingMp, charge;
    uint32_t flags;
};

void FillRecords(std::vector<PlainRecord>* plain) {
    FillRaces();
    BtlThinkUnits.clear();
    plain->clear();
    for (int i = 1; i <= kRecords; ++i) {
        UnitInfo info = Fixture::UnitRecord(i, 7, i % 2 ? UNITFLAG_PARTY : UNITFLAG_ENEMY);
        info.base[STAT_HP] = 100;
        info.base[STAT_MP] = 50;
        info.base[STAT_AGILITY] = static_cast<float>(i % 17) * 3;
        info.hp = 80;
        info.mp = 20;
        BtlThinkUnits[i] = info;
        PlainRecord r{};
        std::copy(info.base, info.base + STAT_BLOCK_COUNT, r.base);
        r.hp = info.hp;
        r.mp = info.mp;
        r.flags = info.flags;
        plain->push_back(r);
    }
}

float PlainRate(const PlainRecord& r) {
    return (r.base[STAT_AGILITY] + r.bonus[STAT_AGILITY]) * 0.033333335f + 6.0f;
}

// The same single-precision work as a turn advance over plain records: each
// living record's statistics derived, the charge passes with the
// regeneration of MP, then the HP and MP upkeep.
void PlainTurn(std::vector<PlainRecord>& records) {
    for (PlainRecord& r : records) {
        if (r.hp == 0) continue;
        for (int k = 0; k < STAT_COUNT; ++k)
            r.stats[k] = std::max(0.5f * r.base[k], r.base[k] + r.bonus[k] + r.battle[k]);
        for (int k = 1; k <= RESIST_COUNT; ++k)
            r.resist[k - 1] = r.base[10 + k] + r.bonus[10 + k] + r.battle[10 + k];
    }
    const float n = static_cast<float>(records.size());
    for (;;) {
        for (PlainRecord& r : records) {
            if (r.hp == 0) continue;
            r.charge += PlainRate(r) / n;
            if (r.flags & 0x20000) r.charge = 0;
            r.mp = std::min(r.stats[STAT_MP], r.mp + 0.02f * r.stats[STAT_MP]);
        }
        const PlainRecord* top = nullptr;
        for (const PlainRecord& r : records)
            if (r.hp != 0 && (!top || r.charge > top->charge)) top = &r;
        if (!top || top->charge >= PlainRate(*top)) break;
    }
    for (PlainRecord& r : records) {
        if (r.hp == 0) continue;
        const float hp = r.hp + r.pendingHp, mp = r.mp + r.pendingMp;
        r.hp = std::clamp(hp, 0.0f, r.stats[STAT_HP]);
        r.mp = std::clamp(mp, 0.0f, r.stats[STAT_MP]);
        r.pendingHp = r.pendingMp = 0;
    }
}

void BM_AdvanceTurnFor60Units(benchmark::State& state) {
    std::vector<PlainRecord> plain;
    RunBesidePeer(
        state, 3, PeerClock::Thread, "us", [&] { FillRecords(&plain); }, [] { BtlThinkAdvanceTurn(); },
        [&] { PlainTurn(plain); });
    BtlThinkUnits.clear();
}
BENCHMARK(BM_AdvanceTurnFor60Units)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
