// The party block of a save from arbitrary bytes. A refused block leaves the
// party exactly as it was; an accepted one gives a party that saves, loads
// again and saves to the same bytes, whose records derive without fault, and
// that a battle sets up: its characters and one new to the party, who joins
// at the party's highest level.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/units/Party.h"
#include "battle/units/RulesData.h"
#include "engine/core/Log.h"

namespace {

// Characters 1-21 and one enemy race, with growth so that bases are not zero.
void InstallRaces() {
    std::vector<RaceData> races;
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 40}) {
        RaceData r{};
        r.id = id;
        for (float& g : r.growth)
            g = 3.0f + static_cast<float>(id);
        r.move = 4;
        r.jump = 2;
        races.push_back(r);
    }
    BtlThinkReadTable(RULESTABLE_RACE, reinterpret_cast<const uint8_t*>(races.data()),
                      races.size() * sizeof(RaceData));
}

// A party the loader may not disturb when it refuses the block.
void KnownParty() {
    BtlThinkClearParty();
    UnitInfo hero{};
    hero.race = 1;
    hero.flags = 0x5;
    hero.experience = 900;
    hero.gems[0].cast = 2;
    hero.gems[0].slots[1] = {7, 1};
    BtlThinkUnits[1] = hero;
    BtlThinkItems[600] = 4;
    BtlThinkGems[3] = {11, 1};
}

std::vector<uint8_t> Saved() {
    std::vector<uint8_t> out;
    if (!BtlThinkSaveParty(out)) __builtin_trap(); // a loaded party always fits its block
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    if (size > (1u << 20)) return 0;
    static const bool once = (InstallRaces(), true);
    (void)once;
    KnownParty();
    const std::vector<uint8_t> before = Saved();

    const size_t length = BtlThinkCheckParty(data, size);
    if (length > size) __builtin_trap();
    const int loaded = BtlThinkLoadParty(data, size);
    if ((loaded != 0) != (length != 0)) __builtin_trap();
    if (!loaded) {
        if (Saved() != before) __builtin_trap();
        return 0;
    }
    for (auto& [key, record] : BtlThinkUnits) {
        if (key != record.race || !BtlThinkGetRace(record.race)) __builtin_trap();
        if (!BtlThinkGetUnitInfo(key, nullptr)) continue; // absent records do not derive
        for (int group = 0; group <= 3; ++group)
            for (int kind = 0; kind < 22; ++kind)
                (void)BtlThinkGemEffect(&record, group, kind, nullptr);
    }
    for (const auto& [id, count] : BtlThinkItems)
        if (count < 0 || count > 999) __builtin_trap();

    const std::vector<uint8_t> first = Saved();
    if (BtlThinkCheckParty(first.data(), first.size()) != first.size()) __builtin_trap();
    if (!BtlThinkLoadParty(first.data(), first.size())) __builtin_trap();
    if (Saved() != first) __builtin_trap();

    BtlThinkHighestPartyLevel = 0;
    int32_t newcomer = 0;
    for (int32_t race = 1; race <= 21 && !newcomer; ++race)
        if (!BtlThinkUnits.count(race)) newcomer = race;
    std::vector<UNITSETUP> setups;
    for (const auto& [key, record] : BtlThinkUnits)
        setups.push_back(UNITSETUP{key, static_cast<int32_t>(record.flags), 0, 0, 0, 1, record.race, 0});
    if (newcomer)
        setups.push_back(UNITSETUP{newcomer, static_cast<int32_t>(UNITFLAG_PARTY), 0, 0, 0, 1, newcomer, 0});
    for (const UNITSETUP& setup : setups)
        if (!BtlThinkInitializeUnit(&setup)) __builtin_trap();
    if (newcomer && BtlThinkUnits.at(newcomer).Level() != BtlThinkHighestPartyLevel) __builtin_trap();
    BtlThinkHighestPartyLevel = 0;
    BtlThinkClearParty();
    return 0;
}
