// The computer's decision on a 40 x 40 board holding 30 units: one
// BtlThinkDecide for a unit with eight skills (aim: within a frame at 60 Hz,
// 16.7 ms), and its movement flood alone beside a plain breadth-first loop
// over the same grid with the same move limit (aim: at most 2 times).
#include "bench/BesidePeer.h"

#include <deque>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitCommand.h"
#include "battle/units/Cells.h"
#include "battle/units/Decide.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "engine/core/Random.h"
#include "field/BoardData.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

constexpr int32_t kSide = 40;
constexpr int kUnits = 30;
// Unit i gets the number kDecider + i, so the decider is unit 0: an even index, hence an enemy of
// race 7, the race that holds the eight skills.
constexpr int32_t kDecider = 0x1000;

// Walls fill columns 5, 15, 25 and 35 except at rows 3, 15, 27 and 39, so a walk crosses them only
// through the gaps: (15, 14) is closed and (15, 15) is open.
bool Blocked(int32_t x, int32_t z) {
    return x % 10 == 5 && z % 12 != 3;
}
// Heights run through 0, 1 and 2 in patches 6 cells wide and 9 deep. Cell (17, 0) gives 2 and its
// neighbour (18, 0) gives 3 % 3 = 0, so two cells differ by at most 2.
int32_t Level(int32_t x, int32_t z) {
    return (x / 6 + z / 9) % 3;
}

SkillData Skill(int32_t id, uint32_t flags, float power, float minRange, float maxRange, float area) {
    SkillData s = Fixture::SkillRecord(id, "skill", flags);
    s.power = power;
    s.minRange = minRange;
    s.maxRange = maxRange;
    s.area = area;
    // Levels on this board differ by at most 2, so a range of -3 to 3 spans every pair of cells.
    s.minHeight = -3;
    s.maxHeight = 3;
    return s;
}

void FillTables() {
    BtlThinkClearTables(true);
    const std::vector<SkillData> skills{
        Skill(1, SKILL_HOSTILE | SKILL_NO_ROUTE, 1, 1, 1, 0),
        Skill(2, SKILL_HOSTILE | SKILL_NO_ROUTE, 1.2f, 1, 1, 0),
        Skill(3, SKILL_HOSTILE | SKILL_NO_ROUTE, 0.8f, 2, 4, 0),
        Skill(4, SKILL_HOSTILE | SKILL_NO_ROUTE | SKILL_STRAIGHT, 1, 1, 3, 0),
        Skill(5, SKILL_HOSTILE | SKILL_SPELL, 8, 1, 4, 1),
        Skill(6, SKILL_HOSTILE | SKILL_SPELL, 6, 2, 5, 0),
        Skill(7, SKILL_FRIENDLY | SKILL_SPELL, 5, 0, 3, 0),
        Skill(8, SKILL_HOSTILE | SKILL_NO_ROUTE, 1.5f, 1, 2, 0),
    };
    RaceData fighter = Fixture::RaceDataRecord(7, "fighter");
    // The slots hold skill ids, so the values 1 to 8 must match the ids passed to Skill above.
    for (int i = 0; i < 8; ++i)
        fighter.skills[i] = i + 1;
    const std::vector<RaceData> races{fighter, Fixture::RaceDataRecord(3, "walker")};
    const std::vector<BYTE> s = Fixture::RecordBytes(skills), r = Fixture::RecordBytes(races);
    BtlThinkReadTable(RULESTABLE_SKILL, s.data(), s.size());
    BtlThinkReadTable(RULESTABLE_RACE, r.data(), r.size());
}

