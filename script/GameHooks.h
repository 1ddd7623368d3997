// Calls from the script's system procedures into the battle, its rules layer
// (camp menus, party queries) and the weather effect, which are not built
// yet. Each hook is named after the call it stands for and gives the answer
// that call gives when there is no battle, no unit or no menu: nothing done,
// no unit, no window, 0 (the comments name the exceptions).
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
BTLUNIT* Seam_Battle_FindUnitByName(const char* name);
BTLUNIT* Seam_Battle_FindUnitByNameArg(const char* name);
BTLUNIT* Seam_Battle_FindUnitByID(int id);
int Seam_Battle_GetUnitID(BTLUNIT* unit);
int Seam_Battle_GetRaceID(BTLUNIT* unit);
int Seam_Battle_IsUnitID(BTLUNIT* unit, int id);
int Seam_Battle_IsRaceID(BTLUNIT* unit, int race);
// Writes the outputs that are given (0 without a unit).
int Seam_Battle_GetUnitPos(BTLUNIT* unit, int* x, int* level, int* z);
int Seam_Battle_GetUnitIDAt(int x, int z);
void Seam_Battle_SetUnitDir(BTLUNIT* unit, int direction);
void Seam_Battle_SetUnitStand(BTLUNIT* unit, int pose);
void Seam_Battle_LookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6);
void Seam_Battle_LookChar(BTLUNIT* unit, float a, float b, float c);
void Seam_Battle_SetCameraTime(float t1, float t2, float t3);
void Seam_Battle_ResetCameraTime();
int Seam_Battle_SetHitmark(int effect, BTLUNIT* unit, int extra);
int Seam_Battle_SetHitmarkPos(int effect, int form, float x, float y, float z, int extra);
void Seam_Battle_CreateAnimeQueue();
int Seam_Battle_BeginAnime();
int Seam_Battle_IsAnime();
void Seam_Battle_AddAnimeTime(float seconds);
int Seam_Battle_AddAnimeSync(int id, float time);
void Seam_Battle_AddAnimeDir(BTLUNIT* unit, int direction);
void Seam_Battle_AddAnimeStand(BTLUNIT* unit, int pose);
void Seam_Battle_AddAnimeMove(BTLUNIT* unit, int x, int z);
void Seam_Battle_AddAnime(BTLUNIT* unit, const char* anime, bool loop, bool wait);
void Seam_Battle_AddLookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6);
void Seam_Battle_AddLookChar(BTLUNIT* unit, float a, float b, float c);
void Seam_Battle_AddHitmark(int effect, BTLUNIT* unit, float delay, int extra);
void Seam_Battle_AddHitmarkPos(int effect, int form, float x, float y, float z, float delay, int extra);
int Seam_Battle_AddSecretItem(int x, int z, int p1, int p2, int colour, int alpha);
int Seam_Battle_AddSecretItemAt(int x, int z, int p1, int p2, int colour, int alpha);
void Seam_Battle_RemoveSecretItem(int x, int z);
int Seam_Battle_GetSecretItemParam(int x, int z, int index);
int Seam_Battle_GetSecretItemColor(int x, int z); // -1: no item
int Seam_Battle_GetSecretItemAlpha(int x, int z);
int Seam_Battle_SetSecretItemParam(int x, int z, int index, int value);
int Seam_Battle_SetSecretItemColor(int x, int z, int colour);
int Seam_Battle_SetSecretItemAlpha(int x, int z, int alpha);
int Seam_Battle_AddBreakable(int x, int z, int type, const char* name, int direction, int flag);
int Seam_Battle_RemoveBreakable(const char* name, int flag);
int Seam_Battle_RemoveBreakableAt(int x, int z, int flag);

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
