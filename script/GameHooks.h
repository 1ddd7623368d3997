// Calls from the script's system procedures into the battle and its rules
// layer (camp menus, party queries), which lie above the script library.
// Each table is set by the program at start-up; an unset entry gives the
// answer the call gives when there is no battle, no unit or no menu: nothing
// done, no unit, no window, 0 (the comments name the exceptions).
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class BTLUNIT; // a battle unit; the script only passes it on
class UIWindow;

// What the script reads and changes of a party character's record: its first
// word (the unit number, which names the character to the camp status
// screen) and its flag word. Null flags: no such character.
struct BtlThinkPartyUnit {
    int32_t number;
    uint32_t* flags;
};

// The rules layer's party and inventory calls, which the program sets at
// start-up (app/Wiring.cpp) and tests set to fakes. Unset, the game has no
// party: no character, and no gems or items to count or add.
struct ScriptRulesTable {
    // BtlThinkFindUnitById: the first record of a character id.
    BtlThinkPartyUnit (*FindUnitById)(int id);
    // BtlThinkGemTotal: held and socketed gems of a kind (form 0) or its
    // known flag with the socketed effects (other forms).
    int (*GemTotal)(int kind, int form);
    // BtlThinkItemCount: reads (delta 0) or changes a gem kind's count or
    // known flag; the new value.
    int (*ItemCount)(int kind, int delta, int form);
    // BtlThinkItemStock: changes an item's stock; the new stock.
    int (*ItemStock)(int id, int delta);
    // BtlThinkUnitDirection: the direction 1-4 from the first unit (by
    // number) toward the second, 0 when either is not on the board.
    int (*UnitDirection)(int unitA, int unitB);
    // BtlThinkUpdateBalloon: the balloon help of the open camp menu, every
    // frame with the elapsed seconds.
    void (*UpdateBalloon)(double seconds);

    // Around battles and the camp menus. BtlThinkInitialize: battle start
    // (mode >= 0) or the camp menus (-1). BtlThinkTerminate: battle end
    // (mode 0 does nothing). BtlThinkReset: the game reset. BtlThinkClearParty.
    int (*Initialize)(int mode);
    int (*Terminate)(int mode);
    void (*Reset)();
    void (*ClearParty)();
    // BtlThinkCountLivingEnemies, BtlThinkGetLevelById (0: no such
    // character) and BtlThinkGetSkillLevel (skill types 1-5).
    int (*CountLivingEnemies)();
    int (*GetLevelById)(int id);
    int (*GetSkillLevel)(int id, int type);
    // The party block of the save data. BtlThinkPartyCounts: the real counts
    // of unit records and item entries. BtlThinkSaveParty: appends the block;
    // 0 fails the save. BtlThinkCheckParty: the block's length when its
    // values hold, else 0. BtlThinkLoadParty: restores the party from a
    // checked block; 0 fails the load.
    void (*PartyCounts)(int* units, int* entries);
    int (*SaveParty)(std::vector<uint8_t>& data);
    size_t (*CheckParty)(const uint8_t* block, size_t size);
    int (*LoadParty)(const uint8_t* block, size_t size);

