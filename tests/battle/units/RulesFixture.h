// A throw-away program folder for the rules layer's tests: empty global
// tables before and after each test, and writers of the data files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/units/Gems.h"
#include "battle/units/RulesData.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/RulesRecords.h"

inline void RulesFixture_Clear() {
    BtlThinkUnits.clear();
    BtlThinkItems.clear();
    for (BTLTHINKGEM& gem : BtlThinkGems)
        gem = {};
    BtlThinkBreakables.clear();
    BtlThinkStatuses.clear();
    BtlThinkCells = {};
    BtlThinkHitList.clear();
    BtlThinkCombos.clear();
    BtlThinkHighestPartyLevel = 0;
    Fixture::ReloadRulesTables();
}

// A gem set in the unit's accessory as the camp gives it: the equipment
// work casts a slot and opens it (paid with fire gems put in the inventory
// for it) and the gem, put in the inventory too, goes into the slot. False
// where a step is refused.
inline bool RulesFixture_SetAccessoryGem(int32_t unitNumber, int32_t kind) {
    for (const auto& [code, mode] : {std::pair{EQUIPWORK_CAST, 1}, std::pair{EQUIPWORK_OPEN, 0}}) {
        const int32_t cost = BtlThinkEquipWorkCost(BtlThinkFindUnit(unitNumber), code, GEMGROUP_ACCESSORY);
        BtlThinkItemCount(1, cost, GEMFORM_COUNTED);
        if (!BtlThinkEquipWork(unitNumber, code, GEMGROUP_ACCESSORY, mode, 1)) return false;
    }
    BtlThinkItemCount(kind, 1, GEMFORM_COUNTED);
    return BtlThinkPutGem(unitNumber, GEMGROUP_ACCESSORY, 0, kind, GEMFORM_COUNTED) == 1;
}

class RulesFixture : public ::testing::Test {
  protected:
    RulesFixture() : folders("rules") {}
    void SetUp() override { RulesFixture_Clear(); }
    void TearDown() override { RulesFixture_Clear(); }

    // A headerless rules table ("skill.dat", "race.dat", "gem.dat", "BtGType.dat").
    template <class T> void PutRules(const std::string& name, const std::vector<T>& records) {
        Put(name, Fixture::RecordBytes(records));
    }
    // A KDB2 table ("BtAction.dat", "BtRace.dat", "BtBreakable.dat").
    template <class T> void PutKdb(const std::string& name, const std::vector<T>& records) {
        Put(name, Fixture::KdbImage(records));
    }
    void Put(const std::string& name, const std::vector<BYTE>& bytes) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), name, bytes));
    }
    // Stores the record under its number and gives the stored one.
    static UnitInfo& AddUnit(const UnitInfo& unit) { return BtlThinkUnits[unit.number] = unit; }
    // Fills a gem group: its slots from the first, its open and cast counts.
    static void Socket(UnitInfo& unit, int group, std::vector<GEMSLOT> slots, int open, int cast) {
        GEMGROUP& g = unit.gems[group];
        for (size_t i = 0; i < slots.size() && i < GEMGROUP_SLOTS; ++i)
            g.slots[i] = slots[i];
        g.open = open;
        g.cast = cast;
    }

    ArchiveFolders folders;
};
