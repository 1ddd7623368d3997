// A battle on a small board whose heights and cell flags come from string
// tables, with units that answer the route search as the real ones do (cells
// with flag 0x1 or off the board cannot be entered; flag 0x2 without 0x10 and
// other units' cells are no place to stop) and whose anime lengths, walk,
// jump and flight times a test sets.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/RouteAgent.h"
#include "battle/units/RouteSearch.h"
#include "engine/core/Random.h"
#include "field/BoardData.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BoardWriter.h"

class RouteUnit : public Fixture::FakeUnit, public ROUTEAGENT {
  public:
    RouteUnit(BATTLESYSTEM* battle, int32_t number, uint32_t flags)
        : FakeUnit(number, "", flags), battle(battle) {}

    bool OnBoard(const GRIDPOINT& c) const {
        return c.x >= 0 && c.z >= 0 && c.x < battle->grid.GetWidth() && c.z < battle->grid.GetHeight();
    }
    int32_t CellFlags(const GRIDPOINT& c) const {
        const GRIDCELL* cell = battle->grid.GetCell(c);
        return cell ? cell->effective.terrainFlags : 3;
    }
    bool CanEnter(const GRIDPOINT& c, int) override { return OnBoard(c) && !(CellFlags(c) & 1); }
    bool CanStopAt(const GRIDPOINT& c, int context) override {
        if (!CanEnter(c, context)) return false;
        const int32_t f = CellFlags(c);
        if ((f & 2) && !(f & 0x10)) return false;
        return battle->FindUnitAt(c, UNITFILTER(UNITFILTER_ON_BOARD), 0) == nullptr;
    }
    FloatTriple GetAgentPosition() const override { return place.position; }
    GRIDPOINT GetAgentCell() const override { return place.cell; }
    double GetAnimeLengthOf(const ANIMEID& anime) override {
        auto it = lengths.find(anime.GetName());
        return it == lengths.end() ? 0.0 : it->second;
    }
    float GetWalkTime() const override { return walkTime; }
    float GetJumpTime(float dh) const override { return 0.5f + 0.25f * std::fabs(dh); }
    float GetFlyTime(float dh) const override { return 1.0f + 0.5f * std::fabs(dh); }

    BATTLESYSTEM* battle;
    std::map<std::string, double> lengths; // by anime name, e.g. "JUMP00"
    float walkTime = 0.5f;
};

class RouteFixture : public RulesFixture {
  protected:
    void SetUp() override {
        RulesFixture::SetUp();
        BattleSeam_Reset();
        ResetRouteCosts();
        Rand_SeedFixed(7);
        BattleSeam.CreateUnit = &MakeUnit<RouteUnit>;
        // The current battle, as the rules layer finds it.
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
    }
    void TearDown() override {
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        battle = nullptr;
        RoutePools_Clear();
        BattleSeam_Reset();
        ResetRouteCosts();
        Fixture::ReloadBattleTables();
        RulesFixture::TearDown();
    }

    // The battle's units: U, a RouteUnit, of the record's race (its id) on
    // the record's cell.
    template <class U>
    static BTLUNIT* MakeUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t,
                             const Battle::BTMAP_RECORD*, std::ostringstream*) {
        auto* unit = new U(battle, record->number, static_cast<uint32_t>(record->values[0]));
        unit->info.id = record->id;
        unit->words[UNITINFO_RACE] = static_cast<uint32_t>(record->id);
        unit->place.grid = &battle->grid;
        unit->SetPosition(FloatTriple::FromIntPair(record->values[3], record->values[4]), BTLSNAP_CELL, true);
        return unit;
    }

    // Heights: one digit (level) per cell, rows by z. Flags: '.' none, '#' 0x1
    // (cannot be entered), 's' 0x2 (no stop), 'r' 0x12 (0x10 lifts 0x2).
    void Board(const std::vector<std::string>& heights, const std::vector<std::string>& flags = {}) {
        const DWORD w = static_cast<DWORD>(heights.at(0).size()), h = static_cast<DWORD>(heights.size());
        board = std::make_unique<CBoardData>();
        const std::vector<BYTE> image = Fixture::BoardImage(Fixture::SmallBoard(w, h));
        ASSERT_EQ(board->LoadImage(image.data(), image.size(), "route.bmd"), 1);
        battle->grid.SetMapInfo(&map, board.get(), nullptr);
        ASSERT_EQ(battle->grid.GetWidth(), static_cast<int32_t>(w));
        for (int32_t z = 0; z < static_cast<int32_t>(h); ++z)
            for (int32_t x = 0; x < static_cast<int32_t>(w); ++x) {
                const float level = static_cast<float>(heights[z][x] - '0');
                int32_t f = 0;
                if (!flags.empty()) {
                    const char c = flags.at(z).at(x);
                    f = c == '#' ? 1 : c == 's' ? 2 : c == 'r' ? 0x12 : 0;
                }
                SetCell(x, z, level, f);
            }
    }
    void SetCell(int32_t x, int32_t z, float level, int32_t flags) {
        GRIDCELL* cell = battle->grid.GetCell(x, z);
        GridCellData& d = cell->base;
        d.world.y = level * battle->grid.GetLevelHeight();
        d.level = level;
        d.point.level = level;
        for (int i = 0; i < 9; ++i)
            d.raw[i] = d.normalized[i] = level;
        d.terrainFlags = flags;
        cell->Update(&battle->grid);
    }
    // A unit of the race on the cell; unit number = 0x1000 | race.
    RouteUnit* Unit(int32_t race, int32_t x, int32_t z, uint32_t flags = UNITFLAG_PARTY) {
        const Battle::FieldInfo record =
            Fixture::FieldRecord(race, 0x1000 | race, "", {static_cast<int32_t>(flags), 0, 0, x, z});
        return static_cast<RouteUnit*>(battle->AddUnit(record));
    }
    void Config(const std::vector<float>& values) {
        Put("BtConfig.dat", Fixture::ConfigImage(values));
        Fixture::ReloadBattleTables();
        ResetRouteCosts();
    }

    Battle::BTMAP_RECORD map = Fixture::MapRecord("board");
    std::unique_ptr<CBoardData> board;
    BATTLESYSTEM* battle = nullptr;
};
