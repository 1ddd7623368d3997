// The battle's side of the script's battle procedures: unit queries, the
// camera, the script's own timeline (the script queue) with its sync ids,
// hit marks, secret items and breakable objects. The script library reaches
// these through its hook table (ScriptBattleHooks, script/GameHooks.h), which
// the program sets at start-up. Every function works on the current battle
// and does nothing without one; those that answer give 0 (GetSecretItemColor
// -1).
//
// Floats of 1e9 or more are values the script did not give.
#pragma once

#include <cstdint>

class ANIMEQUEUE;
class BATTLESYSTEM;
class BTLUNIT;

// Units by name (case-insensitive; null, "" and "*" find none) or number.
BTLUNIT* Battle_FindUnitByName(const char* name);
BTLUNIT* Battle_FindUnitByNameArg(const char* name);
BTLUNIT* Battle_FindUnitByID(int id);
// Unit number and race id, 0 without a unit.
int Battle_GetUnitID(BTLUNIT* unit);
int Battle_GetRaceID(BTLUNIT* unit);
// 1 when the unit exists and the value is not 0 and equals its own.
int Battle_IsUnitID(BTLUNIT* unit, int id);
int Battle_IsRaceID(BTLUNIT* unit, int race);
// Column, level and row of the unit's cell into the outputs given; zeros and
// 0 without a unit, else 1.
int Battle_GetUnitPos(BTLUNIT* unit, int* x, int* level, int* z);
// The unit on cell (x, z) at level 0, 0 when none.
int Battle_GetUnitIDAt(int x, int z);
// A script direction (1-4, 5), not forced.
void Battle_SetUnitDir(BTLUNIT* unit, int direction);
// Pose 6 hides the unit (the main control's next board tidy-up takes it off
// the board); other poses show it with the pose's anime held.
void Battle_SetUnitStand(BTLUNIT* unit, int pose);

// The camera. Form 1 counts y from the ground level of cell (x, z). Axis and
// angle are degrees. LookAt stops following a unit and leaves the three
// times unset afterwards; LookChar follows the unit and keeps them.
void Battle_LookAt(int form, float x, float y, float z, float axis, float angle, float distance);
void Battle_LookChar(BTLUNIT* unit, float axis, float angle, float distance);
// Look-at, angle and distance times in seconds; values not given keep theirs.
void Battle_SetCameraTime(float lookAt, float angle, float distance);
void Battle_ResetCameraTime();

// An effect at once on the unit, or at grid point (x, z, level y) when all
// three are given (form 1: the ground height under the point plus y). The
// hit value goes to the effect unchanged. 1 when an effect started.
int Battle_SetHitmark(int effect, BTLUNIT* unit, int extra);
int Battle_SetHitmarkPos(int effect, int form, float x, float y, float z, int extra);

// The script queue: the one remembered while the battle's director still
// owns it, else (or with reset) a new one, which is remembered. `battle`
// and `endTime` (0 without a queue) are outputs and may be null.
ANIMEQUEUE* Battle_GetScriptQueue(bool reset, BATTLESYSTEM** battle, double* endTime);
// Forgets the script queue and puts the sync counter back to 10000; the
// battle calls it as it ends, so that a later queue at the same address is
// never taken for it.
void Battle_ForgetScriptQueue();
// Reset: the counter back to 10000; advance: one more. The counter.
uint32_t Battle_NextSyncID(bool reset, bool advance);

void Battle_CreateAnimeQueue();
// Over the opening with queued items: an action control plays them; 1 then.
int Battle_BeginAnime();
int Battle_IsAnime();
void Battle_AddAnimeTime(float seconds);
// An id above 999999998 is replaced by the next sync id; the id used.
int Battle_AddAnimeSync(int id, float time);
void Battle_AddAnimeDir(BTLUNIT* unit, int direction);
void Battle_AddAnimeStand(BTLUNIT* unit, int pose);
void Battle_AddAnimeMove(BTLUNIT* unit, int x, int z);
// The anime (empty or "*": none), then back to state 0 when asked; with
// `alongside`, later items go into a new queue that runs beside it.
void Battle_AddAnime(BTLUNIT* unit, const char* anime, bool backToNormal, bool alongside);
void Battle_AddLookAt(int form, float x, float y, float z, float axis, float angle, float distance);
void Battle_AddLookChar(BTLUNIT* unit, float axis, float angle, float distance);
// A delay that is given puts the effect into a queue of its own, so that the
// script queue does not wait for it.
void Battle_AddHitmark(int effect, BTLUNIT* unit, float delay, int extra);
void Battle_AddHitmarkPos(int effect, int form, float x, float y, float z, float delay, int extra);

// Secret items. AddSecretItem takes the script's colour (0: none, -1) and
// alpha 0-255; AddSecretItemAt the stored colour id and alpha 0-1.
int Battle_AddSecretItem(int x, int z, int p1, int p2, int colour, int alpha);
int Battle_AddSecretItemAt(int x, int z, int p1, int p2, int colour, float alpha);
void Battle_RemoveSecretItem(int x, int z);
int Battle_GetSecretItemParam(int x, int z, int index);
int Battle_GetSecretItemColor(int x, int z);
int Battle_GetSecretItemAlpha(int x, int z);
int Battle_SetSecretItemParam(int x, int z, int index, int value);
int Battle_SetSecretItemColor(int x, int z, int colour);
int Battle_SetSecretItemAlpha(int x, int z, int alpha);

// A breakable object of the type on cell (x, z), named (cut to 31 bytes on a
// character boundary) and facing the script direction; shown when made.
int Battle_AddBreakable(int x, int z, int type, const char* name, int direction, int flag);
// Remove 0: the object breaks; otherwise it leaves the battle. 1 when found.
int Battle_RemoveBreakable(const char* name, int remove);
int Battle_RemoveBreakableAt(int x, int z, int remove);

// Points the script's battle hooks (ScriptBattleHooks, script/GameHooks.h)
// at the functions above; the program does it at start-up.
void ScriptInterface_Install();
