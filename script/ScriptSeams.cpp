/*
 * Defines the call tables through which scripts reach the battle and the weather, and the answers
 * given while no battle or rules layer is set. ScriptBattle starts with a callable function in
 * each slot, whereas ScriptWeather starts with null pointers that must be checked before a call.
 */
#include "script/ScriptSeams.h"

#include "script/GameHooks.h"
#include "script/SaveSlots.h"

ScriptSeamOverrides ScriptSeamTest{};

namespace {
void Note(const char* name) {
    if (ScriptSeamTest.resetCall) ScriptSeamTest.resetCall(name);
}
} // namespace

namespace {
int NoSceneFrame(double, D3DTexture*) {
    return 0;
}
void NoEnd(int) {
    Note("Battle_End");
}
constexpr ScriptBattleCalls kNoBattle = {NoBattle_Begin, NoSceneFrame, NoEnd};
} // namespace

ScriptBattleCalls ScriptBattle = kNoBattle;

ScriptWeatherCalls ScriptWeather{};

void ScriptBattle_Reset() {
    ScriptBattle = kNoBattle;
}

void NoThink_Reset() {
    Note("BtlThinkReset");
}
int NoThink_Terminate(int) {
    Note("BtlThinkTerminate");
    return 1;
}

// Save slots.

SaveSeamOverrides SaveSeamTest{};

int NoThink_SaveParty(std::vector<uint8_t>& data) {
    if (SaveSeamTest.saveParty) return SaveSeamTest.saveParty(data);
    data.push_back(0); // units
    data.push_back(0); // inventory entries
    data.insert(data.end(), SAVE_PARTY_GEM_SIZE, 0);
    return 1;
}
int NoThink_LoadParty(const uint8_t* block, size_t) {
    return SaveSeamTest.loadParty ? SaveSeamTest.loadParty(block) : 1;
}
void NoThink_PartyCounts(int* units, int* entries) {
    *units = 0;
    *entries = 0;
    // Called after both counts are zeroed, so an override may fill in just one.
    if (SaveSeamTest.partyCounts) SaveSeamTest.partyCounts(units, entries);
}