struct DecideBoard {
    DecideBoard() {
        FillTables();
        // Seeding with a constant restarts the random sequence, so each board built here begins
        // from the same point.
        MT_Seed(11);
        // This must be set before AddUnit is called below. It reads the values in the order the
        // field records are filled: flags at 0, x at 3 and z at 4.
        BattleSeam.CreateUnit = [](BATTLESYSTEM* b, const Battle::FieldInfo* record, int32_t,
                                   const Battle::BTMAP_RECORD*, std::ostringstream*) -> BTLUNIT* {
            auto* unit = new Fixture::FakeUnit(record->number, "", static_cast<uint32_t>(record->values[0]));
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
                GridCellData& d = cell->base;
                const float level = static_cast<float>(Level(x, z));
                d.level = d.point.level = level;
                for (int i = 0; i < 9; ++i)
                    d.raw[i] = d.normalized[i] = level;
                d.terrainFlags = Blocked(x, z) ? 1 : 0;
                // Update comes last, once the cell's base data holds its new level and flags.
                cell->Update(&battle->grid);
            }
        for (int i = 0; i < kUnits; ++i) {
            const bool enemy = i % 2 == 0;
            // Both coordinates stay within 12 to 27, so the units stand close together. Unit 5
            // gets x = 12 + 35 % 16 = 15 and z = 12 + 55 % 16 = 19, which is wall, and moves to x
            // = 16. One step is enough because no two wall columns touch.
            int32_t x = 12 + (i * 7) % 16, z = 12 + (i * 11) % 16;
            if (Blocked(x, z)) ++x;
            const uint32_t flags = enemy ? UNITFLAG_ENEMY : UNITFLAG_PARTY;
            const int32_t number = kDecider + i;
            battle->AddUnit(
                Fixture::FieldRecord(enemy ? 7 : 3, number, "", {static_cast<int32_t>(flags), 0, 0, x, z}));
            UnitInfo info = Fixture::UnitRecord(number, enemy ? 7 : 3, flags);
            const float stats[STAT_COUNT] = {120, 60, 30, 25, 20, 10, 12, 10, 15, 6, 2};
            for (int k = 0; k < STAT_COUNT; ++k)
                info.base[k] = stats[k];
            // Every third unit, the decider included, starts with 70 hp and the others with 120.
            info.hp = i % 3 ? 120.0f : 70.0f;
            info.mp = 60;
            // The rules layer looks units up by number, so this key must equal the number of the
            // unit added to the board.
            BtlThinkUnits[number] = info;
            cells.emplace_back(x, z);
        }
    }
    // The battle's grid was given pointers to map and board. Deleting the battle here, before the
    // members are destroyed, keeps those pointers valid for as long as the grid lives.
    ~DecideBoard() {
        BtlThinkUnits.clear();
        BtlThinkCells = {};
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        BattleSeam_Reset();
        BtlThinkClearTables(true);
    }
    Battle::BTMAP_RECORD map = Fixture::MapRecord("bench");
    CBoardData board;
    BATTLESYSTEM* battle;
    std::vector<std::pair<int32_t, int32_t>> cells;
};

// The plain loop: a breadth-first walk over the open cells within the move
// and the jump limit, one cost per cell.
size_t PlainFlood(int32_t sx, int32_t sz, int32_t move, std::vector<int32_t>& cost,
                  std::deque<int32_t>& queue) {
    // The caller lends cost and queue so that repeated runs reuse their memory. Here -1 marks a
    // cell not yet reached, and cost needs kSide * kSide entries.
    std::fill(cost.begin(), cost.end(), -1);
    queue.clear();
    cost[sx + sz * kSide] = 0;
    queue.push_back(sx + sz * kSide);
    size_t reached = 0;
    static const int32_t dx[4] = {0, -1, 0, 1}, dz[4] = {-1, 0, 1, 0};
    while (!queue.empty()) {
        const int32_t i = queue.front();
        queue.pop_front();
        ++reached;
        const int32_t x = i % kSide, z = i / kSide;
        for (int d = 0; d < 4; ++d) {
            const int32_t nx = x + dx[d], nz = z + dz[d];
            if (nx < 0 || nz < 0 || nx >= kSide || nz >= kSide || Blocked(nx, nz)) continue;
            if (std::abs(Level(nx, nz) - Level(x, z)) > 2) continue;
            const int32_t n = nx + nz * kSide;
            if (cost[n] != -1) continue;
            // The cost is set before the cell is queued, so a cell enters the queue once even when
            // several neighbours reach it.
            cost[n] = cost[i] + 1;
            // Like the flood, cells beyond the move still get a cost.
            queue.push_back(n);
        }
    }
    return reached + static_cast<size_t>(move);
}

void BM_DecideWithEightSkills(benchmark::State& state) {
    DecideBoard b;
    UNITCTRL command;
    size_t sink = 0;
    // The board is built before the loop and stays out of the measured time. The sizes summed into
    // sink keep the results in use.
    for (auto _ : state) {
        BtlThinkDecide(kDecider, &command);
        sink += command.route.cells.size() + command.action.actions.size();
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DecideWithEightSkills)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FloodBesidePlainLoop(benchmark::State& state) {
    DecideBoard b;
    // The unit's cells are prepared once, outside the measured part, so that the flood is timed
    // alone.
    BtlThinkPrepareUnitCells(kDecider);
    std::vector<int32_t> cost(kSide * kSide);
    std::deque<int32_t> queue;
    size_t sink = 0;
    // Both sides start from the decider: the flood by its number, the plain loop by cells[0], the
    // cell stored for unit 0 after any move off a wall.
    RunBesidePeer(
        state, 20, PeerClock::Thread, "us", [] {}, [&] { sink += BtlThinkFloodCells(kDecider); },
        [&] { sink += PlainFlood(b.cells[0].first, b.cells[0].second, 6, cost, queue); });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_FloodBesidePlainLoop)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
