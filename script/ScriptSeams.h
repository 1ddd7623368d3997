// Calls from the adventure layer and the save slots into the battle, its
// camp menus and the rules layer, which lie above the script library. The
// battle's entry points are set by the program at start-up; the others do
// nothing until their part exists (the comment names what they will call).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/types.h"
#include "script/CScript.h"

class D3DTexture;

// The battle's entry points (battle/core/Battle.h), set in app/Wiring.cpp.
// Unset there is no battle: Begin gives NoBattle_Begin's answer, SceneFrame
// draws nothing and gives 0, End only reports itself as a reset-time call.
struct ScriptBattleCalls {
    // The battle command: 1 when the battle loaded (variable 9 := -1 else).
    int (*Begin)(int field, int voiceA, int voiceB);
    // Runs and draws the battle behind a scene into the target (null: the
    // back buffer); 0 when no battle was drawn.
    int (*SceneFrame)(double elapsed, D3DTexture* target);
    // Ends the battle; variable 9 := result.
    void (*End)(int result);
};
extern ScriptBattleCalls ScriptBattle;
// Back to the answers without a battle.
void ScriptBattle_Reset();

// The weather effect's calls behind system procedures 100-103
// (effect/framework/Weather.h), set in app/Wiring.cpp. Unset there is no
// weather: the procedures do nothing.
struct ScriptWeatherCalls {
    void (*Stop)();
    void (*Start)(int keepRunning, float duration, int prewarm);
    void (*SetParams)(int type, float rate1, float rate2, float rate3, const char* textureName);
    void (*SetExtents)(float x, float y, float z);
};
extern ScriptWeatherCalls ScriptWeather;

// Tests watch these through the overrides (null: the seam's own behaviour).
struct ScriptSeamOverrides {
    void (*resetCall)(const char* name); // every reset-time call, by its name
};
extern ScriptSeamOverrides ScriptSeamTest;

// What the rules layer's calls (ScriptRules, script/GameHooks.h) answer
// while the program has set none: the reset-time calls only report
// themselves, and the party is empty (no units, no entries, zero gems).
void NoThink_Reset();
int NoThink_Terminate(int mode);
int NoThink_SaveParty(std::vector<uint8_t>& data);
int NoThink_LoadParty(const uint8_t* block, size_t size);
void NoThink_PartyCounts(int* units, int* entries);

struct SaveSeamOverrides {
    int (*saveParty)(std::vector<uint8_t>& data);
    int (*loadParty)(const uint8_t* block);
    void (*partyCounts)(int* units, int* entries);
};
extern SaveSeamOverrides SaveSeamTest;