    // The camp menus: BtlThinkOpenCampStatus (the status screen of a unit
    // number), BtlThinkOpenEquipWorkMenu, BtlThinkOpenSpellLearnMenu and
    // BtlThinkOpenItemForgeMenu give their window (none: nothing opened).
    // BtlThinkOnMessage: a window message while a camp window lives; 0 when
    // the menus handled it.
    UIWindow* (*OpenCampStatus)(int unitNumber);
    UIWindow* (*OpenEquipWorkMenu)(int mode);
    UIWindow* (*OpenSpellLearnMenu)();
    UIWindow* (*OpenItemForgeMenu)();
    LRESULT (*OnMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
extern ScriptRulesTable ScriptRules;
// Every entry back to the unset answer.
void ScriptRules_Reset();

// Battle core.
// What the battle command answers when the program set no battle
// (ScriptBattle.Begin, script/ScriptSeams.h): variable 12 := 0, variable 9 :=
// -1 and 0, unless a test answers.
int NoBattle_Begin(int field, int voiceA, int voiceB);

// The battle's side of the battle procedures (battle/core/ScriptInterface.h),
// which the program sets at start-up (app/Wiring.cpp). Unset, there is no
// battle: no unit, nothing done, 0 (GetSecretItemColor -1); each entry then
// reports itself to GameHookTest so that tests of the argument side can see
// what reached the battle.
struct ScriptBattleHookTable {
    BTLUNIT* (*FindUnitByName)(const char* name);
    BTLUNIT* (*FindUnitByNameArg)(const char* name);
    BTLUNIT* (*FindUnitByID)(int id);
    int (*GetUnitID)(BTLUNIT* unit);
    int (*GetRaceID)(BTLUNIT* unit);
    int (*IsUnitID)(BTLUNIT* unit, int id);
    int (*IsRaceID)(BTLUNIT* unit, int race);
    // Writes the outputs that are given (0 without a unit).
    int (*GetUnitPos)(BTLUNIT* unit, int* x, int* level, int* z);
    int (*GetUnitIDAt)(int x, int z);
    void (*SetUnitDir)(BTLUNIT* unit, int direction);
    void (*SetUnitStand)(BTLUNIT* unit, int pose);
    // Form 1 counts y from the ground level of the cell.
    void (*LookAt)(int form, float x, float y, float z, float axis, float angle, float distance);
    void (*LookChar)(BTLUNIT* unit, float axis, float angle, float distance);
    void (*SetCameraTime)(float lookAt, float angle, float distance);
    void (*ResetCameraTime)();
    int (*SetHitmark)(int effect, BTLUNIT* unit, int extra);
    int (*SetHitmarkPos)(int effect, int form, float x, float y, float z, int extra);
    void (*CreateAnimeQueue)();
    int (*BeginAnime)();
    int (*IsAnime)();
    void (*AddAnimeTime)(float seconds);
    int (*AddAnimeSync)(int id, float time);
    void (*AddAnimeDir)(BTLUNIT* unit, int direction);
    void (*AddAnimeStand)(BTLUNIT* unit, int pose);
    void (*AddAnimeMove)(BTLUNIT* unit, int x, int z);
    void (*AddAnime)(BTLUNIT* unit, const char* anime, bool backToNormal, bool alongside);
    void (*AddLookAt)(int form, float x, float y, float z, float axis, float angle, float distance);
    void (*AddLookChar)(BTLUNIT* unit, float axis, float angle, float distance);
    void (*AddHitmark)(int effect, BTLUNIT* unit, float delay, int extra);
    void (*AddHitmarkPos)(int effect, int form, float x, float y, float z, float delay, int extra);
    // Colour 0 and alpha 0-255 as the script gives them; At takes the colour
    // id as stored and the alpha 0-1.
    int (*AddSecretItem)(int x, int z, int p1, int p2, int colour, int alpha);
    int (*AddSecretItemAt)(int x, int z, int p1, int p2, int colour, float alpha);
    void (*RemoveSecretItem)(int x, int z);
    int (*GetSecretItemParam)(int x, int z, int index);
    int (*GetSecretItemColor)(int x, int z); // -1: no item
    int (*GetSecretItemAlpha)(int x, int z);
    int (*SetSecretItemParam)(int x, int z, int index, int value);
    int (*SetSecretItemColor)(int x, int z, int colour);
    int (*SetSecretItemAlpha)(int x, int z, int alpha);
    int (*AddBreakable)(int x, int z, int type, const char* name, int direction, int flag);
    int (*RemoveBreakable)(const char* name, int flag);
    int (*RemoveBreakableAt)(int x, int z, int flag);
};
extern ScriptBattleHookTable ScriptBattleHooks;
// Every entry back to the answer without a battle.
void ScriptBattleHooks_Reset();

// Tests watch and answer the hooks through these (null: the hook's own
// answer). Each hook reports itself as "Name(arg, ...)": integers in
// decimal, floats as "%g", texts quoted (null: none), units as "unit:N" with
// N the pointer's value (none: "none").
struct GameHookOverrides {
    void (*call)(const std::string& call);
    // Integer answers; false keeps the hook's own.
    bool (*answer)(const std::string& call, int* result);
    BTLUNIT* (*findUnit)(const std::string& call);
    UIWindow* (*openWindow)(const std::string& call);
    int (*unitPos)(BTLUNIT* unit, int* x, int* level, int* z);
};
extern GameHookOverrides GameHookTest;
